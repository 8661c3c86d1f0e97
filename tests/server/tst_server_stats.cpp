// Black-box tests of the figures the server computes from a child's records: statistics, achievements,
// recommendation, analysis and the placement test, with their authorization and query checks.
#include "harness.h"

#include <QDate>
#include <QRegularExpression>
#include <QTimeZone>
#include <QSet>
#include <QtTest>

using namespace harness;

namespace {

// Child-scoped GET endpoints that refusals_data puts through the same three ownership checks. A
// new endpoint of this kind gets those checks by being added here. The paths carry no query of
// their own; refusals appends one.
const char *const kChildReads[] = {"/stats/overview", "/stats/daily", "/stats/weekly-trend", "/stats/weak-chars",
                                   "/games/stats", "/achievements/user", "/ai/recommend", "/ai/analysis",
                                   "/ai/placement-test"};

// UTC with milliseconds. As a default argument it runs again on each call, so every review posted
// without an explicit time gets its own current moment.
QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Without a key the elements themselves are read as strings; with one, that member of each object.
// An element of the wrong type becomes an empty string instead of being dropped, so the result
// keeps the array's length and order. A value that is no array gives an empty list.
QStringList texts(const QJsonValue &v, const char *key = nullptr) {
    QStringList out;
    for (const auto &x : v.toArray()) out << (key ? x.toObject().value(key).toString() : x.toString());
    return out;
}

}  // namespace

// The tests share one running server and its database, so they are kept apart by data: each
// registers its own family and reads only that family's figures. Qt Test runs the slots in order
// of declaration and calls a slot once for each row of its _data partner.
class ServerStats : public QObject {
    Q_OBJECT

    std::unique_ptr<Server> s;

    // An account together with the one child created under it, which is what nearly every request
    // here has to name.
    struct Family {
        Server::Account a;
        int child = 0;
    };
    // Registers a new account on each call, so its figures start at zero whatever earlier tests
    // stored. The piece of a uuid keeps the mail addresses apart.
    Family family() {
        const Server::Account a = s->registerAccount(uuid().left(8) + "@stats.test");
        return {a, s->createChild(a)};
    }
    // Adds the family's ids and token to a GET. The extra query goes after the ids and so must
    // begin with "&": "/stats/weak-chars" with "&limit=5" becomes
    // "/stats/weak-chars?userId=..&childId=..&limit=5".
    Reply read(const Family &f, const std::string &path, const std::string &query = {}) {
        const std::string sep = path.find('?') == std::string::npos ? "?" : "&";
        return s->get(path + sep + "userId=" + std::to_string(f.a.userId) + "&childId=" + std::to_string(f.child) + query, f.a.token);
    }
    // A refused read is only logged here, because the QVERIFY macros return without a value and
    // cannot be used in a function that has a result. The caller's comparison has to do the
    // failing, which is why expected zeros are read with toInt(-1): a missing field then gives -1
    // and not a passing 0.
    QJsonObject obj(const Family &f, const std::string &path) {
        const Reply r = read(f, path);
        if (!r.accepted()) qWarning("%s: %s", path.c_str(), r.raw.c_str());
        return r.obj();
    }
    QJsonObject plan(const Family &f) { return obj(f, "/daily-plans/current"); }
    // Posts one answer outside any plan task, so a test can pick any character id and any moment.
    // Each call makes a new eventId and is therefore a new record. The fixed 12 seconds are what
    // the study time figure is worked out from.
    Reply review(const Family &f, int charId, bool correct, const QString &at = nowIso(), const QString &eventId = uuid()) {
        return s->post("/characters/learn",
                       {{"eventId", eventId}, {"occurredAt", at}, {"durationSeconds", 12}, {"isReview", true}, {"userId", f.a.userId},
                        {"childId", f.child}, {"charId", charId}, {"isCorrect", correct}, {"quality", correct ? 4 : 1}},
                       f.a.token);
    }
    // Returns the body and does not send it, so that a test can post the same object twice and
    // keep its eventId.
    QJsonObject game(const Family &f, int duration, const QString &eventId = uuid()) {
        return {{"eventId", eventId}, {"occurredAt", nowIso()}, {"userId", f.a.userId}, {"childId", f.child}, {"gameId", "find_char"},
                {"score", 8}, {"correct", 8}, {"total", 10}, {"duration", duration}};
    }
    // Unlike a stored body sent again, each call has a new eventId, so two calls for one book are
    // two separate records.
    QJsonObject reading(const Family &f, const QString &bookId) {
        return {{"eventId", uuid()}, {"occurredAt", nowIso()}, {"userId", f.a.userId}, {"childId", f.child}, {"bookId", bookId}, {"completed", true}};
    }
    // Returned as a set, so a test can compare the exact achievements unlocked without depending
    // on the order of the list.
    QSet<QString> unlocked(const Family &f) {
        QSet<QString> out;
        for (const auto &x : obj(f, "/achievements/user").value("list").toArray())
            if (x.toObject().value("unlocked").toBool()) out << x.toObject().value("id").toString();
        return out;
    }
    // Position of the server's today in this week's trend.
    int todayIndex(const Family &f) {
        // The date comes from the server, not from the machine running the test, whose calendar
        // day may differ from the server's. The result is -1 if the week does not contain that
        // date.
        const QString today = obj(f, "/stats/daily").value("date").toString();
        return static_cast<int>(texts(obj(f, "/stats/weekly-trend").value("dates")).indexOf(today));
    }

private Q_SLOTS:
    // Started once before the first test; all slots except familyZoneDecidesTheDay work against
    // this instance.
    void initTestCase() { s = std::make_unique<Server>(); }

    void newChildReadsZerosAndEmptyLists() {
        const Family f = family();
        const QJsonObject o = obj(f, "/stats/overview");
        for (const char *k : {"totalStars", "totalLearned", "totalMastered", "studyStreak", "totalStudyTime", "masteryRate", "achievements"}) {
            QVERIFY2(o.value(k).isDouble(), k);
            QCOMPARE(o.value(k).toDouble(), 0.0);
        }
        // Game figures have their own endpoint, /games/stats, and must not appear in the overview
        // as well.
        QVERIFY(!o.contains("totalGames") && !o.contains("totalPlayTime") && !o.contains("achievementTotal"));
        QCOMPARE(obj(f, "/stats/daily").value("gamesPlayed").toInt(-1), 0);
        const QJsonObject week = obj(f, "/stats/weekly-trend");
        QCOMPARE(week.value("dates").toArray().size(), 7);
        QCOMPARE(week.value("counts").toArray(), (QJsonArray{0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(QDate::fromString(week.value("dates")[0].toString(), Qt::ISODate).dayOfWeek(), 1);  // Monday first
        const Reply weak = read(f, "/stats/weak-chars", "&limit=50");
        QVERIFY(weak.accepted());
        // An empty list has to be a real array: toArray() on a null or missing value is empty too,
        // so isEmpty() alone would prove nothing.
        QVERIFY(weak.data().isArray() && weak.data().toArray().isEmpty());
        const QJsonObject games = obj(f, "/games/stats");
        QCOMPARE(games.value("totalGames").toInt(-1), 0);
        QCOMPARE(games.value("totalPlayTime").toInt(-1), 0);
        const QJsonObject ach = obj(f, "/achievements/user");
        QCOMPARE(ach.value("totalCount").toInt(), 10);
        QCOMPARE(ach.value("unlockedCount").toInt(-1), 0);
        const QJsonObject an = obj(f, "/ai/analysis");
        QCOMPARE(an.value("totalLearned").toInt(-1), 0);
        QCOMPARE(an.value("weeklyTrend").toArray(), (QJsonArray{0, 0, 0, 0, 0, 0, 0}));
        QVERIFY(an.value("weakChars").toArray().isEmpty());
        // Even with no records the analysis has something to say to a new child.
        QVERIFY(!an.value("suggestions").toArray().isEmpty());
        const QJsonObject rec = obj(f, "/ai/recommend");
        QCOMPARE(texts(rec.value("newChars"), "char").size(), 3);  // today's lesson
        QVERIFY(rec.value("reviewChars").toArray().isEmpty());
        // The value with no records behind it; masteryAndThresholds expects more than this once
        // answers exist.
        QCOMPARE(rec.value("confidence").toDouble(), 0.5);
        QVERIFY(rec.value("studyPlan").isObject());
        QCOMPARE(rec.value("studyPlan").toObject().value("currentLevel").toString(), QStringLiteral("L1"));
        // No book opens before the child can read most of it.
        QVERIFY(rec.value("books").toArray().isEmpty());
    }

    // Each figure moves exactly as the records arrive, and a repeated eventId counts nothing twice.
    void figuresFollowTheRecords() {
        // One child goes through the whole test, and each expected figure includes everything
        // posted before it. A step added or moved in the middle changes the numbers that follow.
        const Family f = family();
        const QJsonObject p = plan(f);
        // The lesson must hold at least two characters: a is answered right and b wrong.
        const QList<int> lesson = ints(task(p, "learn").value("charIds"));
        const int a = lesson[0], b = lesson[1];

        // Kept in a variable because the second post must carry the very same eventId. Counted
        // twice, the record would show as two stars below.
        const QJsonObject first = firstLearning(p, f.a.userId, a, true);
        QVERIFY(s->post("/characters/learn", first, f.a.token).accepted());
        QVERIFY(s->post("/characters/learn", first, f.a.token).accepted());  // the same record again
        QJsonObject o = obj(f, "/stats/overview");
        QCOMPARE(o.value("totalStars").toInt(), 1);
        QCOMPARE(o.value("totalLearned").toInt(), 1);
        QCOMPARE(o.value("studyStreak").toInt(), 1);
        QCOMPARE(o.value("achievements").toInt(), 1);
        QCOMPARE(obj(f, "/stats/daily").value("newLearned").toInt(), 1);
        // If today were missing from the week, the index would be -1, the value undefined and the
        // count 0, so the comparison would fail and not read a wrong day.
        QCOMPARE(obj(f, "/stats/weekly-trend").value("counts")[todayIndex(f)].toInt(), 1);
        QCOMPARE(unlocked(f), (QSet<QString>{"first_char"}));

        // A wrong first answer: no star, not learned, a weak character at 0 %.
        QVERIFY(s->post("/characters/learn", firstLearning(plan(f), f.a.userId, b, false), f.a.token).accepted());
        o = obj(f, "/stats/overview");
        QCOMPARE(o.value("totalStars").toInt(), 1);
        QCOMPARE(o.value("totalLearned").toInt(), 1);
        QJsonArray weak = read(f, "/stats/weak-chars", "&limit=5").data().toArray();
        // Only b is listed. Character a has one right answer and no wrong one, so it is not weak
        // yet.
        QCOMPARE(weak.size(), 1);
        QCOMPARE(weak[0].toObject().value("charId").toInt(), b);
        QCOMPARE(weak[0].toObject().value("wrongCount").toInt(), 1);
        QCOMPARE(weak[0].toObject().value("accuracy").toDouble(), 0.0);

        // Reviews of a: right earns a star, wrong makes it weak at 2 of 3 right.
        QVERIFY(review(f, a, true).accepted());
        QVERIFY(review(f, a, false).accepted());
        o = obj(f, "/stats/overview");
        // One star from the first lesson answer and one from the right review; the two wrong
        // answers add nothing.
        QCOMPARE(o.value("totalStars").toInt(), 2);
        QCOMPARE(o.value("totalStudyTime").toInt(), 1);  // 4 records of 12 s: round(48 / 60)
        weak = read(f, "/stats/weak-chars", "&limit=5").data().toArray();
        QCOMPARE(weak.size(), 2);
        QCOMPARE(weak[1].toObject().value("charId").toInt(), a);  // weakest first
        // Two of three right is 66.66.., so the server gives percentages rounded to one decimal.
        QCOMPARE(weak[1].toObject().value("accuracy").toDouble(), 66.7);
        QCOMPARE(read(f, "/stats/weak-chars", "&limit=1").data().toArray().size(), 1);
        QCOMPARE(obj(f, "/ai/analysis").value("weakCount").toInt(), 2);
        // The four answers are a right, b wrong, a right and a wrong. The repeated post of the
        // first record is not among them; with it the score would be 3 of 5, or 60.
        QCOMPARE(obj(f, "/ai/analysis").value("avgScore").toDouble(), 50.0);  // 2 of 4 answers right
        // This is b, at 0 %. The analysis, its suggestion text and the recommendation must all
        // name the same character first, so a change of sorting in one place alone fails here.
        const QString weakest = weak[0].toObject().value("char").toString();
        QCOMPARE(texts(obj(f, "/ai/analysis").value("weakChars")).value(0), weakest);
        QVERIFY(texts(obj(f, "/ai/analysis").value("suggestions")).join("\n").contains(weakest));
        QCOMPARE(texts(obj(f, "/ai/recommend").value("weakChars"), "char").value(0), weakest);

        // A game, sent twice with one eventId.
        const QJsonObject g = game(f, 40);
        QVERIFY(s->post("/games/record", g, f.a.token).accepted());
        QVERIFY(s->post("/games/record", g, f.a.token).accepted());
        const QJsonObject gs = obj(f, "/games/stats");
        QCOMPARE(gs.value("totalGames").toInt(), 1);
        // Seconds of play, 40 and not 80, since the second post repeated the eventId.
        QCOMPARE(gs.value("totalPlayTime").toInt(), 40);
        QCOMPARE(obj(f, "/stats/daily").value("gamesPlayed").toInt(), 1);

        // One book read twice (two records) counts once.
        QVERIFY(s->post("/books/read", reading(f, "little-cat"), f.a.token).accepted());
        QVERIFY(s->post("/books/read", reading(f, "little-cat"), f.a.token).accepted());
        QCOMPARE(obj(f, "/stats/overview").value("booksRead").toInt(), 1);
        QCOMPARE(unlocked(f), (QSet<QString>{"first_char", "first_game", "first_book"}));
        QCOMPARE(obj(f, "/stats/overview").value("achievements").toInt(), 3);
        // With enough characters learned the first books open, in shelf order; a book read is no longer recommended.
        for (int id = 1201; id <= 1440; ++id) QVERIFY(review(f, id, true).accepted());
        // The loop above gave 240 characters (1201 to 1440) one right answer each, and that count
        // opens these books. The list is compared whole, so an extra title or another order fails.
        QCOMPARE(texts(obj(f, "/ai/recommend").value("books"), "title"),
                 (QStringList{QStringLiteral("太阳早上好"), QStringLiteral("我爱我的家"), QStringLiteral("下雨了")}));
        QVERIFY(s->post("/books/read", reading(f, "good-morning-sun"), f.a.token).accepted());
        QVERIFY(!texts(obj(f, "/ai/recommend").value("books"), "title").contains(QStringLiteral("太阳早上好")));
        // Finishing one book removes just that one; the next on the shelf stays recommended.
        QVERIFY(texts(obj(f, "/ai/recommend").value("books"), "title").contains(QStringLiteral("我爱我的家")));

        // Everything agrees on what learned means.
        const int learned = obj(f, "/stats/overview").value("totalLearned").toInt();
        QCOMPARE(obj(f, "/ai/analysis").value("totalLearned").toInt(), learned);
        QCOMPARE(obj(f, "/characters/learned/list").value("list").toArray().size(), learned);
    }

    void masteryAndThresholds() {
        const Family f = family();
        // Three right answers of one character: mastered (SM-2 repetitions 3).
        for (int i = 0; i < 3; ++i) QVERIFY(review(f, 700, true).accepted());
        for (int id = 701; id < 710; ++id) QVERIFY(review(f, id, true).accepted());
        // Ids 700 to 709 make ten learned characters. Only 700 has three right answers, so one is
        // mastered and the rate is 1 of 10, or 10 %.
        const QJsonObject o = obj(f, "/stats/overview");
        QCOMPARE(o.value("totalLearned").toInt(), 10);
        QCOMPARE(o.value("totalMastered").toInt(), 1);
        QCOMPARE(o.value("masteryRate").toDouble(), 10.0);
        // Ten characters is exactly the threshold, so this also shows that reaching the number is
        // enough.
        QVERIFY(unlocked(f).contains("chars_10"));
        QVERIFY(!unlocked(f).contains("chars_50"));
        const QJsonObject rec = obj(f, "/ai/recommend");
        QCOMPARE(texts(rec.value("games"), "gameId"), (QStringList{"find_char", "whack_a_mole", "sort_game"}));
        // 10 characters this week is slower than a lesson a day: the 1490 left take ceil(1490 / 3) days.
        QCOMPARE(rec.value("studyPlan").toObject().value("estimatedDays").toInt(), 497);
        // The sentence repeats the figures: ten characters, all new within the week, and 12 of 12
        // answers right. It is matched literally, so rewording it on the server means changing it
        // here.
        QVERIFY(rec.value("reason").toString().contains("已认识10个字，近7天新学10个，正确率100%"));
        QVERIFY(rec.value("confidence").toDouble() > 0.5 && rec.value("confidence").toDouble() < 1.0);
        QCOMPARE(obj(f, "/ai/recommend"), rec);  // same data, same answer
    }

    // The estimate of a new child: a lesson a day, whatever the first day's count; a faster week shortens it.
    void estimatedDays_data() {
        // Expected days are the characters left of 1500 divided by the daily pace and rounded up.
        // The pace is the week's count over seven days, but at least the three of a daily lesson,
        // so it only starts to matter above 21 characters a week.
        QTest::addColumn<int>("learnedToday");
        QTest::addColumn<int>("days");
        QTest::newRow("nothing learned") << 0 << 500;     // ceil(1500 / 3)
        QTest::newRow("3 learned today") << 3 << 499;     // not ceil(1497 / (3 / 7)) = 3493
        QTest::newRow("1 learned today") << 1 << 500;     // ceil(1499 / 3)
        QTest::newRow("28 learned this week") << 28 << 368;  // 4 a day: ceil(1472 / 4)
    }
    void estimatedDays() {
        QFETCH(int, learnedToday);
        QFETCH(int, days);
        const Family f = family();
        // All answers fall on one day, yet the pace still divides by seven: 28 characters give 4 a
        // day, not 28.
        for (int i = 0; i < learnedToday; ++i) QVERIFY(review(f, 600 + i, true).accepted());
        QCOMPARE(obj(f, "/ai/recommend").value("studyPlan").toObject().value("estimatedDays").toInt(), days);
    }

    // Six characters due: today's review takes five, and the recommendation, the analysis and the overview all
    // speak of those five; each one reviewed lowers all three.
    void oneCountOfDueCharacters() {
        const Family f = family();
        // The answers are dated back so that the next review of each character has come due by
        // now.
        const QString threeDaysAgo = QDateTime::currentDateTimeUtc().addDays(-3).toString(Qt::ISODateWithMs);
        // One more than a day's review takes. A figure that counted every due character would show
        // 6 where 5 is expected.
        for (int id = 800; id < 806; ++id) QVERIFY(review(f, id, true, threeDaysAgo).accepted());
        // Gathers the same figure from three endpoints. The fallbacks keep failures visible: a
        // suggestion without the sentence gives 0, a missing reviewDue gives -1, and neither
        // equals an expected count.
        auto counts = [&] {
            const QJsonObject rec = obj(f, "/ai/recommend");
            const QString suggestions = texts(obj(f, "/ai/analysis").value("suggestions")).join("\n");
            // The analysis gives this number only inside its text, so the pattern depends on the
            // exact wording of the suggestion.
            const QRegularExpressionMatch due = QRegularExpression("有(\\d+)个字到了复习的时间").match(suggestions);
            return QList<int>{int(rec.value("reviewChars").toArray().size()), due.hasMatch() ? due.captured(1).toInt() : 0,
                              obj(f, "/stats/overview").value("reviewDue").toInt(-1)};
        };
        QCOMPARE(counts(), (QList<int>{5, 5, 5}));
        const QJsonObject p = plan(f);
        const int first = ints(task(p, "review").value("charIds")).first();
        // Reports a single character of the review task as done, together with the version of the
        // plan fetched just before.
        const QJsonObject done{{"eventId", uuid()}, {"userId", f.a.userId}, {"childId", f.child}, {"planId", p.value("planId")},
                               {"taskId", "review"}, {"version", p.value("version").toInt()}, {"completedCharIds", QJsonArray{first}}};
        const Reply reviewed = s->post("/daily-plans/complete", done, f.a.token);
        QVERIFY2(reviewed.accepted(), reviewed.raw.c_str());
        // The count falls to 4 although a sixth character is still due: it does not move up into
        // the place that became free.
        QCOMPARE(counts(), (QList<int>{4, 4, 4}));
    }

    // The server's day runs from 16:00Z to 16:00Z at its default +08:00.
    void dayBoundaryAndStreak() {
        const Family f = family();
        // Taken from the server so that the two moments below lie on either side of its midnight,
        // whatever the zone of the test machine.
        const QDate today = QDate::fromString(obj(f, "/stats/daily").value("date").toString(), Qt::ISODate);
        // At +08:00 these two moments are 23:59:59.900 and 00:00:00.100, only 200 ms apart and
        // with the same UTC date. Grouping records by UTC date would put both on one day.
        const QString beforeMidnight = today.addDays(-1).toString(Qt::ISODate) + "T15:59:59.900Z";  // yesterday, server time
        const QString afterMidnight = today.addDays(-1).toString(Qt::ISODate) + "T16:00:00.100Z";   // today, server time
        QVERIFY(review(f, 900, true, beforeMidnight).accepted());
        QCOMPARE(obj(f, "/stats/overview").value("studyStreak").toInt(), 1);  // ends yesterday while today has nothing
        QCOMPARE(obj(f, "/stats/daily").value("newLearned").toInt(), 0);
        QVERIFY(review(f, 901, true, afterMidnight).accepted());
        // Yesterday and today now hold one record each, and only the second counts for today.
        QCOMPARE(obj(f, "/stats/overview").value("studyStreak").toInt(), 2);
        QCOMPARE(obj(f, "/stats/daily").value("newLearned").toInt(), 1);
        const QJsonArray counts = obj(f, "/stats/weekly-trend").value("counts").toArray();
        const int t = todayIndex(f);
        QCOMPARE(counts[t].toInt(), 1);
        // On a Monday t is 0 and yesterday belongs to the week before, which this trend does not
        // show.
        if (t > 0) QCOMPARE(counts[t - 1].toInt(), 1);
        QCOMPARE(obj(f, "/ai/analysis").value("weeklyTrend").toArray(), counts);
        // A gap of a day breaks the streak; three days in a row unlock the achievement.
        QVERIFY(!unlocked(f).contains("streak_3"));
        // Three days ago has a record but the day before yesterday has none, so the streak stays
        // at yesterday and today.
        QVERIFY(review(f, 902, true, today.addDays(-3).toString(Qt::ISODate) + "T08:00:00.000Z").accepted());
        QCOMPARE(obj(f, "/stats/overview").value("studyStreak").toInt(), 2);
        // Fills the gap and joins all four days. The records arrive out of order, so the streak
        // must follow occurredAt and not the time of arrival.
        QVERIFY(review(f, 903, true, today.addDays(-2).toString(Qt::ISODate) + "T08:00:00.000Z").accepted());
        QCOMPARE(obj(f, "/stats/overview").value("studyStreak").toInt(), 4);
        QVERIFY(unlocked(f).contains("streak_3"));
        QVERIFY(!unlocked(f).contains("streak_7"));
    }

    // A family learning at 23:30 of its own evening: the record, today's figures and today's bar are all on its
    // local date, on a server whose clock stands at 23:45 there. The zone is sent with each request and kept for
    // the account; an account that never sent one keeps the server's +08:00.
    void familyZoneDecidesTheDay_data() {
        // Zones come both as a fixed offset and as a name. The named ones keep the same offset all
        // year, so offsetMinutes is right whenever the test runs.
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("offsetMinutes");
        QTest::newRow("UTC-05:00") << "UTC-05:00" << -300;
        QTest::newRow("America/Bogota (UTC-5)") << "America/Bogota" << -300;
        QTest::newRow("UTC+08:00") << "UTC+08:00" << 480;
        QTest::newRow("Asia/Shanghai") << "Asia/Shanghai" << 480;
        QTest::newRow("Pacific/Kiritimati (UTC+14)") << "Pacific/Kiritimati" << 840;
    }
    void familyZoneDecidesTheDay() {
        QFETCH(QString, zone);
        QFETCH(int, offsetMinutes);
        // Today's local date of the family, 23:45 there is the server's now; the learning is 15 minutes earlier.
        const QDateTime realNow = QDateTime::currentDateTimeUtc();
        // Shifting the UTC time by the offset and taking its date gives the local date: at -300
        // minutes, 02:00Z on the 10th is 21:00 on the 9th.
        const QDate localDay = realNow.addSecs(offsetMinutes * 60).date();
        // At UTC-05:00, 23:45 is 04:45Z of the next day; at UTC+14 it is 09:45Z of the same day.
        // The rows thus cover a UTC date ahead of the family's and one equal to it.
        const QDateTime serverNow = QDateTime(localDay, QTime(23, 45), QTimeZone(offsetMinutes * 60)).toUTC();
        const QDateTime learnedAt = serverNow.addSecs(-15 * 60);
        // The shift is passed when the server starts, so this test needs one of its own. It is
        // negative when the family's real time is already past 23:45.
        Server zoned({}, {"--clock-shift-seconds", QString::number(realNow.secsTo(serverNow))});
        // Set before the account is registered, and sent with each request until it is changed, so
        // the plan and the learning below both carry the zone.
        zoned.setHeader("X-Time-Zone", zone.toStdString());
        const Server::Account a = zoned.registerAccount(uuid().left(8) + "@zone.test");
        const int child = zoned.createChild(a);
        const std::string q = "?userId=" + std::to_string(a.userId) + "&childId=" + std::to_string(child);
        const QJsonObject plan = zoned.get("/daily-plans/current" + q, a.token).obj();
        QCOMPARE(plan.value("date").toString(), localDay.toString(Qt::ISODate));
        const int charId = ints(task(plan, "learn").value("charIds")).first();
        QVERIFY(zoned.post("/characters/learn",
                           firstLearning(plan, a.userId, charId, true, 0, uuid(), learnedAt.toString(Qt::ISODateWithMs)), a.token)
                    .accepted());

        // Later requests without the header: the account keeps its zone.
        zoned.setHeader("X-Time-Zone", "");
        const QJsonObject daily = zoned.get("/stats/daily" + q, a.token).obj();
        QCOMPARE(daily.value("date").toString(), localDay.toString(Qt::ISODate));
        QCOMPARE(daily.value("newLearned").toInt(), 1);
        const QJsonObject week = zoned.get("/stats/weekly-trend" + q, a.token).obj();
        const int today = static_cast<int>(texts(week.value("dates")).indexOf(localDay.toString(Qt::ISODate)));
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so the index is 0 to 6. This check
        // must stay before the write to expected[today], which an index of -1 would put outside
        // the array.
        QCOMPARE(today, localDay.dayOfWeek() - 1);
        QJsonArray expected{0, 0, 0, 0, 0, 0, 0};
        expected[today] = 1;
        QCOMPARE(week.value("counts").toArray(), expected);
        // The analysis has a weekly trend of its own, and it must place the record on the same
        // local day as the statistics do.
        QCOMPARE(zoned.get("/ai/analysis" + q, a.token).obj().value("weeklyTrend").toArray(), expected);
        QCOMPARE(zoned.get("/stats/overview" + q, a.token).obj().value("studyStreak").toInt(), 1);

        // A header that names no zone changes nothing; an account that never sent one counts at +08:00.
        zoned.setHeader("X-Time-Zone", "Mars/Olympus_Mons");
        QCOMPARE(zoned.get("/stats/daily" + q, a.token).obj().value("date").toString(), localDay.toString(Qt::ISODate));
        zoned.setHeader("X-Time-Zone", "");
        // Registered while the header is empty, so this account has no zone to remember.
        const Server::Account old = zoned.registerAccount(uuid().left(8) + "@old.test");
        const int oldChild = zoned.createChild(old);
        const QJsonObject oldDaily =
            zoned.get("/stats/daily?userId=" + std::to_string(old.userId) + "&childId=" + std::to_string(oldChild), old.token).obj();
        // In the UTC-05:00 rows this date is one day after localDay: 04:45Z plus 8 hours is 12:45
        // of the next day. There the two accounts must get different dates from the same server at
        // the same moment.
        QCOMPARE(oldDaily.value("date").toString(), serverNow.addSecs(8 * 3600).date().toString(Qt::ISODate));
    }

    void placementQuestionsAreCompleteAndStable_data() {
        // Each level draws its questions from its own range of volumes, and the ranges do not
        // overlap.
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("minVolume");
        QTest::addColumn<int>("maxVolume");
        QTest::newRow("L1") << "L1" << 1 << 1;
        QTest::newRow("L2") << "L2" << 2 << 3;
        QTest::newRow("L3") << "L3" << 4 << 5;
    }
    void placementQuestionsAreCompleteAndStable() {
        QFETCH(QString, level);
        QFETCH(int, minVolume);
        QFETCH(int, maxVolume);
        const Family f = family();
        const std::string q = "&level=" + level.toStdString();
        const Reply r = read(f, "/ai/placement-test", q);
        QVERIFY2(r.accepted(), r.raw.c_str());
        const QJsonArray questions = r.obj().value("questions").toArray();
        QCOMPARE(questions.size(), 20);
        QSet<QString> chars;
        for (const auto &qv : questions) {
            const QJsonObject o = qv.toObject();
            const QStringList options = texts(o.value("options"));
            QCOMPARE(options.size(), 4);
            // Four options that shrink in a set would mean a reading offered twice, leaving the
            // question with two equal choices.
            QCOMPARE(QSet<QString>(options.begin(), options.end()).size(), 4);
            // A missing correctIndex would read as 0 and pass the next line whenever the right
            // reading stands first.
            QVERIFY(o.value("correctIndex").isDouble());
            // value() gives an empty string for an index outside the list, so a bad index fails
            // the comparison and does not crash the test.
            QCOMPARE(options.value(o.value("correctIndex").toInt()), o.value("pinyin").toString());
            chars << o.value("char").toString();
            // The character is the curriculum's, with that reading, in the level's volumes.
            const Reply c = s->get("/characters/char/" + QUrl::toPercentEncoding(o.value("char").toString()).toStdString(), f.a.token);
            QVERIFY(c.accepted());
            QCOMPARE(c.obj().value("pinyin").toString(), o.value("pinyin").toString());
            QVERIFY(c.obj().value("stage").toInt() >= minVolume && c.obj().value("stage").toInt() <= maxVolume);
        }
        // Twenty questions must ask about twenty different characters.
        QCOMPARE(chars.size(), 20);
        QCOMPARE(read(f, "/ai/placement-test", q).obj(), r.obj());  // same child, same day
        const Family g = family();
        // Level and day are the same for both families, so the choice of questions has to depend
        // on the child.
        QVERIFY(read(g, "/ai/placement-test", q).obj() != r.obj());  // another child
    }

    void placementResult_data() {
        // The rows sit on both sides of the limits at 85 and 60. With 20 questions the score moves
        // in steps of 5, so 84 needs another total: 21 of 25.
        QTest::addColumn<int>("correct");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("level");
        QTest::newRow("all right") << 20 << 20 << false << 100 << "L3";
        QTest::newRow("85 is L3") << 17 << 20 << false << 85 << "L3";
        QTest::newRow("84 is L2") << 21 << 25 << false << 84 << "L2";
        QTest::newRow("60 is L2") << 12 << 20 << false << 60 << "L2";
        QTest::newRow("55 is L1") << 11 << 20 << false << 55 << "L1";
        QTest::newRow("none right") << 0 << 20 << false << 0 << "L1";
        // Score and level match those of "none right"; the difference lies in what is stored
        // afterwards, which the last check of placementResult looks at.
        QTest::newRow("skipped") << 0 << 20 << true << 0 << "L1";
    }
    void placementResult() {
        QFETCH(int, correct);
        QFETCH(int, total);
        QFETCH(bool, skipped);
        QFETCH(int, score);
        QFETCH(QString, level);
        const Family f = family();
        const Reply r = s->post("/ai/placement-test/complete",
                                {{"userId", f.a.userId}, {"childId", f.child}, {"correctCount", correct}, {"totalQuestions", total}, {"skipped", skipped}},
                                f.a.token);
        QVERIFY2(r.accepted(), r.raw.c_str());
        QCOMPARE(r.obj().value("correctCount").toInt(), correct);
        QCOMPARE(r.obj().value("score").toInt(), score);
        QCOMPARE(r.obj().value("resultLevel").toString(), level);
        // Stored: the level of a finished test becomes the study plan's, and counts as an achievement.
        const QJsonObject plan = obj(f, "/ai/recommend").value("studyPlan").toObject();
        QCOMPARE(plan.value("currentLevel").toString(), skipped ? QStringLiteral("L1") : level);
        // Skipping the test is accepted but does not unlock the achievement, while finishing it
        // with nothing right does.
        QCOMPARE(unlocked(f).contains("placement_done"), !skipped);
    }

    // Another account's child, a userId that is not the caller's, missing or malformed queries.
    void refusals_data() {
        // The column who picks which id refusals swaps or leaves out; the token stays the caller's
        // own in every row.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("who");  // own | otherChild | otherUser | noChild
        QTest::addColumn<int>("status");
        for (const char *p : kChildReads) {
            // Foreign ids give 403, while a missing child gives 400, since there is nothing to
            // check ownership against.
            QTest::addRow("%s another account's child", p) << p << "otherChild" << 403;
            QTest::addRow("%s another userId", p) << p << "otherUser" << 403;
            QTest::addRow("%s no child", p) << p << "noChild" << 400;
        }
        // Two kinds of refusal are told apart: 400 when the value does not read as a number here,
        // 422 when it does but lies outside the accepted range. A minus sign counts as the first
        // kind, so -1 gives 400 and 0 gives 422.
        QTest::newRow("limit text") << "/stats/weak-chars?limit=abc" << "own" << 400;
        QTest::newRow("limit negative") << "/stats/weak-chars?limit=-1" << "own" << 400;
        QTest::newRow("limit zero") << "/stats/weak-chars?limit=0" << "own" << 422;
        QTest::newRow("limit huge") << "/stats/weak-chars?limit=100000000000" << "own" << 422;
        // Too large even for 64 bits, so it cannot be read as a number at all. The 100000000000 of
        // the row before fits and is refused for its size.
        QTest::newRow("limit overlong") << "/stats/weak-chars?limit=99999999999999999999999" << "own" << 400;
        QTest::newRow("level unknown") << "/ai/placement-test?level=L9" << "own" << 422;
        QTest::newRow("level with path characters") << "/ai/placement-test?level=..%2F..%2Fetc" << "own" << 422;
        QTest::newRow("childId text") << "/stats/overview?childId=x" << "own" << 400;
    }
    void refusals() {
        QFETCH(QString, path);
        QFETCH(QString, who);
        QFETCH(int, status);
        const Family f = family();
        // A second real account, so the foreign child and user ids exist and the 403 is about
        // ownership, not about an unknown id.
        const Family other = family();
        int child = who == "otherChild" ? other.child : f.child;
        int user = who == "otherUser" ? other.a.userId : f.a.userId;
        std::string url = path.toStdString() + (path.contains('?') ? "&" : "?") + "userId=" + std::to_string(user);
        // A path that brings its own childId keeps it as the only one; a second, valid childId in
        // the query would blur what is being tested.
        if (who != "noChild" && !path.contains("childId")) url += "&childId=" + std::to_string(child);
        const Reply r = s->get(url, f.a.token);
        QCOMPARE(r.status, status);
        // Refusals must keep the common reply form with a filled error text, so that a client can
        // handle them like any other answer.
        QVERIFY2(r.isEnvelope(), r.raw.c_str());
        QVERIFY(!r.body.value("error").toString().isEmpty());
    }

    void placementCompleteRefusals_data() {
        // Bodies are raw text because some of them, such as the cut-off JSON, cannot be built as a
        // QJsonObject. CHILD and OTHER stand for ids that exist only once the families are
        // registered.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("malformed JSON") << "{\"correctCount\":" << 400;
        QTest::newRow("a list") << "[1]" << 400;
        QTest::newRow("count as text") << R"({"childId":CHILD,"correctCount":"5","totalQuestions":20,"skipped":false})" << 400;
        QTest::newRow("count with a fraction") << R"({"childId":CHILD,"correctCount":5.5,"totalQuestions":20,"skipped":false})" << 400;
        QTest::newRow("no total") << R"({"childId":CHILD,"correctCount":5,"skipped":false})" << 400;
        // Both counts are acceptable by themselves; it is the pair that contradicts itself, and
        // that gives 400. A single number out of range, as in the rows below, gives 422.
        QTest::newRow("more right than asked") << R"({"childId":CHILD,"correctCount":21,"totalQuestions":20,"skipped":false})" << 400;
        QTest::newRow("no questions") << R"({"childId":CHILD,"correctCount":0,"totalQuestions":0,"skipped":false})" << 422;
        QTest::newRow("huge total") << R"({"childId":CHILD,"correctCount":0,"totalQuestions":100000000,"skipped":false})" << 422;
        QTest::newRow("negative count") << R"({"childId":CHILD,"correctCount":-1,"totalQuestions":20,"skipped":false})" << 422;
        QTest::newRow("skipped as text") << R"({"childId":CHILD,"correctCount":0,"totalQuestions":20,"skipped":"yes"})" << 400;
        QTest::newRow("another account's child") << R"({"childId":OTHER,"correctCount":1,"totalQuestions":20,"skipped":false})" << 403;
        QTest::newRow("no child") << R"({"correctCount":1,"totalQuestions":20,"skipped":false})" << 400;
    }
    void placementCompleteRefusals() {
        QFETCH(QString, body);
        QFETCH(int, status);
        const Family f = family();
        const Family other = family();
        // The replacement is case-sensitive, so the CHILD marker is filled in while the key
        // "childId" stays as it is.
        body.replace("CHILD", QString::number(f.child)).replace("OTHER", QString::number(other.child));
        // Sends the text unchanged, with no JSON value given. The path is written with its /api/v1
        // prefix here, unlike in the get and post calls.
        const Reply r = s->request("POST", "/api/v1/ai/placement-test/complete", std::nullopt, f.a.token, body.toStdString());
        QCOMPARE(r.status, status);
        QVERIFY2(r.isEnvelope(), r.raw.c_str());
        // Looks into the database itself, because an error reply alone would not show whether a
        // row had been written before the refusal.
        QCOMPARE(s->count("SELECT COUNT(*) FROM placement_results WHERE child_id = ?", f.child), 0);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(ServerStats)
#include "tst_server_stats.moc"
