// What reached the device survives a crash at any moment. Child processes of this test work on
// a real store and are killed with SIGKILL (no clean shutdown of anything): as soon as a record
// is reported enqueued, at each durable write of recording a record, and in the middle of a
// replay over the scriptable HTTPS server. The reopened store must have lost nothing.
#include "data/api/api_client.h"
#include "data/local/local_storage_service.h"
#include "data/local/pending_record.h"
#include "data/local/preferences_store.h"
#include "data/local/sync_service.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QProcess>
#include <QSet>
#include <QTest>
#include <atomic>
#include <csignal>
#include <cstdio>

using namespace mt;
using namespace mt::test;

namespace {

void report(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void waitToBeKilled()
{
    for (;;)
        QThread::sleep(60);
}

QJsonObject record(const QString &eventId)
{
    return QJsonObject{{"eventId", eventId}, {"userId", 1}, {"childId", 2}, {"isReview", true}, {"charId", 7}};
}

// Child mode: enqueue one record into the store at path, report, then wait to be killed.
int enqueueChild(const QString &path, const QString &eventId)
{
    auto store = PreferencesStore::open(path);
    LocalStorageService storage(store.get());
    await(storage.init());
    await(storage.addLearningRecord(record(eventId)));
    report("enqueued");
    waitToBeKilled();
}

// Child mode: record two records of a kind ("learning" or "game"), killing itself just before
// the durable write numbered killAt (none when 0).
int recordChild(const QString &path, const QString &kind, int killAt)
{
    auto store = PreferencesStore::open(path);
    int writes = 0;
    PreferencesStore::setBeforeWriteObserver([&writes, killAt](const QString &) {
        if (++writes == killAt) {
            report("killed");
            std::raise(SIGKILL);
        }
    });
    LocalStorageService storage(store.get());
    await(storage.init());
    for (const QString id : {"r1", "r2"}) {
        if (kind == QLatin1String("learning"))
            await(storage.addLearningRecord(record(id)));
        else
            await(storage.addGameRecord(record(id)));
    }
    report("recorded");
    return 0;
}

// Child mode: replay the queue of account 1, child 2 to the server at base.
int replayChild(const QString &path, const QString &base, const QString &caFile)
{
    auto store = PreferencesStore::open(path);
    LocalStorageService storage(store.get());
    await(storage.init());
    const auto client = makeTestClient(base, TestTls{.caCertFile = caFile});
    await(SyncService(storage, client.get()).syncAll(1, 2));
    report("replayed");
    waitToBeKilled();
}

QSet<QString> eventIds(const QJsonArray &records)
{
    QSet<QString> ids;
    for (const QJsonValue &v : records)
        ids.insert(v.toObject().value("eventId").toString());
    return ids;
}

QSet<QString> queuedIds(const LocalStorageService &storage)
{
    QSet<QString> ids;
    for (const QJsonObject &r : storage.getPendingSync(1, 2))
        ids.insert(*pending::recordKey(r));
    return ids;
}

} // namespace

class TestDurability : public QObject {
    Q_OBJECT

private slots:
    void enqueuedRecordSurvivesSigkill()
    {
        auto dir = makeTempDir();
        const QString path = dir->path() + "/prefs.sqlite";
        constexpr int kRuns = 10;
        for (int i = 0; i < kRuns; ++i) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {"--enqueue-child", path, QStringLiteral("event-%1").arg(i)});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForReadyRead(30000));
            QCOMPARE(child.readLine().trimmed(), QByteArray("enqueued"));
            child.kill();
            QVERIFY(child.waitForFinished());
        }
        auto store = PreferencesStore::open(path);
        LocalStorageService storage(store.get());
        await(storage.init());
        const auto queue = storage.getPendingSync(1, 2);
        QCOMPARE(queue.size(), kRuns);
        for (int i = 0; i < kRuns; ++i)
            QCOMPARE(pending::recordKey(queue[i]), std::optional(QStringLiteral("event-%1").arg(i)));
        QCOMPARE(storage.getLearningRecords().size(), kRuns);
    }

    void noRecordIsLostAtAnyWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("killAt");
        for (const QString kind : {"learning", "game"}) {
            for (int write = 1; write <= 4; ++write)
                QTest::addRow("%s, killed at write %d", qPrintable(kind), write) << kind << write;
            QTest::addRow("%s, not killed", qPrintable(kind)) << kind << 0;
        }
    }

    // Every record that reached the local history is also queued, so it still goes to the
    // server, wherever the recording process died.
    void noRecordIsLostAtAnyWrite()
    {
        QFETCH(QString, kind);
        QFETCH(int, killAt);
        auto dir = makeTempDir();
        const QString path = dir->path() + "/prefs.sqlite";
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--record-child", path, kind, QString::number(killAt)});
        QVERIFY(child.waitForFinished(30000));
        const QByteArray said = child.readAllStandardOutput().trimmed();
        if (killAt > 0) {
            QCOMPARE(said, QByteArray("killed"));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(said, QByteArray("recorded"));
        }

        auto store = PreferencesStore::open(path);
        LocalStorageService storage(store.get());
        await(storage.init());
        const QSet<QString> history =
            eventIds(kind == QLatin1String("learning") ? storage.getLearningRecords() : storage.getGameRecords());
        const QSet<QString> queued = queuedIds(storage);
        QVERIFY2(queued.contains(history),
                 qPrintable(QStringLiteral("in the history but never queued: %1")
                                .arg(QStringList((history - queued).values()).join(", "))));
        if (killAt == 0) {
            QCOMPARE(queued, (QSet<QString>{"r1", "r2"}));
            QCOMPARE(history, queued);
        }
    }

    // A replay killed while its fourth record is on its way: the next run sends that record and
    // the ones behind it, never again the three the server had already answered.
    void aReplayCutShortDoesNotSendAgainWhatItDelivered()
    {
        auto dir = makeTempDir();
        const QString path = dir->path() + "/prefs.sqlite";
        const TestTls tls = TestTls::create(dir->path());
        TestServer server(tls);
        {
            auto store = PreferencesStore::open(path);
            LocalStorageService storage(store.get());
            await(storage.init());
            for (int i = 1; i <= 6; ++i)
                await(storage.addGameRecord(record(QStringLiteral("g%1").arg(i))));
        }
        // A slow link: each answer takes longer than the interval at which removals are written.
        const int answerMs = int(SyncService::removalBatchInterval.count()) + 50;
        auto released = std::make_shared<std::atomic<bool>>(false);
        auto posts = std::make_shared<std::atomic<int>>(0);
        server.setHandler([released, posts, answerMs](const ReceivedRequest &) {
            if (++*posts == 4) {
                while (!*released)
                    QThread::msleep(5);
            }
            return delayed(ScriptedReply::ok(), answerMs);
        });

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--replay-child", path, server.apiBase(), tls.caCertFile});
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor([&server] { return server.requests().size() == 4; }, 30000));
        child.kill();
        QVERIFY(child.waitForFinished());
        *released = true;
        QStringList delivered;
        for (const ReceivedRequest &r : server.requests().mid(0, 3))
            delivered << r.jsonBody().value("eventId").toString();
        QCOMPARE(delivered, QStringList({"g1", "g2", "g3"}));

        server.setHandler([](const ReceivedRequest &) { return ScriptedReply::ok(); });
        auto store = PreferencesStore::open(path);
        LocalStorageService storage(store.get());
        await(storage.init());
        const auto client = makeTestClient(server.apiBase(), tls);
        const SyncResult after = await(SyncService(storage, client.get()).syncAll(1, 2));
        QCOMPARE(after.state, SyncState::synced);
        QVERIFY(storage.getPendingSync(1, 2).isEmpty());
        QStringList sentAgain;
        for (const ReceivedRequest &r : server.requests().mid(4))
            sentAgain << r.jsonBody().value("eventId").toString();
        QCOMPARE(sentAgain, QStringList({"g4", "g5", "g6"}));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto arg = [argv](int i) { return QString::fromLocal8Bit(argv[i]); };
    if (argc == 4 && qstrcmp(argv[1], "--enqueue-child") == 0)
        return enqueueChild(arg(2), arg(3));
    if (argc == 5 && qstrcmp(argv[1], "--record-child") == 0)
        return recordChild(arg(2), arg(3), arg(4).toInt());
    if (argc == 5 && qstrcmp(argv[1], "--replay-child") == 0)
        return replayChild(arg(2), arg(3), arg(4));
    TestDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durability.moc"
