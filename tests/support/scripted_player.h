#pragma once

// A platform player whose every step the test controls: loads complete on the next turn of the
// event loop (or when the test lets a held source go), playback runs until the test ends it or
// the player is stopped. Every action is written to the script's log.

#include "core/async/async_event.h"
#include "core/audio/platform_player.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

namespace mt::test {

class ScriptedPlayer;

struct PlayerScript {
    QSet<QString> failingSources; // loads of these fail
    QSet<QString> heldSources;    // loads of these wait for releaseHeldLoads
    QStringList log;              // "<player>: <action>"
    std::vector<ScriptedPlayer *> players; // every player made, in order (never freed before the script)
    std::vector<std::unique_ptr<ScriptedPlayer>> owned;

    PlayerFactory factory();
    ScriptedPlayer &player(int index) { return *players.at(size_t(index)); }
    void releaseHeldLoads();
};

class ScriptedPlayer final : public PlatformPlayer {
public:
    ScriptedPlayer(PlayerScript *script, int index) : script_(script), index_(index) {}

    QCoro::Task<bool> loadUrl(QUrl url) override { return load(url.toString()); }
    QCoro::Task<bool> loadAsset(QString assetPath) override { return load(QStringLiteral("asset:") + assetPath); }
    void setVolume(double volume) override
    {
        volume_ = volume;
        note(QStringLiteral("volume %1").arg(volume));
    }
    QCoro::Task<bool> play() override
    {
        note(QStringLiteral("play"));
        if (released_)
            co_return false;
        auto playing = std::make_shared<Wait>();
        playing_ = playing;
        co_await playing->event.wait();
        co_return playing->ok;
    }
    void stop() override
    {
        note(QStringLiteral("stop"));
        finish(playing_, true);
    }
    void release() override
    {
        note(QStringLiteral("release"));
        released_ = true;
        finish(playing_, false);
        finish(loading_, false);
    }

    // Playback reaches its end.
    void endPlayback() { finish(playing_, true); }
    // Playback fails (a decoding error, say).
    void failPlayback() { finish(playing_, false); }
    bool isPlaying() const { return playing_ && !playing_->event.isSet(); }
    bool released() const { return released_; }
    double volume() const { return volume_; }

    // Lets a held load complete with its scripted result.
    void releaseLoad() { finish(loading_, loadResult_); }

private:
    struct Wait {
        mt::AsyncEvent event;
        bool ok = false;
    };

    QCoro::Task<bool> load(QString source)
    {
        note(QStringLiteral("load ") + source);
        auto loading = std::make_shared<Wait>();
        loading_ = loading;
        loadResult_ = !script_->failingSources.contains(source);
        if (!script_->heldSources.contains(source))
            finish(loading, loadResult_);
        co_await loading->event.wait();
        co_return loading->ok && !released_;
    }

    static void finish(const std::shared_ptr<Wait> &wait, bool ok)
    {
        if (!wait || wait->event.isSet())
            return;
        wait->ok = ok;
        wait->event.set();
    }

    void note(const QString &action) { script_->log << QStringLiteral("%1: %2").arg(index_).arg(action); }

    PlayerScript *script_;
    int index_;
    bool released_ = false;
    bool loadResult_ = false;
    double volume_ = 1.0;
    std::shared_ptr<Wait> loading_;
    std::shared_ptr<Wait> playing_;
};

inline PlayerFactory PlayerScript::factory()
{
    // The players stay with the script, so a test can look at a retired one.
    return [this] {
        const int index = int(players.size());
        auto player = std::make_unique<ScriptedPlayer>(this, index);
        players.push_back(player.get());
        struct Forward final : PlatformPlayer {
            ScriptedPlayer *to;
            explicit Forward(ScriptedPlayer *p) : to(p) {}
            QCoro::Task<bool> loadUrl(QUrl url) override { return to->loadUrl(std::move(url)); }
            QCoro::Task<bool> loadAsset(QString path) override { return to->loadAsset(std::move(path)); }
            void setVolume(double v) override { to->setVolume(v); }
            QCoro::Task<bool> play() override { return to->play(); }
            void stop() override { to->stop(); }
            void release() override { to->release(); }
        };
        auto forward = std::make_unique<Forward>(player.get());
        owned.push_back(std::move(player));
        return forward;
    };
}

inline void PlayerScript::releaseHeldLoads()
{
    for (ScriptedPlayer *player : players)
        player->releaseLoad();
}

} // namespace mt::test
