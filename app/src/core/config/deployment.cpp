#include "core/config/deployment.h"

#include <QStandardPaths>

namespace mt::deployment {

QUrl apiBaseUrl()
{
    return QUrl(QStringLiteral(MINGTU_API_BASE_URL));
}

QUrl assetHost()
{
    return QUrl(QStringLiteral(MINGTU_ASSET_HOST));
}

QString tlsCaFile()
{
    const QString configured = QStringLiteral(MINGTU_TLS_CA_FILE);
    if (configured == QLatin1String("local-server")) {
        // Where the reference server keeps its authority when started with its default data folder.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
               + QStringLiteral("/mingtu-server/tls/ca.pem");
    }
    return configured;
}

} // namespace mt::deployment
