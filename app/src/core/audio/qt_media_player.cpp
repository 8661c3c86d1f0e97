/*
 * Turns the signals of a QMediaPlayer into awaitable results. Each load or play makes an outcome
 * with its own timeout, connects the player's signals to it, starts the work and waits on its
 * event. Clips reach the player as an in-memory buffer, whether they were downloaded or packaged.
 * The waiting coroutine owns the outcome and pending_ holds weak references, through which
 * release() fails whatever still waits; after release() the null player_ makes later loads and
 * plays return false.
 */
#include "core/audio/qt_media_player.h"

#include "core/async/async_event.h"
#include "core/audio/clip_source.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QTimer>

namespace mt {

namespace {

// A clip that does not become ready in this time counts as failed (then the packaged clip plays).
constexpr int loadTimeoutMs = 15000;
// Voices last seconds; a playback that never reports its end is given up after this.
constexpr int playTimeoutMs = 120000;

} // namespace

// The outcome of one wait on the platform player: the first report wins.
class PlayerOutcome {
public:
    void finish(bool ok)
    {
        // One end of playback can be reported several times, as EndOfMedia and as StoppedState, or
        // as an error and a timeout; a later report must not change ok.
        if (event.isSet())
            return;
        this->ok = ok;
        timer.stop();
        event.set();
    }

    AsyncEvent event;
    bool ok = false;
    QTimer timer;
};

QtMediaPlayer::QtMediaPlayer(ClipSource *clips)
    : clips_(clips), player_(new QMediaPlayer), output_(new QAudioOutput(player_.data()))
{
    player_->setAudioOutput(output_);
}

QtMediaPlayer::~QtMediaPlayer()
{
    release();
}

void QtMediaPlayer::selectBackend()
{
    // A backend already chosen in the environment is left alone.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

std::shared_ptr<PlayerOutcome> QtMediaPlayer::newOutcome(int timeoutMs)
{
    auto outcome = std::make_shared<PlayerOutcome>();
    outcome->timer.setSingleShot(true);
    PlayerOutcome *raw = outcome.get();
    // A bare pointer is enough, since the timer is a member of the outcome and goes with it; a
    // shared one would keep the outcome alive through its own timer.
    QObject::connect(&outcome->timer, &QTimer::timeout, [raw] { raw->finish(false); });
    outcome->timer.start(timeoutMs);
    std::erase_if(pending_, [](const auto &weak) { return weak.expired(); });
    pending_.push_back(outcome);
    return outcome;
}

void QtMediaPlayer::failPending()
{
    for (const auto &weak : std::exchange(pending_, {})) {
        if (auto outcome = weak.lock())
            outcome->finish(false);
    }
}

QCoro::Task<bool> QtMediaPlayer::loadUrl(QUrl url)
{
    auto fetched = clips_->fetch(url);
    std::optional<QByteArray> bytes = co_await fetched;
    if (!bytes)
        co_return false;
    auto loading = loadBytes(std::move(*bytes), std::move(url));
    co_return co_await loading;
}

QCoro::Task<bool> QtMediaPlayer::loadAsset(QString assetPath)
{
    std::optional<QByteArray> bytes = ClipSource::readAsset(assetPath);
    if (!bytes)
        co_return false;
    auto loading = loadBytes(std::move(*bytes), QUrl(assetPath));
    co_return co_await loading;
}

QCoro::Task<bool> QtMediaPlayer::loadBytes(QByteArray bytes, QUrl name)
{
    // release() may have run while loadUrl was waiting for the download.
    if (!player_)
        co_return false;
    player_->stop();
    // The player must let go of the old buffer before it is deleted.
    player_->setSourceDevice(nullptr);
    delete buffer_;
    buffer_ = new QBuffer(player_.data());
    buffer_->setData(bytes);
    buffer_->open(QIODevice::ReadOnly);

    auto outcome = newOutcome(loadTimeoutMs);
    PlayerOutcome *raw = outcome.get();
    // Connected after the old source is unloaded and before the new one is set, so that no report
    // of the new clip is missed. The timer as context ends the connections with the outcome.
    QObject::connect(player_.data(), &QMediaPlayer::mediaStatusChanged, &outcome->timer,
                     [raw](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                             raw->finish(true);
                         else if (status == QMediaPlayer::InvalidMedia)
                             raw->finish(false);
                     });
    QObject::connect(player_.data(), &QMediaPlayer::errorOccurred, &outcome->timer, [raw] { raw->finish(false); });
    player_->setSourceDevice(buffer_, name);
    co_await outcome->event.wait();
    co_return outcome->ok;
}

void QtMediaPlayer::setVolume(double volume)
{
    if (output_)
        output_->setVolume(float(volume));
}

QCoro::Task<bool> QtMediaPlayer::play()
{
    if (!player_)
        co_return false;
    auto outcome = newOutcome(playTimeoutMs);
    PlayerOutcome *raw = outcome.get();
    QMediaPlayer *player = player_.data();
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &outcome->timer,
                     [raw](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia)
                             raw->finish(true);
                         else if (status == QMediaPlayer::InvalidMedia)
                             raw->finish(false);
                     });
    // A stop() also ends the play with true, so a caller that must tell it from a finished clip
    // needs its own check, as VoicePlaybackCoordinator has.
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, &outcome->timer,
                     [raw](QMediaPlayer::PlaybackState state) {
                         if (state == QMediaPlayer::StoppedState)
                             raw->finish(true);
                     });
    QObject::connect(player, &QMediaPlayer::errorOccurred, &outcome->timer, [raw] { raw->finish(false); });
    player->play();
    co_await outcome->event.wait();
    co_return outcome->ok;
}

void QtMediaPlayer::stop()
{
    if (player_)
        player_->stop();
}

void QtMediaPlayer::release()
{
    // Both are children of the player and are deleted with it.
    output_ = nullptr;
    buffer_ = nullptr;
    if (player_) {
        QMediaPlayer *player = player_.data();
        player_.clear();
        // Disconnected before stopping, so the StoppedState that follows cannot finish a waiting
        // play with true; failPending() then completes it with false.
        player->disconnect();
        player->stop();
        // Qt 6.4's GStreamer player crashes when it is destroyed with a source still loaded (its
        // decoder pads are removed after the player's own parts are gone): unload first.
        player->setSource(QUrl());
        player->deleteLater();
    }
    failPending();
}

} // namespace mt
