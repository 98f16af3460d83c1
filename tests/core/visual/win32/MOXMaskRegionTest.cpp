// The window region built from an image's alpha, read back from GDI.

#include "core/visual/win32/MOXMaskRegion.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace MOXTest {
namespace {

using namespace MOX;

// A bitmap whose rows hold the alphas given (colour bits set, which the
// region ignores).
tMOXBaseBitmap AlphaBitmap(const std::vector<std::vector<zel_uint32>>& rows)
{
    // The first row sets the width, so there must be at least one row and none may be longer than
    // the first.
    tMOXBaseBitmap bitmap(static_cast<zel_int>(rows[0].size()), static_cast<zel_int>(rows.size()),
                          32);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        auto* line = static_cast<zel_uint32*>(bitmap.GetScanLineForWrite(static_cast<zel_int>(y)));
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            line[x] = (rows[y][x] << 24) | 0x123456;
    }
    return bitmap;
}

// GetRegionData is called twice: with no buffer it returns the bytes needed, then it fills a
// buffer of that size. The rectangles follow the header in Buffer, and nCount says how many there
// are.
std::vector<RECT> Rects(HRGN region)
{
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<BYTE> data(size);
    auto* rgn = reinterpret_cast<RGNDATA*>(data.data());
    EXPECT_EQ(GetRegionData(region, size, rgn), size);
    const RECT* rects = reinterpret_cast<const RECT*>(rgn->Buffer);
    return std::vector<RECT>(rects, rects + rgn->rdh.nCount);
}

// A space follows every rectangle, the last included, so expected texts end in one and an empty
// region gives "".
std::string Text(const std::vector<RECT>& rects)
{
    std::ostringstream out;
    for (const RECT& r : rects)
        out << r.left << "," << r.top << "-" << r.right << "," << r.bottom << " ";
    return out.str();
}

TEST(MOXMaskRegionTest, RunsOfPixelsAtTheThresholdBecomeTheRegion)
{
    struct tRow
    {
        std::vector<std::vector<zel_uint32>> Alphas;
        zel_uint32 Threshold;
        const char* Expected;
    };
    // Right and bottom are exclusive: alphas 0, 127, 128 at threshold 128 leave only x = 2, read
    // back as "2,0-3,1 ". Equal runs on adjoining rows come back as one rectangle. No alpha
    // reaches 256, yet the result must be an empty region, not null; cut to eight bits, 256 would
    // become 0 and take every pixel.
    const tRow rows[] = {
            {{{255, 0, 255}}, 128, "0,0-1,1 2,0-3,1 "},
            {{{0, 255, 255, 255}, {255, 128, 0, 0}}, 128, "1,0-4,1 0,1-2,2 "},
            {{{0, 127, 128}}, 128, "2,0-3,1 "},
            {{{0, 0}, {0, 0}}, 0, "0,0-2,2 "},
            {{{255, 255}}, 256, ""},
            {{{255, 255}}, 0xFFFFFFFFu, ""},
    };
    for (const tRow& r : rows) {
        const tMOXBaseBitmap bitmap = AlphaBitmap(r.Alphas);
        HRGN region = MOXCreateRegionFromAlpha(bitmap, r.Threshold);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(Text(Rects(region)), r.Expected) << "threshold " << r.Threshold;
        DeleteObject(region);
    }
}

TEST(MOXMaskRegionTest, ManyRunsGoThroughSeveralBlocks)
{
    // 5000 runs of one pixel: a block of 4000 rectangles and one of 1000.
    std::vector<zel_uint32> row(10000, 0);
    // The odd pixels stay at 0, below the threshold of 16, and keep neighbouring runs from
    // merging.
    for (std::size_t x = 0; x < row.size(); x += 2)
        row[x] = 255;
    const tMOXBaseBitmap bitmap = AlphaBitmap({row});
    HRGN region = MOXCreateRegionFromAlpha(bitmap, 16);
    ASSERT_NE(region, nullptr);
    const std::vector<RECT> rects = Rects(region);
    ASSERT_EQ(rects.size(), 5000u);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        // Rectangle i starts at x = 2 * i, so the last, 4999, spans 9998 to 9999.
        ASSERT_TRUE(r.left == static_cast<LONG>(2 * i) && r.right == r.left + 1 && r.top == 0 &&
                    r.bottom == 1)
                << "rectangle " << i << ": " << Text({r});
    }
    DeleteObject(region);
}

} // namespace
} // namespace MOXTest
