// The growth map against the scriptable HTTPS server: the volume it opens on, lesson states, the
// course card, the lesson sheet, the statistics, and every refusal that keeps the child on the map.
#include "app/app_scope.h"
#include "presentation/learn/learn_hub_controller.h"
#include "presentation/map/growth_map_controller.h"
#include "presentation/map/growth_map_rules.h"
#include "support/services_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <mutex>

using namespace mt;
using namespace mt::test;

namespace {

// Read from the local clock at each call, so a plan built by planFor is dated the day the test
// runs.
QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// Lesson coordinates in the shape that globalNextLesson and volumeNextLesson take in a volume
// reply.
QJsonObject ref(int volume, int unit, int lesson)
{
    return QJsonObject{{"volume", volume}, {"unit", unit}, {"lesson", lesson}};
}

// A plan whose course is (volume, unit, lesson) and whose learn task is that lesson's characters.
QJsonObject planFor(int volume, int unit, int lesson, const QJsonArray &done = {})
{
    QJsonObject plan = planJson(ServicesEnv::childId, today());
    // The learn task holds three consecutive ids from here. Lesson (1, 1, 3) starts at 7, so its
    // task is 7, 8, 9, and a caller that wants the lesson finished passes exactly those as done.
    const int first = firstCharId(volume, unit, lesson);
    plan.insert("course", QJsonObject{{"order", first}, {"volume", volume}, {"unit", unit}, {"lesson", lesson}, {"title", "课"}});
    plan.insert("tasks", QJsonArray{QJsonObject{{"taskId", "learn"}, {"type", "learn"}, {"charIds", QJsonArray{first, first + 1, first + 2}}}});
    plan.insert("completedNewCharIds", done);
    return plan;
}

// One server, scope and controller per test. Member order matters: scope takes raw pointers out of
// env and the controller works on scope, so each is built after what it uses and destroyed before
// it.
struct Map {
    ServicesEnv env;
    AppScope scope{AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr}};
    GrowthMapController controller;

    // Replies by volume number. The mutex lets the server's handler read the table while a test
    // replaces an entry, whichever threads they run on.
    struct Volumes {
        std::mutex mutex;
        QHash<int, ScriptedReply> replies;
    };
    // Shared because the handler keeps its own copy. As the last member it is destroyed first, and
    // the table must still be there if env's server answers a late request.
    std::shared_ptr<Volumes> volumes = std::make_shared<Volumes>();

    Map()
    {
        // All volumes share one path and differ only in the query, so they are told apart here;
        // everything else goes to the route table. The lambda captures shared state by value and
        // not this.
        env.server.setHandler([routes = env.routes, volumes = volumes](const ReceivedRequest &request) {
            if (request.path.endsWith(QLatin1String("/curriculum/lessons"))) {
                std::lock_guard lock(volumes->mutex);
                // A missing or non-numeric volume turns into 0, for which no reply is stored, so
                // it ends in the 404 below like any unknown volume.
                const int volume = request.query.value("volume").toInt();
                return volumes->replies.value(volume, ScriptedReply::envelope(404, false, {}, {}, "册次不存在"));
            }
            return routes->answer(request);
        });
        // By default each volume answers with its own number. A test overrides single entries
        // before open(), or between two loads to make the server change its mind.
        for (int v = 1; v <= 5; ++v)
            setVolume(v, volumeJson(ServicesEnv::childId, v));
        overview(0, 0, 0);
        // The scope and both ids must be in place before open() calls componentComplete(). A test
        // that needs other ids changes them between this constructor and open().
        controller.setScope(&scope);
        controller.setUserId(ServicesEnv::userId);
        controller.setChildId(ServicesEnv::childId);
    }
    void setVolume(int volume, const QJsonObject &json) { setVolumeReply(volume, ScriptedReply::ok(json)); }
    void setVolumeReply(int volume, ScriptedReply reply)
    {
        // The handler takes the same lock. An insert replaces the former reply, so the next
        // request for this volume gets the new one.
        std::lock_guard lock(volumes->mutex);
        volumes->replies.insert(volume, reply);
    }
    void overview(int stars, int learned, int streak)
    {
        env.routes->set("GET", "/stats/overview",
                        ScriptedReply::ok(QJsonObject{{"totalStars", stars}, {"totalLearned", learned}, {"studyStreak", streak}}));
    }
    void servePlan(const QJsonObject &plan)
    {
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(plan));
        // Looks only at the first task, which is where planFor puts the learn task. A plan without
        // tasks yields an empty array and adds no character routes.
        QJsonArray ids = plan.value("tasks").toArray().at(0).toObject().value("charIds").toArray();
        for (const QJsonValue &id : ids)
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id.toInt()), ScriptedReply::ok(characterJson(id.toInt())));
    }
    bool open()
    {
        // wait() counts only signals that arrive after it is called, so this relies on loaded
        // coming through the event loop and not from within componentComplete(). The signal also
        // comes when no volume could be shown, so true means "finished", not "succeeded"; tests
        // check hasVolume() or error() themselves.
        QSignalSpy loaded(&controller, &GrowthMapController::loaded);
        controller.componentComplete();
        return loaded.wait(10000);
    }
    // Runs an action and returns the location it asks for, or an empty string if the map stays. An
    // action that neither leaves nor sets an error uses up the full five seconds. An error left
    // from an earlier step would end the wait early, so tests first load a volume successfully,
    // which clears it.
    QString navigation(const std::function<void()> &act)
    {
        QSignalSpy went(&controller, &GrowthMapController::navigationRequested);
        act();
        // Either the map leaves, or it says why it stays.
        (void)QTest::qWaitFor([&] { return !went.isEmpty() || (!controller.error().isEmpty() && !controller.volumeLoading()); },
                        5000);
        // Only the first request counts; its first argument is the location.
        return went.isEmpty() ? QString() : went.first().first().toString();
    }
    // Counts curriculum requests since the server started. Compare two readings rather than one
    // absolute number, since opening the map makes requests of its own.
    int volumeRequests() const
    {
        int n = 0;
        for (const ReceivedRequest &r : env.server.requests())
            n += r.path.endsWith(QLatin1String("/curriculum/lessons"));
        return n;
    }
};

// The location of a lesson of the curriculum, as the router renders it.
QString learnAt(int volume, int unit, int lesson, qint64 start, bool review = false)
{
    CurriculumLessonSelection s;
    s.volume = volume;
    s.unit = unit;
    s.lesson = lesson;
    s.startCharId = start;
    s.review = review;
    // A review is expected at the session's location, anything else at the hub's, so the same
    // helper gives the expected value for both kinds of sheet entry.
    return review ? s.location() : s.hubLocation();
}

// Lesson (1, 1, 2) with the given fields changed. It passes through the real JSON reader, so the
// state rules are tested on a lesson as the app would hold it.
CurriculumLesson lessonWith(const QJsonObject &changes)
{
    QJsonObject volume = volumeJson(ServicesEnv::childId, 1);
    setLesson(volume, 1, 2, changes);
    return CurriculumVolume::fromJson(volume).lessonAt(1, 2);
}

} // namespace

// Each test builds its own Map, so no reply, selection or stored record passes from one row to the
// next. The _data slots supply the rows that the slot of the same name fetches.
class TestGrowthMap : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the precedence of the states: locked beats everything, completed beats being
    // today's course, and progress beats being the next lesson. Label and colour are checked apart
    // because they can differ in one only.
    void lessonStates_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<bool>("isGlobalNext");
        QTest::addColumn<bool>("todaysCourse");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::newRow("locked wins") << QJsonObject{{"locked", true}, {"completed", true}} << true << true << "锁定" << "#958a83";
        QTest::newRow("completed with reviews due") << QJsonObject{{"completed", true}, {"reviewDueCount", 2}} << false << false << "待复习" << "#42a5f5";
        QTest::newRow("completed") << QJsonObject{{"completed", true}, {"learnedCount", 3}} << false << false << "已完成" << "#3f956c";
        QTest::newRow("completed today stays completed") << QJsonObject{{"completed", true}} << false << true << "已完成" << "#3f956c";
        QTest::newRow("the next lesson") << QJsonObject{} << true << false << "当前课" << "#d85c15";
        QTest::newRow("unlocked") << QJsonObject{} << false << false << "已解锁" << "#6c6059";
        // Also the global next lesson, yet one learned character is enough to make it "学习中"
        // instead of "当前课".
        QTest::newRow("under way") << QJsonObject{{"learnedCount", 1}} << true << false << "学习中" << "#e95b3f";
        // Same colour as the row above with another label: today's course changes the wording of a
        // lesson under way, not its colour.
        QTest::newRow("today's course keeps its colour") << QJsonObject{{"learnedCount", 1}} << false << true << "今日课程" << "#e95b3f";
    }
    void lessonStates()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(bool, isGlobalNext);
        QFETCH(bool, todaysCourse);
        QFETCH(QString, label);
        QFETCH(QString, colour);
        const CurriculumLesson lesson = lessonWith(changes);
        std::optional<CurriculumLessonRef> next;
        // These must be the coordinates lessonWith uses. Left empty, next means the curriculum
        // names no next lesson.
        if (isGlobalNext)
            next = CurriculumLessonRef{1, 1, 2};
        const growthmap::StateLook look = growthmap::lessonState(lesson, next, todaysCourse);
        QCOMPARE(look.label, label);
        // QColor::name() gives lower-case #rrggbb, so the colours in the rows have to be written
        // that way.
        QCOMPARE(look.color.name(), colour);
    }

    void statistics()
    {
        QCOMPARE(growthmap::statsLine(12, 30, 4), "已识字 12 字  ·  星星 30 颗  ·  连续 4 天");
        // One unknown figure drops the whole line; no partial line and no zero in its place.
        QCOMPARE(growthmap::statsLine(12, std::nullopt, 4), std::nullopt);
    }

    void withoutAChildTheFirstVolumeBlocks()
    {
        Map map;
        // The controller and the client each hold a child id, so both are cleared, and before
        // open() so that the first load already runs without one.
        map.controller.setChildId(QVariant());
        map.env.client->setChildId(std::nullopt);
        // Loading still ends with its signal; the refusal shows only in the missing volume and the
        // error text.
        QVERIFY(map.open());
        QVERIFY(!map.controller.hasVolume());
        QCOMPARE(map.controller.error(), "请先选择孩子");
    }

    void opensOnTheVolumeOfTodaysCourse_data()
    {
        QTest::addColumn<QJsonValue>("globalNext");
        QTest::addColumn<QJsonValue>("volumeNext");
        QTest::addColumn<int>("unit");
        // Both candidates lie in volume 3, in units 4 and 6, and the global next lesson wins.
        QTest::newRow("the next lesson lies in it") << QJsonValue(ref(3, 4, 1)) << QJsonValue(ref(3, 6, 1)) << 4;
        // The global next lesson is in volume 2, so the volume's own next lesson decides and unit
        // 6 opens. The plan's course is in unit 4 here too, which shows that the plan picks the
        // volume but not the unit.
        QTest::newRow("the next lesson lies elsewhere") << QJsonValue(ref(2, 4, 1)) << QJsonValue(ref(3, 6, 1)) << 6;
        // With neither candidate the map falls back to unit 1, again in spite of the plan's unit
        // 4.
        QTest::newRow("no next lesson at all") << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null) << 1;
    }
    void opensOnTheVolumeOfTodaysCourse()
    {
        QFETCH(QJsonValue, globalNext);
        QFETCH(QJsonValue, volumeNext);
        QFETCH(int, unit);
        Map map;
        // The plan is what brings the map to volume 3; without one and with the default replies it
        // opens on volume 1.
        map.servePlan(planFor(3, 4, 1));
        QJsonObject volume = volumeJson(ServicesEnv::childId, 3);
        volume.insert("globalNextLesson", globalNext);
        volume.insert("volumeNextLesson", volumeNext);
        map.setVolume(3, volume);
        QVERIFY(map.open());
        QCOMPARE(map.controller.error(), QString());
        QCOMPARE(map.controller.selectedVolume(), 3);
        QCOMPARE(map.controller.selectedUnit(), unit);
        QCOMPARE(map.controller.unitCard().value("title").toString(), QStringLiteral("第 %1 单元").arg(unit));
        QCOMPARE(map.controller.statsLine(), "已识字 0 字  ·  星星 0 颗  ·  连续 0 天");

        // The shown volume's tile reloads nothing.
        const int requests = map.volumeRequests();
        // Selecting the volume already shown counts as success, so the result is true although
        // nothing is fetched.
        QVERIFY(await(map.controller.loadVolume(3)));
        QCOMPARE(map.volumeRequests(), requests);
    }

    // The volume reader refuses a volume answered for another with its own text, before the map's
    // own check would.
    void aVolumeAnsweredForAnotherStaysPut()
    {
        Map map;
        // Stored under 2 but describing volume 4, so the request for 2 gets a well-formed answer
        // with the wrong number.
        map.setVolume(2, volumeJson(ServicesEnv::childId, 4));
        QVERIFY(map.open());
        QCOMPARE(map.controller.selectedVolume(), 1);
        // A refused switch returns false and leaves both the selection and the volume on display
        // as they were.
        QCOMPARE(await(map.controller.loadVolume(2)), false);
        QCOMPARE(map.controller.selectedVolume(), 1);
        QCOMPARE(map.controller.error(), "课程数据无效：课程响应与当前孩子或册次不一致");
        QVERIFY(map.controller.hasVolume());

        // A failure of a later switch shows in the band; the map stays usable.
        map.setVolumeReply(5, ScriptedReply::envelope(500, false, {}, {}, "服务器忙"));
        QCOMPARE(await(map.controller.loadVolume(5)), false);
        QCOMPARE(map.controller.selectedVolume(), 1);
        QVERIFY(!map.controller.error().isEmpty());
        // A switch that succeeds also clears the error of the failed one before it.
        QVERIFY(await(map.controller.loadVolume(3)));
        QCOMPARE(map.controller.error(), QString());
        QCOMPARE(map.controller.selectedVolume(), 3);
    }

    // The rows cover the sources of the card: the plan's course if there is one, else the
    // curriculum's next lesson. They also cover the two cards that are no course, one for a next
    // lesson that cannot be started and one for a course in another volume.
    void courseCard_data()
    {
        QTest::addColumn<QJsonObject>("plan");      // empty: no plan
        QTest::addColumn<QJsonObject>("lesson");    // changes to lesson (1, 1, 3)
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cta");
        QTest::addColumn<bool>("enabled");
        // In the expected texts character id n appears as code point 0x4E00 + n. Id 9 is the third
        // character of lesson (1, 1, 3), whose ids are 7, 8 and 9.
        const QString third = QString(QChar(0x4E00 + 9));
        // The volume names 9 as the next character, but the plan has nothing done yet, so the
        // button starts at 7: the plan's progress wins over the curriculum's.
        QTest::newRow("today's lesson from its start")
            << planFor(1, 1, 3) << QJsonObject{} << "course" << QStringLiteral("开始学“%1”").arg(QChar(0x4E00 + 7)) << true;
        QTest::newRow("today's lesson all done") << planFor(1, 1, 3, {7, 8, 9}) << QJsonObject{} << "course" << "今日课程已完成" << false;
        QTest::newRow("the next lesson without a plan, brackets")
            << QJsonObject() << QJsonObject{{"learnedCount", 2}} << "course" << QStringLiteral("从「%1」继续").arg(third) << true;
        // The curriculum contradicts itself here by naming a locked lesson as the next one, and
        // the card reports incomplete data instead of offering a button.
        QTest::newRow("the next lesson locked") << QJsonObject() << QJsonObject{{"locked", true}} << "incomplete" << QString() << false;
        QTest::newRow("today's lesson in another volume") << planFor(2, 1, 1) << QJsonObject{} << "elsewhere" << QString() << true;
    }
    void courseCard()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(QJsonObject, lesson);
        QFETCH(QString, kind);
        QFETCH(QString, cta);
        QFETCH(bool, enabled);
        Map map;
        QJsonObject volume = volumeJson(ServicesEnv::childId, 1);
        volume.insert("globalNextLesson", ref(1, 1, 3));
        volume.insert("globalNextCharId", 9);
        setLesson(volume, 1, 3, lesson);
        map.setVolume(1, volume);
        // An empty object means the row has no plan, so the default route is left to answer.
        if (!plan.isEmpty())
            map.servePlan(plan);
        QVERIFY(map.open());
        if (kind == "elsewhere") {
            // The map opens on the plan's volume; the card there is the course. From volume 1,
            // the card sends the child back.
            QCOMPARE(map.controller.selectedVolume(), 2);
            QVERIFY(await(map.controller.loadVolume(1)));
        }
        const QVariantMap card = map.controller.courseCard();
        QCOMPARE(card.value("kind").toString(), kind);
        // Button and title are compared for a course card only; in the other rows the cta and
        // enabled columns are mere fillers.
        if (kind == "course") {
            QCOMPARE(card.value("cta").toString(), cta);
            QCOMPARE(card.value("ctaEnabled").toBool(), enabled);
            QCOMPARE(card.value("title").toString(), "第1册 · 第1单元 · 第3课");
        }
        if (kind == "elsewhere")
            QCOMPARE(card.value("text").toString(), "当前课在第2册 · 第1单元 · 第1课");
        if (kind == "incomplete")
            QCOMPARE(card.value("text").toString(), "当前课进度数据不完整，本课未启动。请下拉重新加载。");
    }

    // Once today's lesson is done the map offers nothing the learn hub refuses: every entry it
    // leaves enabled opens a hub that loads, and a lesson that is not today's says when it opens.
    void noEntryTheHubRefuses_data()
    {
        QTest::addColumn<QJsonArray>("done");       // today's lesson (1, 1, 1) as the plan has it
        QTest::addColumn<QJsonObject>("first");     // lesson (1, 1, 1) as the curriculum has it
        QTest::addColumn<QJsonObject>("second");    // lesson (1, 1, 2)
        QTest::addColumn<QJsonObject>("globalNext");
        QTest::addColumn<QString>("nextText");      // the course card's line, "" for none
        QTest::addColumn<QString>("secondLabel");
        QTest::addColumn<QString>("secondWait");    // the second lesson's sheet, "" when it offers an entry
        const QJsonObject learned{{"completed", true}, {"learnedCount", 3}};
        // Plan and curriculum agree that the lesson is finished. The next lesson is unlocked but
        // belongs to tomorrow, so its sheet gives a waiting text in place of an entry.
        QTest::newRow("today's lesson done") << QJsonArray{1, 2, 3} << learned << QJsonObject{} << ref(1, 1, 2)
                                             << "明天开始学第1册 · 第1单元 · 第2课" << "明天学"
                                             << "今天的课学完啦，这一课明天开始学。";
        // The plan has all three characters while the curriculum still counts two and names the
        // same lesson as next. The map must not announce a next lesson yet, and the second one is
        // plainly locked, with no waiting text.
        QTest::newRow("done here, answers on their way")
            << QJsonArray{1, 2, 3} << QJsonObject{{"learnedCount", 2}} << QJsonObject{{"locked", true}} << ref(1, 1, 1)
            << "" << "锁定" << "";
        // One of three characters is done. The second lesson is unlocked in the curriculum, but
        // its sheet sends the child back to today's lesson first.
        QTest::newRow("today's lesson under way, the next one open")
            << QJsonArray{1} << QJsonObject{{"learnedCount", 1}} << QJsonObject{} << ref(1, 1, 1) << "" << "已解锁"
            << "先学完今天的第1册 · 第1单元 · 第1课，再来学这一课。";
    }
    void noEntryTheHubRefuses()
    {
        QFETCH(QJsonArray, done);
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, second);
        QFETCH(QJsonObject, globalNext);
        QFETCH(QString, nextText);
        QFETCH(QString, secondLabel);
        QFETCH(QString, secondWait);
        Map map;
        QJsonObject volume = volumeJson(ServicesEnv::childId, 1);
        setLesson(volume, 1, 1, first);
        setLesson(volume, 1, 2, second);
        // Locking lessons 3 to 10 leaves only the first two as possible entries in this unit, so
        // the loop over the sheets tests just the cases the row sets up.
        for (int lesson = 3; lesson <= 10; ++lesson)
            setLesson(volume, 1, lesson, QJsonObject{{"locked", true}});
        volume.insert("globalNextLesson", globalNext);
        volume.insert("globalNextCharId", firstCharId(1, 1, globalNext.value("lesson").toInt()));
        map.setVolume(1, volume);
        map.servePlan(planFor(1, 1, 1, done));
        QVERIFY(map.open());

        const QVariantMap card = map.controller.courseCard();
        QCOMPARE(card.value("kind").toString(), "course");
        QCOMPARE(card.value("nextText").toString(), nextText);
        // The list counts from zero and lessons from one, so index 1 is lesson 2.
        const QVariantMap second2 = map.controller.unitCard().value("lessons").toList().at(1).toMap();
        QCOMPARE(second2.value("stateLabel").toString(), secondLabel);
        const QVariantMap sheet = map.controller.lessonSheet(1, 2);
        QCOMPARE(sheet.value("waitText").toString(), secondWait);
        if (!secondWait.isEmpty())
            QVERIFY(!sheet.contains("action"));

        // Whatever the map still offers opens: the course card and every sheet's entry.
        QStringList offered;
        // A disabled button must also do nothing when its slot is called directly. Since no error
        // may appear either, that branch waits out the full five seconds of navigation().
        if (card.value("ctaEnabled").toBool())
            offered << map.navigation([&] { map.controller.openGlobalNext(); });
        else
            QCOMPARE(map.navigation([&] { map.controller.openGlobalNext(); }), QString());
        for (int lesson = 1; lesson <= 10; ++lesson) {
            const QVariantMap entry = map.controller.lessonSheet(1, lesson);
            if (entry.contains("action") && entry.value("actionEnabled").toBool())
                offered << map.navigation([&] { map.controller.openLessonFromSheet(1, lesson); });
        }
        // Checked after every entry has been tried, so an attempt that left a refusal on the map
        // fails here.
        QCOMPARE(map.controller.error(), QString());
        for (const QString &location : std::as_const(offered)) {
            QVERIFY(!location.isEmpty());
            if (!location.startsWith("/learn?"))
                continue; // a review goes straight into the session
            const QUrl url(location);
            // A new hub for each location, on the map's own scope, so it judges the entry by the
            // same server replies and store as the map did.
            LearnHubController hub;
            hub.setScope(&map.scope);
            hub.setUserId(ServicesEnv::userId);
            hub.setChildId(ServicesEnv::childId);
            hub.setSelectionValue(QVariant::fromValue(*CurriculumLessonSelection::fromQuery(QUrlQuery(url))));
            hub.componentComplete();
            QVERIFY(QTest::qWaitFor([&] { return !hub.loading(); }, 10000));
            // The location goes into the message because several entries are tried in one row.
            QVERIFY2(hub.error().isEmpty(), qPrintable(location + ": " + hub.error()));
        }
    }

    // From another volume, "返回当前课" of a lesson done today shows that lesson's card (with the
    // day the next one opens) and stops there, refusing nothing.
    void backToTodaysLessonDoneInAnotherVolume()
    {
        Map map;
        QJsonObject second = volumeJson(ServicesEnv::childId, 2);
        setLesson(second, 1, 1, QJsonObject{{"completed", true}, {"learnedCount", 3}});
        second.insert("globalNextLesson", ref(2, 1, 2));
        second.insert("globalNextCharId", firstCharId(2, 1, 2));
        map.setVolume(2, second);
        // All three ids of lesson (2, 1, 1) are passed as done, which makes today's lesson
        // finished in the plan as well as in the curriculum.
        const int first = firstCharId(2, 1, 1);
        map.servePlan(planFor(2, 1, 1, {first, first + 1, first + 2}));
        QVERIFY(map.open());
        QVERIFY(await(map.controller.loadVolume(1)));
        QCOMPARE(map.controller.courseCard().value("kind").toString(), "elsewhere");
        // Neither a location nor an error is expected, so the empty result comes only after the
        // full wait; the checks below tell this from a refusal.
        QCOMPARE(map.navigation([&] { map.controller.openGlobalNext(); }), QString());
        QTRY_COMPARE(map.controller.selectedVolume(), 2);
        QCOMPARE(map.controller.error(), QString());
        const QVariantMap card = map.controller.courseCard();
        QCOMPARE(card.value("kind").toString(), "course");
        QCOMPARE(card.value("nextText").toString(), "明天开始学第2册 · 第1单元 · 第2课");
        QVERIFY(!card.value("ctaEnabled").toBool());
    }

    // After a day of use the map opens without the server on the kept volume, plan, records and
    // figures, with the offline course notice, and offers today's lesson.
    void withoutTheServer()
    {
        Map map;
        map.servePlan(planFor(1, 1, 3, {7}));
        map.overview(5, 3, 2);
        // This online visit fills the store. The second page shares nothing else with the first,
        // so whatever it shows must come from there.
        QVERIFY(map.open());
        // With the server there is no notice, so the one expected below belongs to the offline
        // visit.
        QCOMPARE(map.controller.notice(), QString());

        // Same store, but a client that cannot reach the server.
        AppScope offline(AppScope::Overrides{map.env.offline.get(), map.env.store.store.get(), nullptr});
        GrowthMapController page;
        page.setScope(&offline);
        page.setUserId(ServicesEnv::userId);
        page.setChildId(ServicesEnv::childId);
        QSignalSpy loaded(&page, &GrowthMapController::loaded);
        page.componentComplete();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.notice(), "当前使用离线课程：网络错误，请稍后重试");
        // overview() takes stars first, the line shows learned characters first: 5, 3, 2 becomes 3
        // learned, 5 stars, 2 days.
        QCOMPARE(page.statsLine(), "已识字 3 字  ·  星星 5 颗  ·  连续 2 天");
        const QVariantMap card = page.courseCard();
        QCOMPARE(card.value("kind").toString(), "course");
        QCOMPARE(card.value("title").toString(), "第1册 · 第1单元 · 第3课");
        // The kept plan has only character 7 of 7, 8, 9 done, so there is still something to learn
        // and the button stays enabled.
        QVERIFY(card.value("ctaEnabled").toBool());
    }

    void lessonSheets()
    {
        Map map;
        QJsonObject volume = volumeJson(ServicesEnv::childId, 1);
        setLesson(volume, 1, 1, QJsonObject{{"completed", true}, {"learnedCount", 3}});
        // The lesson's characters are 4, 5 and 6. With one learned and 5 named as next, the entry
        // must start at 5 and not at the beginning.
        setLesson(volume, 1, 2, QJsonObject{{"learnedCount", 1}, {"nextCharId", 5}});
        setLesson(volume, 1, 4, QJsonObject{{"locked", true}});
        map.setVolume(1, volume);
        QVERIFY(map.open());

        QVariantMap sheet = map.controller.lessonSheet(1, 1);
        QCOMPARE(sheet.value("action").toString(), "复习本课");
        // A review starts at the lesson's first character, here 1, whatever has been learned.
        QCOMPARE(map.navigation([&] { map.controller.openLessonFromSheet(1, 1); }),
                 learnAt(1, 1, 1, 1, true));

        sheet = map.controller.lessonSheet(1, 2);
        QCOMPARE(sheet.value("action").toString(), "进入本课");
        QVERIFY(sheet.value("actionEnabled").toBool());
        QCOMPARE(map.navigation([&] { map.controller.openLessonFromSheet(1, 2); }),
                 learnAt(1, 1, 2, 5));

        sheet = map.controller.lessonSheet(1, 4);
        QVERIFY(sheet.value("locked").toBool());
        QCOMPARE(sheet.value("lockedText").toString(), "完成前一课后解锁，本课字单先可查看不可进入。");
        // A locked lesson still has a sheet to look at; only the action is missing.
        QVERIFY(!sheet.contains("action"));
    }

    // Figures beyond the int range show as its largest value, never wrapped round to below zero.
    void hugeStatisticsNeverShowNegative()
    {
        Map map;
        // Replaces the zeros set by the fixture. The first value is one above the int range, and
        // 1e300 is beyond 64-bit integers too, so the limit has to be applied while the figure is
        // still a double.
        map.env.routes->set("GET", "/stats/overview",
                            ScriptedReply::ok(QJsonObject{{"totalStars", 2147483648.0}, {"totalLearned", 3e9}, {"studyStreak", 1e300}}));
        QVERIFY(map.open());
        QCOMPARE(map.controller.statsLine(), "已识字 2147483647 字  ·  星星 2147483647 颗  ·  连续 2147483647 天");
        // An oversized figure is cut down, not treated as incomplete data, so no notice appears.
        QCOMPARE(map.controller.notice(), QString());
    }

    // The prefix says which part of the map failed and the rest says why: a negative or absent
    // figure is incomplete data, an error reply is a failed read.
    void incompleteStatisticsAreANotice_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::newRow("a negative total")
            << ScriptedReply::ok(QJsonObject{{"totalStars", 3}, {"totalLearned", -1}, {"studyStreak", 0}})
            << "成长统计加载失败：学习统计数据不完整";
        QTest::newRow("a missing figure") << ScriptedReply::ok(QJsonObject{{"totalStars", 3}, {"totalLearned", 1}})
                                          << "成长统计加载失败：学习统计数据不完整";
        QTest::newRow("a failed read") << ScriptedReply::envelope(500, false) << "成长统计加载失败：学习总览加载失败";
    }
    void incompleteStatisticsAreANotice()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, notice);
        Map map;
        map.env.routes->set("GET", "/stats/overview", reply);
        QVERIFY(map.open());
        // No line at all rather than one with gaps, while the volume below stays usable.
        QCOMPARE(map.controller.statsLine(), QString());
        QCOMPARE(map.controller.notice(), notice);
        QVERIFY(map.controller.hasVolume());
    }

    void continuingRefusesWhatDoesNotAgree_data()
    {
        QTest::addColumn<QJsonObject>("volumeChanges");
        QTest::addColumn<QJsonObject>("lessonChanges");
        QTest::addColumn<QString>("outcome"); // a location, or the refusal
        // Lesson (1, 1, 3) holds 7, 8 and 9, so 8 is accepted and becomes the start.
        QTest::newRow("goes to the hub at the next character")
            << QJsonObject{{"globalNextLesson", ref(1, 1, 3)}, {"globalNextCharId", 8}} << QJsonObject{}
            << learnAt(1, 1, 3, 8);
        // The character is valid here, so the lock alone causes the refusal.
        QTest::newRow("the next lesson is locked")
            << QJsonObject{{"globalNextLesson", ref(1, 1, 3)}, {"globalNextCharId", 8}} << QJsonObject{{"locked", true}}
            << "目标课已锁定，已停留地图";
        // 40 lies outside 7 to 9. An absent id, as in the next row, is refused with the same text.
        QTest::newRow("the next character is not in the lesson")
            << QJsonObject{{"globalNextLesson", ref(1, 1, 3)}, {"globalNextCharId", 40}} << QJsonObject{}
            << "续学字未获目标课确认，已停留地图";
        QTest::newRow("no next character")
            << QJsonObject{{"globalNextLesson", ref(1, 1, 3)}} << QJsonObject{} << "续学字未获目标课确认，已停留地图";
    }
    void continuingRefusesWhatDoesNotAgree()
    {
        QFETCH(QJsonObject, volumeChanges);
        QFETCH(QJsonObject, lessonChanges);
        QFETCH(QString, outcome);
        Map map;
        QJsonObject volume = volumeJson(ServicesEnv::childId, 1);
        for (auto it = volumeChanges.begin(); it != volumeChanges.end(); ++it)
            volume.insert(it.key(), it.value());
        setLesson(volume, 1, 3, lessonChanges);
        map.setVolume(1, volume);
        QVERIFY(map.open());
        const QString went = map.navigation([&] { map.controller.openGlobalNext(); });
        // Locations begin with a slash and refusals do not, which lets one column hold either.
        if (outcome.startsWith('/')) {
            QCOMPARE(went, outcome);
        } else {
            QCOMPARE(went, QString());
            QCOMPARE(map.controller.error(), outcome);
        }
    }

    void continuingFromAnotherVolumeNeedsItsConfirmation()
    {
        Map map;
        QJsonObject first = volumeJson(ServicesEnv::childId, 1);
        // No plan is served, so this pointer into volume 2 is what makes the map open there.
        first.insert("globalNextLesson", ref(2, 1, 1));
        first.insert("globalNextCharId", 301);
        map.setVolume(1, first);
        // Volume 2 names another lesson as the next one.
        QJsonObject second = volumeJson(ServicesEnv::childId, 2);
        second.insert("globalNextLesson", ref(2, 1, 2));
        second.insert("globalNextCharId", 304);
        map.setVolume(2, second);
        QVERIFY(map.open());
        QCOMPARE(map.controller.selectedVolume(), 2);
        QVERIFY(await(map.controller.loadVolume(1)));
        // From volume 1 the map first switches to volume 2, then compares the two answers. Volume
        // 1 says (2, 1, 1) and volume 2 says (2, 1, 2), so it refuses, but the switch itself
        // stands.
        QCOMPARE(map.navigation([&] { map.controller.openGlobalNext(); }), QString());
        QCOMPARE(map.controller.error(), "当前课坐标未获服务端确认，已停留地图");
        QCOMPARE(map.controller.selectedVolume(), 2);

        // Once both volumes agree, the child goes on there.
        second.insert("globalNextLesson", ref(2, 1, 1));
        second.insert("globalNextCharId", 301);
        map.setVolume(2, second);
        QVERIFY(await(map.controller.loadVolume(1)));
        QCOMPARE(map.navigation([&] { map.controller.openGlobalNext(); }), learnAt(2, 1, 1, 301));

        // A volume answered with the wrong number: the switch refuses and says so.
        map.setVolume(2, first);
        QVERIFY(await(map.controller.loadVolume(1)));
        QCOMPARE(map.navigation([&] { map.controller.openGlobalNext(); }), QString());
        QCOMPARE(map.controller.error(), "课程数据无效：课程响应与当前孩子或册次不一致");
        QCOMPARE(map.controller.selectedVolume(), 1);
    }
};

// Runs without a GUI application; the core event loop is enough for the signal spies and timed
// waits.
QTEST_GUILESS_MAIN(TestGrowthMap)
#include "tst_growth_map.moc"
