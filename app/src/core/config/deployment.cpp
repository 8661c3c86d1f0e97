#include "core/config/deployment.h"

#include <QStandardPaths>

namespace mt::deployment {

QUrl apiBaseUrl()
{
    return QUrl(QStringLiteral(MINGTU_API_BASE_URL));
}

namespace {

QUrl &assetHostOverride()
{
    static QUrl host;
    return host;
}

} // namespace

QUrl assetHost()
{
    if (!assetHostOverride().isEmpty())
        return assetHostOverride();
    return QUrl(QStringLiteral(MINGTU_ASSET_HOST));
}

void setAssetHost(const QUrl &host)
{
    assetHostOverride() = host;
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
