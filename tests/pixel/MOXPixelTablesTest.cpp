// The shared tables: the listed entries, the opacity-on-opacity tables
// against their single-precision definition computed here, and hashes of
// every table (the same natively and under Wine; pixel_tables.py computes
// them from the definitions).

#include "pixel/MOXPixelTables.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPsBlend.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace MOX;

namespace {

class PixelTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

TEST_F(PixelTables, ListedEntries)
{
    const struct
    {
        const char* Table;
        int Value, Expected;
    } entries[] = {
            // The seven entries that single precision lowers by one.
            {"OO(30, 17)", MOXOpacityOnOpacityTable[30][17], 169},
            {"OO(30, 51)", MOXOpacityOnOpacityTable[30][51], 101},
            {"OO(30, 68)", MOXOpacityOnOpacityTable[30][68], 84},
            {"OO(30, 136)", MOXOpacityOnOpacityTable[30][136], 50},
            {"OO(30, 221)", MOXOpacityOnOpacityTable[30][221], 33},
            {"OO(51, 153)", MOXOpacityOnOpacityTable[51][153], 74},
            {"OO(102, 85)", MOXOpacityOnOpacityTable[102][85], 169},
            {"OO(0, 0)", MOXOpacityOnOpacityTable[0][0], 255},
            {"OO(0, 1)", MOXOpacityOnOpacityTable[0][1], 0},
            {"OO(0, 255)", MOXOpacityOnOpacityTable[0][255], 0},
            {"OO(128, 128)", MOXOpacityOnOpacityTable[128][128], 170},
            {"OO(128, 255)", MOXOpacityOnOpacityTable[128][255], 128},
            {"OO(64, 128)", MOXOpacityOnOpacityTable[64][128], 102},
            {"OO(200, 50)", MOXOpacityOnOpacityTable[200][50], 241},
            {"OO(255, 77)", MOXOpacityOnOpacityTable[255][77], 255},
            {"CA(128, 128)", MOXCombinedAlphaTable[128][128], 192},
            {"CA(0, 0)", MOXCombinedAlphaTable[0][0], 0},
            {"CA(77, 255)", MOXCombinedAlphaTable[77][255], 255},
            // The six of the 65-level table.
            {"OO65(4, 34)", MOXOpacityOnOpacityTable65[4][34], 84},
            {"OO65(4, 68)", MOXOpacityOnOpacityTable65[4][68], 50},
            {"OO65(4, 238)", MOXOpacityOnOpacityTable65[4][238], 16},
            {"OO65(13, 130)", MOXOpacityOnOpacityTable65[13][130], 84},
            {"OO65(24, 136)", MOXOpacityOnOpacityTable65[24][136], 134},
            {"OO65(30, 150)", MOXOpacityOnOpacityTable65[30][150], 152},
            {"OO65(32, 128)", MOXOpacityOnOpacityTable65[32][128], 169},
            {"OO65(64, 9)", MOXOpacityOnOpacityTable65[64][9], 255},
            {"OO65(1, 255)", MOXOpacityOnOpacityTable65[1][255], 3},
            {"OO65(16, 255)", MOXOpacityOnOpacityTable65[16][255], 63},
            {"CA65(64, 0)", MOXCombinedAlphaTable65[64][0], 255},
            {"CA65(32, 0)", MOXCombinedAlphaTable65[32][0], 128},
            {"DIV(128, 64)", MOXDivisionTable[128][64], 127},
            {"DIV(1, 2)", MOXDivisionTable[1][2], 255},
            {"DIV(0, 200)", MOXDivisionTable[0][200], 0},
            {"DIV(255, 255)", MOXDivisionTable[255][255], 255},
    };
    for (const auto& e : entries)
        EXPECT_EQ(e.Value, e.Expected) << e.Table;
    EXPECT_EQ(&MOXDivTable[3][5], &MOXDivisionTable[3][5]);
}

// The definition: a = da/255, b = the source's opacity, d = b/a and
// t = d/((1 - b) + d), each rounded to single precision (the steps inside
// each in double), the entry 255t truncated and capped at 255. Volatile
// stores force each rounding whatever the compiler's own precision.
int OpacityOnOpacity(double b, int da)
{
    if (da == 0) return 255;
    volatile float a = static_cast<float>(da * (1.0 / 255));
    volatile float bf = static_cast<float>(b);
    volatile float d = static_cast<float>(double(bf) / double(a));
    volatile float t = static_cast<float>(double(d) / ((1.0 - double(bf)) + double(d)));
    const int v = static_cast<int>(255 * double(t));
    return v > 255 ? 255 : v;
}

TEST_F(PixelTables, OpacityOnOpacityFollowsItsSinglePrecisionDefinition)
{
    for (int sa = 0; sa < 256; ++sa)
        for (int da = 0; da < 256; ++da)
            ASSERT_EQ(MOXOpacityOnOpacityTable[sa][da], OpacityOnOpacity(sa * (1.0 / 255), da))
                    << sa << ", " << da;
    for (int s = 0; s <= 64; ++s)
        for (int da = 0; da < 256; ++da)
            ASSERT_EQ(MOXOpacityOnOpacityTable65[s][da], OpacityOnOpacity(s / 64.0, da))
                    << s << ", " << da;
}

// Glyph coverage bytes come from font files: any byte must index a row.
TEST_F(PixelTables, RowsPast64Of65LevelTablesRepeatRow64)
{
    static_assert(sizeof MOXOpacityOnOpacityTable65 == 256 * 256);
    static_assert(sizeof MOXCombinedAlphaTable65 == 256 * 256);
    for (int s = 65; s < 256; ++s) {
        for (int da = 0; da < 256; ++da) {
            ASSERT_EQ(MOXOpacityOnOpacityTable65[s][da], MOXOpacityOnOpacityTable65[64][da]);
            ASSERT_EQ(MOXCombinedAlphaTable65[s][da], MOXCombinedAlphaTable65[64][da]);
        }
    }
}

TEST_F(PixelTables, Hashes)
{
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXOpacityOnOpacityTable, sizeof MOXOpacityOnOpacityTable),
              0x6632668D960B08DDull);
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXCombinedAlphaTable, sizeof MOXCombinedAlphaTable),
              0xE65FF6E714740667ull);
    // The 65 rows of the 65-level tables; the rest repeat row 64.
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXOpacityOnOpacityTable65, 65 * 256), 0xA9EFC0EC3B1BFDF6ull);
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXCombinedAlphaTable65, 65 * 256), 0xE2FACBACB97A38ADull);
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXDivisionTable, sizeof MOXDivisionTable),
              0xC4911879C3021D2Dull);
    // The layer blend modes' tables.
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXPsSoftLightTable, 65536), 0x979B0D11A28BF76Full);
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXPsColorDodgeTable, 65536), 0x01CC0FDE7CF723D5ull);
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXPsColorBurnTable, 65536), 0x6957986D39D788D5ull);
    EXPECT_EQ(MOXTest::MOXHashBytes(MOXPsOverlayTable, 65536), 0x29DA04D4980537DBull);
}

} // namespace

TEST(PixelRecipTables, EntriesFollowTheirFormulas)
{
    EXPECT_EQ(MOXRecipTable32[0], 65536u);
    EXPECT_EQ(MOXRecipTable32[255], 257u);
    EXPECT_EQ(MOXRecipTable16[0], 0x7FFF);
    EXPECT_EQ(MOXRecipTable16[1], 0x7FFF);
    EXPECT_EQ(MOXRecipTable16[2], 0x7FFF);
    EXPECT_EQ(MOXRecipTable16[3], 21845);
    for (zel_uint32 k = 1; k < 256; ++k) {
        EXPECT_EQ(MOXRecipTable32[k], 65536u / k) << k;
        EXPECT_EQ(MOXRecipTable16[k], std::min<zel_uint32>(0x7FFF, 65536u / k)) << k;
    }
}
