#pragma once

#include "core/audio/platform_player.h"

#include <QPointer>
#include <memory>
#include <vector>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

namespace mt {

class ClipSource;
class PlayerOutcome;

// The platform player over Qt Multimedia (GStreamer): one QMediaPlayer fed from memory, so
// network clips come over the application's own verified TLS.
class QtMediaPlayer final : public PlatformPlayer {
public:
    // The clip source outlives the player.
    explicit QtMediaPlayer(ClipSource *clips);
    ~QtMediaPlayer() override;

    QCoro::Task<bool> loadUrl(QUrl url) override;
    QCoro::Task<bool> loadAsset(QString assetPath) override;
    void setVolume(double volume) override;
    QCoro::Task<bool> play() override;
    void stop() override;
    void release() override;

    // Selects the GStreamer backend before the first player is made (the FFmpeg backend of Qt 6.4
    // fails without an audio device).
    static void selectBackend();

private:
    QCoro::Task<bool> loadBytes(QByteArray bytes, QUrl name);
    std::shared_ptr<PlayerOutcome> newOutcome(int timeoutMs);
    void failPending();

    ClipSource *clips_;
    QPointer<QMediaPlayer> player_;
    QAudioOutput *output_ = nullptr;
    QBuffer *buffer_ = nullptr;
    std::vector<std::weak_ptr<PlayerOutcome>> pending_;
};

} // namespace mt
