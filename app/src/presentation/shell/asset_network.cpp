#include "presentation/shell/asset_network.h"

#include "core/config/deployment.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QSslConfiguration>

namespace mt {

namespace {

class TrustingNetworkAccessManager : public QNetworkAccessManager {
public:
    TrustingNetworkAccessManager(QList<QSslCertificate> extra, QObject *parent)
        : QNetworkAccessManager(parent), extra_(std::move(extra))
    {
    }

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest request(original);
        if (!extra_.isEmpty()) {
            QSslConfiguration tls = request.sslConfiguration();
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
    engine->setNetworkAccessManagerFactory(new AssetNetworkFactory(trusted, engine));
}

} // namespace mt
