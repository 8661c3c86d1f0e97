// The character service against the scriptable HTTPS server: single records, the learned list
// with its device copy, the review list, and recording answers offline-first.
#include "data/api/character_api.h"
#include "support/services_fixture.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <future>

using namespace mt;
using namespace mt::test;

// Runs CharacterApi through a real HTTPS round trip and checks what it returned, what local
// storage holds afterwards and which requests the server received. Each test body builds its own
// ServicesEnv, scripts replies by method and path, and awaits the call on the online or the
// offline client. Both clients can share one storage, so a test can record offline and replay
// online, or read back what an earlier call saved. The signed-in user is 3 and the selected child
// is 7 unless a test changes them. Where retry times decide the outcome, a ScopedClock has to be
// moved forward between the offline attempt and the replay. Registering ScriptedReply as a
// metatype lets replies be columns of the data tables.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Builds a complete plan-bound answer, so a test can remove one member and know that member caused
// the refusal. A wrong answer also lowers quality from 4 to 1. isReview and the acceptance
// callback keep their defaults.
LearningAnswer firstLearning(int charId = 2, bool correct = true)
{
    LearningAnswer a;
    a.charId = charId;
    a.isCorrect = correct;
    a.quality = correct ? 4 : 1;
    a.durationSeconds = 12;
    a.userId = ServicesEnv::userId;
    a.planId = QStringLiteral("plan-1");
    a.taskId = QStringLiteral("learn");
    a.expectedPlanVersion = 2;
    a.curriculumVersion = QStringLiteral("cur-1");
    a.contentVersion = QStringLiteral("content-1");
    return a;
}

// Keeps the order of the input, so comparing the result checks the sequence as well as membership.
QList<qint64> idsOf(const QList<Character> &characters)
{
    QList<qint64> ids;
    for (const Character &c : characters)
        ids.append(c.id);
    return ids;
}

// Builds one row of the learned list. An undefined QJsonValue leaves the key out, while {} as
// argument is a null QJsonValue and gives a key that is present with the value null.
QJsonObject learnedEntry(const QJsonValue &id, const QJsonValue &correctCount)
{
    QJsonObject o{{"char", "x"}};
    if (!id.isUndefined())
        o.insert("id", id);
    if (!correctCount.isUndefined())
        o.insert("correctCount", correctCount);
    return o;
}

} // namespace

// Qt Test calls the private slots by reflection and feeds each row of a slot ending in _data to
// the slot of the same name without that ending. The class has no fields, so no test depends on
// what another left behind.
class TestCharacterApi : public QObject {
    Q_OBJECT

private slots:
    // The first row must give a record and the others an empty optional: a missing record, a
    // server error and malformed data all look the same to the caller, and none of them throws.
    void singleRecords_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("found");
        QTest::newRow("found") << ScriptedReply::ok(characterJson(5)) << true;
        QTest::newRow("404") << ScriptedReply::envelope(404, false, {}, "NOT_FOUND", "汉字不存在") << false;
        QTest::newRow("500") << ScriptedReply::envelope(500, false) << false;
        QTest::newRow("no data") << ScriptedReply::ok() << false;
        QTest::newRow("not an object") << ScriptedReply::ok(QJsonArray{}) << false;
        // Here data is an object, so a mere type check would let it through, but its id is text
        // and it has no character, so no record can be read from it.
        QTest::newRow("unreadable") << ScriptedReply::ok(QJsonObject{{"id", "5"}}) << false;
    }

    // Each row is used for the lookup by id and the lookup by character, because both routes get
    // the same reply and must agree on found.
    void singleRecords()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, found);
        ServicesEnv env;
        env.routes->set("GET", "/characters/5", reply);
        env.routes->set("GET", "/characters/char/日", reply);
        CharacterApi api(env.client.get(), env.storage());
        const auto byId = await(api.getCharacter(5));
        QCOMPARE(byId.has_value(), found);
        // The expected audio address is absolute and starts with the configured asset host, so the
        // record is not just the raw JSON when it reaches the caller.
        if (found)
            QCOMPARE(byId->audioChar.value_or(""), deployment::assetHost().toString() + "/audio/char/5.mp3");
        QCOMPARE(await(api.getCharacterByChar("日")).has_value(), found);
        // last() is the lookup by character only while no other online call comes after it. The
        // path is compared with its API prefix and with the character in readable form.
        QCOMPARE(env.server.requests().last().path, "/api/v1/characters/char/日");
        // Without the server a record read by id before comes from the device; one never read does not.
        CharacterApi offline(env.offline.get(), env.storage());
        // Expecting found again covers both directions: a good record was stored by the online
        // read, and a failed read left nothing on the device that could later pass for a record.
        QCOMPARE(await(offline.getCharacter(5)).has_value(), found);
        QCOMPARE(await(offline.getCharacter(6)).has_value(), false);
    }

    // Mixes good, duplicate and malformed rows with failing record fetches, to show that one bad
    // row or one failed fetch costs at most that character and not the list.
    void learnedListFiltersAndFallsBackPerCharacter()
    {
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        // The device copy knows 3 (with its own reading) and 9.
        await(storage.saveLearnedCharacters(ServicesEnv::userId, ServicesEnv::childId,
                                            {Character::fromJson(characterJson(3, "copy")),
                                             Character::fromJson(characterJson(9, "copy"))}));
        // Expected outcome by row: 1 is kept once although listed twice; 2 has count 0 and is
        // dropped; 3 and 4 depend on the fallback; the null id and the null count are dropped; 0.5
        // is less than one correct answer, so 6 is dropped; 7.9 with count 1.2 is kept as id 7;
        // the bare string is not an object and is skipped; 10 is kept.
        const QJsonArray list{learnedEntry(1, 2),   learnedEntry(2, 0),       learnedEntry(1, 1),
                              learnedEntry(3, 1),   learnedEntry(4, 1),       learnedEntry({}, 3),
                              learnedEntry(5, {}),  learnedEntry(6.7, 0.5),   learnedEntry(7.9, 1.2),
                              QJsonValue("8"),      learnedEntry(10, 1)};
        env.routes->set("GET", "/characters/learned/list", ScriptedReply::ok(QJsonObject{{"list", list}}));
        for (int id : {1, 7, 10})
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
        env.routes->set("GET", "/characters/3", ScriptedReply::envelope(503, false)); // in the copy: kept
        // 4 fails and is in neither place: dropped.

        CharacterApi api(env.client.get(), storage);
        const QList<Character> learned = await(api.getLearnedCharacters(ServicesEnv::userId));
        // The order is ascending and follows the first appearance of each id in the list. 9 is
        // missing because the server did not list it, although the device copy had it.
        QCOMPARE(idsOf(learned), (QList<qint64>{1, 3, 7, 10}));
        // The readings show where each record came from: index 1 is character 3, whose fetch got a
        // 503, so it has the reading from the copy, while index 0 is character 1 with the reading
        // the server sent.
        QCOMPARE(learned.at(1).pinyin, "copy");
        QCOMPARE(learned.at(0).pinyin, "pin");
        // The merged result replaces the device copy as a whole, so 9 leaves the copy too, and 3
        // stays in it despite its failed fetch.
        QCOMPARE(idsOf(storage.getLearnedCharacters(ServicesEnv::userId, ServicesEnv::childId)),
                 (QList<qint64>{1, 3, 7, 10}));
        // The list request is searched for by path because the record fetches are in the same log,
        // which makes a fixed position a poor choice.
        ReceivedRequest listRequest;
        for (const auto &r : env.server.requests()) {
            if (r.path.endsWith("/learned/list"))
                listRequest = r;
        }
        QCOMPARE(listRequest.query.value("childId"), "7");
        QCOMPARE(listRequest.query.value("limit"), "1500");
    }

    void learnedListKeepsIdsThatWaitedOnASlowLink()
    {
        // More ids than connections, each answered slowly, with a connect timeout shorter than
        // one answer: ids whose fetch only waited for its turn are still fetched, and the device
        // copy keeps the whole list.
        ServicesEnv env;
        // The limit is 1000 ms and each record takes 1200 ms to arrive. If time spent waiting for
        // a free connection counted against the limit, the later ids would fail, and with no
        // earlier copy to fall back on they would vanish from the result.
        auto client = env.makeClient(env.server.apiBase(), 1000);
        QJsonArray list;
        QList<qint64> expected;
        for (int id = 1; id <= 10; ++id) {
            list.append(learnedEntry(id, 1));
            expected.append(id);
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id),
                            delayed(ScriptedReply::ok(characterJson(id)), 1200));
        }
        env.routes->set("GET", "/characters/learned/list", ScriptedReply::ok(QJsonObject{{"list", list}}));
        LocalStorageService storage = env.storage();
        const QList<Character> learned = await(CharacterApi(client.get(), storage).getLearnedCharacters(ServicesEnv::userId));
        // The replies may finish in a different order than they were requested, yet the result
        // must follow the list from 1 to 10.
        QCOMPARE(idsOf(learned), expected);
        QCOMPARE(idsOf(storage.getLearnedCharacters(ServicesEnv::userId, ServicesEnv::childId)), expected);
    }

    // Four ways of having no usable list. The last two are successful envelopes with data of the
    // wrong shape, which must count as no answer and not as an empty list, or the device copy
    // would be wiped.
    void learnedListKeepsTheCopyWithoutAList_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("offline");
        // The reply in this row is just a filler, because the test picks the offline client.
        QTest::newRow("offline") << ScriptedReply() << true;
        QTest::newRow("500") << ScriptedReply::envelope(500, false) << false;
        QTest::newRow("data a list") << ScriptedReply::ok(QJsonArray{}) << false;
        QTest::newRow("list not a list") << ScriptedReply::ok(QJsonObject{{"list", "1,2"}}) << false;
    }

    // Without a list the stored copy is returned and also stays stored unchanged.
    void learnedListKeepsTheCopyWithoutAList()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, offline);
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        await(storage.saveLearnedCharacters(ServicesEnv::userId, ServicesEnv::childId,
                                            {Character::fromJson(characterJson(9))}));
        env.routes->set("GET", "/characters/learned/list", reply);
        CharacterApi api(offline ? env.offline.get() : env.client.get(), storage);
        QCOMPARE(idsOf(await(api.getLearnedCharacters(ServicesEnv::userId))), QList<qint64>{9});
        QCOMPARE(idsOf(storage.getLearnedCharacters(ServicesEnv::userId, ServicesEnv::childId)), QList<qint64>{9});

        // With no child selected there is no copy to choose, so the result is empty although child
        // 7 still has character 9 stored. Both clients are cleared because the row decides which
        // of them the api uses.
        env.client->setChildId(std::nullopt);
        env.offline->setChildId(std::nullopt);
        QVERIFY(await(api.getLearnedCharacters(ServicesEnv::userId)).isEmpty());
    }

    // A damaged copy must read as empty instead of throwing, and must not stop the next successful
    // list from being saved over it.
    void unreadableLearnedCopyIsReplaced()
    {
        ServicesEnv env;
        // The storage key ends in the user id and then the child id, 3 and 7, so this plants the
        // damage exactly where the calls below look.
        env.store.store->setString("learned_chars_3_7", "{not json");
        LocalStorageService storage = env.storage();
        CharacterApi offline(env.offline.get(), storage);
        QVERIFY(await(offline.getLearnedCharacters(ServicesEnv::userId)).isEmpty());

        env.routes->set("GET", "/characters/learned/list",
                        ScriptedReply::ok(QJsonObject{{"list", QJsonArray{learnedEntry(1, 1)}}}));
        env.routes->set("GET", "/characters/1", ScriptedReply::ok(characterJson(1)));
        CharacterApi api(env.client.get(), storage);
        QCOMPARE(idsOf(await(api.getLearnedCharacters(ServicesEnv::userId))), QList<qint64>{1});
        QCOMPARE(idsOf(storage.getLearnedCharacters(ServicesEnv::userId, ServicesEnv::childId)), QList<qint64>{1});
    }

    // Data that is absent or comes with a rejected envelope gives an empty list, while successful
    // data of the wrong shape is an error. One bad element fails the whole call here, unlike the
    // learned list, which skips bad rows.
    void reviewList_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QList<qint64>>("ids"); // {-1}: fails
        // Character 4 has no route in the test, so its own fetch fails and it is left out,
        // although the list itself carried a full record for it.
        QTest::newRow("two due, one fetch fails") << ScriptedReply::ok(QJsonArray{characterJson(1), characterJson(4),
                                                                                  characterJson(7)})
                                                  << QList<qint64>{1, 7};
        // The envelope carries a readable record but reports failure, so the record must be
        // ignored.
        QTest::newRow("rejected") << ScriptedReply::envelope(500, false, QJsonArray{characterJson(1)})
                                  << QList<qint64>();
        QTest::newRow("no data") << ScriptedReply::ok() << QList<qint64>();
        QTest::newRow("not a list") << ScriptedReply::ok(QJsonObject{{"list", QJsonArray{}}}) << QList<qint64>{-1};
        QTest::newRow("element not an object") << ScriptedReply::ok(QJsonArray{1}) << QList<qint64>{-1};
        QTest::newRow("element unreadable") << ScriptedReply::ok(QJsonArray{QJsonObject{{"id", 1}}})
                                            << QList<qint64>{-1};
    }

    void reviewList()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QList<qint64>, ids);
        ServicesEnv env;
        env.routes->set("GET", "/characters/review/list", reply);
        env.routes->set("GET", "/characters/1", ScriptedReply::ok(characterJson(1)));
        env.routes->set("GET", "/characters/7", ScriptedReply::ok(characterJson(7)));
        CharacterApi api(env.client.get(), env.storage());
        // errorOf gives "(no error)" when the call returns normally, so anything else means it
        // threw. The row ends here because there are no ids to compare.
        if (ids == QList<qint64>{-1}) {
            QVERIFY(errorOf([&] { await(api.getReviewList(ServicesEnv::userId)); }) != "(no error)");
            return;
        }
        QCOMPARE(idsOf(await(api.getReviewList(ServicesEnv::userId))), ids);
        // first() is the list request, since the record fetches can start only once the list has
        // arrived.
        QCOMPARE(env.server.requests().first().query.value("userId"), "3");
        QCOMPARE(env.server.requests().first().query.value("limit"), "2");
    }

    // Follows an answer given without a network: it is queued for the server, kept as a local
    // learning record and accepted for the child's progress straight away.
    void firstLearningOfflineIsQueuedAndCounts()
    {
        // The fixed time makes occurredAt predictable down to the millisecond; the 789 ms would
        // reveal a timestamp cut to whole seconds.
        ScopedClock clock(QDateTime(QDate(2026, 5, 1), QTime(4, 5, 6, 789), Qt::UTC));
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        CharacterApi api(env.offline.get(), storage);
        LearningAnswer answer = firstLearning();
        int accepted = 0;
        // Counting the calls instead of setting a flag also catches a callback that runs twice.
        answer.onTargetAccepted = [&accepted] { ++accepted; };
        const SyncResult r = await(api.recordLearning(answer));
        QCOMPARE(r.state, SyncState::pending);
        QCOMPARE(r.message, "记录已保存，将在网络恢复后同步");
        QVERIFY(r.targetAccepted);
        QCOMPARE(accepted, 1);

        const auto queue = storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId);
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().value("syncState").toString(), "pending");
        QCOMPARE(queue.first().value("type").toString(), "learning_records");
        const QJsonObject data = queue.first().value("data").toObject();
        // The event id is random, so its form is checked instead of its value: it must parse, be a
        // version 4 UUID and be written without braces. Comparing with the re-printed text rules
        // out other spellings that would parse as well.
        const QUuid eventId = QUuid::fromString(data.value("eventId").toString());
        QVERIFY(!eventId.isNull());
        QCOMPARE(eventId.version(), QUuid::Random);
        QCOMPARE(data.value("eventId").toString(), eventId.toString(QUuid::WithoutBraces));
        QCOMPARE(data.value("occurredAt").toString(), "2026-05-01T04:05:06.789Z");
        // The whole object is compared, so an extra member fails the test just like a missing one.
        // The event id is copied from the actual data because it can't be predicted. childId 7 is
        // not part of the answer; it comes from the child selected on the client.
        const QJsonObject expected{{"eventId", data.value("eventId")},
                                   {"occurredAt", "2026-05-01T04:05:06.789Z"},
                                   {"durationSeconds", 12},
                                   {"isReview", false},
                                   {"userId", 3},
                                   {"childId", 7},
                                   {"charId", 2},
                                   {"isCorrect", true},
                                   {"quality", 4},
                                   {"planId", "plan-1"},
                                   {"taskId", "learn"},
                                   {"expectedPlanVersion", 2},
                                   {"curriculumVersion", "cur-1"},
                                   {"contentVersion", "content-1"}};
        QCOMPARE(data, expected);
        QCOMPARE(storage.getLearningRecords().size(), 1);

        // A second answer gets its own event.
        await(api.recordLearning(firstLearning(3, false)));
        QCOMPARE(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size(), 2);
    }

    // Each row names the one member the test body spoils. A value that is empty or just spaces,
    // and a plan version of 0, count as missing just like an unset one.
    void incompleteFirstLearningIsRefused_data()
    {
        QTest::addColumn<QString>("missing");
        for (const char *m : {"taskId", "blank taskId", "planId", "blank planId", "expectedPlanVersion",
                              "version 0", "curriculumVersion", "contentVersion", "blank contentVersion"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }

    // The online client is used on purpose: an empty request log then shows that the answer was
    // refused before sending, and not that the network was down.
    void incompleteFirstLearningIsRefused()
    {
        QFETCH(QString, missing);
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        LearningAnswer a = firstLearning();
        if (missing == "taskId") a.taskId.reset();
        if (missing == "blank taskId") a.taskId = "  ";
        if (missing == "planId") a.planId.reset();
        if (missing == "blank planId") a.planId = "";
        if (missing == "expectedPlanVersion") a.expectedPlanVersion.reset();
        if (missing == "version 0") a.expectedPlanVersion = 0;
        if (missing == "curriculumVersion") a.curriculumVersion.reset();
        if (missing == "contentVersion") a.contentVersion.reset();
        if (missing == "blank contentVersion") a.contentVersion = " ";
        bool ran = false;
        a.onTargetAccepted = [&ran] { ran = true; };
        const SyncResult r = await(CharacterApi(env.client.get(), storage).recordLearning(a));
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, "当前课程计划或版本缺失，记录未保存");
        QVERIFY(!r.targetAccepted);
        // Nothing was synced and nothing remains to be synced, because the refusal happens before
        // the answer enters the queue.
        QCOMPARE(r.syncedCount + r.remainingCount, 0);
        QVERIFY(!ran);
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());
        QVERIFY(storage.getLearningRecords().isEmpty());
        QVERIFY(env.server.requests().isEmpty());
    }

    // An unreadable queue comes back as a failed result, so callers of recordLearning need no
    // exception handling for it. The answer is not sent either, although the server could be
    // reached.
    void unreadableQueueIsReportedNotThrown()
    {
        ServicesEnv env;
        env.store.store->setString("pending_sync", "{oops");
        bool ran = false;
        LearningAnswer a = firstLearning();
        a.onTargetAccepted = [&ran] { ran = true; };
        const SyncResult r = await(CharacterApi(env.client.get(), env.storage()).recordLearning(a));
        QCOMPARE(r.state, SyncState::failed);
        // Just the fixed beginning of the message is compared, which leaves the detail after it
        // free to change.
        QVERIFY2(r.message.startsWith("记录同步失败："), qPrintable(r.message));
        QVERIFY(!r.targetAccepted);
        QVERIFY(!ran);
        QVERIFY(env.server.requests().isEmpty());
    }

    // The stored record has an array as data where an object belongs, so it can be listed but not
    // replayed.
    void brokenQueueRecordEndsTheRunNotTheCaller()
    {
        ServicesEnv env;
        env.store.store->setString(
            "pending_sync", R"([{"id":"e1","userId":3,"childId":7,"type":"learning_records","data":[1],"syncState":"pending","retryCount":0}])");
        LocalStorageService storage = env.storage();
        CharacterApi api(env.client.get(), storage);
        // This call passes if it returns at all, since an exception leaving it would fail the
        // test.
        await(api.flushPendingLearning(ServicesEnv::userId));
        LearningAnswer review;
        review.charId = 31;
        review.isReview = true;
        review.userId = ServicesEnv::userId;
        const SyncResult r = await(api.recordLearning(review));
        // The failure is not a network outage, so the new answer is reported as failed and not
        // accepted, unlike an offline answer, which is pending and accepted.
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, "记录同步失败：未确认为网络中断");
        QVERIFY(!r.targetAccepted);
        // The broken record and the new answer are both still queued: a failed run deletes
        // neither.
        QCOMPARE(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size(), 2);
    }

    // A review needs no plan, so the members that are required for a first learning are left unset
    // here and the answer must still go through.
    void reviewIsSentWithoutPlanMembers()
    {
        ServicesEnv env;
        env.routes->set("POST", "/characters/learn",
                        ScriptedReply::ok(QJsonObject{{"earnedStars", 1}, {"nextReview", "2026-05-02T04:00:00.000Z"}}));
        LocalStorageService storage = env.storage();
        LearningAnswer a;
        a.charId = 31;
        a.isCorrect = true;
        a.quality = 4;
        a.isReview = true;
        a.userId = ServicesEnv::userId;
        int accepted = 0;
        a.onTargetAccepted = [&accepted] { ++accepted; };
        const SyncResult r = await(CharacterApi(env.client.get(), storage).recordLearning(a));
        QCOMPARE(r.state, SyncState::synced);
        QVERIFY(r.targetAccepted);
        QCOMPARE(accepted, 1);
        // The data of the server's reply is handed to the caller, who can read the earned stars
        // from it.
        QCOMPARE(r.data.toObject().value("earnedStars").toInt(), 1);
        const QJsonObject sent = env.server.requests().last().jsonBody();
        QCOMPARE(sent.value("isReview"), QJsonValue(true));
        // The unset members must be absent from the body altogether; contains() would also find a
        // member sent as null.
        for (const char *member : {"planId", "taskId", "expectedPlanVersion", "curriculumVersion", "contentVersion"})
            QVERIFY2(!sent.contains(member), member);
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());
    }

    void hungConnectionKeepsTheAnswerQueuedAndFreesTheChild()
    {
        // The server takes the first answer and never replies: the idle timeout ends the wait,
        // the answer stays queued for a retry, and the child's next answer goes through.
        ServicesEnv env;
        // The last argument is the idle timeout of 300 ms, which ends the wait for the silent
        // server long before the 15000 ms connect limit could matter.
        auto client = env.makeClient(env.server.apiBase(), 15000, 300);
        env.routes->set("POST", "/characters/learn", ScriptedReply::silence());
        LocalStorageService storage = env.storage();
        CharacterApi api(client.get(), storage);
        LearningAnswer first;
        first.charId = 31;
        first.isCorrect = true;
        first.quality = 4;
        first.isReview = true;
        first.userId = ServicesEnv::userId;
        const SyncResult hung = await(api.recordLearning(first));
        QCOMPARE(hung.state, SyncState::pending);
        QVERIFY(hung.targetAccepted); // a review held in the queue counts locally
        QList<QJsonObject> queue = storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId);
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().value("syncState").toString(), "pending");
        // The timeout is stored as a network error, the kind of failure that keeps the answer
        // pending for a retry.
        QCOMPARE(queue.first().value("lastError").toString(), kNetworkErrorMessage);

        env.routes->set("POST", "/characters/learn", ScriptedReply::ok(QJsonObject{{"earnedStars", 1}}));
        LearningAnswer second = first;
        second.charId = 32;
        const SyncResult next = await(api.recordLearning(second));
        QVERIFY(next.targetAccepted);
        // Just the second answer was sent in this run. The test uses the real clock, so this
        // relies on the second answer going out before the first is due again.
        QCOMPARE(next.syncedCount, 1);
        queue = storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId);
        QCOMPARE(queue.size(), 1); // the first waits for its retry time
        QCOMPARE(queue.first().value("data").toObject().value("charId").toInt(), 31);
    }

    // Each value would change if it passed through a 32-bit int: the child would become 7 and the
    // character 9. All three are below 2^53, so JSON numbers hold them exactly.
    void idsBeyondIntReachTheQueueAndTheServer()
    {
        // An account, child and character id above 2^31 keep their value in the queue's scope,
        // in the queued record, in the query and in the body the server receives.
        const qint64 user = (qint64(1) << 31) + 3;
        const qint64 child = (qint64(1) << 32) + 7;
        const qint64 character = (qint64(1) << 40) + 9;
        ScopedClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
        ServicesEnv env;
        // The offline client records and the online client replays, and each takes the child from
        // its own setting, so both must have the large id.
        env.offline->setChildId(child);
        env.client->setChildId(child);
        LocalStorageService storage = env.storage();
        LearningAnswer answer;
        answer.charId = character;
        answer.isCorrect = true;
        answer.quality = 4;
        answer.isReview = true;
        answer.userId = user;
        const SyncResult offline = await(CharacterApi(env.offline.get(), storage).recordLearning(answer));
        QCOMPARE(offline.state, SyncState::pending);
        // Narrowed to int, 2^32 + 7 is 7, the fixture's usual child, so a truncated scope would
        // put the answer into that child's queue.
        QVERIFY(storage.getPendingSync(user, qint64(int(child))).isEmpty()); // not another child's queue
        const QList<QJsonObject> queue = storage.getPendingSync(user, child);
        QCOMPARE(queue.size(), 1);
        const QJsonObject queued = queue.first().value("data").toObject();
        // toInteger reads the full 64 bits, whereas toInt would return its default for a number
        // outside the int range.
        QCOMPARE(queued.value("userId").toInteger(), user);
        QCOMPARE(queued.value("childId").toInteger(), child);
        QCOMPARE(queued.value("charId").toInteger(), character);

        env.routes->set("POST", "/characters/learn", ScriptedReply::ok(QJsonObject{{"earnedStars", 1}}));
        env.routes->set("GET", QStringLiteral("/characters/%1").arg(character),
                        ScriptedReply::ok(QJsonObject{{"id", character}, {"char", "人"}, {"pinyin", "rén"}}));
        CharacterApi api(env.client.get(), storage);
        clock->advanceSecs(10); // past the retry time of the offline attempt
        await(api.flushPendingLearning(user));
        QVERIFY(storage.getPendingSync(user, child).isEmpty());
        // The log is filtered by method and path, and exactly one match shows that the flush sent
        // the queued answer once.
        const QList<ReceivedRequest> posts = requestsTo(env.server, "POST /characters/learn");
        QCOMPARE(posts.size(), 1);
        const QJsonObject sent = QJsonDocument::fromJson(posts.first().body).object();
        QCOMPARE(sent.value("childId").toInteger(), child);
        QCOMPARE(sent.value("userId").toInteger(), user);
        QCOMPARE(sent.value("charId").toInteger(), character);

        const std::optional<Character> fetched = await(api.getCharacter(character));
        QVERIFY(fetched);
        QCOMPARE(fetched->id, character);
        const QList<ReceivedRequest> gets = requestsTo(env.server, QStringLiteral("GET /characters/%1").arg(character));
        QCOMPARE(gets.size(), 1);
        QCOMPARE(gets.first().query.value("childId"), QString::number(child));
    }

    // A complete answer is refused when no child is selected, since there would be no queue it
    // belongs to. The flush then has to do nothing, without an error.
    void noChildNothingRecorded()
    {
        ServicesEnv env;
        env.client->setChildId(std::nullopt);
        LocalStorageService storage = env.storage();
        CharacterApi api(env.client.get(), storage);
        const SyncResult r = await(api.recordLearning(firstLearning()));
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, "请先选择孩子");
        QVERIFY(!r.targetAccepted);
        await(api.flushPendingLearning(ServicesEnv::userId));
        QVERIFY(env.server.requests().isEmpty());
        // All queues are checked, because without a child there is no single one to look in.
        QVERIFY(storage.getAllPendingSync().isEmpty());
    }

    // The child changes while the answer is on its way. The server's acceptance must still settle
    // the record for child 7, but the result must not touch the progress now on screen for child
    // 8.
    void childSwitchDuringTheReplay()
    {
        ServicesEnv env;
        // The server holds its answer until the test has switched the child.
        auto release = std::make_shared<std::promise<void>>();
        // A shared future can be waited on by every call of the handler and copied along with it,
        // which a plain future does not allow.
        std::shared_future<void> released = release->get_future().share();
        QJsonObject planAfter = planJson(ServicesEnv::childId, "2026-05-01", 3);
        planAfter.insert("completedNewCharIds", QJsonArray{2});
        const ScriptedReply answer = ScriptedReply::ok(QJsonObject{{"dailyPlan", planAfter}, {"earnedStars", 1}});
        env.server.setHandler([released, answer](const ReceivedRequest &) {
            released.wait();
            return answer;
        });
        LocalStorageService storage = env.storage();
        CharacterApi api(env.client.get(), storage);
        LearningAnswer a = firstLearning();
        bool ran = false;
        a.onTargetAccepted = [&ran] { ran = true; };
        // The task is started but not awaited yet, so the test can act while the request is in
        // flight.
        auto task = api.recordLearning(a);
        // The outcome is kept and verified after the release, because a failing QVERIFY returns at
        // once and would leave the handler waiting. qWaitFor keeps the event loop running so the
        // request can leave.
        const bool sent = QTest::qWaitFor([&env] { return !env.server.requests().isEmpty(); }, 30000);
        // The switch must come before the release, or the reply could be handled while child 7 is
        // still selected.
        env.client->setChildId(8);
        release->set_value();
        QVERIFY(sent);

        const SyncResult r = await(std::move(task));
        QCOMPARE(r.state, SyncState::failed);
        QCOMPARE(r.message, "已切换孩子，本次结果不用于当前进度");
        QVERIFY(!r.targetAccepted);
        QVERIFY(!ran);
        // The state is failed although one record was synced: the state speaks for the current
        // child, the count for the queue that was replayed.
        QCOMPARE(r.syncedCount, 1);
        QVERIFY(r.data.isObject()); // the replay's data is passed on
        // The server did accept it: the record left the queue of the child it belongs to.
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());
    }

    // Records offline and replays online through a second CharacterApi, so the answer can travel
    // between them just through the storage.
    void flushReplaysTheCurrentChildsQueue()
    {
        ScopedClock clock(QDateTime(QDate(2026, 5, 1), QTime(4, 0), Qt::UTC));
        ServicesEnv env;
        LocalStorageService storage = env.storage();
        LearningAnswer review;
        review.charId = 31;
        review.isReview = true;
        review.userId = ServicesEnv::userId;
        await(CharacterApi(env.offline.get(), storage).recordLearning(review));
        QCOMPARE(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).size(), 1);

        env.routes->set("POST", "/characters/learn", ScriptedReply::ok(QJsonObject{{"earnedStars", 0}}));
        // The failed offline attempt set a retry time, and a flush before it would skip the
        // record. The clock goes from 04:00:00 to 04:00:06, so the test does not have to sleep.
        clock->advanceSecs(6); // past the first retry time
        await(CharacterApi(env.client.get(), storage).flushPendingLearning(ServicesEnv::userId));
        QVERIFY(storage.getPendingSync(ServicesEnv::userId, ServicesEnv::childId).isEmpty());
        // One request in total: the offline attempt did not reach this server, and the flush sent
        // the record a single time.
        QCOMPARE(env.server.requests().size(), 1);
    }
};

// Starts the tests with an event loop but without a GUI, so no display is needed. The moc include
// after it is required because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCharacterApi)
#include "tst_character_api.moc"
