#pragma once

#include <QtGlobal>

#include <map>

// Colour appearance and tonal palettes after the HCT colour space (hue and chroma from CAM16,
// tone = CIE L*), as used by Material 3 to derive a colour scheme from one seed colour.
// Colours are 0xAARRGGBB; everything here is opaque.
namespace mt::theme {

// CAM16 colour appearance under the standard viewing conditions (sRGB white point, adapting
// luminance of a mid-grey L* 50 background, average surround).
struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0; // lightness
    double q = 0; // brightness
    double m = 0; // colourfulness
    double s = 0; // saturation
    double jstar = 0; // CAM16-UCS coordinates
    double astar = 0;
    double bstar = 0;

    static Cam16 fromArgb(quint32 argb);
    static Cam16 fromJch(double j, double chroma, double hue);
    // The sRGB colour of this appearance; out-of-gamut channels are clamped.
    quint32 toArgb() const;
    // Perceptual distance in CAM16-UCS.
    double distance(const Cam16 &other) const;
};

double lstarFromArgb(quint32 argb);
double yFromLstar(double lstar);
quint32 argbFromLstar(double lstar);

// Hue (0..360), chroma and tone (0..100). Setting a combination outside the sRGB gamut gives the
// colour of that hue and tone with the highest chroma that fits.
class Hct {
public:
    static Hct fromArgb(quint32 argb);
    static Hct from(double hue, double chroma, double tone);

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    quint32 toArgb() const { return argb_; }

private:
    double hue_ = 0;
    double chroma_ = 0;
    double tone_ = 0;
    quint32 argb_ = 0xFF000000u;
};

// All tones of one hue and chroma.
class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    quint32 tone(int tone) const;

private:
    double hue_ = 0;
    double chroma_ = 0;
    mutable std::map<int, quint32> cache_;
};

// The five key palettes and the error palette of a seed colour.
struct CorePalette {
    TonalPalette primary;   // seed hue, chroma at least 48
    TonalPalette secondary; // seed hue, chroma 16
    TonalPalette tertiary;  // seed hue + 60, chroma 24
    TonalPalette neutral;   // seed hue, chroma 4
    TonalPalette neutralVariant; // seed hue, chroma 8
    TonalPalette error;     // hue 25, chroma 84

    static CorePalette of(quint32 seed);
};

// The Material 3 colour roles.
struct ColorScheme {
    bool dark = false;
    quint32 primary = 0, onPrimary = 0, primaryContainer = 0, onPrimaryContainer = 0;
    quint32 secondary = 0, onSecondary = 0, secondaryContainer = 0, onSecondaryContainer = 0;
    quint32 tertiary = 0, onTertiary = 0, tertiaryContainer = 0, onTertiaryContainer = 0;
    quint32 error = 0, onError = 0, errorContainer = 0, onErrorContainer = 0;
    quint32 background = 0, onBackground = 0;
    quint32 surface = 0, onSurface = 0, surfaceVariant = 0, onSurfaceVariant = 0;
    quint32 outline = 0, outlineVariant = 0;
    quint32 shadow = 0, scrim = 0;
    quint32 inverseSurface = 0, onInverseSurface = 0, inversePrimary = 0;
    quint32 surfaceTint = 0;

    // The tonal scheme of a seed colour: light roles take tones 40/100/90/10 of the key palettes,
    // dark roles 80/20/30/90.
    static ColorScheme fromSeed(quint32 seed, bool dark);
};

} // namespace mt::theme
