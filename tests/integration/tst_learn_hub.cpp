// The learn hub against the scriptable HTTPS server: today's lesson and its characters, where the
// child goes on, a selection from the growth map checked against today's plan, and every failure
// ending in the same text with a way to try again.
#include "app/app_scope.h"
#include "presentation/learn/learn_hub_controller.h"
#include "support/services_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

// The machine's local calendar date as yyyy-MM-dd, read at each call. The plans below are stamped
// with it because the hub asks for the current plan.
QString today() { return QDate::currentDate().toString(Qt::ISODate); }

// A start of nullopt leaves the selection without a starting character, which the "no start
// character" row relies on.
CurriculumLessonSelection selectionOf(int volume, int unit, int lesson, std::optional<qint64> start, bool review = false)
{
    CurriculumLessonSelection s;
    s.volume = volume;
    s.unit = unit;
    s.lesson = lesson;
    s.startCharId = start;
    s.review = review;
    return s;
}

// A plan of course (1, 1, 1) whose learn task holds `ids`, with `done` already learned.
QJsonObject planWith(const QJsonArray &ids, const QJsonArray &done = {}, int childId = ServicesEnv::childId)
{
    QJsonObject plan = planJson(childId, today());
    QJsonArray tasks = plan.value("tasks").toArray();
    // toObject and toArray hand out copies, so the changed task has to go back into the array and
    // the array back into the plan. Without either step the plan would keep the ids that planJson
    // gave it.
    QJsonObject learn = tasks.at(0).toObject();
    learn.insert("charIds", ids);
    tasks.replace(0, learn);
    plan.insert("tasks", tasks);
    plan.insert("completedNewCharIds", done);
    return plan;
}

// A hub page on its own server, store and scope. The member order matters: the scope takes raw
// pointers into env, and the controller takes a pointer to the scope, so destruction in reverse
// order removes each user before what it uses.
struct Hub {
    ServicesEnv env;
    AppScope scope{AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr}};
    LearnHubController controller;

    Hub()
    {
        // The second argument is the pinyin, so character 2 reads "pin2". The continue pills and
        // the records kept for offline use are checked against these values.
        for (int id : {1, 2, 3, 4, 31, 32})
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id, "pin" + QString::number(id))));
        controller.setScope(&scope);
        controller.setUserId(ServicesEnv::userId);
        controller.setChildId(ServicesEnv::childId);
    }
    // Can be called again in the middle of a test, to change what the next plan request receives.
    void serve(const QJsonObject &plan) { env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(plan)); }
    // The selection has to be in place before componentComplete, which starts the load. True means
    // that loading ended within 10 seconds, not that it succeeded, so tests look at error()
    // afterwards.
    bool open(std::optional<CurriculumLessonSelection> selection = std::nullopt)
    {
        if (selection)
            controller.setSelectionValue(QVariant::fromValue(*selection));
        controller.componentComplete();
        return QTest::qWaitFor([this] { return !controller.loading(); }, 10000);
    }
    // The spy is attached before the call and read straight after it, so the navigation must be
    // emitted during startLesson itself. An empty string means that the page did not navigate.
    QString startTarget()
    {
        QSignalSpy spy(&controller, &LearnHubController::navigationRequested);
        controller.startLesson();
        return spy.isEmpty() ? QString() : spy.first().first().toString();
    }
};

} // namespace

// Three tests call the selection, location and column rules directly with values made by hand. The
// others each build a Hub, script its replies, load the page and read the texts it shows, so no
// server or store state passes from one row to the next.
class TestLearnHub : public QObject {
    Q_OBJECT

private slots:
    // The first character left is the first plan id missing from the done list: with ids 1, 2, 3
    // and 1 done it is 2. The rows from the review to the late start each change one field of the
    // matching row.
    void selectionAgainstThePlan_data()
    {
        QTest::addColumn<CurriculumLessonSelection>("selection");
        QTest::addColumn<QJsonArray>("done");
        QTest::addColumn<bool>("matches");
        QTest::newRow("today's lesson at the first character left") << selectionOf(1, 1, 1, 2) << QJsonArray{1} << true;
        QTest::newRow("a review never matches") << selectionOf(1, 1, 1, 2, true) << QJsonArray{1} << false;
        QTest::newRow("another lesson") << selectionOf(1, 1, 2, 2) << QJsonArray{1} << false;
        QTest::newRow("another unit") << selectionOf(1, 2, 1, 2) << QJsonArray{1} << false;
        QTest::newRow("no start character") << selectionOf(1, 1, 1, std::nullopt) << QJsonArray{1} << false;
        QTest::newRow("a start past the first left") << selectionOf(1, 1, 1, 3) << QJsonArray{1} << false;
        // With all three done there is no first character left, so even an id from the lesson
        // cannot match.
        QTest::newRow("nothing left") << selectionOf(1, 1, 1, 3) << QJsonArray{1, 2, 3} << false;
    }
    void selectionAgainstThePlan()
    {
        QFETCH(CurriculumLessonSelection, selection);
        QFETCH(QJsonArray, done);
        QFETCH(bool, matches);
        // planWith edits the task at index 0, so tasks.first() is the learn task whose ids the
        // selection is compared with.
        const DailyPlan plan = DailyPlan::fromJson(planWith({1, 2, 3}, done));
        QCOMPARE(hubSelectionMatchesPlan(selection, plan, plan.tasks.first()), matches);
    }

    // The first id becomes the start: ids 8 and 9 in course 1, 2, 3 give the same location as a
    // selection starting at 8. Without ids or without a course the plain session address is used.
    // A selection wins over both, even when it names another volume; whether it fits the plan is a
    // separate check.
    void startLocation()
    {
        DailyCourse course;
        course.volume = 1;
        course.unit = 2;
        course.lesson = 3;
        QCOMPARE(todayCourseLocation({8, 9}, course, std::nullopt), selectionOf(1, 2, 3, 8).location());
        QCOMPARE(todayCourseLocation({}, course, std::nullopt), "/learn/session");
        QCOMPARE(todayCourseLocation({8}, std::nullopt, std::nullopt), "/learn/session");
        const CurriculumLessonSelection chosen = selectionOf(2, 1, 1, 301);
        QCOMPARE(todayCourseLocation({8}, course, chosen), chosen.location());
    }

    void gridColumns()
    {
        // The pair holds the boundary from both sides: 519 still gives one column and 520 gives
        // three, with no step of two between them.
        QCOMPARE(LearnHubController::columnsForWidth(519), 1);
        QCOMPARE(LearnHubController::columnsForWidth(520), 3);
    }

    void todaysLessonHalfLearned()
    {
        Hub hub;
        hub.serve(planWith({1, 2, 3}, {1}));
        QVERIFY(hub.open());
        LearnHubController &c = hub.controller;
        QCOMPARE(c.error(), QString());
        QCOMPARE(c.courseLabel(), "第1册 · 第1单元 · 第1课");
        QCOMPARE(c.headline(), "本课固定 3 个字");
        // The review count comes from the plan's other content, which planWith leaves as planJson
        // built it.
        QCOMPARE(c.reviewPill(), "待复习 2");
        const QVariantList cards = c.characters();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0).toMap().value("stateLabel").toString(), "已学");
        QCOMPARE(cards.at(1).toMap().value("stateLabel").toString(), "待学");
        QCOMPARE(cards.at(1).toMap().value("words").toString(), "词一 · 词二");
        // The test data gives character n the code point 0x4E00 + n, so 2 is 0x4E02. Character 1
        // is learned and therefore has a card above but no pill here.
        QCOMPARE(c.continuePills(), (QStringList{QString(QChar(0x4E02)) + " · pin2", QString(QChar(0x4E03)) + " · pin3"}));
        QVERIFY(c.startEnabled());
        QCOMPARE(c.startLabel(), "开始本课学习");
        QCOMPARE(hub.startTarget(), selectionOf(1, 1, 1, 2).location());
    }

    void lessonAlreadyLearned()
    {
        Hub hub;
        hub.serve(planWith({1, 2, 3}, {1, 2, 3}));
        QVERIFY(hub.open());
        LearnHubController &c = hub.controller;
        QCOMPARE(c.headline(), "今天这课已经学完啦");
        QCOMPARE(c.subline(), "可以去成长地图继续复习或回看课程");
        QCOMPARE(c.continuePills(), QStringList{"本课三字都已完成"});
        QCOMPARE(c.startLabel(), "本课已完成");
        QVERIFY(!c.startEnabled());
        // Calls startLesson although the button is disabled, to prove that the controller itself
        // refuses and does not lean on the view.
        QCOMPARE(hub.startTarget(), QString());
    }

    // Two characters are accepted for showing but not for starting, while four already fail the
    // load in the next test.
    void twoCharactersLoadButCannotStart()
    {
        Hub hub;
        hub.serve(planWith({1, 2}));
        QVERIFY(hub.open());
        QCOMPARE(hub.controller.error(), QString());
        QCOMPARE(hub.controller.characters().size(), 2);
        QVERIFY(!hub.controller.startEnabled());
    }

    // An empty plan object stands for a server error, an empty path for no missing character, and
    // an invalid QVariant for no selection.
    void failuresShowOneText_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<QString>("missingCharacter");
        QTest::addColumn<QVariant>("selection");
        QTest::newRow("four characters") << planWith({1, 2, 3, 4}) << QString() << QVariant();
        QTest::newRow("a character that cannot be fetched") << planWith({1, 2, 3}) << "/characters/2" << QVariant();
        QTest::newRow("a selection past today's next character")
            << planWith({1, 2, 3}, {1}) << QString() << QVariant::fromValue(selectionOf(1, 1, 1, 3));
        QTest::newRow("a review selection") << planWith({1, 2, 3}) << QString()
                                            << QVariant::fromValue(selectionOf(1, 1, 1, 1, true));
        QTest::newRow("no plan at all") << QJsonObject() << QString() << QVariant();
    }
    void failuresShowOneText()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(QString, missingCharacter);
        QFETCH(QVariant, selection);
        Hub hub;
        if (plan.isEmpty())
            hub.env.routes->set("GET", "/daily-plans/current", ScriptedReply::envelope(500, false));
        else
            hub.serve(plan);
        // Comes after the Hub constructor, which has already served this character; the later
        // route replaces the good reply.
        if (!missingCharacter.isEmpty())
            hub.env.routes->set("GET", missingCharacter, ScriptedReply::envelope(404, false));
        if (selection.isValid())
            hub.controller.setSelectionValue(selection);
        QVERIFY(hub.open());
        QCOMPARE(hub.controller.error(), "今日课程加载失败，请稍后重试");
        // Loading again cannot make another lesson today's: the hub leads to the map instead.
        QCOMPARE(hub.controller.canRetry(), !selection.isValid());

        // Trying again after the server has mended things shows the lesson.
        hub.serve(planWith({1, 2, 3}));
        // Serves the missing character again too; otherwise that row would fail a second time.
        for (int id : {1, 2, 3})
            hub.env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
        // An invalid value clears the selection. Kept, it would fail again: a start at 3 is not
        // the first left when nothing is done, and a review does not match at all.
        hub.controller.setSelectionValue(QVariant());
        hub.controller.reload();
        // This wait can pass at once if loading is still false, so reload has to raise the flag
        // before it returns.
        QTRY_VERIFY(!hub.controller.loading());
        QCOMPARE(hub.controller.error(), QString());
        QCOMPARE(hub.controller.characters().size(), 3);
    }

    // After a day of use the hub opens today's lesson without the server, from the kept plan and
    // records, marked as kept; a device that kept nothing shows the hub's failure with its retry.
    void withoutTheServer_data()
    {
        QTest::addColumn<bool>("seenBefore");
        QTest::newRow("after a day of use") << true;
        QTest::newRow("on the first start") << false;
    }
    void withoutTheServer()
    {
        QFETCH(bool, seenBefore);
        Hub hub;
        hub.serve(planWith({1, 2, 3}, {1}));
        if (seenBefore) {
            QVERIFY(hub.open());
            QCOMPARE(hub.controller.error(), QString());
            QVERIFY(!hub.controller.offline());
        }
        // The second scope has a client without a server but shares the first one's store.
        // Whatever the new page shows must therefore have been kept by the earlier load.
        AppScope offline(AppScope::Overrides{hub.env.offline.get(), hub.env.store.store.get(), nullptr});
        LearnHubController page;
        page.setScope(&offline);
        page.setUserId(ServicesEnv::userId);
        page.setChildId(ServicesEnv::childId);
        page.componentComplete();
        QVERIFY(QTest::qWaitFor([&page] { return !page.loading(); }, 10000));
        if (!seenBefore) {
            QCOMPARE(page.error(), "今日课程加载失败，请稍后重试");
            // The offline mark belongs to kept content on screen, so a failed load without any
            // does not set it.
            QVERIFY(!page.offline());
            return;
        }
        QCOMPARE(page.error(), QString());
        QVERIFY(page.offline());
        QCOMPARE(page.characters().size(), 3);
        QCOMPARE(page.characters().at(1).toMap().value("pinyin").toString(), "pin2");
        QVERIFY(page.startEnabled());
    }

    // Here the selection names today's course and the first character left, so the load accepts it
    // and starting leads to its own location.
    void aMatchingSelectionStartsWhereItSays()
    {
        Hub hub;
        hub.serve(planWith({1, 2, 3}, {1}));
        const CurriculumLessonSelection chosen = selectionOf(1, 1, 1, 2);
        QVERIFY(hub.open(chosen));
        QCOMPARE(hub.controller.error(), QString());
        QCOMPARE(hub.startTarget(), chosen.location());
    }

    void anotherChildsLateAnswerIsDropped()
    {
        Hub hub;
        hub.env.routes->set("GET", "/daily-plans/current", delayed(ScriptedReply::ok(planWith({1, 2, 3}, {1})), 600));
        hub.controller.componentComplete();
        // Gives the first request time to leave while its reply, delayed by 600 ms, is still
        // outstanding.
        QTest::qWait(100);
        // The child changes while the first plan is on its way; the new child's plan has 2 done.
        hub.serve(planWith({1, 2, 3}, {1, 2}, ServicesEnv::childId + 1));
        hub.controller.setChildId(ServicesEnv::childId + 1);
        hub.env.client->setChildId(ServicesEnv::childId + 1);
        QTRY_VERIFY(!hub.controller.loading());
        // Waits past the 600 ms delay so that the old reply has had time to arrive. Had it been
        // applied, characters 2 and 3 would give two pills; the new child's plan leaves just
        // character 3.
        QTest::qWait(800);
        QCOMPARE(hub.controller.continuePills().size(), 1);
    }
};

// Runs the tests under QCoreApplication, since the controller needs an event loop but no window.
// The moc include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLearnHub)
#include "tst_learn_hub.moc"
