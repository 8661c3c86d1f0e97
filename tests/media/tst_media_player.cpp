// The real platform player (Qt Multimedia over GStreamer, no audio device needed) playing voices
// the reference server generates, over the same verified TLS as the API.

#include "core/audio/audio_player_manager.h"
#include "core/audio/clip_source.h"
#include "core/audio/qt_media_player.h"
#include "presentation/learn/learn_rules.h"
#include "support/reference_server.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QTest>

using namespace mt;

namespace {

// Plays clips from a local server through QtMediaPlayer and checks the bool each
// AudioPlayerManager request ends with: true for a clip that played, false for one cut off or
// unavailable. initTestCase() starts the server and builds a ClipSource that trusts its
// certificates; the tests share both, but each makes its own manager. watch() lets a test start
// one request and go on to another before the first has ended.
QCoro::Task<void> watch(QCoro::Task<bool> request, std::shared_ptr<std::optional<bool>> played)
{
    *played = co_await request;
}

} // namespace

class TestMediaPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsAServerVoiceToItsEnd();
    void newerVoiceCutsOffTheOlder();
    void packagedClipsPlay_data();
    void packagedClipsPlay();
    void unavailableClipsReportNoSuccess_data();
    void unavailableClipsReportNoSuccess();

private:
    QUrl voice(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(server_->port()).arg(path));
    }
    std::unique_ptr<AudioPlayerManager> manager(ClipSource *clips) const
    {
        // The lambda keeps a raw pointer, so the ClipSource must outlive the manager and its
        // players.
        return std::make_unique<AudioPlayerManager>([clips] { return std::make_unique<QtMediaPlayer>(clips); });
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<test::ReferenceServer> server_;
    std::unique_ptr<ClipSource> clips_;
};

void TestMediaPlayer::initTestCase()
{
    // Qt Multimedia settles on a backend at first use, so this comes before any player is created.
    QtMediaPlayer::selectBackend();
    dir_ = test::makeTempDir();
    server_ = std::make_unique<test::ReferenceServer>(dir_->filePath(QStringLiteral("server")));
    QVERIFY(server_->start(0) > 0);
    ClipSource::Settings settings;
    settings.extraCaCertificates = server_->caCertificates();
    // With no certificates clips_ would match the untrusted source below, and the "untrusted
    // certificate" row would prove nothing.
    QVERIFY(!settings.extraCaCertificates.isEmpty());
    clips_ = std::make_unique<ClipSource>(settings);
}

void TestMediaPlayer::cleanupTestCase()
{
    // The client goes before the server it downloads from.
    clips_.reset();
    server_.reset();
}

void TestMediaPlayer::playsAServerVoiceToItsEnd()
{
    auto audio = manager(clips_.get());
    QVERIFY(test::await(audio->playVoice(voice(QStringLiteral("audio/char/1.mp3")))));
}

void TestMediaPlayer::newerVoiceCutsOffTheOlder()
{
    auto audio = manager(clips_.get());
    auto first = std::make_shared<std::optional<bool>>();
    auto watching = watch(audio->playVoice(voice(QStringLiteral("audio/sentence/1.mp3"))), first);
    // Let the first clip start before the second one takes over.
    QTest::qWait(300);
    QVERIFY(test::await(audio->playVoice(voice(QStringLiteral("audio/char/2.mp3")))));
    // The first request may finish only on a later turn of the event loop, so it is polled; this
    // also keeps the next line from dereferencing an empty optional.
    QTRY_VERIFY(first->has_value());
    QCOMPARE(**first, false);
}

void TestMediaPlayer::packagedClipsPlay_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("path");
    QTest::newRow("packaged clip of 日") << QStringLiteral("日") << QString();
    // The server has no such clip, so success here can come only from the packaged asset. The
    // other two rows pass an empty URL and have no network clip to try.
    QTest::newRow("missing network clip falls back") << QStringLiteral("月") << QStringLiteral("audio/char/999999.mp3");
    QTest::newRow("packaged clip of 山") << QStringLiteral("山") << QString();
}

void TestMediaPlayer::packagedClipsPlay()
{
    QFETCH(QString, character);
    QFETCH(QString, path);
    const std::optional<QString> asset = builtInPronunciationAsset(character);
    QVERIFY(asset);
    // Reading the asset first reports a missing one by its path instead of as a failed playback.
    QVERIFY2(ClipSource::readAsset(*asset), qPrintable(*asset));
    auto audio = manager(clips_.get());
    const QUrl url = path.isEmpty() ? QUrl() : voice(path);
    QVERIFY(test::await(audio->playVoiceWithAssetFallback(url, asset)));
}

void TestMediaPlayer::unavailableClipsReportNoSuccess_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("trustServer");
    QTest::newRow("missing clip (404)") << QStringLiteral("audio/char/999999.mp3") << true;
    QTest::newRow("not audio") << QStringLiteral("api/v1/health") << true;
    // Same clip as in playsAServerVoiceToItsEnd(), so the certificate and not the file accounts
    // for the failure.
    QTest::newRow("untrusted certificate") << QStringLiteral("audio/char/1.mp3") << false;
}

void TestMediaPlayer::unavailableClipsReportNoSuccess()
{
    QFETCH(QString, path);
    QFETCH(bool, trustServer);
    // Default settings carry no extra certificates. It is declared before the manager so that it
    // is destroyed after it.
    ClipSource untrusted(ClipSource::Settings{});
    auto audio = manager(trustServer ? clips_.get() : &untrusted);
    // The fallback must be an asset that does not exist; a real one would turn the result true, as
    // in the "missing network clip falls back" row.
    QCOMPARE(test::await(audio->playVoiceWithAssetFallback(voice(path), QStringLiteral("assets/audio/none.mp3"))),
             false);
}

QTEST_GUILESS_MAIN(TestMediaPlayer)
#include "tst_media_player.moc"
