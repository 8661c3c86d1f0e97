#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace mt {

// The platform's audio player as the voice sessions use it. One player plays one source at a
// time; it can load another source after a failure. Failures never throw: the loading and playing
// operations complete with false.
class PlatformPlayer {
public:
    virtual ~PlatformPlayer() = default;

    // Loads a network clip and preloads it; true once it is ready to play.
    virtual QCoro::Task<bool> loadUrl(QUrl url) = 0;
    // Loads a clip packaged with the application ("assets/audio/..."); true once it is ready.
    virtual QCoro::Task<bool> loadAsset(QString assetPath) = 0;
    // 0.0 to 1.0; answers at once.
    virtual void setVolume(double volume) = 0;
    // Starts playback; completes with true when playback has ended (played to the end, or
    // stopped), with false when it failed.
    virtual QCoro::Task<bool> play() = 0;
    // Stops playback; a play that is waiting completes.
    virtual void stop() = 0;
    // Releases the platform's resources; the player loads and plays nothing afterwards, and
    // every operation still waiting completes with false.
    virtual void release() = 0;
};

using PlayerFactory = std::function<std::unique_ptr<PlatformPlayer>()>;

} // namespace mt
