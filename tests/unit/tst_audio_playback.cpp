// Voice playback over scripted players: the newest request wins and an overtaken one never reports
// success, network clips fall back to packaged ones, and the background music is lowered and
// raised around a voice.

#include "core/audio/audio_player_manager.h"
#include "core/audio/voice_playback.h"
#include "support/scripted_player.h"
#include "support/test_env.h"

#include <QTest>

using namespace mt;
using test::PlayerScript;

namespace {

// Records when a request completes and with what, without waiting for it.
struct Outcome {
    std::optional<bool> played;
};

QCoro::Task<void> watch(QCoro::Task<bool> request, std::shared_ptr<Outcome> outcome)
{
    outcome->played = co_await request;
}

std::shared_ptr<Outcome> start(QCoro::Task<bool> request, std::vector<QCoro::Task<void>> &keep)
{
    auto outcome = std::make_shared<Outcome>();
    keep.push_back(watch(std::move(request), outcome));
    return outcome;
}

const QUrl clipA(QStringLiteral("https://assets.example.cn/audio/char/1.mp3"));
const QUrl clipB(QStringLiteral("https://assets.example.cn/audio/char/2.mp3"));
const QString asset = QStringLiteral("assets/audio/golden/ri_char.mp3");

} // namespace

class TestAudioPlayback : public QObject {
    Q_OBJECT

private slots:
    void newerRequestCutsOffTheOlder();
    void stopDuringPlaybackReportsNoSuccess();
    void fallbackToThePackagedClip_data();
    void fallbackToThePackagedClip();
    void overtakenWhileLoadingNeverFallsBack();
    void failedPlaybackIsNoSuccess();
    void musicIsLoweredAndRaised();
    void requestOutlivingItsManagerEnds();
};

void TestAudioPlayback::newerRequestCutsOffTheOlder()
{
    PlayerScript script;
    VoicePlaybackCoordinator voices(script.factory());
    std::vector<QCoro::Task<void>> keep;

    auto first = start(voices.playVoice(clipA), keep);
    QTRY_VERIFY(!script.players.empty() && script.player(0).isPlaying());
    auto second = start(voices.playVoice(clipB), keep);

    // The first player is stopped and released at once, and its request reports no success.
    QVERIFY(script.player(0).released());
    QTRY_VERIFY(first->played.has_value());
    QCOMPARE(*first->played, false);

    QTRY_VERIFY(script.player(1).isPlaying());
    QVERIFY(!second->played);
    script.player(1).endPlayback();
    QTRY_VERIFY(second->played.has_value());
    QCOMPARE(*second->played, true);
    QCOMPARE(script.log, (QStringList{"0: load " + clipA.toString(), "0: volume 1", "0: play", "0: stop",
                                      "0: release", "1: load " + clipB.toString(), "1: volume 1", "1: play"}));
}

void TestAudioPlayback::stopDuringPlaybackReportsNoSuccess()
{
    PlayerScript script;
    AudioPlayerManager manager(script.factory());
    std::vector<QCoro::Task<void>> keep;

    auto request = start(manager.playVoice(clipA), keep);
    QTRY_VERIFY(script.players.size() == 2 && script.player(1).isPlaying());
    test::await(manager.stopVoice());
    QTRY_VERIFY(request->played.has_value());
    QCOMPARE(*request->played, false);
    QVERIFY(script.player(1).released());
    // The background-music player is not a voice player: it stays.
    QVERIFY(!script.player(0).released());
}

void TestAudioPlayback::fallbackToThePackagedClip_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<std::optional<QString>>("assetPath");
    QTest::addColumn<bool>("urlFails");
    QTest::addColumn<bool>("played");
    QTest::addColumn<QStringList>("loads");

    QTest::newRow("network clip plays") << clipA << std::optional(asset) << false << true
                                        << QStringList{"load " + clipA.toString()};
    QTest::newRow("unreachable address, packaged clip plays")
        << clipA << std::optional(asset) << true << true
        << QStringList{"load " + clipA.toString(), "load asset:" + asset};
    QTest::newRow("empty address goes straight to the packaged clip")
        << QUrl() << std::optional(asset) << false << true << QStringList{"load asset:" + asset};
    QTest::newRow("failing address, empty asset path")
        << clipA << std::optional(QString()) << true << false << QStringList{"load " + clipA.toString()};
    QTest::newRow("failing address, no asset")
        << clipA << std::optional<QString>() << true << false << QStringList{"load " + clipA.toString()};
    QTest::newRow("neither address nor asset") << QUrl() << std::optional<QString>() << false << false
                                               << QStringList{};
}

void TestAudioPlayback::fallbackToThePackagedClip()
{
    QFETCH(QUrl, url);
    QFETCH(std::optional<QString>, assetPath);
    QFETCH(bool, urlFails);
    QFETCH(bool, played);
    QFETCH(QStringList, loads);

    PlayerScript script;
    if (urlFails)
        script.failingSources << url.toString();
    VoicePlaybackCoordinator voices(script.factory());
    std::vector<QCoro::Task<void>> keep;

    auto request = start(voices.playVoiceWithAssetFallback(url, assetPath), keep);
    if (played) {
        QTRY_VERIFY(script.player(0).isPlaying());
        script.player(0).endPlayback();
    }
    QTRY_VERIFY(request->played.has_value());
    QCOMPARE(*request->played, played);
    // One player serves both attempts.
    QCOMPARE(script.players.size(), size_t(1));
    const QStringList actual = script.log.filter(QStringLiteral(": load ")).replaceInStrings(QStringLiteral("0: "), QString());
    QCOMPARE(actual, loads);
}

void TestAudioPlayback::overtakenWhileLoadingNeverFallsBack()
{
    PlayerScript script;
    script.heldSources << clipA.toString();
    script.failingSources << clipA.toString();
    VoicePlaybackCoordinator voices(script.factory());
    std::vector<QCoro::Task<void>> keep;

    auto first = start(voices.playVoiceWithAssetFallback(clipA, asset), keep);
    auto second = start(voices.playVoice(clipB), keep);
    // The first load ends (failing) only after the second request took over.
    script.releaseHeldLoads();
    QTRY_VERIFY(first->played.has_value());
    QCOMPARE(*first->played, false);
    QVERIFY(!script.log.contains("0: load asset:" + asset));

    QTRY_VERIFY(script.player(1).isPlaying());
    script.player(1).endPlayback();
    QTRY_VERIFY(second->played.has_value());
    QCOMPARE(*second->played, true);
}

void TestAudioPlayback::failedPlaybackIsNoSuccess()
{
    PlayerScript script;
    VoicePlaybackCoordinator voices(script.factory());
    std::vector<QCoro::Task<void>> keep;

    // A network clip that loads but cannot be decoded falls back to the packaged clip.
    auto request = start(voices.playVoiceWithAssetFallback(clipA, asset), keep);
    QTRY_VERIFY(script.player(0).isPlaying());
    script.player(0).failPlayback();
    QTRY_VERIFY(script.log.contains("0: load asset:" + asset) && script.player(0).isPlaying());
    script.player(0).failPlayback();
    QTRY_VERIFY(request->played.has_value());
    QCOMPARE(*request->played, false);
}

void TestAudioPlayback::musicIsLoweredAndRaised()
{
    PlayerScript script;
    AudioPlayerManager manager(script.factory());
    test::ScriptedPlayer &music = script.player(0);
    QCOMPARE(music.volume(), 0.3);

    manager.duckBgm();
    QCOMPARE(music.volume(), 0.09);
    QCOMPARE(manager.currentBgmVolume(), 0.09);
    manager.duckBgm();
    manager.unduckBgm();
    QCOMPARE(music.volume(), 0.3);

    // A voice that fails does not leave the music lowered by the caller's duck/unduck pair.
    script.failingSources << clipA.toString();
    manager.duckBgm();
    QCOMPARE(test::await(manager.playVoice(clipA)), false);
    manager.unduckBgm();
    QCOMPARE(music.volume(), 0.3);
}

void TestAudioPlayback::requestOutlivingItsManagerEnds()
{
    PlayerScript script;
    std::vector<QCoro::Task<void>> keep;
    std::shared_ptr<Outcome> request;
    {
        AudioPlayerManager manager(script.factory());
        request = start(manager.playVoiceWithAssetFallback(clipA, asset), keep);
        QTRY_VERIFY(script.players.size() == 2 && script.player(1).isPlaying());
    }
    // The manager stopped the voice as it went; the request ends without touching it.
    QTRY_VERIFY(request->played.has_value());
    QCOMPARE(*request->played, false);
}

QTEST_GUILESS_MAIN(TestAudioPlayback)
#include "tst_audio_playback.moc"
