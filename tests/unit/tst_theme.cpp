// The colour science behind the theme (CAM16 and HCT), the tonal palettes of the seed colour,
// the light and dark themes with their overrides, and the page padding rule.

#include "core/theme/hct.h"
#include "presentation/theme/app_theme.h"

#include <QTest>

#include <cmath>

using namespace mt;
using namespace mt::theme;

// Checks the theme from the bottom up: first the conversion between ARGB values and CAM16 or HCT
// coordinates, then the tonal palettes cut from the seed colour, then the light and dark themes
// built on those palettes, and last the page padding. The palettes serve as the yardstick for the
// schemes, so a fault in the colour conversion also shows up in the later tests. Slots with a
// _data partner run once per row of that table. The slots keep no state in the class, so each one
// can run on its own.
Q_DECLARE_METATYPE(quint32)

namespace {

// Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340, which is above 180
// and becomes 20. The result stays within 0 to 180; a plain difference would fail for two nearly
// equal hues on either side of 0.
double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// The largest difference in red, green or blue; alpha is ignored. For 0xFFE95B3F and 0xFFB83F2B
// the channels differ by 49, 28 and 20, so the result is 49.
int channelDistance(quint32 a, quint32 b)
{
    int worst = 0;
    // Each byte becomes an int before the subtraction, because an unsigned difference below zero
    // would wrap to a huge number.
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// QColor packs itself as 0xAARRGGBB, the layout of the palette tones, so the two compare directly.
// Alpha is part of the value: a role that is not fully opaque fails against an 0xFF... constant.
quint32 rgba(const QColor &c)
{
    return c.rgba();
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void cam16OfReferenceColours_data();
    void cam16OfReferenceColours();
    void hctKeepsColoursItCanShow_data();
    void hctKeepsColoursItCanShow();
    void hctLowersChromaOutsideTheGamut();
    void primaryPaletteTonesOfTheSeed();
    void keyPalettesOfTheSeed();
    void lightSchemeFromTheSeedWithOverrides();
    void darkSchemeFromTheSeed();
    void eachAccessBuildsAnEqualTheme();
    void textStyles_data();
    void textStyles();
    void componentStyles();
    void pagePadding_data();
    void pagePadding();
};

void TestTheme::cam16OfReferenceColours_data()
{
    QTest::addColumn<quint32>("argb");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("j");
    // Published reference values of CAM16 under the standard viewing conditions.
    QTest::newRow("red") << 0xFFFF0000u << 27.408 << 113.357 << 46.445;
    QTest::newRow("green") << 0xFF00FF00u << 142.139 << 108.410 << 79.331;
    QTest::newRow("blue") << 0xFF0000FFu << 282.788 << 87.230 << 25.465;
    // White does not come out as chroma 0 in this model, so it must not be treated as a pure grey
    // here.
    QTest::newRow("white") << 0xFFFFFFFFu << 209.492 << 2.869 << 100.0;
    QTest::newRow("black") << 0xFF000000u << 0.0 << 0.0 << 0.0;
}

void TestTheme::cam16OfReferenceColours()
{
    QFETCH(quint32, argb);
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, j);
    const Cam16 cam = Cam16::fromArgb(argb);
    // The table has three decimals, hence the tolerance of 0.01. The hue is compared without
    // wrap-around, so black has to give a hue near 0, not near 360.
    QVERIFY2(std::abs(cam.hue - hue) < 0.01, qPrintable(QString::number(cam.hue, 'f', 4)));
    QVERIFY2(std::abs(cam.chroma - chroma) < 0.01, qPrintable(QString::number(cam.chroma, 'f', 4)));
    QVERIFY2(std::abs(cam.j - j) < 0.01, qPrintable(QString::number(cam.j, 'f', 4)));
    // And back: the appearance gives the colour again.
    QCOMPARE(channelDistance(Cam16::fromJch(cam.j, cam.chroma, cam.hue).toArgb(), argb), 0);
}

void TestTheme::hctKeepsColoursItCanShow_data()
{
    QTest::addColumn<quint32>("argb");
    // The tag of each row is the colour in hex, such as ffe95b3f, so a failure names the colour it
    // belongs to.
    for (quint32 c : {0xFFE95B3Fu, 0xFFB83F2Bu, 0xFF2F8F7Au, 0xFFFFFAF4u, 0xFF302824u, 0xFF958A83u, 0xFF4285F4u,
                      0xFF808080u, 0xFFFFF0E1u})
        QTest::newRow(qPrintable(QString::number(c, 16))) << c;
}

void TestTheme::hctKeepsColoursItCanShow()
{
    QFETCH(quint32, argb);
    const Hct hct = Hct::fromArgb(argb);
    // Hue, chroma and tone come from a colour that exists in sRGB, so the solver has no reason to
    // reduce the chroma. One step per channel is allowed for rounding to 8 bits.
    const Hct again = Hct::from(hct.hue(), hct.chroma(), hct.tone());
    QVERIFY2(channelDistance(again.toArgb(), argb) <= 1,
             qPrintable(QString::number(again.toArgb(), 16) + " for " + QString::number(argb, 16)));
}

void TestTheme::hctLowersChromaOutsideTheGamut()
{
    // No sRGB colour has chroma 120 at tone 80 in the seed's hue: the hue and tone stay, the chroma drops.
    const Hct seed = Hct::fromArgb(AppTheme::seedColor);
    const Hct light = Hct::from(seed.hue(), 120.0, 80.0);
    // Tone and hue are checked with a tolerance because the result is an 8-bit colour, which
    // rarely hits the requested values exactly.
    QVERIFY(std::abs(light.tone() - 80.0) < 0.5);
    QVERIFY(hueDistance(light.hue(), seed.hue()) < 2.0);
    QVERIFY(light.chroma() < 40.0);
    // The lower bound matters as much as the upper one: a solver that gave up and returned a grey
    // would also have chroma below 40.
    QVERIFY(light.chroma() > 20.0);
}

void TestTheme::primaryPaletteTonesOfTheSeed()
{
    const Hct seed = Hct::fromArgb(AppTheme::seedColor);
    // A precondition for the chroma comparison below. If the seed is ever replaced by a duller
    // one, this line fails first and shows that the expectation, not the palette, has to be
    // reconsidered.
    QVERIFY(seed.chroma() > 48.0); // a vivid seed keeps its own chroma
    const CorePalette core = CorePalette::of(AppTheme::seedColor);
    QCOMPARE(core.primary.chroma(), seed.chroma());
    // The palette's hue is compared before any rounding to a colour, so the tolerance can be tiny;
    // the tones below are read back from 8-bit colours and need up to 2 degrees.
    QVERIFY(hueDistance(core.primary.hue(), seed.hue()) < 1e-9);

    // At both ends of the scale no chroma fits, so the palette must give exact black and white
    // whatever the seed is.
    QCOMPARE(core.primary.tone(0), 0xFF000000u);
    QCOMPARE(core.primary.tone(100), 0xFFFFFFFFu);
    // Eighteen tones, 10 to 95; the ends are left out because they are compared exactly above.
    for (int t = 10; t <= 95; t += 5) {
        const Hct tone = Hct::fromArgb(core.primary.tone(t));
        QVERIFY2(std::abs(tone.tone() - t) < 0.6, qPrintable(QStringLiteral("tone %1 has L* %2").arg(t).arg(tone.tone())));
        // Near white and black the chroma that fits is small and the hue of 8-bit colours is coarse.
        if (tone.chroma() >= 20.0)
            QVERIFY2(hueDistance(tone.hue(), seed.hue()) < 2.0,
                 qPrintable(QStringLiteral("tone %1 has hue %2, seed %3").arg(t).arg(tone.hue()).arg(seed.hue())));
    }
    // The seed itself sits on its palette at its own tone.
    const int seedTone = int(std::lround(seed.tone()));
    // The palette is asked for a whole tone, while the seed's own tone may lie up to half a step
    // away; the six steps per channel leave room for that shift.
    QVERIFY(channelDistance(core.primary.tone(seedTone), AppTheme::seedColor) <= 6);
    // Tones grow lighter monotonically.
    for (int t = 0; t < 100; t += 10)
        QVERIFY(lstarFromArgb(core.primary.tone(t)) < lstarFromArgb(core.primary.tone(t + 10)));
}

void TestTheme::keyPalettesOfTheSeed()
{
    const Hct seed = Hct::fromArgb(AppTheme::seedColor);
    const CorePalette core = CorePalette::of(AppTheme::seedColor);
    // The pointers refer to members of core, which must therefore outlive the table.
    struct Expected {
        const TonalPalette *palette;
        double hue;
        double chroma;
    };
    // Only the tertiary palette turns the hue, by 60 degrees; fmod brings it back into the circle,
    // so a hue of 330 would give 30, not 390. The error palette has a fixed hue and chroma and
    // does not follow the seed.
    const Expected expected[] = {{&core.secondary, seed.hue(), 16}, {&core.tertiary, std::fmod(seed.hue() + 60, 360), 24},
                                 {&core.neutral, seed.hue(), 4},    {&core.neutralVariant, seed.hue(), 8},
                                 {&core.error, 25, 84}};
    for (const Expected &e : expected) {
        QVERIFY(hueDistance(e.palette->hue(), e.hue) < 1e-9);
        QCOMPARE(e.palette->chroma(), e.chroma);
        // At tone 50 every one of these chromas fits in sRGB, so the colour has it.
        const Hct mid = Hct::fromArgb(e.palette->tone(50));
        QVERIFY2(std::abs(mid.chroma() - e.chroma) < 1.5, qPrintable(QString::number(mid.chroma())));
        // The neutral palette, with chroma 4, is skipped: so close to grey, one rounding step in a
        // channel can swing the hue by many degrees.
        if (e.chroma >= 8)
            QVERIFY(hueDistance(mid.hue(), e.hue) < 3.0);
    }
}

void TestTheme::lightSchemeFromTheSeedWithOverrides()
{
    const ThemeData theme = AppTheme::lightTheme();
    const ThemeColorScheme &c = theme.colorScheme;
    QVERIFY(!theme.dark);
    QVERIFY(!c.dark);
    // The overridden roles.
    QCOMPARE(rgba(c.primary), 0xFFE95B3Fu);
    QCOMPARE(rgba(c.onPrimary), 0xFFFFFFFFu);
    QCOMPARE(rgba(c.secondary), 0xFF2F8F7Au);
    QCOMPARE(rgba(c.outline), 0xFFE9DDD3u);
    QCOMPARE(rgba(c.surface), 0xFFFFFEFCu);
    QCOMPARE(rgba(theme.scaffoldBackground), 0xFFFFFAF4u);

    // The others come from the seed's light scheme.
    const ColorScheme generated = ColorScheme::fromSeed(AppTheme::seedColor, false);
    const CorePalette core = CorePalette::of(AppTheme::seedColor);
    // This line and the next form a chain: the theme takes the generated role, and the generated
    // role is tone 90 of the primary palette. The lines after it compare the theme with the
    // palette directly.
    QCOMPARE(rgba(c.primaryContainer), generated.primaryContainer);
    QCOMPARE(generated.primaryContainer, core.primary.tone(90));
    QCOMPARE(rgba(c.onPrimaryContainer), core.primary.tone(10));
    QCOMPARE(rgba(c.secondaryContainer), core.secondary.tone(90));
    QCOMPARE(rgba(c.tertiary), core.tertiary.tone(40));
    QCOMPARE(rgba(c.error), core.error.tone(40));
    QCOMPARE(rgba(c.onSurface), core.neutral.tone(10));
    QCOMPARE(rgba(c.background), core.neutral.tone(99));
    QCOMPARE(rgba(c.surfaceVariant), core.neutralVariant.tone(90));
    QCOMPARE(rgba(c.outlineVariant), core.neutralVariant.tone(80));
    QCOMPARE(rgba(c.inversePrimary), core.primary.tone(80));
    // Without the overrides the generated roles differ from the brand's.
    QVERIFY(generated.primary != 0xFFE95B3Fu);
    // The tones the overrides cover up: primary would be tone 40 and outline tone 50 of the
    // neutral variant.
    QCOMPARE(generated.primary, core.primary.tone(40));
    QCOMPARE(generated.outline, core.neutralVariant.tone(50));
}

void TestTheme::darkSchemeFromTheSeed()
{
    const ThemeData theme = AppTheme::darkTheme();
    const CorePalette core = CorePalette::of(AppTheme::seedColor);
    QVERIFY(theme.dark);
    QCOMPARE(rgba(theme.scaffoldBackground), 0xFF1A1A2Eu);
    // The dark theme does not carry over the light theme's fixed primary: it takes tone 80, where
    // the light scheme generates tone 40. Only the scaffold background above is a fixed colour
    // here.
    QCOMPARE(rgba(theme.colorScheme.primary), core.primary.tone(80));
    QCOMPARE(rgba(theme.colorScheme.onPrimary), core.primary.tone(20));
    QCOMPARE(rgba(theme.colorScheme.primaryContainer), core.primary.tone(30));
    QCOMPARE(rgba(theme.colorScheme.secondary), core.secondary.tone(80));
    QCOMPARE(rgba(theme.colorScheme.surface), core.neutral.tone(10));
    QCOMPARE(rgba(theme.colorScheme.onSurface), core.neutral.tone(90));
    QCOMPARE(rgba(theme.colorScheme.outline), core.neutralVariant.tone(60));
}

void TestTheme::eachAccessBuildsAnEqualTheme()
{
    const ThemeData a = AppTheme::lightTheme();
    const ThemeData b = AppTheme::lightTheme();
    // The container is a generated role, so equality here shows that generating the scheme twice
    // gives the same colour; softPeach covers the palette beside the scheme.
    QCOMPARE(a.colorScheme.tertiaryContainer, b.colorScheme.tertiaryContainer);
    QCOMPARE(a.palette.softPeach, b.palette.softPeach);
    QCOMPARE(a.fontFamily, QStringLiteral("PingFang SC"));
}

void TestTheme::textStyles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<quint32>("color");
    // Declared as quint32 because a value streamed into a row must have exactly the type of its
    // column.
    const quint32 ink = 0xFF302824, secondary = 0xFF6C6059, white = 0xFFFFFFFF;
    // The first column is looked up as a property name at run time, so it must match the
    // property's spelling; renaming the property breaks the row, not the build.
    QTest::newRow("displayLarge") << "displayLarge" << 32 << 700 << ink;
    QTest::newRow("displayMedium") << "displayMedium" << 28 << 700 << ink;
    QTest::newRow("headlineLarge") << "headlineLarge" << 24 << 700 << ink;
    QTest::newRow("headlineMedium") << "headlineMedium" << 20 << 700 << ink;
    QTest::newRow("titleLarge") << "titleLarge" << 18 << 700 << ink;
    QTest::newRow("titleMedium") << "titleMedium" << 16 << 500 << ink;
    QTest::newRow("bodyLarge") << "bodyLarge" << 16 << 400 << ink;
    QTest::newRow("bodyMedium") << "bodyMedium" << 14 << 400 << secondary;
    QTest::newRow("labelLarge") << "labelLarge" << 16 << 600 << white;
}

void TestTheme::textStyles()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(int, weight);
    QFETCH(quint32, color);
    // Read through the meta-object, as the views do.
    const ThemeTextTheme text = AppTheme::lightTheme().text;
    const QMetaObject &mo = ThemeTextTheme::staticMetaObject;
    // An unknown name gives index -1 and with it an invalid property, which the next line reports
    // before anything is read.
    const QMetaProperty property = mo.property(mo.indexOfProperty(name.toLatin1()));
    QVERIFY(property.isValid());
    // If the property held another type, value() would return a default-constructed style, and the
    // comparisons below would have to catch it.
    const ThemeTextStyle style = property.readOnGadget(&text).value<ThemeTextStyle>();
    QCOMPARE(style.size, size);
    QCOMPARE(style.weight, weight);
    QCOMPARE(rgba(style.color), color);
}

void TestTheme::componentStyles()
{
    const ThemeData t = AppTheme::lightTheme();
    QCOMPARE(rgba(t.appBar.background), 0xFFFFFAF4u);
    // QCOMPARE compares doubles relative to their size, so against 0.0 only an exact zero passes.
    QCOMPARE(t.appBar.elevation, 0.0);
    QCOMPARE(t.appBar.textStyle.size, 18);
    QCOMPARE(t.card.radius, 20.0);
    QCOMPARE(t.card.borderWidth, 1.0);
    QCOMPARE(rgba(t.card.borderColor), 0xFFE9DDD3u);
    QCOMPARE(t.filledButton.radius, 16.0);
    QCOMPARE(t.filledButton.minHeight, 52.0);
    QCOMPARE(t.filledButton.horizontalPadding, 28.0);
    QCOMPARE(t.filledButton.verticalPadding, 14.0);
    QCOMPARE(rgba(t.outlinedButton.foreground), 0xFFB83F2Bu);
    QCOMPARE(t.input.focusedBorderWidth, 2.0);
    QCOMPARE(rgba(t.input.focusedBorderColor), 0xFFE95B3Fu);
    QCOMPARE(rgba(t.input.hintColor), 0xFF958A83u);
    QCOMPARE(t.navigationBar.height, 68.0);
    QCOMPARE(rgba(t.navigationBar.indicator), 0xFFFFF0E1u);
    QCOMPARE(rgba(t.navigationBar.selected), 0xFFB83F2Bu);
    QCOMPARE(t.navigationBar.selectedLabelWeight, 700);
    // The two bars differ on purpose in this check: 600 here, 700 for navigationBar above.
    QCOMPARE(t.bottomNavigation.selectedLabelWeight, 600);
    QVERIFY(t.bottomNavigation.alwaysLabelled);
    QCOMPARE(t.chip.radius, 14.0);
    QCOMPARE(rgba(t.progress.track), 0xFFFFF3E7u);
    QCOMPARE(t.divider.space, 1.0);
}

void TestTheme::pagePadding_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("side");
    // Rows sit on both sides of each limit: 768 already has the wide margin and 767 not yet, 390
    // has 16 and 389 drops to 14.
    QTest::newRow("tablet 768") << 768.0 << 64.0;
    QTest::newRow("just under 768") << 767.0 << 16.0;
    QTest::newRow("phone 390") << 390.0 << 16.0;
    QTest::newRow("small 389") << 389.0 << 14.0;
    QTest::newRow("desktop 1280") << 1280.0 << 64.0;
}

void TestTheme::pagePadding()
{
    QFETCH(qreal, width);
    QFETCH(qreal, side);
    // The second argument comes back as the bottom inset, and the top is 16 unless a third
    // argument replaces it, as the last check does with 40.
    const PageInsets insets = mtPagePadding(width, 24);
    QCOMPARE(insets.left, side);
    QCOMPARE(insets.right, side);
    QCOMPARE(insets.top, 16.0);
    QCOMPARE(insets.bottom, 24.0);
    QCOMPARE(mtPagePadding(width, 0, 40).top, 40.0);
}

// A core application is enough, since colours and style values are plain data and no window is
// opened.
QTEST_GUILESS_MAIN(TestTheme)
#include "tst_theme.moc"
