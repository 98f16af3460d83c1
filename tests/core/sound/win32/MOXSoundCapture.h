// What the harness's sound capture (tools/winerun --capture) holds, read
// from inside a test program under Wine: the file named by
// MOX_SOUND_CAPTURE, whose sink runs at 48000 Hz and keeps samples as 32-bit
// floats (format tag 3), read as the header names them (integers too).

#pragma once

#include <cstddef>
#include <vector>

namespace MOXTest {

struct tMOXSoundCapture
{
    int Rate = 0;
    int Channels = 0;
    std::vector<double> First; // the first channel of every frame
};

// Reads the capture file (a Unix path, reached through drive Z:); false when
// it holds no WAVE data yet.
bool MOXReadSoundCapture(const char* unixPath, tMOXSoundCapture& capture);

// Wine's sound driver writes silence when its own mixer is late (a loaded
// machine), and the sound then goes on where it was. Leaves out such runs
// of exact silence in the first channel after a frame (at least 16 frames,
// shorter than a second, with sound before and after them) and
// answers how many there were.
size_t MOXLeaveOutCaptureGaps(tMOXSoundCapture& capture, size_t from);

// The RMS of the first channel over n frames from a frame.
double MOXCaptureRms(const tMOXSoundCapture& capture, size_t from, size_t n);

} // namespace MOXTest
