/*
 * Gets voice clips over https, keeps them on disk, and reads packaged ones from the application's
 * resources. Both fetch and the background prefetch go through download, which stores each good
 * clip itself and sorts the result into clip, refused or unreachable; fetch turns to the kept copy
 * only for unreachable. With an empty cache folder the disk steps do nothing. Kept files are
 * trimmed once, at construction, so the folder can grow past its limit during a run.
 */
#include "core/audio/clip_source.h"

#include "core/config/deployment.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <algorithm>

namespace mt {

ClipSource::ClipSource(Settings settings) : settings_(std::move(settings)), network_(new QNetworkAccessManager)
{
    trimCache();
}

// The flag falls first: drainPrefetch shares its ownership and can still read it after this object
// is gone.
ClipSource::~ClipSource()
{
    *alive_ = false;
    delete network_;
}

ClipSource::Settings ClipSource::deploymentSettings()
{
    Settings settings;
    settings.extraCaCertificates = deployment::trustedAuthorities();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty())
        settings.cacheDir = cache + QStringLiteral("/voices");
    return settings;
}

QCoro::Task<std::optional<QByteArray>> ClipSource::fetch(QUrl url)
{
    auto downloading = download(url);
    auto [outcome, bytes] = co_await std::move(downloading);
    switch (outcome) {
    case Outcome::clip:
        co_return bytes;
    case Outcome::refused:
        co_return std::nullopt;
    case Outcome::unreachable:
        break;
    }
    co_return readCached(url);
}

QCoro::Task<std::pair<ClipSource::Outcome, QByteArray>> ClipSource::download(QUrl url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        co_return std::pair{Outcome::refused, QByteArray()};

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(settings_.idleTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the whole list, so the present authorities are put in again ahead
    // of the extra ones.
    if (!settings_.extraCaCertificates.isEmpty())
        tls.setCaCertificates(tls.caCertificates() + settings_.extraCaCertificates);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);

    std::unique_ptr<QNetworkReply> reply(network_->get(request));
    const qint64 maxBytes = settings_.maxBytes;
    QNetworkReply *raw = reply.get();
    bool tooLarge = false;
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [raw, maxBytes, &tooLarge](qint64 received, qint64 total) {
                         // total is -1 while the length is unknown, so the bytes received are
                         // checked too; a declared length over the limit ends the download early.
                         // abort() finishes the reply, which ends the wait below.
                         if (received > maxBytes || total > maxBytes) {
                             tooLarge = true;
                             raw->abort();
                         }
                     });
    co_await qCoro(raw).waitForFinished();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    // A server that refused the clip (a redirect or a client error) has spoken; one that could not
    // be reached, timed out, broke off its answer, or failed on its side has not.
    const bool answered = status >= 300 && status < 500;
    // This comes before the general error check: an aborted oversized clip may carry status 200,
    // which would count as unreachable there and bring up the kept copy.
    if (tooLarge || error == QNetworkReply::SslHandshakeFailedError)
        co_return std::pair{Outcome::refused, QByteArray()};
    // A 302 (not followed, so it arrives here as it is) and a 404 are refused; a 503, a 200 cut
    // off halfway, and no answer at all (status 0) are unreachable.
    if (error != QNetworkReply::NoError || status < 200 || status > 299)
        co_return std::pair{answered ? Outcome::refused : Outcome::unreachable, QByteArray()};
    QByteArray bytes = reply->readAll();
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        co_return std::pair{Outcome::refused, QByteArray()};
    keep(url, bytes);
    co_return std::pair{Outcome::clip, std::move(bytes)};
}

void ClipSource::prefetch(const QList<QUrl> &urls)
{
    if (settings_.cacheDir.isEmpty())
        return;
    for (const QUrl &url : urls) {
        // prefetchPending_ holds addresses both queued and downloading, so one listed twice is
        // queued once.
        if (url.scheme() != QLatin1String("https") || prefetchPending_.contains(url) || isCached(url))
            continue;
        prefetchPending_.insert(url);
        prefetchQueue_.append(url);
    }
    if (!prefetching_ && !prefetchQueue_.isEmpty()) {
        // Set before the call, because a QCoro task runs at once up to its first suspension. One
        // drain serves all calls: addresses added meanwhile are taken up by its loop.
        prefetching_ = true;
        auto draining = drainPrefetch(this, alive_);
    }
}

QCoro::Task<void> ClipSource::drainPrefetch(ClipSource *self, std::shared_ptr<bool> alive)
{
    while (*alive && !self->prefetchQueue_.isEmpty()) {
        const QUrl url = self->prefetchQueue_.takeFirst();
        auto downloading = self->download(url);
        co_await std::move(downloading);
        if (!*alive)
            co_return;
        // Removed whether or not the download worked, so a failed address can be asked for again.
        self->prefetchPending_.remove(url);
    }
    if (*alive)
        self->prefetching_ = false;
}

bool ClipSource::isCached(const QUrl &url) const
{
    // Looks only for the file; readCached can still give nothing when it is empty or too large.
    return !settings_.cacheDir.isEmpty() && QFileInfo::exists(cachePath(url));
}

QString ClipSource::cachePath(const QUrl &url) const
{
    // The name comes from a digest of the address, so no part of it can steer the path.
    const QByteArray digest =
        QCryptographicHash::hash(url.toEncoded(QUrl::FullyEncoded), QCryptographicHash::Sha256).toHex();
    return settings_.cacheDir + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".clip");
}

std::optional<QByteArray> ClipSource::readCached(const QUrl &url) const
{
    if (settings_.cacheDir.isEmpty())
        return std::nullopt;
    QFile file(cachePath(url));
    if (!file.open(QIODevice::ReadOnly) || file.size() > settings_.maxBytes)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

void ClipSource::keep(const QUrl &url, const QByteArray &bytes) const
{
    if (settings_.cacheDir.isEmpty() || !QDir().mkpath(settings_.cacheDir))
        return;
    // Written whole or not at all: a crash mid-write leaves the older copy (or none).
    QSaveFile file(cachePath(url));
    // After a short write commit() is not reached, and QSaveFile drops its temporary file on
    // destruction.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

void ClipSource::trimCache() const
{
    if (settings_.cacheDir.isEmpty())
        return;
    QFileInfoList kept = QDir(settings_.cacheDir).entryInfoList({QStringLiteral("*.clip")}, QDir::Files);
    qint64 total = 0;
    for (const QFileInfo &info : kept)
        total += info.size();
    if (total <= settings_.maxCacheBytes)
        return;
    std::sort(kept.begin(), kept.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    // Down to three quarters, so that the next starts do not trim again at once.
    const qint64 target = settings_.maxCacheBytes / 4 * 3;
    // Goes from the oldest modification time on. With the default 64 MiB limit the target is 48
    // MiB: a folder of 70 MiB loses clips until 48 MiB or less remain.
    for (const QFileInfo &info : kept) {
        if (total <= target)
            break;
        // A file that cannot be removed still counts, so the loop goes on to newer ones.
        if (QFile::remove(info.filePath()))
            total -= info.size();
    }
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
