// Character blur: the level arithmetic, the distance estimate, the cone of
// weights, clipping to the destination the caller gives, and the slot
// through which the blur adds its rows.

#include "pixel/MOXCharBlur.h"
#include "pixel/MOXPixelRoutines.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MOX;

namespace {

class CharBlur : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

TEST_F(CharBlur, LevelsScaleCoverageAndNeverPass64)
{
    const zel_uint8 src[] = {64, 32, 1, 255, 0};
    zel_uint8 dest[5];
    MOXChBlurMulCopy65(dest, src, 5, 255 * 1024);
    EXPECT_EQ(dest[0], 63);
    EXPECT_EQ(dest[1], 31);
    MOXChBlurMulCopy65(dest, src, 5, 1 << 18);
    EXPECT_EQ(std::vector<zel_uint8>(dest, dest + 5), (std::vector<zel_uint8>{64, 32, 1, 64, 0}));
    // In place.
    zel_uint8 row[] = {64, 40};
    MOXChBlurMulCopy65(row, row, 2, 128 * 1024);
    EXPECT_EQ(row[0], 32);
    EXPECT_EQ(row[1], 20);
    // Adding: capped at 64.
    zel_uint8 sum[] = {60, 10};
    const zel_uint8 more[] = {64, 64};
    MOXChBlurAddMulCopy65(sum, more, 2, 1 << 17);
    EXPECT_EQ(sum[0], 64);
    EXPECT_EQ(sum[1], 42);
}

TEST_F(CharBlur, DistanceEstimate)
{
    const struct
    {
        zel_int X, Y, Distance;
    } cases[] = {{1, 0, 1},       {1, 1, 1},  {3, 3, 4},     {100, 0, 97},
                 {100, 100, 136}, {-3, 3, 4}, {0, -100, 97}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MOXChBlurDistance(c.X, c.Y), c.Distance) << c.X << ", " << c.Y;
}

// A blurred copy of a single fully covered pixel at level 255, radius r,
// into a destination of exactly 2r + 1 pixels square.
std::vector<zel_uint8> BlurredDot(zel_int r)
{
    const zel_int side = 2 * r + 1;
    std::vector<zel_uint8> dest(side * side, 0xAA);
    const zel_uint8 dot = 64;
    MOXChBlurCopy65(dest.data(), side, side, side, &dot, 1, 1, 1, r, 255);
    return dest;
}

TEST_F(CharBlur, TheConeOfWeights)
{
    EXPECT_EQ(BlurredDot(1), (std::vector<zel_uint8>{6, 6, 6, 6, 12, 6, 6, 6, 6}));
    // The weights r - d + 1 out of their sum W: 35 for radius 2, 80 for
    // radius 3, whose corners lie outside the cone.
    for (zel_int r : {2, 3}) {
        const zel_int total = r == 2 ? 35 : 80;
        const zel_int unit = (1 << 18) / total;
        const std::vector<zel_uint8> dot = BlurredDot(r);
        for (zel_int y = -r; y <= r; ++y) {
            for (zel_int x = -r; x <= r; ++x) {
                const zel_int d = MOXChBlurDistance(x, y);
                const zel_int level = d <= r ? (255 * unit * (r - d + 1)) >> 8 : 0;
                EXPECT_EQ(dot[(y + r) * (2 * r + 1) + x + r], (64 * level) >> 18)
                        << "radius " << r << " at " << x << ", " << y;
            }
        }
        if (r == 3) {
            EXPECT_EQ(dot[0], 0);
        }
    }
}

TEST_F(CharBlur, TheDestinationGivenIsNeverLeft)
{
    // A 3 x 3 destination (rows of 8 bytes) for a 3 x 3 source at radius 2,
    // which would need 7 x 7: the rest is left out. The padding of each row
    // is cleared, rows below are not touched.
    std::vector<zel_uint8> dest(8 * 5, 0xAA);
    const std::vector<zel_uint8> src(9, 64);
    MOXChBlurCopy65(dest.data(), 8, 3, 3, src.data(), 3, 3, 3, 2, 255);
    for (zel_int y = 0; y < 3; ++y) {
        for (zel_int x = 0; x < 3; ++x)
            EXPECT_GT(dest[y * 8 + x], 0) << x << ", " << y;
        for (zel_int x = 3; x < 8; ++x)
            EXPECT_EQ(dest[y * 8 + x], 0) << x << ", " << y;
    }
    for (zel_int i = 24; i < 40; ++i)
        EXPECT_EQ(dest[i], 0xAA);
}

// Counts the row additions made through the slot.
int gAdditions = 0;
void CountingAddition(zel_uint8* dest, const zel_uint8* src, zel_int len, zel_int level)
{
    ++gAdditions;
    MOXChBlurAddMulCopy65_portable(dest, src, len, level);
}

TEST_F(CharBlur, RowsAreAddedThroughTheirSlot)
{
    const auto saved = MOXChBlurAddMulCopy65;
    MOXChBlurAddMulCopy65 = CountingAddition;
    gAdditions = 0;
    std::vector<zel_uint8> dest(7 * 6);
    const std::vector<zel_uint8> src(3 * 2, 64);
    MOXChBlurCopy65(dest.data(), 7, 7, 6, src.data(), 3, 3, 2, 2, 200);
    MOXChBlurAddMulCopy65 = saved;
    // All 25 offsets of radius 2 lie inside its cone; each adds both rows.
    int offsets = 0;
    for (zel_int y = -2; y <= 2; ++y)
        for (zel_int x = -2; x <= 2; ++x)
            offsets += MOXChBlurDistance(x, y) <= 2;
    EXPECT_EQ(offsets, 25);
    EXPECT_EQ(gAdditions, 2 * offsets);
}

} // namespace
