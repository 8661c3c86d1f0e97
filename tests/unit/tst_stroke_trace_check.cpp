// The account's choice of tracing check, kept per account in a real store and read again after a
// restart; the stroke-aware tracing check on a table of traces drawn over real stroke data: the strokes in
// order pass, also a little off the model; a reversed stroke, swapped strokes, a missing stroke, a
// scribble, a dab and a straight line where the stroke turns are named for another try; and the
// tracing of the write step replaying recorded traces of a child's finger under either rule.

#include "data/strokes/stroke_data_repository.h"
#include "presentation/learn/stroke_trace_check.h"
#include "presentation/learn/trace_controller.h"
#include "presentation/widgets/stroke_tracing_setting.h"
#include "support/pen_traces.h"
#include "support/store_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace mt;
using namespace mt::test;

namespace {

// The expected stroke as a child's finger would draw it: densely, shifted by an offset, bowing
// gently to one side and back.
TracedStroke drawn(const Stroke &stroke, QPointF offset = {}, double bow = 0.015)
{
    TracedStroke points;
    const int segments = int(stroke.points.size()) - 1;
    for (int i = 0; i < segments; ++i) {
        const QPointF a(stroke.points[i].x, stroke.points[i].y);
        const QPointF b(stroke.points[i + 1].x, stroke.points[i + 1].y);
        for (int s = 0; s < 8; ++s) {
            const double t = s / 8.0;
            const double along = (i + t) / segments;
            const double side = bow * std::sin(2 * M_PI * along);
            points.append(a + (b - a) * t + offset + QPointF(side, side));
        }
    }
    points.append(QPointF(stroke.points.last().x, stroke.points.last().y) + offset);
    return points;
}

TracedStroke reversed(TracedStroke stroke)
{
    std::reverse(stroke.begin(), stroke.end());
    return stroke;
}

// A zigzag scribble over the middle of the box.
TracedStroke scribble()
{
    TracedStroke points;
    for (int i = 0; i < 12; ++i)
        points.append(QPointF(0.3 + 0.4 * (i % 2), 0.3 + 0.03 * i));
    return points;
}

// The strokes of a character, by their 1-based numbers; "r" reverses one, "s" is a scribble, "d" a
// dab at the stroke's start, "l" the straight line from the stroke's start to its end.
QList<TracedStroke> trace(const QString &character, const QString &plan, QPointF offset = {})
{
    const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(character);
    QList<TracedStroke> strokes;
    for (const QString &step : plan.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("s")) {
            strokes.append(scribble());
            continue;
        }
        const QChar kind = step.back().isDigit() ? QChar() : step.back();
        const int number = (kind.isNull() ? step : step.chopped(1)).toInt();
        const Stroke &stroke = data->strokes[number - 1];
        const QPointF start(stroke.points.first().x, stroke.points.first().y);
        const QPointF end(stroke.points.last().x, stroke.points.last().y);
        if (kind == QLatin1Char('r'))
            strokes.append(reversed(drawn(stroke, offset)));
        else if (kind == QLatin1Char('d'))
            strokes.append({start, start + QPointF(0.005, 0.005)});
        else if (kind == QLatin1Char('l'))
            strokes.append({start, (start + end) / 2, end});
        else
            strokes.append(drawn(stroke, offset));
    }
    return strokes;
}

} // namespace

class TestStrokeTraceCheck : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void gridPointsMapToTheModelBox();
    void choiceIsKeptPerAccount();
    void recordedTraces_data();
    void recordedTraces();
    void inkFollowsTheRule();
};

namespace {

// The write step's pen events reach the tracing as the pad sends them.
struct PadEvents {
    TraceController &tracing;
    void traceDown(double x, double y, double ms) { tracing.down(x, y, ms); }
    void traceMove(double x, double y, double ms) { tracing.move(x, y, ms); }
    void traceUp(double x, double y, double ms) { tracing.up(x, y, ms); }
};

} // namespace

void TestStrokeTraceCheck::recordedTraces_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("character"); // empty: the fixture's own
    QTest::addColumn<bool>("strokeAware");
    QTest::addColumn<double>("gridSide");
    QTest::addColumn<bool>("traced");
    QTest::addColumn<int>("matched");
    QTest::addColumn<QString>("feedback");

    // Following the strokes (the default).
    QTest::newRow("日 traced honestly") << "ri-honest" << "" << true << 260.0 << true << 4 << "已经描过一遍";
    QTest::newRow("日 traced honestly on a smaller grid") << "ri-honest" << "" << true << 200.0 << true << 4
                                                        << "已经描过一遍";
    QTest::newRow("日 traced honestly on the largest grid") << "ri-honest" << "" << true << 280.0 << true << 4
                                                          << "已经描过一遍";
    QTest::newRow("日 traced by a shaky hand") << "ri-shaky-hand" << "" << true << 260.0 << true << 4 << "已经描过一遍";
    QTest::newRow("日 one vertical line") << "ri-one-vertical-line" << "" << true << 260.0 << false << 0
                                        << "第 1 笔再试一次";
    QTest::newRow("日 second stroke backwards") << "ri-second-stroke-backwards" << "" << true << 260.0 << false << 1
                                              << "第 2 笔再试一次";
    // The parent's lenient choice: the basic rule on the last trace.
    QTest::newRow("basic rule: 日 traced honestly") << "ri-honest" << "" << false << 260.0 << true << 0 << "已经描过一遍";
    QTest::newRow("basic rule: one line is enough") << "ri-one-vertical-line" << "" << false << 260.0 << true << 0
                                                    << "已经描过一遍";
    QTest::newRow("basic rule: a backwards stroke passes") << "ri-second-stroke-backwards" << "" << false << 260.0
                                                           << true << 0 << "已经描过一遍";
    // A character without stroke data keeps the basic rule however the choice stands.
    QTest::newRow("no data: one line is enough") << "ri-one-vertical-line" << "丂" << true << 260.0 << true << 0
                                                 << "已经描过一遍";
}

void TestStrokeTraceCheck::recordedTraces()
{
    QFETCH(QString, fixture);
    QFETCH(QString, character);
    QFETCH(bool, strokeAware);
    QFETCH(double, gridSide);
    QFETCH(bool, traced);
    QFETCH(int, matched);
    QFETCH(QString, feedback);
    const RecordedTrace recorded = loadRecordedTrace(fixture);
    QVERIFY2(!recorded.strokes.isEmpty(), qPrintable(fixture));
    QVERIFY(!StrokeDataRepository::getStrokeData(QStringLiteral("丂")));

    TraceController tracing;
    tracing.setCharacter(character.isEmpty() ? recorded.character : character);
    tracing.setStrokeAware(strokeAware);
    tracing.setGridSide(gridSide);
    PadEvents pad{tracing};
    replayTrace(pad, onGrid(recorded, gridSide));
    QCOMPARE(tracing.traced(), traced);
    QCOMPARE(tracing.matchedStrokes(), matched);
    QCOMPARE(tracing.feedback(), feedback);
}

// What stays inked: under the guided rule the strokes that matched, while a stroke named for
// another try goes to the fading ink; under the basic rule every trace, until "清除重描".
void TestStrokeTraceCheck::inkFollowsTheRule()
{
    const RecordedTrace backwards = loadRecordedTrace(QStringLiteral("ri-second-stroke-backwards"));
    QVERIFY(!backwards.strokes.isEmpty());
    for (const bool strokeAware : {true, false}) {
        TraceController tracing;
        tracing.setCharacter(QStringLiteral("日"));
        tracing.setStrokeAware(strokeAware);
        QSignalSpy rejected(&tracing, &TraceController::strokeRejected);
        PadEvents pad{tracing};
        QCOMPARE(tracing.nextStroke(), strokeAware ? 0 : -1);
        replayTrace(pad, backwards.strokes);
        QCOMPARE(tracing.keptInk().size(), strokeAware ? 1 : 2);
        QCOMPARE(rejected.size(), strokeAware ? 1 : 0);
        QCOMPARE(tracing.rejectedInk().isEmpty(), !strokeAware);
        QVERIFY(tracing.runningInk().isEmpty());
        // The stroke still to write is the one named.
        QCOMPARE(tracing.nextStroke(), strokeAware ? 1 : -1);
        QVERIFY(tracing.canClear());
        QCOMPARE(tracing.clearHint(), QStringLiteral("清除本次描写状态"));
        // The ink lies where the finger went, in the model box's unit square.
        const QPointF first = toModelUnit(backwards.strokes[0].first().at, backwards.gridSide);
        QCOMPARE(tracing.keptInk().first().first(), first);
        tracing.clear();
        QVERIFY(tracing.keptInk().isEmpty() && tracing.rejectedInk().isEmpty());
        QVERIFY(!tracing.canClear());
        QCOMPARE(tracing.clearHint(), QStringLiteral("描写后可清除重描"));
        QCOMPARE(tracing.nextStroke(), strokeAware ? 0 : -1);
    }
}

void TestStrokeTraceCheck::choiceIsKeptPerAccount()
{
    StoreFixture fixture;
    {
        StrokeTracingSetting setting(fixture.store.get());
        setting.setUserId(7);
        QVERIFY(setting.strokeAware()); // the default: follow the strokes
        setting.setStrokeAware(false);
        await(setting.save());
    }
    fixture.reopen();
    StrokeTracingSetting again(fixture.store.get());
    again.setUserId(7);
    QVERIFY(!again.strokeAware());
    StrokeTracingSetting other(fixture.store.get());
    other.setUserId(8);
    QVERIFY(other.strokeAware());
    // Switching the account reads that account's choice.
    again.setUserId(8);
    QVERIFY(again.strokeAware());
    again.setUserId(7);
    QVERIFY(!again.strokeAware());
}

void TestStrokeTraceCheck::verdicts_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<int>("matched");
    QTest::addColumn<int>("retryStroke"); // 0: none
    QTest::addColumn<bool>("extra");
    QTest::addColumn<bool>("complete");

    // 山 and 猫 come from the packaged resource, 十 and 日 from the built-in table.
    QTest::newRow("山 in order") << "山" << "1 2 3" << QPointF() << 3 << 0 << false << true;
    QTest::newRow("山 a little off the model") << "山" << "1 2 3" << QPointF(0.06, -0.05) << 3 << 0 << false << true;
    QTest::newRow("山 first stroke reversed") << "山" << "1r 2 3" << QPointF() << 0 << 1 << false << false;
    QTest::newRow("山 second stroke reversed") << "山" << "1 2r 3" << QPointF() << 1 << 2 << false << false;
    QTest::newRow("山 strokes swapped") << "山" << "2 1 3" << QPointF() << 0 << 1 << false << false;
    QTest::newRow("山 middle stroke missing") << "山" << "1 3" << QPointF() << 1 << 2 << false << false;
    QTest::newRow("山 last stroke still to come") << "山" << "1 2" << QPointF() << 2 << 0 << false << false;
    QTest::newRow("山 scribble in between") << "山" << "1 s 2 3" << QPointF() << 1 << 2 << false << false;
    QTest::newRow("山 scribble after the last stroke") << "山" << "1 2 3 s" << QPointF() << 3 << 0 << true << false;
    QTest::newRow("山 dab for a stroke") << "山" << "1d" << QPointF() << 0 << 1 << false << false;
    QTest::newRow("山 far off the model") << "山" << "1 2 3" << QPointF(0.3, 0.3) << 0 << 1 << false << false;
    QTest::newRow("十 in order") << "十" << "1 2" << QPointF() << 2 << 0 << false << true;
    QTest::newRow("十 strokes swapped") << "十" << "2 1" << QPointF() << 0 << 1 << false << false;
    QTest::newRow("日 a straight line where the stroke turns") << "日" << "1 2l" << QPointF() << 1 << 2 << false
                                                               << false;
    QTest::newRow("猫 in order") << "猫" << "1 2 3 4 5 6 7 8 9 10 11" << QPointF() << 11 << 0 << false << true;
    QTest::newRow("猫 a short 点-like stroke reversed")
        << "猫" << "1 2 3 4 5 6 7 8 9 10r" << QPointF() << 9 << 10 << false << false;
}

void TestStrokeTraceCheck::verdicts()
{
    QFETCH(QString, character);
    QFETCH(QString, plan);
    QFETCH(QPointF, offset);
    QFETCH(int, matched);
    QFETCH(int, retryStroke);
    QFETCH(bool, extra);
    QFETCH(bool, complete);
    const CharacterStrokeData *data = StrokeDataRepository::getStrokeData(character);
    QVERIFY(data);
    const StrokeTraceVerdict verdict = checkStrokeTrace(*data, trace(character, plan, offset));
    QCOMPARE(verdict.matched, matched);
    QCOMPARE(verdict.retryStroke.value_or(0), retryStroke);
    QCOMPARE(verdict.extra, extra);
    QCOMPARE(verdict.complete(), complete);
}

void TestStrokeTraceCheck::gridPointsMapToTheModelBox()
{
    // The stroke data's unit square is the grid's inner square, inside its guide lines' inset.
    QCOMPARE(toModelUnit(QPointF(130, 130), 260), QPointF(0.5, 0.5));
    QCOMPARE(toModelUnit(QPointF(10, 10), 260), QPointF(0, 0));
    QCOMPARE(toModelUnit(QPointF(250, 250), 260), QPointF(1, 1));
    QCOMPARE(toModelUnit(QPointF(70, 190), 260), QPointF(0.25, 0.75));
}

QTEST_GUILESS_MAIN(TestStrokeTraceCheck)
#include "tst_stroke_trace_check.moc"
