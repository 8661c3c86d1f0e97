// The application end to end: the real root view and pages over the root scope, against the
// reference server on loopback, with the token in a real secret service (run inside a private
// keyring session). A new parent registers with the code from the server's outbox, creates a
// child and reaches the home location; a restart arrives there again without signing in; when the
// server stops accepting the token the application returns to sign-in, remembering the location,
// and signing in again leads back there.

#include "app/app_scope.h"
#include "core/router/app_router.h"
#include "data/api/api_client.h"
#include "data/local/credential_store.h"
#include "data/local/preferences_store.h"
#include "presentation/shell/app_context.h"
#include "state/auth_notifier.h"
#include "support/reference_server.h"
#include "support/test_env.h"
#include "ui/ui_harness.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

namespace {

const QString kEmail = QStringLiteral("mama@example.cn");
const QString kPassword = QStringLiteral("xuexi-2026");

// One start of the application: a client of the server, the root scope over the process-wide
// stores, and the root view in a window. The view goes before the scope.
struct App {
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<AppScope> scope;
    std::unique_ptr<UiView> ui;

    explicit App(const ReferenceServer &server)
    {
        ApiClientSettings settings;
        settings.baseUrl = QUrl(server.apiBase());
        settings.extraCaCertificates = server.caCertificates();
        client = std::make_unique<ApiClient>(settings);
        scope = std::make_unique<AppScope>(AppScope::Overrides{client.get(), nullptr, nullptr});
        AppContext::useScope(scope.get());
        ui = std::make_unique<UiView>();
    }
    ~App()
    {
        ui.reset();
        AppContext::useScope(nullptr);
    }

    AppRouter *router() const { return scope->router(); }
    AuthNotifier *auth() const { return scope->auth(); }
    QQuickItem *item(const QString &name) const { return ui->item(name); }

    // Types into the input of that name as a user would: a click into it, then the keys.
    void type(const QString &name, const QString &text)
    {
        QQuickItem *input = item(name);
        QVERIFY2(input, qPrintable(name));
        ui->click(input);
        QTRY_VERIFY(input->hasActiveFocus() || (input->window() && input->window()->activeFocusItem()
                                                && input->isAncestorOf(input->window()->activeFocusItem())));
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, &ui->view, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        ui->click(target);
    }
    QString title() const
    {
        QQuickItem *t = item(QStringLiteral("placeholder-title"));
        return t ? t->property("text").toString() : QString();
    }
};

} // namespace

class TestAppEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }

    void registerCreateChildRestartAndSignOutOn401()
    {
        std::unique_ptr<QTemporaryDir> dir = makeTempDir();
        PreferencesStore::setProcessPath(dir->filePath("prefs.sqlite"));
        ReferenceServer server(dir->filePath("server"));
        QVERIFY(server.start(0) > 0);

        {
            App app(server);
            QVERIFY(app.ui->load("DoudouApp {}", QSize(1024, 720)));
            await(app.auth()->waitForRestore());
            QTRY_VERIFY(app.item("auth-account"));
            QCOMPARE(app.router()->location(), QStringLiteral("/login?from64=Lw"));

            // Registration with the code the server mailed.
            app.click("auth-mode-switch");
            QTRY_VERIFY(app.item("send-email-code"));
            app.type("auth-account", kEmail);
            app.click("send-email-code");
            QTRY_VERIFY_WITH_TIMEOUT(!server.lastCode(kEmail).isEmpty(), 10000);
            QTRY_COMPARE(app.item("send-email-code")->property("text").toString().endsWith('s'), true);
            app.type("auth-code", server.lastCode(kEmail));
            app.type("auth-nickname", QStringLiteral("妈妈"));
            app.type("auth-password", kPassword);
            app.click("auth-submit");
            QTRY_VERIFY_WITH_TIMEOUT(app.auth()->isAuthenticated(), 20000);

            // No child yet: the child page, which creates the first one and moves on.
            QTRY_COMPARE(app.router()->path(), QStringLiteral("/children"));
            QTRY_VERIFY(app.item("child-name-input"));
            app.type("child-name-input", QStringLiteral("小明"));
            app.click("child-create");
            QTRY_COMPARE_WITH_TIMEOUT(app.router()->location(), QStringLiteral("/"), 10000);
            QTRY_COMPARE(app.title(), QStringLiteral("首页"));
            QVERIFY(app.auth()->currentChildIdValue().isValid());
            QVERIFY2(app.ui->warnings.isEmpty(), qPrintable(app.ui->warnings.join('\n')));
        }

        // A restart: the stored session brings the parent home without signing in.
        PreferencesStore::setProcessPath(dir->filePath("prefs.sqlite"));
        {
            App app(server);
            QVERIFY(app.ui->load("DoudouApp {}", QSize(1024, 720)));
            await(app.auth()->waitForRestore());
            QCOMPARE(app.router()->location(), QStringLiteral("/"));
            QTRY_COMPARE(app.title(), QStringLiteral("首页"));
            app.click("nav-item-1");
            QCOMPARE(app.router()->location(), QStringLiteral("/review"));

            // The server is back a month later: the token has run out and the next request is
            // answered with 401. The application signs out and keeps the location to come back to.
            const int port = server.port();
            server.stop();
            QVERIFY(server.start(port, {"--clock-shift-seconds", QString::number(31 * 24 * 3600)}) == port);
            await(app.auth()->loadChildren());
            QCOMPARE(app.router()->location(), QStringLiteral("/login?from64=") + resume::encode("/review"));
            QTRY_VERIFY(app.item("auth-account"));
            QVERIFY(!app.auth()->isAuthenticated());

            // Signing in again (the only child becomes the current one) leads back to that location.
            app.type("auth-account", kEmail);
            app.type("auth-password", kPassword);
            app.click("auth-submit");
            QTRY_VERIFY_WITH_TIMEOUT(app.auth()->isAuthenticated(), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(app.router()->location(), QStringLiteral("/review"), 10000);
            QTRY_COMPARE(app.title(), QStringLiteral("复习"));
            QVERIFY2(app.ui->warnings.isEmpty(), qPrintable(app.ui->warnings.join('\n')));
        }
    }
};

QTEST_MAIN(TestAppEndToEnd)
#include "tst_app_e2e.moc"
