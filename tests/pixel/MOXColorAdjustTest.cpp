// Grey scale and gamma: worked values, the tables of unusual parameters
// (which must stay clean under the undefined-behaviour checks), the
// premultiplied form against a per-channel model and its processor version
// against the portable one.

#include "pixel/MOXColorAdjust.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace MOX;
using namespace MOXTest;

namespace {

class ColorAdjust : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

using tGammaRow = void (*)(zel_uint32*, zel_int, tMOXGLGammaAdjustTempData*);

TEST_F(ColorAdjust, GreyScaleWeighsTheChannels)
{
    zel_uint32 row[] = {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0x12FFFFFF, 0x00000000};
    MOXDoGrayScale(row, 5);
    EXPECT_EQ(row[0], 0x80353535u); // red 53
    EXPECT_EQ(row[1], 0x00B6B6B6u); // green 182
    EXPECT_EQ(row[2], 0xFF121212u); // blue 18
    EXPECT_EQ(row[3], 0x12FFFFFFu); // white stays white, alpha kept
    EXPECT_EQ(row[4], 0u);
}

tMOXGLGammaAdjustData Uniform(float gamma, zel_int floor, zel_int ceiling)
{
    return {gamma, floor, ceiling, gamma, floor, ceiling, gamma, floor, ceiling};
}

tMOXGLGammaAdjustTempData TablesOf(const tMOXGLGammaAdjustData& data)
{
    tMOXGLGammaAdjustTempData t;
    MOXInitGammaAdjustTempData(&t, &data);
    MOXUninitGammaAdjustTempData(&t);
    return t;
}

TEST_F(ColorAdjust, GammaTables)
{
    const tMOXGLGammaAdjustTempData identity = TablesOf(kMOXIdentityGammaAdjust);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(identity.B[i], i);
        EXPECT_EQ(identity.G[i], i);
        EXPECT_EQ(identity.R[i], i);
    }
    const tMOXGLGammaAdjustTempData bright = TablesOf(Uniform(2.2f, 0, 255));
    const int at[] = {0, 1, 64, 128, 255}, want[] = {0, 21, 136, 186, 255};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(bright.R[at[k]], want[k]) << "entry " << at[k];
    const tMOXGLGammaAdjustTempData inverted = TablesOf(Uniform(1.0f, 255, 0));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(inverted.G[i], 255 - i);
    // Each channel from its own fields: blue first in the block.
    const tMOXGLGammaAdjustData mixed = {1.0f, 0, 0, 1.0f, 0, 255, 1.0f, 255, 255};
    const tMOXGLGammaAdjustTempData t = TablesOf(mixed);
    EXPECT_EQ(t.R[200], 0);
    EXPECT_EQ(t.G[200], 200);
    EXPECT_EQ(t.B[200], 255);
}

TEST_F(ColorAdjust, GammasOfZeroOrLessOrNotANumberStandForATinyOne)
{
    // Entry 255 is the ceiling, every other one the floor: the limit of a
    // gamma going to 0.
    for (float gamma : {0.0f, -0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                        -std::numeric_limits<float>::infinity()}) {
        const tMOXGLGammaAdjustTempData t = TablesOf(Uniform(gamma, 10, 250));
        EXPECT_EQ(t.B[0], 10) << gamma;
        EXPECT_EQ(t.B[254], 10) << gamma;
        EXPECT_EQ(t.B[255], 250) << gamma;
    }
    // An infinite gamma takes every entry but 0 to the ceiling... and 0
    // too: 0^0 is 1.
    EXPECT_EQ(TablesOf(Uniform(std::numeric_limits<float>::infinity(), 10, 250)).G[0], 250);
    // Floors and ceilings far outside 0-255 are clamped, not overflowed.
    const tMOXGLGammaAdjustTempData wide = TablesOf(Uniform(1.0f, INT_MIN, INT_MAX));
    EXPECT_EQ(wide.R[0], 0);
    EXPECT_EQ(wide.R[255], 255);
    const tMOXGLGammaAdjustTempData upside = TablesOf(Uniform(0.5f, INT_MAX, INT_MIN));
    EXPECT_EQ(upside.R[0], 255);
    EXPECT_EQ(upside.R[255], 0);
}

TEST_F(ColorAdjust, PlainGammaLeavesTransparentPixelsAlone)
{
    tMOXGLGammaAdjustTempData t = TablesOf(Uniform(1.0f, 255, 0));
    zel_uint32 row[] = {0x00123456, 0x01123456, 0xFF000000};
    MOXAdjustGamma(row, 3, &t);
    EXPECT_EQ(row[0], 0x00123456u);
    EXPECT_EQ(row[1], 0x01EDCBA9u);
    EXPECT_EQ(row[2], 0xFFFFFFFFu);
}

TEST_F(ColorAdjust, PremultipliedGammaWorkedValues)
{
    // Alpha 128, channel 128: the channel is looked up at entry 255 and
    // scaled by 129/256 again.
    tMOXGLGammaAdjustTempData t{};
    t.B[255] = 200;
    zel_uint32 p = 0x80000080;
    MOXAdjustGamma_a(&p, 1, &t);
    EXPECT_EQ(p & 0xFF, 129u * 200 / 256);
    // Light above the alpha is kept: 0x90 over alpha 0x40 keeps 0x50 and
    // adds the scaled entry 255.
    t.G[255] = 255;
    p = 0x40009000;
    MOXAdjustGamma_a(&p, 1, &t);
    EXPECT_EQ((p >> 8) & 0xFF, 0x50u + 64 * 255 / 256);
    // Alpha 0: an all-zero pixel stays, a coloured one keeps its colour.
    const tMOXGLGammaAdjustTempData inverted = TablesOf(Uniform(1.0f, 255, 0));
    zel_uint32 row[] = {0, 0x00102030};
    MOXAdjustGamma_a(row, 2, const_cast<tMOXGLGammaAdjustTempData*>(&inverted));
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[1], 0x00102030u);
}

TEST_F(ColorAdjust, PremultipliedIdentityKeepsChannelsWithinOne)
{
    tMOXGLGammaAdjustTempData identity = TablesOf(kMOXIdentityGammaAdjust);
    for (zel_uint32 a = 1; a < 255; ++a) {
        for (zel_uint32 v = 0; v <= a; ++v) {
            zel_uint32 p = (a << 24) | (v << 16) | (v << 8) | v;
            MOXAdjustGamma_a(&p, 1, &identity);
            EXPECT_LE(std::abs(int(p & 0xFF) - int(v)), 1) << "alpha " << a << ", channel " << v;
            EXPECT_EQ(p >> 24, a);
        }
    }
}

// One channel of the premultiplied form, per its formula.
int PremultipliedChannel(int v, int a, const zel_uint8* table)
{
    const int raised = a + (a >> 7);
    if (a == 255) return table[v];
    if (v > a) return v - a + raised * table[255] / 256;
    return raised * table[std::min(255, v * MOXRecipTable16[a] / 256)] / 256;
}

TEST_F(ColorAdjust, PremultipliedGammaFollowsItsFormulaInEveryVersion)
{
    std::vector<tImplementation> all = {
            {"portable", MOXPixelSlotList[int(tMOXPixelSlotId::MOXAdjustGamma_a)].Get()}};
    for (const tMOXPixelVersion& version : MOXPixelVersions())
        if (version.Slot == tMOXPixelSlotId::MOXAdjustGamma_a)
            for (const tImplementation& impl : MOXImplementationsOf(version))
                all.push_back(impl);
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_GE(all.size(), 2u);
#endif
    for (const tImplementation& impl : all) {
        tDifferential check;
        check.Name = impl.Label;
        check.Rows = {{4, true}, {1, false, 768}};
        check.Fill = [](tRowCase& c, tPixelRandom& rng) {
            // Premultiplied pixels mostly, and some with more light than
            // alpha.
            for (zel_int i = 0; i < c.Len; ++i) {
                const zel_uint32 p = rng.Pixel(c.Mix), a = p >> 24;
                zel_uint32 q = p & 0xFF000000;
                for (int k = 0; k < 3; ++k) {
                    const zel_uint32 v = (p >> (8 * k)) & 0xFF;
                    q |= (rng.Below(4) ? v * a / 255 : v) << (8 * k);
                }
                c.Row<zel_uint32>(0)[i] = rng.Below(16) ? q : 0;
            }
            // Tables of a random gamma, floor and ceiling, or random bytes.
            auto* t = reinterpret_cast<tMOXGLGammaAdjustTempData*>(c.Row<zel_uint8>(1));
            if (rng.Below(2)) {
                for (int i = 0; i < 768; ++i)
                    c.Row<zel_uint8>(1)[i] = zel_uint8(rng.Next());
            } else {
                const tMOXGLGammaAdjustData data = Uniform(0.2f + float(rng.Below(40)) / 10.0f,
                                                           rng.Below(256), rng.Below(256));
                MOXInitGammaAdjustTempData_portable(t, &data);
            }
        };
        const tMOXAnyRoutine r = impl.Routine;
        check.Run = [r](const tRowCase& c) {
            MOXRoutineAs<tGammaRow>(r)(
                    c.Row<zel_uint32>(0), c.Len,
                    reinterpret_cast<tMOXGLGammaAdjustTempData*>(c.Row<zel_uint8>(1)));
        };
        check.Model = [](const tRowCase& c) {
            const auto* t = reinterpret_cast<const tMOXGLGammaAdjustTempData*>(c.Row<zel_uint8>(1));
            const zel_uint8* tables[3] = {t->B, t->G, t->R};
            for (zel_int i = 0; i < c.Len; ++i) {
                zel_uint32& p = c.Row<zel_uint32>(0)[i];
                const int a = Channel(p, 3);
                if (p == 0) continue;
                zel_uint32 q = p & 0xFF000000;
                for (int k = 0; k < 3; ++k)
                    q |= zel_uint32(PremultipliedChannel(Channel(p, k), a, tables[k])) << (8 * k);
                p = q;
            }
        };
        MOXCheckDifferential(check);
    }
}

} // namespace
