/*
 * Routes voice requests to one coordinator, made on the first request, and keeps a separate
 * background-music player made in the constructor. Both take their players from the same factory.
 * The process-wide manager's factory hands each player a bare pointer to the clip source the
 * manager owns, so the source has to outlive both; prefetching, cache lookups and extra
 * authorities go straight to that source.
 */
#include "core/audio/audio_player_manager.h"

#include "core/audio/clip_source.h"
#include "core/audio/qt_media_player.h"
#include "core/audio/voice_playback.h"

#include <QCoreApplication>
#include <QPointer>

namespace mt {

AudioPlayerManager &AudioPlayerManager::instance()
{
    // A child of the application object, so it goes before the media stack shuts down.
    static QPointer<AudioPlayerManager> manager;
    if (!manager) {
        QtMediaPlayer::selectBackend();
        auto clips = std::make_unique<ClipSource>(ClipSource::deploymentSettings());
        ClipSource *source = clips.get();
        manager = new AudioPlayerManager([source] { return std::make_unique<QtMediaPlayer>(source); },
                                         QCoreApplication::instance());
        manager->clips_ = std::move(clips);
    }
    return *manager;
}

AudioPlayerManager::AudioPlayerManager(PlayerFactory createPlayer, QObject *parent)
    : QObject(parent), createPlayer_(std::move(createPlayer)), bgm_(createPlayer_())
{
    bgm_->setVolume(bgmVolume_);
}

AudioPlayerManager::~AudioPlayerManager()
{
    if (voicePlayback_)
        voicePlayback_->stop();
    // Both go before clips_, to which their players may hold a bare pointer.
    voicePlayback_.reset();
    bgm_.reset();
}

VoicePlaybackCoordinator &AudioPlayerManager::voicePlayback()
{
    if (!voicePlayback_)
        voicePlayback_ = std::make_unique<VoicePlaybackCoordinator>(createPlayer_);
    return *voicePlayback_;
}

QCoro::Task<bool> AudioPlayerManager::playVoice(QUrl url)
{
    return voicePlayback().playVoice(std::move(url));
}

QCoro::Task<bool> AudioPlayerManager::playVoiceWithAssetFallback(QUrl url, std::optional<QString> assetPath)
{
    return voicePlayback().playVoiceWithAssetFallback(std::move(url), std::move(assetPath));
}

QCoro::Task<void> AudioPlayerManager::stopVoice()
{
    // The task starts running when called, so the clip stops even if the caller does not await it.
    voicePlayback().stop();
    co_return;
}

void AudioPlayerManager::prefetchVoices(const QList<QUrl> &urls)
{
    // Null for a manager built directly from a factory, which then skips this.
    if (clips_)
        clips_->prefetch(urls);
}

bool AudioPlayerManager::hasCachedVoice(const QUrl &url) const
{
    return clips_ && clips_->isCached(url);
}

void AudioPlayerManager::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    if (clips_)
        clips_->addCaCertificates(certificates);
}

void AudioPlayerManager::duckBgm()
{
    // An absolute level, so ducking twice leaves 0.09 and a single unduck returns to 0.3.
    setBgmVolume(duckedBgmVolume);
}

void AudioPlayerManager::unduckBgm()
{
    setBgmVolume(bgmVolume);
}

void AudioPlayerManager::setBgmVolume(double volume)
{
    bgmVolume_ = volume;
    bgm_->setVolume(volume);
}

} // namespace mt
