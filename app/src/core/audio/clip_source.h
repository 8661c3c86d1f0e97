#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace mt {

// Where the bytes of a voice clip come from: network clips over the same verified TLS as the API
// (the platform's media stack would not trust a private family server's authority), packaged clips
// from the application's resources.
class ClipSource {
public:
    struct Settings {
        QList<QSslCertificate> extraCaCertificates; // trusted besides the system's authorities
        int idleTimeoutMs = 15000;                   // no byte for this long ends the download
        qint64 maxBytes = 8 * 1024 * 1024;           // voices are short; anything larger is refused
    };

    explicit ClipSource(Settings settings);
    ~ClipSource();
    ClipSource(const ClipSource &) = delete;
    ClipSource &operator=(const ClipSource &) = delete;

    // The deployment's settings (its private authority, if any).
    static Settings deploymentSettings();

    // Trusts these authorities too, from the next download on.
    void addCaCertificates(const QList<QSslCertificate> &certificates) { settings_.extraCaCertificates += certificates; }

    // The clip at an https address; none when the address is not https, the download fails, the
    // answer is not a 2xx, or it is too large.
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);
    // A packaged clip by its asset path ("assets/audio/golden/ri_char.mp3"); none when missing.
    static std::optional<QByteArray> readAsset(const QString &assetPath);

private:
    Settings settings_;
    QNetworkAccessManager *network_;
};

} // namespace mt
