/*
 * Converts colours between sRGB and hue, chroma and tone, and derives a light or dark colour
 * scheme from one seed colour. ColorScheme::fromSeed measures the seed through Cam16, builds tonal
 * palettes from its hue and chroma, and asks them for the tones its roles need; a palette solves a
 * tone once and then answers from its cache. The solver maps candidates to sRGB, where clipping
 * happens, and measures what came back. That comparison means something only while Cam16's forward
 * and backward conversions stay inverses of each other under the same viewing conditions.
 */
#include "core/theme/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mt::theme {

namespace {

constexpr double kPi = std::numbers::pi;

double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }
double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// fmod keeps the sign of its argument, so negative remainders are shifted up: -30 becomes 330,
// while 390 becomes 30.
double sanitizeDegrees(double d)
{
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

int red(quint32 argb) { return int((argb >> 16) & 0xFF); }
int green(quint32 argb) { return int((argb >> 8) & 0xFF); }
int blue(quint32 argb) { return int(argb & 0xFF); }

// Channels must already lie in 0 to 255, as a larger value would spill into its neighbour's bits;
// both callers pass clamped results of delinearized. Alpha is set to opaque.
quint32 argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (quint32(r) << 16) | (quint32(g) << 8) | quint32(b);
}

// sRGB channel (0..255) to linear light (0..100).
double linearized(int channel)
{
    const double n = channel / 255.0;
    return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

// Linear light (0..100) to an sRGB channel, rounded and clamped.
int delinearized(double linear)
{
    const double n = linear / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    // This clamp does the gamut clipping: a colour outside sRGB arrives with linear values below 0
    // or above 100 and ends at 0 or 255. findCamByJ measures the shift this causes.
    return std::clamp(int(std::lround(d * 255.0)), 0, 255);
}

// The CIE L* curve: a cube root above the threshold e and a straight line below it. The branches
// meet because kappa * e is 8, so the line gives 24/116 there, whose cube is e.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Inverse of labF. Change the constants in both together, or tones no longer survive a round trip.
double labInvf(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

quint32 argbFromXyz(double x, double y, double z)
{
    const double r = 3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z;
    const double g = -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z;
    const double b = 0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z;
    return argbFromRgb(delinearized(r), delinearized(g), delinearized(b));
}

// The constants that both Cam16 directions read. They depend only on the fixed surroundings in
// make(), not on the colour being converted.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
    double rgbD[3];

    static const ViewingConditions &standard()
    {
        // Built on first use and then shared, since solving a single tone can run hundreds of
        // conversions.
        static const ViewingConditions vc = make();
        return vc;
    }

private:
    static ViewingConditions make()
    {
        const double whitePoint[3] = {95.047, 100.0, 108.883};
        // L* 50 gives a Y of about 18.42, so the adapting luminance comes to about 11.73.
        const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;

        const double rW = whitePoint[0] * 0.401288 + whitePoint[1] * 0.650173 + whitePoint[2] * -0.051461;
        const double gW = whitePoint[0] * -0.250268 + whitePoint[1] * 1.204414 + whitePoint[2] * 0.045854;
        const double bW = whitePoint[0] * -0.002079 + whitePoint[1] * 0.048952 + whitePoint[2] * 0.953127;

        ViewingConditions vc{};
        // With surround at 2.0, f is 1.0, which selects the first branch below and gives c = 0.69
        // and nc = 1.0.
        const double f = 0.8 + surround / 10.0;
        vc.c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        vc.nc = f;
        // d blends between no adaptation (factor 1 at d = 0) and full adaptation (100 / rW at d =
        // 1, which scales the white point's channel to 100).
        vc.rgbD[0] = d * (100.0 / rW) + 1.0 - d;
        vc.rgbD[1] = d * (100.0 / gW) + 1.0 - d;
        vc.rgbD[2] = d * (100.0 / bW) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        vc.flRoot = std::pow(vc.fl, 0.25);
        vc.n = yFromLstar(backgroundLstar) / whitePoint[1];
        vc.z = 1.48 + std::sqrt(vc.n);
        vc.nbb = 0.725 / std::pow(vc.n, 0.2);
        vc.ncb = vc.nbb;
        const double factors[3] = {std::pow(vc.fl * vc.rgbD[0] * rW / 100.0, 0.42),
                                   std::pow(vc.fl * vc.rgbD[1] * gW / 100.0, 0.42),
                                   std::pow(vc.fl * vc.rgbD[2] * bW / 100.0, 0.42)};
        double rgbA[3];
        for (int i = 0; i < 3; ++i)
            rgbA[i] = 400.0 * factors[i] / (factors[i] + 27.13);
        // White's achromatic response. The weights equal those of p2 in fromArgb, which is why
        // white comes out at a j of about 100; change them together.
        vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
        return vc;
    }
};

// Fills the coordinates that distance() compares, so hue, j and m must be set before the call.
// Lightness keeps its ends (0 stays 0, 100 stays 100), and the logarithm compresses high
// colourfulness.
void fillUcs(Cam16 &cam)
{
    const double hueRad = radians(cam.hue);
    cam.jstar = (1.0 + 100.0 * 0.007) * cam.j / (1.0 + 0.007 * cam.j);
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * cam.m);
    cam.astar = mstar * std::cos(hueRad);
    cam.bstar = mstar * std::sin(hueRad);
}

// The appearance with lightness J, chroma and hue that stays closest to the tone asked for once
// clipped to sRGB, or none when every candidate drifts too far from the hue and chroma.
bool findCamByJ(double hue, double chroma, double tone, Cam16 *out)
{
    double low = 0.0;
    double high = 100.0;
    double bestdL = 1000.0;
    double bestdE = 1000.0;
    bool found = false;
    // Halving the 0 to 100 range until it is no wider than 0.01 takes at most 14 rounds.
    while (std::abs(low - high) > 0.01) {
        const double mid = low + (high - low) / 2.0;
        const quint32 clipped = Cam16::fromJch(mid, chroma, hue).toArgb();
        const double clippedLstar = lstarFromArgb(clipped);
        const double dL = std::abs(tone - clippedLstar);
        if (dL < 0.2) {
            const Cam16 camClipped = Cam16::fromArgb(clipped);
            // The reference takes the clipped colour's own lightness and chroma, so dE measures
            // hue drift alone. Among candidates within 0.2 of the tone, the one with the smallest
            // drift wins.
            const double dE = camClipped.distance(Cam16::fromJch(camClipped.j, camClipped.chroma, hue));
            if (dE <= 1.0 && dE <= bestdE) {
                bestdL = dL;
                bestdE = dE;
                *out = camClipped;
                found = true;
            }
        }
        if (bestdL == 0.0 && bestdE == 0.0)
            break;
        // The search steers by the tone measured after clipping, not by J, because clipping can
        // change the lightness.
        if (clippedLstar < tone)
            low = mid;
        else
            high = mid;
    }
    return found;
}

// The colour of a hue and tone with the chroma asked for, or the highest chroma below it that
// sRGB can show (bisection on chroma down to 0.4).
quint32 solveToArgb(double hue, double chroma, double tone)
{
    // Near-grey requests and tones that round to 0 or 100 skip the search and become a plain grey
    // of that tone.
    if (chroma < 1.0 || std::round(tone) <= 0.0 || std::round(tone) >= 100.0)
        return argbFromLstar(tone);
    hue = sanitizeDegrees(hue);
    double high = chroma;
    double mid = chroma;
    double low = 0.0;
    bool firstLoop = true;
    bool found = false;
    Cam16 answer;
    while (std::abs(low - high) >= 0.4) {
        Cam16 candidate;
        const bool ok = findCamByJ(hue, mid, tone, &candidate);
        if (firstLoop) {
            if (ok)
                return candidate.toArgb();
            firstLoop = false;
            // The full chroma failed, so bisection starts. For chroma 48 the next try is 24, then
            // 36 if that worked or 12 if not; after seven such tries the range is 0.375 and the
            // loop ends.
            mid = low + (high - low) / 2.0;
            continue;
        }
        if (!ok) {
            high = mid;
        } else {
            answer = candidate;
            found = true;
            low = mid;
        }
        mid = low + (high - low) / 2.0;
    }
    // When no tried chroma could be shown, the tone is kept and the colour is given up.
    return found ? answer.toArgb() : argbFromLstar(tone);
}

} // namespace

// Turns L* (0 to 100) into luminance Y on the same scale: 50 gives about 18.42, and 0 gives
// exactly 0 through the linear branch.
double yFromLstar(double lstar)
{
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromArgb(quint32 argb)
{
    const double y = 0.2126 * linearized(red(argb)) + 0.7152 * linearized(green(argb))
                     + 0.0722 * linearized(blue(argb));
    return 116.0 * labF(y / 100.0) - 16.0;
}

// Equal channels give a neutral grey; tone 50 becomes 119 in each channel.
quint32 argbFromLstar(double lstar)
{
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

// Goes from linear light through XYZ to cone-like channels, adapts and compresses them, then reads
// hue from the opponent axes and lightness and chroma relative to the viewing conditions. toArgb
// undoes these steps in reverse order, so a changed constant here needs its counterpart there.
Cam16 Cam16::fromArgb(quint32 argb)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const double r = linearized(red(argb));
    const double g = linearized(green(argb));
    const double b = linearized(blue(argb));
    const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;

    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    // The power is taken of the magnitude and the sign restored below, because a negative base
    // with exponent 0.42 would give NaN.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);

    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double bb = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double hue = sanitizeDegrees(degrees(std::atan2(bb, a)));
    const double ac = p2 * vc.nbb;

    Cam16 cam;
    cam.hue = hue;
    // Lightness is the achromatic response relative to white's, so black gives 0.
    cam.j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    cam.q = 4.0 / vc.c * std::sqrt(cam.j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(radians(huePrime) + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, bb) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    cam.chroma = alpha * std::sqrt(cam.j / 100.0);
    cam.m = cam.chroma * vc.flRoot;
    cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    fillUcs(cam);
    return cam;
}

// Fills the same fields as fromArgb from given coordinates, without checking that sRGB can show
// the colour; that only emerges when toArgb clips it.
Cam16 Cam16::fromJch(double j, double chroma, double hue)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    Cam16 cam;
    cam.j = j;
    cam.chroma = chroma;
    cam.hue = hue;
    cam.q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
    cam.m = chroma * vc.flRoot;
    // At j = 0 the division would be by zero, so black gets no saturation.
    const double alpha = j == 0.0 ? 0.0 : chroma / std::sqrt(j / 100.0);
    cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    fillUcs(cam);
    return cam;
}

quint32 Cam16::toArgb() const
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    // Undoes the two powers that turned t into alpha in fromArgb.
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = radians(hue);
    // The cosine repeats every 360 degrees, so the unshifted hue gives the same factor as huePrime
    // in fromArgb.
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    // Solves fromArgb's formula for t backwards, giving the length of the opponent vector that a
    // and b then split by hue.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;

    auto unadapt = [&vc](double channel) {
        // Inverts 400 * x / (x + 27.13). A magnitude above 400 would make the quotient negative,
        // and the floor at 0 keeps the power below from returning NaN.
        const double base = std::max(0.0, 27.13 * std::abs(channel) / (400.0 - std::abs(channel)));
        return signum(channel) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
    };
    const double rF = unadapt(rA) / vc.rgbD[0];
    const double gF = unadapt(gA) / vc.rgbD[1];
    const double bF = unadapt(bA) / vc.rgbD[2];
    const double x = 1.86206786 * rF - 1.01125463 * gF + 0.14918677 * bF;
    const double y = 0.38752654 * rF + 0.62144744 * gF - 0.00897398 * bF;
    const double z = -0.01584150 * rF - 0.03412294 * gF + 1.04996444 * bF;
    return argbFromXyz(x, y, z);
}

// Euclidean distance in the uniform coordinates, compressed by a power. The limit of 1.0 used in
// findCamByJ corresponds to a raw distance of about 0.58.
double Cam16::distance(const Cam16 &other) const
{
    const double dJ = jstar - other.jstar;
    const double dA = astar - other.astar;
    const double dB = bstar - other.bstar;
    return 1.41 * std::pow(std::sqrt(dJ * dJ + dA * dA + dB * dB), 0.63);
}

Hct Hct::fromArgb(quint32 argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct hct;
    hct.hue_ = cam.hue;
    hct.chroma_ = cam.chroma;
    // Tone is L* computed from the sRGB value, not Cam16's j; the two are different lightness
    // scales.
    hct.tone_ = lstarFromArgb(argb);
    hct.argb_ = argb | 0xFF000000u;
    return hct;
}

// The solved colour is measured again, so the stored chroma is what sRGB could deliver and may be
// lower than the one requested.
Hct Hct::from(double hue, double chroma, double tone)
{
    return fromArgb(solveToArgb(hue, chroma, tone));
}

// Solving is a nested search, so each tone is computed once per palette. The method is const yet
// adds to cache_ on a miss.
quint32 TonalPalette::tone(int tone) const
{
    const auto it = cache_.find(tone);
    if (it != cache_.end())
        return it->second;
    const quint32 argb = solveToArgb(hue_, chroma_, tone);
    cache_.emplace(tone, argb);
    return argb;
}

CorePalette CorePalette::of(quint32 seed)
{
    const Cam16 cam = Cam16::fromArgb(seed);
    CorePalette p;
    // The floor of 48 keeps the primary palette vivid for a dull seed; a stronger seed keeps its
    // own chroma.
    p.primary = TonalPalette(cam.hue, std::max(48.0, cam.chroma));
    p.secondary = TonalPalette(cam.hue, 16.0);
    // The shifted hue can pass 360 and is wrapped: 330 becomes 30.
    p.tertiary = TonalPalette(sanitizeDegrees(cam.hue + 60.0), 24.0);
    p.neutral = TonalPalette(cam.hue, 4.0);
    p.neutralVariant = TonalPalette(cam.hue, 8.0);
    // Hue and chroma are fixed here, so error colours do not follow the seed.
    p.error = TonalPalette(25.0, 84.0);
    return p;
}

ColorScheme ColorScheme::fromSeed(quint32 seed, bool dark)
{
    const CorePalette p = CorePalette::of(seed);
    // Tones of the accent roles: the role itself, its "on" colour, its container, the container's "on".
    const int role = dark ? 80 : 40;
    // Each role and its "on" tone lie at least 60 apart: 40 and 100 in light, 80 and 20 in dark.
    // Containers keep this too, with 90 and 10, or 30 and 90.
    const int onRole = dark ? 20 : 100;
    const int container = dark ? 30 : 90;
    const int onContainer = dark ? 90 : 10;

    ColorScheme s;
    s.dark = dark;
    s.primary = p.primary.tone(role);
    s.onPrimary = p.primary.tone(onRole);
    s.primaryContainer = p.primary.tone(container);
    s.onPrimaryContainer = p.primary.tone(onContainer);
    s.secondary = p.secondary.tone(role);
    s.onSecondary = p.secondary.tone(onRole);
    s.secondaryContainer = p.secondary.tone(container);
    s.onSecondaryContainer = p.secondary.tone(onContainer);
    s.tertiary = p.tertiary.tone(role);
    s.onTertiary = p.tertiary.tone(onRole);
    s.tertiaryContainer = p.tertiary.tone(container);
    s.onTertiaryContainer = p.tertiary.tone(onContainer);
    s.error = p.error.tone(role);
    s.onError = p.error.tone(onRole);
    s.errorContainer = p.error.tone(container);
    s.onErrorContainer = p.error.tone(onContainer);
    // Background and surface use the same neutral tone, so they come out identical in either mode.
    s.background = p.neutral.tone(dark ? 10 : 99);
    s.onBackground = p.neutral.tone(dark ? 90 : 10);
    s.surface = p.neutral.tone(dark ? 10 : 99);
    s.onSurface = p.neutral.tone(dark ? 90 : 10);
    s.surfaceVariant = p.neutralVariant.tone(dark ? 30 : 90);
    s.onSurfaceVariant = p.neutralVariant.tone(dark ? 80 : 30);
    s.outline = p.neutralVariant.tone(dark ? 60 : 50);
    s.outlineVariant = p.neutralVariant.tone(dark ? 30 : 80);
    s.shadow = p.neutral.tone(0);
    s.scrim = p.neutral.tone(0);
    s.inverseSurface = p.neutral.tone(dark ? 90 : 20);
    s.onInverseSurface = p.neutral.tone(dark ? 20 : 95);
    // Takes the primary tone of the opposite mode, to match the inverted surface.
    s.inversePrimary = p.primary.tone(dark ? 40 : 80);
    // Copies the finished role, so it must come after primary is assigned.
    s.surfaceTint = s.primary;
    return s;
}

} // namespace mt::theme
