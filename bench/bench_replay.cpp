// Replaying a queue of 1,000 records against the loopback HTTPS test server; the goal is at least
// 500 records per second. The counter queueWrites is the number of times a run rewrote the queue
// (the removals it writes as it goes, every SyncService::removalBatchInterval, and at its end).
#include "bench_main.h"
#include "data/api/api_client.h"
#include "data/local/local_storage_service.h"
#include "data/local/preferences_store.h"
#include "data/local/sync_service.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QJsonObject>

using namespace mt;
using namespace mt::test;

namespace {

void BM_Replay(benchmark::State &state)
{
    const int n = int(state.range(0));
    auto dir = makeTempDir();
    const TestTls tls = TestTls::create(dir->path());
    TestServer server(tls);
    const auto client = makeTestClient(server.apiBase(), tls);
    int round = 0;
    int queueWrites = 0;
    bool counting = false;
    PreferencesStore::setBeforeWriteObserver([&queueWrites, &counting](const QString &key) {
        if (counting && key == QLatin1String("pending_sync"))
            ++queueWrites;
    });
    for (auto _ : state) {
        state.PauseTiming();
        auto store = PreferencesStore::open(dir->path() + QStringLiteral("/prefs-%1.sqlite").arg(++round));
        LocalStorageService storage(store.get());
        await(storage.init());
        for (int i = 0; i < n; ++i)
            await(storage.addToPendingSync(QStringLiteral("game_records"),
                                           QJsonObject{{"eventId", QStringLiteral("g-%1-%2").arg(round).arg(i)},
                                                       {"userId", 1}, {"childId", 2}, {"gameType", "find"},
                                                       {"score", 3}, {"duration", 40}}));
        state.ResumeTiming();
        counting = true;
        const SyncResult result = await(SyncService(storage, client.get()).syncAll(1, 2));
        counting = false;
        if (result.syncedCount != n)
            state.SkipWithError("not every record was accepted");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    state.counters["queueWrites"] = benchmark::Counter(queueWrites, benchmark::Counter::kAvgIterations);
    PreferencesStore::setBeforeWriteObserver({});
}

} // namespace

BENCHMARK(BM_Replay)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

MINGTU_BENCHMARK_MAIN()
