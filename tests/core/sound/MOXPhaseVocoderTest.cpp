// The phase-vocoder processor on both kernel sets (chosen through the CPU
// word in force): the real DFT against a direct double-precision DFT, the
// approximations at their points and over dense sweeps, hops and overlaps
// with the applied limits of the ratios, and signals through the whole
// processor: identity, start-up, ring seams, pitch and time.

#include "core/sound/MOXPhaseVocoderDSP.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelOverrides.h"
#include "script/runtime/ZELAlignedAlloc.h"
#include "tests/common/MOXOverrideScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace MOX;

namespace {

constexpr zel_uint32 kSSEWord = kMOXCPUFPU | kMOXCPUMMX | kMOXCPUSSE | kMOXCPUCMOV | kMOXCPUSSE2;
constexpr double kPi = 3.14159265358979323846;
// The override's callback captures nothing, so the word it reports has to live at namespace scope.
// Each parameterised test sets it before installing the override.
zel_uint32 gWord = 0;

// Runs the body once per kernel set: portable, then (where this build has
// it) the vector set.
class tVocoderPath : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // A skip returns before the override is installed. TearDown still runs after it, and
        // resetting an empty optional does nothing.
        if (GetParam() && !MOXVocoderSIMDKernels()) GTEST_SKIP() << "no vector kernels here";
        gWord = GetParam() ? kSSEWord : kMOXCPUFPU;
        // The scope object installs the override for the length of one test, and resetting it in
        // TearDown ends it. gWord is set first, so the first reading of the word already names the
        // chosen set.
        Word.emplace(tMOXPixelOverrides{{}, [] { return gWord; }});
    }
    void TearDown() override { Word.reset(); }
    std::optional<tMOXOverrideScope<tMOXPixelOverrides>> Word;
    // The plan is made from the same word the override reports, so tests that call kernels
    // directly use the set chosen for this parameter.
    const tLumoVocoderKernels& Kernels() const { return MOXPlanVocoderKernels(gWord); }
};

// The generator gives the two instances the readable suffixes "portable" and "sse" in place of 0
// and 1.
INSTANTIATE_TEST_SUITE_P(Kernels, tVocoderPath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sse" : "portable"; });

// A 16-byte aligned float array.
struct tAligned
{
    // The size passed is in bytes, four per float. The zero fill that follows matters: the
    // trigonometric tables and the phase arrays of the kernel tests start out as zeros.
    explicit tAligned(size_t n) : Size(n), P(static_cast<float*>(ZEL::ZELAlignedAlloc(n * 4, 4)))
    {
        std::fill(P, P + n, 0.0f);
    }
    ~tAligned() { ZEL::ZELAlignedDealloc(P); }
    // The struct owns a raw block that its destructor frees, so a copy would free the same block
    // twice.
    tAligned(const tAligned&) = delete;
    tAligned& operator=(const tAligned&) = delete;
    size_t Size;
    float* P;
};

// The tables of a transform of at most n.
struct tDFTTables
{
    // Room for sqrt(n/4) + 2 integers and n/2 floats: a transform of 4096 gets 34 integers and
    // 2048 floats. The integers start at zero, while a built table has a quarter of its length in
    // element 0, so zero marks tables not built yet.
    explicit tDFTTables(zel_uint32 n)
        : BitReverse(static_cast<size_t>(std::sqrt(n * 0.25) + 2), 0), Trig(n / 2)
    {}
    std::vector<zel_int32> BitReverse;
    tAligned Trig;
};

// Bin k of the forward transform by its definition, in double.
std::pair<double, double> DirectBin(const std::vector<float>& a, zel_uint32 k)
{
    const size_t n = a.size();
    double re = 0, im = 0;
    for (size_t j = 0; j < n; ++j) {
        // Reducing j*k modulo n keeps the angle within one turn, so cosine and sine lose no
        // accuracy at high bins of long transforms. The sine sum is added, not subtracted, which
        // fixes the sign convention the kernels are held to.
        const double angle = 2 * kPi * static_cast<double>((j * k) % n) / static_cast<double>(n);
        re += a[j] * std::cos(angle);
        im += a[j] * std::sin(angle);
    }
    return {re, im};
}

TEST_P(tVocoderPath, RealDFTAgainstTheDirectTransform)
{
    // A fixed seed makes the samples and the randomly chosen bins the same on each run with the
    // same library, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    auto checkLength = [&](zel_uint32 n, tDFTTables& tables) {
        SCOPED_TRACE(n);
        std::vector<float> input(n);
        for (float& v : input)
            v = value(random);
        tAligned a(n);
        std::copy(input.begin(), input.end(), a.P);
        // The transform works in place, so the input is kept in a separate vector for the direct
        // sums and for the round trip below.
        Kernels().RealDFT(n, 1, a.P, tables.BitReverse.data(), tables.Trig.P);
        // Bins to check: every one up to 1024, a spread of them beyond.
        std::vector<zel_uint32> bins;
        if (n <= 1024) {
            for (zel_uint32 k = 0; k <= n / 2; ++k)
                bins.push_back(k);
        } else {
            for (zel_uint32 k : {0u, 1u, 2u, 3u, n / 4, n / 2 - 1, n / 2})
                bins.push_back(k);
            for (int i = 0; i < 24; ++i)
                bins.push_back(std::uniform_int_distribution<zel_uint32>(1, n / 2 - 1)(random));
        }
        // Single-precision rounding grows with the square root of the
        // length and its logarithm.
        const double tolerance = 4e-7 * std::sqrt(double(n)) * std::log2(double(n)) + 1e-6;
        // For n = 1024 the tolerance is 4e-7 * 32 * 10 + 1e-6, about 1.3e-4. It is absolute,
        // because a bin may lie near zero whatever the length.
        for (zel_uint32 k : bins) {
            const auto [re, im] = DirectBin(input, k);
            double gotRe, gotIm;
            // Bins 0 and n/2 of a real signal have no imaginary part, so the packed format keeps
            // their real parts in elements 0 and 1. Bin k in between takes elements 2k and 2k+1;
            // bin 3, for instance, is at 6 and 7.
            if (k == 0) {
                gotRe = a.P[0], gotIm = 0;
            } else if (k == n / 2) {
                gotRe = a.P[1], gotIm = 0;
            } else {
                gotRe = a.P[2 * k], gotIm = a.P[2 * k + 1];
            }
            ASSERT_NEAR(gotRe, re, tolerance) << "bin " << k;
            ASSERT_NEAR(gotIm, im, tolerance) << "bin " << k;
        }
        // Back again: n/2 times the input.
        Kernels().RealDFT(n, -1, a.P, tables.BitReverse.data(), tables.Trig.P);
        // The output of the inverse is scaled by n/2, so the tolerance is scaled too: for n = 1024
        // it is 2e-7 * 512 * 10, about 1e-3 on values up to 512.
        const double back = 2e-7 * (n / 2.0) * std::log2(double(n));
        for (zel_uint32 j = 0; j < n; ++j)
            ASSERT_NEAR(a.P[j], input[j] * (n / 2.0), back) << "sample " << j;
    };
    // Powers of two from 4 to 32768, each with fresh tables, so each length also tests the
    // building of its own tables.
    for (zel_uint32 n = 4; n <= 32768; n *= 2) {
        tDFTTables tables(n);
        checkLength(n, tables);
    }
    // Tables built for a longer transform serve a shorter one, and a longer
    // one afterwards builds them anew.
    tDFTTables shared(32768);
    checkLength(4096, shared);
    // Element 0 tells which length the tables were built for, as a quarter of it: 4096 / 4 = 1024.
    // After the longer transform it has to read 32768 / 4 = 8192.
    EXPECT_EQ(shared.BitReverse[0], 1024);
    checkLength(32768, shared);
    EXPECT_EQ(shared.BitReverse[0], 8192);
    checkLength(64, shared);
    checkLength(8, shared);
    // Still 8192 after lengths 64 and 8: the shorter transforms used the long tables and did not
    // rebuild them.
    EXPECT_EQ(shared.BitReverse[0], 8192);
}

TEST(tVocoderApproximations, Points)
{
    struct tRow
    {
        float Y, X;
        double Expected, Tolerance;
    };
    // Rows give y before x, as the function takes them. They cover both axes, the diagonals of two
    // opposite quadrants and the half turn at (0, -1), which has to come out as +pi.
    const tRow atan[] = {
            {0, 1, 0, 1e-9},       {1, 0, kPi / 2, 1e-6},
            {0, -1, kPi, 1e-6},    {-1, -1, -3 * kPi / 4, 1e-6},
            {1, 1, kPi / 4, 1e-6}, {-1, 0, -kPi / 2, 1e-6},
    };
    for (const tRow& r : atan)
        EXPECT_NEAR(LumoApproxAtan2(r.Y, r.X), r.Expected, r.Tolerance) << r.Y << "," << r.X;
    // At angle zero the result is a tiny positive number, not exact zero; the first row above
    // bounds it by 1e-9.
    EXPECT_GT(LumoApproxAtan2(0, 1), 0.0f);

    // The pair holds the cosine first and the sine second.
    const auto [c0, s0] = LumoApproxSinCos(0);
    EXPECT_NEAR(c0, 1, 2e-6);
    EXPECT_NEAR(s0, 0, 2e-6);
    const auto [cp, sp] = LumoApproxSinCos(static_cast<float>(kPi));
    EXPECT_NEAR(cp, -1, 2e-6);
    EXPECT_NEAR(sp, 0, 2e-6);
    const auto [ch, sh] = LumoApproxSinCos(static_cast<float>(-kPi / 2));
    EXPECT_NEAR(ch, 0, 2e-6);
    EXPECT_NEAR(sh, -1, 2e-6);
}

TEST(tVocoderApproximations, ErrorBoundsOverASweep)
{
    double atanError = 0, sinCosError = 0, lengthError = 0;
    for (int i = 0; i < 100000; ++i) {
        // The half-step offset puts the samples between the axes: the sweep starts at -pi +
        // pi/100000 and meets neither zero nor +-pi exactly.
        const double angle = -kPi + 2 * kPi * (i + 0.5) / 100000;
        // Three radii over seven decades check that the error depends on the direction and not on
        // the length of the vector.
        for (double radius : {1e-3, 1.0, 1e4}) {
            const auto y = static_cast<float>(radius * std::sin(angle));
            const auto x = static_cast<float>(radius * std::cos(angle));
            // The reference angle is taken from the rounded floats, so the rounding of y and x
            // themselves is not counted as error of the approximation.
            const double truth = std::atan2(double(y), double(x));
            double e = std::fabs(LumoApproxAtan2(y, x) - truth);
            // Angles either side of +-pi are close though their numbers are not: 3.14 against
            // -3.14 differs by 6.28, which becomes about 0.003 here.
            e = std::min(e, 2 * kPi - e);
            atanError = std::max(atanError, e);
        }
    }
    EXPECT_LE(atanError, 0.0712);
    EXPECT_GT(atanError, 0.05); // the approximation is as coarse as stated
    // Within a turn or so of zero the polynomials' error shows; further out
    // the float product p / 2 pi loses bits of its own.
    double farError = 0;
    // Steps of 0.002 from -200 to 200, about 32 turns each way. The larger of the cosine and sine
    // errors goes into one of two maxima, split at |p| = 8.
    for (int i = 0; i <= 200000; ++i) {
        const auto p = static_cast<float>(-200.0 + 400.0 * i / 200000);
        const auto [c, s] = LumoApproxSinCos(p);
        const double e =
                std::max(std::fabs(c - std::cos(double(p))), std::fabs(s - std::sin(double(p))));
        (std::fabs(p) <= 8 ? sinCosError : farError) =
                std::max(std::fabs(p) <= 8 ? sinCosError : farError, e);
        // The squared length is held closer to 1 than either component is to its true value. An
        // error in the reduced angle turns the vector without changing its length, so magnitudes
        // rebuilt from these pairs keep their size.
        lengthError = std::max(lengthError, std::fabs(double(c) * c + double(s) * s - 1));
    }
    EXPECT_LE(sinCosError, 4e-6);
    EXPECT_LE(farError, 3e-5);
    EXPECT_LE(lengthError, 1e-6);
}

TEST(tVocoderApproximations, VectorFormsAgree)
{
    if (!MOXVocoderSIMDKernels()) GTEST_SKIP() << "no vector kernels here";
    // The vector form works on four values at once through 16-byte registers, so its arrays are
    // given that alignment.
    alignas(16) float p[4], c[4], s[4];
    for (int i = 0; i < 40000; i += 4) {
        for (int l = 0; l < 4; ++l)
            p[l] = static_cast<float>(-100.0 + 200.0 * (i + l) / 40000);
        LumoApproxSinCos4_sse(p, c, s);
        for (int l = 0; l < 4; ++l) {
            // The reference is the scalar approximation, not the true cosine and sine: this test
            // bounds how far the two sets may drift apart.
            const auto [pc, ps] = LumoApproxSinCos(p[l]);
            ASSERT_NEAR(c[l], pc, 4e-6) << p[l];
            ASSERT_NEAR(s[l], ps, 4e-6) << p[l];
        }
    }
    // Halves reduce to the nearest even integer: 0.5 turns gives -0.5.
    p[0] = p[1] = p[2] = p[3] = static_cast<float>(kPi);
    LumoApproxSinCos4_sse(p, c, s);
    EXPECT_NEAR(c[0], -1, 4e-6);
}

// Hops and overlaps as the setters leave them.
TEST(tVocoderParameters, HopsAndOverlap)
{
    tLumoPhaseVocoderDSP dsp(4096, 44100, 2);
    EXPECT_EQ(dsp.GetOverlap(), 8u);
    EXPECT_EQ(dsp.GetAnalysisHop(), 512u);
    EXPECT_EQ(dsp.GetSynthesisHop(), 512u);
    struct tRow
    {
        float Time;
        zel_uint32 Hs;
    };
    // The synthesis hop is the analysis hop times the ratio, brought down to an even number: 512 *
    // 1.3 = 665.6 gives 664. The analysis hop depends on window and overlap and stays at 4096 / 8
    // = 512.
    for (const tRow r : {tRow{0.5f, 256}, tRow{1.3f, 664}, tRow{1.0f, 512}}) {
        dsp.SetTimeRatio(r.Time);
        EXPECT_EQ(dsp.GetAnalysisHop(), 512u) << r.Time;
        EXPECT_EQ(dsp.GetSynthesisHop(), r.Hs) << r.Time;
    }
    dsp.SetTimeRatio(1.3f);
    // Process takes over changed parameters even when it finds no input, so this call brings the
    // hop ratio up to date and clears the changed flag.
    ASSERT_EQ(dsp.Process(), tLumoPhaseVocoderStatus::NeedInput);
    // The ratio reported comes from the hops really used, 664 / 512 = 1.296875, not from the 1.3
    // asked for.
    EXPECT_FLOAT_EQ(dsp.GetHopRatio(), 1.296875f);
    // The same value again recomputes nothing.
    EXPECT_FALSE(dsp.GetParamsChanged());
    dsp.SetTimeRatio(1.3f);
    dsp.SetPitchRatio(1.0f);
    dsp.SetOverlap(8);
    EXPECT_FALSE(dsp.GetParamsChanged());

    struct tAuto
    {
        float Time;
        zel_uint32 Overlap;
    };
    // Overlap 0 asks for a choice by the time ratio: 2 at 0.19, 4 from 0.2 to 1.1, and 8 at 1.2.
    // The rows sit on both sides of each change. The ratio is set first because the choice is made
    // from it.
    for (const tAuto a :
         {tAuto{0.19f, 2}, tAuto{0.2f, 4}, tAuto{1.1f, 4}, tAuto{1.2f, 8}, tAuto{1.0f, 4}}) {
        tLumoPhaseVocoderDSP d(4096, 44100, 1);
        d.SetTimeRatio(a.Time);
        d.SetOverlap(0);
        EXPECT_EQ(d.GetOverlap(), a.Overlap) << a.Time;
        EXPECT_EQ(d.GetAnalysisHop(), 4096 / a.Overlap) << a.Time;
    }
}

// Ratios no processor can use are applied within limits; the stored values
// stay as written.
TEST(tVocoderParameters, AppliedLimits)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct tRow
    {
        float Time;
        zel_uint32 Hs; // with window 4096, overlap 8
    };
    // The hop stays between 2 and the window. 512 * 0.001 is below one sample and gives 2, 512 *
    // 20 = 10240 gives 4096, and NaN counts as a ratio of 1.
    for (const tRow r : {tRow{0.001f, 2}, tRow{20.0f, 4096}, tRow{1e30f, 4096}, tRow{-1.0f, 2},
                         tRow{kNaN, 512}, tRow{kInf, 4096}, tRow{-kInf, 2}}) {
        tLumoPhaseVocoderDSP d(4096, 44100, 1);
        d.SetTimeRatio(r.Time);
        d.SetOverlap(8);
        EXPECT_EQ(d.GetSynthesisHop(), r.Hs) << r.Time;
        EXPECT_EQ(d.GetSynthesisHop() % 2, 0u);
    }
    // The applied pitch lies between 1/16 and 16. Zero and negative values go to the lower end and
    // infinity to the upper, while NaN becomes 1, since it has no nearest end.
    EXPECT_EQ(MOXApplicablePitchRatio(0), 1.0f / 16);
    EXPECT_EQ(MOXApplicablePitchRatio(-1), 1.0f / 16);
    EXPECT_EQ(MOXApplicablePitchRatio(kNaN), 1.0f);
    EXPECT_EQ(MOXApplicablePitchRatio(kInf), 16.0f);
    EXPECT_EQ(MOXApplicablePitchRatio(1.5f), 1.5f);
    tLumoPhaseVocoderDSP d(4096, 44100, 1);
    d.SetPitchRatio(kNaN);
    d.SetTimeRatio(-1);
    EXPECT_TRUE(std::isnan(d.GetPitchRatio()));
    EXPECT_EQ(d.GetTimeRatio(), -1.0f);
}

// Feeds input through a processor and collects all the output it gives.
class tVocoderRun
{
public:
    tVocoderRun(zel_uint32 n, zel_uint32 channels, float pitch, float time, zel_uint32 overlap,
                zel_uint32 rate = 44100)
        : Channels(channels), Dsp(n, rate, channels)
    {
        // Time comes before overlap, because an overlap of 0 is resolved from the time ratio in
        // force.
        Dsp.SetPitchRatio(pitch);
        Dsp.SetTimeRatio(time);
        Dsp.SetOverlap(overlap);
    }

    // Runs the interleaved input through hop by hop; answers the statuses.
    std::vector<tLumoPhaseVocoderStatus> Run(const std::vector<float>& input)
    {
        std::vector<tLumoPhaseVocoderStatus> statuses;
        size_t at = 0;
        const size_t samples = input.size() / Channels;
        // Process is tried before any feeding, so input is added only when a frame cannot be made.
        // A full output ring is drained and the same position tried again, without consuming
        // input.
        while (at < samples) {
            const tLumoPhaseVocoderStatus s = Dsp.Process();
            statuses.push_back(s);
            if (s == tLumoPhaseVocoderStatus::Done) {
                Drain();
                continue;
            }
            if (s == tLumoPhaseVocoderStatus::OutputFull) {
                Drain();
                continue;
            }
            // At most one analysis hop is fed at a time, and no more than what is left or what
            // fits. The small portions make the input ring wrap often.
            const auto count = static_cast<zel_uint32>(
                    std::min<size_t>({Dsp.GetAnalysisHop(), samples - at, Dsp.GetInputFree()}));
            tLumoPhaseVocoderDSP::tSpans spans;
            // Reserved samples count as input from this call on, so both spans have to be filled
            // before the next Process. The second span exists only when the reservation crosses
            // the end of the ring.
            EXPECT_TRUE(Dsp.ReserveInput(count, spans));
            const float* src = input.data() + at * Channels;
            std::copy(src, src + spans.FirstLength * Channels, spans.First);
            if (spans.Second)
                std::copy(src + spans.FirstLength * Channels, src + count * Channels, spans.Second);
            at += count;
        }
        // Frames still possible after the last sample are made here. A rest shorter than a window
        // stays in the ring, so the output falls short of the scaled input length.
        while (Dsp.Process() == tLumoPhaseVocoderStatus::Done)
            Drain();
        Drain();
        return statuses;
    }

    void Drain()
    {
        const zel_uint32 ready = Dsp.GetOutputReady();
        if (!ready) return;
        tLumoPhaseVocoderDSP::tSpans spans;
        // The spans point into the ring, so their contents are copied out at once, before another
        // Process can write there.
        EXPECT_TRUE(Dsp.TakeOutput(ready, spans));
        Output.insert(Output.end(), spans.First, spans.First + spans.FirstLength * Channels);
        if (spans.Second)
            Output.insert(Output.end(), spans.Second, spans.Second + spans.SecondLength * Channels);
    }

    zel_uint32 Channels;
    tLumoPhaseVocoderDSP Dsp;
    std::vector<float> Output;
};

// A frequency of k / n puts the tone exactly on bin k of an n-point spectrum. Each channel is
// shifted by a further 0.7 radians, so mixed-up channels do not go unnoticed by a comparison with
// the input.
std::vector<float> Sine(size_t samples, zel_uint32 channels, double cyclesPerSample,
                        double amplitude = 0.5)
{
    std::vector<float> s(samples * channels);
    for (size_t i = 0; i < samples; ++i)
        for (zel_uint32 c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<float>(
                    amplitude * std::sin(2 * kPi * cyclesPerSample * i + c * 0.7));
    return s;
}

// The magnitude spectrum of n samples of channel 0 from start, Hann window.
std::vector<double> Spectrum(const std::vector<float>& x, zel_uint32 channels, size_t start,
                             zel_uint32 n)
{
    // A direct sum independent of the kernels under test. The caller has to provide start + n
    // samples per channel; nothing here checks it.
    std::vector<double> mags(n / 2);
    for (zel_uint32 k = 0; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (zel_uint32 j = 0; j < n; ++j) {
            const double w = 0.5 - 0.5 * std::cos(2 * kPi * j / n);
            const double v = x[(start + j) * channels] * w;
            re += v * std::cos(2 * kPi * j * k / n);
            im += v * std::sin(2 * kPi * j * k / n);
        }
        mags[k] = std::hypot(re, im);
    }
    return mags;
}

// On equal magnitudes the lowest bin wins.
size_t Peak(const std::vector<double>& mags)
{
    return static_cast<size_t>(std::max_element(mags.begin(), mags.end()) - mags.begin());
}

TEST_P(tVocoderPath, StartUpAndFirstOutput)
{
    tLumoPhaseVocoderDSP dsp(1024, 44100, 2);
    tLumoPhaseVocoderDSP::tSpans spans;
    EXPECT_EQ(dsp.Process(), tLumoPhaseVocoderStatus::NeedInput);
    // One sample short of the 1024-sample window, so no frame may start yet; the single sample
    // added below completes it.
    ASSERT_TRUE(dsp.ReserveInput(1023, spans));
    std::fill(spans.First, spans.First + spans.FirstLength * 2, 0.25f);
    EXPECT_EQ(dsp.Process(), tLumoPhaseVocoderStatus::NeedInput);
    EXPECT_EQ(dsp.GetOutputReady(), 0u);
    ASSERT_TRUE(dsp.ReserveInput(1, spans));
    spans.First[0] = spans.First[1] = 0.25f;
    EXPECT_EQ(dsp.Process(), tLumoPhaseVocoderStatus::Done);
    // A frame releases one synthesis hop, 1024 / 8 = 128 samples per channel, and not the whole
    // window: the rest still awaits the overlap of later frames.
    EXPECT_EQ(dsp.GetOutputReady(), 128u);
    // Refusals change nothing.
    EXPECT_FALSE(dsp.TakeOutput(129, spans));
    EXPECT_EQ(dsp.GetOutputReady(), 128u);
    EXPECT_FALSE(dsp.ReserveInput(dsp.GetInputFree() + 1, spans));
    // An output ring without room for a frame.
    while (dsp.Process() == tLumoPhaseVocoderStatus::Done) {
    }
    // The input is filled to the brim with whatever the ring holds, since only the counts matter
    // here. No output is taken, so the loop has to stop for lack of room and not of input.
    ASSERT_TRUE(dsp.ReserveInput(dsp.GetInputFree(), spans));
    tLumoPhaseVocoderStatus s;
    while ((s = dsp.Process()) == tLumoPhaseVocoderStatus::Done) {
    }
    EXPECT_EQ(s, tLumoPhaseVocoderStatus::OutputFull);
    EXPECT_GT(dsp.GetOutputReady(), 3u * 1024);
}

// Ratios 1.0 give the input back after the fade-in, across both rings' seams
// (frames of a hop that does not divide the ring fall on them).
TEST_P(tVocoderPath, IdentityReproducesTheInput)
{
    for (zel_uint32 channels : {1u, 2u, 3u}) {
        SCOPED_TRACE(channels);
        const zel_uint32 n = 512;
        tVocoderRun run(n, channels, 1.0f, 1.0f, 8);
        std::vector<float> input(n * 20 * channels);
        std::mt19937 random(3);
        // A few bin-centred tones and a little noise.
        for (size_t i = 0; i < input.size() / channels; ++i)
            for (zel_uint32 c = 0; c < channels; ++c)
                input[i * channels + c] =
                        static_cast<float>(0.4 * std::sin(2 * kPi * 9 * i / n + c) +
                                           0.2 * std::cos(2 * kPi * 40 * i / n) +
                                           0.01 * std::uniform_real_distribution<>(-1, 1)(random));
        run.Run(input);
        const zel_uint32 ha = run.Dsp.GetAnalysisHop();
        // The first n - ha output samples lack some overlapping frames. With window 512 and hop
        // 64, sample 448 is the first covered by eight frames, those starting at 0, 64 and so on
        // up to 448.
        const size_t from = (n - ha) * channels;
        // Output is one hop for each frame: 20 * 512 samples in give 9728 + 64 = 9792 out. The
        // comparison ends at 9728, within both arrays.
        ASSERT_GE(run.Output.size(), input.size() - n * channels);
        double err = 0, energyIn = 0, energyOut = 0;
        const size_t to = input.size() - n * channels;
        // Output and input are compared at the same index, so a delay of even one sample would
        // show as error.
        for (size_t i = from; i < to; ++i) {
            err += (run.Output[i] - input[i]) * double(run.Output[i] - input[i]);
            energyIn += input[i] * double(input[i]);
            energyOut += run.Output[i] * double(run.Output[i]);
        }
        // The phases are off by the arc tangent's error at most; the
        // magnitudes are exact, so the energy stays.
        EXPECT_LT(std::sqrt(err / energyIn), 0.072);
        EXPECT_NEAR(energyOut / energyIn, 1.0, 0.02);
        // The first output samples fade in.
        EXPECT_LT(std::fabs(run.Output[0]), 0.05);
    }
}

TEST_P(tVocoderPath, PitchMovesTheBinCentredPeak)
{
    const zel_uint32 n = 1024;
    struct tRow
    {
        float Pitch;
        zel_uint32 Bin, Expected;
    };
    // The expected bin is the source bin times the pitch. The last row starts above n/4 and so
    // tests a source from the upper half of the spectrum.
    for (const tRow r :
         {tRow{2.0f, 40, 80}, tRow{1.5f, 40, 60}, tRow{0.5f, 40, 20}, tRow{0.5f, 300, 150}}) {
        SCOPED_TRACE(r.Pitch);
        tVocoderRun run(n, 2, r.Pitch, 1.0f, 4);
        run.Run(Sine(n * 24, 2, double(r.Bin) / n));
        // The spectrum is taken eight windows in, well after the fade-in, when the phases have
        // settled.
        const std::vector<double> mags = Spectrum(run.Output, 2, n * 8, n);
        EXPECT_EQ(Peak(mags), r.Expected);
        if (r.Pitch == 0.5f) {
            // Bins from n/4 on have no source.
            double high = 0;
            // At pitch 0.5 output bin k draws on bin 2k, which reaches the end of the spectrum at
            // k = n/4 = 256. Four bins are left out for the spread of the Hann window.
            for (zel_uint32 k = n / 4 + 4; k < n / 2; ++k)
                high = std::max(high, mags[k]);
            EXPECT_LT(high, mags[r.Expected] * 1e-3);
        }
    }
    // Pitch just above 1 takes the pitch path and keeps the tone.
    tVocoderRun run(n, 1, 1.0000001f, 1.0f, 4);
    // The pitch written as 1.0000001f is the next float above 1, so a comparison with 1.0 does
    // tell them apart.
    run.Run(Sine(n * 16, 1, 33.0 / n));
    EXPECT_EQ(Peak(Spectrum(run.Output, 1, n * 6, n)), 33u);
}

TEST_P(tVocoderPath, TimeScalesTheLength)
{
    const zel_uint32 n = 1024;
    for (const float time : {0.5f, 1.3f, 2.0f}) {
        SCOPED_TRACE(time);
        tVocoderRun run(n, 2, 1.0f, time, 0);
        const size_t frames = 60;
        // The length past the first window, 60 * 512, is a multiple of the hops 512, 256 and 128,
        // so no samples are left over and the expected length is exact.
        const std::vector<float> input = Sine(n + frames * 512, 2, 20.0 / n);
        run.Run(input);
        // There are (samples - n) / ha + 1 frames, each giving one synthesis hop. At 0.5 with
        // overlap 4 that is 30720 / 256 + 1 = 121 frames of 128, or 15488 samples.
        const double expected =
                double(run.Dsp.GetHopRatio()) * (input.size() / 2 - n + run.Dsp.GetAnalysisHop());
        EXPECT_NEAR(run.Output.size() / 2.0, expected, 1.0);
        EXPECT_FLOAT_EQ(run.Dsp.GetHopRatio(),
                        float(double(run.Dsp.GetSynthesisHop()) / run.Dsp.GetAnalysisHop()));
        // The tone keeps its pitch.
        EXPECT_EQ(Peak(Spectrum(run.Output, 2, n * 4, n)), 20u);
    }
}

// The extremes of the ratios give finite output and stay within the rings.
TEST_P(tVocoderPath, ExtremeRatiosStayFinite)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct tRow
    {
        float Pitch, Time;
    };
    for (const tRow r : {tRow{1, 0.001f}, tRow{1, 20}, tRow{1, 1e30f}, tRow{0, 1}, tRow{-1, 1},
                         tRow{kNaN, kNaN}, tRow{kInf, kInf}, tRow{1.5f, 20}, tRow{2, 0.001f}}) {
        SCOPED_TRACE(testing::Message() << r.Pitch << " " << r.Time);
        tVocoderRun run(256, 2, r.Pitch, r.Time, 0);
        run.Run(Sine(256 * 12, 2, 10.0 / 256));
        // Without this check an extreme ratio that gave no output would pass the loop below
        // unnoticed.
        ASSERT_FALSE(run.Output.empty());
        for (float v : run.Output)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_P(tVocoderPath, PhasesWrapOnThe65thFrame)
{
    tVocoderRun run(64, 1, 1.0f, 1.0f, 8);
    tLumoPhaseVocoderDSP& dsp = run.Dsp;
    const std::vector<float> input = Sine(64 * 80, 1, 3.0 / 64);
    size_t at = 0;
    // Makes exactly one frame, feeding hops until Process reports Done. The first call takes eight
    // hops of 8 samples to fill the window, later ones take one. Draining each time keeps the
    // output ring from filling up.
    auto frame = [&] {
        while (dsp.Process() != tLumoPhaseVocoderStatus::Done) {
            tLumoPhaseVocoderDSP::tSpans spans;
            ASSERT_TRUE(dsp.ReserveInput(dsp.GetAnalysisHop(), spans));
            for (zel_uint32 i = 0; i < spans.FirstLength; ++i)
                spans.First[i] = input[at++];
            for (zel_uint32 i = 0; i < spans.SecondLength; ++i)
                spans.Second[i] = input[at++];
        }
        run.Drain();
    };
    for (int i = 0; i < 64; ++i)
        frame();
    // The counter grows by the same step with each frame, and the 65th frame sets it back to zero.
    // The product still fits in 32 unsigned bits.
    EXPECT_EQ(dsp.GetPhaseWrapCounter(), 64u * 65578052u);
    // The tone's bin has run far from zero.
    EXPECT_GT(std::fabs(dsp.GetSynthesisPhases(0)[3]), 7.0f);
    // The wrap happens inside this frame. The phases are checked after it with a small margin over
    // one turn, for all 32 bins of the 64-sample window.
    frame();
    EXPECT_EQ(dsp.GetPhaseWrapCounter(), 0u);
    for (zel_uint32 b = 0; b < 32; ++b)
        EXPECT_LT(std::fabs(dsp.GetSynthesisPhases(0)[b]), 2 * kPi + 0.1) << b;
}

} // namespace

namespace {

// The vector kernels beside the portable ones.
class tVectorKernels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!MOXVocoderSIMDKernels()) GTEST_SKIP() << "no vector kernels here";
    }
};

// Arrays at a 16-byte boundary plus an offset of whole floats.
struct tOffsetArray
{
    // P is computed from Block, so Block has to be declared first. The eight spare floats cover
    // the offsets used, which are at most 3.
    tOffsetArray(size_t n, size_t offset) : Block(n + 8), P(Block.P + offset) {}
    tAligned Block;
    float* P;
};

TEST_F(tVectorKernels, TransfersMatchToTheBit)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    struct tCase
    {
        zel_uint32 Channels, Samples;
    };
    for (const tCase c : {tCase{1, 13}, tCase{1, 5}, tCase{2, 3}, tCase{2, 37}, tCase{5, 9},
                          tCase{1, 64}, tCase{2, 64}}) {
        // The three bits of the variant shift destination, source and window by 1, 3 and 2 floats,
        // so all eight mixes of aligned and unaligned arrays are run. Variant 5 shifts destination
        // and window only.
        for (int variant = 0; variant < 8; ++variant) {
            SCOPED_TRACE(testing::Message() << c.Channels << "x" << c.Samples << " v" << variant);
            const size_t destOff = variant & 4 ? 1 : 0, srcOff = variant & 2 ? 3 : 0,
                         winOff = variant & 1 ? 2 : 0;
            // Four floats are 16 bytes, so starting there keeps an aligned destination aligned and
            // still leaves room in front of the span.
            const zel_uint32 start = 4; // where the span lands in the channel arrays
            tOffsetArray src(c.Samples * c.Channels, srcOff), win(c.Samples, winOff);
            for (size_t i = 0; i < c.Samples * c.Channels; ++i)
                src.P[i] = value(random);
            for (size_t i = 0; i < c.Samples; ++i)
                win.P[i] = value(random);
            // De-interleave into arrays that held other values.
            std::vector<std::unique_ptr<tOffsetArray>> a, b;
            std::vector<float*> pa, pb;
            for (zel_uint32 ch = 0; ch < c.Channels; ++ch) {
                // The arrays are held by pointer because the aligned block inside them cannot be
                // copied.
                a.push_back(std::make_unique<tOffsetArray>(c.Samples + start, destOff));
                b.push_back(std::make_unique<tOffsetArray>(c.Samples + start, destOff));
                // The two sets start from different values, so a sample that both kernels failed
                // to write would still differ.
                std::fill(a.back()->P, a.back()->P + c.Samples + start, 7.0f);
                std::fill(b.back()->P, b.back()->P + c.Samples + start, -3.0f);
                pa.push_back(a.back()->P);
                pb.push_back(b.back()->P);
            }
            LumoDeinterleaveWindowed(pa.data(), src.P, win.P, c.Channels, start, c.Samples);
            LumoDeinterleaveWindowed_sse(pb.data(), src.P, win.P, c.Channels, start, c.Samples);
            for (zel_uint32 ch = 0; ch < c.Channels; ++ch)
                for (zel_uint32 j = 0; j < c.Samples; ++j) {
                    ASSERT_EQ(pa[ch][start + j], src.P[j * c.Channels + ch] * win.P[j]);
                    // Comparing the bytes is stricter than comparing the values: it also tells +0
                    // from -0.
                    ASSERT_EQ(std::memcmp(&pa[ch][start + j], &pb[ch][start + j], 4), 0);
                }
            // Overlap-add onto the same interleaved values.
            tOffsetArray da(c.Samples * c.Channels, destOff), db(c.Samples * c.Channels, destOff);
            for (size_t i = 0; i < c.Samples * c.Channels; ++i)
                da.P[i] = db.P[i] = value(random);
            // The de-interleaved channels serve as the frames to add, read from the same start,
            // and both kernels get the same ones.
            std::vector<const float*> ca(pa.begin(), pa.end());
            LumoOverlapAddInterleaved(da.P, ca.data(), win.P, c.Channels, start, c.Samples);
            LumoOverlapAddInterleaved_sse(db.P, ca.data(), win.P, c.Channels, start, c.Samples);
            ASSERT_EQ(std::memcmp(da.P, db.P, c.Samples * c.Channels * 4), 0);
        }
    }
}

// The spectral step of the two sets within the approximations' tolerance,
// on both paths, frame after frame.
TEST_F(tVectorKernels, SpectralStepsAgree)
{
    const zel_uint32 n = 1024;
    for (float pitch : {1.0f, 1.5f, 0.5f}) {
        SCOPED_TRACE(pitch);
        tDFTTables ta(n), tb(n);
        tLumoSpectralStep sa{n,
                             pitch,
                             float(2 * kPi / 8),
                             float(8 / (2 * kPi)),
                             44100.0f / n,
                             n / 44100.0f,
                             1.25f,
                             ta.BitReverse.data(),
                             ta.Trig.P};
        // The copy shares the table pointers, so both are replaced at once. Each set then builds
        // and reads its own tables, and neither depends on what the other stored.
        tLumoSpectralStep sb = sa;
        sb.DFTBitReverse = tb.BitReverse.data();
        sb.DFTTrig = tb.Trig.P;
        // These arrays live outside the frame loop, so the phases of one frame carry over into the
        // next and a drift between the sets would build up.
        tAligned A1(n), S1(n), P1(n / 2), Q1(n / 2), A2(n), S2(n), P2(n / 2), Q2(n / 2);
        // Off the bin centres: a phase difference right at +-pi would
        // unwrap to either side by the rounding of each set, and with a
        // hop ratio other than 1 the two sides differ.
        std::vector<float> signal = Sine(n * 4, 1, 37.37 / n);
        for (int frame = 0; frame < 6; ++frame) {
            for (zel_uint32 j = 0; j < n; ++j) {
                // The power-complementary window known from Vorbis: its squares half a window
                // apart add up to 1. The half-sample offset makes it symmetric.
                const double w = std::sin(kPi / 2 * std::pow(std::sin(kPi * (j + 0.5) / n), 2));
                // Frames advance by 128 samples, an eighth of the window, in keeping with the 2 pi
                // / 8 given to the step above.
                A1.P[j] = A2.P[j] = static_cast<float>(signal[frame * 128 + j] * w);
            }
            LumoProcessChannel(sa, A1.P, S1.P, P1.P, Q1.P);
            LumoProcessChannel_sse(sb, A2.P, S2.P, P2.P, Q2.P);
            double peak = 0, diff = 0;
            for (zel_uint32 j = 0; j < n; ++j) {
                peak = std::max(peak, std::fabs(double(S1.P[j])));
                diff = std::max(diff, std::fabs(double(S1.P[j]) - S2.P[j]));
            }
            // The difference is judged relative to the peak, so a frame of near silence would
            // prove nothing.
            ASSERT_GT(peak, 1.0);
            EXPECT_LT(diff, peak * 2e-3) << "frame " << frame;
        }
    }
}

// A bin whose real part is +0 and imaginary part positive: pi in the vector
// arc tangent, pi/2 in the portable one.
TEST_F(tVectorKernels, SignedZerosOfTheArcTangent)
{
    EXPECT_NEAR(LumoApproxAtan2(1.0f, 0.0f), kPi / 2, 1e-6);
    const zel_uint32 n = 8;
    tDFTTables ta(n), tb(n);
    tAligned A1(n), S1(n), P1(n / 2), Q1(n / 2), A2(n), S2(n), P2(n / 2), Q2(n / 2);
    // Bin 2 of an 8-point frame with samples sin(pi j / 2): R = 0, I = 4.
    for (zel_uint32 j = 0; j < n; ++j)
        A1.P[j] = A2.P[j] = static_cast<float>(std::lround(std::sin(kPi * j / 2)));
    tLumoSpectralStep sa{n,
                         1.0f,
                         float(2 * kPi / 4),
                         float(4 / (2 * kPi)),
                         1000.0f,
                         0.001f,
                         1.0f,
                         ta.BitReverse.data(),
                         ta.Trig.P};
    tLumoSpectralStep sb = sa;
    sb.DFTBitReverse = tb.BitReverse.data();
    sb.DFTTrig = tb.Trig.P;
    LumoProcessChannel(sa, A1.P, S1.P, P1.P, Q1.P);
    LumoProcessChannel_sse(sb, A2.P, S2.P, P2.P, Q2.P);
    // The samples are rounded to exactly 0, 1, 0, -1, so the terms of the real part cancel without
    // residue. Elements 4 and 5 hold bin 2 in the packed format.
    ASSERT_EQ(A1.P[4], 0.0f);
    // The comparison with 0 above accepts -0 as well, so the sign is tested separately: the result
    // below is that for +0.
    ASSERT_FALSE(std::signbit(A2.P[4]));
    EXPECT_NEAR(P1.P[2], kPi / 2, 1e-6);
    EXPECT_NEAR(P2.P[2], kPi, 1e-6);
}

} // namespace
