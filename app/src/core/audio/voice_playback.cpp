/*
 * Gives each voice request its own token and a fresh session, and retires the session before it.
 * An attempt loads one source and plays it, and after each wait checks that the coordinator still
 * exists and that the request is still the current one. A cancelled attempt ends the request,
 * while a failed one lets the packaged clip be tried on the same session with the same token.
 */
#include "core/audio/voice_playback.h"

namespace mt {

std::shared_ptr<VoicePlaybackSession> VoicePlaybackCoordinator::activateSession()
{
    auto previous = std::move(activeSession_);
    // Replaced before the old session is retired, so the old request already fails isCurrent when
    // its waits complete.
    activeSession_ = std::make_shared<VoicePlaybackSession>(createPlayer_());
    if (previous)
        retireSession(previous);
    return activeSession_;
}

void VoicePlaybackCoordinator::retireSession(const std::shared_ptr<VoicePlaybackSession> &session)
{
    // Stopping ends a play that is waiting on this player; its request is stale by now and
    // completes with false. The request's own frame keeps the session alive until then.
    session->stop();
    session->release();
}

bool VoicePlaybackCoordinator::isCurrent(int token, const VoicePlaybackSession *session) const
{
    return token == guard_.generation() && session == activeSession_.get();
}

QCoro::Task<VoiceAttemptResult> VoicePlaybackCoordinator::attempt(int token,
                                                                  std::shared_ptr<VoicePlaybackSession> session,
                                                                  Source source)
{
    const std::weak_ptr<int> alive = alive_;
    auto load = source.assetPath.isEmpty() ? session->loadUrl(source.url) : session->loadAsset(source.assetPath);
    const bool loaded = co_await load;
    // alive comes first, since isCurrent reads members. Staleness is tested before loaded, so a
    // load that failed because its session was released counts as cancelled, not as failed.
    if (alive.expired() || !isCurrent(token, session.get()))
        co_return VoiceAttemptResult::cancelled;
    if (!loaded)
        co_return VoiceAttemptResult::failed;

    session->prepare();

    auto play = session->play();
    const bool ended = co_await play;
    if (alive.expired() || !isCurrent(token, session.get()))
        co_return VoiceAttemptResult::cancelled;
    co_return ended ? VoiceAttemptResult::played : VoiceAttemptResult::failed;
}

QCoro::Task<bool> VoicePlaybackCoordinator::playVoice(QUrl url)
{
    const int token = guard_.begin();
    auto session = activateSession();
    auto attempted = attempt(token, session, Source{std::move(url), {}});
    co_return co_await attempted == VoiceAttemptResult::played;
}

QCoro::Task<bool> VoicePlaybackCoordinator::playVoiceWithAssetFallback(QUrl url, std::optional<QString> assetPath)
{
    const int token = guard_.begin();
    auto session = activateSession();
    const std::weak_ptr<int> alive = alive_;
    // Without an address the packaged clip is the first attempt.
    if (!url.isEmpty()) {
        auto attempted = attempt(token, session, Source{std::move(url), {}});
        const VoiceAttemptResult result = co_await attempted;
        if (alive.expired())
            co_return false;
        if (result == VoiceAttemptResult::played)
            co_return true;
        if (result == VoiceAttemptResult::cancelled)
            co_return false;
    }
    // Reached with no address or after a failed attempt; a request overtaken meanwhile must not
    // load its packaged clip.
    if (token != guard_.generation() || !assetPath || assetPath->isEmpty())
        co_return false;
    auto attempted = attempt(token, session, Source{{}, *assetPath});
    co_return co_await attempted == VoiceAttemptResult::played;
}

void VoicePlaybackCoordinator::stop()
{
    guard_.cancel();
    // Moved out first, so that no session is current while this one is retired.
    auto session = std::move(activeSession_);
    activeSession_.reset();
    if (session)
        retireSession(session);
}

} // namespace mt
