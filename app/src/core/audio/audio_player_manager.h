#pragma once

#include "core/audio/platform_player.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <optional>

namespace mt {

class ClipSource;
class VoicePlaybackCoordinator;

// Every voice of the application goes through this one object: one clip at a time, the newest
// request winning, network clips falling back to packaged ones. It also owns the background-music
// player, whose volume the learn session lowers while a voice speaks.
class AudioPlayerManager : public QObject {
    Q_OBJECT

public:
    static constexpr double bgmVolume = 0.3;
    static constexpr double duckedBgmVolume = 0.09;

    // The process-wide manager over Qt Multimedia, made on first use.
    static AudioPlayerManager &instance();

    // A manager over other players (tests); the factory makes the background-music player first.
    explicit AudioPlayerManager(PlayerFactory createPlayer, QObject *parent = nullptr);
    ~AudioPlayerManager() override;

    QCoro::Task<bool> playVoice(QUrl url);
    QCoro::Task<bool> playVoiceWithAssetFallback(QUrl url, std::optional<QString> assetPath);
    // Stops the current clip; every outstanding request completes with false.
    QCoro::Task<void> stopVoice();

    // Fetches these voices ahead into the clip cache, so that they play without the network later
    // (a lesson loaded online, finished offline). Only the process-wide manager keeps clips.
    void prefetchVoices(const QList<QUrl> &urls);
    // Whether a copy of this voice is kept for playing offline.
    bool hasCachedVoice(const QUrl &url) const;

    // Trusts these authorities besides the system's and the deployment's for network clips (a
    // family server with its own authority).
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);

    void duckBgm();
    void unduckBgm();
    double currentBgmVolume() const { return bgmVolume_; }

private:
    VoicePlaybackCoordinator &voicePlayback();
    void setBgmVolume(double volume);

    PlayerFactory createPlayer_;
    std::unique_ptr<ClipSource> clips_; // the process-wide manager's network clips
    std::unique_ptr<PlatformPlayer> bgm_;
    std::unique_ptr<VoicePlaybackCoordinator> voicePlayback_;
    double bgmVolume_ = bgmVolume;
};

} // namespace mt
