// The voice clips kept on disk: a clip fetched once plays again when its server cannot be reached,
// never in place of what the server answered; lessons fetch their clips ahead; the folder stays
// within its size.

#include "core/audio/clip_source.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>

using namespace mt;
using namespace mt::test;

namespace {

// What the test server does with a request. With drop it is still listening but cuts the
// connection; with unreachable it has been stopped altogether.
enum class Mode { clip, newerClip, notFound, serverError, drop, unreachable };

} // namespace

// Needed to use Mode in test data columns. The macro must stand at global scope, which is why it
// comes after the namespace is closed.
Q_DECLARE_METATYPE(Mode)

class TestClipCache : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole class: the certificates are shared by all servers that startServer
    // creates.
    void initTestCase()
    {
        tlsDir_ = makeTempDir();
        tls_ = TestTls::create(tlsDir_->path());
    }
    // Runs before each test and before each data row. A new cache folder keeps a clip stored by
    // one row from answering in the next.
    void init()
    {
        dir_ = makeTempDir();
        startServer();
    }
    // The server may be gone already after Mode::unreachable; resetting an empty pointer does
    // nothing.
    void cleanup()
    {
        server_.reset();
        dir_.reset();
    }

    void laterFetchWhenTheClipWasKept_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QByteArray>("expected"); // empty: no clip

        QTest::newRow("server answers again: its newer clip") << Mode::newerClip << QByteArray("newer");
        QTest::newRow("server gone: the kept clip") << Mode::unreachable << QByteArray("clip");
        QTest::newRow("connection dropped: the kept clip") << Mode::drop << QByteArray("clip");
        QTest::newRow("server failing (503): the kept clip") << Mode::serverError << QByteArray("clip");
        // A 404 is a real answer about the clip, so the kept copy must not stand in for it. A 503
        // says nothing about the clip and is treated like a lost connection.
        QTest::newRow("clip gone from the server (404): nothing") << Mode::notFound << QByteArray();
    }
    // The first fetch fills the cache, then the server changes its behaviour and the same address
    // is fetched again.
    void laterFetchWhenTheClipWasKept()
    {
        QFETCH(Mode, mode);
        QFETCH(QByteArray, expected);
        ClipSource clips(settings());
        const QUrl url = address(QStringLiteral("/audio/char/1.mp3"));
        QCOMPARE(await(clips.fetch(url)), std::optional<QByteArray>("clip"));
        QVERIFY(clips.isCached(url));

        setMode(mode);
        const std::optional<QByteArray> again = await(clips.fetch(url));
        // An absent clip is turned into an empty array, which is how the rows write that nothing
        // is played.
        QCOMPARE(again.value_or(QByteArray()), expected);

        if (mode == Mode::newerClip) {
            // The kept copy follows the server's latest answer.
            setMode(Mode::unreachable);
            // With the server stopped only the disk can answer, so "newer" proves that the second
            // fetch replaced the stored "clip".
            QCOMPARE(await(clips.fetch(url)), std::optional<QByteArray>("newer"));
        }
    }

    void nothingKeptNothingPlays()
    {
        ClipSource clips(settings());
        const QUrl url = address(QStringLiteral("/audio/char/2.mp3"));
        setMode(Mode::unreachable);
        QCOMPARE(await(clips.fetch(url)), std::nullopt);

        // Without a cache folder a clip is never kept.
        startServer();
        // Passing QString() is a value of its own, so settings() does not fall back to the default
        // folder as it does without an argument.
        ClipSource uncached(settings(QString()));
        // Must be built after startServer(), because the new server can have another port.
        const QUrl other = address(QStringLiteral("/audio/char/3.mp3"));
        QVERIFY(await(uncached.fetch(other)));
        QVERIFY(!uncached.isCached(other));
        setMode(Mode::unreachable);
        // The same address was fetched successfully just before, so the empty result shows that
        // nothing was kept.
        QCOMPARE(await(uncached.fetch(other)), std::nullopt);
    }

    void prefetchKeepsEachClipOnce()
    {
        ClipSource clips(settings());
        const QUrl a = address(QStringLiteral("/audio/char/1.mp3"));
        const QUrl b = address(QStringLiteral("/audio/word/1_0.mp3"));
        const QUrl missing = address(QStringLiteral("/audio/missing.mp3"));
        // Expected are three requests: a, b and missing. The second a is skipped, and the http
        // address does not lead to this server.
        clips.prefetch({a, b, a, missing, QUrl(QStringLiteral("http://127.0.0.1/audio/char/1.mp3"))});
        // Asks for b again without waiting for the first call, so b is likely still on its way and
        // must not be requested twice.
        clips.prefetch({b});
        QTRY_VERIFY(clips.isCached(a) && clips.isCached(b));
        QTRY_COMPARE(requests_.load(), 3);
        // QTRY_COMPARE stops as soon as the count reaches 3. The extra wait gives an unwanted
        // fourth request time to show up.
        QTest::qWait(100);
        QCOMPARE(requests_.load(), 3);
        // The 404 answer is counted as a request but leaves no file behind.
        QVERIFY(!clips.isCached(missing));

        // Kept clips are not fetched again ahead, and play without the server.
        clips.prefetch({a, b});
        QTest::qWait(100);
        QCOMPARE(requests_.load(), 3);
        setMode(Mode::unreachable);
        QCOMPARE(await(clips.fetch(b)), std::optional<QByteArray>("clip"));
    }

    // Passes if nothing crashes. Each answer takes 200 ms, and the source is destroyed after about
    // 50 ms with its downloads open.
    void aSourceGoingAwayMidPrefetchIsHarmless()
    {
        setMode(Mode::clip, 200);
        {
            ClipSource clips(settings());
            clips.prefetch({address(QStringLiteral("/audio/char/1.mp3")), address(QStringLiteral("/audio/char/2.mp3"))});
            QTest::qWait(50);
        }
        // Waits past the time of the answers, so that callbacks reaching for the destroyed source
        // would run within this test.
        QTest::qWait(400);
    }

    void theOldestClipsGoWhenTheFolderIsFull()
    {
        const QString folder = dir_->filePath(QStringLiteral("voices"));
        QVERIFY(QDir().mkpath(folder));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Ten clips of 100 bytes, clip0 the oldest.
        for (int i = 0; i < 10; ++i) {
            QFile file(folder + QStringLiteral("/clip%1.clip").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(100, 'x'));
            // Sets the age by hand, as files written in one loop would have nearly equal times.
            // clip0 is 1000 seconds old, clip1 990 and clip9 910.
            file.setFileTime(now.addSecs(-1000 + i * 10), QFileDevice::FileModificationTime);
        }
        QFile other(folder + QStringLiteral("/notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // Alone larger than the limit set below. If it counted towards the size, no clip could
        // stay.
        other.write(QByteArray(5000, 'x'));
        other.close();

        ClipSource::Settings s = settings();
        // Ten clips make 1000 bytes, more than 800. Three quarters of 800 is 600, so 400 bytes
        // have to go: clip0 to clip3.
        s.maxCacheBytes = 800;
        // Creating the source is enough to trim the folder, as no clip is fetched before the files
        // are listed.
        ClipSource clips(s);
        // Down to three quarters of the limit: the four oldest go; other files are left alone.
        QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(left, (QStringList{"clip4.clip", "clip5.clip", "clip6.clip", "clip7.clip", "clip8.clip",
                                    "clip9.clip", "notes.txt"}));
    }

private:
    // Also used within a test to bring the server back. It returns the mode to clip and the
    // request count to 0.
    void startServer()
    {
        server_ = std::make_unique<TestServer>(tls_);
        // Reads mode_ and delayMs_ anew for each request, so setMode() acts on a running server at
        // once.
        server_->setHandler([this](const ReceivedRequest &request) {
            // Counted before the path is looked at, so requests answered with 404 are included.
            ++requests_;
            if (request.path.contains(QLatin1String("missing")))
                return ScriptedReply::json(404, QJsonObject());
            ScriptedReply reply;
            reply.contentType = "audio/mpeg";
            reply.delayMs = delayMs_;
            // No kept-alive connection, so that stopping the server does not wait for it.
            reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
            switch (mode_.load()) {
            case Mode::clip:
                reply.body = "clip";
                return reply;
            case Mode::newerClip:
                reply.body = "newer";
                return reply;
            case Mode::notFound:
                return ScriptedReply::json(404, QJsonObject());
            case Mode::serverError:
                return ScriptedReply::json(503, QJsonObject());
            // The unreachable case serves a request that comes in after setMode() has stored the
            // mode and before the server is stopped.
            case Mode::drop:
            case Mode::unreachable:
                return ScriptedReply::drop();
            }
            return reply;
        });
        // Copied, so that address() can still build the old address once the server is gone.
        port_ = server_->port();
        requests_ = 0;
        mode_ = Mode::clip;
    }
    // The delay applies to the two clip answers only; the 404, 503 and dropped replies are built
    // separately and come at once.
    void setMode(Mode mode, int delayMs = 0)
    {
        mode_ = mode;
        delayMs_ = delayMs;
        if (mode == Mode::unreachable)
            server_.reset();
    }
    // Without an argument the clips go to the voices folder of the current test. The test
    // certificates are added so that the HTTPS connection to the local server is accepted.
    ClipSource::Settings settings(std::optional<QString> cacheDir = std::nullopt) const
    {
        ClipSource::Settings s;
        s.extraCaCertificates = tls_.caCertificates();
        // Well above the longest delay used here, 200 ms, so a slow answer is not taken for a dead
        // server.
        s.idleTimeoutMs = 3000;
        s.cacheDir = cacheDir.value_or(dir_->filePath(QStringLiteral("voices")));
        return s;
    }
    QUrl address(const QString &path) const { return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path)); }

    std::unique_ptr<QTemporaryDir> tlsDir_;
    std::unique_ptr<QTemporaryDir> dir_;
    TestTls tls_;
    // Empty from setMode(Mode::unreachable) until startServer() is called again.
    std::unique_ptr<TestServer> server_;
    int port_ = 0;
    // These three are atomic so that the server's handler may run on another thread than the test
    // that changes or reads them.
    std::atomic<Mode> mode_{Mode::clip};
    std::atomic<int> delayMs_{0};
    std::atomic<int> requests_{0};
};

QTEST_GUILESS_MAIN(TestClipCache)
#include "tst_clip_cache.moc"
