// Enqueueing one record behind N queued records: the whole queue is rewritten and fsync'd on
// every change, so the cost grows with N; the goal is a median of at most 10 ms at N = 1000.
#include "bench_main.h"
#include "data/local/local_storage_service.h"
#include "data/local/preferences_store.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <map>

using namespace mt;
using namespace mt::test;

namespace {

QJsonObject learningRecord(const QString &eventId)
{
    return QJsonObject{{"eventId", eventId},        {"userId", 1},           {"childId", 2},
                       {"charId", 1234},            {"isCorrect", true},     {"isReview", false},
                       {"quality", 5},              {"durationSeconds", 12}, {"planId", "plan-2024-05-01-2"},
                       {"taskId", "learn-1"},       {"expectedPlanVersion", 3},
                       {"curriculumVersion", "cv-2024.1"}, {"contentVersion", "ct-2024.1"},
                       {"occurredAt", "2024-05-01T10:00:00.123Z"}};
}

struct QueueOfSize {
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    std::unique_ptr<PreferencesStore> store;
    LocalStorageService storage;

    explicit QueueOfSize(int n)
        : store(PreferencesStore::open(dir->path() + "/prefs.sqlite")), storage(store.get())
    {
        await(storage.init());
        // Seed through the queue's own records: enqueue one, then copy it N times in one change.
        await(storage.addToPendingSync(QStringLiteral("learning_records"), learningRecord(QStringLiteral("seed"))));
        std::function<void(QList<QJsonObject> &)> fill = [n](QList<QJsonObject> &queue) {
            const QJsonObject model = queue.takeFirst();
            for (int i = 0; i < n; ++i) {
                QJsonObject record = model;
                const QString id = QStringLiteral("seed-%1").arg(i);
                record.insert("id", id);
                QJsonObject data = record.value("data").toObject();
                data.insert("eventId", id);
                record.insert("data", data);
                queue.append(record);
            }
        };
        await(storage.mutatePending(std::move(fill)));
    }
};

void BM_EnqueueBehind(benchmark::State &state)
{
    static std::map<int, std::unique_ptr<QueueOfSize>> queues;
    const int n = int(state.range(0));
    auto &q = queues[n];
    if (!q)
        q = std::make_unique<QueueOfSize>(n);
    static int serial = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bench-%1").arg(++serial);
        QElapsedTimer timer;
        timer.start();
        await(q->storage.addLearningRecord(learningRecord(id)));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        await(q->storage.removeSyncedData(1, 2, {id})); // back to N records, not timed
    }
}

} // namespace

BENCHMARK(BM_EnqueueBehind)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

MINGTU_BENCHMARK_MAIN()
