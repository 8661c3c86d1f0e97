// 明途识字: the process entry. Sets up fonts, locale and style, then shows the root view.

#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTranslator>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MingtuPlugin)

namespace {

// The supported locales in order are zh-CN and en-US: English systems get en-US, every other
// system the first one.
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
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Mingtu/Main.qml")));
    return app.exec();
}
