/*
 * Gives a QML engine network managers that keep downloaded pictures on disk and accept additional
 * certificate authorities. install() joins the caller's certificates to the deployment's and sets
 * a factory holding the result; the engine calls create() when it needs a manager, and
 * createRequest() adds the list to a request just before it is sent.
 */
#include "presentation/shell/asset_network.h"

#include "core/config/deployment.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSslConfiguration>

namespace mt {

namespace {

constexpr qint64 kPictureCacheBytes = 64LL * 1024 * 1024;

class TrustingNetworkAccessManager : public QNetworkAccessManager {
public:
    TrustingNetworkAccessManager(QList<QSslCertificate> extra, QObject *parent)
        : QNetworkAccessManager(parent), extra_(std::move(extra))
    {
        // Pictures follow the server's caching headers, so a page seen earlier the same day shows
        // its pictures without the network.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // Without a cache location the manager still works, but fetches pictures without a disk
        // cache.
        if (!cache.isEmpty()) {
            auto *disk = new QNetworkDiskCache(this);
            disk->setCacheDirectory(cache + QStringLiteral("/pictures"));
            disk->setMaximumCacheSize(kPictureCacheBytes);
            setCache(disk);
        }
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        if (!extra_.isEmpty()) {
            QSslConfiguration tls = request.sslConfiguration();
            // setCaCertificates replaces the list, so the existing authorities are put back in
            // front of the extra ones; otherwise public hosts would stop verifying.
            tls.setCaCertificates(tls.caCertificates() + extra_);
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            request.setSslConfiguration(tls);
        }
        return QNetworkAccessManager::createRequest(op, request, data);
    }

private:
    QList<QSslCertificate> extra_;
};

} // namespace

AssetNetworkFactory::AssetNetworkFactory(QList<QSslCertificate> extraCaCertificates, QObject *parent)
    : QObject(parent), extra_(std::move(extraCaCertificates))
{
}

QNetworkAccessManager *AssetNetworkFactory::create(QObject *parent)
{
    return new TrustingNetworkAccessManager(extra_, parent);
}

void AssetNetworkFactory::install(QQmlEngine *engine, const QList<QSslCertificate> &extra)
{
    const QList<QSslCertificate> trusted = extra + deployment::trustedAuthorities();
    // The engine does not take ownership of a factory, so the parent is what deletes it.
    engine->setNetworkAccessManagerFactory(new AssetNetworkFactory(trusted, engine));
}

} // namespace mt
