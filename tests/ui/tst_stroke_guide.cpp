// The stroke-order guide: the demonstration's sequence and texts on the real clock, replay and
// disposal superseding a running sequence, the pen geometry and the stroke's shape (gentle bends
// rounded, corners kept), and the pixels of the writing box, also for a character of the packaged
// stroke data, with the faint model laid over the strokes.

#include "presentation/widgets/stroke_canvas.h"
#include "presentation/widgets/stroke_geometry.h"
#include "presentation/widgets/stroke_guide_controller.h"
#include "ui_harness.h"

#include <QGuiApplication>
#include <QLineF>
#include <QSignalSpy>
#include <cmath>

using namespace mt;
using namespace mt::test;

namespace {

const Stroke &strokeOf(const QString &character, int index)
{
    return StrokeDataRepository::getStrokeData(character)->strokes[index];
}

} // namespace

class TestStrokeGuide : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initUi(); }
    void playsEveryStrokeThenCompletesOnce();
    void characterWithoutDataShowsThePlaceholder();
    void replayMidStrokeRestartsAndCompletesOnce();
    void replayDuringTheRestSupersedesTheOldSequence();
    void leavingTheScreenEndsTheSequence();
    void penGeometry_data();
    void penGeometry();
    void writingBoxPixels();
    void strokeShape_data();
    void strokeShape();
    void packagedCharacterMidAnimation();
    void gentleBendsAreRoundedCornersStay_data();
    void gentleBendsAreRoundedCornersStay();
    void modelLiesOverTheStrokes_data();
    void modelLiesOverTheStrokes();

};

void TestStrokeGuide::playsEveryStrokeThenCompletesOnce()
{
    StrokeGuideController guide;
    guide.setCharacter(QStringLiteral("十"));
    QSignalSpy completed(&guide, &StrokeGuideController::completed);
    guide.start();

    QVERIFY(guide.hasData());
    QCOMPARE(guide.headerText(), QStringLiteral("第 1/2 笔"));
    QCOMPARE(guide.currentStrokeName(), QStringLiteral("横"));
    QCOMPARE(guide.statusText(), QStringLiteral("书写中..."));

    QTRY_COMPARE(guide.currentStroke(), 1);
    QCOMPARE(guide.headerText(), QStringLiteral("第 2/2 笔"));
    QCOMPARE(guide.currentStrokeName(), QStringLiteral("竖"));
    QVERIFY(guide.isAnimating());

    QTRY_COMPARE(completed.count(), 1);
    QCOMPARE(guide.currentStroke(), 2);
    QCOMPARE(guide.headerText(), QStringLiteral("第 2/2 笔"));
    QCOMPARE(guide.currentStrokeName(), QString());
    QCOMPARE(guide.statusText(), QStringLiteral("点击重新播放"));
    QTest::qWait(1200);
    QCOMPARE(completed.count(), 1);
}

void TestStrokeGuide::characterWithoutDataShowsThePlaceholder()
{
    UiView ui;
    QVERIFY2(ui.load("Item { StrokeGuide { anchors.centerIn: parent; character: \"龘\"; size: 200 } }", QSize(320, 340)),
             qPrintable(ui.warnings.join(QLatin1Char('\n'))));
    auto *guide = ui.root()->findChild<StrokeGuideController *>();
    QVERIFY(guide);
    QSignalSpy completed(guide, &StrokeGuideController::completed);
    QVERIFY(!guide->hasData());
    QVERIFY(ui.item(QStringLiteral("stroke-guide-no-data"))->isVisible());
    QVERIFY(!ui.item(QStringLiteral("stroke-guide-replay"))->isVisible());
    QCOMPARE(UiView::accessibleName(ui.item(QStringLiteral("stroke-guide-no-data"))), QStringLiteral("龘，笔画数据开发中"));
    ui.grab(QStringLiteral("stroke-guide-no-data"));
    QTest::qWait(1300);
    QCOMPARE(completed.count(), 0);
    QVERIFY(ui.warnings.isEmpty());
}

void TestStrokeGuide::replayMidStrokeRestartsAndCompletesOnce()
{
    StrokeGuideController guide;
    guide.setCharacter(QStringLiteral("大"));
    QSignalSpy completed(&guide, &StrokeGuideController::completed);
    QList<int> strokes;
    connect(&guide, &StrokeGuideController::stateChanged, this, [&] { strokes << guide.currentStroke(); });
    guide.start();

    QTRY_VERIFY(guide.currentStroke() == 1 && guide.progress() > 0.2 && guide.progress() < 0.8);
    strokes.clear();
    guide.replay();
    QCOMPARE(guide.headerText(), QStringLiteral("第 1/3 笔"));
    QCOMPARE(guide.currentStrokeName(), QStringLiteral("横"));

    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 6000);
    QTest::qWait(600);
    QCOMPARE(completed.count(), 1);
    // After the restart the counter went 0, 1, 2, 3 one step at a time (each step is reported as the
    // end of a rest and the start of the next stroke).
    QList<int> distinct;
    for (int s : strokes) {
        if (distinct.isEmpty() || distinct.last() != s)
            distinct << s;
    }
    QCOMPARE(distinct, (QList<int>{0, 1, 2, 3}));
}

void TestStrokeGuide::replayDuringTheRestSupersedesTheOldSequence()
{
    StrokeGuideController guide;
    guide.setCharacter(QStringLiteral("大"));
    guide.start();
    // The first stroke is drawn in full: the 300 ms rest runs.
    QTRY_VERIFY(guide.currentStroke() == 0 && guide.progress() == 1.0);
    guide.replay();
    QCOMPARE(guide.currentStroke(), 0);
    QVERIFY(guide.isAnimating());
    // The old rest would have ended by now; the restarted stroke is still drawing.
    QTest::qWait(450);
    QCOMPARE(guide.currentStroke(), 0);
}

void TestStrokeGuide::leavingTheScreenEndsTheSequence()
{
    int completions = 0;
    int changes = 0;
    {
        StrokeGuideController guide;
        guide.setCharacter(QStringLiteral("十"));
        connect(&guide, &StrokeGuideController::completed, this, [&] { ++completions; });
        guide.start();
        QTRY_VERIFY(guide.progress() > 0.5);
        connect(&guide, &StrokeGuideController::stateChanged, this, [&] { ++changes; });
    }
    QTest::qWait(2500);
    QCOMPARE(completions, 0);
    QCOMPARE(changes, 0);
}

void TestStrokeGuide::penGeometry_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("stroke");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QPointF>("penAt");
    // A point the drawn line must pass through (a corner keeps its point).
    QTest::addColumn<QPointF>("through");

    // 十's 横 at 100 px: (10,50) (50,48) (90,50); its slight arch is a curve from (30,49) to
    // (70,49) whose top is (50,48.5).
    QTest::newRow("nothing drawn at 0") << QStringLiteral("十") << 0 << 0.0 << QPointF(10, 50) << QPointF(10, 50);
    QTest::newRow("half way ends at the top of the arch") << QStringLiteral("十") << 0 << 0.5 << QPointF(50, 48.5)
                                                          << QPointF(30, 49);
    QTest::newRow("whole stroke at 1") << QStringLiteral("十") << 0 << 1.0 << QPointF(90, 50) << QPointF(70, 49);
    QTest::newRow("a quarter lies in the first segment") << QStringLiteral("十") << 0 << 0.25 << QPointF(30, 49)
                                                         << QPointF(10, 50);
    // 火's first 点 has two points: (30,35) to (28,42).
    QTest::newRow("two-point dot grows from its first point") << QStringLiteral("火") << 0 << 0.5 << QPointF(29, 38.5)
                                                              << QPointF(30, 35);
    // 口's 横折: three points along the top, then a corner down the right side; about 110 px long,
    // so 75 % lies 2.5 px into the last segment.
    QTest::newRow("turning stroke past its corner") << QStringLiteral("口") << 1 << 0.75 << QPointF(75, 52.5)
                                                    << QPointF(75, 20);
}

void TestStrokeGuide::penGeometry()
{
    QFETCH(QString, character);
    QFETCH(int, stroke);
    QFETCH(double, progress);
    QFETCH(QPointF, penAt);
    QFETCH(QPointF, through);

    const Stroke &s = strokeOf(character, stroke);
    const double length = strokes::pathLength(s, 100);
    const QPointF tip = strokes::pointAtLength(s, 100, length * progress);
    QVERIFY2(QLineF(tip, penAt).length() < 0.6, qPrintable(QStringLiteral("%1,%2").arg(tip.x()).arg(tip.y())));

    const QPainterPath drawn = strokes::partialPath(s, 100, progress);
    bool passes = false;
    for (int i = 0; i < drawn.elementCount(); ++i)
        passes = passes || QLineF(QPointF(drawn.elementAt(i)), through).length() < 0.01;
    QVERIFY(passes);
    QVERIFY(QLineF(drawn.currentPosition(), penAt).length() < 0.6);
    // Past the end the pen rests on the last point.
    QCOMPARE(strokes::pointAtLength(s, 100, length + 10), strokes::scaled(s.points.last(), 100));
}

void TestStrokeGuide::writingBoxPixels()
{
    // A white box with the three layers of 十: the first stroke finished, the second half drawn.
    UiView ui;
    QVERIFY(ui.load("Rectangle { color: \"white\"\n"
                    "  StrokeCanvas { width: 200; height: 200; part: StrokeCanvas.Grid }\n"
                    "  StrokeCanvas { width: 200; height: 200; part: StrokeCanvas.Finished; character: \"十\"; strokeIndex: 1 }\n"
                    "  StrokeCanvas { width: 200; height: 200; part: StrokeCanvas.Current; character: \"十\"; strokeIndex: 1;"
                    " progress: 0.4 } }",
                    QSize(200, 200)));
    const QImage image = ui.grab(QStringLiteral("stroke-guide-layers"));
    const QColor ink(0x30, 0x28, 0x24);
    const QColor pen(0xE9, 0x5B, 0x3F);
    const QColor tip(0xB8, 0x3F, 0x2B);
    // The finished 横 in ink, left of the crossing.
    QVERIFY(sameColor(ui.pixelAt(image, QPoint(40, 99)), ink, 8));
    // The 竖 drawn from its top down to 40 % of its length (y 30 to 86), in the pen's colour ...
    QVERIFY(sameColor(ui.pixelAt(image, QPoint(100, 45)), pen, 8));
    // ... the pen tip at its end ...
    QVERIFY(sameColor(ui.pixelAt(image, QPoint(100, 86)), tip, 8));
    // ... and nothing yet below it but the guide lines.
    QVERIFY(sameColor(ui.pixelAt(image, QPoint(104, 150)), Qt::white, 8));
    // The guide line along the diagonal: a thin antialiased orange line over white.
    const QColor diagonal = ui.pixelAt(image, QPoint(150, 150));
    QVERIFY2(diagonal.red() > 240 && diagonal.green() < 235 && diagonal.blue() < 228, qPrintable(diagonal.name()));

    // The whole guide mid-demonstration, for the eye.
    UiView guideUi;
    QVERIFY(guideUi.load("Item { StrokeGuide { anchors.centerIn: parent; character: \"日\"; size: 200 } }",
                         QSize(320, 340)));
    auto *guide = guideUi.root()->findChild<StrokeGuideController *>();
    QTRY_VERIFY(guide->currentStroke() == 1 && guide->progress() > 0.5);
    guideUi.grab(QStringLiteral("stroke-guide-playing"));
    QCOMPARE(UiView::accessibleName(guideUi.item(QStringLiteral("stroke-guide-replay"))), QStringLiteral("重新播放"));
    QVERIFY(guideUi.warnings.isEmpty());
}

void TestStrokeGuide::strokeShape_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("stroke");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("factor");
    QTest::newRow("横 keeps its width") << QStringLiteral("十") << 0 << 0.9 << 1.0;
    // 小's 竖钩 turns sharply into its hook for its last 16 px of 61 at 100 px.
    QTest::newRow("hook body") << QStringLiteral("小") << 0 << 0.7 << 1.0;
    QTest::newRow("hook tip") << QStringLiteral("小") << 0 << 1.0 << 0.3;
    QTest::newRow("撇 thins to its end") << QStringLiteral("人") << 0 << 1.0 << 0.3;
    QTest::newRow("捺 swells before its end") << QStringLiteral("人") << 1 << 0.8 << 1.25;
    QTest::newRow("点 starts fine") << QStringLiteral("火") << 0 << 0.0 << 0.55;
}

void TestStrokeGuide::strokeShape()
{
    QFETCH(QString, character);
    QFETCH(int, stroke);
    QFETCH(double, fraction);
    QFETCH(double, factor);
    const Stroke &s = strokeOf(character, stroke);
    QVERIFY2(std::abs(strokes::widthFactor(s, 100, fraction) - factor) < 0.02,
             qPrintable(QString::number(strokes::widthFactor(s, 100, fraction))));
    // The outline holds a point just inside the half width there, and none just outside.
    const double length = strokes::pathLength(s, 100);
    const QPointF at = strokes::pointAtLength(s, 100, fraction * length);
    const QPointF ahead = strokes::pointAtLength(s, 100, std::min(length, fraction * length + 0.5))
                          - strokes::pointAtLength(s, 100, std::max(0.0, fraction * length - 0.5));
    const QPointF normal = QPointF(-ahead.y(), ahead.x()) / std::hypot(ahead.x(), ahead.y());
    const QPainterPath outline = strokes::shapedPath(s, 100, 8, 1.0);
    QVERIFY(outline.contains(at + normal * (4 * factor - 0.3)));
    QVERIFY(!outline.contains(at + normal * (4 * factor + 0.6)));
    QVERIFY(strokes::shapedPath(s, 100, 8, 0).isEmpty());
}

// 猫 comes from the packaged stroke data: mid-way through its second stroke the first is drawn in
// ink and the second grows in the pen's colour from its start.
void TestStrokeGuide::packagedCharacterMidAnimation()
{
    UiView ui;
    QVERIFY(ui.load("Item { StrokeGuide { anchors.centerIn: parent; character: \"猫\"; size: 200 } }", QSize(320, 340)));
    auto *guide = ui.root()->findChild<StrokeGuideController *>();
    QVERIFY(guide->hasData());
    QCOMPARE(guide->strokeCount(), 11);
    QTRY_VERIFY_WITH_TIMEOUT(guide->currentStroke() == 1 && guide->progress() > 0.6 && guide->progress() < 0.95, 4000);
    QCOMPARE(guide->headerText(), QStringLiteral("第 2/11 笔"));
    QCOMPARE(guide->currentStrokeName(), QStringLiteral("弯钩"));
    const QImage image = ui.grab(QStringLiteral("stroke-guide-packaged"));
    QQuickItem *box = ui.item(QStringLiteral("stroke-guide-box"));
    const QPointF origin = box->mapToScene(QPointF(0, 0));
    const auto pixel = [&](const Stroke &stroke, double fraction) {
        const double length = strokes::pathLength(stroke, 200);
        return ui.pixelAt(image, (origin + strokes::pointAtLength(stroke, 200, fraction * length)).toPoint());
    };
    const Stroke &first = strokeOf(QStringLiteral("猫"), 0);
    const Stroke &second = strokeOf(QStringLiteral("猫"), 1);
    const QColor finished = pixel(first, 0.4);
    QVERIFY2(finished.red() < 90 && finished.green() < 90 && finished.blue() < 90, qPrintable(finished.name()));
    const QColor drawing = pixel(second, 0.2);
    QVERIFY2(drawing.red() > 200 && drawing.green() < 120 && drawing.blue() < 110, qPrintable(drawing.name()));
    const QColor ahead = pixel(second, 1.0);
    QVERIFY2(ahead.red() > 200 && ahead.green() > 200, qPrintable(ahead.name()));
    QVERIFY(ui.warnings.isEmpty());
}

void TestStrokeGuide::gentleBendsAreRoundedCornersStay_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("stroke");
    QTest::addColumn<int>("corners"); // turns of more than 10 degrees along the pen line
    QTest::newRow("日's 横 arches, no peak") << QStringLiteral("日") << 2 << 0;
    QTest::newRow("日's last 横") << QStringLiteral("日") << 3 << 0;
    QTest::newRow("日's 横折 arches along the top and turns at its corner") << QStringLiteral("日") << 1 << 1;
    QTest::newRow("人's 撇 sweeps") << QStringLiteral("人") << 0 << 0;
    QTest::newRow("小's 竖钩 keeps its hook") << QStringLiteral("小") << 0 << 1;
    QTest::newRow("山 from the packaged data") << QStringLiteral("山") << 0 << 0;
}

// The pen line of a stroke turns by less than 4 degrees between its pieces except at its corners:
// the slight arch the data gives a 横 is drawn as a curve, not as two lines meeting in a peak.
void TestStrokeGuide::gentleBendsAreRoundedCornersStay()
{
    QFETCH(QString, character);
    QFETCH(int, stroke);
    QFETCH(int, corners);
    const QList<QPointF> line = strokes::centreline(strokeOf(character, stroke), 200);
    QVERIFY(line.size() >= 2);
    QCOMPARE(line.first(), strokes::scaled(strokeOf(character, stroke).points.first(), 200));
    QCOMPARE(line.last(), strokes::scaled(strokeOf(character, stroke).points.last(), 200));
    int sharp = 0;
    double gentlest = 0;
    for (qsizetype i = 2; i < line.size(); ++i) {
        const QLineF before(line[i - 2], line[i - 1]);
        const QLineF after(line[i - 1], line[i]);
        if (before.length() < 1e-9 || after.length() < 1e-9)
            continue;
        const double turn = std::abs(std::remainder(after.angle() - before.angle(), 360.0));
        if (turn > 10)
            ++sharp;
        else
            gentlest = std::max(gentlest, turn);
    }
    QCOMPARE(sharp, corners);
    QVERIFY2(gentlest < 4, qPrintable(QString::number(gentlest)));
}

void TestStrokeGuide::modelLiesOverTheStrokes_data()
{
    QTest::addColumn<QString>("character");
    QTest::newRow("日") << QStringLiteral("日");
    QTest::newRow("一") << QStringLiteral("一");
    QTest::newRow("小") << QStringLiteral("小");
    QTest::newRow("山 from the packaged data") << QStringLiteral("山");
}

// The faint model is the font's glyph laid over the box the strokes cover: drawn opaque on white,
// its pixels reach the edges of the strokes' box and no further.
void TestStrokeGuide::modelLiesOverTheStrokes()
{
    QFETCH(QString, character);
    UiView ui;
    QVERIFY(ui.load(QStringLiteral("Rectangle { color: \"white\"\n"
                                   "  StrokeCanvas { width: 200; height: 200; part: StrokeCanvas.Model; character: \"%1\";"
                                   " color: \"black\"; font.family: AppTheme.fontFamily; font.bold: true } }")
                        .arg(character)
                        .toUtf8(),
                    QSize(200, 200)));
    const QImage image = ui.grab(QStringLiteral("stroke-guide-model-") + character);
    QRect drawn;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (qGray(ui.pixelAt(image, QPoint(x, y)).rgb()) < 128)
                drawn = drawn.united(QRect(x, y, 1, 1));
        }
    }
    const QRectF strokes = strokes::inkBounds(*StrokeDataRepository::getStrokeData(character), 200, 8);
    const QRectF glyph(drawn.left(), drawn.top(), drawn.width(), drawn.height());
    const auto near = [](double a, double b, double by) { return std::abs(a - b) <= by; };
    // Centred on the strokes, along the longer side edge to edge, across it within the stretch the
    // glyph allows.
    const bool wide = strokes.width() >= strokes.height();
    const double along = wide ? glyph.width() - strokes.width() : glyph.height() - strokes.height();
    const double across = wide ? glyph.height() / strokes.height() : glyph.width() / strokes.width();
    QVERIFY2(near(glyph.center().x(), strokes.center().x(), 2) && near(glyph.center().y(), strokes.center().y(), 2)
                 && near(along, 0, 3) && across > 0.7 && across < 1.7,
             qPrintable(QStringLiteral("glyph %1,%2 to %3,%4; strokes %5,%6 to %7,%8")
                            .arg(drawn.left()).arg(drawn.top()).arg(drawn.right() + 1).arg(drawn.bottom() + 1)
                            .arg(strokes.left()).arg(strokes.top()).arg(strokes.right()).arg(strokes.bottom())));
    // The guide's own model is this layer.
    UiView guideUi;
    QVERIFY(guideUi.load(QStringLiteral("StrokeGuide { character: \"%1\"; size: 200 }").arg(character).toUtf8(), QSize(220, 300)));
    QCOMPARE(guideUi.item(QStringLiteral("stroke-guide-model"))->property("part").toInt(), int(StrokeCanvas::Model));
}

QTEST_MAIN(TestStrokeGuide)
#include "tst_stroke_guide.moc"
