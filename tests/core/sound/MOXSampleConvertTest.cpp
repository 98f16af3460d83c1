// The sample conversions: the worked values on both kernel paths (chosen
// through the CPU word in force), NaN and infinities per width, and each
// kernel path against a model of its own rule for every count up to 40 at
// every input and output offset within 16 bytes.

#include "core/sound/MOXSampleConvert.h"
#include "core/sound/MOXSampleKernels.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelOverrides.h"
#include "tests/common/MOXOverrideScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using namespace MOX;

namespace {

// Holds the features the SSE kernels are chosen by. Taking away SSE2 or CMOV alone already leads
// back to the portable kernels, as EachPathAgainstItsModel checks.
constexpr zel_uint32 kSSEWord = kMOXCPUFPU | kMOXCPUMMX | kMOXCPUSSE | kMOXCPUCMOV | kMOXCPUSSE2;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The word handed out by the override's captureless lambda, and therefore a global.
zel_uint32 gWord = 0;

// Runs the body once per path: the portable word, then (where this build has
// them) the SSE word.
class tPathTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before Word is filled. TearDown still runs and then resets an
        // empty optional, which does nothing.
        if (GetParam() && !MOXSampleSIMDKernels()) GTEST_SKIP() << "no SIMD kernels in this build";
        // Set before the override is installed, so the lambda cannot hand out the word of the
        // previous run.
        gWord = GetParam() ? kSSEWord : kMOXCPUFPU;
        Word.emplace(tMOXPixelOverrides{{}, [] { return gWord; }});
    }
    void TearDown() override { Word.reset(); }
    // Optional so that the override can begin in SetUp and end in TearDown instead of spanning the
    // fixture's whole lifetime.
    std::optional<tMOXOverrideScope<tMOXPixelOverrides>> Word;
    bool SSE() const { return GetParam(); }
};

// Derives the frame count from the input: 6 bytes of 3-byte mono are 2 frames. A mix-down yields
// one sample per frame, otherwise there is one per channel.
std::vector<zel_int16> To16(const std::vector<unsigned char>& bytes, int channels, int width,
                            int bits, bool isFloat, bool downmix)
{
    const int frames = static_cast<int>(bytes.size()) / (width * channels);
    // The filling 0x5A5A stays visible wherever the conversion writes nothing.
    std::vector<zel_int16> out(static_cast<size_t>(downmix ? frames : frames * channels), 0x5A5A);
    MOXConvertPCMTo16bits(out.data(), bytes.data(), channels, width, bits, isFloat, frames,
                          downmix);
    return out;
}

std::vector<float> ToFloat(const std::vector<unsigned char>& bytes, int channels, int width,
                           int bits, bool isFloat)
{
    const int frames = static_cast<int>(bytes.size()) / (width * channels);
    // 1234 lies outside the results expected here, so an untouched sample can be told apart.
    std::vector<float> out(static_cast<size_t>(frames * channels), 1234.0f);
    MOXConvertPCMToFloat(out.data(), bytes.data(), channels, width, bits, isFloat, frames);
    return out;
}

// Copies the bit patterns, so NaN and the infinities reach the converter unchanged.
std::vector<unsigned char> Floats(std::initializer_list<float> values)
{
    std::vector<unsigned char> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Runs on both paths with a single set of expectations, so the values are ones on which both rules
// agree.
TEST_P(tPathTest, WorkedValues)
{
    using V = std::vector<zel_int16>;
    using VF = std::vector<float>;
    // 8-bit.
    EXPECT_EQ(To16({0x80, 0xFF, 0x00}, 1, 1, 8, false, false), (V{0, 32512, -32768}));
    // 8-bit samples are unsigned around 0x80: 0xFF is 127 steps up, giving 127 * 256 = 32512 as
    // 16-bit and 127 / 128 = 0.9921875 as float.
    EXPECT_EQ(ToFloat({0x80, 0xFF, 0x00}, 1, 1, 8, false), (VF{0.0f, 0.9921875f, -1.0f}));
    // 16-bit with 12 valid bits.
    EXPECT_EQ(To16({0xFF, 0x7F, 0xFF, 0xFF}, 1, 2, 12, false, false), (V{0x7FF0, -16}));
    // With 12 valid bits the low 4 are cleared before scaling, so 0x7FFF becomes 0x7FF0 and
    // 0xFFFF, which is -1, becomes -16.
    EXPECT_EQ(ToFloat({0xFF, 0x7F, 0xFF, 0xFF}, 1, 2, 12, false),
              (VF{0x7FF0 / 32768.0f, -16 / 32768.0f}));
    // 24-bit extremes.
    EXPECT_EQ(To16({0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, 1, 3, 24, false, false),
              (V{-32768, 32767}));
    // 32-bit integer 2^30.
    EXPECT_EQ(To16({0, 0, 0, 0x40}, 1, 4, 32, false, false), (V{16384}));
    // 2^30 is half of full scale: 0.5 as float, and 16384 once the low 16 bits are dropped.
    EXPECT_EQ(ToFloat({0, 0, 0, 0x40}, 1, 4, 32, false), (VF{0.5f}));
    // Float to 16-bit, NaN and infinities included.
    const V floats =
            To16(Floats({1.0f, -1.0f, 2.0f, -2.0f, 0.5f, kNaN, kInf, -kInf, 1e10f, -1e10f}), 1, 4,
                 32, true, false);
    // Here -1.0 gives -32767, and only values further out are clamped to -32768. 0.5 lies at
    // 16383.5 on the 32767 scale and rounds to 16384. NaN becomes 0 and the infinities go to the
    // ends of the range.
    EXPECT_EQ(floats, (V{32767, -32767, 32767, -32768, 16384, 0, 32767, -32768, 32767, -32768}));
    // Mix-downs: integers truncate toward zero; floats scale by 32768 / channels.
    EXPECT_EQ(To16({0xFD, 0xFF, 0x00, 0x00}, 2, 2, 16, false, true), (V{-1}));
    // (1.0 + 1.0) * 32768 / 2 is 32768, one above the range, and is clamped to 32767.
    EXPECT_EQ(To16(Floats({1.0f, 1.0f}), 2, 4, 32, true, true), (V{32767}));
    // One channel with the mix-down flag still takes the mix-down scale of 32768, so -1.0 gives
    // -32768 here and not the -32767 of the plain conversion.
    EXPECT_EQ(To16(Floats({0.5f, 1.0f, -1.0f, -0.25f}), 1, 4, 32, true, true),
              (V{16384, 32767, -32768, -8192}));
    // A NaN counts as silence without spoiling its frame: 0.5 beside it still gives 0.5 * 16384 =
    // 8192. Opposite infinities, like two NaNs, give 0.
    EXPECT_EQ(
            To16(Floats({kNaN, 0.5f, kInf, -kInf, kNaN, kNaN, -kInf, 0.0f}), 2, 4, 32, true, true),
            (V{8192, 0, 0, -32768}));
    // A width of 5 writes nothing.
    EXPECT_EQ(To16(std::vector<unsigned char>(10, 0x11), 1, 5, 40, false, false),
              (V{0x5A5A, 0x5A5A}));
    EXPECT_EQ(ToFloat(std::vector<unsigned char>(10, 0x11), 1, 5, 40, false),
              (VF{1234.0f, 1234.0f}));
    // Floats are copied as they are.
    const VF copied = ToFloat(Floats({0.25f, -3.0f}), 2, 4, 32, true);
    // -3.0 comes back as it went in, so float input is not clamped to full scale.
    EXPECT_EQ(copied, (VF{0.25f, -3.0f}));
}

// The two paths differ on purpose here: the SSE path divides by 32767, the portable one by 32768.
// On the SSE path 32767 becomes exactly 1.0 and -32768 falls slightly below -1.0.
TEST_P(tPathTest, SixteenBitToFloatUsesItsPathsScale)
{
    const std::vector<float> out = ToFloat({0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00}, 1, 2, 16, false);
    // The comparison is exact, so the expectation multiplies by the factor already rounded to
    // float; dividing could differ in the last bit.
    if (SSE())
        EXPECT_EQ(out, (std::vector<float>{1.0f, -32768 * static_cast<float>(1.0 / 32767),
                                           static_cast<float>(1.0 / 32767)}));
    else
        EXPECT_EQ(out, (std::vector<float>{32767 / 32768.0f, -1.0f, 1 / 32768.0f}));
    // Three samples (fewer than eight) follow the portable rule on either path.
    EXPECT_EQ(To16(Floats({0.5f, -0.5f, 0.25f}), 1, 4, 32, true, false),
              (std::vector<zel_int16>{16384, -16384, 8192}));
}

INSTANTIATE_TEST_SUITE_P(Paths, tPathTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "sse" : "portable"; });

// The models of each kernel's rule.
zel_int16 NearestEven(float x)
{
    // Tested first because fmax and fmin ignore a NaN operand and would turn it into -32768.
    if (std::isnan(x)) return 0;
    // Clamping before the cast keeps huge values and infinities within what a 16-bit integer can
    // hold.
    const float d = std::fmin(std::fmax(x * 32767.0f, -32768.0f), 32767.0f);
    return static_cast<zel_int16>(std::nearbyint(d));
}

bool Aligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

// Inputs with ties of both rules, values beyond full scale, NaN and infinities.
std::vector<float> KernelInputs()
{
    std::vector<float> values;
    for (int k = -40; k < 4000 && values.size() < 24; ++k) {
        // Dividing and going back to float can miss the tie, so only values that multiply back to
        // exactly k + 0.5 are kept, 24 at most.
        const float x = static_cast<float>((k + 0.5) / 32767.0);
        if (x * 32767.0f == static_cast<float>(k + 0.5)) values.push_back(x);
    }
    // A fixed seed keeps failures repeatable. The range of 1.2 makes some samples exceed full
    // scale.
    std::mt19937 random(59);
    std::uniform_real_distribution<float> uniform(-1.2f, 1.2f);
    while (values.size() < 80)
        values.push_back(uniform(random));
    // Placed 8 apart, and all below 40 so that the longest runs include them. As the count and
    // input offset change, they fall into the vector loop or among the samples handled singly.
    values[3] = kNaN, values[11] = kInf, values[19] = -kInf, values[27] = 3e9f, values[35] = -3e9f;
    return values;
}

TEST(SampleKernels, EachPathAgainstItsModel)
{
    const tMOXSampleKernels& portable = MOXPlanSampleKernels(0);
    EXPECT_STREQ(portable.Name, "portable");
    EXPECT_STREQ(MOXPlanSampleKernels(kSSEWord & ~kMOXCPUSSE2).Name, "portable");
    EXPECT_STREQ(MOXPlanSampleKernels(kSSEWord & ~kMOXCPUCMOV).Name, "portable");
    std::vector<const tMOXSampleKernels*> paths{&portable};
    if (MOXSampleSIMDKernels()) {
        EXPECT_STREQ(MOXPlanSampleKernels(kSSEWord).Name, "sse");
        paths.push_back(&MOXPlanSampleKernels(kSSEWord));
    }
    const std::vector<float> values = KernelInputs();
    std::vector<zel_int16> ints(values.size());
    // The unsigned sum wraps and the cast keeps its low 16 bits, so index 0 gives 25536 rather
    // than -40000. The next line puts in both extremes.
    for (size_t i = 0; i < ints.size(); ++i)
        ints[i] = static_cast<zel_int16>(i * 1237 - 40000);
    ints[1] = -32768, ints[2] = 32767;

    // Aligned to 16, so an offset into the array is also the address modulo 16. The longest run,
    // 40 floats at the highest offset, still leaves room for the guard behind it.
    alignas(16) unsigned char in[64 * 4 + 16], out[64 * 4 + 16];
    for (const tMOXSampleKernels* path : paths) {
        const bool sse = path->Name == std::string("sse");
        for (int count = 0; count <= 40; ++count) {
            for (int inOffset = 0; inOffset < 16; inOffset += 2) {
                for (int outOffset = 0; outOffset < 16; outOffset += 2) {
                    SCOPED_TRACE(std::string(path->Name) + " count " + std::to_string(count) +
                                 " in +" + std::to_string(inOffset) + " out +" +
                                 std::to_string(outOffset));
                    // float to 16-bit (floats at 4-byte offsets only).
                    if (inOffset % 4 == 0) {
                        auto* src = reinterpret_cast<float*>(in + inOffset);
                        auto* dst = reinterpret_cast<zel_int16*>(out + outOffset);
                        std::memcpy(src, values.data(), size_t(count) * 4);
                        // Refilled before each call, so stale results cannot pass and the sample
                        // after the end can serve as a guard.
                        std::memset(out, 0x77, sizeof out);
                        path->FloatToInt16(dst, src, count);
                        int head = 0;
                        // The SSE path converts singly until the input is aligned to 16 bytes:
                        // with an input offset of 4 that takes 3 samples. The output offset plays
                        // no part.
                        while (head < count && !Aligned(src + head))
                            ++head;
                        // Below 8 samples there is no vector part. With 20 samples and a head of
                        // 3, 17 / 8 * 8 = 16 go through the vector loop, which ends at 19 and
                        // leaves one for the portable rule. With 10 samples and the same head only
                        // 7 remain and the vector part is empty.
                        const int bodyEnd = sse && count > 7 ? head + (count - head) / 8 * 8 : head;
                        for (int i = 0; i < count; ++i) {
                            const bool body = i >= head && i < bodyEnd;
                            const zel_int16 want =
                                    body ? NearestEven(src[i]) : MOXFloatToInt16Portable(src[i]);
                            ASSERT_EQ(dst[i], want) << "sample " << i;
                        }
                        ASSERT_EQ(reinterpret_cast<zel_int16*>(out + outOffset)[count], 0x7777);
                    }
                    // 16-bit to float (outputs at 4-byte offsets only).
                    if (outOffset % 4 == 0) {
                        auto* src = reinterpret_cast<zel_int16*>(in + inOffset);
                        auto* dst = reinterpret_cast<float*>(out + outOffset);
                        std::memcpy(src, ints.data(), size_t(count) * 2);
                        std::memset(out, 0x77, sizeof out);
                        path->Int16ToFloat(dst, src, count);
                        // Unlike the other direction, one factor holds for the whole run; no head
                        // or tail falls back to the portable scale.
                        const float factor = sse ? static_cast<float>(1.0 / 32767) : 1.0f / 32768;
                        for (int i = 0; i < count; ++i)
                            ASSERT_EQ(dst[i], src[i] * factor) << i;
                        zel_uint32 guard;
                        std::memcpy(&guard, dst + count, 4);
                        ASSERT_EQ(guard, 0x77777777u);
                    }
                }
            }
        }
    }
}

// The cross-fade's rule in 64-bit arithmetic, clamped at the lowest sample.
zel_int16 BlendModel(zel_int16 a, zel_int16 b, zel_uint32 r)
{
    const zel_int64 keep = (zel_int64(1) << 32) - r;
    const zel_int64 out = ((a * keep) >> 32) + ((b * zel_int64(r)) >> 32);
    return static_cast<zel_int16>(std::max<zel_int64>(out, -32768));
}

TEST(SampleKernels, BlendInt16EveryPathAgainstTheModel)
{
    std::vector<const tMOXSampleKernels*> paths{&MOXPlanSampleKernels(0)};
    if (MOXSampleSIMDKernels()) paths.push_back(&MOXPlanSampleKernels(kSSEWord));
    // Full scale both ways, zero, one, and random samples; fractions at 0,
    // 1, just below 2^32 and random, steps that wrap.
    std::mt19937 random(7);
    std::vector<zel_int16> a(203), b(203);
    const zel_int16 edges[] = {-32768, 32767, 0, 1, -1, -32767};
    // The first 36 entries pair each of the six edge values in a with each of them in b.
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = i < 36 ? edges[i % 6] : static_cast<zel_int16>(random());
        b[i] = i < 36 ? edges[i / 6] : static_cast<zel_int16>(random());
    }
    const zel_uint32 starts[] = {0,           1,           0xFFFFFFFFu,
                                 0x80000000u, 0x7FFF8001u, static_cast<zel_uint32>(random())};
    const zel_uint32 steps[] = {0,           1,         0xFFFFFFFFu,
                                0x00010001u, 48695000u, static_cast<zel_uint32>(random())};
    for (const tMOXSampleKernels* path : paths)
        for (int channels : {1, 2, 3})
            for (zel_uint32 start : starts)
                for (zel_uint32 step : steps)
                    for (int offset : {0, 1}) {
                        // One sample is held back, so there are 202, 101 or 67 frames for 1, 2 or
                        // 3 channels and room stays for the guard byte.
                        const int frames = static_cast<int>((a.size() - 1) / channels);
                        std::vector<unsigned char> out(a.size() * 2 + 2, 0x77);
                        // With offset 1 the output is not aligned for 16-bit samples, which the
                        // kernel has to accept; the test reads the results back through memcpy for
                        // the same reason.
                        path->BlendInt16(out.data() + offset, reinterpret_cast<char*>(a.data()) + 0,
                                         b.data(), frames, channels, start, step);
                        // The fraction moves once per frame, so the channels of a frame share it.
                        // It wraps modulo 2^32, which makes a step of 0xFFFFFFFF count down by
                        // one.
                        zel_uint32 r = start;
                        for (int f = 0; f < frames; ++f, r += step)
                            for (int c = 0; c < channels; ++c) {
                                const size_t i = size_t(f) * channels + c;
                                zel_int16 got;
                                std::memcpy(&got, out.data() + offset + 2 * i, 2);
                                ASSERT_EQ(got, BlendModel(a[i], b[i], r))
                                        << path->Name << " channels " << channels << " start "
                                        << start << " step " << step << " sample " << i;
                            }
                        ASSERT_EQ(out[offset + 2 * frames * channels], 0x77);
                    }
}

} // namespace
