/*
 * Turns an argument list into one CommandLine value, and derives from a server's origin the paths
 * and service name that keep its local data apart. parse returns at the first thing that settles
 * the outcome: syntax errors come first, then help, version, stray arguments, options that depend
 * on one another, and last the values themselves. It prints nothing and writes nothing; showing
 * the text, importing the authority and switching servers are left to the caller.
 */
#include "app/command_line.h"

#include "app/app_locale.h"

#include "core/config/deployment.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSslCertificate>
#include <QStandardPaths>

namespace mt {

namespace {

// What the command line says, in the application's two languages.
struct Texts {
    // Both tables in textsFor fill these fields by position, so a new field needs its text at the
    // same place in each; all are strings, so a swapped pair still compiles.
    QString description, usage, help, version, server, ca, trust;
    QString unknownOption, missingValue, unexpected, caNeedsServer, trustNeedsCa, notSecure, noPem;
};

const Texts &textsFor(const QLocale &locale)
{
    static const Texts english{
        QStringLiteral("明途识字 (Mingtu Literacy): children learn to read Chinese characters, with a parent's view."),
        QStringLiteral("Usage: mingtu [options]"),
        QStringLiteral("Show this help and stop."),
        QStringLiteral("Show the version and stop."),
        QStringLiteral("Use the family server at URL for this run (https://host:port)."),
        QStringLiteral("Import the certificate authority in FILE (PEM) for the server given with --server, once its "
                       "fingerprint is confirmed on the terminal; later runs of that server trust it without --ca."),
        QStringLiteral("Import the authority given with --ca without asking (for a start without a terminal, once "
                       "its fingerprint has been checked)."),
        QStringLiteral("Unknown option: %1"),
        QStringLiteral("Missing value after %1"),
        QStringLiteral("Unexpected argument: %1"),
        QStringLiteral("--ca needs --server: it names the authority of that server."),
        QStringLiteral("--trust needs --ca: it imports the authority in that file."),
        QStringLiteral("Not a secure server address (https://host:port): %1"),
        QStringLiteral("No PEM certificate could be read from %1"),
    };
    static const Texts chinese{
        QStringLiteral("明途识字：孩子学认汉字，家长查看学习情况。"),
        QStringLiteral("用法：mingtu [选项]"),
        QStringLiteral("显示本帮助后退出。"),
        QStringLiteral("显示版本后退出。"),
        QStringLiteral("本次使用地址为 URL 的家庭服务器（https://主机:端口）。"),
        QStringLiteral("为 --server 指定的服务器导入文件 FILE（PEM）中的证书颁发机构：在终端上确认其指纹后导入；"
                       "以后使用该服务器时无需再写 --ca。"),
        QStringLiteral("不询问，直接导入 --ca 指定的证书颁发机构（用于没有终端的启动，须先核对其指纹）。"),
        QStringLiteral("未知选项：%1"),
        QStringLiteral("%1 后面缺少值"),
        QStringLiteral("多余的参数：%1"),
        QStringLiteral("--ca 需要与 --server 同用：它是该服务器的证书颁发机构。"),
        QStringLiteral("--trust 需要与 --ca 同用：它导入该文件中的证书颁发机构。"),
        QStringLiteral("不是安全的服务器地址（https://主机:端口）：%1"),
        QStringLiteral("无法从 %1 读出 PEM 证书"),
    };
    // Goes through appLocale, so a French system, for example, reads Chinese here just as it does
    // in the rest of the application.
    return appLocale(locale).language() == QLocale::English ? english : chinese;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QLocale &locale)
{
    const Texts &t = textsFor(locale);
    QCommandLineParser parser;
    parser.setApplicationDescription(t.description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, t.help);
    const QCommandLineOption version(QStringLiteral("version"), t.version);
    const QCommandLineOption server(QStringLiteral("server"), t.server, QStringLiteral("URL"));
    const QCommandLineOption ca(QStringLiteral("ca"), t.ca, QStringLiteral("FILE"));
    const QCommandLineOption trust(QStringLiteral("trust"), t.trust);
    parser.addOptions({help, version, server, ca, trust});

    // Leaves server, caFile and trust at their defaults, so a result that stops the run carries no
    // half-read settings.
    const auto only = [](Action action, const QString &text = {}) {
        CommandLine line;
        line.action = action;
        line.text = text;
        return line;
    };
    // parse() rather than process(), which would print its own message and end the process.
    if (!parser.parse(arguments)) {
        // The parser's own message is English only; it stops at the first unknown option or at an
        // option whose value is missing.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return only(Action::Fail, t.unknownOption.arg(unknown.constFirst()));
        // An option takes whatever argument follows it as its value, so it can lack one only at
        // the end of the list: "mingtu --server" names --server.
        const QString last = arguments.isEmpty() ? QString() : arguments.constLast();
        return only(Action::Fail, t.missingValue.arg(last));
    }
    // Asked before the checks below, so "--help --ca x" prints the help instead of complaining
    // that --server is absent.
    if (parser.isSet(help)) {
        // May be printed before the application object exists: the program's name is given here.
        QString text = parser.helpText();
        // Replaces only what stands before the first line break; the break and the description
        // after it stay.
        text.replace(0, text.indexOf(QLatin1Char('\n')), t.usage);
        if (appLocale(locale).language() != QLocale::English)
            text.replace(QLatin1String("Options:"), QStringLiteral("选项："));
        return only(Action::PrintHelp, text);
    }
    if (parser.isSet(version))
        return only(Action::PrintVersion);
    if (!parser.positionalArguments().isEmpty())
        return only(Action::Fail, t.unexpected.arg(parser.positionalArguments().constFirst()));
    // Together with the next check this makes --trust imply --ca and --ca imply --server;
    // "--trust" alone is told about --ca.
    if (parser.isSet(ca) && !parser.isSet(server))
        return only(Action::Fail, t.caNeedsServer);
    if (parser.isSet(trust) && !parser.isSet(ca))
        return only(Action::Fail, t.trustNeedsCa);

    CommandLine result;
    if (parser.isSet(server)) {
        result.server = deployment::serverOrigin(parser.value(server));
        // An empty server in a Run result means that none was named, so an unusable address has to
        // fail here or the run would quietly go to the configured server.
        if (result.server.isEmpty())
            return only(Action::Fail, t.notSecure.arg(parser.value(server)));
    }
    if (parser.isSet(ca)) {
        const QString file = parser.value(ca);
        // FixedString takes the path literally, so a "*" or "[" in a file name is no pattern. The
        // certificates read here are dropped; this only makes sure that there is at least one.
        if (QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString).isEmpty())
            return only(Action::Fail, t.noPem.arg(file));
        // Made absolute so that it no longer depends on the working directory.
        result.caFile = QFileInfo(file).absoluteFilePath();
    }
    result.trust = parser.isSet(trust);
    return result;
}

ServerDataPlace ServerDataPlace::forServer(const QUrl &origin)
{
    // The first 16 hexadecimal digits of the hash give a folder name without the ":" and "/" of an
    // origin. Changing the encoding, hash or length would leave the data already kept for a server
    // under a name no longer looked up.
    const QByteArray key = QCryptographicHash::hash(origin.toString(QUrl::FullyEncoded).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    // Only names the folder, without creating it. The location contains the application's name, so
    // a call before the application object exists could give another path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                           + QStringLiteral("/servers/") + QString::fromLatin1(key);
    ServerDataPlace place;
    place.preferencesPath = folder + QStringLiteral("/prefs.sqlite");
    place.authorityPath = folder + QStringLiteral("/ca.pem");
    place.credentialService = QStringLiteral("mingtu@") + origin.toString(QUrl::FullyEncoded);
    return place;
}

} // namespace mt
