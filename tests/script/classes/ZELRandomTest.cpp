// Math's functions with rules of their own, the `random` generator against a
// sequence computed from its written rule (random_vectors.py), and MT19937
// against the reference outputs, with saving and restoring its state.

#include "script/classes/ZELMathCore.h"
#include "script/classes/ZELMersenneTwister.h"
#include "tests/script/common/ZELTestText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ZEL;

namespace {

#include "ZELRandomVectors.inc"

// Comparing the bits tells 0.0 from -0.0, which == treats as equal, and lets a NaN match itself,
// which == does not.
zel_uint64 Bits(zel_real v)
{
    zel_uint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

using ZELTest::Of;

constexpr zel_real Inf = std::numeric_limits<zel_real>::infinity();
const zel_real NaN = std::numeric_limits<zel_real>::quiet_NaN();

TEST(ZELMath, Round)
{
    // The results are those of floor(x + 0.5) with the sum rounded to a double.
    // 0.49999999999999994 + 0.5 rounds up to 1, so the result is 1. Halves go upwards, so -2.5
    // gives -2. At 4503599627370497 doubles are 1 apart, and adding a half is a tie that goes to
    // the even neighbour, 4503599627370498.
    const std::pair<zel_real, zel_real> cases[] = {
            {0.49999999999999994, 1.0},
            {-0.5, 0.0},
            {-1.5, -1.0},
            {2.5, 3.0},
            {-2.5, -2.0},
            {1e300, 1e300},
            {-0.2, 0.0},
            {0.0, 0.0},
            {Inf, Inf},
            {-Inf, -Inf},
            {4503599627370497.0, 4503599627370498.0},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(ZELMathRound(x), expected) << x;
    EXPECT_TRUE(std::isnan(ZELMathRound(NaN)));
}

// Feeds the values one by one until Add returns false. The value that caused the stop is counted
// in used as well.
zel_real Extremum(tZELMathExtremum::tKind kind, std::initializer_list<zel_real> values,
                  size_t* used = nullptr)
{
    tZELMathExtremum e(kind);
    size_t n = 0;
    for (zel_real v : values) {
        ++n;
        if (!e.Add(v)) break;
    }
    if (used) *used = n;
    return e.GetResult();
}

TEST(ZELMath, MaxAndMin)
{
    using K = tZELMathExtremum;
    struct tCase
    {
        K::tKind Kind;
        std::initializer_list<zel_real> Values;
        zel_uint64 Bits;
    };
    // No values at all give the starting value, -Inf for Max and Inf for Min. Zeros are ordered by
    // sign, with -0.0 below 0.0, in whichever order they come. A NaN gives one fixed bit pattern,
    // so the sign of -NaN does not show in the result.
    const tCase cases[] = {
            {K::Max, {}, Bits(-Inf)},
            {K::Min, {}, Bits(Inf)},
            {K::Max, {-0.0, 0.0}, Bits(0.0)},
            {K::Max, {0.0, -0.0}, Bits(0.0)},
            {K::Min, {0.0, -0.0}, Bits(-0.0)},
            {K::Min, {-0.0, 0.0}, Bits(-0.0)},
            {K::Max, {-0.0}, Bits(-0.0)},
            {K::Max, {-3, -0.0, -1}, Bits(-0.0)},
            {K::Max, {1, 5, 3}, Bits(5.0)},
            {K::Min, {1, -5, 3}, Bits(-5.0)},
            {K::Max, {-Inf}, Bits(-Inf)},
            {K::Max, {1, NaN, 7}, 0x7FF8000000000000ull},
            {K::Min, {-NaN}, 0x7FF8000000000000ull},
    };
    for (const tCase& c : cases) {
        EXPECT_EQ(Bits(Extremum(c.Kind, c.Values)), c.Bits) << "case " << (&c - cases);
    }
    size_t used = 0;
    Extremum(K::Max, {1, NaN, 7, 8}, &used);
    // The two are 1 and the NaN itself; 7 and 8 are not passed on.
    EXPECT_EQ(used, 2u) << "nothing after the NaN is looked at";
}

TEST(ZELMath, Constants)
{
    // The indexes fix the order of the table as well as its values, so moving an entry breaks this
    // test.
    EXPECT_EQ(ZELMathConstants[5].Name, u"PI");
    EXPECT_EQ(ZELMathConstants[5].Value, std::acos(-1.0));
    for (const tZELMathConstant& c : ZELMathConstants)
        EXPECT_TRUE(std::isfinite(c.Value));
    EXPECT_EQ(ZELMathConstants[7].Value, std::sqrt(2.0));
    EXPECT_EQ(ZELMathConstants[4].Value, std::log(2.0));
}

TEST(ZELMath, RandomScaling)
{
    for (const tScaleVector& v : ScaleVectors) {
        EXPECT_EQ(Bits(ZELMathRandomScale(v.R)), v.Bits) << std::hex << v.R;
    }
    // The largest 31-bit number scales to exactly 1.0, so the result range includes its upper end.
    // This is why the sequence test below allows a value equal to 1.0.
    EXPECT_EQ(ZELMathRandomScale(0x7FFFFFFF), 1.0);
    EXPECT_LT(ZELMathRandomScale(0x7FFFFFFE), 1.0);
}

TEST(ZELMath, RandomGoldenSequence)
{
    // A start value that must differ from the first vector's seed, or the generator would not be
    // seeded before the first draw.
    zel_uint32 seed = ~0u;
    for (const tLCGVector& v : LCGSequence) {
        // Seeds once for each run of vectors with equal seeds. Vectors of one seed must therefore
        // stay together and in the order of the draws.
        if (v.Seed != seed) {
            seed = v.Seed;
            ZELSeedMathRandom(seed);
        }
        zel_uint64 state = ZELGetMathRandomState();
        // Steps a copy of the state and leaves the thread's own state alone. The real draw that
        // follows must then arrive at the same value and the same state, so the pure step and the
        // stateful function are checked against each other.
        const zel_real expected = ZELMathRandomStep(state);
        // The drawn number is the low 31 bits of the high word of the new state.
        EXPECT_EQ(static_cast<zel_uint32>(state >> 32) & 0x7FFFFFFF, v.R);
        const zel_real value = ZELMathRandom();
        EXPECT_EQ(Bits(value), v.Bits);
        EXPECT_EQ(Bits(value), Bits(expected));
        EXPECT_EQ(ZELGetMathRandomState(), state);
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
}

TEST(ZELMath, SeedingAndTheFifteenBitStep)
{
    EXPECT_EQ(ZELMathRandomStateOfSeed(0), 1u);
    // The state of a seed is seed * 0x015A4E35 + 1 in 32 bits. Seed 0 gives 1, and seed 0xFFFFFFFF
    // acts as -1 and gives 1 - 0x015A4E35 = 0xFEA5B1CC.
    EXPECT_EQ(ZELMathRandomStateOfSeed(1), 0x015A4E36u);
    EXPECT_EQ(ZELMathRandomStateOfSeed(0xFFFFFFFF), 0xFEA5B1CCu);
    ZELSetMathRandomState(0x123456789ABCDEF0ull);
    const zel_int r = ZELRand15();
    // The same step applied to the low word, wrapping at 32 bits. The result is taken from bits 16
    // to 30, so it lies between 0 and 32767.
    const zel_uint32 low = 0x9ABCDEF0u * 0x015A4E35u + 1;
    EXPECT_EQ(r, static_cast<zel_int>((low >> 16) & 0x7FFF));
    EXPECT_EQ(ZELGetMathRandomState(), 0x1234567800000000ull | low)
            << "the high word is left alone";
}

TEST(ZELMath, RandomStateBelongsToTheThread)
{
    ZELSeedMathRandom(5);
    const zel_uint64 mine = ZELGetMathRandomState();
    zel_uint64 other = 0;
    // The join comes before other is read, so the captured reference is valid and the value is
    // complete.
    std::thread([&] { other = ZELGetMathRandomState(); }).join();
    EXPECT_EQ(other, 1u) << "a new thread starts with the state of seed 0";
    EXPECT_EQ(ZELGetMathRandomState(), mine);
}

std::vector<zel_uint32> Outputs(tZELMersenneTwister& mt, size_t n)
{
    std::vector<zel_uint32> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(mt.Next32());
    return out;
}

TEST(ZELMersenneTwister, ReferenceOutputsOfArraySeeding)
{
    const zel_uint32 key[] = {0x123, 0x234, 0x345, 0x456};
    tZELMersenneTwister mt(key, 4);
    // More than one block of 624 words, so the last ten outputs also depend on the state having
    // been regenerated correctly.
    const std::vector<zel_uint32> outputs = Outputs(mt, 1000);
    EXPECT_EQ(outputs[0], 1067595299u);
    EXPECT_EQ(std::vector<zel_uint32>(outputs.begin(), outputs.begin() + 10),
              std::vector<zel_uint32>(std::begin(MTArrayFirst), std::end(MTArrayFirst)));
    EXPECT_EQ(std::vector<zel_uint32>(outputs.end() - 10, outputs.end()),
              std::vector<zel_uint32>(std::begin(MTArrayLast), std::end(MTArrayLast)));
}

TEST(ZELMersenneTwister, NumberSeedingMatchesTheStandardEngine)
{
    tZELMersenneTwister mt(5489u);
    std::mt19937 reference(5489u);
    // Compares 9999 outputs pairwise, so that the next one drawn is the 10000th, for which the C++
    // standard names the value for this engine and seed.
    for (int i = 0; i < 9999; ++i)
        ASSERT_EQ(mt.Next32(), reference()) << i;
    EXPECT_EQ(mt.Next32(), 4123659995u) << "the 10000th output";
}

TEST(ZELMersenneTwister, GeneratorCoreSeeds)
{
    tZELRandomGeneratorCore one;
    one.SeedWithInteger(1);
    EXPECT_EQ(one.Random32(), MTNumberOne[0]) << "seed 1 is the array {1, 0}";
    for (size_t i = 1; i < std::size(MTNumberOne); ++i)
        EXPECT_EQ(one.Random32(), MTNumberOne[i]);

    tZELRandomGeneratorCore wide;
    // Both 32-bit halves are non-zero and different, so a dropped or swapped half would change the
    // outputs.
    wide.SeedWithInteger(0x0123456789ABCDEF);
    EXPECT_EQ(Bits(wide.Random()), MTReals[0]);
    EXPECT_EQ(Bits(wide.Random()), MTReals[1]);

    tZELRandomGeneratorCore bits;
    std::array<zel_uint8, 32> bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<zel_uint8>(i);
    bits.SeedWithRandomBits(bytes);
    for (zel_uint32 expected : MTRandomBits)
        EXPECT_EQ(bits.Random32(), expected);

    tZELRandomGeneratorCore a, b;
    a.SeedWithInteger(-42);
    b.SeedWithInteger(-42);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.Random32(), b.Random32());
}

TEST(ZELMersenneTwister, OutputForms)
{
    // Without a seed there is no generator: the draws give 0 instead of failing, and Serialize
    // reports false.
    tZELRandomGeneratorCore none;
    EXPECT_FALSE(none.HasGenerator());
    EXPECT_EQ(none.Random(), 0.0);
    EXPECT_EQ(none.Random32(), 0u);
    EXPECT_EQ(none.Random64(), 0u);
    tZELString text;
    zel_int32 left = 0, next = 0;
    EXPECT_FALSE(none.Serialize(text, left, next));

    tZELRandomGeneratorCore g;
    g.SeedWithInteger(99);
    // Integer seeding uses the array of the low and the high word, here {99, 0}. The temporary
    // array lives until the end of this statement, so the constructor has to read it at once.
    tZELMersenneTwister mt(std::array<zel_uint32, 2>{99, 0}.data(), 2);
    const zel_uint32 a = mt.Next32();
    const zel_uint32 b = mt.Next32();
    // The first word drawn is the low half and the second the high half. Swapping them would still
    // look random but would change each sequence.
    EXPECT_EQ(g.Random64(), (zel_uint64(b) << 32) | a);
    const zel_uint32 c = mt.Next32();
    const zel_uint32 d = mt.Next32();
    // Built like Random64 from the next two words, with the top bit cleared so that the value fits
    // a signed 64-bit number.
    EXPECT_EQ(g.Random63(), ((zel_uint64(d) << 32) | c) & 0x7FFFFFFFFFFFFFFFull);
    bool negative = false;
    // Shows that Random64 does use its top bit: at least one of 200 values must be negative when
    // read as signed. The seed is fixed, so the outcome is the same on each run.
    for (int i = 0; i < 200; ++i) {
        EXPECT_LT(g.Random63() >> 63, 1u);
        negative |= static_cast<zel_int64>(g.Random64()) < 0;
        const zel_real r = g.Random();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
    EXPECT_TRUE(negative);
}

TEST(ZELMersenneTwister, SerializedForm)
{
    tZELRandomGeneratorCore g;
    g.SeedWithInteger(7);
    tZELString text;
    zel_int32 left = 0, next = 0;
    ASSERT_TRUE(g.Serialize(text, left, next));
    // After seeding, left is 1 and next is 0: the first draw uses up the last count and
    // regenerates the block. After that draw left is 624 and next is 1, as the end of this test
    // shows.
    EXPECT_EQ(left, 1);
    EXPECT_EQ(next, 0);
    // 624 words of 8 hexadecimal digits each. The first is 80000000 because seeding by array ends
    // by setting word 0 to that value.
    EXPECT_EQ(text.GetLen(), 4992);
    EXPECT_EQ(Of(text).substr(0, 8), u"80000000");

    for (int i = 0; i < 5; ++i)
        g.Random32();
    ASSERT_TRUE(g.Serialize(text, left, next));
    EXPECT_EQ(left, static_cast<zel_int32>(MTStateAfterFive[3]));
    EXPECT_EQ(next, static_cast<zel_int32>(MTStateAfterFive[4]));
    // Reads word k out of the text, which is captured by reference, so it sees the latest
    // Serialize. Copying to char is lossless because the digits are ASCII.
    auto word = [&](int k) {
        return static_cast<zel_uint32>(std::stoul(
                std::string(text.c_str() + k * 8, text.c_str() + k * 8 + 8), nullptr, 16));
    };
    EXPECT_EQ(word(0), MTStateAfterFive[0]);
    EXPECT_EQ(word(1), MTStateAfterFive[1]);
    EXPECT_EQ(word(623), MTStateAfterFive[2]);
    for (zel_char c : Of(text)) {
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    }

    tZELRandomGeneratorCore fresh;
    fresh.SeedWithInteger(3);
    fresh.Random32();
    ASSERT_TRUE(fresh.Serialize(text, left, next));
    EXPECT_EQ(left, 624);
    EXPECT_EQ(next, 1);
}

TEST(ZELMersenneTwister, RestoreContinuesTheSequence)
{
    // The counts sit around the end of a block: nothing drawn, the first regeneration, and one
    // before, at and after 624 draws. 2000 draws end inside the fourth block, as 3 * 624 = 1872.
    for (int drawn : {0, 1, 5, 623, 624, 625, 2000}) {
        tZELRandomGeneratorCore first;
        first.SeedWithInteger(0x5EED);
        for (int i = 0; i < drawn; ++i)
            first.Random32();
        tZELString text;
        zel_int32 left = 0, next = 0;
        ASSERT_TRUE(first.Serialize(text, left, next));

        tZELRandomGeneratorCore second;
        // A different seed, so that matching outputs can come from Restore alone.
        second.SeedWithInteger(1);
        ASSERT_TRUE(second.Restore({text.c_str(), size_t(text.GetLen())}, left, next));
        // 1300 is more than two blocks, so each of the 624 restored words takes part, through at
        // least two regenerations.
        for (int i = 0; i < 1300; ++i)
            ASSERT_EQ(second.Random32(), first.Random32()) << drawn;
    }
}

TEST(ZELMersenneTwister, RejectedStatesKeepTheGenerator)
{
    tZELRandomGeneratorCore g;
    g.SeedWithInteger(11);
    g.Random32();
    tZELString saved;
    zel_int32 left = 0, next = 0;
    ASSERT_TRUE(g.Serialize(saved, left, next));
    const std::u16string good = Of(saved);

    std::u16string upper = good;
    for (zel_char& c : upper) {
        if (c >= u'a' && c <= u'f') c = zel_char(c - 32);
    }
    // Returns a copy of the good state with its first character replaced; the length stays 4992,
    // so the digit check alone decides.
    auto withFirst = [&](zel_char c) {
        std::u16string state = good;
        state[0] = c;
        return state;
    };
    std::u16string longer = good;
    longer.push_back(u'0');
    struct tCase
    {
        const char* Name;
        std::u16string State;
        // Wider than the values Serialize gives, so that the last case can pass 4294967297. Cut to
        // 32 bits it would be 1, and with next 0 it would look like a fresh seeding.
        zel_int64 Left;
        zel_int64 Next;
        bool Accepted;
    };
    // The accepted pairs have left between 1 and 624, next not negative and a sum of at most 625:
    // 624 + 1 and 2 + 623 pass, while 3 + 623 and 1 + 625 would read past the state. Digits may be
    // in either case although Serialize writes lower case. The wide digit is a Unicode digit but
    // not a hexadecimal ASCII one.
    const tCase cases[] = {
            {"as saved", good, left, next, true},
            {"upper-case digits", upper, left, next, true},
            {"fresh seeding", good, 1, 0, true},
            {"just regenerated", good, 624, 1, true},
            {"last word next", good, 2, 623, true},
            {"4991 characters", good.substr(1), left, next, false},
            {"4993 characters", longer, left, next, false},
            {"empty", u"", left, next, false},
            {"a g", withFirst(u'g'), left, next, false},
            {"a blank", withFirst(u' '), left, next, false},
            {"a wide digit", withFirst(u'\uFF10'), left, next, false},
            {"left 0", good, 0, 1, false},
            {"left negative", good, -5, 1, false},
            {"left 625", good, 625, 0, false},
            {"next negative", good, 1, -1, false},
            {"next 625", good, 1, 625, false},
            {"left and next past the state", good, 3, 623, false},
            {"left huge", good, zel_int64(1) << 32 | 1, 0, false},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Brought to the same point as the saved generator, seed 11 after one draw, so the
        // reference below can follow it in step.
        tZELRandomGeneratorCore probe;
        probe.SeedWithInteger(11);
        probe.Random32();
        const bool accepted = probe.Restore(c.State, c.Left, c.Next);
        EXPECT_EQ(accepted, c.Accepted);
        if (!accepted) {
            // The generator in use goes on as if nothing had happened.
            tZELRandomGeneratorCore reference;
            reference.SeedWithInteger(11);
            reference.Random32();
            // 700 draws go beyond the 624-word block, so a single word changed by the refused
            // Restore would show.
            for (int i = 0; i < 700; ++i)
                ASSERT_EQ(probe.Random32(), reference.Random32());
        } else {
            // No values are compared here. The draws run past the next regeneration, to exercise
            // the accepted edge positions of left and next.
            for (int i = 0; i < 700; ++i)
                probe.Random32();
        }
    }
}

} // namespace
