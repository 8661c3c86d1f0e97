#pragma once

#include <QString>
#include <QUrl>

namespace mt::deployment {

// The deployment settings, compiled in (CMake cache variables of the same names).
// Base address of the API: the secure origin of the API host followed by /api/v1.
QUrl apiBaseUrl();
// Secure origin of the asset host, without a path.
QUrl assetHost();
// Points the process at another asset host (a server started for a test); an empty address
// restores the compiled-in one.
void setAssetHost(const QUrl &host);
// PEM file of a private certificate authority to trust besides the system's; empty when none. The
// default is the local reference server's, under the running user's data directory.
QString tlsCaFile();

} // namespace mt::deployment
