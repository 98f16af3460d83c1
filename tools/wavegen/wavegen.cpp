// Writes the WAV files of the sample project and of the end-to-end sound
// tests, 16-bit or wider integers or floats:
//   mox_wavegen <file.wav> <rate> <channels> <bits> <hz> <frames>
//     a steady tone, starting at 0 and filling whole periods when frames
//     allow, so that a loop back to the start is seamless; its amplitude is
//     half of full scale;
//   mox_wavegen counted <file.wav> <rate> <hz>:<frames>[,<hz>:<frames>...]
//     16-bit stereo whose first channel counts the frames (frame f holds
//     f mod 65535 − 32767, so any run of frames names where it came from)
//     and whose second holds a tone of half of full scale per segment,
//     the segments one after the other: what a capture holds can be traced
//     back to the source frames, looped or faded.

#include "tests/core/common/MOXWaveFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mox_wavegen <file.wav> <rate> <channels> <bits> <hz> <frames>\n"
                 "       mox_wavegen counted <file.wav> <rate> <hz>:<frames>[,<hz>:<frames>...]\n");
    return 2;
}

bool Write(const char* path, const MOXTest::tMOXWaveFixture& wave)
{
    std::ofstream out(path, std::ios::binary);
    out << wave.Build();
    if (out) return true;
    std::fprintf(stderr, "mox_wavegen: cannot write %s\n", path);
    return false;
}

struct tSegment
{
    double Hz;
    zel_uint64 Frames;
};

int Counted(int argc, char** argv)
{
    if (argc != 5) return Usage();
    MOXTest::tMOXWaveFixture wave;
    wave.SamplesPerSec = static_cast<zel_uint32>(std::strtoul(argv[3], nullptr, 10));
    wave.Channels = 2;
    wave.ContainerBits = 16;
    std::vector<tSegment> segments;
    for (const char* p = argv[4]; *p;) {
        char* end;
        tSegment s;
        s.Hz = std::strtod(p, &end);
        if (*end != ':') return Usage();
        s.Frames = std::strtoull(end + 1, &end, 10);
        if (*end == ',')
            ++end;
        else if (*end)
            return Usage();
        segments.push_back(s);
        p = end;
    }
    if (wave.SamplesPerSec == 0 || segments.empty()) return Usage();
    wave.Frames = 0;
    for (const tSegment& s : segments)
        wave.Frames += s.Frames;
    const double rate = wave.SamplesPerSec;
    wave.Signal = [segments, rate](zel_uint64 frame, int channel) {
        if (channel == 0) return (static_cast<double>(frame % 65535) - 32767) / 32767;
        zel_uint64 start = 0;
        for (const tSegment& s : segments) {
            if (frame < start + s.Frames)
                return 0.5 * std::sin(2 * std::numbers::pi * s.Hz * (frame - start) / rate);
            start += s.Frames;
        }
        return 0.0;
    };
    return Write(argv[2], wave) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "counted") return Counted(argc, argv);
    if (argc != 7) return Usage();
    MOXTest::tMOXWaveFixture wave;
    wave.SamplesPerSec = static_cast<zel_uint32>(std::strtoul(argv[2], nullptr, 10));
    wave.Channels = static_cast<zel_uint16>(std::strtoul(argv[3], nullptr, 10));
    wave.ContainerBits = static_cast<zel_uint16>(std::strtoul(argv[4], nullptr, 10));
    const double hz = std::strtod(argv[5], nullptr);
    wave.Frames = std::strtoull(argv[6], nullptr, 10);
    if (wave.SamplesPerSec == 0 || wave.Channels == 0 || wave.ContainerBits % 8 != 0) {
        std::fprintf(stderr, "mox_wavegen: bad format\n");
        return 2;
    }
    const double step = 2 * std::numbers::pi * hz / wave.SamplesPerSec;
    wave.Signal = [step](zel_uint64 frame, int) { return 0.5 * std::sin(step * frame); };
    return Write(argv[1], wave) ? 0 : 1;
}
