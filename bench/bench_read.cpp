// Reading a cached daily plan and a cached curriculum volume once the store is open: the answer
// comes from memory and the strict readers; the goal is well under 1 ms.
#include "bench_main.h"
#include "data/local/local_storage_service.h"
#include "data/local/preferences_store.h"
#include "data/models/curriculum.h"
#include "data/models/daily_plan.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace mt;
using namespace mt::test;

namespace {

// Builds a volume of 10 units with 10 lessons of 3 characters each, 300 in all.
QJsonObject fullVolume()
{
    QJsonArray units;
    // Runs on across lessons and units, so ids don't repeat: unit 2 starts at 31. It also serves
    // as the curriculum order and picks a distinct character, U+4E01 for id 1.
    int id = 1;
    for (int u = 1; u <= 10; ++u) {
        QJsonArray lessons;
        for (int l = 1; l <= 10; ++l) {
            QJsonArray chars;
            for (int c = 0; c < 3; ++c, ++id)
                chars.append(QJsonObject{{"id", id}, {"char", QString(QChar(0x4E00 + id))}, {"pinyin", "yī"},
                                         {"curriculumOrder", id}, {"state", "pending"}});
            lessons.append(QJsonObject{{"volume", 1}, {"unit", u}, {"lesson", l}, {"chars", chars},
                                       {"completed", false}, {"learnedCount", 0}, {"reviewDueCount", 0},
                                       {"locked", l > 1}, {"nextCharId", QJsonValue()}});
        }
        units.append(QJsonObject{{"unit", u}, {"lessons", lessons}});
    }
    return QJsonObject{{"childId", 2}, {"volume", 1}, {"curriculumVersion", "cv1"}, {"contentVersion", "ct1"},
                       {"units", units}, {"globalNextLesson", QJsonObject{{"volume", 1}, {"unit", 1}, {"lesson", 1}}},
                       {"globalNextCharId", 1}, {"volumeNextLesson", QJsonValue()}};
}

// The new characters cover three states: 1 is completed, 2 waits in the local pending list and 3
// has one local wrong answer. Collections other than completedTaskIds have entries, so the reader
// has elements to parse.
QJsonObject plan()
{
    return QJsonObject{
        {"planId", "plan-1"}, {"childId", 2}, {"date", "2024-05-01"}, {"version", 3},
        {"curriculumVersion", "cv1"}, {"contentVersion", "ct1"},
        {"tasks", QJsonArray{QJsonObject{{"taskId", "learn-1"}, {"type", "learn"}, {"charIds", QJsonArray{1, 2, 3}}},
                             QJsonObject{{"taskId", "review-1"}, {"type", "review"},
                                         {"charIds", QJsonArray{40, 41, 42, 43, 44, 45}}}}},
        {"completedTaskIds", QJsonArray{}}, {"completedNewCharIds", QJsonArray{1}},
        {"localPendingCompletedIds", QJsonArray{2}}, {"localPendingWrongCounts", QJsonObject{{"3", 1}}},
        {"completedReviewCharIds", QJsonArray{40}},
        {"course", QJsonObject{{"order", 1}, {"volume", 1}, {"unit", 1}, {"lesson", 1}, {"title", "第一课"}}},
        {"characterProgress", QJsonArray{QJsonObject{{"charId", 1}, {"todayCorrectCount", 1}, {"todayWrongCount", 0},
                                                     {"lastResult", "correct"}, {"nextReview", "2024-05-02"}}}}};
}

// Member order matters: the directory has to exist before the store opens in it, and the service
// takes the store's pointer. Destruction runs the other way round, so the directory goes last.
struct OpenStore {
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    std::unique_ptr<PreferencesStore> store = PreferencesStore::open(dir->path() + "/prefs.sqlite");
    LocalStorageService storage{store.get()};
    OpenStore()
    {
        await(storage.init());
        await(storage.saveDailyPlan(1, 2, "2024-05-01", plan(), true));
        await(storage.saveCurriculumVolume(1, 2, 1, fullVolume()));
    }
};

// Built on the first call and shared by both benchmarks, so the store is opened and filled once
// per run.
OpenStore &openStore()
{
    static OpenStore s;
    return s;
}

// The store is fetched before the loop, which keeps its setup out of the timing; each pass
// measures the lookup and the parsing together.
void BM_ReadDailyPlan(benchmark::State &state)
{
    auto &s = openStore();
    for (auto _ : state) {
        // Uses the keys OpenStore saved under, since the result is dereferenced without a test.
        const DailyPlan p = DailyPlan::fromJson(*s.storage.getDailyPlan(1, 2, "2024-05-01"));
        benchmark::DoNotOptimize(p.version);
    }
}

// Takes the same path as the plan benchmark, with the 300-character volume as input.
void BM_ReadCurriculumVolume(benchmark::State &state)
{
    auto &s = openStore();
    for (auto _ : state) {
        const CurriculumVolume v = CurriculumVolume::fromJson(*s.storage.getCurriculumVolume(1, 2, 1));
        benchmark::DoNotOptimize(v.units.size());
    }
}

} // namespace

// In microseconds the goal of 1 ms reads as 1000.
BENCHMARK(BM_ReadDailyPlan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCurriculumVolume)->Unit(benchmark::kMicrosecond);

MINGTU_BENCHMARK_MAIN()
