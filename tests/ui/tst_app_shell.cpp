// The root view over a real root scope: the router chooses the page, the eye-care gate wraps it.
// The scope talks to a scriptable HTTPS server on loopback and keeps its data in a real SQLite
// file; the views are the real QML module.

#include "app/app_scope.h"
#include "core/router/app_router.h"
#include "data/api/api_client.h"
#include "data/local/credential_store.h"
#include "data/local/local_storage_service.h"
#include "data/local/preferences_store.h"
#include "presentation/shell/app_context.h"
#include "state/auth_notifier.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/test_tls.h"
#include "accessibility_check.h"
#include "page_session.h"
#include "ui_harness.h"

#include <QJsonArray>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

constexpr qint64 kUserId = 7;

// Notes each page a loader builds (see recordBuiltPages), and whether the rest screen stood at
// that moment.
class BuiltPageRecorder : public QObject {
    Q_OBJECT
public:
    BuiltPageRecorder(QQuickItem *loader, QStringList *built) : QObject(loader), loader_(loader), built_(built) {}
    ~BuiltPageRecorder() override { delete built_; }

public slots:
    void record()
    {
        auto *page = loader_->property("item").value<QQuickItem *>();
        if (!page)
            return;
        const QString title = page->property("title").toString();
        built_->append(page->objectName() + (title.isEmpty() ? QString() : QLatin1Char(':') + title));
    }

private:
    QQuickItem *loader_;
    QStringList *built_;
};

ScriptedReply twoChildren()
{
    return ScriptedReply::ok(QJsonArray{QJsonObject{{"id", 3}, {"name", "小明"}, {"age", 5}},
                                        QJsonObject{{"id", 4}, {"name", "小红"}}});
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    TestTls tls;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ScopedClock> clock;

    // One start of the application: its own client, a credential store, the root scope over the
    // process-wide preferences store, and the root view. The view goes before the scope.
    struct App {
        std::unique_ptr<ApiClient> client;
        CredentialStore credentials{QStringLiteral("mingtu-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
        std::unique_ptr<AppScope> scope;
        std::unique_ptr<UiView> ui;

        AppRouter *router() const { return scope->router(); }
        AuthNotifier *auth() const { return scope->auth(); }
        QString title() const { return shownPageTitle(ui->root()); }
    };

    // Device state before the start: a stored session of account 7 with child 3.
    void storeSession(App &app)
    {
        LocalStorageService storage(&PreferencesStore::instance(), &app.credentials);
        await(storage.init());
        await(storage.saveAccessToken(QStringLiteral("tok")));
        PreferencesStore::instance().setInt(QStringLiteral("user_id"), kUserId);
        PreferencesStore::instance().setInt(QStringLiteral("current_child_id"), 3);
    }

    std::unique_ptr<App> makeApp()
    {
        auto app = std::make_unique<App>();
        app->client = makeTestClient(server->apiBase(), tls);
        return app;
    }

    bool start(App &app, QSize size = QSize(390, 844))
    {
        app.scope = std::make_unique<AppScope>(
            AppScope::Overrides{app.client.get(), &PreferencesStore::instance(), &app.credentials});
        AppContext::useScope(app.scope.get());
        app.ui = std::make_unique<UiView>();
        return app.ui->load("DoudouApp {}", size);
    }

    // Today's 30 minutes are already used up on this device.
    static void useUpToday()
    {
        LocalStorageService storage(&PreferencesStore::instance());
        await(storage.init());
        await(storage.addEyeCareUsageSeconds(kUserId, 1800));
    }

    // Every page the gate builds, as "<objectName>" or "<objectName>:<title>", from now on.
    static QStringList *recordBuiltPages(UiView &ui)
    {
        auto *built = new QStringList;
        QQuickItem *loader = ui.item(QStringLiteral("eye-care-gate-page"));
        QObject::connect(loader, SIGNAL(itemChanged()), new BuiltPageRecorder(loader, built), SLOT(record()));
        return built;
    }

    // Signed in as account 7 with child 3 current, restored and at the home location.
    std::unique_ptr<App> startSignedIn()
    {
        server->setHandler(routeTable({{"GET /users/children", twoChildren()}}));
        auto app = makeApp();
        storeSession(*app);
        if (!start(*app))
            return nullptr;
        await(app->auth()->waitForRestore());
        return app;
    }

private slots:
    void initTestCase()
    {
        initUi();
        withoutSecretService();
        dir = makeTempDir();
        tls = TestTls::create(dir->path());
        server = std::make_unique<TestServer>(tls);
    }

    void init()
    {
        // A fresh device each time, at ten in the morning, inside the default allowed window.
        PreferencesStore::setProcessPath(dir->filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite"));
        clock = std::make_unique<ScopedClock>(QDateTime(QDate::currentDate(), QTime(10, 0)));
        server->clearRequests();
        server->setHandler(routeTable({}));
    }

    void cleanup()
    {
        clock.reset();
        AppContext::useScope(nullptr);
        // Loads of the test's pages that were already due to go on (a request handed a free
        // connection just before the application was torn down) end now, against this test's
        // store, before the next test replaces it.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    void splashShowsWhileTheSessionRestores()
    {
        // The child list answers late: the restore is still running when the view is up.
        server->setHandler(routeTable({{"GET /users/children", delayed(twoChildren(), 1500)}}));
        auto app = makeApp();
        storeSession(*app);
        QVERIFY(start(*app));
        QVERIFY(app->router()->location().startsWith(QStringLiteral("/splash")));
        QTRY_VERIFY(!server->requests().isEmpty());
        QVERIFY(app->auth()->isLoading());
        QVERIFY(app->ui->item(QStringLiteral("splash-logo")));
        app->ui->grab(QStringLiteral("shell_splash_390"));

        await(app->auth()->waitForRestore());
        QCOMPARE(app->router()->location(), QStringLiteral("/"));
        QTRY_COMPARE(app->title(), QStringLiteral("首页"));
        QVERIFY(!app->ui->item(QStringLiteral("splash-logo")));
        QVERIFY2(app->ui->warnings.isEmpty(), qPrintable(app->ui->warnings.join('\n')));
    }

    void signedOutVisitorIsSentToSignIn()
    {
        auto app = makeApp();
        QVERIFY(start(*app));
        await(app->auth()->waitForRestore());
        QCOMPARE(app->router()->location(), QStringLiteral("/login?from64=Lw"));
        QTRY_VERIFY(app->ui->item(QStringLiteral("auth-account")));
        // Nobody is signed in: the gate meters nothing.
        QQuickItem *gate = app->ui->item(QStringLiteral("eye-care-gate"));
        QVERIFY(!gate->property("userId").isValid());
        QVERIFY2(app->ui->warnings.isEmpty(), qPrintable(app->ui->warnings.join('\n')));
    }

    void bottomBarNavigatesThroughTheRouter()
    {
        auto app = startSignedIn();
        QVERIFY(app);
        UiView &ui = *app->ui;
        QTRY_COMPARE(app->title(), QStringLiteral("首页"));
        QPointer<QQuickItem> homePage = ui.item(QStringLiteral("home-page"));

        ui.click(ui.item(QStringLiteral("nav-item-0"))); // its own destination: nothing happens
        QCOMPARE(app->router()->location(), QStringLiteral("/"));
        QCOMPARE(ui.item(QStringLiteral("home-page")), homePage.data());

        const QList<QPair<QString, QString>> stops{{"nav-item-3", "成长地图"}, {"nav-item-1", "复习"},
                                                   {"nav-item-2", "绘本"}, {"nav-item-4", "家长中心"},
                                                   {"nav-item-0", "首页"}};
        const QStringList locations{"/map", "/review", "/book", "/parent", "/"};
        for (int i = 0; i < stops.size(); ++i) {
            ui.click(ui.item(stops[i].first));
            QCOMPARE(app->router()->location(), locations[i]);
            QTRY_COMPARE(app->title(), stops[i].second);
        }
        QVERIFY(!homePage); // go-navigation replaced the first home page

        app->router()->go(QStringLiteral("/nope"));
        QTRY_VERIFY(ui.item(QStringLiteral("not-found-message")));
        QCOMPARE(ui.item(QStringLiteral("not-found-message"))->property("text").toString(),
                 QStringLiteral("页面未找到: no routes for location: /nope"));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    void restScreenReplacesEveryPageButTheParentArea()
    {
        useUpToday();
        auto app = startSignedIn();
        QVERIFY(app);
        UiView &ui = *app->ui;
        QQuickItem *rest = ui.item(QStringLiteral("eye-care-rest"));
        QTRY_VERIFY(rest->isVisible());
        QCOMPARE(ui.item(QStringLiteral("eye-care-rest-reason"))->property("text").toString(),
                 QStringLiteral("今天的学习时间已经用完，明天再来。"));
        QCOMPARE(ui.item(QStringLiteral("eye-care-rest-title"))->property("text").toString(),
                 QStringLiteral("让眼睛休息一下吧"));
        QVERIFY(!ui.item(QStringLiteral("home-page"))); // the page is not built while locked
        ui.grab(QStringLiteral("shell_rest_390"));
        const QStringList problems = accessibilityProblems(&ui.view);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));

        // The rest screen's button opens the parent area, which is never locked, whatever its
        // query; Tab reaches it and Return presses it.
        QCOMPARE(ui.tabThrough(1), QStringList{"eye-care-open-parent"});
        QTest::keyClick(&ui.view, Qt::Key_Return);
        QCOMPARE(app->router()->location(), QStringLiteral("/parent"));
        QTRY_COMPARE(app->title(), QStringLiteral("家长中心"));
        QVERIFY(!rest->isVisible());
        app->router()->go(QStringLiteral("/parent?tab=eye-care"));
        QTRY_COMPARE(app->title(), QStringLiteral("家长中心"));
        QVERIFY(!rest->isVisible());

        // Leaving it locks again while the reason holds; unknown locations are gated too.
        for (const QString &location : {QStringLiteral("/review"), QStringLiteral("/nope")}) {
            app->router()->go(location);
            QTRY_VERIFY(rest->isVisible());
            QVERIFY(!ui.item(QStringLiteral("review-page")));
            QVERIFY(!ui.item(QStringLiteral("not-found-page")));
        }

        // A parent's override lifts the lock at the next check.
        {
            LocalStorageService storage(&PreferencesStore::instance());
            await(storage.init());
            await(storage.allowEyeCareOverride(kUserId));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rest->isVisible(), 5000);
        QVERIFY(ui.item(QStringLiteral("not-found-page")));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // Under a limit, with no child chosen yet (a new parent after 21:00, or two children after a
    // sign-in): the parent still chooses a child, and the rest screen's way into the parent
    // area still opens it.
    void aParentIsNeverTrappedByTheGate()
    {
        useUpToday();
        server->setHandler(routeTable({{"GET /users/children", twoChildren()}}));
        auto app = makeApp();
        storeSession(*app);
        PreferencesStore::instance().remove(QStringLiteral("current_child_id"));
        QVERIFY(start(*app));
        await(app->auth()->waitForRestore());
        UiView &ui = *app->ui;
        QQuickItem *rest = ui.item(QStringLiteral("eye-care-rest"));
        QCOMPARE(app->router()->path(), QStringLiteral("/children"));
        QTRY_VERIFY(ui.item(QStringLiteral("child-card-3")));
        QVERIFY(!rest->isVisible());
        QQuickItem *gate = ui.item(QStringLiteral("eye-care-gate"));
        auto *rules = gate->property("controller").value<QObject *>();
        QCOMPARE(rules->property("userId").toLongLong(), kUserId);
        // The gate's own switch leaves the item's `enabled` alone: the page keeps its input.
        QVERIFY(!gate->property("gateEnabled").toBool());
        QVERIFY(gate->isEnabled());

        // The parent area is asked for before a child exists: the child page, still unlocked.
        app->router()->go(QStringLiteral("/parent"));
        QCOMPARE(app->router()->path(), QStringLiteral("/children"));
        QTRY_VERIFY(ui.item(QStringLiteral("child-card-3")));
        QVERIFY(!rest->isVisible());
        ui.grab(QStringLiteral("shell_children_under_limit_390"));

        // A child chosen, the learning pages are locked; the parent area opens from the rest screen.
        ui.click(ui.item(QStringLiteral("child-card-3")));
        QCOMPARE(app->router()->location(), QStringLiteral("/parent"));
        QTRY_COMPARE(app->title(), QStringLiteral("家长中心"));
        QVERIFY(!rest->isVisible());
        app->router()->go(QStringLiteral("/"));
        QTRY_VERIFY(rest->isVisible());
        ui.click(ui.item(QStringLiteral("eye-care-open-parent")));
        QTRY_COMPARE(app->title(), QStringLiteral("家长中心"));
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // The gate learns the page and whether it is gated in one step, and the router and the
    // authentication state announce a new page before the fields views follow: no page is
    // built under the lock, not even for one frame.
    void noPageIsBuiltUnderTheLock()
    {
        useUpToday();
        auto app = startSignedIn();
        QVERIFY(app);
        UiView &ui = *app->ui;
        QQuickItem *rest = ui.item(QStringLiteral("eye-care-rest"));
        QTRY_VERIFY(rest->isVisible());
        QStringList *built = recordBuiltPages(ui);

        app->router()->go(QStringLiteral("/map"));
        app->router()->go(QStringLiteral("/review"));
        QCoreApplication::processEvents();
        QCOMPARE(*built, QStringList());

        ui.click(ui.item(QStringLiteral("eye-care-open-parent")));
        app->router()->go(QStringLiteral("/parent?tab=eye-care"));
        app->router()->go(QStringLiteral("/book")); // back under the lock
        QTRY_VERIFY(rest->isVisible());
        QCOMPARE(*built, (QStringList{"parent-page:家长中心", "parent-page:家长中心"}));

        // Signed out on a locked page: the sign-in page, and nothing of the old page.
        built->clear();
        await(app->auth()->clearSession());
        QTRY_VERIFY(ui.item(QStringLiteral("auth-account")));
        QCOMPARE(*built, QStringList{"login-page"});
        QVERIFY(!rest->isVisible());
        QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
    }

    // A minimised window is away: the gate stops metering until it is shown again.
    void minimisedWindowIsNotMetered()
    {
        auto app = startSignedIn();
        QVERIFY(app);
        QTRY_COMPARE(app->title(), QStringLiteral("首页"));
        auto *rules = app->ui->item(QStringLiteral("eye-care-gate"))->property("controller").value<QObject *>();
        QVERIFY(rules->property("windowShown").toBool());
        clock->clock().advanceSecs(40);
        app->ui->view.showMinimized();
        QTRY_VERIFY(!rules->property("windowShown").toBool());
        clock->clock().advanceSecs(600);
        app->ui->view.showNormal();
        QTRY_VERIFY(rules->property("windowShown").toBool());
        clock->clock().advanceSecs(20);
        app->ui.reset();
        LocalStorageService storage(&PreferencesStore::instance());
        await(storage.init());
        QCOMPARE(storage.getEyeCareUsageSeconds(kUserId), 60);
    }

    void closingTheWindowKeepsTheTimeUsed()
    {
        auto app = startSignedIn();
        QVERIFY(app);
        QTRY_COMPARE(app->title(), QStringLiteral("首页"));
        QTRY_VERIFY(app->ui->item(QStringLiteral("eye-care-gate"))
                        ->property("controller").value<QObject *>()->property("userId").isValid());
        clock->clock().advanceSecs(150);
        app->ui.reset(); // the window closes with the stretch still running
        LocalStorageService storage(&PreferencesStore::instance());
        await(storage.init());
        QCOMPARE(storage.getEyeCareUsageSeconds(kUserId), 150);
    }

    void signingOutKeepsTheGateAndMetersNothing()
    {
        auto app = startSignedIn();
        QVERIFY(app);
        QQuickItem *gate = app->ui->item(QStringLiteral("eye-care-gate"));
        QCOMPARE(gate->property("userId").toLongLong(), kUserId);
        await(app->auth()->clearSession());
        QTRY_VERIFY(app->ui->item(QStringLiteral("auth-account")));
        QCOMPARE(app->ui->item(QStringLiteral("eye-care-gate")), gate);
        QVERIFY(!gate->property("userId").isValid());
        auto *rules = gate->property("controller").value<QObject *>();
        QVERIFY(rules);
        QVERIFY(!rules->property("locked").toBool());
    }

    // The learn session routes show the learn page with the route's mode; its back button goes
    // through the root view to the router.
    void learnSessionRoutesShowTheLearnPage_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("review");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("back");
        QTest::newRow("daily") << "/learn/session" << false << "学习 1" << "/learn";
        QTest::newRow("review") << "/review-session" << true << "复习 1" << "/review";
    }

    void learnSessionRoutesShowTheLearnPage()
    {
        QFETCH(QString, location);
        QFETCH(bool, review);
        QFETCH(QString, title);
        QFETCH(QString, back);
        auto app = startSignedIn();
        QVERIFY(app);
        app->router()->go(location);
        QTRY_VERIFY(app->ui->item(QStringLiteral("learn-page")));
        QQuickItem *page = app->ui->item(QStringLiteral("learn-page"));
        QCOMPARE(page->property("reviewMode").toBool(), review);
        QCOMPARE(page->property("userId").toLongLong(), kUserId);
        QTRY_COMPARE(app->ui->item(QStringLiteral("learn-title"))->property("text").toString(), title);
        QVERIFY(app->ui->item(QStringLiteral("learn-back")));
        app->ui->click(app->ui->item(QStringLiteral("learn-back")));
        QTRY_COMPARE(app->router()->location(), back);
        QVERIFY2(app->ui->warnings.isEmpty(), qPrintable(app->ui->warnings.join('\n')));
    }
};

QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
