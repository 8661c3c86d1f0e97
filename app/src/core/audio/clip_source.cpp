#include "core/audio/clip_source.h"

#include "core/config/deployment.h"

#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

namespace mt {

ClipSource::ClipSource(Settings settings) : settings_(std::move(settings)), network_(new QNetworkAccessManager) {}

ClipSource::~ClipSource()
{
    delete network_;
}

ClipSource::Settings ClipSource::deploymentSettings()
{
    Settings settings;
    const QString caFile = deployment::tlsCaFile();
    if (!caFile.isEmpty())
        settings.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
    return settings;
}

QCoro::Task<std::optional<QByteArray>> ClipSource::fetch(QUrl url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        co_return std::nullopt;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(settings_.idleTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!settings_.extraCaCertificates.isEmpty())
        tls.setCaCertificates(tls.caCertificates() + settings_.extraCaCertificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    std::unique_ptr<QNetworkReply> reply(network_->get(request));
    const qint64 maxBytes = settings_.maxBytes;
    QNetworkReply *raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            raw->abort();
    });
    co_await qCoro(raw).waitForFinished();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        co_return std::nullopt;
    QByteArray bytes = reply->readAll();
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        co_return std::nullopt;
    co_return bytes;
}

std::optional<QByteArray> ClipSource::readAsset(const QString &assetPath)
{
    // Packaged files sit in the resources of the views' module, under the path the views name.
    if (assetPath.isEmpty() || assetPath.contains(QLatin1String("..")))
        return std::nullopt;
    QFile file(QStringLiteral(":/Mingtu/") + assetPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace mt
