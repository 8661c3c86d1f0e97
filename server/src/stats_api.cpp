// Statistics of a child: overview, today, this week's trend, weak characters, games and achievements.
// Every figure is computed from the stored records at the time of the request.
#include "api_core.h"

#include "figures.h"

namespace mingtu {

namespace {

using namespace api;

constexpr int kWeakLimitMax = 100;

// Counts over the same achievements list that userAchievements sends, so both answers follow one
// rule.
int unlockedCount(const ChildFigures &f) {
    const auto list = achievements(f);
    return static_cast<int>(std::count_if(list.begin(), list.end(), [](const Achievement &a) { return a.unlocked; }));
}

// One childFigures call feeds the whole answer, the achievement count included. Counts sent as
// double stay exact up to 2^53.
void overview(const Request &req, Response &res) {
    const ChildFigures f = childFigures(childOfRead(req));
    ok(res, QJsonObject{{QStringLiteral("totalStars"), static_cast<double>(f.stars)},
                        {QStringLiteral("totalLearned"), f.learned},
                        {QStringLiteral("totalMastered"), f.mastered},
                        {QStringLiteral("studyStreak"), f.streak},
                        {QStringLiteral("totalStudyTime"), f.studyMinutes()},
                        {QStringLiteral("masteryRate"), f.masteryRate()},
                        {QStringLiteral("achievements"), unlockedCount(f)},
                        {QStringLiteral("reviewDue"), f.due},
                        {QStringLiteral("booksRead"), static_cast<double>(f.booksRead)}});
}

// Study time is kept in seconds and rounded to the nearest minute by adding 30 before the
// whole-number division: 89 seconds give 119 / 60 = 1, 90 give 120 / 60 = 2, and anything under 30
// gives 0.
void daily(const Request &req, Response &res) {
    const ChildFigures f = childFigures(childOfRead(req));
    ok(res, QJsonObject{{QStringLiteral("date"), dayText(f.today)},
                        {QStringLiteral("newLearned"), f.learnedToday},
                        {QStringLiteral("answers"), static_cast<double>(f.answersToday)},
                        {QStringLiteral("reviews"), static_cast<double>(f.reviewsToday)},
                        {QStringLiteral("stars"), static_cast<double>(f.starsToday)},
                        {QStringLiteral("studyTime"), static_cast<double>((f.studySecondsToday + 30) / 60)},
                        {QStringLiteral("gamesPlayed"), static_cast<double>(f.gamesToday)}});
}

void weeklyTrend(const Request &req, Response &res) {
    const ChildFigures f = childFigures(childOfRead(req));
    QJsonArray dates, counts;
    // Entry i of both arrays is Monday plus i days, so they must grow in the same pass. With
    // weekMonday 4 the dates run from 1970-01-05 to 1970-01-11. Seven entries go out even when
    // some days of the week are still to come.
    for (int i = 0; i < 7; ++i) {
        dates.append(dayText(f.weekMonday + i));
        counts.append(f.week[static_cast<size_t>(i)]);
    }
    ok(res, QJsonObject{{QStringLiteral("dates"), dates}, {QStringLiteral("counts"), counts}});
}

void weakChars(const Request &req, Response &res) {
    const int64_t child = childOfRead(req);
    const int limit = strictLimitOf(req, 10, kWeakLimitMax);
    const ChildFigures f = childFigures(child);
    QJsonArray list;
    for (const WeakChar &w : f.weak) {
        // Tests the entries already written, not those looked at, so a character skipped below
        // takes no place: with a limit of 2 and the first weak character absent from the content,
        // the second and third are sent.
        if (list.size() >= limit) break;
        const CharInfo *ci = content().byId(w.charId);
        if (!ci) continue;
        // Accuracy is rounded to one decimal: 66.666 becomes 666.66, then 667, and is sent as
        // 66.7.
        list.append(QJsonObject{{QStringLiteral("charId"), w.charId},
                                {QStringLiteral("char"), ci->ch},
                                {QStringLiteral("pinyin"), ci->pinyin},
                                {QStringLiteral("wrongCount"), w.wrong},
                                {QStringLiteral("correctCount"), w.correct},
                                {QStringLiteral("accuracy"), std::round(w.accuracy * 10.0) / 10.0}});
    }
    ok(res, list);
}

void gameStats(const Request &req, Response &res) {
    const int64_t child = childOfRead(req);
    QJsonArray perGame;
    // Grouping gives one row per game this child has played, so no records means no rows: an empty
    // list and both totals 0. Ordering by game_id keeps the list steady from call to call.
    // Parameters count from 1, result columns from 0.
    Stmt s = db().prepare(
        "SELECT game_id, COUNT(*), SUM(duration), MAX(score), SUM(correct), SUM(total) FROM game_records WHERE child_id = ? "
        "GROUP BY game_id ORDER BY game_id");
    s.bind(1, child);
    int64_t games = 0, seconds = 0;
    while (s.step()) {
        games += s.i64(1);
        seconds += s.i64(2);
        perGame.append(QJsonObject{{QStringLiteral("gameId"), s.text(0)},
                                   {QStringLiteral("played"), static_cast<double>(s.i64(1))},
                                   {QStringLiteral("playTime"), static_cast<double>(s.i64(2))},
                                   {QStringLiteral("bestScore"), static_cast<double>(s.i64(3))},
                                   {QStringLiteral("correct"), static_cast<double>(s.i64(4))},
                                   {QStringLiteral("total"), static_cast<double>(s.i64(5))}});
    }
    ok(res, QJsonObject{{QStringLiteral("totalGames"), static_cast<double>(games)},
                        {QStringLiteral("totalPlayTime"), static_cast<double>(seconds)},
                        {QStringLiteral("games"), perGame}});
}

void userAchievements(const Request &req, Response &res) {
    const ChildFigures f = childFigures(childOfRead(req));
    QJsonArray list;
    int unlocked = 0;
    for (const Achievement &a : achievements(f)) {
        // Locked achievements are listed too, so totalCount is the whole set; adding the bool
        // counts 1 for an unlocked one and 0 otherwise.
        unlocked += a.unlocked;
        list.append(QJsonObject{{QStringLiteral("id"), QString::fromLatin1(a.id)},
                                {QStringLiteral("title"), a.title},
                                {QStringLiteral("description"), a.description},
                                {QStringLiteral("unlocked"), a.unlocked}});
    }
    ok(res, QJsonObject{{QStringLiteral("totalCount"), static_cast<int>(list.size())},
                        {QStringLiteral("unlockedCount"), unlocked},
                        {QStringLiteral("list"), list}});
}

// The handlers have internal linkage, so other code reaches them only through this list, and a new
// one needs its line here. The lambda leaves it to Resource when the routes are registered.
const Resource kRoutes("stats", [] {
    route("GET", "/api/v1/stats/overview", overview);
    route("GET", "/api/v1/stats/daily", daily);
    route("GET", "/api/v1/stats/weekly-trend", weeklyTrend);
    route("GET", "/api/v1/stats/weak-chars", weakChars);
    route("GET", "/api/v1/games/stats", gameStats);
    route("GET", "/api/v1/achievements/user", userAchievements);
});

}  // namespace

}  // namespace mingtu
