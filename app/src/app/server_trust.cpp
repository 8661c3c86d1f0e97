/*
 * Decides which authority file a run against a named server uses, asking on the terminal when the
 * offered one is new or different. settleServerTrust reads the imported copy and the offered file,
 * compares them by fingerprint, shows what differs and writes the import only after consent. Each
 * way out goes through use() or stop(), so the result holds either a file to trust or a message
 * with its outcome. exitCode() turns that outcome into the process's exit code.
 */
#include "app/server_trust.h"

#include "app/command_line.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>

namespace mt {

namespace {

// Subject attributes in the order a distinguished name is usually read; any others follow.
const QList<QByteArray> kSubjectOrder = {"CN", "OU", "O", "L", "ST", "C"};

// Attributes missing from kSubjectOrder all get the rank after the last known one, and the stable
// sort keeps them in the certificate's order: O, emailAddress, CN becomes CN, O, emailAddress. An
// attribute with several values gives one part for each.
QString subjectText(const QSslCertificate &certificate)
{
    QList<QByteArray> attributes = certificate.subjectInfoAttributes();
    std::stable_sort(attributes.begin(), attributes.end(), [](const QByteArray &a, const QByteArray &b) {
        const auto rank = [](const QByteArray &x) {
            const auto i = kSubjectOrder.indexOf(x);
            return i < 0 ? kSubjectOrder.size() : i;
        };
        return rank(a) < rank(b);
    });
    QStringList parts;
    for (const QByteArray &attribute : attributes) {
        for (const QString &value : certificate.subjectInfo(attribute))
            parts << QString::fromLatin1(attribute) + QLatin1Char('=') + value;
    }
    return parts.isEmpty() ? QStringLiteral("(none)") : parts.join(QStringLiteral(", "));
}

QString timeText(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
}

// A missing file and one without a PEM certificate both give an empty list, which callers read as
// "no authority here".
QList<QSslCertificate> readPem(const QString &path)
{
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

// Sorting removes the order but keeps duplicates: A, B equals B, A, while A, A differs from A.
QStringList digests(const QList<QSslCertificate> &certificates)
{
    QStringList result;
    for (const QSslCertificate &c : certificates)
        result << sha256Fingerprint(c);
    result.sort();
    return result;
}

// Anything but y or yes, in either case and with spaces around it, counts as no. That includes an
// empty line and the end of input.
bool isYes(const QString &answer)
{
    const QString a = answer.trimmed().toLower();
    return a == QLatin1String("y") || a == QLatin1String("yes");
}

ServerTrust stop(ServerTrust::Outcome outcome, const QString &message)
{
    ServerTrust t;
    t.outcome = outcome;
    t.message = message;
    return t;
}

// The outcome stays at its default, Use; an empty caFile is a valid result and adds no authority
// to the system's.
ServerTrust use(const QString &caFile)
{
    ServerTrust t;
    t.caFile = caFile;
    return t;
}

} // namespace

QString sha256Fingerprint(const QSslCertificate &certificate)
{
    // 32 digest bytes give 32 pairs. toHex writes lower case, hence toUpper, so the text can be
    // compared by eye with what openssl prints.
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString describeAuthority(const QList<QSslCertificate> &certificates, const QDateTime &nowUtc)
{
    QString text;
    for (const QSslCertificate &c : certificates) {
        QString validity = timeText(c.effectiveDate()) + QStringLiteral(" to ") + timeText(c.expiryDate());
        // Both limits count as inside the validity: at the exact expiry time no note is added yet.
        if (nowUtc < c.effectiveDate())
            validity += QStringLiteral(" (not valid yet)");
        else if (nowUtc > c.expiryDate())
            validity += QStringLiteral(" (expired)");
        text += QStringLiteral("  SHA-256 fingerprint: ") + sha256Fingerprint(c) + QLatin1Char('\n');
        text += QStringLiteral("  Subject: ") + subjectText(c) + QLatin1Char('\n');
        text += QStringLiteral("  Valid: ") + validity + QLatin1Char('\n');
    }
    return text;
}

bool sameAuthority(const QList<QSslCertificate> &a, const QList<QSslCertificate> &b)
{
    return digests(a) == digests(b);
}

bool keepAuthority(const QList<QSslCertificate> &certificates, const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Could not import the authority into %1: %2").arg(path, why);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("its folder cannot be made"));
    // The data goes to a temporary file that replaces path at commit(). Returning before that
    // leaves an earlier import as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Write results need no check of their own: QSaveFile remembers a write error and commit()
    // then returns false.
    for (const QSslCertificate &c : certificates)
        file.write(c.toPem());
    // A certificate is no secret; the folder it sits in keeps the server's other data private.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

int ServerTrust::exitCode() const
{
    switch (outcome) {
    case Outcome::Use:
        return -1;
    case Outcome::Refused:
        return 2;
    case Outcome::Declined:
    case Outcome::Failed:
        break;
    }
    return 1;
}

ServerTrust settleServerTrust(const CommandLine &line, const QString &importedPath, TrustConversation &talk,
                              const QDateTime &nowUtc)
{
    const QList<QSslCertificate> imported = readPem(importedPath);
    // Without --ca nothing is asked or printed. An empty path tells the caller that no import
    // exists for this server.
    if (line.caFile.isEmpty())
        return use(imported.isEmpty() ? QString() : importedPath);

    // Parsing has already looked into this file, but it is read anew here and may have changed
    // since, so an empty list is handled again.
    const QList<QSslCertificate> offered = readPem(line.caFile);
    if (offered.isEmpty())
        return stop(ServerTrust::Outcome::Failed,
                    QStringLiteral("No PEM certificate could be read from %1").arg(line.caFile));
    // The run uses the imported copy, not the file named with --ca, so that file may be moved or
    // deleted afterwards.
    if (!imported.isEmpty() && sameAuthority(imported, offered))
        return use(importedPath);

    const QString origin = line.server.toString();
    if (imported.isEmpty()) {
        talk.out << QStringLiteral("No certificate authority has been imported for %1 yet. The one in %2:\n")
                        .arg(origin, line.caFile);
    } else {
        talk.out << QStringLiteral("WARNING: the certificate authority in %1 is not the one imported for %2.\n"
                                   "If the server was not set up again, someone may be posing as it.\n"
                                   "Imported before:\n")
                        .arg(line.caFile, origin)
                 << describeAuthority(imported, nowUtc) << QStringLiteral("In %1:\n").arg(line.caFile);
    }
    // Shown with --trust as well, so the output of an unattended start still records which
    // fingerprint was imported.
    talk.out << describeAuthority(offered, nowUtc);
    talk.out << QStringLiteral("Compare the fingerprint with the server's own: on the server, run\n"
                               "  openssl x509 -noout -fingerprint -sha256 -in <data folder>/tls/ca.pem\n");

    if (!line.trust) {
        // Standard input is not read when it is no terminal, so piped text can never serve as the
        // answer.
        if (!talk.inputIsTerminal)
            return stop(ServerTrust::Outcome::Refused,
                        QStringLiteral("The authority in %1 is %2 for %3 and there is no terminal to ask on: start "
                                       "mingtu once from a terminal, or add --trust once you have checked the "
                                       "fingerprint.")
                            .arg(line.caFile,
                                 imported.isEmpty() ? QStringLiteral("not trusted yet")
                                                    : QStringLiteral("not the one imported before"),
                                 origin));
        // The question ends without a newline, so it must be flushed or it might stay in the
        // buffer while readLine waits.
        talk.out << QStringLiteral("Trust this authority for %1? [y/N] ").arg(origin) << Qt::flush;
        if (!isYes(talk.in.readLine()))
            return stop(ServerTrust::Outcome::Declined,
                        QStringLiteral("The authority for %1 was not trusted; nothing was changed.").arg(origin));
    }

    QString error;
    // Writes the list that was read and shown above instead of reading the file again, so what is
    // stored is exactly what was confirmed.
    if (!keepAuthority(offered, importedPath, &error))
        return stop(ServerTrust::Outcome::Failed, error);
    talk.out << QStringLiteral("Imported the authority for %1.\n").arg(origin) << Qt::flush;
    return use(importedPath);
}

} // namespace mt
