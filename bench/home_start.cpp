// Time from a signed-in start of the application (a new root scope and window over the stored
// session) to the home page showing its figures, against the reference server on loopback, in the
// software renderer. Each round is a new start; the server and the device store are warm.
//   build/bench/home-start [rounds]

#include "app/app_scope.h"
#include "core/config/deployment.h"
#include "core/router/app_router.h"
#include "data/api/api_client.h"
#include "data/local/preferences_store.h"
#include "presentation/home/home_controller.h"
#include "presentation/shell/app_context.h"
#include "presentation/shell/asset_network.h"
#include "state/auth_notifier.h"
#include "family_session.h"
#include "quick_page.h"
#include "support/reference_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;
using mt::bench::clientOf;
using mt::bench::findItem;

namespace {

// One start: milliseconds to the home page's figures, or a negative number when it failed.
double start(const ReferenceServer &server)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<ApiClient> client = clientOf(server);
    AppScope scope(AppScope::Overrides{client.get(), nullptr, nullptr});
    AppContext::useScope(&scope);
    double ms = -1;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        AssetNetworkFactory::install(&engine, server.caCertificates());
        engine.load(QUrl(QStringLiteral("qrc:/Mingtu/Main.qml")));
        auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        const bool shown = window && QTest::qWaitFor([&] {
            QQuickItem *home = findItem(window->contentItem(), QStringLiteral("home-page"));
            auto *controller = home ? home->findChild<HomeController *>() : nullptr;
            return controller && !controller->loading() && controller->error().isEmpty()
                   && findItem(window->contentItem(), QStringLiteral("home-progress-line"));
        }, 20000);
        if (shown) {
            window->grabWindow(); // the frame with the figures is drawn
            ms = double(timer.nsecsElapsed()) / 1e6;
        }
    }
    AppContext::useScope(nullptr);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mingtu-bench-bus");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    PreferencesStore::setProcessPath(dir->filePath(QStringLiteral("prefs.sqlite")));
    ReferenceServer server(dir->filePath(QStringLiteral("server")));
    if (server.start(0) <= 0) {
        std::printf("the reference server did not start\n");
        return 1;
    }
    // The home page's pictures come from the same server.
    deployment::setAssetHost(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())));

    // A parent and a child, signed in once; the session stays for the process.
    {
        std::unique_ptr<ApiClient> client = clientOf(server);
        AppScope scope(AppScope::Overrides{client.get(), nullptr, nullptr});
        if (!bench::signUpFamily(scope, server)) {
            std::printf("could not sign in\n");
            return 1;
        }
    }

    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double ms = start(server);
        if (ms < 0) {
            std::printf("start %d failed\n", i + 1);
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("signed-in start to the home page's figures: starts %zu  median %6.1f ms  p90 %6.1f ms  max %6.1f ms\n",
                times.size(), times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 9 / 10)],
                times.back());
    return 0;
}
