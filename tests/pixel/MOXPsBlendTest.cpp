// Layer blend modes: their tables, the worked pixels, every portable routine
// against a per-channel model of its mode, and every processor version
// against the MMX arithmetic: colour bytes those of the portable formula at
// the weight 2w (overlay and hard light by their own targets), alpha by the
// rule of its mode.

#include "pixel/MOXPsBlend.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/pixel/MOXBlendModeChecks.h"
#include "tools/softlight/MOXPsSoftLightReference.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

// Checks the layer blend modes in three layers: first the lookup tables against their formulas,
// then each routine against a per-pixel model, then single pixels with results worked out in
// advance. Two models are kept apart because the arithmetic differs: PortableModel weighs by the
// source alpha out of 256, MMXModel by half of it out of 128. Portable routines are found by slot
// name, and processor versions by the same name plus "_mmx", which may stand for several
// implementations. The suite's setup initialises the pixel routines, and the tests that look up
// slots count on that having happened.
class PsBlend : public ::testing::Test
{
protected:
    // PsBlendMode inherits this, and googletest runs it once for each suite, so one process may
    // call the initialisation more than once.
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

// ---- Tables ------------------------------------------------------------------

TEST_F(PsBlend, SoftLightRow128FallsOneShortExceptAtItsListedColumns)
{
    // Row 128 has the exponent 128 / 128 = 1, so the ideal entry is d itself. The entries are
    // truncated, so a product landing a hair below d gives d - 1.
    for (int d = 0; d < 256; ++d) {
        // The pattern coarsens as d doubles: below 33 only 0 is exact, then odd columns, then the
        // upper two of every four, then the upper four of every eight. So 33 stays 33, 34 gives
        // 33, 128 gives 127 (128 % 8 is 0) and 132 stays 132.
        const bool exact = d == 0 || (d >= 33 && d <= 63 && d % 2 == 1) ||
                           (d >= 64 && d <= 127 && d % 4 >= 2) || (d >= 128 && d % 8 >= 4);
        EXPECT_EQ(MOXPsSoftLightTable[128][d], exact ? d : d - 1) << d;
    }
    const struct
    {
        // Row 0 has the exponent 2, so (0, 128) is 255 * (128 / 255)^2 = 64.25, cut to 64. Row 255
        // has the exponent 128 / 255, which lifts the same 128 to 180.
        int S, D, Expected;
    } cells[] = {{128, 1, 0},     {128, 32, 31},   {128, 33, 33},   {128, 34, 33}, {128, 66, 66},
                 {128, 128, 127}, {128, 132, 132}, {128, 254, 254}, {0, 16, 1},    {0, 128, 64},
                 {0, 254, 253},   {64, 128, 90},   {127, 254, 253}, {192, 1, 6},   {200, 100, 140},
                 {255, 1, 15},    {255, 128, 180}, {128, 64, 63}};
    for (const auto& c : cells)
        EXPECT_EQ(MOXPsSoftLightTable[c.S][c.D], c.Expected) << c.S << ", " << c.D;
    for (int s = 0; s < 256; ++s) {
        // The two ends stay fixed in every row, because 0 and 1 raised to a positive exponent are
        // unchanged.
        EXPECT_EQ(MOXPsSoftLightTable[s][0], 0);
        EXPECT_EQ(MOXPsSoftLightTable[s][255], 255);
    }
}

// Where long double is the x87 format, the definition itself gives the
// embedded table; elsewhere every row but 128 is the double-precision formula.
TEST_F(PsBlend, SoftLightTableFollowsItsDefinition)
{
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            // Row 128 can be compared only in the extended format: with the exponent 1 its values
            // sit right at whole numbers, and the precision of the rounding decides which side
            // truncation takes.
            if (MOXSoftLight::kExtended) {
                ASSERT_EQ(MOXPsSoftLightTable[s][d], MOXSoftLight::Entry(s, d)) << s << ", " << d;
            } else if (s != 128) {
                // The exponent falls from 2 at s = 0 through about 1.004 at s = 127 and 1 at s =
                // 128 to about 0.502 at s = 255, so dark sources darken and bright ones lighten.
                const double e = s >= 128 ? 128.0 / s : 2 * (1 - s / 255.0);
                ASSERT_EQ(MOXPsSoftLightTable[s][d], int(255 * std::pow(d / 255.0, e)))
                        << s << ", " << d;
            }
        }
    }
}

// The edge rows and columns are checked first with messages of their own, then every cell against
// integer formulas written out here rather than through the model functions below.
TEST_F(PsBlend, DodgeBurnAndOverlayTables)
{
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(MOXPsColorDodgeTable[0][i], i) << "dodge row 0 is the identity";
        EXPECT_EQ(MOXPsColorDodgeTable[255][i], 255) << "dodge row 255 is all 255";
        EXPECT_EQ(MOXPsColorBurnTable[0][i], 0) << "burn row 0 is all 0";
        // Row 0 is left out because burn with s = 0 is 0 in every column, 255 included.
        if (i >= 1) {
            EXPECT_EQ(MOXPsColorBurnTable[i][255], 255) << "burn column 255";
        }
    }
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d) {
            // The condition also guards the division: d < 255 - s means the divisor is at least 1
            // and the quotient stays below 255. For s = 128 and d = 100 it is 25500 / 127 = 200.
            const int dodge = d < 255 - s ? d * 255 / (255 - s) : 255;
            // Here s > 255 - d makes s at least 1 before it divides. The truncation is on the part
            // subtracted, so the result rounds up: s = 128, d = 200 gives 255 - 14025 / 128 = 255
            // - 109 = 146.
            const int burn = s > 255 - d ? 255 - (255 - d) * 255 / s : 0;
            ASSERT_EQ(MOXPsColorDodgeTable[s][d], dodge) << s << ", " << d;
            ASSERT_EQ(MOXPsColorBurnTable[s][d], burn) << s << ", " << d;
            // The bright half of overlay does not reach 0: its lowest cell, s = 0 and d = 128, is
            // 255 - 2 * 255 * 127 / 255 = 1.
            if (d >= 128) {
                ASSERT_GE(MOXPsOverlayTable[s][d], 1);
            }
        }
    }
    // The two halves meet with a step of two: 2 * 128 * 127 / 255 truncates to 127, while 255 - 2
    // * 127 * 127 / 255 is 255 - 126 = 129.
    EXPECT_EQ(MOXPsOverlayTable[128][127], 127);
    EXPECT_EQ(MOXPsOverlayTable[128][128], 129);
    EXPECT_EQ(MOXPsOverlayTable[255][255], 255);
    EXPECT_EQ(MOXPsOverlayTable[0][255], 255);
    EXPECT_EQ(MOXPsOverlayTable[255][0], 0);
    EXPECT_EQ(MOXPsOverlayTable[0][128], 1);
}

// ---- Models ------------------------------------------------------------------

using tMode = tMOXPsMode;
// The tests use one integer both as an index here and as a tMode, so the order of the names must
// match the values of the modes.
const char* const kModeNames[] = {
#define MOX_PS_NAME(mode) #mode,
        MOX_PS_MODES(MOX_PS_NAME)
#undef MOX_PS_NAME
};
// The index carries meaning throughout the tests: odd forms take an opacity, and forms 2 and 3
// hold the destination alpha. Reordering the suffixes would break the checks on form % 2 and form
// >= 2.
const char* const kPsForms[] = {"", "_o", "_HDA", "_HDA_o"};

// The destination picks the half, and both divisions truncate. With s = 200, d = 100 gives 40000 /
// 255 = 156, and d = 200 gives 255 - 6050 / 255 = 255 - 23 = 232.
int OverlayFormula(int s, int d)
{
    return d < 128 ? 2 * s * d / 255 : 255 - 2 * (255 - s) * (255 - d) / 255;
}

// Kept as a formula because ColorDodge5 needs it for a source already scaled by the weight as well
// as for the plain dodge.
int PsDodge(int s, int d)
{
    return d < 255 - s ? d * 255 / (255 - s) : 255;
}

// The portable target of a weighted mode, from the formulas.
int Target(tMode m, int s, int d)
{
    // Dividing by 256 instead of 255 leaves marks at the top of the range: for s = d = 255, Mul
    // gives 254, Screen 256 and Exclusion 2. ColorDodge5 and Diff5 have no target here, since
    // PortableChannel handles them before it asks for one.
    switch (m) {
    case tMode::Alpha: return s;
    case tMode::Add: return std::min(255, s + d);
    case tMode::Sub: return std::max(0, s + d - 255);
    case tMode::Mul: return s * d / 256;
    case tMode::Screen: return d + s - s * d / 256;
    case tMode::Overlay: return OverlayFormula(s, d);
    // Hard light is overlay with the arguments exchanged, so the source picks the half.
    case tMode::HardLight: return OverlayFormula(d, s);
    case tMode::SoftLight: return MOXPsSoftLightTable[s][d];
    case tMode::ColorDodge: return PsDodge(s, d);
    case tMode::ColorBurn: return s > 255 - d ? 255 - (255 - d) * 255 / s : 0;
    case tMode::Lighten: return std::max(s, d);
    case tMode::Darken: return std::min(s, d);
    case tMode::Diff: return std::abs(s - d);
    case tMode::Exclusion: return d + s - s * d / 128;
    default: return 0;
    }
}

// The portable result of a colour channel at weight a.
int PortableChannel(tMode m, int s, int d, int a)
{
    // These two modes scale the source by the weight and then apply the mode in full, instead of
    // moving part of the way to a target. For Diff5 with s = 200, a = 128 and d = 50, the source
    // becomes 100 and the result is 50.
    if (m == tMode::ColorDodge5) return PsDodge(s * a / 256, d);
    if (m == tMode::Diff5) return std::abs(s * a / 256 - d);
    // The step is rounded down even when negative, unlike C++ division. From d = 255 to a target
    // of 0 at a = 128 it is -32640 / 256 = -127.5, taken as -128, so the result is 127 and not
    // 128.
    return d + FloorDiv256((Target(m, s, d) - d) * a);
}

zel_uint32 PortableModel(tMode m, int form, zel_uint32 d, zel_uint32 s, int opa)
{
    const bool opacity = form == 1 || form == 3, hold = form >= 2;
    // Opacity 255 is not neutral, since the product is divided by 256: alpha 255 becomes the
    // weight 254, and white over 0 gives 253 where the form without opacity gives 254.
    const int a = opacity ? Channel(s, 3) * opa / 256 : Channel(s, 3);
    // The plain and _o forms write an alpha of 0, except in Diff5, which keeps the destination's
    // like the _HDA forms.
    const int alpha = hold || m == tMode::Diff5 ? Channel(d, 3) : 0;
    return FourChannels([&](int k) {
        return k == 3 ? alpha : PortableChannel(m, Channel(s, k), Channel(d, k), a);
    });
}

// The MMX targets of overlay and hard light: 128 and 256 for 255.
int MMXOverlay(int s, int d, int condition)
{
    // The condition is passed separately so that overlay can test d and hard light s. The bright
    // half can pass 255: s = d = 255 gives 1020 - 508 - 255 = 257, which is why the callers clamp
    // after weighting.
    return condition < 128 ? s * d / 128 : 2 * (s + d) - s * d / 128 - 255;
}

// The alpha byte of the plain and _o forms of a processor version.
int MMXAlpha(tMode m, int A, int da, int w)
{
    // Moves the destination alpha w / 128 of the way to t, rounding down. With A = 128, da = 255
    // and w = 64 the step is -127 * 64 / 128 = -63.5, taken as -64, which gives 191.
    auto toward = [&](int t) { return Clamp255(da + FloorShift((t - da) * w, 7)); };
    switch (m) {
    case tMode::Alpha:
    case tMode::SoftLight:
    case tMode::ColorDodge:
    case tMode::ColorBurn: return toward(A);
    case tMode::Add: return toward(std::min(255, A + da));
    case tMode::Sub: return toward(std::max(0, A + da - 255));
    case tMode::Mul: return toward(A * da / 256);
    // The bracket is already the distance from da to the screen target, so it is weighted directly
    // instead of going through toward. Exclusion does the same, and there the distance can be
    // negative.
    case tMode::Screen: return Clamp255(da + FloorShift((A - A * da / 256) * w, 7));
    case tMode::Overlay: return toward(MMXOverlay(A, da, da));
    case tMode::HardLight: return toward(MMXOverlay(A, da, A));
    // The destination alpha plays no part here: A = 255 with w = 127 gives 253 whatever da was,
    // and A = 1 has the weight 0 and gives 0.
    case tMode::ColorDodge5: return A * w / 128;
    case tMode::Lighten: return toward(std::max(A, da));
    case tMode::Darken: return toward(std::min(A, da));
    case tMode::Diff: return toward(std::abs(A - da));
    // As with the colours of this mode, the source is scaled first and the difference taken in
    // full: A = 128 and da = 64 give |64 - 64| = 0.
    case tMode::Diff5: return std::abs(A * w / 128 - da);
    case tMode::Exclusion: return Clamp255(da + FloorShift((A - A * da / 128) * w, 7));
    }
    return 0;
}

zel_uint32 MMXModel(tMode m, int form, zel_uint32 d, zel_uint32 s, int opa)
{
    const bool opacity = form == 1 || form == 3, hold = form >= 2;
    const int A = Channel(s, 3), da = Channel(d, 3);
    // Halving keeps the weight within 0 to 127 and drops the lowest bit of the alpha, so A = 1
    // weighs nothing. Opacity is applied after the halving: A = 128 at opacity 128 gives 64 * 128
    // / 256 = 32.
    const int w = opacity ? (A / 2) * opa / 256 : A / 2;
    return FourChannels([&](int k) {
        const int sk = Channel(s, k), dk = Channel(d, k);
        if (k == 3) return hold ? da : MMXAlpha(m, A, da, w);
        if (m == tMode::Overlay || m == tMode::HardLight) {
            // For s = d = 200 the target is 800 - 312 - 255 = 233, and at w = 127 the result is
            // 200 + 32 = 232. The portable formula reaches 231 for the same pixel.
            const int t = MMXOverlay(sk, dk, m == tMode::Overlay ? dk : sk);
            return Clamp255(dk + FloorShift((t - dk) * w, 7));
        }
        // A weight of w out of 128 equals 2w out of 256, so the portable channel formula serves
        // for the remaining modes.
        return PortableChannel(m, sk, dk, 2 * w);
    });
}

// Builds the slot's name. Tests of processor versions append "_mmx" to it, after the form's
// suffix.
std::string RoutineName(int mode, int form)
{
    return std::string("MOXPs") + kModeNames[mode] + "Blend" + kPsForms[form];
}

class PsBlendMode : public PsBlend, public ::testing::WithParamInterface<int>
{};

TEST_P(PsBlendMode, PortableRoutinesFollowTheirMode)
{
    const int mode = GetParam();
    for (int form = 0; form < 4; ++form) {
        const std::string name = RoutineName(mode, form);
        // Init left the portable routine in the slot.
        const tRowCall call{MOXFindSlotRoutine(name), form % 2 == 1};
        const tMode m = tMode(mode);
        MOXCheckDifferential(PixelCheck(
                name, call,
                [m, form](zel_uint32 d, zel_uint32 s, int opa) {
                    return PortableModel(m, form, d, s, opa);
                },
                40));
    }
}

TEST_P(PsBlendMode, ProcessorVersionsFollowTheMMXArithmetic)
{
#if !defined(__i386__) && !defined(__x86_64__)
    // The skip returns from the test at run time, but the code after it is still compiled on every
    // platform.
    GTEST_SKIP() << "no processor versions here";
#endif
    const int mode = GetParam();
    for (int form = 0; form < 4; ++form) {
        // One version may have several implementations, and each of them must match the same model
        // exactly.
        const tMOXPixelVersion* version = MOXFindVersion(RoutineName(mode, form) + "_mmx");
        ASSERT_NE(version, nullptr);
        for (const tImplementation& impl : MOXImplementationsOf(*version)) {
            const tMode m = tMode(mode);
            MOXCheckDifferential(PixelCheck(
                    impl.Label, {impl.Routine, form % 2 == 1},
                    [m, form](zel_uint32 d, zel_uint32 s, int opa) {
                        return MMXModel(m, form, d, s, opa);
                    },
                    40));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PsBlendMode, ::testing::Range(0, kMOXPsModeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // These strings become part of the test names, so they must be unique
                             // and made of characters googletest accepts there.
                             return std::string(kModeNames[info.param]);
                         });

// The modes whose portable versions read a 256 x 256 table.
constexpr tMode kTableModes[] = {tMode::SoftLight, tMode::ColorDodge, tMode::ColorDodge5,
                                 tMode::ColorBurn};

// Every source and destination byte pair of the colour channels at every
// source alpha (so every weight), three pairs a pixel, through the processor
// versions of the table modes, plain and _HDA. The weights take the four
// rounding modes in turn, since a host may set any of them, and no row may
// divide by zero or take an invalid operation, which a host may unmask.
TEST_F(PsBlend, TableModesOfTheProcessorVersionsHoldForEveryPairAndWeight)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    const int rounding[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
    // Rounded up so that three pairs a pixel cover all 65536: 21846 pixels hold 65538 pairs, and
    // the mask below wraps the last two back to pairs 0 and 1.
    constexpr int kPixels = (65536 + 2) / 3;
    std::vector<zel_uint32> src(kPixels), dest(kPixels), before(kPixels);
    for (const tMode m : kTableModes) {
        // Only forms without opacity run here, so the weight comes from A alone and the 0 passed
        // as opacity to the routine and the model has no effect.
        for (const int form : {0, 2}) {
            const tMOXPixelVersion* version = MOXFindVersion(RoutineName(int(m), form) + "_mmx");
            ASSERT_NE(version, nullptr);
            for (const tImplementation& impl : MOXImplementationsOf(*version)) {
                for (int A = 0; A < 256; ++A) {
                    for (int i = 0; i < kPixels; ++i) {
                        // A pair is one 16-bit number with the source in its high byte and the
                        // destination in its low byte. Pixel 100 holds pairs 300 to 302, which are
                        // source 1 with destinations 44 to 46.
                        const auto pair = [&](int k) { return (3 * i + k) & 0xFFFF; };
                        src[i] = Pixel(A, pair(2) >> 8, pair(1) >> 8, pair(0) >> 8);
                        // As 37 is odd, the destination alpha runs through all 256 values in every
                        // 256 pixels. The copy in before is needed because the routine overwrites
                        // dest.
                        before[i] = dest[i] = Pixel((i * 37) & 0xFF, pair(2) & 0xFF, pair(1) & 0xFF,
                                                    pair(0) & 0xFF);
                    }
                    // The mode is set and the flags are cleared only after the rows are built, so
                    // that what is raised comes from the call. Alphas 2w and 2w + 1 share a weight
                    // but run under different rounding modes.
                    std::fesetround(rounding[A % 4]);
                    std::feclearexcept(FE_ALL_EXCEPT);
                    tRowCall{impl.Routine, false}(dest.data(), src.data(), kPixels, 0);
                    const int raised = std::fetestexcept(FE_DIVBYZERO | FE_INVALID);
                    // Back to the default before the assertion, since a failing ASSERT returns
                    // from the test and would leave the changed rounding to whatever runs next.
                    std::fesetround(FE_TONEAREST);
                    ASSERT_EQ(raised, 0) << impl.Label << ": alpha " << A;
                    for (int i = 0; i < kPixels; ++i) {
                        const zel_uint32 want = MMXModel(m, form, before[i], src[i], 0);
                        ASSERT_EQ(dest[i], want) << impl.Label << std::hex << ": source 0x"
                                                 << src[i] << ", destination 0x" << before[i];
                    }
                }
            }
        }
    }
}

// The table modes' processor versions over sprite-shaped sources (runs of
// alpha 0 and 255 of every length 0-40) in rows of every length 0-67, and
// in rows of 1000-1100 pixels (the plain and the _HDA_o forms).
TEST_F(PsBlend, TableModesOfTheProcessorVersionsOnLongAndSpriteRows)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    for (const tMode m : kTableModes) {
        for (int form = 0; form < 4; ++form) {
            const tMOXPixelVersion* version = MOXFindVersion(RoutineName(int(m), form) + "_mmx");
            ASSERT_NE(version, nullptr);
            for (const tImplementation& impl : MOXImplementationsOf(*version)) {
                tDifferential check = PixelCheck(impl.Label, {impl.Routine, form % 2 == 1},
                                                 [m, form](zel_uint32 d, zel_uint32 s, int opa) {
                                                     return MMXModel(m, form, d, s, opa);
                                                 });
                check.Mixes = {tAlphaMix::Sprite};
                MOXCheckDifferential(check);
                // Only the plain and _HDA_o forms go on to the long rows, which between them still
                // cover both settings of opacity and of held alpha.
                if (form == 1 || form == 2) continue;
                check.MaxLen = 0;
                // The 101 consecutive lengths take in every remainder a vector loop can leave for
                // its tail, at any step up to 101 pixels.
                for (zel_int len = 1000; len <= 1100; ++len)
                    check.ExtraLengths.push_back(len);
                MOXCheckDifferential(check);
            }
        }
    }
}

// ---- Worked pixels -------------------------------------------------------------

struct tWorked
{
    const char* Routine; // a slot, or a processor version
    zel_uint32 Dest, Src;
    // Passed to every routine, but the cases without an _o form set it to 0.
    zel_int Opa;
    zel_uint32 Expected;
};

zel_uint32 ARGB(int a, int r, int g, int b)
{
    return Pixel(a, r, g, b);
}

void CheckWorked(const tWorked& c)
{
    const std::string name = c.Routine;
    // The search is case-sensitive and includes the underscore, so "Overlay" and "_HDA" do not
    // match, while "_HDA_o" and "_o_mmx" do.
    const bool opacity = name.find("_o") != std::string::npos;
    std::vector<MOX::tMOXAnyRoutine> routines;
    if (name.find("_mmx") == std::string::npos) {
        routines.push_back(MOXFindSlotRoutine(name));
    } else {
        const tMOXPixelVersion* version = MOXFindVersion(name);
        if (!version) return;
        for (const tImplementation& impl : MOXImplementationsOf(*version))
            routines.push_back(impl.Routine);
    }
    for (MOX::tMOXAnyRoutine routine : routines) {
        // The routines blend in place, so each implementation starts from a fresh copy of the
        // destination.
        zel_uint32 d = c.Dest;
        tRowCall{routine, opacity}(&d, &c.Src, 1, c.Opa);
        EXPECT_EQ(d, c.Expected) << name << std::hex << ": 0x" << d << ", expected 0x"
                                 << c.Expected;
    }
}

TEST_F(PsBlend, WorkedPixelsOfThePortableVersions)
{
    // In the last case the weighted source is 255 * 255 / 256 = 254, which leaves a divisor of 1:
    // destination 0 stays 0, while 1 already reaches 255.
    const tWorked cases[] = {
            {"MOXPsAlphaBlend", ARGB(255, 32, 64, 96), ARGB(128, 255, 255, 255), 0,
             ARGB(0, 143, 159, 175)},
            {"MOXPsAlphaBlend_HDA", ARGB(255, 32, 64, 96), ARGB(128, 255, 255, 255), 0,
             ARGB(255, 143, 159, 175)},
            {"MOXPsAlphaBlend", ARGB(0, 255, 255, 255), ARGB(128, 0, 0, 0), 0,
             ARGB(0, 127, 127, 127)},
            {"MOXPsAlphaBlend", 0, 0xFFFFFFFF, 0, ARGB(0, 254, 254, 254)},
            {"MOXPsAlphaBlend_o", 0, 0xFFFFFFFF, 255, ARGB(0, 253, 253, 253)},
            {"MOXPsScreenBlend", 0x00FFFFFF, 0xFFFFFFFF, 0, 0x00FFFFFF},
            {"MOXPsMulBlend", 0x00FFFFFF, 0xFFFFFFFF, 0, ARGB(0, 254, 254, 254)},
            {"MOXPsExclusionBlend", 0x00FFFFFF, 0xFFFFFFFF, 0, ARGB(0, 2, 2, 2)},
            {"MOXPsAddBlend", ARGB(18, 128, 128, 128), ARGB(255, 128, 128, 128), 0,
             ARGB(0, 254, 254, 254)},
            {"MOXPsAddBlend_HDA", ARGB(18, 128, 128, 128), ARGB(255, 128, 128, 128), 0,
             ARGB(18, 254, 254, 254)},
            {"MOXPsSubBlend", ARGB(18, 128, 128, 128), ARGB(255, 128, 128, 128), 0,
             ARGB(0, 1, 1, 1)},
            {"MOXPsSubBlend_HDA", ARGB(18, 128, 128, 128), ARGB(255, 128, 128, 128), 0,
             ARGB(18, 1, 1, 1)},
            {"MOXPsSoftLightBlend", ARGB(0, 64, 128, 0), ARGB(255, 128, 255, 0), 0,
             ARGB(0, 63, 179, 0)},
            {"MOXPsColorBurnBlend", ARGB(0, 64, 255, 0), ARGB(255, 128, 0, 255), 0, 0},
            {"MOXPsColorDodge5Blend", ARGB(64, 100, 100, 100), ARGB(255, 255, 128, 0), 0,
             ARGB(0, 255, 199, 100)},
            {"MOXPsColorDodge5Blend_HDA", ARGB(64, 100, 100, 100), ARGB(255, 255, 128, 0), 0,
             ARGB(64, 255, 199, 100)},
            {"MOXPsDiff5Blend", ARGB(64, 50, 50, 50), ARGB(128, 200, 200, 200), 0,
             ARGB(64, 50, 50, 50)},
            {"MOXPsDiff5Blend_HDA", ARGB(64, 50, 50, 50), ARGB(128, 200, 200, 200), 0,
             ARGB(64, 50, 50, 50)},
            {"MOXPsOverlayBlend", ARGB(255, 200, 100, 50), ARGB(255, 200, 200, 200), 0,
             ARGB(0, 231, 155, 77)},
            {"MOXPsHardLightBlend", ARGB(255, 200, 100, 50), ARGB(255, 200, 200, 200), 0,
             ARGB(0, 231, 188, 166)},
            {"MOXPsColorDodge5Blend", ARGB(9, 0, 1, 200), ARGB(255, 255, 255, 255), 0,
             ARGB(0, 0, 255, 255)},
    };
    for (const tWorked& c : cases)
        CheckWorked(c);
}

TEST_F(PsBlend, WorkedPixelsOfTheProcessorVersions)
{
#if !defined(__i386__) && !defined(__x86_64__)
    GTEST_SKIP() << "no processor versions here";
#endif
    // These pixels also pin the alpha byte. For Add, A = 200 gives w = 100 and the target is
    // min(255, 300), so 100 + 155 * 100 / 128 = 100 + 121 = 221. For SoftLight the alpha moves
    // towards A instead, giving 100 + 78 = 178.
    const tWorked cases[] = {
            {"MOXPsAlphaBlend_mmx", ARGB(255, 32, 64, 96), ARGB(128, 255, 255, 255), 0,
             ARGB(191, 143, 159, 175)},
            {"MOXPsAlphaBlend_HDA_mmx", ARGB(255, 32, 64, 96), ARGB(128, 255, 255, 255), 0,
             ARGB(255, 143, 159, 175)},
            {"MOXPsAlphaBlend_o_mmx", ARGB(255, 32, 64, 96), ARGB(128, 255, 255, 255), 128,
             ARGB(223, 87, 111, 135)},
            {"MOXPsAlphaBlend_mmx", 0, 0xFFFFFFFF, 0, ARGB(253, 253, 253, 253)},
            {"MOXPsAlphaBlend_o_mmx", 0, 0xFFFFFFFF, 255, ARGB(251, 251, 251, 251)},
            {"MOXPsOverlayBlend_mmx", ARGB(255, 200, 100, 50), ARGB(255, 200, 200, 200), 0,
             ARGB(255, 232, 155, 77)},
            {"MOXPsHardLightBlend_mmx", ARGB(255, 200, 100, 50), ARGB(255, 200, 200, 200), 0,
             ARGB(255, 232, 188, 166)},
            {"MOXPsAddBlend_mmx", ARGB(100, 100, 100, 100), ARGB(200, 200, 200, 200), 0,
             ARGB(221, 221, 221, 221)},
            {"MOXPsSoftLightBlend_mmx", ARGB(100, 64, 128, 0), ARGB(200, 128, 255, 0), 0,
             ARGB(178, 63, 168, 0)},
            {"MOXPsSoftLightBlend_HDA_mmx", ARGB(100, 64, 128, 0), ARGB(200, 128, 255, 0), 0,
             ARGB(100, 63, 168, 0)},
            {"MOXPsColorDodge5Blend_mmx", ARGB(64, 100, 100, 100), ARGB(255, 255, 128, 0), 0,
             ARGB(253, 255, 199, 100)},
            {"MOXPsColorDodge5Blend_HDA_mmx", ARGB(64, 100, 100, 100), ARGB(255, 255, 128, 0), 0,
             ARGB(64, 255, 199, 100)},
            {"MOXPsDiff5Blend_mmx", ARGB(64, 50, 50, 50), ARGB(128, 200, 200, 200), 0,
             ARGB(0, 50, 50, 50)},
            {"MOXPsDiff5Blend_HDA_mmx", ARGB(64, 50, 50, 50), ARGB(128, 200, 200, 200), 0,
             ARGB(64, 50, 50, 50)},
            // A source alpha of 1 weighs nothing.
            {"MOXPsScreenBlend_mmx", ARGB(77, 1, 2, 3), ARGB(1, 255, 255, 255), 0,
             ARGB(77, 1, 2, 3)},
            {"MOXPsColorDodge5Blend_mmx", ARGB(77, 1, 2, 3), ARGB(1, 255, 255, 255), 0,
             ARGB(0, 1, 2, 3)},
    };
    for (const tWorked& c : cases)
        CheckWorked(c);
}

} // namespace

namespace {

// Every _HDA form of the layer and per-channel modes, portable or not, keeps
// the destination alpha of every pixel, the first and the last included, for
// short rows at both 8-byte alignments.
TEST_F(PsBlend, HeldAlphaFormsKeepEveryDestinationAlpha)
{
    std::vector<std::pair<std::string, tRowCall>> routines;
    // Selects by slot position, so the ranges must follow the slot list if positions move. The
    // same test serves slots and processor versions.
    auto family = [](int slot) { return (slot >= 102 && slot <= 129) || slot >= 195; };
    for (const tMOXPixelSlotInfo& slot : MOXPixelSlotList) {
        const std::string name = slot.Name;
        if (family(slot.Position) && name.find("_HDA") != std::string::npos)
            routines.push_back({name, {slot.Get(), name.find("_o") != std::string::npos}});
    }
    for (const tMOXPixelVersion& version : MOXPixelVersions()) {
        const std::string name = version.Name;
        if (!family(int(version.Slot)) || name.find("_HDA") == std::string::npos) continue;
        for (const tImplementation& impl : MOXImplementationsOf(version))
            routines.push_back({impl.Label, {impl.Routine, name.find("_o") != std::string::npos}});
    }
    // Guards against a filter that matches too little, since the loops below would pass with an
    // empty list.
    ASSERT_GE(routines.size(), 46u);
    tPixelRandom rng(7);
    // The longest row ends at pixel 10, so at least two pixels after it, and one before it at
    // offset 1, remain to show a write outside the row.
    alignas(16) zel_uint32 dest[12], src[12], before[12];
    for (const auto& [name, call] : routines) {
        // A pixel is 4 bytes and the arrays are 16-byte aligned, so offset 0 starts on an 8-byte
        // boundary and offset 1 halfway between two.
        for (int offset : {0, 1}) {
            for (zel_int len = 1; len <= 9; ++len) {
                for (int i = 0; i < 12; ++i) {
                    before[i] = dest[i] = rng.Pixel(tAlphaMix::Random);
                    src[i] = rng.Pixel(tAlphaMix::MixedPairs);
                }
                // Opacity 200 goes to every routine, and the flag stored with the call tells
                // whether the form takes one.
                call(dest + offset, src + offset, len, 200);
                for (int i = 0; i < 12; ++i) {
                    const bool inRow = i >= offset && i < offset + len;
                    // Alpha is compared for all 12 pixels, because a held alpha must survive
                    // inside the row as well as outside it. The colours are compared only outside,
                    // where nothing may change.
                    ASSERT_EQ(dest[i] >> 24, before[i] >> 24)
                            << name << ", length " << len << ", offset " << 4 * offset << ", pixel "
                            << i - offset;
                    if (!inRow) {
                        ASSERT_EQ(dest[i], before[i]) << name << " wrote outside the row";
                    }
                }
            }
        }
    }
}

} // namespace
