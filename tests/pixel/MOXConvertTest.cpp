// Row conversions and dithers: the worked values, every routine against a
// model of its formula, the processor dithers against the pattern of the MMX
// versions, and the tables (the levels against their rule and, where the
// compiler has it, against the extended-precision computation they come
// from; hashes the same natively and under Wine: decode_tables.py computes
// them from the definitions).

#include "pixel/MOXConvert.h"
#include "pixel/MOXDither.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "pixel/MOXQIM.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

// The fixture holds no state of its own. It exists to fill the routine slots before the first test
// of the suite runs.
class Convert : public ::testing::Test
{
protected:
    // GoogleTest runs this once for the suite, not before each test, so a test that installs
    // another plan has to put the slots back itself.
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

// ---- Tables ----------------------------------------------------------------------------

// The rule of the levels, restated: floor(v N / 255), one more when the
// fraction exceeds d/16; five steps at threshold 0 raise 51, 102 and 204.
int Level(int v, int n, int d)
{
    // Integer arithmetic keeps the rule exact. For v 128 and n 31 the product is 3968, which is 15
    // * 255 with 143 left over, so the level starts at 15.
    int level = v * n / 255;
    // Both sides are scaled by 16 * 255 to avoid a division. The remainder 143 gives 2288, which
    // exceeds 0 at d 0 (level 16) but not 255 * 14 = 3570 at d 14 (level 15). The comparison is
    // strict, so a zero remainder is not raised at any threshold.
    if ((v * n % 255) * 16 > 255 * d) ++level;
    // These products are whole multiples of 255, so the line above leaves them alone and the raise
    // has to be added: 51 * 5 / 255 is 1 and becomes 2. 153 is whole too but is left out, and
    // stays at 3.
    if (n == 5 && d == 0 && (v == 51 || v == 102 || v == 204)) ++level;
    return level;
}

// Gives the threshold d that Level compares in sixteenths. The matrix holds each of 0 to 15 once,
// so a flat colour is raised on a share of every 4 by 4 block that follows its fraction. Callers
// must reduce r and c to 0 to 3 first.
int D(int r, int c)
{
    static const int matrix[4][4] = {{0, 12, 2, 14}, {8, 4, 10, 6}, {3, 15, 1, 13}, {11, 7, 9, 5}};
    return matrix[r][c];
}

TEST_F(Convert, DitherTablesFollowTheirRule)
{
    // The table has eight rows, but the rule has period 4, so rows 4 to 7 repeat rows 0 to 3. A
    // group of four that runs past the end of row 3 can therefore read on into row 4, as
    // MMXPattern does.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c)
            for (int v = 0; v < 256; ++v) {
                // Plane 0 holds the 31-step levels, used for red and blue and also for green in
                // the 555 format.
                ASSERT_EQ(MOXDitherLevels16[r][c][0][v], Level(v, 31, D(r % 4, c)));
                // Plane 1 holds the 63-step green levels of the 565 format. The remainders by 2
                // confine its thresholds to the upper left corner of the matrix, 0, 12, 8 and 4:
                // entry (0, 0) takes D(1, 1) = 4.
                ASSERT_EQ(MOXDitherLevels16[r][c][1][v], Level(v, 63, D((r + 1) % 2, (c + 1) % 2)));
            }
    // The first index q is the row phase and p the column phase, as EightBitDither reads them. D
    // gets them swapped for blue, so the blue pattern is the transpose of the matrix.
    for (int q = 0; q < 4; ++q)
        for (int p = 0; p < 4; ++p)
            for (int v = 0; v < 256; ++v) {
                // The entries are already multiplied by their place in the palette index. Red has
                // 6 levels with weight 1, green 7 levels with weight 6 and blue 6 levels with
                // weight 42, so three lookups add up to an index from 0 to 251.
                ASSERT_EQ(MOXDither8BlueTable[q][p][v], Level(v, 5, D(p, q)) * 42);
                // The row of the matrix is p unreduced while the column is limited to 0 or 1, so
                // green uses the left half of the matrix, eight thresholds in all.
                ASSERT_EQ(MOXDither8GreenTable[q][p][v], Level(v, 6, D(p, (q + 1) % 2)) * 6);
                // Both indexes are reduced by 2 here, so red takes its thresholds from the same
                // four corner entries as the 565 green.
                ASSERT_EQ(MOXDither8RedTable[q][p][v], Level(v, 5, D((p + 1) % 2, (q + 1) % 2)));
            }
    // 51 is one of the raised values: level 2 instead of 1, and 2 * 42 = 84. The next two are
    // levels 3 and 5 in the same way.
    EXPECT_EQ(MOXDither8BlueTable[0][0][51], 84);
    EXPECT_EQ(MOXDither8BlueTable[0][0][102], 126);
    EXPECT_EQ(MOXDither8BlueTable[0][0][204], 210);
    EXPECT_EQ(MOXDither8BlueTable[0][0][153], 126); // 153 * 5 / 255 = 3 exactly: no raise
    EXPECT_EQ(MOXDitherLevels16[0][0][0][128], 16);
    const zel_uint8 greens[] = {0, 42, 85, 127, 170, 212, 255};
    // Index g * 6 is green level g with blue and red at level 0. The expected values are g * 255 /
    // 6 rounded down: 42.5 gives 42 and 212.5 gives 212.
    for (int g = 0; g < 7; ++g)
        EXPECT_EQ(MOXDitherPalette.Green[g * 6], greens[g]);
    // 251 is 5 * 42 + 6 * 6 + 5, the top level of the three channels together, so it has to be
    // white.
    EXPECT_EQ(MOXDitherPalette.Blue[251], 255);
    EXPECT_EQ(MOXDitherPalette.Green[251], 255);
    EXPECT_EQ(MOXDitherPalette.Red[251], 255);
    // No sum of the three tables reaches these four indexes. Joining the channels with OR gives 0
    // just when each of them is 0.
    for (int i = 252; i < 256; ++i)
        EXPECT_EQ(MOXDitherPalette.Blue[i] | MOXDitherPalette.Green[i] | MOXDitherPalette.Red[i],
                  0);
}

// The definition the levels come from: v times 1/255 held as a double, times
// N in extended precision, truncated. Only where long double is the x87
// format (native x86-64 Linux, MinGW).
TEST_F(Convert, DitherLevelsMatchTheExtendedPrecisionComputation)
{
    // A 64-bit significand marks the x87 format. With a narrower or wider long double the products
    // round differently, and the raised values of Level could not be expected to come out.
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "long double is not the extended format here";
    // The step counts are those used by the tables: 31 and 63 for the 16-bit formats, 5 and 6 for
    // the palette.
    for (int n : {31, 63, 5, 6}) {
        for (int d = 0; d < 16; ++d) {
            for (int v = 0; v < 256; ++v) {
                // volatile forces the product to be stored as a double. Without it a compiler may
                // keep extra precision or fold the two multiplications, and the small rounding
                // errors that decide the exact multiples would be lost.
                volatile double scaled = v * (1.0 / 255);
                volatile long double x = static_cast<long double>(scaled) * n;
                // The conversion to int cuts off the fraction, which for these values of zero or
                // more is the same as rounding down.
                const long double whole = static_cast<long double>(static_cast<int>(x));
                // d / 16 is exact in binary, so the rounding error in the comparison comes from x
                // alone. An x a hair above a whole number is raised at d 0, which is where the
                // extra step of Level for 51, 102 and 204 comes from.
                const int level = static_cast<int>(whole) + (x - whole > d / 16.0L ? 1 : 0);
                ASSERT_EQ(Level(v, n, d), level) << "v " << v << ", N " << n << ", d " << d;
            }
        }
    }
}

// Little-endian bytes of wider entries, as the script packs them.
template <class T, size_t N>
std::uint64_t HashLE(const T (&table)[N])
{
    // The bytes are taken out by shifting, low byte first, so the hash does not depend on the byte
    // order of the machine running the test.
    std::vector<std::uint8_t> bytes;
    for (T v : table)
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(static_cast<std::uint8_t>(std::uint64_t(v) >> (8 * i)));
    return MOXHashBytes(bytes.data(), bytes.size());
}

// A hash tells that a table changed but not where. For the dither levels,
// DitherTablesFollowTheirRule reports the first entry that differs.
TEST_F(Convert, TableHashes)
{
    EXPECT_EQ(MOXHashBytes(MOXDitherLevels16, sizeof MOXDitherLevels16), 0x4B46B03A3A567D51ull);
    EXPECT_EQ(MOXHashBytes(MOXDither8BlueTable, sizeof MOXDither8BlueTable), 0xDCA6466696523E59ull);
    EXPECT_EQ(MOXHashBytes(MOXDither8GreenTable, sizeof MOXDither8GreenTable),
              0xB02188EB9DAA6625ull);
    EXPECT_EQ(MOXHashBytes(MOXDither8RedTable, sizeof MOXDither8RedTable), 0xC0B084028764A9FDull);
    EXPECT_EQ(MOXHashBytes(&MOXDitherPalette, sizeof MOXDitherPalette), 0xFDED0872F68DB49Bull);
    EXPECT_EQ(MOXHashBytes(MOXQIM6BitPositionTable, sizeof MOXQIM6BitPositionTable),
              0x25031EC6E4E40329ull);
    EXPECT_EQ(MOXHashBytes(MOXQIM6GolombKTable, sizeof MOXQIM6GolombKTable), 0x50B2679DFFD6F925ull);
    // The last three tables go through HashLE because their entries are wider than a byte. The
    // ones above are hashed as they lie in memory.
    EXPECT_EQ(HashLE(MOXQIM6LowBitMasks), 0x0D70557D13F788EDull);
    EXPECT_EQ(HashLE(MOXRecipTable32), 0xA698D69657A84D85ull);
    EXPECT_EQ(HashLE(MOXRecipTable16), 0x3021A4616F8F08A3ull);
}

// ---- Conversions ----------------------------------------------------------------------------

// A conversion over raw rows: destination, source, length, palette.
using tConversionCall = std::function<void(void*, const void*, zel_int, const zel_uint32*)>;

// One entry pairs a routine with a model that computes a single destination pixel from the raw
// source row. EveryConversionFollowsItsFormula needs nothing else to test it, so a new conversion
// is added by adding an entry to Conversions.
struct tConversion
{
    std::string Name;
    tConversionCall Call;
    zel_int MaxLen;    // rows up to this length
    size_t DestSize;   // bytes a pixel
    size_t SourceSize; // bytes a pixel as the harness allocates them (enough for packed rows)
    // The expected value of destination pixel x.
    std::function<zel_uint32(const zel_uint8* src, zel_int x, const zel_uint32* palette)> Model;
};

// Wraps a routine without a palette in the common signature and drops the palette argument. The
// void pointers are cast back to the types deduced from the routine, so the sizes in the entry
// must agree with them.
template <class tDest, class tSrc>
tConversionCall Plain(void (*routine)(tDest*, const tSrc*, zel_int))
{
    return [routine](void* d, const void* s, zel_int len, const zel_uint32*) {
        routine(static_cast<tDest*>(d), static_cast<const tSrc*>(s), len);
    };
}

// The same for routines that take a palette. Their source type is fixed to bytes, since packed
// 1-bit, 4-bit and 8-bit rows are all addressed that way.
template <class tDest>
tConversionCall WithPalette(void (*routine)(tDest*, const zel_uint8*, zel_int, const zel_uint32*))
{
    return [routine](void* d, const void* s, zel_int len, const zel_uint32* palette) {
        routine(static_cast<tDest*>(d), static_cast<const zel_uint8*>(s), len, palette);
    };
}

// Pixels run from the high bit down: pixel 0 is bit 7 of byte 0 and pixel 9 is bit 6 of byte 1.
zel_uint32 BitAt(const zel_uint8* s, zel_int x)
{
    return (s[x / 8] >> (7 - x % 8)) & 1;
}
// The even pixel of a pair is the high nibble: pixel 4 is the high half of byte 2 and pixel 5 the
// low half.
zel_uint32 NibbleAt(const zel_uint8* s, zel_int x)
{
    return x % 2 ? s[x / 2] & 15 : s[x / 2] >> 4;
}
// memcpy makes the read valid at any alignment of the row and keeps it clear of the aliasing
// rules.
zel_uint32 Word(const zel_uint8* s, zel_int x)
{
    zel_uint32 w;
    std::memcpy(&w, s + 4 * x, 4);
    return w;
}
// The weights add up to 256, so a pixel with three equal channels keeps its value exactly, and
// white stays 255. The shift rounds down.
zel_uint32 Grey(int b, int g, int r)
{
    return (b * 19 + g * 183 + r * 54) >> 8;
}
// Repeating the top bits in the low ones spreads 0 to 31 over the full range: 31 gives 248 + 7 =
// 255 and 16 gives 128 + 4 = 132.
zel_uint32 Widen(int x5)
{
    return (x5 << 3) + (x5 >> 2);
}
// Divides the colour by its alpha, rounding down. The test for alpha 0 avoids a division by zero
// and turns the whole pixel into 0. The clamp is needed for colours larger than their alpha: 0x90
// at alpha 0x80 would give 286.
zel_uint32 Unpremultiply(zel_uint32 p)
{
    const int a = Channel(p, 3);
    auto c = [a](int v) { return a == 0 ? 0 : std::min(255, v * 255 / a); };
    return Pixel(a, c(Channel(p, 2)), c(Channel(p, 1)), c(Channel(p, 0)));
}

std::vector<tConversion> Conversions()
{
    std::vector<tConversion> list = {
            {"MOXBLExpand1BitTo8BitPal", WithPalette(MOXBLExpand1BitTo8BitPal_portable), 24, 1, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32* pal) {
                 return pal[BitAt(s, x)] & 0xFF;
             }},
            {"MOXBLExpand1BitTo8Bit", Plain(MOXBLExpand1BitTo8Bit_portable), 24, 1, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) { return BitAt(s, x); }},
            {"MOXBLExpand1BitTo32BitPal", WithPalette(MOXBLExpand1BitTo32BitPal_portable), 24, 4, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32* pal) { return pal[BitAt(s, x)]; }},
            {"MOXBLExpand4BitTo8BitPal", WithPalette(MOXBLExpand4BitTo8BitPal_portable), 24, 1, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32* pal) {
                 return pal[NibbleAt(s, x)] & 0xFF;
             }},
            {"MOXBLExpand4BitTo8Bit", Plain(MOXBLExpand4BitTo8Bit_portable), 24, 1, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) { return NibbleAt(s, x); }},
            {"MOXBLExpand4BitTo32BitPal", WithPalette(MOXBLExpand4BitTo32BitPal_portable), 24, 4, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32* pal) {
                 return pal[NibbleAt(s, x)];
             }},
            {"MOXBLExpand8BitTo8BitPal", WithPalette(MOXBLExpand8BitTo8BitPal_portable), 24, 1, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32* pal) { return pal[s[x]] & 0xFF; }},
            {"MOXBLExpand8BitTo32BitPal", WithPalette(MOXBLExpand8BitTo32BitPal_portable), 24, 4, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32* pal) { return pal[s[x]]; }},
            {"MOXExpand8BitTo32BitGray", Plain(MOXExpand8BitTo32BitGray_portable), 24, 4, 1,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) {
                 return Pixel(255, s[x], s[x], s[x]);
             }},
            {"MOXBLConvert15BitTo8Bit", Plain(MOXBLConvert15BitTo8Bit_portable), 24, 1, 2,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) {
                 const int w = s[2 * x] | (s[2 * x + 1] << 8);
                 // The weights include the widening from 5 to 8 bits. They add up to 270336, and
                 // 31 times that shifted right by 15 is 255, so white reaches the top of the
                 // range. The masks drop bit 15 of the word.
                 return zel_uint32(
                         ((w >> 10 & 31) * 0xE000 + (w >> 5 & 31) * 0x2EC00 + (w & 31) * 0x5400) >>
                         15);
             }},
            {"MOXBLConvert15BitTo32Bit", Plain(MOXBLConvert15BitTo32Bit_portable), 24, 4, 2,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) {
                 const int w = s[2 * x] | (s[2 * x + 1] << 8);
                 return Pixel(255, Widen(w >> 10 & 31), Widen(w >> 5 & 31), Widen(w & 31));
             }},
            {"MOXBLConvert24BitTo8Bit", Plain(MOXBLConvert24BitTo8Bit_portable), 24, 1, 4,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) {
                 return Grey(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
             }},
            {"MOXBLConvert32BitTo8Bit", Plain(MOXBLConvert32BitTo8Bit_portable), 24, 1, 4,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) {
                 return Grey(s[4 * x], s[4 * x + 1], s[4 * x + 2]);
             }},
            {"MOXBLConvert32BitTo32Bit_NoneAlpha",
             Plain(MOXBLConvert32BitTo32Bit_NoneAlpha_portable), 24, 4, 4,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) {
                 return Word(s, x) | 0xFF000000;
             }},
            {"MOXBLConvert32BitTo32Bit_MulAddAlpha",
             Plain(MOXBLConvert32BitTo32Bit_MulAddAlpha_portable), 24, 4, 4,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) { return Word(s, x); }},
            {"MOXBLConvert32BitTo32Bit_AddAlpha", Plain(MOXBLConvert32BitTo32Bit_AddAlpha_portable),
             24, 4, 4,
             [](const zel_uint8* s, zel_int x, const zel_uint32*) {
                 return Unpremultiply(Word(s, x));
             }},
    };
    // Shared by the portable routine and the processor versions, which must agree byte for byte.
    // The source holds blue, green and red in that order, and the alpha is filled with 255.
    auto to32 = [](const zel_uint8* s, zel_int x, const zel_uint32*) {
        return Pixel(255, s[3 * x + 2], s[3 * x + 1], s[3 * x]);
    };
    list.push_back(
            {"MOXBLConvert24BitTo32Bit", Plain(MOXBLConvert24BitTo32Bit_portable), 24, 4, 4, to32});
    for (const tMOXPixelVersion& v : MOXPixelVersions()) {
        // Versions of either 24-bit slot are taken, since both convert by the same formula.
        if (v.Slot != tMOXPixelSlotId::MOXBLConvert24BitTo32Bit &&
            v.Slot != tMOXPixelSlotId::MOXConvert24BitTo32Bit)
            continue;
        // These run on rows of up to 40 pixels, against 24 for the portable routines.
        for (const tImplementation& impl : MOXImplementationsOf(v))
            list.push_back({impl.Label,
                            Plain(MOXRoutineAs<void (*)(zel_uint32*, const zel_uint8*, zel_int)>(
                                    impl.Routine)),
                            40, 4, 4, to32});
    }
    return list;
}

TEST_F(Convert, EveryConversionFollowsItsFormula)
{
    // The fixed seed gives the same palette in every run, so a failure can be repeated. The
    // entries have random high bytes too, which shows whether a routine keeps the palette's alpha.
    std::mt19937 rng(21);
    std::vector<zel_uint32> palette(256);
    for (zel_uint32& p : palette)
        p = rng();
    for (const tConversion& conversion : Conversions()) {
        tDifferential check;
        check.Name = conversion.Name;
        // Row 0 is the destination and row 1 the source. Run and Model below rely on this order.
        check.Rows = {{conversion.DestSize, true}, {conversion.SourceSize, false}};
        check.MaxLen = conversion.MaxLen;
        // The lambdas take a copy of the entry. The palette is captured as a bare pointer, which
        // is valid because the vector outlives the loop.
        const tConversion c = conversion;
        const zel_uint32* pal = palette.data();
        check.Run = [c, pal](const tRowCase& r) {
            c.Call(r.Row<zel_uint8>(0), r.Row<zel_uint8>(1), r.Len, pal);
        };
        check.Model = [c, pal](const tRowCase& r) {
            zel_uint8* dest = r.Row<zel_uint8>(0);
            for (zel_int x = 0; x < r.Len; ++x) {
                const zel_uint32 v = c.Model(r.Row<zel_uint8>(1), x, pal);
                // Copies the low DestSize bytes of the model's value, which on a little-endian
                // machine are the low byte for 8-bit rows and the whole word for 32-bit ones.
                std::memcpy(dest + x * c.DestSize, &v, c.DestSize);
            }
        };
        MOXCheckDifferential(check);
    }
}

TEST_F(Convert, WorkedValues)
{
    // A 1-bit row of 10 pixels: pixels 8 and 9 are bits 7 and 6 of byte 1.
    const zel_uint8 bits[] = {0x00, 0x80};
    zel_uint8 ten[10];
    MOXBLExpand1BitTo8Bit_portable(ten, bits, 10);
    EXPECT_EQ(ten[8], 1);
    EXPECT_EQ(ten[9], 0);
    // A 4-bit row of 5 pixels: pixel 4 is the high nibble of byte 2.
    const zel_uint8 nibbles[] = {0x12, 0x34, 0x5F};
    zel_uint32 pal[16];
    // The low byte of entry i is i, so the 8-bit palette routine should give back the nibble
    // itself, while the 32-bit one must return 0xAB050505 for nibble 5.
    for (int i = 0; i < 16; ++i)
        pal[i] = 0xAB000000 + i * 0x10101;
    zel_uint8 five[5];
    zel_uint32 five32[5];
    MOXBLExpand4BitTo8Bit_portable(five, nibbles, 5);
    EXPECT_EQ(five[4], 5);
    MOXBLExpand4BitTo8BitPal_portable(five, nibbles, 5, pal);
    EXPECT_EQ(five[4], 5);
    MOXBLExpand4BitTo32BitPal_portable(five32, nibbles, 5, pal);
    EXPECT_EQ(five32[4], pal[5]);
    // 15-bit fields 31, 16 and 1; white to grey.
    const zel_uint16 fifteen[] = {zel_uint16(31 << 10 | 16 << 5 | 1), 0x7FFF};
    zel_uint32 wide[2];
    zel_uint8 grey[2];
    MOXBLConvert15BitTo32Bit_portable(wide, fifteen, 2);
    // Field 31 widens to 0xFF, 16 to 0x84 and 1 to 0x08, in the order red, green, blue below an
    // alpha of 0xFF.
    EXPECT_EQ(wide[0], 0xFFFF8408u);
    MOXBLConvert15BitTo8Bit_portable(grey, fifteen + 1, 1);
    EXPECT_EQ(grey[0], 255);
    // The grey of pure red, green and blue.
    const zel_uint8 rgb[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    zel_uint8 greys[3];
    MOXBLConvert24BitTo8Bit_portable(greys, rgb, 3);
    // 255 * 54 = 13770, shifted right by 8, is 53. Green is 46665 >> 8 = 182 and blue 4845 >> 8 =
    // 18. Rounded down separately, they add up to 253 and not 255.
    EXPECT_EQ(greys[0], 53);
    EXPECT_EQ(greys[1], 182);
    EXPECT_EQ(greys[2], 18);
    // Premultiplied to plain alpha.
    const zel_uint32 premultiplied[] = {0x00FFFFFF, 0x80404040, 0x80FF9000};
    zel_uint32 plain[3];
    MOXBLConvert32BitTo32Bit_AddAlpha_portable(plain, premultiplied, 3);
    // With alpha 0 the white colour bits have to go as well. The next pixel gives 64 * 255 / 128 =
    // 127, and the last one has red and green clamped to 255.
    EXPECT_EQ(plain[0], 0u);
    EXPECT_EQ(plain[1], 0x807F7F7Fu);
    EXPECT_EQ(plain[2], 0x80FFFF00u);
}

TEST_F(Convert, BothTwentyFourBitSlotsHoldOneRoutine)
{
    for (zel_uint32 word : {0u, 0x00820000u, 0x01DB0026u}) {
        // Starting from the initial slots each time keeps one word's plan from showing through in
        // the next.
        MOXInitPixelRoutines();
        MOXInstallPixelPlan(MOXPlanPixelInstallation(word), false);
        // The casts bring both slots to one pointer type for the comparison.
        EXPECT_EQ(reinterpret_cast<tMOXAnyRoutine>(MOXBLConvert24BitTo32Bit),
                  reinterpret_cast<tMOXAnyRoutine>(MOXConvert24BitTo32Bit));
    }
    // Puts the slots back for the tests that run later in the same process. The checks above are
    // EXPECT, so a failure still reaches this line.
    MOXInitPixelRoutines();
}

// ---- Dithers -----------------------------------------------------------------------------

using tDither16 = void (*)(zel_uint16*, const zel_uint32*, zel_int, zel_int, zel_int);

// The 16-bit dither of one pixel from entry (r, c) of the levels table.
zel_uint16 Dithered(zel_uint32 p, int r, int c, bool is565)
{
    // Red and blue read plane 0. Green reads plane 1 with a shift of 5 below red at 11 for 565, or
    // plane 0 below red at 10 for 555. Alpha plays no part.
    const auto& e = MOXDitherLevels16[r][c];
    const int red = e[0][Channel(p, 2)], blue = e[0][Channel(p, 0)];
    return is565 ? zel_uint16(red << 11 | e[1][Channel(p, 1)] << 5 | blue)
                 : zel_uint16(red << 10 | e[0][Channel(p, 1)] << 5 | blue);
}

// The pattern of the portable versions: row y & 3, column (x + k) & 3.
void PortablePattern(zel_uint16* dest, const zel_uint32* src, int len, int x, int y, bool is565)
{
    // The mask also works for negative phases, where -1 & 3 is 3. A remainder would give -1 and
    // index outside the table.
    for (int k = 0; k < len; ++k)
        dest[k] = Dithered(src[k], y & 3, (x + k) & 3, is565);
}

// The pattern of the MMX versions: groups of four from column x & 3 on,
// running into the next row past column 3; the rest as the portable one.
void MMXPattern(zel_uint16* dest, const zel_uint32* src, int len, int x, int y, bool is565)
{
    int k = 0;
    for (; len - k >= 4; k += 4)
        for (int j = 0; j < 4; ++j) {
            // Counts through the table as one line of entries. At x 2 and y 0 the group takes
            // entries 2, 3, 4 and 5, that is columns 2 and 3 of row 0, then 0 and 1 of row 1. The
            // largest value is 18, in row 4.
            const int flat = (y & 3) * 4 + (x & 3) + j;
            dest[k + j] = Dithered(src[k + j], flat / 4, flat % 4, is565);
        }
    // k is a multiple of 4 here, so x + k has the same phase as x. Six pixels at phase 2 end with
    // two that use columns 2 and 3 of the row itself.
    PortablePattern(dest + k, src + k, len - k, x + k, y, is565);
}

// The MMX flag chooses the model for the routine: set, groups of four follow MMXPattern; clear,
// each pixel follows PortablePattern.
struct tDitherVersion
{
    std::string Name;
    tDither16 Routine;
    bool Is565;
    bool MMX;
};

std::vector<tDitherVersion> DitherVersions()
{
    std::vector<tDitherVersion> list = {
            {"MOXDither32BitTo16Bit565", MOXDither32BitTo16Bit565_portable, true, false},
            {"MOXDither32BitTo16Bit555", MOXDither32BitTo16Bit555_portable, false, false}};
    for (const tMOXPixelVersion& v : MOXPixelVersions()) {
        const bool is565 = v.Slot == tMOXPixelSlotId::MOXDither32BitTo16Bit565;
        // Slots other than the two 16-bit dithers have different signatures, and casting their
        // routines to tDither16 would make the call undefined.
        if (!is565 && v.Slot != tMOXPixelSlotId::MOXDither32BitTo16Bit555) continue;
        for (const tImplementation& impl : MOXImplementationsOf(v))
            list.push_back({impl.Label, MOXRoutineAs<tDither16>(impl.Routine), is565, true});
    }
    return list;
}

TEST_F(Convert, DithersFollowTheirPatterns)
{
    for (const tDitherVersion& v : DitherVersions()) {
        tDifferential check;
        check.Name = v.Name;
        // 21 pixels make five groups of four and one left over, so the shorter lengths cover the
        // remainders 0 to 3 as well.
        check.MaxLen = 21;
        check.Rows = {{2, true}, {4, false}};
        // Each case at its own phases: horizontal -8 to 8 (Opa), vertical
        // -2 to 7 (Value).
        check.Fill = [](tRowCase& c, tPixelRandom& rng) {
            for (zel_int k = 0; k < c.Len; ++k)
                c.Row<zel_uint32>(1)[k] = rng.Pixel(c.Mix);
            // The dithers have no opacity or fill value, so these two fields of the case carry the
            // phases. Value is unsigned: -2 is stored as 0xFFFFFFFE and cast back to zel_int where
            // it is used.
            c.Opa = rng.Below(17) - 8;
            c.Value = zel_uint32(rng.Below(10) - 2);
        };
        const tDitherVersion d = v;
        check.Run = [d](const tRowCase& c) {
            d.Routine(c.Row<zel_uint16>(0), c.Row<zel_uint32>(1), c.Len, c.Opa, zel_int(c.Value));
        };
        // The model has to be called with the same two phases as Run, or the patterns would be
        // compared out of step.
        check.Model = [d](const tRowCase& c) {
            (d.MMX ? MMXPattern : PortablePattern)(c.Row<zel_uint16>(0), c.Row<zel_uint32>(1),
                                                   c.Len, c.Opa, zel_int(c.Value), d.Is565);
        };
        MOXCheckDifferential(check);
    }
}

TEST_F(Convert, DitherWorkedValues)
{
    for (const tDitherVersion& v : DitherVersions()) {
        SCOPED_TRACE(v.Name);
        // At 255 and 0 the product leaves no remainder, so no threshold can change the level and
        // both rows must come out flat. Nine pixels cover two groups of four and one single pixel.
        std::vector<zel_uint32> white(9, 0xFFFFFFFF), black(9, 0xFF000000);
        std::vector<zel_uint16> out(9);
        for (int x = -3; x < 5; ++x)
            for (int y = 0; y < 4; ++y) {
                v.Routine(out.data(), white.data(), 9, x, y);
                EXPECT_EQ(out, std::vector<zel_uint16>(9, v.Is565 ? 0xFFFF : 0x7FFF));
                v.Routine(out.data(), black.data(), 9, x, y);
                EXPECT_EQ(out, std::vector<zel_uint16>(9, 0));
            }
        // 0x808080 at (0, 0): blue 128 * 31 / 255 = 15.56, above 0: 16.
        const zel_uint32 grey = 0x808080;
        v.Routine(out.data(), &grey, 1, 0, 0);
        // The low five bits are blue in both formats, so one check serves 565 and 555.
        EXPECT_EQ(out[0] & 31, 16);
    }
    // The phase -1 takes column 3: its threshold 14/16 keeps 0x808080's 15.
    const zel_uint32 grey = 0x808080;
    zel_uint16 one;
    MOXDither32BitTo16Bit565_portable(&one, &grey, 1, -1, 0);
    // 128 * 31 leaves a remainder of 143, and 143 * 16 = 2288 does not exceed 255 * 14 = 3570, so
    // the level stays 15.
    EXPECT_EQ(one & 31, MOXDitherLevels16[0][3][0][128]);
    EXPECT_EQ(one & 31, 15);
}

TEST_F(Convert, ProcessorDithersDifferOnlyWhereGroupsRunIntoTheNextRow)
{
    for (const tDitherVersion& v : DitherVersions()) {
        if (!v.MMX || !v.Is565) continue;
        // Phase 2, eight pixels: 2, 3, 6 and 7 use row r + 1, columns 0 and
        // 1; 0, 1, 4 and 5 row r, columns 2 and 3.
        std::vector<zel_uint32> src(8);
        std::mt19937 rng(4);
        for (zel_uint32& p : src)
            p = rng();
        for (int r = 0; r < 4; ++r) {
            std::vector<zel_uint16> out(8);
            v.Routine(out.data(), src.data(), 8, 2, r);
            // At r 3 the second half of a group reads row 4 of the table, which repeats row 0. The
            // second group starts again at row r, column 2, and does not go on from where the
            // first one ended.
            const int rows[] = {r, r, r + 1, r + 1, r, r, r + 1, r + 1};
            const int columns[] = {2, 3, 0, 1, 2, 3, 0, 1};
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(out[k], Dithered(src[k], rows[k], columns[k], true)) << k;
        }
        // At phases that are multiples of 4 both versions agree.
        for (int x : {-8, -4, 0, 4, 8}) {
            // 37 pixels are nine groups and one left over. With the phase at column 0 a group ends
            // at column 3 and never leaves its row, which is why the portable result must match.
            std::vector<zel_uint32> row(37);
            for (zel_uint32& p : row)
                p = rng();
            std::vector<zel_uint16> a(37), b(37);
            v.Routine(a.data(), row.data(), 37, x, 3);
            MOXDither32BitTo16Bit565_portable(b.data(), row.data(), 37, x, 3);
            EXPECT_EQ(a, b) << x;
        }
    }
}

TEST_F(Convert, EightBitDither)
{
    const zel_uint32 pixels[] = {0xFFFFFFFF, 0xFF000000};
    zel_uint8 out[2];
    for (int y = -1; y < 4; ++y)
        for (int x = -2; x < 4; ++x) {
            MOXDither32BitTo8Bit_portable(out, pixels, 2, x, y);
            // White sums to 5 * 42 + 6 * 6 + 5 = 251 at any phase, because a full channel has no
            // fraction to raise.
            EXPECT_EQ(out[0], 251);
            EXPECT_EQ(out[1], 0);
        }
    // Index = blue + green + red entries of the tables at (y & 3, (x + k) & 3).
    std::mt19937 rng(8);
    std::vector<zel_uint32> row(29);
    for (zel_uint32& p : row)
        p = rng();
    std::vector<zel_uint8> indexes(29);
    // Phases outside 0 to 3 on purpose: row 6 & 3 is 2, and column -3 & 3 is 1 for the first
    // pixel.
    MOXDither32BitTo8Bit_portable(indexes.data(), row.data(), 29, -3, 6);
    for (int k = 0; k < 29; ++k) {
        const int p = (k - 3) & 3;
        EXPECT_EQ(indexes[k], MOXDither8BlueTable[2][p][Channel(row[k], 0)] +
                                      MOXDither8GreenTable[2][p][Channel(row[k], 1)] +
                                      MOXDither8RedTable[2][p][Channel(row[k], 2)]);
    }
}

// Nothing is compared here. The buffers are sized to the row so that an access past either end
// falls outside the allocation, which the sanitizer reports.
TEST_F(Convert, ProcessorVersionsReadAndWriteNothingBeyondTheRow)
{
    std::mt19937 rng(12);
    for (zel_int len = 1; len <= 40; ++len) {
        // Exact allocations: the address sanitizer sees any access beyond.
        std::vector<zel_uint8> rgb(3 * len);
        std::vector<zel_uint32> pixels(len), converted(len);
        std::vector<zel_uint16> dithered(len);
        for (zel_uint8& b : rgb)
            b = zel_uint8(rng());
        for (zel_uint32& p : pixels)
            p = rng();
        for (const tMOXPixelVersion& v : MOXPixelVersions()) {
            if (v.Slot == tMOXPixelSlotId::MOXBLConvert24BitTo32Bit)
                MOXRoutineAs<void (*)(zel_uint32*, const zel_uint8*, zel_int)>(v.Routine)(
                        converted.data(), rgb.data(), len);
            // Phase 1 makes each group of four take its last entry from the next table row.
            if (v.Slot == tMOXPixelSlotId::MOXDither32BitTo16Bit565 ||
                v.Slot == tMOXPixelSlotId::MOXDither32BitTo16Bit555)
                MOXRoutineAs<tDither16>(v.Routine)(dithered.data(), pixels.data(), len, 1, 1);
        }
    }
}

} // namespace
