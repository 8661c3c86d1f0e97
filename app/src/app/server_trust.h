#pragma once

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>

class QTextStream;

namespace mt {

struct CommandLine;

// The certificate authority of a family server, settled the way ssh settles a host key: the file
// given with --ca is shown with its fingerprint and imported into the server's data place once a
// parent confirms it; the same certificate again passes without a question, a different one is
// asked about again. Runs of that server without --ca trust the imported copy.

// SHA-256 fingerprint as `openssl x509 -noout -fingerprint -sha256` prints it: upper-case
// hexadecimal pairs separated by colons.
QString sha256Fingerprint(const QSslCertificate &certificate);

// Fingerprint, subject and validity of each certificate, two-space indented lines, for a terminal;
// a certificate outside its validity at nowUtc says so.
QString describeAuthority(const QList<QSslCertificate> &certificates, const QDateTime &nowUtc);

// Whether two authorities hold the same certificates, in whatever order.
bool sameAuthority(const QList<QSslCertificate> &a, const QList<QSslCertificate> &b);

// Writes the certificates alone, re-encoded as PEM (nothing else of the file they came from: no
// key, no comment), atomically to path with permissions 0644. False with the reason in *error.
bool keepAuthority(const QList<QSslCertificate> &certificates, const QString &path, QString *error);

// The terminal of a run: where the authority is shown and the question asked, where the answer is
// read, and whether a person can answer there at all (standard input is a terminal).
struct TrustConversation {
    QTextStream &out;
    QTextStream &in;
    bool inputIsTerminal = false;
};

// Which authority a run of a named server trusts, or why it does not start.
struct ServerTrust {
    enum class Outcome {
        Use,      // run, trusting caFile besides the system's authorities (empty: the system's only)
        Declined, // the parent answered no
        Refused,  // a new authority and nobody to ask (no terminal, no --trust)
        Failed,   // the authority could not be read or imported
    };
    Outcome outcome = Outcome::Use;
    QString caFile;
    // Not Use: why the run stops, for standard error.
    QString message;

    // The process's exit code when the run stops (1 declined or failed, 2 refused); -1 for Use.
    int exitCode() const;
};

// Settles the authority of line.server, whose imported copy is (or goes) at importedPath: without
// --ca the imported one when there is one; with --ca the offered file, imported after the question
// on talk (or at once with --trust) unless it is the one imported already.
ServerTrust settleServerTrust(const CommandLine &line, const QString &importedPath, TrustConversation &talk,
                              const QDateTime &nowUtc);

} // namespace mt
