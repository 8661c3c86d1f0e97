#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace mt::test {

// A certificate authority and a server certificate for 127.0.0.1 and localhost, made at test
// time as PEM files in a folder.
struct TestTls {
    QString caCertFile;
    QString serverCertFile;
    QString serverKeyFile;

    QList<QSslCertificate> caCertificates() const;

    // Writes a fresh authority and server certificate under dir; throws std::runtime_error.
    static TestTls create(const QString &dir, const QString &name = QStringLiteral("test"));
};

} // namespace mt::test
