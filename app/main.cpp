// 明途识字: the process entry. Sets up fonts, locale and style, then shows the root view.

#include "app/single_instance.h"
#include "data/local/preferences_store.h"
#include "presentation/shell/asset_network.h"

#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QQuickStyle>
#include <QTranslator>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

namespace {

// The supported locales in order are zh-CN and en-US: English systems get en-US, every other
// system the first one.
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

QLocale appLocale(const QLocale &system)
{
    if (system.language() == QLocale::English)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);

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

    const QLocale locale = appLocale(QLocale::system());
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
    engine.load(QUrl(QStringLiteral("qrc:/Mingtu/Main.qml")));
    QObject::connect(&instance, &mt::SingleInstance::activationRequested, &engine,
                     [&engine] { raiseWindow(engine); });
    return app.exec();
}
