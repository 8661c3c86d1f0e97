/*
 * Answers which server the process talks to and which private authorities it trusts. Each getter
 * looks at a process-wide override first and falls back to the compiled-in value. useServer sets
 * the overrides for API, assets and authority together, and useCompiledInServer clears them;
 * values a caller has already read do not change.
 */
#include "core/config/deployment.h"

#include <QFileInfo>
#include <QSslCertificate>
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

QString &serviceAuthorityPath()
{
    static QString path = QStringLiteral("/run/mingtu-server/ca.pem");
    return path;
}

// Three states: unset means the compiled-in choice, an empty string means no private authority,
// and a path means that file alone.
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

QStringList tlsCaFiles()
{
    if (caFileOverride())
        return caFileOverride()->isEmpty() ? QStringList() : QStringList{*caFileOverride()};
    const QString configured = QStringLiteral(MINGTU_TLS_CA_FILE);
    if (configured == QLatin1String("local-server")) {
        // The local family server is either the system service, which publishes its authority in
        // /run, or the reference server that scripts/run starts with its default data folder under
        // the user's data directory; either may answer on the local port while the other's files
        // stay behind, so both are trusted, the service's first.
        const QString service = serviceAuthorityPath();
        const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/mingtu-server/tls/ca.pem");
        QStringList files;
        for (const QString &file : {service, own}) {
            // Only these two default files are checked for existence; an overriding or configured
            // path is returned as it is.
            if (QFileInfo::exists(file))
                files << file;
        }
        return files;
    }
    return configured.isEmpty() ? QStringList() : QStringList{configured};
}

void setServiceAuthorityFile(const QString &path)
{
    serviceAuthorityPath() = path;
}

QList<QSslCertificate> trustedAuthorities()
{
    QList<QSslCertificate> certificates;
    // FixedString takes the path literally, without wildcards; a file that cannot be read adds no
    // certificates.
    for (const QString &file : tlsCaFiles())
        certificates += QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    return certificates;
}

// The path given to setServiceAuthorityFile stays in force.
void useCompiledInServer()
{
    apiBaseOverride() = QUrl();
    assetHostOverride() = QUrl();
    caFileOverride().reset();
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
    origin.setPort(url.port());
    return origin;
}

} // namespace mt::deployment
