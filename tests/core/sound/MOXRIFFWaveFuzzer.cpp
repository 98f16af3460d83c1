// libFuzzer target: the RIFF wave decoder over any bytes. Wave files come
// from game folders and archives; whatever they hold, opening either raises
// the engine's error, declines, or gives a decoder that renders no more than
// asked, renders exactly its length from the start, and seeks only inside
// it. The rendered samples also go through both sample conversions.
//
// The input is the file itself, opened as "x.wav" of a media in memory; the
// positions of the seeks after the whole render come from a generator seeded
// with the input's length.

#include "core/sound/MOXSampleConvert.h"
#include "core/sound/MOXWaveDecoderRegistry.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MOXTest::tMOXMemoryMedia& media = MOXTest::tMOXMemoryMedia::Registered(u"mem");
    media.Put(u"./f/x.wav", std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<MOX::tMOXWaveDecoder> decoder;
    try {
        decoder = MOX::MOXCreateWaveDecoder(ZEL::tZELString(u"mem://./f/x.wav"));
    } catch (const ZEL::eZEL&) {
        return 0;
    }
    Check(decoder != nullptr);
    MOX::tMOXWaveFormat format;
    decoder->GetFormat(format);
    Check(format.Channels > 0 && format.SamplesPerSec > 0);
    Check(format.BytesPerSample >= 1 && format.BytesPerSample <= 4);
    const size_t frameBytes = size_t(format.BytesPerSample) * format.Channels;
    const zel_uint32 block = static_cast<zel_uint32>(frameBytes > 65536 ? 1 : 65536 / frameBytes);
    std::vector<unsigned char> buffer(block * frameBytes);
    std::vector<zel_int16> shorts(size_t(block) * format.Channels);
    std::vector<float> floats(size_t(block) * format.Channels);

    const auto render = [&](zel_uint32 n) {
        zel_uint32 got = ~zel_uint32(0);
        const bool whole = decoder->Render(buffer.data(), n, got);
        Check(got <= n && (!whole || got == n));
        MOX::MOXConvertPCMTo16bits(shorts.data(), buffer.data(), format, static_cast<zel_int>(got),
                                   false);
        MOX::MOXConvertPCMTo16bits(shorts.data(), buffer.data(), format, static_cast<zel_int>(got),
                                   true);
        MOX::MOXConvertPCMToFloat(floats.data(), buffer.data(), format, static_cast<zel_int>(got));
        return got;
    };
    zel_uint64 total = 0;
    for (zel_uint32 got; (got = render(block)) > 0;)
        total += got;
    Check(total == format.TotalSamples);

    std::mt19937_64 random(size);
    for (int i = 0; i < 8; ++i) {
        const zel_uint64 p = random() % (format.TotalSamples + 4);
        const bool moved = decoder->SetPosition(p);
        Check(moved == (p < format.TotalSamples));
        if (moved) Check(render(block) == std::min<zel_uint64>(block, format.TotalSamples - p));
    }
    return 0;
}
