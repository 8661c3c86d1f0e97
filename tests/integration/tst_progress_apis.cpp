// The statistics, game, book, achievement and recommendation services against the scriptable HTTPS
// server: reads that give the server's data or a fixed message, the recommendation's lenient lists
// and strict types, and games and readings recorded offline-first.
#include "data/api/achievement_api.h"
#include "data/api/book_api.h"
#include "data/api/game_api.h"
#include "data/api/stats_api.h"
#include "data/services/ai_recommend_service.h"
#include "support/services_fixture.h"

#include <QTest>
#include <QUuid>
#include <functional>

using namespace mt;
using namespace mt::test;

// Needed for the reply columns of the data tables below, which keep their values as QVariant.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

using Read = std::function<QCoro::Task<QJsonObject>(ApiClient *)>;

// What one read needs to go through the shared checks: the route to script, the message expected
// when the server gives none, and the call itself.
struct ReadCase {
    QString path;
    QString fallback;
    Read read;
};

// The table rows carry only the key of a case, and the test looks the function up here again. The
// map is static, so references into it stay valid for the whole run.
const QMap<QString, ReadCase> &readCases()
{
    static const QMap<QString, ReadCase> cases{
        {"overview",
         {"/stats/overview", "学习总览加载失败", [](ApiClient *c) { return StatsApi(c).getOverview(ServicesEnv::userId); }}},
        {"daily",
         {"/stats/daily", "每日统计加载失败", [](ApiClient *c) { return StatsApi(c).getDailyStats(ServicesEnv::userId); }}},
        {"weekly trend",
         {"/stats/weekly-trend", "趋势加载失败", [](ApiClient *c) { return StatsApi(c).getWeeklyTrend(ServicesEnv::userId); }}},
        {"game stats",
         {"/games/stats", "游戏统计加载失败", [](ApiClient *c) { return GameApi(c).getGameStats(ServicesEnv::userId); }}},
        {"analysis",
         {"/ai/analysis", "学习分析加载失败",
          [](ApiClient *c) { return AIRecommendService(c).getAnalysis(ServicesEnv::userId); }}},
    };
    return cases;
}

// The title is a QJsonValue, so a test can pass a number such as 5 and get a book that fails to
// read, while everything else in it stays valid.
QJsonObject bookJson(const QString &id, const QJsonValue &title = QStringLiteral("小猫回家"))
{
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"level", "L1"},
                       {"totalPages", 1},
                       {"requiredChars", 0},
                       {"coverUrl", "/books/v1/cover.webp"},
                       {"pages", QJsonArray{QJsonObject{{"pageNumber", 1},
                                                        {"sentences", QJsonArray{QJsonObject{{"text", "小猫回家了。"}}}}}}}};
}

} // namespace

// Tests that need a server build their own ServicesEnv, so no queue, route or request passes from
// one to the next. Its client reaches the scripted server, and its offline client fails as if
// there were no network.
class TestProgressApis : public QObject {
    Q_OBJECT

private slots:
    // Crosses the five reads with five outcomes, giving 25 rows with names such as "daily: no
    // data".
    void reads_data()
    {
        QTest::addColumn<QString>("read");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("error"); // empty: the data comes back; "fallback": the read's message
        for (const QString &read : readCases().keys()) {
            // Returns the new row by reference, so that the column values can be streamed into it.
            const auto row = [&read](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(read + ": " + name));
            };
            row("accepted object") << read << ScriptedReply::ok(QJsonObject{{"stars", 12}}) << QString();
            // A message from the server wins over the read's own fallback. The last row has no
            // message, so there the fallback is shown.
            row("server's own error") << read << ScriptedReply::envelope(500, false, {}, "E", "服务器忙") << "服务器忙";
            row("no data") << read << ScriptedReply::ok() << "fallback";
            // These reads promise an object, so a list is treated like missing data.
            row("data is a list") << read << ScriptedReply::ok(QJsonArray{1}) << "fallback";
            row("refused without a message") << read << ScriptedReply::envelope(403, false) << "fallback";
        }
    }
    void reads()
    {
        QFETCH(QString, read);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, error);
        const ReadCase &c = readCases()[read];
        ServicesEnv env;
        env.routes->set("GET", c.path, reply);
        if (error.isEmpty()) {
            // The outer parentheses keep the macro from splitting its arguments at the comma
            // inside the braces.
            QCOMPARE(await(c.read(env.client.get())), (QJsonObject{{"stars", 12}}));
        } else {
            // The word "fallback" in the table stands for a different text in each read, so it is
            // resolved here.
            const QString expected = error == "fallback" ? c.fallback : error;
            // errorOf runs the call and gives back the text of its error. A call that succeeds
            // gives "(no error)", so a missing failure is caught too.
            QCOMPARE(errorOf([&] { await(c.read(env.client.get())); }), expected);
        }
        // Every read names the account; the client adds the current child.
        const QList<ReceivedRequest> sent = requestsTo(env.server, "GET " + c.path);
        // A single request even in the 500 and 403 rows shows that a refused read is not repeated.
        QCOMPARE(sent.size(), 1);
        // Here the account is 3 and the child 7, so swapping the two parameters would fail.
        QCOMPARE(sent.first().query.value("userId"), "3");
        QCOMPARE(sent.first().query.value("childId"), "7");
    }

    // Without a connection all the reads share one network message, and the fallback of the single
    // read is not used.
    void readsOffline()
    {
        ServicesEnv env;
        for (const ReadCase &c : readCases())
            QCOMPARE(errorOf([&] { await(c.read(env.offline.get())); }), "网络错误，请稍后重试");
    }

    // The count matters only in rows without an error. One entry of the wrong type rejects the
    // whole list, and the message tells a wrong format apart from data that did not come at all.
    void weakChars_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::newRow("two entries") << ScriptedReply::ok(QJsonArray{QJsonObject{{"char", "日"}}, QJsonObject{{"char", "月"}}})
                                     << QString() << 2;
        QTest::newRow("empty list") << ScriptedReply::ok(QJsonArray{}) << QString() << 0;
        QTest::newRow("an object, not a list") << ScriptedReply::ok(QJsonObject{}) << "薄弱字分析数据格式错误" << 0;
        QTest::newRow("an entry that is not an object")
            << ScriptedReply::ok(QJsonArray{QJsonObject{{"char", "日"}}, 5}) << "薄弱字分析数据格式错误" << 0;
        QTest::newRow("no data") << ScriptedReply::ok() << "薄弱字分析加载失败" << 0;
        QTest::newRow("server's own error") << ScriptedReply::envelope(500, false, {}, {}, "稍后再试") << "稍后再试" << 0;
    }
    void weakChars()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, error);
        QFETCH(int, count);
        ServicesEnv env;
        env.routes->set("GET", "/stats/weak-chars", reply);
        StatsApi api(env.client.get());
        if (error.isEmpty())
            QCOMPARE(await(api.getWeakChars(5, ServicesEnv::userId)).size(), count);
        else
            QCOMPARE(errorOf([&] { await(api.getWeakChars(5, ServicesEnv::userId)); }), error);
        // The limit is the first argument of getWeakChars. This is checked in the failing rows as
        // well, since the request goes out before the reply is judged.
        QCOMPARE(requestsTo(env.server, "GET /stats/weak-chars").first().query.value("limit"), "5");
    }

    // This read is more forgiving than the others: a failed reply still yields its data when there
    // is some, and an empty object when there is none. Only data of the wrong type is an error.
    void achievements_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QString>("error");
        // Built by hand because the helpers wrap their data in an envelope, and this reply must
        // have a plain text body.
        ScriptedReply plain;
        plain.status = 500;
        plain.contentType = "text/plain";
        plain.body = "Internal Server Error";
        QTest::newRow("accepted") << ScriptedReply::ok(QJsonObject{{"totalCount", 8}}) << QJsonObject{{"totalCount", 8}}
                                  << QString();
        // The envelope says failure, yet the data in it is used and no error is raised.
        QTest::newRow("refused, with data") << ScriptedReply::envelope(500, false, QJsonObject{{"totalCount", 8}})
                                            << QJsonObject{{"totalCount", 8}} << QString();
        QTest::newRow("500 without an object body") << plain << QJsonObject() << QString();
        QTest::newRow("offline-like: no data") << ScriptedReply::ok() << QJsonObject() << QString();
        QTest::newRow("data is a list") << ScriptedReply::ok(QJsonArray{}) << QJsonObject() << "成就数据必须是对象";
    }
    void achievements()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QJsonObject, expected);
        QFETCH(QString, error);
        ServicesEnv env;
        env.routes->set("GET", "/achievements/user", reply);
        AchievementApi api(env.client.get());
        if (error.isEmpty())
            QCOMPARE(await(api.getUserAchievements(ServicesEnv::userId)), expected);
        else
            QCOMPARE(errorOf([&] { await(api.getUserAchievements(ServicesEnv::userId)); }), error);
    }

    // Entries may be plain texts or objects. Of the four books, "A" is taken as it is and the
    // second gives its title "B", while the object without a title and the empty text are dropped.
    void recommendationReadsLeniently()
    {
        const RecommendResult r = RecommendResult::fromJson(QJsonObject{
            {"books", QJsonArray{"A", QJsonObject{{"title", "B"}}, QJsonObject{{"id", 3}}, ""}},
            {"newChars", QJsonArray{QJsonObject{{"char", "日"}}, QJsonObject{{"char", 5}}}},
            {"games", QJsonArray{QJsonObject{{"gameId", "whack"}}}},
            {"reason", "今天复习两个字"},
        });
        QCOMPARE(r.books, (QStringList{"A", "B"}));
        // The number 5 is turned into the text "5" here, although a number in "reason" is refused.
        QCOMPARE(r.newChars, (QStringList{"日", "5"}));
        // Lists that are absent from the reply come out empty.
        QVERIFY(r.reviewChars.isEmpty() && r.weakChars.isEmpty());
        QCOMPARE(r.games, QStringList{"whack"});
        // The value used when the reply gives no confidence.
        QCOMPARE(r.confidence, 0.5);
        QCOMPARE(r.reason, "今天复习两个字");
        // Without a plan: 3 new and 2 review characters a day, no estimate, level L1, 35 a week.
        QCOMPARE(r.studyPlan, (StudyPlan{3, 2, 0, "L1", 35}));

        const RecommendResult full = RecommendResult::fromJson(QJsonObject{
            {"studyPlan", QJsonObject{{"dailyNewChars", 5}, {"currentLevel", "L2"}}}, {"confidence", 0.8}});
        // A partial plan keeps the default for each field it leaves out. The weekly 35 stays
        // although the daily number of new characters rose from 3 to 5, so it is not worked out
        // from the daily figures.
        QCOMPARE(full.studyPlan, (StudyPlan{5, 2, 0, "L2", 35}));
        QCOMPARE(full.confidence, 0.8);
    }

    // The other side of the leniency: a missing field gets its default, but one that is present
    // with the wrong type throws. Each row has just one wrong field.
    void recommendationRejectsWrongTypes_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("a list that is not a list") << QJsonObject{{"books", "A"}};
        QTest::newRow("plan not an object") << QJsonObject{{"studyPlan", 3}};
        // A plan's number must be whole, so 3.5 is refused, not cut to 3.
        QTest::newRow("a fraction in the plan") << QJsonObject{{"studyPlan", QJsonObject{{"weeklyGoal", 3.5}}}};
        QTest::newRow("level not a text") << QJsonObject{{"studyPlan", QJsonObject{{"currentLevel", 2}}}};
        QTest::newRow("confidence as text") << QJsonObject{{"confidence", "0.9"}};
        QTest::newRow("reason as number") << QJsonObject{{"reason", 1}};
    }
    void recommendationRejectsWrongTypes()
    {
        QFETCH(QJsonObject, json);
        QVERIFY_THROWS_EXCEPTION(TypeError, RecommendResult::fromJson(json));
    }

    // The same service is asked three times, and each new reply for the route replaces the one
    // before. A refusal without a message gives the fixed text, and one with a message gives the
    // server's.
    void recommendationFromTheServer()
    {
        ServicesEnv env;
        AIRecommendService service(env.client.get());
        env.routes->set("GET", "/ai/recommend", ScriptedReply::ok(QJsonObject{{"reviewChars", QJsonArray{"山"}}}));
        QCOMPARE(await(service.getDailyRecommend(ServicesEnv::userId)).reviewChars, QStringList{"山"});
        env.routes->set("GET", "/ai/recommend", ScriptedReply::envelope(503, false));
        QCOMPARE(errorOf([&] { await(service.getDailyRecommend(ServicesEnv::userId)); }), "今日推荐加载失败");
        env.routes->set("GET", "/ai/recommend", ScriptedReply::envelope(503, false, {}, {}, "推荐服务维护中"));
        QCOMPARE(errorOf([&] { await(service.getDailyRecommend(ServicesEnv::userId)); }), "推荐服务维护中");
    }

    void testQuestions_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("valid");
        const QJsonObject good{{"char", "日"}, {"pinyin", "rì"}, {"options", QJsonArray{"rì", "yuè"}}, {"correctIndex", 0}};
        // Copies the good question and changes one field, so a failing row points to that field
        // alone. An undefined value stands for removing the key.
        const auto with = [good](const char *key, const QJsonValue &value) {
            QJsonObject o = good;
            if (value.isUndefined())
                o.remove(key);
            else
                o.insert(key, value);
            return o;
        };
        QTest::newRow("complete") << good << true;
        // Unlike the plan's numbers, a fractional index is accepted and cut: 1.9 becomes 1.
        QTest::newRow("index truncated") << with("correctIndex", 1.9) << true;
        QTest::newRow("no pinyin") << with("pinyin", QJsonValue::Undefined) << false;
        QTest::newRow("pinyin not a text") << with("pinyin", 3) << false;
        QTest::newRow("an option not a text") << with("options", QJsonArray{"rì", 2}) << false;
        QTest::newRow("index as text") << with("correctIndex", "1") << false;
        QTest::newRow("no char") << with("char", QJsonValue::Undefined) << false;
    }
    // Rows marked invalid end at the exception, and the rest go on to compare the fields.
    void testQuestions()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, valid);
        if (!valid) {
            QVERIFY_THROWS_EXCEPTION(TypeError, TestQuestion::fromJson(json));
            return;
        }
        const TestQuestion q = TestQuestion::fromJson(json);
        QCOMPARE(q.character, "日");
        QCOMPARE(q.options, (QStringList{"rì", "yuè"}));
        // The cast cuts the fraction just as the reader must. QJsonValue's toInt would give 0 for
        // 1.9, since it falls back to its default for numbers that are not whole.
        QCOMPARE(q.correctIndex, int(json.value("correctIndex").toDouble()));
    }

    void recordings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("game") << "game";
        QTest::newRow("reading") << "reading";
    }
    // Games and readings follow the same path, so one test walks both through three stages: queued
    // offline, sent with a later record, and refused without a child. The stages build on each
    // other and must stay in this order.
    void recordings()
    {
        QFETCH(QString, kind);
        const bool game = kind == "game";
        const QString route = game ? "/games/record" : "/books/read";
        // Makes a new service for each call, so whatever survives between calls lives in the
        // storage and not in the service. Both branches must return the same task type for the
        // lambda to compile.
        const auto record = [&](ApiClient *client, LocalStorageService storage) {
            if (game) {
                GamePlay play{.correct = 8, .durationSeconds = 42, .gameId = "whack", .score = 80, .total = 10,
                              .userId = ServicesEnv::userId};
                return GameApi(client, storage).recordGame(play);
            }
            return BookApi(client, storage).recordReading("book-1", ServicesEnv::userId);
        };
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        // Set before the offline stage, though nothing can reach it until the online client is
        // used.
        env.routes->set("POST", route, ScriptedReply::ok(QJsonObject{}));

        // Offline: kept in the queue, pending.
        SyncResult r = await(record(env.offline.get(), storage));
        QCOMPARE(r.state, SyncState::pending);
        QCOMPARE(r.message, "记录已保存，将在网络恢复后同步");
        // The queue is looked up by account and child together, so the record must have been filed
        // under both.
        const auto queue = storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId);
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().value("type").toString(), game ? "game_records" : "book_records");
        const QJsonObject data = queue.first().value("data").toObject();
        QCOMPARE(data.value("userId").toInt(), 3);
        QCOMPARE(data.value("childId").toInt(), 7);
        // The event id is made when the record is stored. It has to be a real UUID, and the online
        // stage compares it again.
        QVERIFY(!QUuid::fromString(data.value("eventId").toString()).isNull());
        // The closing Z marks the time as UTC.
        QVERIFY(data.value("occurredAt").toString().endsWith('Z'));
        if (game) {
            QCOMPARE(data.value("gameId").toString(), "whack");
            QCOMPARE(data.value("score").toInt(), 80);
            QCOMPARE(data.value("correct").toInt(), 8);
            QCOMPARE(data.value("total").toInt(), 10);
            QCOMPARE(data.value("duration").toInt(), 42);
        } else {
            QCOMPARE(data.value("bookId").toString(), "book-1");
            QCOMPARE(data.value("completed").toBool(), true);
        }

        // Online later (after the retry wait): the first record goes with the second, each once.
        ScopedClock clock(QDateTime::currentDateTimeUtc().addSecs(60));
        // The clock now stands 60 seconds ahead, past the retry wait. This call stores a second
        // record and sends the queue, so syncedCount is 2: one from the offline stage and one new.
        r = await(record(env.client.get(), storage));
        QCOMPARE(r.state, SyncState::synced);
        QCOMPARE(r.syncedCount, 2);
        const QList<ReceivedRequest> sent = requestsTo(env.server, "POST " + route);
        QCOMPARE(sent.size(), 2);
        // The older record goes first and keeps the event id it had in the queue, so sending it
        // later does not turn it into a new event.
        QCOMPARE(sent.first().jsonBody().value("eventId"), data.value("eventId"));
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());

        // Without a child nothing is stored or sent.
        env.client->setChildId(std::nullopt);
        r = await(record(env.client.get(), storage));
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, "请先选择孩子");
        // The record of this very call was not accepted, as the state alone might not tell a
        // caller.
        QVERIFY(!r.targetAccepted);
        // This is the queue of the earlier child, which the refused record must not slip into.
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());
        // Still the two requests from the online stage, so the third call sent nothing.
        QCOMPARE(requestsTo(env.server, "POST " + route).size(), 2);
    }

    // Getting the shelf sends waiting readings first, so the server can count them in its answer.
    // The reading is queued through the offline client, and the online one shares the same
    // storage.
    void shelfComesAfterTheQueuedReadings()
    {
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        await(BookApi(env.offline.get(), storage).recordReading("book-1", ServicesEnv::userId));
        env.routes->set("POST", "/books/read", ScriptedReply::ok(QJsonObject{}));
        env.routes->set("GET", "/books", ScriptedReply::ok(QJsonObject{{"list", QJsonArray{bookJson("b1"), bookJson("b2")}}}));

        ScopedClock clock(QDateTime::currentDateTimeUtc().addSecs(60));
        const QList<PictureBook> books = await(BookApi(env.client.get(), storage).getBooks(ServicesEnv::userId));
        QCOMPARE(books.size(), 2);
        QCOMPARE(books.at(1).id, "b2");
        // The reading reached the server before the shelf was read.
        const QList<ReceivedRequest> sent = env.server.requests();
        // Exactly two requests: the waiting reading and the shelf itself.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(routeKey(sent.at(0)), "POST /books/read");
        QCOMPARE(routeKey(sent.at(1)), "GET /books");
    }

    // An object without "list" is an empty shelf, but a reply without data is a failure. One
    // unreadable book fails the whole shelf, even with a good one beside it. The "*" accepts any
    // error, because the wording of that one is not fixed here.
    void shelfAnswers_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::newRow("no list: an empty shelf") << ScriptedReply::ok(QJsonObject{}) << QString() << 0;
        QTest::newRow("a book that does not read")
            << ScriptedReply::ok(QJsonObject{{"list", QJsonArray{bookJson("b1"), bookJson("b2", 5)}}}) << "*" << 0;
        QTest::newRow("no data") << ScriptedReply::ok() << "绘本加载失败" << 0;
        QTest::newRow("server's own error") << ScriptedReply::envelope(500, false, {}, {}, "书架整理中") << "书架整理中" << 0;
    }
    void shelfAnswers()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, error);
        QFETCH(int, count);
        ServicesEnv env;
        env.routes->set("GET", "/books", reply);
        BookApi api(env.client.get(), env.storage());
        if (error.isEmpty()) {
            QCOMPARE(await(api.getBooks(ServicesEnv::userId)).size(), count);
        } else {
            const QString message = errorOf([&] { await(api.getBooks(ServicesEnv::userId)); });
            // For "*" it is enough that something was thrown, which errorOf shows by any text
            // other than "(no error)".
            QVERIFY2(error == "*" ? message != "(no error)" : message == error, qPrintable(message));
        }
    }

    // Unlike the shelf, a single book reports failure by an empty optional and not by an
    // exception. The online part must run first, because opening b1 there is what leaves it on the
    // device.
    void oneBook()
    {
        ServicesEnv env;
        BookApi api(env.client.get(), env.storage());
        env.routes->set("GET", "/books/b1", ScriptedReply::ok(bookJson("b1")));
        const std::optional<PictureBook> book = await(api.getBook("b1"));
        QVERIFY(book);
        QCOMPARE(book->title, "小猫回家");
        QCOMPARE(book->pages.size(), 1);

        // Every other outcome is no book.
        env.routes->set("GET", "/books/b2", ScriptedReply::ok(bookJson("b2", 5)));
        QCOMPARE(await(api.getBook("b2")).has_value(), false);
        // No route is scripted for this id, so the test relies on the table's answer for an
        // unknown path.
        QCOMPARE(await(api.getBook("missing")).has_value(), false);
        // Without the server a book opened before comes from the device, as it was; others do not.
        BookApi offline(env.offline.get(), env.storage());
        const std::optional<PictureBook> kept = await(offline.getBook("b1"));
        QVERIFY(kept);
        QCOMPARE(kept->title, "小猫回家");
        // Tells a caller that the book came from the device and not from the server.
        QVERIFY(offline.answeredFromDevice());
        // The server did answer for b2, but that book did not read, so nothing of it was kept for
        // later.
        QCOMPARE(await(offline.getBook("b2")).has_value(), false);
        QCOMPARE(await(offline.getBook("missing")).has_value(), false);

        // An id stays one segment of the path (which the server decodes on arrival): it cannot
        // lead the request elsewhere.
        await(api.getBook("../stats/overview"));
        QCOMPARE(requestsTo(env.server, "GET /stats/overview").size(), 0);
        // The path still begins with the books route after decoding. Had the dots been resolved on
        // the way, the request would have arrived at /api/v1/stats/overview.
        QCOMPARE(env.server.requests().last().path, "/api/v1/books/../stats/overview");
    }
};

// Nothing is drawn in these tests, so a core application is enough for the event loop and no
// display is needed.
QTEST_GUILESS_MAIN(TestProgressApis)
#include "tst_progress_apis.moc"
