// The curriculum service against the scriptable HTTPS server: volumes with their device copy
// and offline notice, structure checks, lessons with concurrent character fetches and their
// device copy, the lesson cursor and where a lesson resumes.
#include "data/api/curriculum_api.h"
#include "support/services_fixture.h"

#include <QJsonDocument>
#include <QTest>

using namespace mt;
using namespace mt::test;

// Both types are used in test data columns, which requires this declaration, and it must stand at
// global scope.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The message for a server that cannot be reached. Longer notices and errors below are built
// around it.
const QString kNetwork = QStringLiteral("网络错误，请稍后重试");

// Selects volume 1, unit 1, lesson 1, whose characters are 1, 2 and 3. The arguments set where the
// caller wants to start and whether it is a review.
CurriculumLessonSelection lesson111(std::optional<int> startCharId = std::nullopt, bool review = false)
{
    CurriculumLessonSelection s;
    s.volume = 1;
    s.unit = 1;
    s.lesson = 1;
    s.startCharId = startCharId;
    s.review = review;
    return s;
}

// Serves the three characters of that lesson; tests then replace single routes to make one of them
// fail.
void serveLesson111(Routes &routes)
{
    for (int id = 1; id <= 3; ++id)
        routes.set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
}

QList<qint64> idsOf(const QList<Character> &characters)
{
    QList<qint64> ids;
    for (const Character &c : characters)
        ids.append(c.id);
    return ids;
}

} // namespace

// Tests that need a server create their own ServicesEnv, so its requests and device storage start
// empty. Qt Test runs each slot ending in _data to supply the rows of its namesake.
class TestCurriculumApi : public QObject {
    Q_OBJECT

private slots:
    void volumeFromServerIsCopiedToTheDevice()
    {
        ServicesEnv env;
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(ServicesEnv::childId)));
        CurriculumApi api(env.client.get(), env.storage());
        const CurriculumVolumeResult r = await(api.getVolume(ServicesEnv::userId, 1));
        QVERIFY(!r.fromCache);
        QVERIFY(!r.notice);
        QCOMPARE(r.volume.units.size(), 10);
        const auto request = env.server.requests().first();
        // The child id is taken from the client, as the call itself names just the user and the
        // volume.
        QCOMPARE(request.query.value("childId"), "7");
        QCOMPARE(request.query.value("volume"), "1");
        // The device copy is stored in the form toJson() gives, so it can be read back as the same
        // volume.
        QCOMPARE(env.storage().getCurriculumVolume(ServicesEnv::userId, ServicesEnv::childId, 1), r.volume.toJson());
    }

    // Connection failures and 5xx answers are retryable and allow the device copy. A 404, or a 200
    // without success, is a final answer that fails even though a copy exists.
    void volumeFallsBackToTheDeviceCopyOnlyWhenRetryable_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("fromCache");
        QTest::addColumn<QString>("expected"); // notice, or the failure

        // The reply is not used in this row, because the offline client never gets to the server.
        QTest::newRow("server down") << true << ScriptedReply() << true << "当前使用离线课程：" + kNetwork;
        QTest::newRow("503 with error") << false
                                        << ScriptedReply::envelope(503, false, {}, "INTERNAL_ERROR", "服务繁忙")
                                        << true << "当前使用离线课程：服务繁忙";
        // Without an error text from the server, the service puts its own general message after
        // the offline prefix.
        QTest::newRow("500 without error") << false << ScriptedReply::json(500, QJsonObject{}) << true
                                           << "当前使用离线课程：课程接口返回失败";
        QTest::newRow("404 ignores the copy") << false
                                              << ScriptedReply::envelope(404, false, {}, "NOT_FOUND", "册次不存在")
                                              << false << "册次不存在";
        // The message equals that of the 500 row, but the status is 200, so the copy is not used.
        QTest::newRow("accepted without success") << false << ScriptedReply::envelope(200, false) << false
                                                  << "课程接口返回失败";
    }

    void volumeFallsBackToTheDeviceCopyOnlyWhenRetryable()
    {
        QFETCH(bool, offline);
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, fromCache);
        QFETCH(QString, expected);

        ServicesEnv env;
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(ServicesEnv::childId)));
        CurriculumApi online(env.client.get(), env.storage());
        // This successful load also saves the copy that the second service finds, since both work
        // on the storage of one environment.
        const CurriculumVolume copy = await(online.getVolume(ServicesEnv::userId, 1)).volume;

        env.routes->set("GET", "/curriculum/lessons", reply);
        CurriculumApi api(offline ? env.offline.get() : env.client.get(), env.storage());
        if (fromCache) {
            const CurriculumVolumeResult r = await(api.getVolume(ServicesEnv::userId, 1));
            QVERIFY(r.fromCache);
            // With "(none)" as the substitute, a missing notice shows up as a readable mismatch
            // instead of an error on access.
            QCOMPARE(r.notice.value_or("(none)"), expected);
            QCOMPARE(r.volume, copy);
        } else {
            QCOMPARE(errorOf([&] { await(api.getVolume(ServicesEnv::userId, 1)); }), expected);
        }
    }

    // Each row starts from a valid volume and breaks one thing, so the expected message can only
    // come from that change.
    void badVolumeBodiesLeaveTheCopyAlone_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("expected");

        const QJsonObject good = volumeJson(ServicesEnv::childId);
        QJsonObject otherChild = good;
        otherChild.insert("childId", 8);
        QJsonObject otherVolume = good;
        otherVolume.insert("volume", 2);
        QJsonObject nineLessons = good;
        {
            // JSON values are copied on access, so a change deep inside has to be written back
            // through each level: lessons into the unit, the unit into the list, the list into the
            // volume.
            QJsonArray units = nineLessons.value("units").toArray();
            // Index 2 is unit 3, the number that the message names.
            QJsonObject unit3 = units.at(2).toObject();
            QJsonArray lessons = unit3.value("lessons").toArray();
            lessons.removeLast();
            unit3.insert("lessons", lessons);
            units.replace(2, unit3);
            nineLessons.insert("units", units);
        }
        QJsonObject nineUnits = good;
        {
            QJsonArray units = nineUnits.value("units").toArray();
            units.removeLast();
            nineUnits.insert("units", units);
        }
        QJsonObject twoChars = good;
        {
            QJsonArray units = twoChars.value("units").toArray();
            QJsonObject unit2 = units.at(1).toObject();
            QJsonArray lessons = unit2.value("lessons").toArray();
            // Index 3 within the second unit is lesson 4, again as the message counts it.
            QJsonObject lesson4 = lessons.at(3).toObject();
            QJsonArray chars = lesson4.value("chars").toArray();
            chars.removeLast();
            lesson4.insert("chars", chars);
            lessons.replace(3, lesson4);
            unit2.insert("lessons", lessons);
            units.replace(1, unit2);
            twoChars.insert("units", units);
        }
        QJsonObject misnumbered = good;
        // The lesson at position 6 of unit 5 now calls itself 7. The message names the position,
        // not the false number.
        setLesson(misnumbered, 5, 6, QJsonObject{{"lesson", 7}});
        QJsonObject noVersion = good;
        noVersion.insert("contentVersion", "");

        QTest::newRow("not an object") << QJsonValue(QJsonArray{}) << "课程数据无效：响应不是对象";
        QTest::newRow("another child") << QJsonValue(otherChild) << "课程数据无效：课程响应与当前孩子或册次不一致";
        QTest::newRow("another volume") << QJsonValue(otherVolume) << "课程数据无效：课程响应与当前孩子或册次不一致";
        QTest::newRow("unit of 9 lessons") << QJsonValue(nineLessons) << "课程数据无效：第 3 单元课程结构无效";
        QTest::newRow("9 units") << QJsonValue(nineUnits) << "课程数据无效：每册必须包含10个单元";
        QTest::newRow("lesson of 2 characters") << QJsonValue(twoChars) << "课程数据无效：第 2 单元第 4 课结构无效";
        QTest::newRow("lesson misnumbered") << QJsonValue(misnumbered) << "课程数据无效：第 5 单元第 6 课结构无效";
        QTest::newRow("version missing") << QJsonValue(noVersion) << "课程数据无效：课程版本信息缺失";
    }

    void badVolumeBodiesLeaveTheCopyAlone()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, expected);

        ServicesEnv env;
        QJsonObject stored = volumeJson(ServicesEnv::childId);
        // Makes the stored copy differ from what volumeJson returns, so that an overwrite would be
        // noticed below.
        setLesson(stored, 1, 1, QJsonObject{{"learnedCount", 2}});
        LocalStorageService storage = env.storage();
        await(storage.saveCurriculumVolume(ServicesEnv::userId, ServicesEnv::childId, 1, stored));

        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(data));
        CurriculumApi api(env.client.get(), storage);
        // A usable copy exists, but a malformed body is not a retryable failure, so the error is
        // reported instead of falling back.
        QCOMPARE(errorOf([&] { await(api.getVolume(ServicesEnv::userId, 1)); }), expected);
        QCOMPARE(storage.getCurriculumVolume(ServicesEnv::userId, ServicesEnv::childId, 1), stored);
    }

    void unusableDeviceCopies_data()
    {
        QTest::addColumn<QString>("storedText"); // "" : nothing stored
        QTest::addColumn<QString>("expected");

        QJsonObject otherChild = volumeJson(8);
        QJsonObject short9 = volumeJson(ServicesEnv::childId);
        short9.insert("units", QJsonArray{});
        QTest::newRow("none") << "" << kNetwork;
        // Only the beginning is given, because the text of the JSON parser follows it.
        QTest::newRow("not JSON") << "{oops" << "离线课程缓存无效：";
        // Stored under the key of child 7 but made for child 8, so the content is checked as well
        // as the key.
        QTest::newRow("another child")
            << QString::fromUtf8(QJsonDocument(otherChild).toJson())
            << "离线课程缓存无效：缓存与当前孩子或册次不一致；" + kNetwork;
        // The copy passes the same structure rules as a volume from the server; here it has no
        // units instead of ten.
        QTest::newRow("no units") << QString::fromUtf8(QJsonDocument(short9).toJson())
                                  << "离线课程缓存无效：每册必须包含10个单元；" + kNetwork;
    }

    void unusableDeviceCopies()
    {
        QFETCH(QString, storedText);
        QFETCH(QString, expected);

        ServicesEnv env;
        if (!storedText.isEmpty())
            env.store.store->setString("curriculum_volume_3_7_1", storedText);
        CurriculumApi api(env.offline.get(), env.storage());
        const QString error = errorOf([&] { await(api.getVolume(ServicesEnv::userId, 1)); });
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        // An unusable copy adds its reason in front, but the network error that led to it stays at
        // the end.
        QVERIFY(error.endsWith(kNetwork));
    }

    // Checks arguments and the selected child before anything is sent; the empty request list near
    // the end proves it.
    void refusalsBeforeAnyRequest()
    {
        ServicesEnv env;
        env.client->setChildId(std::nullopt);
        CurriculumApi noChild(env.client.get(), env.storage());
        QCOMPARE(errorOf([&] { await(noChild.getVolume(ServicesEnv::userId, 1)); }), "请先选择孩子");
        QCOMPARE(errorOf([&] { await(noChild.getLesson(lesson111(), ServicesEnv::userId)); }), "请先选择孩子");
        // Passes if it does not throw: unlike the two loads above, saving a cursor without a child
        // is silently skipped.
        await(noChild.saveCursor(2, lesson111(), ServicesEnv::userId)); // nothing to do without a child

        env.client->setChildId(ServicesEnv::childId);
        CurriculumApi api(env.client.get(), env.storage());
        try {
            // The exception carries the name and the value of the refused argument, which tells it
            // apart from the message errors used elsewhere.
            await(api.getVolume(ServicesEnv::userId, 6));
            QFAIL("volume 6 accepted");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.name(), "volume");
            QCOMPARE(e.value().toInt(), 6);
        }
        QVERIFY(env.server.requests().isEmpty());
        // The cursor belongs to the versions of the device copy of the volume.
        QCOMPARE(errorOf([&] { await(api.saveCursor(2, lesson111(), ServicesEnv::userId)); }),
                 "课程版本缓存缺失，不保存续学位置");
    }

    void lessonOpensOnlineAndKeepsItsCopy()
    {
        ServicesEnv env;
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(ServicesEnv::childId)));
        serveLesson111(*env.routes);
        CurriculumApi api(env.client.get(), env.storage());
        const CurriculumLessonSession s = await(api.getLesson(lesson111(), ServicesEnv::userId));
        QCOMPARE(idsOf(s.characters), (QList<qint64>{1, 2, 3}));
        QCOMPARE(s.startIndex, 0);
        QVERIFY(!s.usedCache);
        QVERIFY(!s.lessonCompleted);
        QVERIFY(!s.notice);
        // The copy is stored under the curriculum and content versions, so characters of an older
        // version are not found for a newer lesson.
        QCOMPARE(idsOf(env.storage().getCurriculumLessonCharacters(ServicesEnv::userId, ServicesEnv::childId, 1, 1, 1,
                                                                   "cur-1", "content-1")),
                 (QList<qint64>{1, 2, 3}));

        // Fully offline afterwards: both copies, both notices.
        CurriculumApi offline(env.offline.get(), env.storage());
        // The offline client shares the storage but has no server, so volume and characters both
        // have to come from the device.
        const CurriculumLessonSession o = await(offline.getLesson(lesson111(), ServicesEnv::userId));
        QCOMPARE(idsOf(o.characters), (QList<qint64>{1, 2, 3}));
        QVERIFY(o.usedCache);
        // The first part, with its prefix, comes from the volume and the second from the
        // characters; they are joined by a full-width semicolon.
        QCOMPARE(o.notice.value_or("(none)"), "当前使用离线课程：" + kNetwork + "；" + kNetwork);
    }

    // Character 2 fails in different ways. Only a retryable failure with a copy at hand is covered
    // up; a 400 or unreadable data fails the lesson even when a copy exists.
    void oneCharacterFails_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("withCopy");
        QTest::addColumn<bool>("usesCopy");
        QTest::addColumn<QString>("expected"); // notice when the copy is used, else the failure

        const auto busy = ScriptedReply::envelope(503, false, {}, "INTERNAL_ERROR", "服务繁忙");
        const auto bad = ScriptedReply::envelope(400, false, {}, "VALIDATION_FAILED", "参数错误");
        QTest::newRow("503 with copy") << busy << true << true << "服务繁忙";
        QTest::newRow("503 without copy") << busy << false << false << "服务繁忙";
        QTest::newRow("400 with copy") << bad << true << false << "参数错误";
        // The message names the character itself, here the one with code point 0x4E00 + 2 that
        // belongs to id 2.
        QTest::newRow("503 without error") << ScriptedReply::json(503, QJsonObject{}) << true << true
                                           << QString(QChar(0x4E00 + 2)) + "的详情加载失败";
        // The request succeeded but its data is a list. A new attempt would not help, so the copy
        // is not used.
        QTest::newRow("data not an object") << ScriptedReply::ok(QJsonArray{}) << true << false
                                            << QString(QChar(0x4E00 + 2)) + "的详情响应不是对象";
        // An object with nothing but an id cannot be read as a character; the details after the
        // colon are not compared.
        QTest::newRow("record unreadable") << ScriptedReply::ok(QJsonObject{{"id", 2}}) << true << false
                                           << QString(QChar(0x4E00 + 2)) + "的详情无效：";
    }

    void oneCharacterFails()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, withCopy);
        QFETCH(bool, usesCopy);
        QFETCH(QString, expected);

        ServicesEnv env;
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(ServicesEnv::childId)));
        serveLesson111(*env.routes);
        CurriculumApi api(env.client.get(), env.storage());
        // A first load with all routes working stores the copy that the second load may need.
        if (withCopy)
            await(api.getLesson(lesson111(), ServicesEnv::userId));

        // Characters 1 and 3 are still served, so a single failure decides about the whole lesson.
        env.routes->set("GET", "/characters/2", reply);
        if (usesCopy) {
            const CurriculumLessonSession s = await(api.getLesson(lesson111(), ServicesEnv::userId));
            QVERIFY(s.usedCache);
            // No offline prefix here: the volume came from the server and only the characters were
            // taken from the device.
            QCOMPARE(s.notice.value_or("(none)"), expected);
            QCOMPARE(idsOf(s.characters), (QList<qint64>{1, 2, 3}));
        } else {
            const QString error = errorOf([&] { await(api.getLesson(lesson111(), ServicesEnv::userId)); });
            QVERIFY2(error.startsWith(expected), qPrintable(error));
        }
    }

    void copyNotMatchingTheLessonIsRefused()
    {
        ServicesEnv env;
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(ServicesEnv::childId)));
        serveLesson111(*env.routes);
        LocalStorageService storage = env.storage();
        // Holds the right characters in the order 2, 1, 3. A copy has to match the lesson's order
        // too, so it counts as unusable.
        await(storage.saveCurriculumLessonCharacters(
            ServicesEnv::userId, ServicesEnv::childId, 1, 1, 1, "cur-1", "content-1",
            {Character::fromJson(characterJson(2)), Character::fromJson(characterJson(1)),
             Character::fromJson(characterJson(3))}));
        // A 502 is retryable, so the service does look at the copy and refuses it for its order,
        // not because of the status.
        env.routes->set("GET", "/characters/3", ScriptedReply::envelope(502, false, {}, {}, "网关错误"));
        CurriculumApi api(env.client.get(), storage);
        QCOMPARE(errorOf([&] { await(api.getLesson(lesson111(), ServicesEnv::userId)); }), "网关错误");

        // A list of numbers instead of character objects. The copy is passed over and the caller
        // still sees the server's message, not a parsing error.
        env.store.store->setString("curriculum_lesson_3_7_1_1_1_cur-1_content-1", "[1,2,3]");
        QCOMPARE(errorOf([&] { await(api.getLesson(lesson111(), ServicesEnv::userId)); }), "网关错误");
    }

    void lockedAndMissingLessons()
    {
        ServicesEnv env;
        QJsonObject volume = volumeJson(ServicesEnv::childId);
        // The lesson exists and has its characters, so the lock alone stops it.
        setLesson(volume, 1, 1, QJsonObject{{"locked", true}});
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volume));
        CurriculumApi api(env.client.get(), env.storage());
        QCOMPARE(errorOf([&] { await(api.getLesson(lesson111(), ServicesEnv::userId)); }), "本课尚未解锁");
        CurriculumLessonSelection missing = lesson111();
        // A unit has ten lessons, so number 11 is the first that cannot be found.
        missing.lesson = 11;
        QCOMPARE(errorOf([&] { await(api.getLesson(missing, ServicesEnv::userId)); }), "第 1 单元第 11 课不存在");
    }

    // A cursor of -1 marks the lesson as finished on this device. It is removed once the server
    // says the same and kept until then.
    void cursorMinusOne_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<std::optional<int>>("cursorAfter");
        QTest::newRow("lesson completed: cursor removed") << true << std::optional<int>();
        QTest::newRow("lesson not completed: cursor kept") << false << std::optional<int>(-1);
    }

    void cursorMinusOne()
    {
        QFETCH(bool, completed);
        QFETCH(std::optional<int>, cursorAfter);

        ServicesEnv env;
        QJsonObject volume = volumeJson(ServicesEnv::childId);
        // The second row contradicts the cursor: the server has the lesson open with character 2
        // next.
        setLesson(volume, 1, 1, QJsonObject{{"completed", completed}, {"nextCharId", completed ? QJsonValue() : 2}});
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volume));
        serveLesson111(*env.routes);
        CurriculumApi api(env.client.get(), env.storage());
        // Has to come before saveCursor(), which takes the versions from the device copy of the
        // volume and refuses without one.
        await(api.getVolume(ServicesEnv::userId, 1));
        await(api.saveCursor(-1, lesson111(), ServicesEnv::userId));

        const CurriculumLessonSession s = await(api.getLesson(lesson111(), ServicesEnv::userId));
        // Holds in both rows, so the local mark is enough to show the lesson as completed before
        // the server agrees.
        QVERIFY(s.lessonCompleted);
        QCOMPARE(s.startIndex, 0);
        QCOMPARE(env.storage().getCurriculumCursor(ServicesEnv::userId, ServicesEnv::childId, 1, 1, 1), cursorAfter);
    }

    // The further of cursor and server position wins, and the caller's start counts only when both
    // are absent. Review mode leaves the server position out and turns the list so that the chosen
    // character comes first.
    void resumePosition_data()
    {
        QTest::addColumn<std::optional<int>>("cursor");
        QTest::addColumn<std::optional<int>>("nextCharId");
        QTest::addColumn<std::optional<int>>("startCharId");
        QTest::addColumn<bool>("review");
        QTest::addColumn<QList<qint64>>("order");
        QTest::addColumn<int>("startIndex"); // -1: fails with `error`
        QTest::addColumn<QString>("error");

        using O = std::optional<int>;
        const QList<qint64> lessonOrder{1, 2, 3};
        // Character 3 is further than 2, so learning resumes at index 2. The next row swaps the
        // two sources and ends at the same place.
        QTest::newRow("cursor 2nd, server 3rd") << O(2) << O(3) << O() << false << lessonOrder << 2 << "";
        QTest::newRow("cursor 3rd, server 2nd") << O(3) << O(2) << O() << false << lessonOrder << 2 << "";
        QTest::newRow("equal: cursor wins") << O(2) << O(2) << O() << false << lessonOrder << 1 << "";
        // The caller asks for character 1 but the server is at 3, so the result is index 2.
        QTest::newRow("no cursor: server") << O() << O(3) << O(1) << false << lessonOrder << 2 << "";
        QTest::newRow("no cursor, no server: caller") << O() << O() << O(2) << false << lessonOrder << 1 << "";
        QTest::newRow("nothing: first") << O() << O() << O() << false << lessonOrder << 0 << "";
        QTest::newRow("cursor only") << O(3) << O() << O() << false << lessonOrder << 2 << "";
        // The server's character 1 is ignored. The caller's 3 moves to the front and the others
        // follow in a circle: 3, 1, 2, with index 0.
        QTest::newRow("review rotates") << O() << O(1) << O(3) << true << QList<qint64>{3, 1, 2} << 0 << "";
        QTest::newRow("review 2nd rotates") << O() << O() << O(2) << true << QList<qint64>{2, 3, 1} << 0 << "";
        // The cursor at 2 goes before the caller's 3 in review mode as well, so the order is 2, 3,
        // 1.
        QTest::newRow("review keeps cursor") << O(2) << O(3) << O(3) << true << QList<qint64>{2, 3, 1} << 0 << "";
        // Without a cursor or a caller's start nothing is turned, although the server names
        // character 2.
        QTest::newRow("review from the start") << O() << O(2) << O() << true << lessonOrder << 0 << "";
        // Character 40 is not in the lesson. Each source has its own message, so the three rows
        // also show which one was refused.
        QTest::newRow("cursor elsewhere") << O(40) << O(2) << O() << false << lessonOrder << -1
                                          << "本地续学汉字不属于当前课次";
        QTest::newRow("server elsewhere") << O(2) << O(40) << O() << false << lessonOrder << -1
                                          << "服务端续学汉字不属于当前课次";
        QTest::newRow("caller elsewhere") << O() << O() << O(40) << false << lessonOrder << -1
                                          << "续学汉字不属于当前课次";
    }

    void resumePosition()
    {
        QFETCH(std::optional<int>, cursor);
        QFETCH(std::optional<int>, nextCharId);
        QFETCH(std::optional<int>, startCharId);
        QFETCH(bool, review);
        QFETCH(QList<qint64>, order);
        QFETCH(int, startIndex);
        QFETCH(QString, error);

        ServicesEnv env;
        QJsonObject volume = volumeJson(ServicesEnv::childId);
        // A missing value is written as JSON null, so the server names no next character.
        setLesson(volume, 1, 1, QJsonObject{{"nextCharId", nextCharId ? QJsonValue(*nextCharId) : QJsonValue()}});
        env.routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volume));
        serveLesson111(*env.routes);
        CurriculumApi api(env.client.get(), env.storage());
        await(api.getVolume(ServicesEnv::userId, 1));
        // Without a cursor nothing is saved, which is a different case from a stored cursor of -1.
        if (cursor)
            await(api.saveCursor(*cursor, lesson111(), ServicesEnv::userId));

        const auto selection = lesson111(startCharId, review);
        if (startIndex < 0) {
            QCOMPARE(errorOf([&] { await(api.getLesson(selection, ServicesEnv::userId)); }), error);
            return;
        }
        const CurriculumLessonSession s = await(api.getLesson(selection, ServicesEnv::userId));
        QCOMPARE(idsOf(s.characters), order);
        QCOMPARE(s.startIndex, startIndex);
        QVERIFY(!s.lessonCompleted);
    }

    // Calls the static function directly on a parsed lesson, with no client or storage. Its
    // arguments after the lesson are the cursor, review mode and the caller's start.
    void furthestResumeIdIsPure()
    {
        const CurriculumLesson lesson = CurriculumVolume::fromJson(volumeJson(7)).lessonAt(1, 1);
        QCOMPARE(CurriculumApi::furthestResumeId(lesson, std::nullopt, false, std::nullopt), std::nullopt);
        QCOMPARE(CurriculumApi::furthestResumeId(lesson, 1, false, std::nullopt), 1);
        // Character 99 is not in the lesson, yet there is no error: in review mode the cursor
        // decides and the caller's start is not looked at.
        QCOMPARE(CurriculumApi::furthestResumeId(lesson, 1, true, 99), 1);
    }
};

// The tests wait on network answers, which need an event loop; this main() supplies a
// QCoreApplication for it without a GUI.
QTEST_GUILESS_MAIN(TestCurriculumApi)
#include "tst_curriculum_api.moc"
