#pragma once

#include <QList>
#include <QObject>
#include <QQmlNetworkAccessManagerFactory>
#include <QSslCertificate>

class QQmlEngine;

namespace mt {

// The network of the views' pictures: every request also trusts the family server's own
// authority (the deployment's, plus any given), as the API client and the voices do; without it
// the asset host's pictures of a private server would never load.
class AssetNetworkFactory : public QObject, public QQmlNetworkAccessManagerFactory {
public:
    explicit AssetNetworkFactory(QList<QSslCertificate> extraCaCertificates, QObject *parent = nullptr);
    QNetworkAccessManager *create(QObject *parent) override;

    // Gives the engine a factory over the deployment's authority and `extra` (owned by the engine).
    static void install(QQmlEngine *engine, const QList<QSslCertificate> &extra = {});

private:
    QList<QSslCertificate> extra_;
};

} // namespace mt
