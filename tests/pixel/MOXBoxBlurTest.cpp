// Box blur rows: the rounding of both counter widths worked by hand, every
// portable routine against a per-channel model, the processor column steps
// against the MMX arithmetic (16-bit pairs that carry into each other), the
// 16-bit processor averages against the portable ones for every window the
// column steps can make, and the 32-bit ones against the reciprocal product.

#include "pixel/MOXBoxBlur.h"
#include "pixel/MOXPixelRoutines.h"
#include "pixel/MOXPixelTables.h"
#include "tests/pixel/MOXPixelHarness.h"

#include <gtest/gtest.h>

#include <array>

using namespace MOX;
using namespace MOXTest;

namespace {

// Runs every implementation of the blur's row routines in two ways: on random cases next to a C++
// model of the arithmetic, and on small windows whose results are worked out by hand. Column steps
// keep four counters per pixel of a row up to date. Average routines take the four counters of one
// window, write a pixel, then move the window by an entering and a leaving row. AllOf lists a
// slot's implementations with the portable one in front, and several tests depend on that order.
// For the averages the window size n is as much an input as the row, and the models differ in how
// they divide by it.
class BoxBlur : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

using tVertSum16 = void (*)(zel_uint16*, const zel_uint32*, const zel_uint32*, zel_int);
using tVertSum32 = void (*)(zel_uint32*, const zel_uint32*, const zel_uint32*, zel_int);
using tAverage16 = void (*)(zel_uint32*, zel_uint16*, const zel_uint16*, const zel_uint16*, zel_int,
                            zel_int);
using tAverage32 = void (*)(zel_uint32*, zel_uint32*, const zel_uint32*, const zel_uint32*, zel_int,
                            zel_int);

// Longest row of a differential case, in pixels.
constexpr zel_int kMaxLen = 67;
// Four counters for each of 68 pixels, 272 in all: one pixel more than the longest row.
constexpr zel_int kEntries = 4 * (kMaxLen + 1);

// The portable routine of a slot and every processor version of it.
std::vector<tImplementation> AllOf(tMOXPixelSlotId slot)
{
    // Called here as well as in the suite's set-up, so the slot list is read after initialisation
    // whoever calls.
    MOXInitPixelRoutines();
    // The portable routine has to stay at index 0: ProcessorVersionsOf removes that element,
    // RoundingOfBothWidths picks it by index, and the test over every n takes the first result as
    // the expected one.
    std::vector<tImplementation> all = {
            {"portable", MOXPixelSlotList[static_cast<int>(slot)].Get()}};
    // One version can bring several implementations of a slot, or none. Where nothing matches, the
    // list holds the portable routine alone.
    for (const tMOXPixelVersion& version : MOXPixelVersions())
        if (version.Slot == slot)
            for (const tImplementation& impl : MOXImplementationsOf(version))
                all.push_back(impl);
    return all;
}

// May return an empty list, and a loop over it then checks nothing.
std::vector<tImplementation> ProcessorVersionsOf(tMOXPixelSlotId slot)
{
    std::vector<tImplementation> all = AllOf(slot);
    // Drops the portable entry, which AllOf puts first.
    all.erase(all.begin());
    return all;
}

// The counts a pixel adds: channels, or for _d the colours weighted by the
// raised alpha.
std::array<zel_uint32, 4> Counts(zel_uint32 p, bool weighted)
{
    // The raised alpha w maps 255 to 256, so that dividing by 256 leaves the colour of an opaque
    // pixel unchanged. Alphas up to 127 stay as they are, and 128 becomes 129: colour 100 then
    // counts 100 * 129 / 256 = 50.
    const int a = Channel(p, 3), w = a + (a >> 7);
    std::array<zel_uint32, 4> counts{};
    for (int k = 0; k < 3; ++k)
        counts[k] = weighted ? zel_uint32(Channel(p, k) * w / 256) : zel_uint32(Channel(p, k));
    // Alpha is counted as it is in both forms; only the colours are weighted.
    counts[3] = zel_uint32(a);
    return counts;
}

// ---- Column steps -----------------------------------------------------------------

template <class T>
tDifferential ColumnStepCheck(const std::string& name)
{
    // Sets up only the rows and the length; the caller supplies Run and Model. Row 0 holds the
    // counters that are updated in place, row 1 the entering pixels and row 2 the leaving ones.
    tDifferential check;
    check.Name = name;
    check.Rows = {{sizeof(T), true, kEntries}, {4, false}, {4, false}};
    check.MaxLen = kMaxLen;
    return check;
}

// sums[i] + entering[i] - leaving[i] per channel, modulo the counter width.
template <class T>
void ModelColumnStep(const tRowCase& c, bool weighted)
{
    // Each counter is computed alone and cut to T, so it wraps without touching its neighbour: a
    // 16-bit counter of 3 with 0 entering and 5 leaving becomes 65534.
    T* sums = c.Row<T>(0);
    for (zel_int i = 0; i < c.Len; ++i) {
        const auto in = Counts(c.Row<zel_uint32>(1)[i], weighted);
        const auto out = Counts(c.Row<zel_uint32>(2)[i], weighted);
        for (int k = 0; k < 4; ++k)
            sums[4 * i + k] = T(sums[4 * i + k] + in[k] - out[k]);
    }
}

// The MMX form of 16-bit counters: blue-green and red-alpha as 32-bit
// numbers, so a borrow or a carry crosses into the neighbour.
void ModelColumnStepInPairs(const tRowCase& c, bool weighted)
{
    zel_uint16* sums = c.Row<zel_uint16>(0);
    for (zel_int i = 0; i < c.Len; ++i) {
        const auto in = Counts(c.Row<zel_uint32>(1)[i], weighted);
        const auto out = Counts(c.Row<zel_uint32>(2)[i], weighted);
        // k = 0 joins blue and green, k = 2 red and alpha. What runs over the top of green or
        // alpha is lost in the 32-bit wrap, so nothing passes from one pair to the other.
        for (int k = 0; k < 4; k += 2) {
            zel_uint16* s = sums + 4 * i + k;
            zel_uint32 pair = s[0] | (zel_uint32(s[1]) << 16);
            // Counts are at most 255, so the two halves do not overlap when joined. With blue 0,
            // green 5 and one blue leaving, 0x00050000 - 1 = 0x0004FFFF: blue becomes 65535 and
            // green drops to 4.
            pair = pair + (in[k] | (in[k + 1] << 16)) - (out[k] | (out[k + 1] << 16));
            s[0] = zel_uint16(pair);
            s[1] = zel_uint16(pair >> 16);
        }
    }
}

// Each implementation runs against the model that fits its counter width and its way of carrying,
// on random counters as well as random pixels.
TEST_F(BoxBlur, ColumnStepsAddTheEnteringRowAndSubtractTheLeavingOne)
{
    const struct
    {
        tMOXPixelSlotId Slot;
        // Wide selects 32-bit counters, Weighted the colours scaled by alpha.
        bool Wide, Weighted;
    } slots[] = {
            {tMOXPixelSlotId::MOXAddSubVertSum16, false, false},
            {tMOXPixelSlotId::MOXAddSubVertSum16_d, false, true},
            {tMOXPixelSlotId::MOXAddSubVertSum32, true, false},
            {tMOXPixelSlotId::MOXAddSubVertSum32_d, true, true},
    };
    int processor = 0;
    for (const auto& s : slots) {
        for (const tImplementation& impl : AllOf(s.Slot)) {
            // Only the processor forms with 16-bit counters let a carry into the neighbour. The
            // portable routine wraps each counter by itself, and 32-bit counters use the
            // independent model for every implementation.
            const bool pairs = !s.Wide && impl.Label != "portable";
            // Plain copies, because the lambdas below capture by value and should not hold on to
            // the loop's references.
            const bool weighted = s.Weighted;
            const tMOXAnyRoutine r = impl.Routine;
            tDifferential check;
            if (s.Wide) {
                check = ColumnStepCheck<zel_uint32>(impl.Label);
                check.Run = [r](const tRowCase& c) {
                    MOXRoutineAs<tVertSum32>(r)(c.Row<zel_uint32>(0), c.Row<zel_uint32>(1),
                                                c.Row<zel_uint32>(2), c.Len);
                };
                check.Model = [weighted](const tRowCase& c) {
                    ModelColumnStep<zel_uint32>(c, weighted);
                };
            } else {
                check = ColumnStepCheck<zel_uint16>(impl.Label);
                check.Run = [r](const tRowCase& c) {
                    MOXRoutineAs<tVertSum16>(r)(c.Row<zel_uint16>(0), c.Row<zel_uint32>(1),
                                                c.Row<zel_uint32>(2), c.Len);
                };
                // Random counters cross 0 and 65535 often, so the pairs
                // show.
                check.Model = [weighted, pairs](const tRowCase& c) {
                    if (pairs)
                        ModelColumnStepInPairs(c, weighted);
                    else
                        ModelColumnStep<zel_uint16>(c, weighted);
                };
            }
            MOXCheckDifferential(check);
            processor += impl.Label != "portable";
        }
    }
#if defined(__i386__) || defined(__x86_64__)
    // Eight implementations over four slots. Without this count the test would also pass if no
    // processor version were registered and only the portable routines had run.
    EXPECT_GE(processor, 8);
#endif
}

// ---- Window averages --------------------------------------------------------------

// n travels as the case's opacity.
template <class T>
tDifferential AverageCheck(const std::string& name, zel_int smallestN, zel_int largestN)
{
    // Row 0 is the destination, row 1 the single window of four counters, rows 2 and 3 what enters
    // and leaves at each pixel.
    tDifferential check;
    check.Name = name;
    check.Rows = {{4, true},
                  {sizeof(T), true, 4},
                  {sizeof(T), false, kEntries},
                  {sizeof(T), false, kEntries}};
    check.MaxLen = kMaxLen;
    // Window sums of at most 255 n per channel, as column steps make them:
    // a random walk through them (uniform areas among them), the leaving
    // sums random and the entering ones what the walk needs.
    check.Fill = [smallestN, largestN](tRowCase& c, tPixelRandom& rng) {
        // Both ends of the range can come up, as the modulus is the number of values from
        // smallestN to largestN.
        const zel_int n = smallestN + zel_int(rng.Next() % zel_uint32(largestN - smallestN + 1));
        // Run and Model both read n back from Opa, so it has to be stored before either runs.
        c.Opa = n;
        // The product is formed in 64 bits and then fits the counter: 255 * 255 = 65025 for 16
        // bits, 255 * 16777215 = 4278189825 for 32 bits. Adding n / 2 for rounding still does not
        // overflow either width.
        const zel_uint64 top = 255 * zel_uint64(n);
        auto windowSum = [&]() -> T {
            // Empty, full and uniform windows each get one draw in six, because plain random sums
            // would seldom hit these limits and exact multiples of n; the other half are random
            // sums up to the maximum.
            switch (rng.Below(6)) {
            case 0: return 0;
            case 1: return T(top);
            case 2: return T(zel_uint64(rng.Below(256)) * zel_uint64(n));
            default: return T(rng.Next() % (top + 1));
            }
        };
        // The destination starts as noise, so a pixel that a routine leaves unwritten will almost
        // surely differ from the model.
        for (zel_int i = 0; i < c.Len; ++i)
            c.Row<zel_uint32>(0)[i] = rng.Next();
        T* sum = c.Row<T>(1);
        T* entering = c.Row<T>(2);
        T* leaving = c.Row<T>(3);
        for (int k = 0; k < 4; ++k)
            sum[k] = windowSum();
        // w follows the window that the routine should hold at pixel i, starting from the same
        // four counters.
        T w[4] = {sum[0], sum[1], sum[2], sum[3]};
        // Fills the rows to their full kEntries whatever length the case has.
        for (zel_int i = 0; i < kMaxLen + 1; ++i) {
            for (int k = 0; k < 4; ++k) {
                const T next = windowSum();
                // The leaving value may be anything the counter can hold, since only its
                // difference from the entering value moves the window.
                leaving[4 * i + k] = T(rng.Next());
                // Solved for w + entering - leaving = next, modulo the counter width. In 16 bits
                // with w 500, next 20 and leaving 10, entering is 65066, and 500 + 65066 - 10 =
                // 65556 wraps to 20.
                entering[4 * i + k] = T(leaving[4 * i + k] + next - w[k]);
                w[k] = next;
            }
        }
    };
    return check;
}

// A channel's mean from its window sum w (counter width) and n.
using tMean = zel_uint32 (*)(zel_uint64 w, zel_int n);

// The reciprocal is cut to an integer before the multiplication, so a mean can come out one low.
// For n = 145 it is 451, and a uniform area of 231 gives (33495 + 72) * 451 = 15138717, just under
// 231 * 65536, hence 230.
zel_uint32 ReciprocalMean(zel_uint64 w, zel_int n)
{
    return zel_uint32(((w + zel_uint64(n >> 1)) * (65536 / zel_uint64(n))) >> 16);
}

// Rounds halves up by adding n / 2 before a true division: a sum of 2 over 3 pixels gives (2 + 1)
// / 3 = 1.
zel_uint32 ExactMean(zel_uint64 w, zel_int n)
{
    return zel_uint32(zel_uint32(w + zel_uint64(n >> 1)) / zel_uint32(n));
}

// The upper half of (w + h) floor(2^32 / n).
zel_uint32 ReciprocalMean32(zel_uint64 w, zel_int n)
{
    // Rounded down, so a rounded sum that is an exact multiple of n lands just below the whole
    // number and loses one. The product needs 64 bits, as both factors can be close to 32.
    const zel_uint64 r = (zel_uint64(1) << 32) / zel_uint64(n);
    return zel_uint32((zel_uint64(zel_uint32(w + zel_uint64(n >> 1))) * r) >> 32);
}

// Models both widths and both weightings. The way of dividing comes in as a function, so the same
// steps serve the reciprocal and the exact forms.
template <class T>
void ModelAverage(const tRowCase& c, bool weighted, tMean mean)
{
    zel_uint32* dest = c.Row<zel_uint32>(0);
    T* sum = c.Row<T>(1);
    const T* entering = c.Row<T>(2);
    const T* leaving = c.Row<T>(3);
    for (zel_int i = 0; i < c.Len; ++i) {
        zel_uint32 m[4];
        // All four means are needed before any colour is finished, because the alpha mean selects
        // the row of the division table.
        for (int k = 0; k < 4; ++k)
            m[k] = mean(sum[k], c.Opa) & 0xFF;
        // Turns the alpha-weighted colours back into plain ones. Alpha itself is not looked up.
        if (weighted)
            for (int k = 0; k < 3; ++k)
                m[k] = MOXDivisionTable[m[3]][m[k]];
        dest[i] = Pixel(int(m[3]), int(m[2]), int(m[1]), int(m[0]));
        // The window moves after the pixel is written.
        for (int k = 0; k < 4; ++k)
            sum[k] = T(sum[k] + entering[4 * i + k] - leaving[4 * i + k]);
    }
}

// The pointer r carries no signature, so the caller must name the tRoutine that belongs to the
// slot r came from. n goes before the length; both are zel_int, and a swap would compile.
template <class T, class tRoutine>
void RunAverage(tMOXAnyRoutine r, const tRowCase& c)
{
    MOXRoutineAs<tRoutine>(r)(c.Row<zel_uint32>(0), c.Row<T>(1), c.Row<T>(2), c.Row<T>(3), c.Opa,
                              c.Len);
}

TEST_F(BoxBlur, SixteenBitAveragesMultiplyByTheTruncatedReciprocal)
{
    // Every version, the processor ones too: for windows of at most 255 n
    // they give the portable bytes, for every n from 1 to 255.
    int processor = 0;
    for (tMOXPixelSlotId slot :
         {tMOXPixelSlotId::MOXDoBoxBlurAvg16, tMOXPixelSlotId::MOXDoBoxBlurAvg16_d}) {
        // Decides whether the model ends with the division table.
        const bool weighted = slot == tMOXPixelSlotId::MOXDoBoxBlurAvg16_d;
        for (const tImplementation& impl : AllOf(slot)) {
            tDifferential check = AverageCheck<zel_uint16>(impl.Label, 1, 255);
            const tMOXAnyRoutine r = impl.Routine;
            check.Run = [r](const tRowCase& c) { RunAverage<zel_uint16, tAverage16>(r, c); };
            check.Model = [weighted](const tRowCase& c) {
                ModelAverage<zel_uint16>(c, weighted, ReciprocalMean);
            };
            MOXCheckDifferential(check);
            processor += impl.Label != "portable";
        }
    }
#if defined(__i386__) || defined(__x86_64__)
    // At least six implementations over the two slots, so an empty processor list cannot pass
    // unnoticed.
    EXPECT_GE(processor, 6);
#endif
}

// Goes through every n in turn instead of drawing it, and compares the implementations with each
// other rather than with a model.
TEST_F(BoxBlur, SixteenBitProcessorAveragesEqualThePortableOnesForEveryN)
{
    tPixelRandom rng(3);
    for (tMOXPixelSlotId slot :
         {tMOXPixelSlotId::MOXDoBoxBlurAvg16, tMOXPixelSlotId::MOXDoBoxBlurAvg16_d}) {
        const std::vector<tImplementation> all = AllOf(slot);
        for (zel_int n = 1; n <= 255; ++n) {
            // The largest sums, the uniform ones and random ones below them.
            std::vector<zel_uint16> sums;
            // Uniform areas of value v, including full and empty windows: exact multiples of n,
            // where a slightly different reciprocal or rounding would show first.
            for (int v : {255, 254, 231, 128, 127, 1, 0})
                sums.push_back(zel_uint16(v * n));
            // Nine random sums join the seven above, which makes 16 and so rows of 16 pixels.
            for (int i = 0; i < 9; ++i)
                sums.push_back(zel_uint16(rng.Next() % (255 * n + 1)));
            const zel_int len = zel_int(sums.size() / 4) * 4;
            // Nothing leaves, so the entering row alone carries the difference to the next window,
            // modulo 65536. The index wraps at len, and each channel meets each sum once, alpha
            // included.
            std::vector<zel_uint16> entering(4 * len), leaving(4 * len, 0);
            // Window i holds sums[(i + k) % len] in channel k.
            for (zel_int i = 0; i < len; ++i)
                for (int k = 0; k < 4; ++k)
                    entering[4 * i + k] = zel_uint16(sums[(i + 1 + k) % len] - sums[(i + k) % len]);
            std::vector<zel_uint32> expected;
            for (const tImplementation& impl : all) {
                // Window 0, set afresh for each implementation because the routine changes it.
                zel_uint16 sum[4] = {sums[0], sums[1], sums[2], sums[3]};
                std::vector<zel_uint32> dest(len);
                MOXRoutineAs<tAverage16>(impl.Routine)(dest.data(), sum, entering.data(),
                                                       leaving.data(), n, len);
                // The portable routine comes first and sets the expected row for the others.
                if (expected.empty())
                    expected = dest;
                else
                    EXPECT_EQ(dest, expected) << impl.Label << ", n " << n;
            }
        }
    }
}

// Portable and processor forms are held to different models here, since they may differ by one at
// exact multiples of n.
TEST_F(BoxBlur, ThirtyTwoBitAveragesDivideExactlyAndTheProcessorOnesByTheReciprocal)
{
    int processor = 0;
    for (tMOXPixelSlotId slot :
         {tMOXPixelSlotId::MOXDoBoxBlurAvg32, tMOXPixelSlotId::MOXDoBoxBlurAvg32_d}) {
        const bool weighted = slot == tMOXPixelSlotId::MOXDoBoxBlurAvg32_d;
        for (const tImplementation& impl : AllOf(slot)) {
            const bool portable = impl.Label == "portable";
            // The driver passes them n of 129 and more; they need n >= 3.
            tDifferential check = AverageCheck<zel_uint32>(impl.Label, portable ? 1 : 3, 16777215);
            const tMOXAnyRoutine r = impl.Routine;
            check.Run = [r](const tRowCase& c) { RunAverage<zel_uint32, tAverage32>(r, c); };
            check.Model = [weighted, portable](const tRowCase& c) {
                // Both choices take the window sum and n, so the model differs in nothing but the
                // division.
                ModelAverage<zel_uint32>(c, weighted, portable ? ExactMean : ReciprocalMean32);
            };
            MOXCheckDifferential(check);
            processor += !portable;
        }
    }
#if defined(__i386__) || defined(__x86_64__)
    // At least four implementations over the two slots must have been compared.
    EXPECT_GE(processor, 4);
#endif
}

// One output pixel of an average routine for the window sum given in all
// four channels.
template <class T, class tRoutine>
zel_uint32 AverageOf(tMOXAnyRoutine r, zel_int n, T windowSum)
{
    // Nothing enters or leaves, so only the given window counts. Reading one byte of the result is
    // enough for the unweighted routines, where four equal sums give four equal channels.
    T sum[4] = {windowSum, windowSum, windowSum, windowSum};
    const T zeros[4] = {};
    zel_uint32 dest = 0;
    MOXRoutineAs<tRoutine>(r)(&dest, sum, zeros, zeros, n, 1);
    return dest & 0xFF;
}

TEST_F(BoxBlur, RoundingOfBothWidths)
{
    const auto portable16 = AllOf(tMOXPixelSlotId::MOXDoBoxBlurAvg16)[0].Routine;
    const auto portable32 = AllOf(tMOXPixelSlotId::MOXDoBoxBlurAvg32)[0].Routine;
    // With 16 bits the reciprocal of 3 is 21845: a sum of 2 gives 3 * 21845 = 65535, which shifts
    // down to 0, and 764 gives 765 * 21845 = 16711425, just below 255 * 65536. Exact division
    // gives 3 / 3 = 1 and 765 / 3 = 255.
    const struct
    {
        zel_int N;
        zel_uint32 Sum;
        zel_uint32 Sixteen, ThirtyTwo;
    } cases[] = {
            {3, 2, 0, 1}, // pixels 0, 1, 1
            {3, 764, 254, 255},
            {145, 145 * 231, 230, 231}, // a uniform area of 231
            {1, 200, 200, 200},         // a window of one pixel is its sum
    };
    for (const auto& c : cases) {
        for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXDoBoxBlurAvg16))
            EXPECT_EQ((AverageOf<zel_uint16, tAverage16>(impl.Routine, c.N, zel_uint16(c.Sum))),
                      c.Sixteen)
                    << impl.Label << ", n " << c.N;
        // Only the portable 32-bit routine is held to this column; the processor forms divide
        // differently and are checked below.
        EXPECT_EQ((AverageOf<zel_uint32, tAverage32>(portable32, c.N, c.Sum)), c.ThirtyTwo)
                << "n " << c.N;
    }
    (void)portable16;
    // The processor 32-bit form can come out one lower at exact multiples:
    // 150 / 300 is 0 there, 1 exactly; a uniform area stays what it is.
    for (const tImplementation& impl : ProcessorVersionsOf(tMOXPixelSlotId::MOXDoBoxBlurAvg32)) {
        // The reciprocal of 300 is 14316557, and (150 + 150) * 14316557 falls 196 short of 2^32,
        // so the upper half is 0.
        EXPECT_EQ((AverageOf<zel_uint32, tAverage32>(impl.Routine, 300, 150)), 0u) << impl.Label;
        // A uniform area has the added n / 2 as a margin: 60150 / 300 is 200.5, and the small loss
        // of the reciprocal cannot pull that below 200.
        EXPECT_EQ((AverageOf<zel_uint32, tAverage32>(impl.Routine, 300, 300 * 200)), 200u)
                << impl.Label;
    }
    EXPECT_EQ((AverageOf<zel_uint32, tAverage32>(portable32, 300, 150)), 1u);
}

TEST_F(BoxBlur, WeightedAverages)
{
    // A window without alpha writes 0 everywhere.
    for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXDoBoxBlurAvg16_d)) {
        // The colours are deliberately not 0, so the result depends on how an alpha mean of 0 is
        // handled and not on empty sums.
        zel_uint16 sum[4] = {100, 200, 300, 0};
        const zel_uint16 zeros[4] = {};
        // Starts with all bits set, so the zeros must really be written.
        zel_uint32 dest = 0xFFFFFFFF;
        MOXRoutineAs<tAverage16>(impl.Routine)(&dest, sum, zeros, zeros, 9, 1);
        EXPECT_EQ(dest, 0u) << impl.Label;
    }
    // A fully opaque window of colour c enters as c (255 weighs 256); with
    // 16-bit counters its alpha mean is 254 for these n, and the colours go
    // through the division row for 254. With 32-bit counters it is 255.
    for (zel_int n : {145, 150, 166}) {
        // For these n the 16-bit mean of the colour is still 100: with n = 145, 14572 * 451 shifts
        // down to 100. Only alpha loses one, 37047 * 451 being just under 255 * 65536.
        const zel_uint32 c = 100;
        for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXDoBoxBlurAvg16_d)) {
            zel_uint16 sum[4] = {zel_uint16(c * n), zel_uint16(c * n), zel_uint16(c * n),
                                 zel_uint16(255 * n)};
            const zel_uint16 zeros[4] = {};
            zel_uint32 dest = 0;
            MOXRoutineAs<tAverage16>(impl.Routine)(&dest, sum, zeros, zeros, n, 1);
            const zel_uint32 mean = ReciprocalMean(c * n, n), colour = MOXDivisionTable[254][mean];
            // The multiplication copies the colour into blue, green and red; the top byte is the
            // alpha mean of 254.
            EXPECT_EQ(dest, 0xFE000000 | colour * 0x010101) << impl.Label << ", n " << n;
        }
        for (const tImplementation& impl : AllOf(tMOXPixelSlotId::MOXDoBoxBlurAvg32_d)) {
            zel_uint32 sum[4] = {c * n, c * n, c * n, 255u * n};
            const zel_uint32 zeros[4] = {};
            zel_uint32 dest = 0;
            MOXRoutineAs<tAverage32>(impl.Routine)(&dest, sum, zeros, zeros, n, 1);
            // With an alpha mean of 255 the colour comes through the division unchanged.
            EXPECT_EQ(dest, 0xFF000000 | c * 0x010101) << impl.Label << ", n " << n;
        }
    }
}

// Looks at the four counters a routine leaves behind, which a caller needs to go on with the row.
TEST_F(BoxBlur, TheWindowSumMovesByWhatEntersAndLeaves)
{
    tPixelRandom rng(11);
    const zel_int len = 13;
    for (tMOXPixelSlotId slot :
         {tMOXPixelSlotId::MOXDoBoxBlurAvg16, tMOXPixelSlotId::MOXDoBoxBlurAvg16_d}) {
        for (const tImplementation& impl : AllOf(slot)) {
            std::vector<zel_uint16> entering(4 * len), leaving(4 * len);
            for (size_t i = 0; i < entering.size(); ++i) {
                // Steps below 64 over 13 pixels move a counter by at most 819, so the sums stay
                // between 0 and 255 * 40 = 10200 all along.
                entering[i] = zel_uint16(rng.Below(64));
                leaving[i] = zel_uint16(rng.Below(64));
            }
            zel_uint16 sum[4] = {5000, 6000, 7000, 8000};
            zel_uint16 want[4] = {5000, 6000, 7000, 8000};
            // Thirteen pixels make thirteen moves: the window also moves after the last pixel.
            for (zel_int i = 0; i < len; ++i)
                for (int k = 0; k < 4; ++k)
                    want[k] = zel_uint16(want[k] + entering[4 * i + k] - leaving[4 * i + k]);
            std::vector<zel_uint32> dest(len);
            MOXRoutineAs<tAverage16>(impl.Routine)(dest.data(), sum, entering.data(),
                                                   leaving.data(), 40, len);
            EXPECT_EQ(std::vector<zel_uint16>(sum, sum + 4),
                      std::vector<zel_uint16>(want, want + 4))
                    << impl.Label;
        }
    }
    for (tMOXPixelSlotId slot :
         {tMOXPixelSlotId::MOXDoBoxBlurAvg32, tMOXPixelSlotId::MOXDoBoxBlurAvg32_d}) {
        for (const tImplementation& impl : AllOf(slot)) {
            std::vector<zel_uint32> entering(4 * len), leaving(4 * len);
            for (size_t i = 0; i < entering.size(); ++i) {
                // Here a counter drifts by at most 12987, which keeps it between 0 and 255 * 400 =
                // 102000.
                entering[i] = rng.Below(1000);
                leaving[i] = rng.Below(1000);
            }
            zel_uint32 sum[4] = {50000, 60000, 70000, 80000};
            zel_uint32 want[4] = {50000, 60000, 70000, 80000};
            for (zel_int i = 0; i < len; ++i)
                for (int k = 0; k < 4; ++k)
                    want[k] += entering[4 * i + k] - leaving[4 * i + k];
            std::vector<zel_uint32> dest(len);
            MOXRoutineAs<tAverage32>(impl.Routine)(dest.data(), sum, entering.data(),
                                                   leaving.data(), 400, len);
            EXPECT_EQ(std::vector<zel_uint32>(sum, sum + 4),
                      std::vector<zel_uint32>(want, want + 4))
                    << impl.Label;
        }
    }
}

// A loop that tests its count only at the end, or takes it as unsigned, would write to these small
// arrays or run past them.
TEST_F(BoxBlur, CountsOfZeroOrLessChangeNothing)
{
    for (zel_int len : {0, -1, -50}) {
        zel_uint16 sums16[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        zel_uint32 sums32[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The entering and leaving pixels differ, so a column step that ran would change the sums.
        const zel_uint32 pixels[2] = {0xFFFFFFFF, 0x80808080};
        const zel_uint16 step16[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        const zel_uint32 step32[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        // An average routine that ran would overwrite at least the first of these pixels.
        zel_uint32 dest[2] = {0x12345678, 0x9ABCDEF0};
        for (tMOXPixelSlotId slot :
             {tMOXPixelSlotId::MOXAddSubVertSum16, tMOXPixelSlotId::MOXAddSubVertSum16_d})
            for (const tImplementation& impl : AllOf(slot))
                MOXRoutineAs<tVertSum16>(impl.Routine)(sums16, pixels, pixels + 1, len);
        for (tMOXPixelSlotId slot :
             {tMOXPixelSlotId::MOXAddSubVertSum32, tMOXPixelSlotId::MOXAddSubVertSum32_d})
            for (const tImplementation& impl : AllOf(slot))
                MOXRoutineAs<tVertSum32>(impl.Routine)(sums32, pixels, pixels + 1, len);
        for (tMOXPixelSlotId slot :
             {tMOXPixelSlotId::MOXDoBoxBlurAvg16, tMOXPixelSlotId::MOXDoBoxBlurAvg16_d})
            for (const tImplementation& impl : AllOf(slot))
                MOXRoutineAs<tAverage16>(impl.Routine)(dest, sums16, step16, step16 + 4, 7, len);
        for (tMOXPixelSlotId slot :
             {tMOXPixelSlotId::MOXDoBoxBlurAvg32, tMOXPixelSlotId::MOXDoBoxBlurAvg32_d})
            for (const tImplementation& impl : AllOf(slot))
                MOXRoutineAs<tAverage32>(impl.Routine)(dest, sums32, step32, step32 + 4, 7, len);
        // All the routines worked on the same arrays, so one comparison at the end covers them
        // together.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(sums16[i], i + 1);
            EXPECT_EQ(sums32[i], zel_uint32(i + 1));
        }
        EXPECT_EQ(dest[0], 0x12345678u);
        EXPECT_EQ(dest[1], 0x9ABCDEF0u);
    }
}

} // namespace
