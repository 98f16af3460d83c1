// libFuzzer target: loop-information files over any bytes, then the loop
// manager decoding through what they gave. ".sli" files come from game
// folders and archives; whatever they hold, loading answers true or false,
// and decoding a generated sound through the links and labels it kept stays
// within the asked count, describes exactly what it wrote, and keeps its
// labels inside the written samples.
//
// The input is the text. The sound: 3000 frames of 16-bit stereo at 8 kHz
// (cross-fades of 200 frames), looping, decoded in blocks of 1000 frames.
//
// The program's log is ended before the first input. It keeps its last
// lines, and a link whose seek the decoder refuses writes a warning once per
// loop manager, so every such input would leave one more line behind:
// libFuzzer takes the growing history for a leak, checks each of those inputs
// with LeakSanitizer, finds nothing and after 1000 of them stops looking for
// leaks at all. Ended, the log makes and drops the line.

#include "core/base/MOXLog.h"
#include "core/base/MOXMemoryStream.h"
#include "core/sound/MOXRIFFWave.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "tests/core/common/MOXWaveFixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

const std::string& Sound()
{
    static const std::string bytes = [] {
        MOXTest::tMOXWaveFixture fixture;
        fixture.SamplesPerSec = 8000;
        fixture.Frames = 3000;
        return fixture.Build();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MOX::MOXGetLog().Shutdown();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& sound = Sound();
    std::unique_ptr<MOX::tMOXWaveDecoder> decoder =
            MOX::tMOXWDC_RIFFWave::Open(std::make_unique<MOX::tMOXMemoryStream>(
                    sound.data(), static_cast<zel_uint>(sound.size())));
    Check(decoder != nullptr);
    MOX::tMOXWaveLoopManager manager;
    manager.AttachDecoder(decoder.get());
    manager.SetLooping(size % 2 == 0);
    (void)manager.LoadLoopInformation(std::string_view(reinterpret_cast<const char*>(data), size));

    constexpr zel_uint kBlock = 1000;
    std::vector<unsigned char> buffer((kBlock + 1) * 4);
    for (int i = 0; i < 8; ++i) {
        buffer[kBlock * 4] = 0xA5;
        MOX::tMOXWaveSegmentQueue queue;
        zel_uint written = ~zel_uint(0);
        manager.Decode(buffer.data(), kBlock, written, queue);
        Check(written <= kBlock);
        Check(buffer[kBlock * 4] == 0xA5);
        Check(queue.GetOutputLength() == static_cast<zel_int64>(written));
        for (const MOX::tMOXWaveLabel& label : queue.Labels)
            Check(label.Offset >= 0 && static_cast<zel_uint>(label.Offset) < kBlock);
        if (written < kBlock) break;
    }
    for (int flag = 0; flag < MOX::tMOXWaveLoopManager::kFlagCount; ++flag) {
        const zel_int32 value = manager.ReadFlag(flag);
        Check(value >= 0 && value <= MOX::tMOXWaveLoopManager::kFlagMax);
    }
    return 0;
}
