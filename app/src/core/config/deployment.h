#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class QSslCertificate;

namespace mt::deployment {

// The deployment settings, compiled in (CMake cache variables of the same names).
// Base address of the API: the secure origin of the API host followed by /api/v1.
QUrl apiBaseUrl();
// Secure origin of the asset host, without a path.
QUrl assetHost();
// Points the process at another asset host (a server started for a test); an empty address
// restores the compiled-in one.
void setAssetHost(const QUrl &host);
// PEM files of private certificate authorities to trust besides the system's; empty when none. The
// default is the local family server's: the one the system service publishes and the one of the
// reference server under the running user's data directory, those of them that exist.
QStringList tlsCaFiles();
// Moves the file the system service publishes its authority in (/run/mingtu-server/ca.pem), for tests.
void setServiceAuthorityFile(const QString &path);
// The certificates of those files.
QList<QSslCertificate> trustedAuthorities();

// Points the process at another family server for this run: its secure origin (the API is under
// /api/v1, the pictures and voices at the origin) and the PEM file of its authority (empty: the
// system's authorities only). Call before the first client is made.
void useServer(const QUrl &origin, const QString &caFile);
// Undoes useServer and setAssetHost: the compiled-in settings again.
void useCompiledInServer();
// The origin of a server address a person typed ("https://host:8443", with or without a trailing
// slash or the API path); invalid when it is not a secure address of a host.
QUrl serverOrigin(const QString &address);

} // namespace mt::deployment
