// Looking up a character's strokes: in the built-in table, in the packaged resource once it is
// read (a character's first lookup decodes it, later ones find the kept record), and the first miss
// of the table, which reads the resource (run in a fresh process by the first benchmark below).
//   build/bench/bench_stroke_lookup

#include "data/strokes/stroke_data_repository.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

using namespace mt;

namespace {

// The first miss reads the resource; it happens once per process, so it is timed once.
void BM_FirstMissReadsTheResource(benchmark::State &state)
{
    for (auto _ : state) {
        if (StrokeDataRepository::packagedResourceLoaded()) {
            state.SkipWithError("the resource was read before");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(StrokeDataRepository::getStrokeData(QStringLiteral("猫")));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FirstMissReadsTheResource)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TableLookup(benchmark::State &state)
{
    const QString character = QStringLiteral("日");
    for (auto _ : state)
        benchmark::DoNotOptimize(StrokeDataRepository::getStrokeData(character));
}
BENCHMARK(BM_TableLookup)->Unit(benchmark::kMicrosecond);

void BM_PackagedLookup(benchmark::State &state)
{
    const QString character = QStringLiteral("猫");
    for (auto _ : state)
        benchmark::DoNotOptimize(StrokeDataRepository::getStrokeData(character));
}
BENCHMARK(BM_PackagedLookup)->Unit(benchmark::kMicrosecond);

// Every character's first lookup after the resource is read (decoding its record), on average.
void BM_FirstLookupOfEachCharacter(benchmark::State &state)
{
    const QStringList characters = StrokeDataRepository::packagedCharacters();
    qsizetype next = 0;
    for (auto _ : state) {
        if (next == characters.size()) {
            state.SkipWithError("every character was looked up");
            break;
        }
        benchmark::DoNotOptimize(StrokeDataRepository::getStrokeData(characters[next++]));
    }
}
BENCHMARK(BM_FirstLookupOfEachCharacter)->Iterations(1400)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
