/*
 * Gathers a child's figures from the learning progress, the review plan and queries on the daily,
 * game, book and placement tables. childFigures reads the clock once and fills one ChildFigures,
 * with the study days collected first and the streaks counted from them afterwards. achievements
 * then judges that finished struct without touching the database, so it is only as current as the
 * figures passed in. The game catalogue is a constant list apart from this.
 */
#include "figures.h"

#include "util.h"

#include <algorithm>
#include <cmath>

namespace mingtu {

namespace {

// Rounds through tenths: 66.666 becomes 666.66, then 667, then 66.7.
double oneDecimal(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace

// The 100.0 comes first so that the division is not done in integers: 2 of 3 gives 66.7, not 0.
// With nothing learned the rate is 0 instead of a division by zero.
double ChildFigures::masteryRate() const { return learned ? oneDecimal(100.0 * mastered / learned) : 0.0; }

double ChildFigures::accuracy() const { return answers ? oneDecimal(100.0 * correctAnswers / answers) : 0.0; }

ChildFigures childFigures(int64_t child) {
    ChildFigures f;
    // Taken once, so the day comparisons below agree even if midnight passes meanwhile.
    const int64_t now = nowMs();
    f.today = dayNumberOf(now);
    const QString today = dayText(f.today);
    // The remainder is the number of days since Monday: day 0 gives 3 and so Monday -3, while day
    // 4, itself a Monday, gives 0 and stays 4.
    f.weekMonday = f.today - (f.today + 3) % 7;  // day 0 (1970-01-01) was a Thursday
    Db &d = db();

    f.progress = loadProgress(child);
    for (const auto &[id, p] : f.progress) {
        // Stands before the learned check, so a character answered wrongly but not yet learned is
        // listed too. 3 right and 1 wrong give 75; wrong > 0 keeps the divisor above zero.
        if (p.wrong > 0) f.weak.push_back({id, p.correct, p.wrong, 100.0 * p.correct / (p.correct + p.wrong)});
        if (!p.learned()) continue;
        ++f.learned;
        f.mastered += p.repetitions >= 3;
        const int64_t day = dayNumberOf(*p.firstLearned);
        f.learnedToday += day == f.today;
        // Today and the six days before it: with today 100, days 94 to 100 count.
        f.learnedLast7Days += day > f.today - 7 && day <= f.today;
        // The bounds keep the index within 0 to 6; a character first learned on Wednesday adds to
        // week[2].
        if (day >= f.weekMonday && day < f.weekMonday + 7) ++f.week[static_cast<size_t>(day - f.weekMonday)];
    }
    f.due = reviewLeftToday(currentPlan(child));
    // Equal accuracy is settled by more wrong answers, so 0 of 5 comes before 0 of 2; the id
    // settles the rest and keeps the order the same on each call.
    std::sort(f.weak.begin(), f.weak.end(), [](const WeakChar &a, const WeakChar &b) {
        if (a.accuracy != b.accuracy) return a.accuracy < b.accuracy;
        if (a.wrong != b.wrong) return a.wrong > b.wrong;
        return a.charId < b.charId;
    });

    {
        Stmt s = d.prepare(
            "SELECT day, stars, answers, correct, seconds, reviews FROM learning_days WHERE child_id = ?");
        s.bind(1, child);
        while (s.step()) {
            const QString day = s.text(0);
            // A day text that cannot be read is left out of the streaks, but its stars and answers
            // still enter the totals.
            if (const auto n = dayNumberOfText(day)) f.studyDays.insert(*n);
            f.stars += s.i64(1);
            f.answers += s.i64(2);
            f.correctAnswers += s.i64(3);
            f.studySeconds += s.i64(4);
            if (day == today) {
                // Assigned, not added: this relies on one row per child and day.
                f.starsToday = s.i64(1);
                f.answersToday = s.i64(2);
                f.studySecondsToday = s.i64(4);
                f.reviewsToday = s.i64(5);
            }
        }
    }
    // The current streak ends today, or yesterday while today has no learning yet.
    for (int64_t day = f.studyDays.count(f.today) ? f.today : f.today - 1; f.studyDays.count(day); --day) ++f.streak;
    // The set is in ascending order, so comparing with the previous day is enough: days 5, 6 and 8
    // give runs 1, 2, 1 and a longest streak of 2. A run of 0 marks the first day, so the starting
    // value of previous is never taken for a neighbour.
    int run = 0;
    int64_t previous = 0;
    for (int64_t day : f.studyDays) {
        run = run && day == previous + 1 ? run + 1 : 1;
        previous = day;
        f.longestStreak = std::max(f.longestStreak, run);
    }

    {
        // SUM over no rows is NULL, hence the COALESCE for a child without games. The day's
        // placeholder stands first in the text, so it is parameter 1 and the child 2.
        Stmt s = d.prepare("SELECT COUNT(*), COALESCE(SUM(duration), 0), COALESCE(SUM(CASE WHEN day = ? THEN 1 ELSE 0 END), 0) FROM game_records WHERE child_id = ?");
        s.bind(1, today).bind(2, child);
        if (s.step()) {
            f.games = s.i64(0);
            f.playSeconds = s.i64(1);
            f.gamesToday = s.i64(2);
        }
    }
    {
        // DISTINCT counts a book read several times once.
        Stmt s = d.prepare("SELECT DISTINCT book_id FROM book_records WHERE child_id = ? AND completed = 1");
        s.bind(1, child);
        while (s.step())
            f.booksFinished.insert(s.text(0));
        f.booksRead = static_cast<int64_t>(f.booksFinished.size());
    }
    {
        // The highest id is taken as the latest result. Skipped tests do not count, so a child
        // with only those keeps placementDone false and an empty level.
        Stmt s = d.prepare("SELECT result_level FROM placement_results WHERE child_id = ? AND skipped = 0 ORDER BY id DESC LIMIT 1");
        s.bind(1, child);
        if (s.step()) {
            f.placementDone = true;
            f.level = s.text(0);
        }
    }
    return f;
}

// The streak entries look at the longest streak, not the current one, so missing a day does not
// lock them again.
std::vector<Achievement> achievements(const ChildFigures &f) {
    return {
        {"first_char", QStringLiteral("第一个字"), QStringLiteral("认识第一个汉字"), f.learned >= 1},
        {"chars_10", QStringLiteral("识字小能手"), QStringLiteral("认识10个汉字"), f.learned >= 10},
        {"chars_50", QStringLiteral("识字小达人"), QStringLiteral("认识50个汉字"), f.learned >= 50},
        {"chars_100", QStringLiteral("百字小博士"), QStringLiteral("认识100个汉字"), f.learned >= 100},
        {"chars_300", QStringLiteral("识字小明星"), QStringLiteral("认识300个汉字"), f.learned >= 300},
        {"streak_3", QStringLiteral("坚持三天"), QStringLiteral("连续学习3天"), f.longestStreak >= 3},
        {"streak_7", QStringLiteral("坚持一周"), QStringLiteral("连续学习7天"), f.longestStreak >= 7},
        {"first_game", QStringLiteral("游戏初体验"), QStringLiteral("玩一次识字游戏"), f.games >= 1},
        {"first_book", QStringLiteral("读完第一本绘本"), QStringLiteral("读完一本绘本"), f.booksRead >= 1},
        {"placement_done", QStringLiteral("完成测评"), QStringLiteral("做完一次识字测评"), f.placementDone},
    };
}

const std::vector<GameInfo> &gameCatalogue() {
    static const std::vector<GameInfo> games{{"find_char", 2}, {"whack_a_mole", 2}, {"sort_game", 6}};
    return games;
}

}  // namespace mingtu
