#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QUrl>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace mt {

// Where the bytes of a voice clip come from: network clips over the same verified TLS as the API
// (the platform's media stack would not trust a private family server's authority), packaged clips
// from the application's resources.
//
// Network clips are kept in a folder on disk as they arrive: when the server cannot be reached
// (or fails), a clip heard or fetched ahead before still plays, so a lesson loaded online can be
// finished offline. An answer of the server (a 404, say) is never replaced by the kept copy.
class ClipSource {
public:
    struct Settings {
        QList<QSslCertificate> extraCaCertificates; // trusted besides the system's authorities
        int idleTimeoutMs = 15000;                   // no byte for this long ends the download
        qint64 maxBytes = 8 * 1024 * 1024;           // voices are short; anything larger is refused
        QString cacheDir;                            // where clips are kept; empty: nowhere
        qint64 maxCacheBytes = 64 * 1024 * 1024;     // beyond this the oldest kept clips go (at start)
    };

    explicit ClipSource(Settings settings);
    ~ClipSource();
    ClipSource(const ClipSource &) = delete;
    ClipSource &operator=(const ClipSource &) = delete;

    // The deployment's settings (its private authority, if any; the user's cache folder).
    static Settings deploymentSettings();

    // Trusts these authorities too, from the next download on.
    void addCaCertificates(const QList<QSslCertificate> &certificates) { settings_.extraCaCertificates += certificates; }

    // The clip at an https address; none when the address is not https, the answer is not a 2xx,
    // or it is too large. When no answer comes (or a 5xx), the kept copy, if there is one.
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    // Downloads these clips into the cache in the background, one at a time, skipping those kept
    // already or on their way; without a cache folder it does nothing.
    void prefetch(const QList<QUrl> &urls);
    // Whether a copy of this clip is kept.
    bool isCached(const QUrl &url) const;
    // A packaged clip by its asset path ("assets/audio/golden/ri_char.mp3"); none when missing.
    static std::optional<QByteArray> readAsset(const QString &assetPath);

private:
    enum class Outcome { clip, refused, unreachable };
    QCoro::Task<std::pair<Outcome, QByteArray>> download(QUrl url);
    QString cachePath(const QUrl &url) const;
    std::optional<QByteArray> readCached(const QUrl &url) const;
    void keep(const QUrl &url, const QByteArray &bytes) const;
    void trimCache() const;
    static QCoro::Task<void> drainPrefetch(ClipSource *self, std::shared_ptr<bool> alive);

    Settings settings_;
    QNetworkAccessManager *network_;
    QList<QUrl> prefetchQueue_;
    QSet<QUrl> prefetchPending_;
    bool prefetching_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace mt
