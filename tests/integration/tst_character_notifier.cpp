// The learning-session state against the scriptable HTTPS server: today's new and review
// characters, curriculum lessons checked against today's plan, reports back to the plan, and
// tickets that drop every result of a load overtaken by another load or a change of child.

#include "state/character_notifier.h"
#include "support/services_fixture.h"

#include <QJsonArray>
#include <QTest>
#include <atomic>

using namespace mt;
using namespace mt::test;

namespace {

const QString kToday = QStringLiteral("2026-05-01");

// Fixes volume 1 and unit 1, so tests vary just the lesson number and review mode; startCharId
// keeps its default.
CurriculumLessonSelection lesson(int number, bool review = false)
{
    CurriculumLessonSelection s;
    s.volume = 1;
    s.unit = 1;
    s.lesson = number;
    s.review = review;
    return s;
}

// Keeps the order of the input, so comparing the result with a list checks both the members and
// their sequence.
QList<qint64> idsOf(const QList<Character> &characters)
{
    QList<qint64> ids;
    for (const Character &c : characters)
        ids.append(c.id);
    return ids;
}

// Builds on planJson for child ServicesEnv::childId and replaces completedNewCharIds with
// completedNew. Passing {1} therefore gives a plan whose first new character is already done, and
// {} gives an untouched one.
QJsonObject planWith(const QJsonArray &completedNew, const QString &planId = QStringLiteral("plan-1"),
                     bool withReview = true)
{
    // The date is taken at the time of the call, because the plan has to be the plan of the day
    // the test runs on.
    QJsonObject plan = planJson(ServicesEnv::childId, QDate::currentDate().toString(Qt::ISODate), 1, planId);
    plan.insert("completedNewCharIds", completedNew);
    if (!withReview) {
        // toArray() returns a copy, so the shortened array must be inserted back below or the plan
        // would keep its tasks. Removing the last entry relies on planJson putting the review task
        // at the end.
        QJsonArray tasks = plan.value("tasks").toArray();
        tasks.removeLast();
        plan.insert("tasks", tasks);
    }
    return plan;
}

// The server of one test: today's plan, the first lessons' characters and volume 1.
struct NotifierEnv : ServicesEnv {
    // Sets up answers with which a load succeeds. A test that needs another answer sets the same
    // method and path again before it starts the load.
    NotifierEnv()
    {
        routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith({})));
        routes->set("GET", "/curriculum/lessons", ScriptedReply::ok(volumeJson(childId)));
        // One missing character fails a whole load, so each id a lesson under test may ask for
        // needs a route here.
        for (int id = 1; id <= 9; ++id)
            routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
        for (int id : {31, 32})
            routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
    }

    // The notifier and its three services hold the raw client pointer of this environment, so the
    // environment must outlive them. Tests get this by declaring env before state, since locals
    // are destroyed in reverse order.
    std::unique_ptr<CharacterNotifier> notifier()
    {
        return std::make_unique<CharacterNotifier>(client.get(), CharacterApi(client.get(), storage()),
                                                   CurriculumApi(client.get(), storage()),
                                                   DailyPlanApi(client.get(), storage()));
    }
};

} // namespace

// The class has no fields: a test that needs the server builds its own NotifierEnv, so routes,
// stored data and the selected child do not carry over. Qt Test runs a slot ending in _data first
// and then its namesake once for each row.
class TestCharacterNotifier : public QObject {
    Q_OBJECT

private slots:
    void dailyNewShowsWhatRemains();
    void planWithoutReviewTaskGivesAnEmptyList();
    void missingCharacterFailsTheLoad();
    void secondLoadWinsWhicheverAnswersLast();
    void childSwitchWhileThePlanLoadsChangesNothing();
    void curriculumLesson_data();
    void curriculumLesson();
    void reviewLessonHasNoPlan();
    void reportAfterAnotherPlanLoadedIsDropped();
    void resultsFoldIntoThePlan();
    void orderedSubset_data();
    void orderedSubset();
    void lessonOrder();
};

// Loads a plan with new characters 1, 2 and 3 of which 1 is completed, and checks that the list to
// learn and the list of the plan are kept apart.
void TestCharacterNotifier::dailyNewShowsWhatRemains()
{
    NotifierEnv env;
    env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith({1})));
    auto state = env.notifier();
    // A notifier reports loading before any load was started. The child switch test relies on this
    // to see that a dropped load wrote nothing.
    QCOMPARE(state->status(), CharacterNotifier::Status::loading);
    await(state->loadDailyNew(ServicesEnv::userId));
    QCOMPARE(state->status(), CharacterNotifier::Status::data);
    // The completed character is taken out here: 1, 2, 3 without 1 leaves 2, 3.
    QCOMPARE(idsOf(state->characters()), (QList<qint64>{2, 3}));
    // The plan's own list still holds the completed character, so progress within the plan can be
    // told from it.
    QCOMPARE(idsOf(state->planCharacters()), (QList<qint64>{1, 2, 3}));
    QCOMPARE(state->currentTaskId(), QStringLiteral("learn"));
    QCOMPARE(state->currentTask()->taskId, QStringLiteral("learn"));
    QCOMPARE(state->requestUserId(), ServicesEnv::userId);
    QCOMPARE(state->requestChildId(), qint64(ServicesEnv::childId));
}

// A plan without a review task is a normal day, not a failure: the load ends in data with an empty
// list and no task id, and the plan itself is still kept.
void TestCharacterNotifier::planWithoutReviewTaskGivesAnEmptyList()
{
    NotifierEnv env;
    env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith({}, "plan-1", false)));
    auto state = env.notifier();
    await(state->loadReview(ServicesEnv::userId));
    QCOMPARE(state->status(), CharacterNotifier::Status::data);
    QVERIFY(state->characters().isEmpty());
    QVERIFY(!state->currentTaskId());
    QCOMPARE(state->currentPlan()->planId, QStringLiteral("plan-1"));
}

// Two of the three characters load and one is answered with 404. The result is all or nothing: no
// shortened lesson is shown.
void TestCharacterNotifier::missingCharacterFailsTheLoad()
{
    NotifierEnv env;
    env.routes->set("GET", "/characters/2",
                    ScriptedReply::envelope(404, false, {}, QStringLiteral("NOT_FOUND"), QStringLiteral("汉字不存在")));
    auto state = env.notifier();
    await(state->loadDailyNew(ServicesEnv::userId));
    QCOMPARE(state->status(), CharacterNotifier::Status::error);
    // The message is the notifier's own text for an incomplete lesson, not the one the server sent
    // for the single character.
    QCOMPARE(state->errorMessage(), QStringLiteral("本课汉字详情没有完整加载"));
    // The plan request itself succeeded, yet its plan is not published, because the load it
    // belongs to failed.
    QVERIFY(!state->currentPlan());
}

// Overlaps two loads twice, once with a late success and once with a late failure of the first
// load. In both cases the load started last decides the state, whatever the order of the answers.
void TestCharacterNotifier::secondLoadWinsWhicheverAnswersLast()
{
    NotifierEnv env;
    // The first plan request answers late with plan-A, the second at once with plan-B.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The lambda captures its own copy of the shared pointer to the routes, so it can pass on all
    // requests other than those for the plan.
    auto routes = env.routes;
    env.server.setHandler([routes, calls](const ReceivedRequest &request) {
        if (request.path.endsWith(QLatin1String("/daily-plans/current"))) {
            // The counter is read before it is raised. Request one sees 0, takes plan-A and leaves
            // 1, so the check below adds the delay; request two sees 1, takes plan-B, leaves 2 and
            // is answered at once.
            ScriptedReply reply = ScriptedReply::ok(planWith({}, (*calls)++ == 0 ? "plan-A" : "plan-B"));
            if (*calls == 1)
                reply.delayMs = 600;
            return reply;
        }
        return routes->answer(request);
    });
    auto state = env.notifier();
    auto first = state->loadDailyNew(ServicesEnv::userId);
    // The second load must not start before the server has counted the first request. Otherwise
    // the two could arrive in the other order and swap their plans.
    QTRY_COMPARE(calls->load(), 1);
    auto second = state->loadDailyNew(ServicesEnv::userId);
    // The second load is awaited first, while the first one is still held back by its 600 ms
    // delay, so plan-B is already in place when plan-A arrives.
    await(std::move(second));
    QCOMPARE(state->currentPlan()->planId, QStringLiteral("plan-B"));
    // Now the late plan-A has been received and handled; the checks below would fail if it had
    // replaced plan-B.
    await(std::move(first));
    QCOMPARE(state->currentPlan()->planId, QStringLiteral("plan-B"));
    QCOMPARE(state->status(), CharacterNotifier::Status::data);
    // Two loads were started on this notifier, so the serial is 2; the late answer does not change
    // it.
    QCOMPARE(state->requestSerial(), 2);

    // A first load that fails late leaves the second one's data too.
    calls->store(0);
    env.server.setHandler([routes, calls](const ReceivedRequest &request) {
        // The counter stands after the path check, so requests for characters do not raise it.
        // Plan request one gets the late 500; later ones fall through to the default route.
        if (request.path.endsWith(QLatin1String("/daily-plans/current")) && (*calls)++ == 0) {
            ScriptedReply reply = ScriptedReply::envelope(500, false, {}, QStringLiteral("ERR"), QStringLiteral("坏了"));
            reply.delayMs = 600;
            return reply;
        }
        return routes->answer(request);
    });
    auto failing = state->loadDailyNew(ServicesEnv::userId);
    QTRY_COMPARE(calls->load(), 1);
    auto winning = state->loadDailyNew(ServicesEnv::userId);
    await(std::move(winning));
    // The failure comes in after the winning load has finished, so an error written by it would
    // show in the status below.
    await(std::move(failing));
    QCOMPARE(state->status(), CharacterNotifier::Status::data);
}

// Results belong to the child selected when the load began. Once the client has another child, the
// answer is dropped as a whole: no plan, no characters and no error.
void TestCharacterNotifier::childSwitchWhileThePlanLoadsChangesNothing()
{
    NotifierEnv env;
    ScriptedReply slow = ScriptedReply::ok(planWith({}));
    slow.delayMs = 500;
    env.routes->set("GET", "/daily-plans/current", slow);
    auto state = env.notifier();
    auto load = state->loadDailyNew(ServicesEnv::userId);
    // The answer takes 500 ms. Waiting 100 ms lets the request go out for the old child and leaves
    // about 400 ms in which the switch happens before the answer.
    QTest::qWait(100);
    env.client->setChildId(8);
    await(std::move(load));
    // The status is still the one from before the load, so the dropped load has reported neither
    // data nor an error.
    QCOMPARE(state->status(), CharacterNotifier::Status::loading);
    QVERIFY(!state->currentPlan());
    QVERIFY(state->planCharacters().isEmpty());
}

void TestCharacterNotifier::curriculumLesson_data()
{
    QTest::addColumn<int>("lessonNumber");
    QTest::addColumn<QJsonArray>("completed");
    // An empty error means that the lesson opens. Rows with an error end early in the test, so
    // their startIndex is never compared.
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("startIndex");

    QTest::newRow("today's lesson from the start") << 1 << QJsonArray{} << QString() << 0;
    // Of 1, 2, 3 the first is done, so learning starts at index 1, the first character not
    // completed.
    QTest::newRow("first character done: starts at the second") << 1 << QJsonArray{1} << QString() << 1;
    // The plan was made for lesson 1, so choosing lesson 2 is refused unless it is opened for
    // review.
    QTest::newRow("not today's lesson") << 2 << QJsonArray{} << "所选课次与当前计划或版本不一致" << 0;
    // With 1, 2 and 3 all completed there is no index left to start from, so the load fails with a
    // message instead of opening the lesson.
    QTest::newRow("nothing remains") << 1 << QJsonArray{1, 2, 3} << "当前课次已完成" << 0;
}

// Loads the chosen lesson and holds it against today's plan. On a mismatch or a finished lesson no
// session is created.
void TestCharacterNotifier::curriculumLesson()
{
    QFETCH(int, lessonNumber);
    QFETCH(QJsonArray, completed);
    QFETCH(QString, error);
    QFETCH(int, startIndex);

    NotifierEnv env;
    env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith(completed)));
    auto state = env.notifier();
    await(state->loadCurriculumLesson(lesson(lessonNumber), ServicesEnv::userId));
    if (!error.isEmpty()) {
        QCOMPARE(state->status(), CharacterNotifier::Status::error);
        QCOMPARE(state->errorMessage(), error);
        QVERIFY(!state->curriculumSession());
        return;
    }
    QCOMPARE(state->status(), CharacterNotifier::Status::data);
    // Unlike loadDailyNew, which leaves completed characters out, a lesson keeps all three and
    // marks progress through startIndex.
    QCOMPARE(idsOf(state->characters()), (QList<qint64>{1, 2, 3}));
    QCOMPARE(state->curriculumSession()->startIndex, startIndex);
    QVERIFY(!state->curriculumSession()->lessonCompleted);
    QCOMPARE(state->currentTaskId(), QStringLiteral("learn"));
    QCOMPARE(idsOf(state->planCharacters()), (QList<qint64>{1, 2, 3}));
    // Comparing with lesson 1 is right for each row that gets here, because the one row with
    // lesson 2 ends in the error branch.
    QCOMPARE(state->curriculumSelection(), lesson(1));
}

void TestCharacterNotifier::reviewLessonHasNoPlan()
{
    NotifierEnv env;
    auto state = env.notifier();
    // Lesson 2 is refused in normal mode because it is not today's lesson. It opens here only
    // because review mode skips the check against the plan.
    await(state->loadCurriculumLesson(lesson(2, true), ServicesEnv::userId));
    QCOMPARE(state->status(), CharacterNotifier::Status::data);
    QCOMPARE(state->characters().size(), 3);
    QVERIFY(!state->currentPlan());
    QVERIFY(!state->currentTaskId());
    QVERIFY(state->planCharacters().isEmpty());
    // Nothing asks for today's plan in review mode.
    for (const ReceivedRequest &r : env.server.requests())
        QVERIFY(!r.path.endsWith(QLatin1String("/daily-plans/current")));
}

// A report belongs to the plan that was current when it was sent. If another plan is loaded before
// the answer comes, the answer must not bring the old plan back.
void TestCharacterNotifier::reportAfterAnotherPlanLoadedIsDropped()
{
    NotifierEnv env;
    auto state = env.notifier();
    await(state->loadDailyNew(ServicesEnv::userId));
    QCOMPARE(state->currentPlan()->planId, QStringLiteral("plan-1"));

    ScriptedReply slow = ScriptedReply::json(200, planWith({1}));
    // The delay keeps the report open while the review load below runs and replaces the plan.
    slow.delayMs = 500;
    env.routes->set("POST", "/daily-plans/complete", slow);
    // Started without waiting, so it is tied to plan-1, which is still the current plan at this
    // point.
    auto report = state->completeCurrentChar(1);
    env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWith({}, "plan-2")));
    // A load of another kind is enough to make the report outdated, since it puts plan-2 in place
    // of plan-1.
    await(state->loadReview(ServicesEnv::userId));
    // The server did accept the report and returned a plan, yet the caller gets nothing, because
    // that plan is no longer the current one.
    QCOMPARE(await(std::move(report)), std::nullopt);
    QCOMPARE(state->currentPlan()->planId, QStringLiteral("plan-2"));
}

void TestCharacterNotifier::resultsFoldIntoThePlan()
{
    NotifierEnv env;
    auto state = env.notifier();
    // Nothing loaded yet: nothing to report or fold.
    QCOMPARE(await(state->completeCurrentChar(1)), std::nullopt);
    QCOMPARE(await(state->applyLearningResult(1, SyncResult{}, true)), std::nullopt);

    await(state->loadDailyNew(ServicesEnv::userId));
    SyncResult queued;
    // A result that was accepted for its target but is still waiting to be synchronised: the
    // character counts as done on this device before the server knows of it.
    queued.state = SyncState::pending;
    queued.targetAccepted = true;
    const std::optional<DailyPlan> plan = await(state->applyLearningResult(1, queued, true));
    QVERIFY(plan);
    // The plan handed back equals the one the notifier now holds, so a caller may use either.
    QCOMPARE(state->currentPlan(), plan);
    // The character is listed as pending on the device, which keeps it apart from completions the
    // server has confirmed.
    QVERIFY(plan->localPendingCompletedIds.contains(1));
}

// The ids are held against the lesson 5, 6, 7, 8. Gaps are allowed, so 5, 7 passes, but positions
// must rise from one id to the next, which rules out 7, 5 as well as 5, 5.
void TestCharacterNotifier::orderedSubset_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<bool>("subset");
    QTest::newRow("in order") << QList<qint64>{5, 7} << true;
    QTest::newRow("all three") << QList<qint64>{5, 6, 7} << true;
    QTest::newRow("out of order") << QList<qint64>{7, 5} << false;
    QTest::newRow("repeated") << QList<qint64>{5, 5} << false;
    // An empty list is refused, although in the mathematical sense it is a subset of any lesson.
    QTest::newRow("empty") << QList<qint64>{} << false;
    // These four ids are the whole lesson in its order and are still refused, while three ids
    // pass, so the length is limited as well.
    QTest::newRow("four ids") << QList<qint64>{5, 6, 7, 8} << false;
    QTest::newRow("missing id") << QList<qint64>{5, 9} << false;
}

void TestCharacterNotifier::orderedSubset()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, subset);
    QCOMPARE(isOrderedLessonSubset(ids, {5, 6, 7, 8}), subset);
}

// Checks the comparison functions on parsed data alone, without a server, so that each mismatch
// can be made by changing one value of a matching pair.
void TestCharacterNotifier::lessonOrder()
{
    const CurriculumVolume volume = CurriculumVolume::fromJson(volumeJson(ServicesEnv::childId));
    CurriculumLesson first = volume.lessonAt(1, 1);
    QCOMPARE(orderedCurriculumLessonIds(first), (QList<qint64>{1, 2, 3}));
    const DailyPlan plan = DailyPlan::fromJson(planWith({}));
    QVERIFY(planMatchesCurriculumLesson(first, plan, lesson(1), plan.tasks.first(), volume));

    // Two entries with the same order never match a plan.
    CurriculumLesson sameOrder = first;
    // With two equal order values there is no single correct sequence, so the result is an empty
    // optional rather than an arbitrary order.
    sameOrder.chars[1].curriculumOrder = sameOrder.chars[0].curriculumOrder;
    QCOMPARE(orderedCurriculumLessonIds(sameOrder), std::nullopt);
    QVERIFY(!planMatchesCurriculumLesson(sameOrder, plan, lesson(1), plan.tasks.first(), volume));

    // Another curriculum version.
    DailyPlan newer = plan;
    // Lesson, selection and task stay as they were in the match above, so the differing version
    // alone causes the refusal.
    newer.curriculumVersion = QStringLiteral("cur-2");
    QVERIFY(!planMatchesCurriculumLesson(first, newer, lesson(1), plan.tasks.first(), volume));
    // Reordered entries are taken by their curriculum order.
    CurriculumLesson reversed = first;
    // The array now reads 3, 2, 1 but its order values are unchanged, so sorting by them gives 1,
    // 2, 3 again.
    std::reverse(reversed.chars.begin(), reversed.chars.end());
    QCOMPARE(orderedCurriculumLessonIds(reversed), (QList<qint64>{1, 2, 3}));
}

// Provides a main() with a QCoreApplication and no GUI, so no display is needed. The .moc include
// below it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCharacterNotifier)
#include "tst_character_notifier.moc"
