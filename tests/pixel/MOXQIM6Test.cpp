// QIM6: the tables, the Golomb decoders (every version, slot and bounded
// forms) on streams of a test encoder and on hand-written ones, the line
// decoders against a per-byte reference, whole images through the bounded
// forms, and corrupt input staying inside its buffers.

#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXQIM.h"
#include "tests/common/MoxTestData.h"
#include "tests/pixel/MOXPixelHarness.h"
#include "tests/pixel/MOXQIMCoders.h"
#include "tests/pixel/MOXQIMFuzzers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

// SetUpTestSuite runs once before the first of these tests, so the routine slots are filled before
// they are used. A test that installs another plan has to set them back itself.
class QIM6 : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

TEST_F(QIM6, Tables)
{
    // The entries checked here are the place of the lowest set bit counted from 1, and 0 when no
    // bit is set: 0x0C0 has bits 6 and 7 set and gives 7, and 0xFFF gives 1.
    EXPECT_EQ(MOXQIM6BitPositionTable[0], 0);
    EXPECT_EQ(MOXQIM6BitPositionTable[1], 1);
    EXPECT_EQ(MOXQIM6BitPositionTable[2], 2);
    EXPECT_EQ(MOXQIM6BitPositionTable[0x800], 12);
    EXPECT_EQ(MOXQIM6BitPositionTable[0xFFF], 1);
    EXPECT_EQ(MOXQIM6BitPositionTable[0x0C0], 7);
    // Each column: its counts, k = 0 to 8, filling all 1024 rows.
    for (int n = 0; n < 4; ++n) {
        // row runs on from one k to the next, so the nine counts lie end to end and k never falls
        // on the way down a column. The final check makes sure that they neither leave rows over
        // nor run past 1024.
        int row = 0;
        for (int k = 0; k <= 8; ++k)
            for (int c = 0; c < MOXQIM6GolombKCounts[n][k]; ++c, ++row)
                ASSERT_EQ(MOXQIM6GolombKTable[row][n], k) << "row " << row << ", column " << n;
        EXPECT_EQ(row, 1024);
    }
    EXPECT_EQ(MOXQIM6GolombKTable[2][3], 1);
    EXPECT_EQ(MOXQIM6GolombKTable[1023][0], 8);
    EXPECT_EQ(MOXQIM6LowBitMasks[0], 0u);
    EXPECT_EQ(MOXQIM6LowBitMasks[5], 31u);
    EXPECT_EQ(MOXQIM6LowBitMasks[31], 0x7FFFFFFFu);
    // The mask of all 32 bits needs its own entry, as shifting a 32-bit value by 32 is undefined.
    EXPECT_EQ(MOXQIM6LowBitMasks[32], 0xFFFFFFFFu);
}

// ---- Golomb decoders --------------------------------------------------------------------

using tGolombSlot = void (*)(zel_int8*, zel_int, zel_uint8*);

// The values pointer addresses one byte of a band's first word, and successive values go four
// bytes apart. Slot is not told the stream's size; Bounded is, and reports a status.
struct tGolombVersion
{
    std::string Name;
    bool First; // ForFirst: whole words
    tGolombSlot Slot;
    tMOXQIM6GolombBoundedRoutine Bounded;
};

std::vector<tGolombVersion> GolombVersions()
{
    std::vector<tGolombVersion> versions;
    auto add = [&](const std::string& name, bool first, tMOXAnyRoutine routine) {
        versions.push_back(
                {name, first, MOXRoutineAs<tGolombSlot>(routine), MOXQIM6BoundedGolombOf(routine)});
        EXPECT_NE(versions.back().Bounded, nullptr) << name;
    };
    add("ForFirst portable", true,
        reinterpret_cast<tMOXAnyRoutine>(MOXQIM6DecodeGolombValuesForFirst_portable));
    add("Values portable", false,
        reinterpret_cast<tMOXAnyRoutine>(MOXQIM6DecodeGolombValues_portable));
    for (const tMOXPixelVersion& v : MOXPixelVersions()) {
        if (v.Slot == tMOXPixelSlotId::MOXQIM6DecodeGolombValuesForFirst)
            add(v.Name, true, v.Routine);
        if (v.Slot == tMOXPixelSlotId::MOXQIM6DecodeGolombValues) add(v.Name, false, v.Routine);
    }
    return versions;
}

// Marks bytes that a decoder should not touch. The values decoder writes one byte of each word and
// leaves the other three as they are; the ForFirst decoder writes whole words and so has to
// replace this mark with zeros.
constexpr zel_uint8 kFill = 0xAA;

// What a decoder leaves in a band buffer filled with kFill: the values in
// byte c of each word (ForFirst: byte 0, the rest cleared).
std::vector<zel_uint8> Expected(const std::vector<zel_int8>& values, bool first, int c)
{
    std::vector<zel_uint8> band(4 * values.size(), kFill);
    for (size_t j = 0; j < values.size(); ++j) {
        if (first) {
            band[4 * j] = zel_uint8(values[j]);
            band[4 * j + 1] = band[4 * j + 2] = band[4 * j + 3] = 0;
        } else {
            band[4 * j + c] = zel_uint8(values[j]);
        }
    }
    return band;
}

// Runs a version on a stream, the bounded form (without the four bytes of
// look-ahead) first and, when it decodes the stream, the slot form (with
// them); both must leave the expected band.
void CheckDecodes(const tGolombVersion& v, const std::vector<zel_int8>& values,
                  std::vector<zel_uint8> stream, const std::string& what)
{
    SCOPED_TRACE(v.Name + ": " + what);
    // Byte 2 has neighbours on both sides within its word, so a write that is too wide shows
    // whichever way it spreads.
    const int c = v.First ? 0 : 2;
    const zel_int count = zel_int(values.size());
    const std::vector<zel_uint8> want = Expected(values, v.First, c);
    std::vector<zel_uint8> exact(stream.begin(), stream.end() - 4);
    std::vector<zel_uint8> band(4 * values.size(), kFill);
    const tMOXQIMStatus status = v.Bounded(reinterpret_cast<zel_int8*>(band.data()) + c, count,
                                           exact.data(), exact.size());
    EXPECT_EQ(status, tMOXQIMStatus::Ok);
    EXPECT_TRUE(band == want) << "bounded form";
    // The slot form trusts the stream: only a stream that decodes.
    if (status != tMOXQIMStatus::Ok) return;
    // The band is filled afresh, or the values of the bounded run would hide any that the slot
    // form leaves out.
    band.assign(4 * values.size(), kFill);
    v.Slot(reinterpret_cast<zel_int8*>(band.data()) + c, count, stream.data());
    EXPECT_TRUE(band == want) << "slot form";
}

std::vector<zel_int8> RandomResiduals(std::mt19937& rng, size_t count, int kind)
{
    std::vector<zel_int8> values(count);
    for (zel_int8& v : values) {
        switch (kind) {
        case 0: v = rng() % 4 ? 0 : zel_int8(int(rng() % 7) - 3); break; // mostly zero
        case 1: v = zel_int8(int(rng() % 31) - 15); break;               // small
        case 2: v = zel_int8(rng()); break;                              // anything
        default: v = rng() % 2 ? zel_int8(-128) : zel_int8(127); break;  // the extremes
        }
    }
    return values;
}

TEST_F(QIM6, GolombStreamsOfTheEncoderDecodeInEveryVersion)
{
    const std::vector<tGolombVersion> versions = GolombVersions();
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        const std::vector<zel_int8> values = RandomResiduals(rng, 1 + rng() % 700, round % 4);
        tGolombOptions options;
        options.EscapeOneIn = round % 3 == 0 ? 0 : round % 3 == 1 ? 1 : 5;
        options.PlusFor0x80 = round % 2;
        options.Seed = rng();
        const std::vector<zel_uint8> stream = MOXEncodeGolomb(values, options);
        for (const tGolombVersion& v : versions)
            CheckDecodes(v, values, stream, "round " + std::to_string(round));
    }
}

// A stream written bit by bit.
class tBits
{
public:
    void Bit(bool one)
    {
        // Bits fill each byte from the lowest up, and a byte is added only when its first bit is
        // written, so Bytes has no unused byte at its end. The bits 0, 1, 1 give 0x06.
        if (Position % 8 == 0) Bytes.push_back(0);
        if (one) Bytes.back() |= zel_uint8(1 << (Position % 8));
        ++Position;
    }
    void Field(zel_uint32 v, unsigned n)
    {
        // Writes the lowest bit first. Beyond 32 bits it goes on with zeros, since shifting v that
        // far is undefined; this is how a run of 40 zero bits is made.
        for (unsigned i = 0; i < n; ++i)
            Bit(i < 32 && ((v >> i) & 1));
    }
    void Run(size_t length)
    {
        unsigned z = 0;
        // Finds the largest z for which 1 << z does not exceed the length. A length of 5 gives z =
        // 2: two zeros, a one, and then 5 - 4 = 1 in two bits, so 0 0 1 1 0. The length must be at
        // least 1, as 0 would write the same single bit as 1.
        while ((size_t(2) << z) <= length)
            ++z;
        Field(0, z);
        Bit(true);
        Field(zel_uint32(length - (size_t(1) << z)), z);
    }
    // m with the parameter k: unary when the quotient's one bit lies in the
    // 32-bit window, else (or when asked) escaped.
    void Value(zel_uint32 m, unsigned k, bool escape = false)
    {
        // The parameter k splits m: the upper part is the quotient, and the lower k bits follow as
        // they are. For m = 200 and k = 5 the quotient is 6, so six zeros and a one are written,
        // then the low bits, 8, in five places.
        const zel_uint32 q = m >> k;
        const unsigned offset = Position % 8;
        // The window begins at the byte that holds the next bit, so a one after q zeros is inside
        // only while offset + q is at most 31. At offset 3 a quotient of 28 still fits and 29 does
        // not.
        if (escape || q > 31 - offset) {
            // The zeros fill the window to its end, which puts the quotient's eight bits on a byte
            // boundary.
            Field(0, 32 - offset);
            Field(q, 8);
        } else {
            Field(0, q);
            Bit(true);
        }
        Field(m, k);
    }
    std::vector<zel_uint8> Done()
    {
        std::vector<zel_uint8> b = Bytes;
        b.insert(b.end(), 4, 0);
        return b;
    }
    std::vector<zel_uint8> Bytes;
    size_t Position = 0;
};

TEST_F(QIM6, TheRunningSumHalvesAfterEveryFourthNonZeroValue)
{
    // m = 200 (residual -101) seven times, two of them before a zero run of
    // three. The parameters, from the running sum a and the countdown n:
    // a 0 n 3: k 0; a 100 n 2: k 5; a 200 n 1: k 6; a 300 n 0: k 6; then a
    // halves from 400 to 200: a 200 n 3: k 6; a 300 n 2: k 6; a 400 n 1: k 7.
    const unsigned ks[] = {0, 5, 6, 6, 6, 6, 7};
    tBits bits;
    bits.Bit(true);
    bits.Run(2);
    bits.Value(200, ks[0]);
    bits.Value(200, ks[1]);
    // The zero run changes neither the sum nor the countdown, so the next value uses the parameter
    // that 200 and 1 call for. The runs of 2, 3 and 5 make up the ten values.
    bits.Run(3);
    bits.Run(5);
    for (int i = 2; i < 7; ++i)
        bits.Value(200, ks[i]);
    std::vector<zel_int8> values = {-101, -101, 0, 0, 0, -101, -101, -101, -101, -101};
    for (const tGolombVersion& v : GolombVersions())
        CheckDecodes(v, values, bits.Done(), "halving");
}

TEST_F(QIM6, EscapesAndTheTwoCodesOf0x80)
{
    // m = 255 (+128) must be escaped: q = 255 with k = 0. Three values are
    // escaped although their quotients fit, one of them at a bit offset.
    const zel_uint32 ms[] = {255, 254, 1, 0, 3, 4};
    const bool escaped[] = {false, false, true, true, false, true};
    // An odd m stands for (m + 1) / 2 and an even one for -(m / 2) - 1, so 3 is 2 and 4 is -3. 255
    // is +128, which as a signed byte is the same as the -128 that 254 gives.
    const std::vector<zel_int8> values = {-128, -128, 1, -1, 2, -3};
    tBits bits;
    bits.Bit(true);
    bits.Run(6);
    // Keeps the sum and countdown as the decoder does, so that k is taken from the table before
    // the value is added. The first four values add 127, 127, 0 and 0; the countdown then passes
    // 0, the sum halves from 254 to 127 and the countdown starts again at 3.
    zel_uint32 a = 0;
    int n = 3;
    for (int i = 0; i < 6; ++i) {
        bits.Value(ms[i], MOXQIM6GolombKTable[a][n], escaped[i]);
        a += ms[i] >> 1;
        if (--n < 0) a >>= 1, n = 3;
    }
    for (const tGolombVersion& v : GolombVersions())
        CheckDecodes(v, values, bits.Done(), "escapes");
}

TEST_F(QIM6, ZeroRunsAndTheKindOfTheFirstRun)
{
    // Bit 0 = 0: a zero run first; a run of 1 is the single bit 1; a run of
    // 2^z takes z zeros, a one and z zeros.
    tBits bits;
    bits.Bit(false);
    bits.Run(1);
    bits.Run(1);
    bits.Value(1, 0);
    // Zero and non-zero runs take turns, so the runs of 1, 1 and 8 carry no mark of their kind.
    // The last one ends exactly at the count of ten, so nothing has to follow it.
    bits.Run(8);
    const std::vector<zel_int8> values = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // 0 (zeros first), 1 (a run of 1), 1 (a run of 1), 01 (m = 1), 000 (and
    // then 1 000: a run of 8).
    EXPECT_EQ(bits.Bytes[0], 0x16);
    for (const tGolombVersion& v : GolombVersions())
        CheckDecodes(v, values, bits.Done(), "zero runs");
}

TEST_F(QIM6, CorruptStreamsStayInsideTheirBuffers)
{
    struct tCorrupt
    {
        std::string What;
        std::vector<zel_uint8> Stream;
        zel_int Count;
        tMOXQIMStatus Bounded;
    };
    tBits tooLong;
    tooLong.Bit(false);
    tooLong.Run(40);
    tBits zeros;
    zeros.Bit(true);
    zeros.Field(0, 40);
    zeros.Bit(true);
    tBits cut;
    cut.Bit(true);
    cut.Run(3);
    cut.Value(5, 0);
    tBits huge; // escapes of q = 255 with k up to 8: m far above 255
    huge.Bit(true);
    huge.Run(64);
    // Eight low bits are written each time, whatever k the decoder has reached. With a smaller k
    // it uses fewer and falls out of step with the items, so the outcome is left open and the
    // status of this case is not compared below.
    for (int i = 0; i < 64; ++i)
        huge.Field(0, 32 - huge.Position % 8), huge.Field(255, 8), huge.Field(255, 8);
    // In the escape case 0x03 holds the kind bit and a run of 1. The 30 zero bits after them reach
    // the end of the four-byte window, which means an escape, but no byte follows to hold the
    // quotient.
    const std::vector<tCorrupt> cases = {
            {"a run past the count", tooLong.Bytes, 10, tMOXQIMStatus::Corrupt},
            {"32 zero bits before a run's one", zeros.Bytes, 10, tMOXQIMStatus::Corrupt},
            {"a stream that ends early", cut.Bytes, 3, tMOXQIMStatus::Truncated},
            {"an escape without its byte", {0x03, 0, 0, 0}, 2, tMOXQIMStatus::Truncated},
            {"an empty stream", {}, 5, tMOXQIMStatus::Truncated},
            {"values above 255", huge.Bytes, 64, tMOXQIMStatus::Truncated},
    };
    for (const tGolombVersion& v : GolombVersions()) {
        for (const tCorrupt& c : cases) {
            SCOPED_TRACE(v.Name + ": " + c.What);
            // Exact sizes: the address sanitizer sees anything beyond.
            std::vector<zel_uint8> stream(c.Stream);
            // With the pointer at byte 3, the last value goes into the very last byte of the band,
            // so one value too many would leave the buffer.
            std::vector<zel_int8> band(4 * size_t(c.Count));
            const tMOXQIMStatus status = v.Bounded(band.data() + (v.First ? 0 : 3), c.Count,
                                                   stream.data(), stream.size());
            if (c.What != "values above 255") {
                EXPECT_EQ(status, c.Bounded);
            }
        }
    }
    // The slot forms cut runs at the count and keep the running sum in the
    // table (given the stream's read-ahead bytes).
    for (const tGolombVersion& v : GolombVersions()) {
        SCOPED_TRACE(v.Name);
        std::vector<zel_uint8> stream = tooLong.Done();
        std::vector<zel_int8> band(40, 0x11);
        v.Slot(band.data() + (v.First ? 0 : 3), 10, stream.data());
        stream = huge.Done();
        stream.resize(stream.size() + 8);
        std::vector<zel_int8> wide(4 * 64);
        v.Slot(wide.data(), 64, stream.data());
    }
    // The entry points check the band buffer and the channel.
    std::vector<zel_int8> band(8);
    const std::vector<zel_uint8> stream = tooLong.Done();
    EXPECT_EQ(MOXQIM6DecodeGolombValuesForFirstBounded(band.data(), 2, 3, stream.data(), 8),
              tMOXQIMStatus::Overflow);
    EXPECT_EQ(MOXQIM6DecodeGolombValuesBounded(band.data(), 2, 4, 1, stream.data(), 8),
              tMOXQIMStatus::Overflow);
}

// ---- Line decoding ------------------------------------------------------------------------

using tLineGeneric = void (*)(zel_uint32*, zel_uint32*, zel_int, zel_int, zel_int, zel_uint8*,
                              zel_int, zel_uint32*, zel_uint32, zel_int, zel_int);
using tLine = void (*)(zel_uint32*, zel_uint32*, zel_int, zel_int, zel_uint8*, zel_int, zel_uint32*,
                       zel_uint32, zel_int, zel_int);

// The definition, byte by byte: pixel k of block b reads the residual at
// S b + (D w for odd b) + (k forward, w - 1 - k backward).
void ReferenceLine(const zel_uint32* prev, zel_uint32* cur, int width, int first, int limit,
                   const zel_uint8* filters, int skip, const zel_uint32* residuals,
                   zel_uint32 initial, int odd, int direction)
{
    // At the start of a row there is no pixel to the left, and the initial value takes its place
    // in both rows. Starting at a later block continues from pixels already decoded, so the blocks
    // before it must be done first.
    zel_uint32 left = first > 0 ? cur[8 * first - 1] : initial;
    zel_uint32 upperLeft = first > 0 ? prev[8 * first - 1] : initial;
    for (int b = first; b < limit; ++b) {
        const int w = std::min(8, width - 8 * b), f = filters[b];
        // Ends the row, not just the block: later blocks predict from pixels that this one would
        // have supplied.
        if (f > 31) return;
        for (int k = 0; k < w; ++k) {
            // For row 0 of a band 13 wide and 8 high, block 1 has w = 5, S = 64 and D = 7, so
            // forward reading covers 64 + 35 = 99 up to 103, the last of 104 words.
            const int at = skip * b + ((b & 1) ? odd * w : 0) + ((direction & 1) ? k : w - 1 - k);
            const zel_uint32 r = MOXQIM6ApplyTransform(f >> 1, residuals[at]);
            const zel_uint32 p = MOXQIM6Predict(f, left, prev[8 * b + k], upperLeft);
            zel_uint32 x = 0;
            // Channels are added one by one and cut to eight bits, so 0xFF + 0x01 gives 0x00
            // without a carry into the next channel.
            for (int c = 0; c < 4; ++c)
                x |= zel_uint32(((p >> (8 * c)) + (r >> (8 * c))) & 0xFF) << (8 * c);
            cur[8 * b + k] = x;
            left = x;
            upperLeft = prev[8 * b + k];
        }
    }
}

struct tLineVersion
{
    std::string Name;
    tLine Line; // whole blocks
};

std::vector<tLineVersion> LineVersions()
{
    std::vector<tLineVersion> versions = {{"portable", MOXQIM6DecodeLine_portable}};
    for (const tMOXPixelVersion& v : MOXPixelVersions())
        if (v.Slot == tMOXPixelSlotId::MOXQIM6DecodeLine)
            versions.push_back({v.Name, MOXRoutineAs<tLine>(v.Routine)});
    return versions;
}

// A row as the reader decodes it: whole blocks through the version, the rest
// through the generic routine.
void DecodeRow(const tLineVersion& v, zel_uint32* prev, zel_uint32* cur, int width,
               zel_uint8* filters, int height, int j, zel_uint32* band, zel_uint32 initial,
               int direction)
{
    // Odd blocks store their rows from the bottom up. Row j begins at j w, and adding (height - 1
    // - 2 j) w leads to (height - 1 - j) w; for height 8 and row 1 that is 5 rows further, from 1
    // to 6.
    const int odd = height - 1 - 2 * j;
    if (width / 8)
        v.Line(prev, cur, width, width / 8, filters, 8 * height, band + 8 * j, initial, odd,
               direction);
    // Runs second because it takes its left neighbour from the last whole block. Its rows are only
    // width % 8 words apart, hence the other band offset, while the skip of 8 * height still
    // passes over whole blocks.
    if (width % 8)
        MOXQIM6DecodeLineGeneric_portable(prev, cur, width, width / 8, (width - 1) / 8 + 1, filters,
                                          8 * height, band + j * (width % 8), initial, odd,
                                          direction);
}

TEST_F(QIM6, LineDecodersFollowThePerByteDefinition)
{
    const std::vector<tLineVersion> versions = LineVersions();
    std::mt19937 rng(9);
    int checked = 0;
    for (int code = 0; code < 32; ++code) {
        for (int width = 1; width <= 40; ++width) {
            const int height = 1 + (code + width) % 8, j = rng() % height;
            const int direction = (code + width) & 1, blocks = (width + 7) / 8;
            std::vector<zel_uint32> band(size_t(height) * width), prev(width);
            for (zel_uint32& r : band)
                r = rng();
            for (zel_uint32& p : prev)
                p = rng() % 4 ? rng() : 0xFF808080;
            // Block 0 takes the code; the others random codes, so average
            // and median blocks meet.
            std::vector<zel_uint8> filters(blocks);
            for (zel_uint8& f : filters)
                f = zel_uint8(rng() % 32);
            filters[0] = zel_uint8(code);
            const zel_uint32 initial = rng() % 2 ? 0xFF000000 : rng();
            std::vector<zel_uint32> want(width, 0x12345678);
            const int odd = height - 1 - 2 * j;
            if (width / 8)
                ReferenceLine(prev.data(), want.data(), width, 0, width / 8, filters.data(),
                              8 * height, band.data() + 8 * j, initial, odd, direction);
            if (width % 8)
                ReferenceLine(prev.data(), want.data(), width, width / 8, blocks, filters.data(),
                              8 * height, band.data() + j * (width % 8), initial, odd, direction);
            for (const tLineVersion& v : versions) {
                std::vector<zel_uint32> cur(width, 0x12345678);
                DecodeRow(v, prev.data(), cur.data(), width, filters.data(), height, j, band.data(),
                          initial, direction);
                ASSERT_EQ(cur, want) << v.Name << ": code " << code << ", width " << width
                                     << ", band height " << height << ", row " << j;
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 32 * 40);
}

TEST_F(QIM6, AFilterCodeAbove31EndsTheRow)
{
    for (const tLineVersion& v : LineVersions()) {
        std::vector<zel_uint32> band(8 * 40, 0x01010101), prev(40, 0x10101010), cur(40, 7);
        // Block 2 has the code 32, so pixels 16 to 39 must keep their 7, although the codes 0
        // after it are valid.
        std::vector<zel_uint8> filters = {0, 1, 32, 0, 0};
        DecodeRow(v, prev.data(), cur.data(), 40, filters.data(), 8, 0, band.data(), 0, 1);
        for (int x = 0; x < 16; ++x)
            EXPECT_NE(cur[x], 7u) << v.Name << " pixel " << x;
        for (int x = 16; x < 40; ++x)
            EXPECT_EQ(cur[x], 7u) << v.Name << " pixel " << x;
    }
}

TEST_F(QIM6, BoundedLineDecodersCheckTheirResidualPositions)
{
    // A band of 8 rows of 13 pixels, one word after the start of storage.
    std::vector<zel_uint32> storage(1 + 8 * 13), prev(13);
    zel_uint32* band = storage.data() + 1;
    std::vector<zel_uint8> filters = {0, 0, 0};
    const tMOXQIM6Band whole{band, 8 * 13}, shorter{band, 8 * 13 - 1};
    struct tCall
    {
        std::string What;
        bool Generic;
        zel_int First, Limit, Skip; // Limit: the block count for the whole-block decoder
        zel_uint32* Residuals;
        zel_int Odd, Direction;
        tMOXQIM6Band Band;
        tMOXQIMStatus Expected;
    };
    // Row 7 starts at 56 in block 0 and at 7 * 5 = 35 in the last block, where 64 + 35 - 35 = 64
    // is its first word, as the rows run upward there. Row 0 reads 99 to 103 instead, so a band of
    // 103 words is one too short.
    const tCall calls[] = {
            {"row 7, whole blocks", false, 0, 1, 64, band + 56, -7, 0, whole, tMOXQIMStatus::Ok},
            {"row 7, the last five pixels", true, 1, 2, 64, band + 35, -7, 0, whole,
             tMOXQIMStatus::Ok},
            {"row 0, the last five pixels", true, 1, 2, 64, band, 7, 1, whole, tMOXQIMStatus::Ok},
            {"row 0 in a band one word short", true, 1, 2, 64, band, 7, 1, shorter,
             tMOXQIMStatus::Overflow},
            {"residuals past the band", false, 0, 1, 64, band + 100, 0, 1, whole,
             tMOXQIMStatus::Overflow},
            {"residuals before the band", true, 0, 1, 64, storage.data(), 0, 1, whole,
             tMOXQIMStatus::Overflow},
            {"a skip that leaves the band", true, 1, 2, 200, band, 0, 1, whole,
             tMOXQIMStatus::Overflow},
            {"a block past the width", true, 1, 3, 64, band + 35, -7, 0, whole,
             tMOXQIMStatus::Overflow},
            {"a partial block as a whole one", false, 0, 2, 64, band, 7, 1, whole,
             tMOXQIMStatus::Overflow},
            {"a negative first block", true, -1, 1, 64, band, 7, 1, whole, tMOXQIMStatus::Overflow},
    };
    for (const tCall& c : calls) {
        std::vector<zel_uint32> row(13, 5);
        const tMOXQIMStatus status =
                c.Generic ? MOXQIM6DecodeLineGenericBounded(
                                    prev.data(), row.data(), 13, c.First, c.Limit, filters.data(),
                                    c.Skip, c.Residuals, 0, c.Odd, c.Direction, c.Band)
                          : MOXQIM6DecodeLineBounded(prev.data(), row.data(), 13, c.Limit,
                                                     filters.data(), c.Skip, c.Residuals, 0, c.Odd,
                                                     c.Direction, c.Band);
        EXPECT_EQ(status, c.Expected) << c.What;
        // The check has to come before decoding, so a refused call leaves the row as it was.
        if (status != tMOXQIMStatus::Ok) {
            EXPECT_EQ(row, std::vector<zel_uint32>(13, 5)) << c.What << ": written";
        }
    }
}

// ---- Whole images ---------------------------------------------------------------------------

std::vector<zel_uint32> RandomImage(std::mt19937& rng, int width, int height, int channels)
{
    std::vector<zel_uint32> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Smooth areas with noise, so that runs of zeros and small values occur.
        const zel_uint32 x = zel_uint32(i % width), y = zel_uint32(i / width);
        zel_uint32 p = ((x * 3 + y) & 0xFF) | (((x + y * 5) & 0xFF) << 8) | ((x * y & 0xFF) << 16) |
                       (zel_uint32(200 + (x & 7)) << 24);
        if (rng() % 5 == 0) p = rng();
        if (channels == 3) p |= 0xFF000000;
        if (channels == 1) p &= 0xFF;
        pixels[i] = p;
    }
    return pixels;
}

TEST_F(QIM6, ImagesDecodeBandByBandUnderEveryInstallation)
{
    std::mt19937 rng(13);
    struct tSize
    {
        int Width, Height;
    };
    // Widths 1 and 7 have only a partial block, 8, 40 and 64 only whole ones, and 13 has both, so
    // whole and partial blocks are met alone and together.
    const tSize sizes[] = {{1, 1}, {13, 11}, {8, 8}, {40, 17}, {64, 9}, {7, 3}};
    for (zel_uint32 word : {0u, 0x00820000u, 0x01DB0026u}) {
        MOXInitPixelRoutines();
        MOXInstallPixelPlan(MOXPlanPixelInstallation(word), false);
        for (const tSize& size : sizes) {
            for (int channels : {1, 3, 4}) {
                for (tFilterChoice choice : {tFilterChoice::Random, tFilterChoice::Best}) {
                    const std::vector<zel_uint32> pixels =
                            RandomImage(rng, size.Width, size.Height, channels);
                    const tQIM6Image image = MOXEncodeQIM6(pixels, size.Width, size.Height,
                                                           channels, choice, 0, rng());
                    std::vector<zel_uint32> decoded;
                    ASSERT_EQ(MOXDecodeQIM6(image, decoded), tMOXQIMStatus::Ok);
                    EXPECT_TRUE(decoded == pixels)
                            << "word " << std::hex << word << std::dec << ", " << size.Width
                            << " x " << size.Height << ", " << channels << " channels";
                }
            }
        }
    }
    // Later tests count on the slots as SetUpTestSuite left them, since it does not run again.
    MOXInitPixelRoutines();
}

TEST_F(QIM6, ThreeChannelImagesKeepAlphaOpaque)
{
    std::mt19937 rng(17);
    const std::vector<zel_uint32> pixels = RandomImage(rng, 21, 10, 3);
    tQIM6Image image = MOXEncodeQIM6(pixels, 21, 10, 3, tFilterChoice::Random, 0, 4);
    std::vector<zel_uint32> decoded;
    ASSERT_EQ(MOXDecodeQIM6(image, decoded), tMOXQIMStatus::Ok);
    for (zel_uint32 p : decoded)
        ASSERT_EQ(p >> 24, 0xFFu);
}

// ---- Fuzz inputs ----------------------------------------------------------------------------

TEST_F(QIM6, KeptFuzzInputsReplay)
{
    struct tTarget
    {
        std::string Prefix;
        int (*Run)(const uint8_t*, size_t);
        int Replayed = 0;
    };
    tTarget targets[] = {{"slide-", MOXFuzzQIM5Slide},
                         {"golomb-", MOXFuzzQIM6Golomb},
                         {"line-", MOXFuzzQIM6Line}};
    for (std::string_view name : MoxTestDataNames()) {
        for (tTarget& t : targets) {
            if (name.substr(0, t.Prefix.size()) != t.Prefix) continue;
            SCOPED_TRACE(std::string(name));
            const std::string_view bytes = MoxTestData(name);
            // The return value is ignored; what counts is that the run comes to its end without a
            // crash or a sanitizer report.
            t.Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++t.Replayed;
        }
    }
    // Fails when the kept inputs are missing from the test data or renamed, as the loop above
    // would then pass without running anything.
    for (const tTarget& t : targets)
        EXPECT_GE(t.Replayed, 2) << t.Prefix;
}

} // namespace
