/*
 * Declares the themes as value types that QML can read, together with the singleton that hands
 * them out. A theme nests the smaller types: colour roles, palette, text styles and one component
 * style for each standard component. They hold data only and are filled by the static builders, so
 * every reader gets its own copy and nothing has to be released. Since the properties are constant
 * and carry no change signals, a view moves to another look by reading another theme, not by
 * waiting for the present one to change.
 */
#pragma once

#include "core/theme/hct.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mt {

// The eleven colours of the brand palette that the screens use directly.
class ThemePalette {
    // A gadget has no signals, which is why the properties are marked CONSTANT. A new colour needs
    // three edits: the property here, the member below and its value in brand().
    Q_GADGET
    QML_VALUE_TYPE(themePalette)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor deepAccent MEMBER deepAccent CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor ink MEMBER ink CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor mutedText MEMBER mutedText CONSTANT)
    Q_PROPERTY(QColor softPeach MEMBER softPeach CONSTANT)
    Q_PROPERTY(QColor lightTrack MEMBER lightTrack CONSTANT)
public:
    // A default-constructed palette holds invalid colours; only brand() gives them values.
    QColor primary, deepAccent, secondary, pageBackground, surface, outline, ink, secondaryText, mutedText,
        softPeach, lightTrack;
    // Builds a new palette on each call, so changing the returned copy affects no one else.
    static ThemePalette brand();
};

// The Material 3 colour roles of a theme.
class ThemeColorScheme {
    // The property names are the ones QML uses, and each is bound to the member of the same name.
    // Renaming a member therefore means changing its property and the conversion in from() as
    // well.
    Q_GADGET
    QML_VALUE_TYPE(themeColorScheme)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER tertiary CONSTANT)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary CONSTANT)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer CONSTANT)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer CONSTANT)
    Q_PROPERTY(QColor error MEMBER error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER onError CONSTANT)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer CONSTANT)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer CONSTANT)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER onBackground CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceVariant MEMBER surfaceVariant CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant CONSTANT)
    Q_PROPERTY(QColor shadow MEMBER shadow CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER scrim CONSTANT)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface CONSTANT)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface CONSTANT)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary CONSTANT)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint CONSTANT)
public:
    // Tells which of the two schemes this was made from. ThemeData carries a flag of the same name
    // that its builder sets separately, so the two have to be kept in agreement.
    bool dark = false;
    // By the Material convention an "on" role is the colour of text and icons drawn over the role
    // it is named after. The two belong together: changing one without the other can cost
    // contrast.
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    // The light theme replaces surface before the conversion but leaves onSurface and
    // surfaceVariant as derived from the seed.
    QColor background, onBackground, surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim, inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

    // The source holds packed ARGB numbers and this type holds QColor, so brand overrides must be
    // written into the source before the call, as lightTheme does.
    static ThemeColorScheme from(const theme::ColorScheme &scheme);
};

// Size in logical pixels, weight (400 regular, 500 medium, 600 semibold, 700 bold) and colour.
class ThemeTextStyle {
    // Registered as a value type of its own so that QML can reach the parts of a nested style,
    // such as the size within a title style.
    Q_GADGET
    QML_VALUE_TYPE(themeTextStyle)
    Q_PROPERTY(int size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
public:
    // These defaults remain visible wherever a component's text style is never assigned, as with
    // the outlined button in both themes.
    int size = 14;
    int weight = 400;
    // Has no default: an unassigned style holds an invalid colour, not black.
    QColor color;
};

// The nine text styles of a theme. The names are shared but the sizes are not: displayLarge is 32
// pixels bold in the light theme and 57 regular in the dark one, so a layout must not count on a
// size by its name.
class ThemeTextTheme {
    Q_GADGET
    QML_VALUE_TYPE(themeTextTheme)
    Q_PROPERTY(mt::ThemeTextStyle displayLarge MEMBER displayLarge CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle displayMedium MEMBER displayMedium CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle headlineLarge MEMBER headlineLarge CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle headlineMedium MEMBER headlineMedium CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle titleLarge MEMBER titleLarge CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle titleMedium MEMBER titleMedium CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle bodyMedium MEMBER bodyMedium CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle labelLarge MEMBER labelLarge CONSTANT)
public:
    // Both builders assign all nine. A style added here has to be set in each of them, or it falls
    // back to 14 pixels, regular and without a colour.
    ThemeTextStyle displayLarge, displayMedium, headlineLarge, headlineMedium, titleLarge, titleMedium, bodyLarge,
        bodyMedium, labelLarge;
};

// The look of the standard components. Sizes are logical pixels; a field that a component
// does not have keeps its default.
class ThemeComponentStyle {
    // One flat type serves all components, so a view can read a field that its component never
    // sets and gets the default without an error. The fields in use for a component are those
    // assigned in the theme builders.
    Q_GADGET
    QML_VALUE_TYPE(themeComponentStyle)
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    Q_PROPERTY(QColor foreground MEMBER foreground CONSTANT)
    Q_PROPERTY(QColor selected MEMBER selected CONSTANT)       // selected label or item colour
    Q_PROPERTY(QColor unselected MEMBER unselected CONSTANT)   // unselected label or item colour
    Q_PROPERTY(QColor selectedIcon MEMBER selectedIcon CONSTANT)
    Q_PROPERTY(QColor indicator MEMBER indicator CONSTANT)
    Q_PROPERTY(QColor borderColor MEMBER borderColor CONSTANT)
    Q_PROPERTY(QColor focusedBorderColor MEMBER focusedBorderColor CONSTANT)
    Q_PROPERTY(QColor labelColor MEMBER labelColor CONSTANT)
    Q_PROPERTY(QColor hintColor MEMBER hintColor CONSTANT)
    Q_PROPERTY(QColor iconColor MEMBER iconColor CONSTANT)
    Q_PROPERTY(QColor track MEMBER track CONSTANT)
    Q_PROPERTY(qreal radius MEMBER radius CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
    Q_PROPERTY(qreal focusedBorderWidth MEMBER focusedBorderWidth CONSTANT)
    Q_PROPERTY(qreal elevation MEMBER elevation CONSTANT)
    Q_PROPERTY(qreal margin MEMBER margin CONSTANT)
    Q_PROPERTY(qreal minWidth MEMBER minWidth CONSTANT)
    Q_PROPERTY(qreal minHeight MEMBER minHeight CONSTANT)
    Q_PROPERTY(qreal height MEMBER height CONSTANT)
    Q_PROPERTY(qreal horizontalPadding MEMBER horizontalPadding CONSTANT)
    Q_PROPERTY(qreal verticalPadding MEMBER verticalPadding CONSTANT)
    Q_PROPERTY(qreal thickness MEMBER thickness CONSTANT)
    Q_PROPERTY(qreal space MEMBER space CONSTANT)
    Q_PROPERTY(int labelSize MEMBER labelSize CONSTANT)
    Q_PROPERTY(int labelWeight MEMBER labelWeight CONSTANT)
    Q_PROPERTY(int selectedLabelWeight MEMBER selectedLabelWeight CONSTANT)
    Q_PROPERTY(int iconSize MEMBER iconSize CONSTANT)
    Q_PROPERTY(bool centerTitle MEMBER centerTitle CONSTANT)
    Q_PROPERTY(bool alwaysLabelled MEMBER alwaysLabelled CONSTANT)
    Q_PROPERTY(mt::ThemeTextStyle textStyle MEMBER textStyle CONSTANT)
public:
    // Unset colours are invalid. The chip's background is one of these, as neither theme assigns
    // it.
    QColor background, foreground, selected, unselected, selectedIcon, indicator, borderColor, focusedBorderColor,
        labelColor, hintColor, iconColor, track;
    // Zero stands both for "not set" and for a wanted zero: the light card sets elevation and
    // margin to 0 explicitly, and the dark card has the same values by default.
    qreal radius = 0, borderWidth = 0, focusedBorderWidth = 0, elevation = 0, margin = 0, minWidth = 0,
          minHeight = 0, height = 0, horizontalPadding = 0, verticalPadding = 0, thickness = 0, space = 0;
    // The weights start at 400 so that a label without a given weight is regular, while a size of
    // 0 means that none was given.
    int labelSize = 0, labelWeight = 400, selectedLabelWeight = 400, iconSize = 0;
    bool centerTitle = false, alwaysLabelled = false;
    // Assigned for the app bar in both themes and for the filled button only in the light one.
    ThemeTextStyle textStyle;
};

// One complete theme: colour roles, brand palette, text styles and component styles.
class ThemeData {
    // The nested value types are properties too, so QML reads a path such as card.radius straight
    // from a theme. Each read of a nested property yields a copy.
    Q_GADGET
    QML_VALUE_TYPE(themeData)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily CONSTANT)
    Q_PROPERTY(QColor scaffoldBackground MEMBER scaffoldBackground CONSTANT)
    Q_PROPERTY(mt::ThemeColorScheme colorScheme MEMBER colorScheme CONSTANT)
    Q_PROPERTY(mt::ThemePalette palette MEMBER palette CONSTANT)
    Q_PROPERTY(mt::ThemeTextTheme text MEMBER text CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle appBar MEMBER appBar CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle card MEMBER card CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle filledButton MEMBER filledButton CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle outlinedButton MEMBER outlinedButton CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle input MEMBER input CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle navigationBar MEMBER navigationBar CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle bottomNavigation MEMBER bottomNavigation CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle chip MEMBER chip CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle progress MEMBER progress CONSTANT)
    Q_PROPERTY(mt::ThemeComponentStyle divider MEMBER divider CONSTANT)
public:
    bool dark = false;
    // Set to the same family by both builders; the text styles themselves carry no family.
    QString fontFamily;
    // Kept apart from the colour roles because both themes choose the page's colour themselves.
    // The app bar's background starts as a copy of it.
    QColor scaffoldBackground;
    // Must be complete before the component styles are derived, since they copy their colours from
    // here.
    ThemeColorScheme colorScheme;
    // The same brand colours in either theme, so a view that reads them directly does not follow a
    // switch to dark.
    ThemePalette palette;
    ThemeTextTheme text;
    // A further component needs a member here, a property above and its values in the builders;
    // without values it would show the plain defaults.
    ThemeComponentStyle appBar, card, filledButton, outlinedButton, input, navigationBar, bottomNavigation, chip,
        progress, divider;
};

// Insets of a page's content.
class PageInsets {
    Q_GADGET
    QML_VALUE_TYPE(pageInsets)
    Q_PROPERTY(qreal left MEMBER left CONSTANT)
    Q_PROPERTY(qreal top MEMBER top CONSTANT)
    Q_PROPERTY(qreal right MEMBER right CONSTANT)
    Q_PROPERTY(qreal bottom MEMBER bottom CONSTANT)
public:
    // Defaults to no inset on any side. mtPagePadding gives left and right the same value.
    qreal left = 0, top = 0, right = 0, bottom = 0;
};

// Page insets for a screen of the given width: 64 at the sides from 768 up, 16 from 390 up, else 14.
PageInsets mtPagePadding(qreal screenWidth, qreal bottom, qreal top = 16);

// The application's themes. Stateless: each accessor builds a fresh theme (the tonal palettes of
// the seed colour are computed once per process).
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(mt::ThemeData lightTheme READ lightTheme CONSTANT)
    Q_PROPERTY(mt::ThemeData darkTheme READ darkTheme CONSTANT)
    // The theme on screen: always the light one, whatever the system's setting.
    Q_PROPERTY(mt::ThemeData theme READ lightTheme CONSTANT)
    Q_PROPERTY(mt::ThemePalette palette READ palette CONSTANT)
    Q_PROPERTY(mt::ThemeTextTheme text READ text CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(int themeChangeDuration READ themeChangeDuration CONSTANT)
public:
    // The tonal schemes of both themes derive from this number, packed as ARGB. The brand's
    // primary colour repeats it in the palette and in the light scheme, so changing it here alone
    // alters only the derived roles.
    static constexpr quint32 seedColor = 0xFFE95B3F;

    using QObject::QObject;

    // Assembles the whole theme on each call, and a QML binding that reads the property causes
    // such a call. Only the costly part, the schemes of the seed, is kept between calls.
    static ThemeData lightTheme();
    // Reached only through its own property; the theme property reads the light builder.
    static ThemeData darkTheme();
    static ThemePalette palette() { return ThemePalette::brand(); }
    // Builds a complete light theme to return its text styles, so these are the light sizes and
    // colours even next to the dark theme.
    static ThemeTextTheme text() { return lightTheme().text; }
    // The one source of the family name: both builders take it from here.
    static QString fontFamily() { return QStringLiteral("PingFang SC"); }
    static int themeChangeDuration() { return 200; }

    // The free function is not callable from QML, so this forwards to it. Unlike there, bottom may
    // be left out: pagePadding(400) gives 16 at the left, right and top and 0 at the bottom. The
    // default for top is written in both declarations and should be changed in both.
    Q_INVOKABLE mt::PageInsets pagePadding(qreal screenWidth, qreal bottom = 0, qreal top = 16) const
    {
        return mtPagePadding(screenWidth, bottom, top);
    }
};

} // namespace mt
