/*
 * Resolves where the process finds its API, its assets and its private authority file. The getters
 * look first at an override held in a function-local static and fall back to the compiled-in
 * value. useServer() sets the three overrides from one origin, while setAssetHost() replaces the
 * asset host alone. serverOrigin() reduces typed text to the bare origin that useServer() can
 * take.
 */
#include "core/config/deployment.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace mt::deployment {

namespace {

QUrl &apiBaseOverride()
{
    static QUrl base;
    return base;
}

QUrl &assetHostOverride()
{
    static QUrl host;
    return host;
}

// Optional, because an override with an empty path (system authorities only) must differ from no
// override, which falls through to the configured file.
std::optional<QString> &caFileOverride()
{
    static std::optional<QString> file;
    return file;
}

} // namespace

QUrl apiBaseUrl()
{
    if (!apiBaseOverride().isEmpty())
        return apiBaseOverride();
    return QUrl(QStringLiteral(MINGTU_API_BASE_URL));
}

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
    if (caFileOverride())
        return *caFileOverride();
    const QString configured = QStringLiteral(MINGTU_TLS_CA_FILE);
    if (configured == QLatin1String("local-server")) {
        // Where the reference server keeps its authority when started with its default data folder
        // (scripts/run); else where the system service publishes it.
        const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/mingtu-server/tls/ca.pem");
        const QString service = QStringLiteral("/run/mingtu-server/ca.pem");
        // The service path is taken only when it alone exists; with both or neither present the
        // answer is the user's own path.
        return QFileInfo::exists(own) || !QFileInfo::exists(service) ? own : service;
    }
    return configured;
}

void useServer(const QUrl &origin, const QString &caFile)
{
    apiBaseOverride() = origin.resolved(QUrl(QStringLiteral("/api/v1")));
    assetHostOverride() = origin;
    caFileOverride() = caFile;
}

QUrl serverOrigin(const QString &address)
{
    QString text = address.trimmed();
    if (!text.isEmpty() && !text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    // port() is -1 when no port was typed, and setting -1 leaves the port out.
    origin.setPort(url.port());
    return origin;
}

} // namespace mt::deployment
