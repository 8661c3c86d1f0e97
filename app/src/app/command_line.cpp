/*
 * Turns the argument list into one CommandLine and works out where a named server's local data
 * lives. The checks in parse run in a fixed order and the first that applies decides the result,
 * so a later one can rely on what the earlier ones ruled out. Parsing writes nothing; it reads the
 * --ca file just to see that it holds a certificate. The origin it stores in server is what
 * forServer later turns into paths.
 */
#include "app/command_line.h"

#include "core/config/deployment.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QSslCertificate>
#include <QStandardPaths>

namespace mt {

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("明途识字 — learning to read Chinese characters, with a parent's view."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and stop."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and stop."));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Use the family server at URL for this run (https://host:port)."),
                                    QStringLiteral("URL"));
    const QCommandLineOption ca(
        QStringLiteral("ca"),
        QStringLiteral("Import the certificate authority in FILE (PEM) for the server given with --server, once its "
                       "fingerprint is confirmed on the terminal; later runs of that server trust it without --ca."),
        QStringLiteral("FILE"));
    const QCommandLineOption trust(
        QStringLiteral("trust"),
        QStringLiteral("Import the authority given with --ca without asking (for a start without a terminal, once "
                       "its fingerprint has been checked)."));
    parser.addOptions({help, version, server, ca, trust});

    // Results built here keep the default server, caFile and trust, so a stopped run carries no
    // half-read options.
    const auto only = [](Action action, const QString &text = {}) {
        CommandLine line;
        line.action = action;
        line.text = text;
        return line;
    };
    // parse() reports a bad option instead of ending the process as process() would. It comes
    // first, so --help together with an unknown option is a failure, not a help text.
    if (!parser.parse(arguments))
        return only(Action::Fail, parser.errorText());
    if (parser.isSet(help)) {
        // May be printed before the application object exists: the program's name is given here.
        QString text = parser.helpText();
        text.replace(0, text.indexOf(QLatin1Char('\n')), QStringLiteral("Usage: mingtu [options]"));
        return only(Action::PrintHelp, text);
    }
    if (parser.isSet(version))
        return only(Action::PrintVersion);
    if (!parser.positionalArguments().isEmpty())
        return only(Action::Fail, QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(ca) && !parser.isSet(server))
        return only(Action::Fail, QStringLiteral("--ca needs --server: it names the authority of that server."));
    // With the check above, --trust gets past this point only when --ca and --server are given
    // too.
    if (parser.isSet(trust) && !parser.isSet(ca))
        return only(Action::Fail, QStringLiteral("--trust needs --ca: it imports the authority in that file."));

    CommandLine result;
    if (parser.isSet(server)) {
        // An empty origin means the address was not accepted. The value kept is the one
        // serverOrigin returns, not the text as typed, and forServer derives its names from it.
        result.server = deployment::serverOrigin(parser.value(server));
        if (result.server.isEmpty())
            return only(Action::Fail,
                        QStringLiteral("Not a secure server address (https://host:port): %1").arg(parser.value(server)));
    }
    if (parser.isSet(ca)) {
        const QString file = parser.value(ca);
        // FixedString takes the name literally, so characters such as * or [ in a path are not
        // read as a wildcard.
        if (QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString).isEmpty())
            return only(Action::Fail, QStringLiteral("No PEM certificate could be read from %1").arg(file));
        // Made absolute so that later reads and messages do not depend on the working directory.
        result.caFile = QFileInfo(file).absoluteFilePath();
    }
    result.trust = parser.isSet(trust);
    return result;
}

ServerDataPlace ServerDataPlace::forServer(const QUrl &origin)
{
    // The first 16 hexadecimal digits are 8 bytes of the hash, and they keep ':' and '/' out of
    // the folder name. The same origin gives the same folder on each run; changing the hash, its
    // length or the URL's encoding would leave existing data behind under the old name.
    const QByteArray key = QCryptographicHash::hash(origin.toString(QUrl::FullyEncoded).toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    // Qt builds this location from the application's name, so the call belongs after the
    // application object exists.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                           + QStringLiteral("/servers/") + QString::fromLatin1(key);
    ServerDataPlace place;
    place.preferencesPath = folder + QStringLiteral("/prefs.sqlite");
    place.authorityPath = folder + QStringLiteral("/ca.pem");
    place.credentialService = QStringLiteral("mingtu@") + origin.toString(QUrl::FullyEncoded);
    return place;
}

} // namespace mt
