// Flips: exchanging rows and reversing them, through their slots.

#include "pixel/MOXPixelRoutines.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace MOX;

namespace {

class Flip : public ::testing::Test
{
protected:
    // The calls below go through the slots, so these must be filled first; once for the suite is
    // enough, since no test here changes a slot.
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

TEST_F(Flip, ReversingKeepsTheMiddleOfAnOddRow)
{
    const struct
    {
        std::vector<zel_uint32> Row, Expected;
    } cases[] = {
            {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
            {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}},
            {{7}, {7}},
            {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<zel_uint32> row = c.Row;
        MOXReverse32(row.data(), zel_int(row.size()));
        EXPECT_EQ(row, c.Expected);
        // The values stay below 256, so narrowing them to bytes loses nothing and one expected
        // list serves both widths; the result is widened again for the comparison.
        std::vector<zel_uint8> bytes(c.Row.begin(), c.Row.end());
        MOXReverse8(bytes.data(), zel_int(bytes.size()));
        EXPECT_EQ(std::vector<zel_uint32>(bytes.begin(), bytes.end()), c.Expected);
    }
}

TEST_F(Flip, SwappingExchangesWholeRows)
{
    // 600 bytes go in pieces of 256, 256 and 88; 13 pixels as 8 and 5.
    std::vector<zel_uint8> a(600), b(600);
    std::iota(a.begin(), a.end(), zel_uint8(0));
    // Starting at 77 makes the rows differ at every index, although both wrap at 256: at index 200
    // a holds 200 and b holds 21.
    std::iota(b.begin(), b.end(), zel_uint8(77));
    const auto a0 = a, b0 = b;
    MOXSwapLine8(a.data(), b.data(), 600);
    EXPECT_EQ(a, b0);
    EXPECT_EQ(b, a0);

    std::vector<zel_uint32> p(13), q(13);
    // The top digit tells which row a pixel came from, the low digits its index.
    std::iota(p.begin(), p.end(), 0x10000000u);
    std::iota(q.begin(), q.end(), 0x20000000u);
    const auto p0 = p, q0 = q;
    MOXSwapLine32(p.data(), q.data(), 13);
    EXPECT_EQ(p, q0);
    EXPECT_EQ(q, p0);
}

TEST_F(Flip, CountsOfZeroOrLessChangeNothing)
{
    for (zel_int len : {0, -1, -300}) {
        zel_uint8 a[2] = {1, 2}, b[2] = {3, 4};
        zel_uint32 p[2] = {5, 6}, q[2] = {7, 8};
        MOXSwapLine8(a, b, len);
        MOXSwapLine32(p, q, len);
        MOXReverse8(a, len);
        MOXReverse32(p, len);
        // Swapping one element would put 3 in a[0]; reversing both would put 2 there.
        EXPECT_EQ(a[0], 1);
        EXPECT_EQ(b[1], 4);
        EXPECT_EQ(p[0], 5u);
        EXPECT_EQ(q[1], 8u);
    }
}

} // namespace
