/*
 * Builds the light and dark themes as plain values. A tonal scheme derived from the seed colour
 * supplies the colour roles, and a shared step derives the component styles from those roles. The
 * light theme first replaces some roles with brand colours and afterwards sets the components
 * again from the palette; the dark theme keeps the derived styles and adds its own text sizes. The
 * order matters because each step copies colours out of the one before.
 */
#include "presentation/theme/app_theme.h"

namespace mt {

namespace {

// The number is packed as 0xAARRGGBB. fromRgba keeps the alpha byte, which the QColor constructor
// taking a QRgb ignores. For example 0xFFE95B3F is opaque with red 233, green 91 and blue 63.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

ThemeTextStyle style(int size, int weight, const QColor &color)
{
    ThemeTextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    return s;
}

// The seed's tonal schemes, computed once: each solves some thirty tones.
const theme::ColorScheme &seedScheme(bool dark)
{
    // Both schemes are computed on the first call, whichever is asked for, and then shared for the
    // life of the process. Callers get a const reference and must copy a scheme before changing
    // it.
    static const theme::ColorScheme light = theme::ColorScheme::fromSeed(AppTheme::seedColor, false);
    static const theme::ColorScheme darkScheme = theme::ColorScheme::fromSeed(AppTheme::seedColor, true);
    return dark ? darkScheme : light;
}

// Component styles that follow from the colour roles; the light theme refines them with the palette.
void fillBaseComponents(ThemeData &t)
{
    // Reads from the theme it fills, so colorScheme and scaffoldBackground must be set before the
    // call. Colours are copied, and a later change to a role does not reach the components.
    const ThemeColorScheme &c = t.colorScheme;
    t.appBar.background = t.scaffoldBackground;
    t.appBar.foreground = c.onSurface;
    t.appBar.centerTitle = true;
    t.card.background = c.surface;
    t.card.radius = 12;
    t.filledButton.background = c.primary;
    t.filledButton.foreground = c.onPrimary;
    // Half of the minimum height of 40, which gives a button of that height fully rounded ends.
    // The outlined button has the same radius but no minimum size at this stage.
    t.filledButton.radius = 20;
    t.filledButton.minWidth = 64;
    t.filledButton.minHeight = 40;
    t.outlinedButton.foreground = c.primary;
    t.outlinedButton.borderColor = c.outline;
    t.outlinedButton.borderWidth = 1;
    t.outlinedButton.radius = 20;
    t.input.background = c.surfaceVariant;
    t.input.borderColor = c.outline;
    t.input.focusedBorderColor = c.primary;
    t.input.borderWidth = 1;
    t.input.focusedBorderWidth = 2;
    t.input.labelColor = c.onSurfaceVariant;
    t.input.hintColor = c.onSurfaceVariant;
    t.input.iconColor = c.onSurfaceVariant;
    t.navigationBar.background = c.surface;
    t.navigationBar.indicator = c.secondaryContainer;
    t.navigationBar.selected = c.onSurface;
    t.navigationBar.unselected = c.onSurfaceVariant;
    t.navigationBar.selectedIcon = c.onSecondaryContainer;
    t.navigationBar.iconColor = c.onSurfaceVariant;
    t.navigationBar.height = 80;
    t.navigationBar.labelSize = 12;
    t.navigationBar.iconSize = 24;
    t.bottomNavigation.background = c.surface;
    t.bottomNavigation.selected = c.primary;
    t.bottomNavigation.unselected = c.onSurfaceVariant;
    t.bottomNavigation.labelSize = 12;
    t.bottomNavigation.alwaysLabelled = true;
    t.chip.borderColor = c.outline;
    t.chip.borderWidth = 1;
    t.chip.radius = 8;
    t.progress.foreground = c.primary;
    t.progress.track = c.surfaceVariant;
    t.divider.foreground = c.outlineVariant;
    t.divider.thickness = 1;
    t.divider.space = 16;
}

} // namespace

ThemePalette ThemePalette::brand()
{
    // Several of these colours are written again as numbers in lightTheme, and the primary one is
    // also the seed colour. A change here has to be made there too, or the palette and the colour
    // roles drift apart.
    ThemePalette p;
    p.primary = argb(0xFFE95B3F);
    p.deepAccent = argb(0xFFB83F2B);
    p.secondary = argb(0xFF2F8F7A);
    p.pageBackground = argb(0xFFFFFAF4);
    p.surface = argb(0xFFFFFEFC);
    p.outline = argb(0xFFE9DDD3);
    p.ink = argb(0xFF302824);
    p.secondaryText = argb(0xFF6C6059);
    p.mutedText = argb(0xFF958A83);
    p.softPeach = argb(0xFFFFF0E1);
    p.lightTrack = argb(0xFFFFF3E7);
    return p;
}

ThemeColorScheme ThemeColorScheme::from(const theme::ColorScheme &s)
{
    // A field-by-field conversion from packed numbers. A role added to the type but not copied
    // here would stay an invalid QColor without any error.
    ThemeColorScheme c;
    c.dark = s.dark;
    c.primary = argb(s.primary);
    c.onPrimary = argb(s.onPrimary);
    c.primaryContainer = argb(s.primaryContainer);
    c.onPrimaryContainer = argb(s.onPrimaryContainer);
    c.secondary = argb(s.secondary);
    c.onSecondary = argb(s.onSecondary);
    c.secondaryContainer = argb(s.secondaryContainer);
    c.onSecondaryContainer = argb(s.onSecondaryContainer);
    c.tertiary = argb(s.tertiary);
    c.onTertiary = argb(s.onTertiary);
    c.tertiaryContainer = argb(s.tertiaryContainer);
    c.onTertiaryContainer = argb(s.onTertiaryContainer);
    c.error = argb(s.error);
    c.onError = argb(s.onError);
    c.errorContainer = argb(s.errorContainer);
    c.onErrorContainer = argb(s.onErrorContainer);
    c.background = argb(s.background);
    c.onBackground = argb(s.onBackground);
    c.surface = argb(s.surface);
    c.onSurface = argb(s.onSurface);
    c.surfaceVariant = argb(s.surfaceVariant);
    c.onSurfaceVariant = argb(s.onSurfaceVariant);
    c.outline = argb(s.outline);
    c.outlineVariant = argb(s.outlineVariant);
    c.shadow = argb(s.shadow);
    c.scrim = argb(s.scrim);
    c.inverseSurface = argb(s.inverseSurface);
    c.onInverseSurface = argb(s.onInverseSurface);
    c.inversePrimary = argb(s.inversePrimary);
    c.surfaceTint = argb(s.surfaceTint);
    return c;
}

ThemeData AppTheme::lightTheme()
{
    const ThemePalette p = ThemePalette::brand();
    ThemeData t;
    t.dark = false;
    t.fontFamily = fontFamily();
    t.palette = p;
    t.scaffoldBackground = p.pageBackground;

    // The seed's scheme with the surface asked for, then the brand's own roles on top.
    theme::ColorScheme scheme = seedScheme(false);
    // Works on a copy of the shared scheme, so the cached one stays as computed. Surface, primary,
    // secondary and outline get the same values as the palette, while roles not named here, such
    // as the containers and onSurface, remain those derived from the seed.
    scheme.surface = 0xFFFFFEFC;
    scheme.primary = 0xFFE95B3F;
    scheme.surfaceTint = 0xFFE95B3F;
    scheme.onPrimary = 0xFFFFFFFF;
    scheme.secondary = 0xFF2F8F7A;
    scheme.outline = 0xFFE9DDD3;
    t.colorScheme = ThemeColorScheme::from(scheme);
    // Each component field set in this call is assigned again below, so a changed value in
    // fillBaseComponents shows only in the dark theme.
    fillBaseComponents(t);

    const QColor white(Qt::white);
    t.text.displayLarge = style(32, 700, p.ink);
    t.text.displayMedium = style(28, 700, p.ink);
    t.text.headlineLarge = style(24, 700, p.ink);
    t.text.headlineMedium = style(20, 700, p.ink);
    t.text.titleLarge = style(18, 700, p.ink);
    t.text.titleMedium = style(16, 500, p.ink);
    t.text.bodyLarge = style(16, 400, p.ink);
    t.text.bodyMedium = style(14, 400, p.secondaryText);
    // The one text style here in white rather than a palette colour; it needs a coloured ground
    // behind it to be readable.
    t.text.labelLarge = style(16, 600, white);

    t.appBar.background = p.pageBackground;
    t.appBar.foreground = p.ink;
    t.appBar.elevation = 0;
    t.appBar.centerTitle = true;
    t.appBar.textStyle = style(18, 700, p.ink);

    t.card.background = p.surface;
    t.card.elevation = 0;
    t.card.margin = 0;
    t.card.radius = 20;
    t.card.borderWidth = 1;
    t.card.borderColor = p.outline;

    t.filledButton.radius = 16;
    t.filledButton.background = p.primary;
    t.filledButton.foreground = white;
    t.filledButton.elevation = 0;
    t.filledButton.minWidth = 48;
    t.filledButton.minHeight = 52;
    t.filledButton.horizontalPadding = 28;
    t.filledButton.verticalPadding = 14;
    t.filledButton.textStyle = style(16, 700, white);

    // No padding or text style is set for this button, so those keep the defaults of the component
    // type: 0 and a 14 pixel regular text without a colour.
    t.outlinedButton.minWidth = 48;
    t.outlinedButton.minHeight = 52;
    t.outlinedButton.radius = 16;
    t.outlinedButton.foreground = p.deepAccent;
    t.outlinedButton.borderWidth = 1;
    t.outlinedButton.borderColor = p.outline;

    t.input.background = p.surface;
    t.input.horizontalPadding = 16;
    t.input.verticalPadding = 16;
    t.input.radius = 16;
    t.input.borderWidth = 1;
    t.input.borderColor = p.outline;
    t.input.focusedBorderWidth = 2;
    t.input.focusedBorderColor = p.primary;
    t.input.labelColor = p.secondaryText;
    t.input.hintColor = p.mutedText;
    t.input.iconColor = p.secondaryText;

    t.navigationBar.height = 68;
    t.navigationBar.background = p.surface;
    t.navigationBar.elevation = 0;
    t.navigationBar.indicator = p.softPeach;
    t.navigationBar.labelSize = 12;
    t.navigationBar.selected = p.deepAccent;
    // The current entry stands out by weight as well as colour, 700 against 500.
    t.navigationBar.selectedLabelWeight = 700;
    t.navigationBar.unselected = p.mutedText;
    t.navigationBar.labelWeight = 500;
    t.navigationBar.iconSize = 24;
    t.navigationBar.selectedIcon = p.primary;
    t.navigationBar.iconColor = p.mutedText;

    t.bottomNavigation.background = p.surface;
    t.bottomNavigation.selected = p.primary;
    t.bottomNavigation.unselected = p.mutedText;
    t.bottomNavigation.labelSize = 12;
    // Only the selected weight is given; the other labels keep the default of 400.
    t.bottomNavigation.selectedLabelWeight = 600;
    t.bottomNavigation.alwaysLabelled = true;

    t.chip.horizontalPadding = 8;
    t.chip.verticalPadding = 8;
    t.chip.borderWidth = 1;
    t.chip.borderColor = p.outline;
    t.chip.radius = 14;

    t.progress.foreground = p.primary;
    t.progress.track = p.lightTrack;

    t.divider.foreground = p.outline;
    t.divider.thickness = 1;
    // Equal to the thickness, so the line takes no room beyond itself, where the derived style
    // reserves 16.
    t.divider.space = 1;
    return t;
}

ThemeData AppTheme::darkTheme()
{
    ThemeData t;
    t.dark = true;
    t.fontFamily = fontFamily();
    // The palette is the same in both themes; only the colour roles and what derives from them
    // turn dark.
    t.palette = ThemePalette::brand();
    // A fixed colour rather than a role of the scheme. It must be set before the components are
    // filled, because the app bar copies it as its background.
    t.scaffoldBackground = argb(0xFF1A1A2E);
    t.colorScheme = ThemeColorScheme::from(seedScheme(true));
    fillBaseComponents(t);
    const QColor on = t.colorScheme.onSurface;
    const QColor onVariant = t.colorScheme.onSurfaceVariant;
    t.text.displayLarge = style(57, 400, on);
    t.text.displayMedium = style(45, 400, on);
    t.text.headlineLarge = style(32, 400, on);
    t.text.headlineMedium = style(28, 400, on);
    t.text.titleLarge = style(22, 400, on);
    t.text.titleMedium = style(16, 500, on);
    t.text.bodyLarge = style(16, 400, on);
    t.text.bodyMedium = style(14, 400, onVariant);
    t.text.labelLarge = style(14, 500, on);
    // Copied from the title style, so it has to come after that style is set.
    t.appBar.textStyle = t.text.titleLarge;
    return t;
}

PageInsets mtPagePadding(qreal screenWidth, qreal bottom, qreal top)
{
    // The limits are inclusive: a width of 390 gives 16 and 389.5 gives 14. The comparison is on
    // the width alone, so turning a device can change the margin.
    const qreal side = screenWidth >= 768 ? 64 : (screenWidth >= 390 ? 16 : 14);
    PageInsets insets;
    insets.left = side;
    insets.right = side;
    // Top and bottom pass through unchanged. In the parameters bottom comes before top, the
    // reverse of what one may expect, and both are qreal, so swapped arguments compile.
    insets.top = top;
    insets.bottom = bottom;
    return insets;
}

} // namespace mt
