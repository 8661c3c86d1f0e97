// The write step's tracing under a moving finger: one pen move taken by the tracing (the basic
// rule's fields and the ink's point), the guided check when a stroke is lifted, and the ink of a
// whole recorded trace of 日 painted onto a grid of 280 px, which every move repaints.
//   QT_QPA_PLATFORM=offscreen MINGTU_TEST_SOURCE_DIR=$PWD build/bench/trace-ink-paint

#include "presentation/learn/trace_controller.h"
#include "presentation/learn/trace_ink.h"
#include "support/pen_traces.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace mt;
using namespace mt::test;

namespace {

constexpr double kSide = 280;

QList<PenStroke> honestTrace() { return onGrid(loadRecordedTrace(QStringLiteral("ri-honest")), kSide); }

void BM_PenMove(benchmark::State &state)
{
    TraceController tracing;
    tracing.setCharacter(QStringLiteral("日"));
    tracing.setGridSide(kSide);
    tracing.down(70, 50, 0);
    double t = 0;
    for (auto _ : state) {
        t += 16;
        // Back and forth along the first stroke, so the running ink does not grow without end.
        tracing.move(70, 50 + std::fmod(t / 16, 160), t);
        if (tracing.runningInk().size() > 200) {
            state.PauseTiming();
            tracing.cancel();
            tracing.down(70, 50, t);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PenMove)->Unit(benchmark::kMicrosecond);

// The four strokes of the recorded trace, each checked as it is lifted.
void BM_GuidedTraceOf日(benchmark::State &state)
{
    const QList<PenStroke> strokes = honestTrace();
    struct Pad {
        TraceController &tracing;
        void traceDown(double x, double y, double ms) { tracing.down(x, y, ms); }
        void traceMove(double x, double y, double ms) { tracing.move(x, y, ms); }
        void traceUp(double x, double y, double ms) { tracing.up(x, y, ms); }
    };
    for (auto _ : state) {
        TraceController tracing;
        tracing.setCharacter(QStringLiteral("日"));
        tracing.setGridSide(kSide);
        Pad pad{tracing};
        replayTrace(pad, strokes);
        if (!tracing.traced())
            state.SkipWithError("the recorded trace did not pass");
    }
}
BENCHMARK(BM_GuidedTraceOf日)->Unit(benchmark::kMicrosecond);

// The ink of the finished trace (four strokes, a few hundred points), as one repaint draws it.
void BM_PaintInkOf日(benchmark::State &state)
{
    TraceController tracing;
    tracing.setCharacter(QStringLiteral("日"));
    tracing.setStrokeAware(false);
    tracing.setGridSide(kSide);
    for (const PenStroke &stroke : honestTrace()) {
        tracing.down(stroke.first().at.x(), stroke.first().at.y(), stroke.first().ms);
        for (const PenPoint &p : stroke)
            tracing.move(p.at.x(), p.at.y(), p.ms);
        tracing.up(0, 0, stroke.last().ms);
    }
    TraceInk ink;
    ink.setController(&tracing);
    ink.setSize(QSizeF(kSide, kSide));
    QImage canvas{int(kSide), int(kSide), QImage::Format_ARGB32_Premultiplied};
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        ink.paint(&painter);
    }
}
BENCHMARK(BM_PaintInkOf日)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
