// The review page's list against the scriptable HTTPS server: today's review characters still to
// do, a missing character only shortening the list, and a failed load offering a retry.
#include "app/app_scope.h"
#include "presentation/review/review_controller.h"
#include "support/services_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace mt;
using namespace mt::test;

namespace {

// Builds a plan from the fixture's JSON, keeping just its first task so that the review task, if
// there is one, comes second. `reviewIds` sets the order of the review and `reviewed` marks which
// of those ids are already done.
QJsonObject planWithReview(const QJsonArray &reviewIds, const QJsonArray &reviewed = {})
{
    // Dated with the local day at the time of the call, so the plan is today's whenever the test
    // runs.
    QJsonObject plan = planJson(ServicesEnv::childId, QDate::currentDate().toString(Qt::ISODate));
    QJsonArray tasks{plan.value("tasks").toArray().at(0)};
    // An empty list leaves the review task out altogether instead of adding one with no
    // characters.
    if (!reviewIds.isEmpty())
        tasks.append(QJsonObject{{"taskId", "review"}, {"type", "review"}, {"charIds", reviewIds}});
    plan.insert("tasks", tasks);
    plan.insert("completedReviewCharIds", reviewed);
    return plan;
}

} // namespace

// Each test function builds its own ServicesEnv, so scripted replies set for one data row do not
// carry over to the next.
class TestReviewPage : public QObject {
    Q_OBJECT

private slots:
    void theList_data()
    {
        QTest::addColumn<QJsonArray>("reviewIds");
        QTest::addColumn<QJsonArray>("reviewed");
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("firstId");
        QTest::newRow("no review task") << QJsonArray{} << QJsonArray{} << "今天没有到期的字" << 0 << 0;
        QTest::newRow("every character reviewed") << QJsonArray{31, 32} << QJsonArray{31, 32} << "今天没有到期的字" << 0 << 0;
        // 99 has no scripted character reply, so two of the three remain. 32 stays first because
        // the task lists it first; sorting by id would put 31 there.
        QTest::newRow("one of three cannot be fetched") << QJsonArray{32, 99, 31} << QJsonArray{} << "2 个字需要复习" << 2 << 32;
        QTest::newRow("one reviewed, one left") << QJsonArray{31, 32} << QJsonArray{31} << "1 个字需要复习" << 1 << 32;
    }
    void theList()
    {
        QFETCH(QJsonArray, reviewIds);
        QFETCH(QJsonArray, reviewed);
        QFETCH(QString, countLine);
        QFETCH(int, chips);
        QFETCH(int, firstId);
        ServicesEnv env;
        // The plan may name other ids, but just these two get a character reply.
        for (int id : {31, 32})
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWithReview(reviewIds, reviewed)));
        // Declared after env and before the page: the scope holds raw pointers into env and the
        // page holds a pointer to the scope, so destruction has to run in the reverse order.
        AppScope scope(AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr});
        ReviewController page;
        page.setScope(&scope);
        page.setUserId(ServicesEnv::userId);
        QSignalSpy loaded(&page, &ReviewController::loaded);
        // No QML engine creates the page here, so the test makes this call itself, after the scope
        // and user are set. The wait below counts only signals that arrive once it has begun, so
        // `loaded` has to come through the event loop.
        page.componentComplete();
        QVERIFY(loaded.wait(10000));
        QVERIFY(!page.failed());
        QCOMPARE(page.countLine(), countLine);
        QCOMPARE(page.characters().size(), chips);
        QCOMPARE(page.startEnabled(), chips > 0);
        QCOMPARE(page.startLabel(), chips > 0 ? "开始复习" : "已完成今日复习");
        QSignalSpy went(&page, &ReviewController::navigationRequested);
        page.startReview();
        // Checked without running the event loop, so the navigation signal must be emitted inside
        // startReview(). With nothing to review the call must emit none.
        QCOMPARE(went.size(), chips > 0 ? 1 : 0);
        if (chips > 0) {
            QCOMPARE(went.first().first().toString(), "/review-session");
            // In task order.
            QCOMPARE(page.characters().first().toMap().value("id").toInt(), firstId);
        }
    }

    // Without the server the page lists the review of the plan and characters this device kept,
    // marked as kept; a device that kept nothing offers the retry.
    void withoutTheServer_data()
    {
        QTest::addColumn<bool>("seenBefore");
        QTest::addColumn<bool>("listening"); // false: nothing listens; true: the server answers 503
        QTest::addColumn<bool>("failed");
        QTest::newRow("unreachable after a day of use") << true << false << false;
        QTest::newRow("server failing after a day of use") << true << true << false;
        QTest::newRow("unreachable on the first start") << false << false << true;
    }
    void withoutTheServer()
    {
        QFETCH(bool, seenBefore);
        QFETCH(bool, listening);
        QFETCH(bool, failed);
        ServicesEnv env;
        for (int id : {31, 32})
            env.routes->set("GET", QStringLiteral("/characters/%1").arg(id), ScriptedReply::ok(characterJson(id)));
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWithReview({31, 32}, {31})));
        // Loads a page through the given client but always over env's store, which is how a later
        // page can find what an earlier one kept.
        const auto open = [&env](ApiClient *client, ReviewController &page) {
            AppScope scope(AppScope::Overrides{client, env.store.store.get(), nullptr});
            page.setScope(&scope);
            page.setUserId(ServicesEnv::userId);
            QSignalSpy loaded(&page, &ReviewController::loaded);
            page.componentComplete();
            QVERIFY(loaded.wait(10000));
        };
        // The online visit fills the store. The plan reviews 31 and 32 with 31 done, so one
        // character is left.
        if (seenBefore) {
            ReviewController online;
            open(env.client.get(), online);
            QVERIFY(!online.offline());
            QCOMPARE(online.characters().size(), 1);
        }
        // Must follow the online visit, which needs the good replies these replace.
        if (listening) {
            for (const char *route : {"/daily-plans/current", "/characters/31", "/characters/32"})
                env.routes->set("GET", route, ScriptedReply::envelope(503, false));
        }
        ReviewController page;
        open(listening ? env.client.get() : env.offline.get(), page);
        QCOMPARE(page.failed(), failed);
        if (failed) {
            QVERIFY(!page.offline());
            return;
        }
        QVERIFY(page.offline());
        QCOMPARE(page.offlineNotice(), "现在连不上网络，先用上次保存的内容学习");
        QCOMPARE(page.countLine(), "1 个字需要复习");
        // 31 is completed in the kept plan too, so the one entry left is 32.
        QCOMPARE(page.characters().first().toMap().value("char").toString(), characterJson(32).value("char").toString());
        QVERIFY(page.startEnabled());
    }

    void aFailedLoadOffersARetry()
    {
        ServicesEnv env;
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::envelope(500, false));
        AppScope scope(AppScope::Overrides{env.client.get(), env.store.store.get(), nullptr});
        ReviewController page;
        page.setScope(&scope);
        page.setUserId(ServicesEnv::userId);
        QSignalSpy loaded(&page, &ReviewController::loaded);
        page.componentComplete();
        QVERIFY(loaded.wait(10000));
        QVERIFY(page.failed());

        env.routes->set("GET", "/characters/31", ScriptedReply::ok(characterJson(31)));
        env.routes->set("GET", "/daily-plans/current", ScriptedReply::ok(planWithReview({31})));
        page.reload();
        // The loading state must be set before reload() returns.
        QVERIFY(page.loading());
        // The spy already holds the first load's signal; wait() succeeds only on a new one.
        QVERIFY(loaded.wait(10000));
        QVERIFY(!page.failed());
        QCOMPARE(page.characters().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReviewPage)
#include "tst_review_page.moc"
