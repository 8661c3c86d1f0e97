// Opening a picture book against the reference server on loopback, in the software renderer: from
// the tap on the first book's card to its first page's picture drawn (the book's content, the first
// page's highlighted characters and the picture fetched and decoded), and turning a page once the
// next page's picture has been fetched ahead (and, for comparison, one whose picture was not).
// Each round is a new book page with no picture kept;
// the server, the device store and the kept voices are warm.
//   build/bench/book-open [rounds]

#include "app/app_scope.h"
#include "core/audio/audio_player_manager.h"
#include "core/config/deployment.h"
#include "data/api/api_client.h"
#include "data/local/preferences_store.h"
#include "presentation/book/book_reader_controller.h"
#include "presentation/book/book_shelf_controller.h"
#include "presentation/kit/picture.h"
#include "presentation/shell/app_context.h"
#include "presentation/shell/asset_network.h"
#include "state/auth_notifier.h"
#include "family_session.h"
#include "quick_page.h"
#include "support/reference_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;
using mt::bench::findItem;

namespace {

// Runs the event loop until the condition holds, waking at least every millisecond (QTest's
// waits sleep 10 ms between looks, too coarse for these figures).
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;
    tick.start(1);
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct Times {
    std::vector<double> open;
    std::vector<double> turn;
    std::vector<double> coldTurn;
};

void report(const char *what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-52s rounds %zu  median %6.1f ms  p90 %6.1f ms  max %6.1f ms\n", what, times.size(),
                times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 9 / 10)], times.back());
}

// One round on a new book page: false when something did not show.
bool round(const ReferenceServer &server, const QString &hostFile, Times &times)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    AssetNetworkFactory::install(view.engine(), server.caCertificates());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1024, 760);
    view.setSource(QUrl::fromLocalFile(hostFile));
    if (view.status() != QQuickView::Ready)
        return false;
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    auto *shelf = qobject_cast<BookShelfController *>(view.rootObject()->property("controller").value<QObject *>());
    if (!shelf || !waitUntil([shelf] { return !shelf->loading(); }, 20000) || shelf->books().isEmpty())
        return false;
    BookReaderController *reader = shelf->reader();
    const auto pictureShown = [&view](const QUrl &source) {
        QQuickItem *picture = findItem(view.contentItem(), QStringLiteral("book-page-picture-picture"));
        return picture && picture->property("status").toInt() == int(MtPicture::Ready)
               && picture->property("source").toUrl().adjusted(QUrl::RemoveFragment) == source;
    };

    MtPicture::clearCache();
    QElapsedTimer timer;
    timer.start();
    shelf->openBook(shelf->books().first().toMap().value(QStringLiteral("id")).toString());
    if (!waitUntil([&] { return reader->isOpen() && pictureShown(QUrl(reader->pictureUrl())); }, 20000))
        return false;
    view.grabWindow(); // the frame with the picture is drawn
    times.open.push_back(double(timer.nsecsElapsed()) / 1e6);

    // The next page's picture arrives ahead; then the turn.
    const QUrl next(reader->nextPictureUrl());
    if (!waitUntil([&next] { return MtPicture::isCached(next); }, 20000))
        return false;
    timer.restart();
    reader->nextPage();
    if (!waitUntil([&] { return reader->pageIndex() == 1 && pictureShown(next); }, 20000))
        return false;
    view.grabWindow();
    times.turn.push_back(double(timer.nsecsElapsed()) / 1e6);

    // For comparison: a turn whose picture was not fetched ahead (forgotten just before).
    const QUrl third(reader->nextPictureUrl());
    if (!waitUntil([&third] { return MtPicture::isCached(third); }, 20000)) {
        std::printf("the third page's picture never arrived: %s\n", qPrintable(third.toString()));
        return false;
    }
    MtPicture::clearCache();
    timer.restart();
    reader->nextPage();
    if (!waitUntil([&] { return reader->pageIndex() == 2 && pictureShown(third); }, 20000)) {
        QQuickItem *picture = findItem(view.contentItem(), QStringLiteral("book-page-picture-picture"));
        std::printf("the third page's picture was not shown: page %d status %d source %s want %s\n", reader->pageIndex(),
                    picture ? picture->property("status").toInt() : -1,
                    picture ? qPrintable(picture->property("source").toUrl().toString()) : "-", qPrintable(third.toString()));
        return false;
    }
    view.grabWindow();
    times.coldTurn.push_back(double(timer.nsecsElapsed()) / 1e6);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mingtu-bench-bus");
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    qputenv("XDG_CACHE_HOME", dir->filePath(QStringLiteral("cache")).toLocal8Bit());
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    PreferencesStore::setProcessPath(dir->filePath(QStringLiteral("prefs.sqlite")));
    ReferenceServer server(dir->filePath(QStringLiteral("server")));
    if (server.start(0) <= 0) {
        std::printf("the reference server did not start\n");
        return 1;
    }
    deployment::setAssetHost(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())));
    AudioPlayerManager::instance().setExtraCaCertificates(server.caCertificates());

    // A parent and a child, signed in for the whole run.
    const std::unique_ptr<ApiClient> client = bench::clientOf(server);
    AppScope scope(AppScope::Overrides{client.get(), nullptr, nullptr});
    if (!bench::signUpFamily(scope, server)) {
        std::printf("could not sign in\n");
        return 1;
    }
    AppContext::useScope(&scope);
    const qint64 userId = scope.auth()->state().userId.value_or(0);
    const QString hostFile = dir->filePath(QStringLiteral("Host.qml"));
    QFile host(hostFile);
    if (!host.open(QIODevice::WriteOnly))
        return 1;
    host.write(QStringLiteral("import QtQuick\nimport Mingtu\nBookPage { anchors.fill: parent; userId: %1 }\n")
                   .arg(userId)
                   .toUtf8());
    host.close();

    const QString loadBefore = loadAverage();
    Times times;
    for (int i = 0; i < rounds; ++i) {
        if (!round(server, hostFile, times)) {
            std::printf("round %d failed\n", i + 1);
            return 1;
        }
    }
    AppContext::useScope(nullptr);
    std::printf("load average before %s, after %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    report("tap on a card to the first page's picture drawn:", times.open);
    report("page turn, next picture fetched ahead, to drawn:", times.turn);
    report("page turn, picture not kept, to drawn:", times.coldTurn);
    return 0;
}
