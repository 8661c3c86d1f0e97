// Writing a parent's practice sheet as a PDF: a week of thirty characters (about ten A4 pages of
// 田字格 rows, stroke-order steps and faint copies), the first run reading the packaged stroke data.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_practice_sheet [--keep=<file.pdf>]

#include "data/strokes/stroke_data_repository.h"
#include "presentation/parent/practice_sheet.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace mt;

namespace {

QString keepPath;

PracticeSheet weekSheet(int count)
{
    PracticeSheet sheet;
    sheet.title = QStringLiteral("小明的练习纸");
    sheet.subtitle = QStringLiteral("本周学的字");
    // Characters of many strokes as well as few: every 40th of the curriculum.
    const QStringList all = StrokeDataRepository::packagedCharacters();
    for (int i = 0; i < count; ++i) {
        const QString c = all[(i * 40) % all.size()];
        sheet.entries << PracticeSheetEntry{c, QStringLiteral("pīn"), {c + QStringLiteral("天"), c + QStringLiteral("光")}};
    }
    return sheet;
}

void BM_WriteWeekSheet(benchmark::State &state)
{
    const PracticeSheet sheet = weekSheet(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = keepPath.isEmpty() ? dir.filePath(QStringLiteral("sheet.pdf")) : keepPath;
    PracticeSheetLayout layout;
    for (auto _ : state) {
        const QString error = sheet.writePdf(path, &layout);
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["pages"] = layout.pages;
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_WriteWeekSheet)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--keep=", 7) == 0) {
            keepPath = QString::fromLocal8Bit(argv[i] + 7);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
