// 明途识字: the process entry. Sets up fonts, locale and style, then shows the root view.

#include "app/app_locale.h"
#include "app/command_line.h"
#include "app/server_trust.h"
#include "app/single_instance.h"
#include "core/config/deployment.h"
#include "core/time/clock.h"
#include "data/local/credential_store.h"
#include "data/local/preferences_store.h"
#include "presentation/shell/asset_network.h"
#include "presentation/shell/window_keeper.h"

#include "mingtu_version.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QQuickStyle>
#include <QTextStream>
#include <QTranslator>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

namespace {

// Brings the window of the running copy to the front when the user launches the application again.
void raiseWindow(QQmlApplicationEngine &engine)
{
    const auto roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return;
    if (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)
        window->showNormal();
    window->raise();
    window->requestActivate();
}

// Prints what a --version or --help asks for, before any window system is needed: the exit code
// when the command line asked for that, else -1.
int printRequested(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!arguments.contains(QLatin1String("--version")) && !arguments.contains(QLatin1String("--help"))
        && !arguments.contains(QLatin1String("-h")))
        return -1;
    const mt::CommandLine line = mt::CommandLine::parse(arguments);
    if (line.action == mt::CommandLine::Action::PrintVersion)
        std::printf("mingtu %s\n", MINGTU_VERSION);
    else if (line.action == mt::CommandLine::Action::Fail)
        std::fprintf(stderr, "mingtu: %s\n", qPrintable(line.text));
    else
        std::fputs(qPrintable(line.text + QLatin1Char('\n')), stdout);
    switch (line.action) {
    case mt::CommandLine::Action::Run:
        return -1;
    case mt::CommandLine::Action::Fail:
        return 2;
    default:
        return 0;
    }
}

// A family server named on the command line: used for this run, with its own local data and the
// authority imported for it (asked about on the terminal when --ca offers a new one). The exit code
// when the run must not start, else -1.
int useServer(const mt::CommandLine &line)
{
    if (line.server.isEmpty())
        return -1;
    const auto place = mt::ServerDataPlace::forServer(line.server);
    QTextStream out(stderr);
    QTextStream in(stdin);
    mt::TrustConversation talk{out, in, isatty(fileno(stdin)) == 1};
    const mt::ServerTrust trust =
        mt::settleServerTrust(line, place.authorityPath, talk, mt::Clock::instance().nowUtc());
    out.flush();
    if (trust.outcome != mt::ServerTrust::Outcome::Use) {
        std::fprintf(stderr, "mingtu: %s\n", qPrintable(trust.message));
        return trust.exitCode();
    }
    const QUrl compiledIn = mt::deployment::serverOrigin(mt::deployment::apiBaseUrl().toString());
    mt::deployment::useServer(line.server, trust.caFile);
    if (line.server != compiledIn) {
        mt::PreferencesStore::setProcessPath(place.preferencesPath);
        mt::CredentialStore::setProcessService(place.credentialService);
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const int code = printRequested(argc, argv); code >= 0)
        return code;
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MINGTU_VERSION));
    // The menu entry and icon of the installed application (Wayland matches the window by it).
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.mingtu.Mingtu"));
    // The window system's own options are gone from the arguments by now.
    const mt::CommandLine line = mt::CommandLine::parse(QCoreApplication::arguments());
    if (line.action != mt::CommandLine::Action::Run) {
        std::fprintf(stderr, "mingtu: %s\n", qPrintable(line.text));
        return 2;
    }
    if (const int code = useServer(line); code >= 0)
        return code;

    // One running copy per user: a second launch hands over to the first before it opens the store.
    mt::SingleInstance instance(QFileInfo(mt::PreferencesStore::defaultPath()).absolutePath());
    if (!instance.claim()) {
        QObject::connect(&instance, &mt::SingleInstance::handedOver, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        instance.activateRunning();
        return app.exec();
    }

    // Views ask for "PingFang SC"; where it is missing the simplified-Chinese faces stand in (without
    // this, Han characters fall back to the Japanese CJK face under a C locale).
    QFont::insertSubstitutions(QStringLiteral("PingFang SC"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                                QStringLiteral("Microsoft YaHei")});
    QGuiApplication::setFont(QFont(QStringLiteral("PingFang SC")));

    const QLocale locale = mt::appLocale(QLocale::system());
    QLocale::setDefault(locale);
    // The toolkit's own texts of its standard controls, in the application's locale.
    QTranslator qtTranslator;
    if (qtTranslator.load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    mt::AssetNetworkFactory::install(&engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    // The window opens where it was last (made to fit the screens there are now) and remembers
    // its place.
    mt::openMainWindow(engine, mt::WindowGeometryStore());
    QObject::connect(&instance, &mt::SingleInstance::activationRequested, &engine,
                     [&engine] { raiseWindow(engine); });
    return app.exec();
}
