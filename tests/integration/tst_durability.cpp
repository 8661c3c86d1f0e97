// A record is durable the moment its enqueue completes: a child process enqueues and is killed
// with SIGKILL as soon as it reports completion; the reopened store holds every record.
#include "data/local/local_storage_service.h"
#include "data/local/pending_record.h"
#include "data/local/preferences_store.h"
#include "support/test_env.h"

#include <QProcess>
#include <QTest>
#include <cstdio>

using namespace mt;
using namespace mt::test;

namespace {

// Child mode: enqueue one record into the store at path, report, then wait to be killed.
int runChild(const QString &path, const QString &eventId)
{
    auto store = PreferencesStore::open(path);
    LocalStorageService storage(store.get());
    await(storage.init());
    await(storage.addLearningRecord(QJsonObject{{"eventId", eventId}, {"userId", 1}, {"childId", 2}, {"isReview", true}}));
    std::fputs("enqueued\n", stdout);
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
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
            child.kill(); // SIGKILL: no clean shutdown of anything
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
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--enqueue-child") == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durability.moc"
