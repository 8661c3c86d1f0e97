// Insights of a child: the day's recommendation, the learning analysis and the placement test.
// Same records, same day: same answer.
#include "api_core.h"

#include "books.h"
#include "figures.h"

#include <algorithm>
#include <cmath>

namespace mingtu {

namespace {

using namespace api;

constexpr int kQuestions = 20;
constexpr int kOptions = 4;
// Feeds the forecast and the weekly goal of 21. The plan's learn task takes its characters from
// the lesson, so changing this number leaves the plan alone.
constexpr int kDailyNewChars = 3;  // one lesson a day

// An id the content doesn't know gives an empty object, which the callers still append, so list
// lengths follow the ids.
QJsonObject charItem(int id) {
    const CharInfo *ci = content().byId(id);
    return ci ? QJsonObject{{QStringLiteral("charId"), id}, {QStringLiteral("char"), ci->ch}, {QStringLiteral("pinyin"), ci->pinyin}}
              : QJsonObject{};
}

// The characters of a plan task not yet done.
QJsonArray remaining(const Plan &plan, const QString &type) {
    QJsonArray out;
    for (int id : remainingOfTask(plan, type)) out.append(charItem(id));
    return out;
}

// Counts what the plan set for the day, done or not; 0 when it has no such task, as on a day
// without a review.
int taskSize(const Plan &plan, const char *type) {
    for (const auto &tv : plan.json.value(QStringLiteral("tasks")).toArray())
        if (tv.toObject().value(QStringLiteral("type")).toString() == QLatin1String(type))
            return static_cast<int>(tv.toObject().value(QStringLiteral("charIds")).toArray().size());
    return 0;
}

QString charList(const ChildFigures &f, size_t n) {
    QString out;
    for (size_t i = 0; i < f.weak.size() && i < n; ++i)
        if (const CharInfo *ci = content().byId(f.weak[i].charId)) out += QStringLiteral("「%1」").arg(ci->ch);
    return out;
}

// Whole values lose the decimal, others keep one: 85 gives 85, 66.67 gives 66.7.
QString percent(double v) { return QString::number(v, 'f', v == std::floor(v) ? 0 : 1); }

// A GET that can write: the day's first call makes currentPlan store a plan. The lists of new and
// review characters shrink as work is done, while dailyReviewChars stays at the planned size.
void recommend(const Request &req, Response &res) {
    const int64_t child = childOfRead(req);
    const Plan plan = currentPlan(child);
    const ChildFigures f = childFigures(child);
    const QJsonArray newChars = remaining(plan, QStringLiteral("learn"));
    const QJsonArray reviewChars = remaining(plan, QStringLiteral("review"));
    QJsonArray weak;
    for (size_t i = 0; i < f.weak.size() && i < 3; ++i) weak.append(charItem(f.weak[i].charId));
    // Books the child can read with the characters known, not yet read, in shelf order.
    QJsonArray bookItems;
    for (const QJsonValue &entry : books().shelf()) {
        const QJsonObject book = entry.toObject();
        const QString id = book.value(QStringLiteral("id")).toString();
        if (bookItems.size() < 3 && book.value(QStringLiteral("requiredChars")).toInt() <= f.learned
            && !f.booksFinished.count(id))
            bookItems.append(QJsonObject{{QStringLiteral("bookId"), id}, {QStringLiteral("title"), book.value(QStringLiteral("title"))}});
    }
    QJsonArray games;
    for (const GameInfo &g : gameCatalogue())
        if (f.learned >= g.minLearned) games.append(QJsonObject{{QStringLiteral("gameId"), QString::fromLatin1(g.id)}});

    // Days to the end of the curriculum at one lesson a day, or at the last 7 days' pace when the child learns
    // faster: never more than the lesson-a-day figure, whatever a first day's count.
    const int left = static_cast<int>(content().size()) - f.learned;
    // With 35 characters in 7 days the pace is 5 a day; with 14 it would be 2 and is raised to 3.
    const double pace = std::max(double(kDailyNewChars), f.learnedLast7Days / 7.0);
    // Subtracting 1e-9 keeps a quotient that rounding left a hair above a whole number from
    // costing an extra day. 100 characters left at pace 3 give 33.33 and so 34 days.
    const int estimatedDays = left > 0 ? static_cast<int>(std::ceil(left / pace - 1e-9)) : 0;
    const QJsonObject studyPlan{{QStringLiteral("dailyNewChars"), kDailyNewChars},
                                {QStringLiteral("dailyReviewChars"), taskSize(plan, "review")},
                                {QStringLiteral("estimatedDays"), estimatedDays},
                                {QStringLiteral("currentLevel"), f.level.isEmpty() ? QStringLiteral("L1") : f.level},
                                {QStringLiteral("weeklyGoal"), kDailyNewChars * 7}};
    // More answers on record, more trust in the figures.
    const double confidence = f.answers == 0 ? 0.5 : std::round((0.5 + 0.4 * std::min(1.0, f.answers / 50.0)) * 100.0) / 100.0;

    QString reason;
    if (f.answers == 0) {
        reason = QStringLiteral("还没有学习记录，先从今天的%1个新字开始吧。").arg(newChars.size());
    } else {
        // Short enough for the two lines of the reason card.
        reason = QStringLiteral("已认识%1个字，近7天新学%2个，正确率%3%，今天还有%4个新字、%5个复习字。")
                     .arg(f.learned).arg(f.learnedLast7Days).arg(percent(f.accuracy())).arg(newChars.size()).arg(reviewChars.size());
    }
    // confidence runs from 0.5 without answers to 0.9 at 50 or more: 10 answers give 0.5 + 0.4 *
    // 0.2 = 0.58.
    ok(res, QJsonObject{{QStringLiteral("newChars"), newChars},
                        {QStringLiteral("reviewChars"), reviewChars},
                        {QStringLiteral("weakChars"), weak},
                        {QStringLiteral("books"), bookItems},
                        {QStringLiteral("games"), games},
                        {QStringLiteral("studyPlan"), studyPlan},
                        {QStringLiteral("confidence"), confidence},
                        {QStringLiteral("reason"), reason}});
}

// weakChars holds at most 10 characters while weakCount counts the full list, so the two can
// differ.
void analysis(const Request &req, Response &res) {
    const ChildFigures f = childFigures(childOfRead(req));
    QJsonArray trend, weakChars, suggestions;
    for (int n : f.week) trend.append(n);
    for (size_t i = 0; i < f.weak.size() && i < 10; ++i)
        if (const CharInfo *ci = content().byId(f.weak[i].charId)) weakChars.append(ci->ch);
    // A blank record gets a single line, since the tests below would misread it, for instance by
    // telling a child who never started to resume a streak.
    if (f.answers == 0) {
        suggestions.append(QStringLiteral("暂无学习数据，完成一次学习后再来看吧"));
    } else {
        if (f.due > 0) suggestions.append(QStringLiteral("有%1个字到了复习的时间，先复习再学新字").arg(f.due));
        if (!f.weak.empty()) suggestions.append(QStringLiteral("%1还不太熟，多听多认几次吧").arg(charList(f, 3)));
        if (f.answers >= 5 && f.accuracy() < 70)
            suggestions.append(QStringLiteral("正确率是%1%，学新字时放慢一点，多听几遍读音").arg(percent(f.accuracy())));
        if (f.streak == 0) suggestions.append(QStringLiteral("今天学一课，就能重新开始连续学习"));
        else if (f.streak >= 3) suggestions.append(QStringLiteral("已经连续学习%1天，继续保持").arg(f.streak));
        if (f.games == 0 && f.learned >= 2) suggestions.append(QStringLiteral("认识的字可以去玩识字游戏，巩固一下"));
        // Praise goes out only when nothing above applied, so the list has at least one entry.
        if (suggestions.isEmpty()) suggestions.append(QStringLiteral("学得很好，每天学一课，继续加油"));
    }
    ok(res, QJsonObject{{QStringLiteral("totalLearned"), f.learned},
                        {QStringLiteral("totalMastered"), f.mastered},
                        {QStringLiteral("weakCount"), static_cast<int>(f.weak.size())},
                        {QStringLiteral("avgScore"), f.accuracy()},
                        {QStringLiteral("studyStreak"), f.streak},
                        {QStringLiteral("totalStudyTime"), f.studyMinutes()},
                        {QStringLiteral("weeklyTrend"), trend},
                        {QStringLiteral("weakChars"), weakChars},
                        {QStringLiteral("suggestions"), suggestions}});
}

// ---- placement test

// The volumes a level draws its characters from.
std::optional<std::pair<int, int>> levelVolumes(const QString &level) {
    // Both ends count, so L2 draws from volumes 2 and 3. Other text gives nullopt, which
    // placementTest refuses.
    if (level == QLatin1String("L1")) return std::pair{1, 1};
    if (level == QLatin1String("L2")) return std::pair{2, 3};
    if (level == QLatin1String("L3")) return std::pair{4, 5};
    return std::nullopt;
}

// A small generator with a fixed sequence for a seed (the standard distributions differ between libraries).
struct SplitMix {
    uint64_t state;
    uint64_t next() {
        // Unsigned arithmetic wraps by definition, and the sequence relies on it. Changing a
        // constant or a shift changes the tests.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be above 0, as next() % 0 is undefined; both loops in placementTest run only while
    // the bank has characters.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

uint64_t seedOf(const QString &text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    // The cast keeps a byte above 127 from being sign-extended where char is signed, which would
    // make the seed depend on the platform.
    for (char c : text.toUtf8()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

void placementTest(const Request &req, Response &res) {
    const int64_t child = childOfRead(req);
    const QString level = req.has_param("level") ? fromStd(req.get_param_value("level")) : QStringLiteral("L1");
    const auto volumes = levelVolumes(level);
    if (!volumes) unprocessable(QStringLiteral("参数 level 只能是 L1、L2 或 L3"));

    // Filled in id order, which fixes the start of the shuffle; another order would give another
    // test for the same seed.
    std::vector<const CharInfo *> bank;
    for (int id = 1; id <= static_cast<int>(content().size()); ++id)
        if (const CharInfo *ci = content().byId(id); ci && ci->volume >= volumes->first && ci->volume <= volumes->second)
            bank.push_back(ci);
    // Chosen per child, level and server day: the same test all day, another one tomorrow.
    SplitMix rng{seedOf(QStringLiteral("%1:%2:%3").arg(child).arg(dayOf(nowMs()), level))};
    // The front part of a Fisher-Yates shuffle: each place takes a character from i onward, so no
    // entry is picked twice. With 100 in the bank and i = 3, below(97) gives 0 to 96 and reaches
    // places 3 to 99.
    for (size_t i = 0; i < static_cast<size_t>(kQuestions) && i < bank.size(); ++i)
        std::swap(bank[i], bank[i + rng.below(bank.size() - i)]);

    QJsonArray questions;
    // The generator runs on from the shuffle, so the number and order of draws here are part of
    // what makes a test repeatable.
    for (size_t q = 0; q < static_cast<size_t>(kQuestions) && q < bank.size(); ++q) {
        const CharInfo *ci = bank[q];
        QStringList options{ci->pinyin};
        // Wrong readings come from the whole bank, not just the characters asked. Repeats are
        // dropped because characters can share a reading, and a second copy of the right one would
        // also be correct.
        while (options.size() < kOptions) {
            const QString other = bank[rng.below(bank.size())]->pinyin;
            if (!options.contains(other)) options << other;
        }
        // The right reading is still at 0 here; the swap puts it at correctIndex. Drawing 0 leaves
        // the list as it is.
        const int correctIndex = static_cast<int>(rng.below(kOptions));
        options.swapItemsAt(0, correctIndex);
        questions.append(QJsonObject{{QStringLiteral("char"), ci->ch},
                                     {QStringLiteral("pinyin"), ci->pinyin},
                                     {QStringLiteral("options"), QJsonArray::fromStringList(options)},
                                     {QStringLiteral("correctIndex"), correctIndex}});
    }
    ok(res, QJsonObject{{QStringLiteral("level"), level}, {QStringLiteral("questions"), questions}});
}

// Each limit belongs to the higher level: 85 gives L3, 84 and 60 give L2, 59 gives L1.
QString levelForScore(int score) {
    if (score >= 85) return QStringLiteral("L3");
    if (score >= 60) return QStringLiteral("L2");
    return QStringLiteral("L1");
}

void placementComplete(const Request &req, Response &res) {
    const Caller c = authenticate(req);
    const Body b(req.body);
    checkUser(c, b.optionalInt("userId", 0, INT64_MAX));
    const int64_t child = b.requireInt("childId", 0, INT64_MAX);
    requireOwnChild(c, child);
    const int64_t total = b.requireInt("totalQuestions", 1, 100);
    int64_t correct = b.requireInt("correctCount", 0, 100);
    const bool skipped = b.has("skipped") && b.requireBool("skipped");
    // Compared before skipped clears the count, so a skipped test with impossible numbers is
    // refused too.
    if (correct > total) badRequest(QStringLiteral("答对题数不能多于总题数"));
    if (skipped) correct = 0;
    // Rounded before the level is chosen, so rounding can lift it: 11 of 13 is 84.6, becomes 85
    // and gives L3.
    const int score = skipped ? 0 : static_cast<int>(std::lround(100.0 * static_cast<double>(correct) / static_cast<double>(total)));
    const QString level = levelForScore(score);
    // Read once, so taken_at and day belong to the same moment even around midnight.
    const int64_t now = nowMs();
    Db &d = db();
    Transaction tx(d, childScope(child));
    Stmt s = d.prepare(
        "INSERT INTO placement_results(child_id, taken_at, day, correct_count, total_questions, skipped, score, result_level) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, child).bind(2, now).bind(3, dayOf(now)).bind(4, correct).bind(5, total).bind(6, skipped ? 1 : 0).bind(7, score).bind(8, level).run();
    tx.commit();
    ok(res, QJsonObject{{QStringLiteral("correctCount"), static_cast<double>(correct)},
                        {QStringLiteral("totalQuestions"), static_cast<double>(total)},
                        {QStringLiteral("score"), score},
                        {QStringLiteral("resultLevel"), level},
                        {QStringLiteral("skipped"), skipped}});
}

// The GET handlers get the child through childOfRead; the POST handler has its ids in the body and
// checks caller and ownership itself.
const Resource kRoutes("insights", [] {
    route("GET", "/api/v1/ai/recommend", recommend);
    route("GET", "/api/v1/ai/analysis", analysis);
    route("GET", "/api/v1/ai/placement-test", placementTest);
    route("POST", "/api/v1/ai/placement-test/complete", placementComplete);
});

}  // namespace

}  // namespace mingtu
