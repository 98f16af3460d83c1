// Writes the sample project's sound: a WAV of a steady tone.
//   mox_wavegen <file.wav> <rate> <channels> <bits> <hz> <frames>
// The tone starts at 0 and fills whole periods when frames allow, so that a
// loop back to the start is seamless; its amplitude is half of full scale.

#include "tests/core/common/MOXWaveFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: mox_wavegen <file.wav> <rate> <channels> <bits> <hz> <frames>\n");
        return 2;
    }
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
    std::ofstream out(argv[1], std::ios::binary);
    out << wave.Build();
    if (!out) {
        std::fprintf(stderr, "mox_wavegen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
