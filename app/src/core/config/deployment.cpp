#include "core/config/deployment.h"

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
    return QStringLiteral(MINGTU_TLS_CA_FILE);
}

} // namespace mt::deployment
