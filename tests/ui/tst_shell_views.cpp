// The shell's views rendered from the real QML module: splash page, bottom navigation, root view,
// page padding and the visual kit (stepper, panel, button, scene frame, glyphs).

#include "accessibility_check.h"
#include "presentation/kit/glyph.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/app_bottom_nav_controller.h"
#include "ui_harness.h"

#include <QFontInfo>
#include <QPainter>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QtQml/qqmlextensionplugin.h>

// Each view test loads a piece of QML into its own UiView, finds items by object name, and
// compares their properties, signals or sampled pixels with the expected values. Tests with a
// _data partner run once per row of its table. The font, navigation-rule and glyph tests need no
// view and call the C++ classes directly. Tests that load a view share no state with each other,
// and nearly all end by requiring that QML printed no warnings. The plugin import here links the
// statically built QML module into the test program, so that its types can be found.
Q_IMPORT_QML_PLUGIN(MingtuPlugin)

using namespace mt;
using namespace mt::test;

// Qt Test runs the private slots in the order they are declared, calling each _data slot before
// the test of the same name. A new test must be declared among the slots, or it compiles but never
// runs.
class TestShellViews : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the shared setup is done before any view
    // is loaded.
    void initTestCase() { initUi(); }

    void chineseTextUsesTheSimplifiedFace();
    void splashShowsLogoTitleAndSpinner();
    void bottomNavRequestsOtherDestinations_data();
    void bottomNavRequestsOtherDestinations();
    void bottomNavMarksItsOwnDestination();
    void bottomNavRules_data();
    void bottomNavRules();
    void pagePaddingFollowsWindowWidth_data();
    void pagePaddingFollowsWindowWidth();
    void stepperBarsAndCircles_data();
    void stepperBarsAndCircles();
    void panelPaintsGradientOverColour_data();
    void panelPaintsGradientOverColour();
    void primaryButtonWithoutActionIsDisabled();
    void sceneFrameCoversWithPictureOrShowsGradient();
    void everyGlyphDrawsInBothForms();
    void kitGallery();
    void assistiveTechnologyReachesEveryText_data();
    void assistiveTechnologyReachesEveryText();
    void tabGoesFromThePlaceholderToItsBar();

private:
    // Kept out of the slots section because it is a helper for expected colours. Reading them from
    // the theme means a palette change does not need new numbers in the tests.
    static ThemePalette palette() { return AppTheme::palette(); }
};

void TestShellViews::chineseTextUsesTheSimplifiedFace()
{
    // The views ask for "PingFang SC"; on this system the simplified-Chinese Noto face answers.
    QCOMPARE(QFontInfo(QFont(AppTheme::fontFamily())).family(), QStringLiteral("Noto Sans CJK SC"));
}

void TestShellViews::splashShowsLogoTitleAndSpinner()
{
    UiView ui;
    QVERIFY(ui.load("SplashPage {}", QSize(390, 844)));
    QQuickItem *logo = ui.item(QStringLiteral("splash-logo"));
    QVERIFY(logo);
    QCOMPARE(logo->property("status").toInt(), 1); // Ready: the packaged logo was read
    QCOMPARE(logo->property("sourceSize").toSize(), QSize(512, 512));
    QCOMPARE(UiView::accessibleName(logo), QStringLiteral("明途识字品牌 Logo"));
    QCOMPARE(ui.item(QStringLiteral("splash-title"))->property("text").toString(), QStringLiteral("明途识字"));
    QCOMPARE(ui.item(QStringLiteral("splash-subtitle"))->property("text").toString(), QStringLiteral("让孩子快乐识字"));
    QVERIFY(ui.item(QStringLiteral("splash-progress"))->property("running").toBool());

    // The logo is drawn, clipped to a rounded square: orange inside, page colour in the corner.
    const QImage shot = ui.grab(QStringLiteral("splash_390"));
    // The item's own coordinates start at its corner, so the corner is mapped to the scene once
    // and both sample points are offsets from it.
    const QPoint topLeft = logo->mapToScene(QPointF(0, 0)).toPoint();
    // Samples 12 % in from the left edge at half height, which is inside the picture but well away
    // from the rounded corners.
    const QColor inside = ui.pixelAt(shot, topLeft + QPoint(int(logo->width() * 0.12), int(logo->height() * 0.5)));
    QVERIFY2(inside.red() > 200 && inside.green() < 160 && inside.blue() < 130, qPrintable(inside.name()));
    // Two pixels in from the corner is still within the logo's rectangle but outside its rounded
    // shape. If the clipping were lost, the picture itself would show here instead of the page.
    const QColor corner = ui.pixelAt(shot, topLeft + QPoint(2, 2));
    QVERIFY2(corner.red() > 240 && corner.green() > 225, qPrintable(corner.name()));

    // The wide layout is only loaded and pictured, not measured. The warnings check comes after
    // it, so it covers both sizes.
    ui.resize(QSize(1024, 720));
    ui.grab(QStringLiteral("splash_1024"));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

void TestShellViews::bottomNavRequestsOtherDestinations_data()
{
    QTest::addColumn<int>("currentIndex");
    QTest::addColumn<int>("tapped");
    QTest::addColumn<QString>("location"); // empty: no request
    const QStringList locations = {"/", "/review", "/book", "/map", "/parent"};
    // Two starting pages with five taps each give ten rows. For example, "on 3 tap 1" expects
    // "/review", while "on 3 tap 3" expects no request because that page is already open.
    for (int current : {0, 3}) {
        for (int tapped = 0; tapped < 5; ++tapped) {
            QTest::addRow("on %d tap %d", current, tapped)
                << current << tapped << (tapped == current ? QString() : locations.at(tapped));
        }
    }
}

void TestShellViews::bottomNavRequestsOtherDestinations()
{
    QFETCH(int, currentIndex);
    QFETCH(int, tapped);
    QFETCH(QString, location);
    UiView ui;
    // The bar is placed at the bottom of a larger item, as on a page, so the click has to reach it
    // at an offset from the window's top.
    QVERIFY(ui.load("Item { property alias nav: nav\n"
                    "  AppBottomNav { id: nav; objectName: 'nav'; anchors.bottom: parent.bottom; width: parent.width } }",
                    QSize(390, 300)));
    QQuickItem *nav = ui.item(QStringLiteral("nav"));
    nav->setProperty("currentIndex", currentIndex);
    // The spy is attached after currentIndex is set, so it counts only what the click causes. The
    // item is held as a plain QQuickItem, so the signal has to be looked up by its signature text.
    QSignalSpy requests(nav, SIGNAL(navigationRequested(QString)));
    ui.click(ui.item(QStringLiteral("nav-item-%1").arg(tapped)));
    if (location.isEmpty()) {
        QCOMPARE(requests.count(), 0);
    } else {
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), location);
    }
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

// These rows add what a tap on the real bar cannot produce: an index on either side of the valid
// range 0 to 4, and a current index of -1.
void TestShellViews::bottomNavRules_data()
{
    QTest::addColumn<int>("currentIndex"); // -1: a page without a destination of its own
    QTest::addColumn<int>("tapped");
    QTest::addColumn<QString>("location"); // empty: no request
    QTest::newRow("another destination") << 0 << 3 << "/map";
    QTest::newRow("the parent area") << 1 << 4 << "/parent";
    QTest::newRow("own destination") << 2 << 2 << "";
    QTest::newRow("from a page without one") << -1 << 0 << "/";
    QTest::newRow("before the first") << 0 << -1 << "";
    QTest::newRow("after the last") << 0 << 5 << "";
}

// Checks the same decisions as the click test, but by calling the controller directly, so a
// failure here points to the rules and not to the QML.
void TestShellViews::bottomNavRules()
{
    QFETCH(int, currentIndex);
    QFETCH(int, tapped);
    QFETCH(QString, location);
    AppBottomNavController rules;
    rules.setCurrentIndex(currentIndex);
    QSignalSpy requests(&rules, &AppBottomNavController::navigationRequested);
    rules.activate(tapped);
    // An ignored tap must emit nothing at all, not an empty location, so the count is compared
    // before the argument is read.
    QCOMPARE(requests.size(), location.isEmpty() ? 0 : 1);
    if (!location.isEmpty())
        QCOMPARE(requests.first().first().toString(), location);

    // The position in this list is the index that activate() takes, so reordering the destinations
    // would change which page a tap opens. Index 3 is 地图 here and "/map" in the rows above.
    QStringList labels;
    for (const QVariant &d : rules.destinations())
        labels << d.toMap().value("label").toString();
    QCOMPARE(labels, (QStringList{"学习", "复习", "绘本", "地图", "家长"}));
}

void TestShellViews::bottomNavMarksItsOwnDestination()
{
    UiView ui;
    QVERIFY(ui.load("AppBottomNav { currentIndex: 2 }", QSize(390, 72)));
    const QStringList labels = {"学习", "复习", "绘本", "地图", "家长"};
    for (int i = 0; i < 5; ++i) {
        const bool selected = i == 2;
        QQuickItem *label = ui.item(QStringLiteral("nav-item-%1-label").arg(i));
        QCOMPARE(label->property("text").toString(), labels.at(i));
        // The label and the glyph must change colour together, so both are compared with the same
        // pair of palette colours.
        QCOMPARE(label->property("color").value<QColor>(), selected ? palette().deepAccent : palette().mutedText);
        QQuickItem *glyph = ui.item(QStringLiteral("nav-item-%1-glyph").arg(i));
        QCOMPARE(glyph->property("filled").toBool(), selected);
        QVERIFY(glyph->property("valid").toBool());
        QCOMPARE(glyph->property("color").value<QColor>(), selected ? palette().deepAccent : palette().mutedText);
        // The accessible name is read from the whole item, not from its label, since the item is
        // what a screen reader user activates.
        QCOMPARE(UiView::accessibleName(ui.item(QStringLiteral("nav-item-%1").arg(i))), labels.at(i));
    }
    // The selected item's background is a light tint of the primary colour once its 180 ms animation ends.
    QQuickItem *background = ui.item(QStringLiteral("nav-item-2-background"));
    // QTRY_VERIFY keeps the event loop running while it retries, which lets the animation advance.
    // A single immediate check could read the colour before the tint has appeared.
    QTRY_VERIFY(background->property("color").value<QColor>().alphaF() > 0.05);
    QCOMPARE(ui.item(QStringLiteral("nav-item-0-background"))->property("color").value<QColor>().alpha(), 0);
    ui.grab(QStringLiteral("bottom_nav_book"));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

// The widths come in pairs on either side of a step: 768 and 767 around the change from 64 to 16,
// 390 and 389 around the change from 16 to 14.
void TestShellViews::pagePaddingFollowsWindowWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("side");
    QTest::newRow("768") << 768 << 64;
    QTest::newRow("767") << 767 << 16;
    QTest::newRow("390") << 390 << 16;
    QTest::newRow("389") << 389 << 14;
}

void TestShellViews::pagePaddingFollowsWindowWidth()
{
    QFETCH(int, width);
    QFETCH(int, side);
    UiView ui;
    QVERIFY(ui.load("PlaceholderPage { title: '地图'; navIndex: 3 }", QSize(width, 800)));
    QQuickItem *body = ui.item(QStringLiteral("placeholder-body"));
    QCOMPARE(body->x(), qreal(side));
    // The padding is taken from both sides, so a 768 px window leaves 768 - 2 * 64 = 640 px and a
    // 389 px window leaves 361 px. The top offset below stays 16 at every width.
    QCOMPARE(body->width(), qreal(width - 2 * side));
    QCOMPARE(body->y(), 16.0);
    ui.grab(QStringLiteral("placeholder_map_%1").arg(width));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

void TestShellViews::stepperBarsAndCircles_data()
{
    QTest::addColumn<int>("current");
    for (int c = 0; c < 4; ++c)
        QTest::addRow("stage %d", c) << c;
}

void TestShellViews::stepperBarsAndCircles()
{
    QFETCH(int, current);
    UiView ui;
    // The stage is handed over as an initial property, so the stepper is created in that stage
    // rather than changed to it later.
    QVERIFY(ui.load("MtStageStepper { }", QSize(400, 60), {{"currentStage", current}}));
    const QImage shot = ui.grab(QStringLiteral("stepper_%1").arg(current));
    const ThemePalette p = palette();
    for (int i = 0; i < 4; ++i) {
        const bool done = i < current;
        // Both halves of a stage's bar take the colour of that stage, so the line between two
        // circles can have two colours. With current 2, the half leaving stage 1 is primary and
        // the half entering stage 2 is outline.
        const QColor bar = done ? p.primary : p.outline;
        QQuickItem *in = ui.item(QStringLiteral("stage-%1-bar-in").arg(i));
        QQuickItem *out = ui.item(QStringLiteral("stage-%1-bar-out").arg(i));
        // The first stage has nothing before it and the last nothing after it, so their outer bars
        // are hidden. The loop below skips hidden bars because they leave no pixels to sample.
        QCOMPARE(in->isVisible(), i > 0);
        QCOMPARE(out->isVisible(), i < 3);
        for (QQuickItem *b : {in, out}) {
            if (!b->isVisible())
                continue;
            QCOMPARE(b->property("color").value<QColor>(), bar);
            const QColor drawn = ui.pixelAt(shot, ui.centre(b));
            QVERIFY2(sameColor(drawn, bar), qPrintable(QStringLiteral("stage %1 bar %2 drawn %3")
                                                          .arg(i).arg(b->objectName(), drawn.name())));
        }
        QQuickItem *circle = ui.item(QStringLiteral("stage-%1-circle").arg(i));
        // There are three cases. With current 2, stages 0 and 1 are soft peach, stage 2 is primary
        // and stage 3 has the surface colour.
        const QColor fill = i == current ? p.primary : (done ? p.softPeach : p.surface);
        QCOMPARE(circle->property("color").value<QColor>(), fill);
        // Samples 5 px inside the circle's right edge instead of at its centre, where content
        // drawn on top could hide the fill.
        QVERIFY(sameColor(ui.pixelAt(shot, ui.centre(circle) + QPoint(int(circle->width() / 2) - 5, 0)), fill));
    }
    // Into the current stage the bar stays grey, while the bar out of the done stage before it is orange.
    if (current > 0) {
        // Stage 0 is left out because it has no stage before it: current - 1 would be -1, and
        // there is no such item.
        QCOMPARE(ui.item(QStringLiteral("stage-%1-bar-in").arg(current))->property("color").value<QColor>(), p.outline);
        QCOMPARE(ui.item(QStringLiteral("stage-%1-bar-out").arg(current - 1))->property("color").value<QColor>(),
                 p.primary);
    }
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

void TestShellViews::panelPaintsGradientOverColour_data()
{
    QTest::addColumn<bool>("withGradient");
    QTest::addColumn<QColor>("expected");
    // The same colour as the panel's '#FFF0E1' in the snippet, written with the full alpha that
    // QColor's comparison also looks at.
    QTest::newRow("colour only") << false << QColor(0xFFFFF0E1);
    QTest::newRow("colour and gradient") << true << QColor(0xFF2F8F7A);
}

void TestShellViews::panelPaintsGradientOverColour()
{
    QFETCH(bool, withGradient);
    QFETCH(QColor, expected);
    UiView ui;
    // Both gradient stops have the same colour, so the sample does not depend on where in the
    // panel it is taken. The panel starts at 20,20 and the text is expected at 40,40, which leaves
    // 20 px of padding on the left and top.
    QVERIFY(ui.load("Item {\n"
                    "  property bool withGradient\n"
                    "  Gradient { id: green; GradientStop { position: 0; color: '#2F8F7A' } GradientStop { position: 1; color: '#2F8F7A' } }\n"
                    "  MtPanel { objectName: 'panel'; x: 20; y: 20; width: 200; height: 120; color: '#FFF0E1'\n"
                    "    gradient: parent.withGradient ? green : null\n"
                    "    Text { objectName: 'inside'; text: '字' } } }",
                    QSize(260, 180), {{"withGradient", withGradient}}));
    const QImage shot = ui.grab(withGradient ? QStringLiteral("panel_gradient") : QStringLiteral("panel_colour"));
    const QColor drawn = ui.pixelAt(shot, ui.centre(ui.item(QStringLiteral("panel"))));
    QVERIFY2(sameColor(drawn, expected), qPrintable(drawn.name()));
    // The content sits inside the padding.
    QCOMPARE(ui.item(QStringLiteral("inside"))->mapToScene(QPointF(0, 0)), QPointF(40, 40));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

void TestShellViews::primaryButtonWithoutActionIsDisabled()
{
    UiView ui;
    // The two handlers add different amounts, so the total tells which button reacted: 1 means
    // only the enabled one, 101 would mean that the disabled one fired too.
    QVERIFY(ui.load("Column { width: 300; spacing: 10\n"
                    "  property int clicks\n"
                    "  MtPrimaryButton { objectName: 'go'; label: '开始学习'; glyph: 'play'; onClicked: parent.clicks++ }\n"
                    "  MtPrimaryButton { objectName: 'off'; label: '开始学习'; enabled: false; onClicked: parent.clicks += 100 } }",
                    QSize(300, 140)));
    QQuickItem *go = ui.item(QStringLiteral("go"));
    QCOMPARE(go->width(), 300.0); // as wide as its parent
    QCOMPARE(UiView::accessibleName(go), QStringLiteral("开始学习"));
    ui.click(go);
    ui.click(ui.item(QStringLiteral("off")));
    QCOMPARE(ui.root()->property("clicks").toInt(), 1);
    const QImage shot = ui.grab(QStringLiteral("primary_buttons"));
    // The button is 300 px wide, so 120 px right of its centre is x 270, near the right end and
    // clear of the label in the middle. Both buttons are sampled at the same offset.
    const QColor enabled = ui.pixelAt(shot, ui.centre(go) + QPoint(120, 14));
    const QColor disabled = ui.pixelAt(shot, ui.centre(ui.item(QStringLiteral("off"))) + QPoint(120, 14));
    QVERIFY2(sameColor(enabled, palette().primary), qPrintable(enabled.name()));
    QVERIFY2(sameColor(disabled, palette().outline), qPrintable(disabled.name()));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

void TestShellViews::sceneFrameCoversWithPictureOrShowsGradient()
{
    UiView ui;
    // The window height of 408 is two frames of 200 px and the 8 px spacing. The second frame
    // names a picture that does not exist, to bring out the fallback.
    QVERIFY(ui.load("Column { spacing: 8\n"
                    "  MtSceneFrame { objectName: 'sun'; width: 300; asset: 'assets/images/ui/v3/golden_lesson/char_001_ri_scene.webp' }\n"
                    "  MtSceneFrame { objectName: 'none'; width: 300; asset: 'assets/images/missing.webp' } }",
                    QSize(300, 408)));
    QQuickItem *sun = ui.item(QStringLiteral("sun"));
    QCOMPARE(sun->height(), 200.0);
    QVERIFY(sun->property("pictureShown").toBool());
    // A missing picture must be handled quietly: the frame reports that none is shown, and the
    // warnings check at the end must still find nothing.
    QVERIFY(!ui.item(QStringLiteral("none"))->property("pictureShown").toBool());
    const QImage shot = ui.grab(QStringLiteral("scene_frames"));
    // The sun scene's sky is warm; the frame without a picture shows its own warm gradient near the top.
    const QColor sky = ui.pixelAt(shot, sun->mapToScene(QPointF(150, 20)).toPoint());
    QVERIFY2(sky.red() > 240 && sky.blue() < 200, qPrintable(sky.name()));
    QQuickItem *none = ui.item(QStringLiteral("none"));
    const QColor empty = ui.pixelAt(shot, none->mapToScene(QPointF(150, 10)).toPoint());
    // The tolerance of 6 allows for the gradient having moved a little from its first colour 10 px
    // below the top.
    QVERIFY2(sameColor(empty, palette().softPeach, 6), qPrintable(empty.name()));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

void TestShellViews::everyGlyphDrawsInBothForms()
{
    const QStringList names = MtGlyph::names();
    // The loop below visits only the names the class reports, so it would not notice a glyph that
    // was dropped or renamed. This list does.
    for (const char *needed : {"house", "refresh", "book", "map", "family"})
        QVERIFY(names.contains(QLatin1String(needed)));
    for (const QString &name : names) {
        for (bool filled : {false, true}) {
            QSvgRenderer renderer(MtGlyph::svg(name, filled, QColor(0xFFB83F2B)));
            QVERIFY2(renderer.isValid(), qPrintable(name + (filled ? " filled" : " outlined")));
            QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
            // A new QImage has undefined contents, and the count below reads alpha, so the image
            // must be cleared before drawing.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            // Painting has to be finished before the pixels are read back from the image.
            painter.end();
            int inked = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 48; ++x)
                    inked += qAlpha(image.pixel(x, y)) > 128;
            // A valid SVG can still draw nothing. More than 40 of the 2304 pixels must be over
            // half opaque, which rules out a blank image or a mere speck.
            QVERIFY2(inked > 40, qPrintable(name));
        }
    }
    // An unknown name gives empty data rather than some substitute drawing, so a caller can
    // recognise it.
    QVERIFY(MtGlyph::svg(QStringLiteral("nope"), false, Qt::black).isEmpty());
}

// Not a check: every kit block on one page, for looking at.
void TestShellViews::kitGallery()
{
    UiView ui;
    // No property or pixel is compared, but the test still fails if the page does not load or if
    // any block prints a QML warning.
    QVERIFY(ui.load(R"(MtPageBackground {
  MtCenteredContent { anchors.fill: parent; anchors.margins: 24
    Column { width: parent.width; spacing: 18
      Row { spacing: 8
        MtPill { label: "第1册 · 第2单元 · 第3课"; glyph: "book" }
        MtPill { label: "今日课程"; glyph: "star"; background: AppTheme.palette.secondary; foreground: "white" } }
      MtStageStepper { width: parent.width; currentStage: 1 }
      MtSceneFrame { width: parent.width; asset: "assets/images/ui/v3/golden_lesson/char_003_shan_scene.webp"
        MtText { anchors.left: parent.left; anchors.bottom: parent.bottom; anchors.margins: 20; text: "山"; textStyle: AppTheme.text.displayLarge; font.pixelSize: 64 } }
      MtPanel { width: parent.width; height: 96
        MtText { text: "本课固定 3 个字"; textStyle: AppTheme.text.headlineMedium } }
      MtPrimaryButton { label: "开始学习"; glyph: "play" } } } })",
                    QSize(768, 900)));
    ui.grab(QStringLiteral("kit_gallery"));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

void TestShellViews::assistiveTechnologyReachesEveryText_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("splash") << QByteArray("SplashPage {}");
    QTest::newRow("placeholder with its bar") << QByteArray("PlaceholderPage { title: '地图'; navIndex: 3 }");
    // Without a navIndex the page is expected to stand without a navigation bar, which is a
    // different set of items to reach than in the row above.
    QTest::newRow("placeholder alone") << QByteArray("PlaceholderPage { title: '设置' }");
    QTest::newRow("not found") << QByteArray("NotFoundPage { message: '页面未找到: /nope' }");
}

void TestShellViews::assistiveTechnologyReachesEveryText()
{
    QFETCH(QByteArray, page);
    UiView ui;
    QVERIFY(ui.load(page, QSize(390, 844)));
    // The whole window is examined, not one item, and every problem found is printed at once when
    // the test fails.
    const QStringList problems = accessibilityProblems(&ui.view);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QVERIFY2(ui.warnings.isEmpty(), qPrintable(ui.warnings.join('\n')));
}

// A placeholder's only controls are its bar's: Tab goes round them and Space leaves for the next.
void TestShellViews::tabGoesFromThePlaceholderToItsBar()
{
    UiView ui;
    QVERIFY(ui.load("PlaceholderPage { title: '地图'; navIndex: 3 }", QSize(390, 844)));
    // The spy listens on the page, not on the bar, so this also checks that the page passes the
    // bar's request on.
    QSignalSpy going(ui.root(), SIGNAL(navigationRequested(QString)));
    // Five items and six Tab presses: the sixth shows that focus wraps round to the first. The
    // page's own destination, item 3, still takes focus although activating it requests nothing.
    QCOMPARE(ui.tabThrough(6),
             (QStringList{"nav-item-0", "nav-item-1", "nav-item-2", "nav-item-3", "nav-item-4", "nav-item-0"}));
    // Focus rests on nav-item-0 after the wrap, so Space activates that item and the location must
    // be "/".
    QTest::keyClick(&ui.view, Qt::Key_Space);
    QCOMPARE(going.size(), 1);
    QCOMPARE(going.at(0).at(0).toString(), QStringLiteral("/"));
}

// Creates the application object before any slot runs. The .moc file has to be included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestShellViews)
#include "tst_shell_views.moc"
