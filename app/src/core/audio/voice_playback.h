#pragma once

#include "core/audio/platform_player.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace mt {

// Tokens of voice requests: a request is current from its begin until the next begin or cancel.
class VoicePlaybackGuard {
public:
    int generation() const { return generation_; }
    int begin() { return ++generation_; }
    void cancel() { ++generation_; }

private:
    int generation_ = 0;
};

// One fresh platform player and the six actions a voice request runs on it.
class VoicePlaybackSession {
public:
    explicit VoicePlaybackSession(std::unique_ptr<PlatformPlayer> player) : player_(std::move(player)) {}

    QCoro::Task<bool> loadUrl(QUrl url) { return player_->loadUrl(std::move(url)); }
    QCoro::Task<bool> loadAsset(QString assetPath) { return player_->loadAsset(std::move(assetPath)); }
    void prepare() { player_->setVolume(1.0); }
    QCoro::Task<bool> play() { return player_->play(); }
    void stop() { player_->stop(); }
    void release() { player_->release(); }

private:
    std::unique_ptr<PlatformPlayer> player_;
};

enum class VoiceAttemptResult { played, cancelled, failed };

// Plays one voice clip at a time. The newest request wins: it retires the player of the one
// before, and an overtaken request completes with false, never with success.
class VoicePlaybackCoordinator {
public:
    explicit VoicePlaybackCoordinator(PlayerFactory createPlayer) : createPlayer_(std::move(createPlayer)) {}

    // True when the clip at the network address played to its end while still the latest request.
    QCoro::Task<bool> playVoice(QUrl url);
    // The network clip first, the packaged clip when the network clip failed (straight to the
    // packaged clip when the address is empty); an overtaken request never falls back.
    QCoro::Task<bool> playVoiceWithAssetFallback(QUrl url, std::optional<QString> assetPath);
    // Stops the current clip; every outstanding request becomes stale.
    void stop();
    // Makes every outstanding request stale without touching the players.
    void cancel() { guard_.cancel(); }

    const VoicePlaybackGuard &guard() const { return guard_; }
    bool hasActiveSession() const { return activeSession_ != nullptr; }

private:
    struct Source {
        QUrl url;
        QString assetPath; // used when not empty
    };

    std::shared_ptr<VoicePlaybackSession> activateSession();
    static void retireSession(const std::shared_ptr<VoicePlaybackSession> &session);
    bool isCurrent(int token, const VoicePlaybackSession *session) const;
    QCoro::Task<VoiceAttemptResult> attempt(int token, std::shared_ptr<VoicePlaybackSession> session,
                                            Source source);

    PlayerFactory createPlayer_;
    VoicePlaybackGuard guard_;
    std::shared_ptr<VoicePlaybackSession> activeSession_;
    // Expires with the coordinator: a request still waiting then ends without touching it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace mt
