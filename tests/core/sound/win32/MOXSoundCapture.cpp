/*
 * Turns a WAVE file into one double per frame and measures the result. Reading walks the RIFF
 * chunks, takes the layout from "fmt " and scales integer samples of the first channel to the
 * range -1 to 1. A caller may then cut short silent runs out in place and take the level of a
 * stretch; both work on frame indices, so an index past a cut run no longer fits afterwards.
 */
#include "tests/core/sound/win32/MOXSoundCapture.h"

#include "tests/common/win32/MoxHostFiles.h"

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace MOXTest {

namespace {

uint32_t Le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

bool MOXReadSoundCapture(const char* unixPath, tMOXSoundCapture& capture)
{
    const std::vector<unsigned char> f = MOXReadWholeFile(MOXHostPath(unixPath));
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) || std::memcmp(f.data() + 8, "WAVE", 4))
        return false;
    int bits = 0, tag = 0;
    for (size_t pos = 12; pos + 8 <= f.size();) {
        const unsigned char* chunk = f.data() + pos;
        const uint32_t size = Le32(chunk + 4);
        if (!std::memcmp(chunk, "fmt ", 4) && pos + 24 <= f.size()) {
            tag = chunk[8] | chunk[9] << 8;
            capture.Channels = chunk[10] | chunk[11] << 8;
            capture.Rate = static_cast<int>(Le32(chunk + 12));
            bits = chunk[22] | chunk[23] << 8;
        } else if (!std::memcmp(chunk, "data", 4)) {
            // IEEE floats (tag 3) or integers (tag 1), as the header says
            const bool floats = tag == 3 && bits == 32;
            if (capture.Channels <= 0 || (!floats && (tag != 1 || (bits != 16 && bits != 32))))
                return false;
            const size_t frame = static_cast<size_t>(capture.Channels) * bits / 8;
            // The chunk's own size is not used: samples are read to the end of the file, and a
            // last frame that is not whole is dropped.
            for (size_t p = pos + 8; p + frame <= f.size(); p += frame) {
                if (floats) {
                    float v;
                    std::memcpy(&v, f.data() + p, 4);
                    capture.First.push_back(v);
                } else if (bits == 32) {
                    capture.First.push_back(static_cast<int32_t>(Le32(f.data() + p)) /
                                            2147483648.0);
                } else {
                    capture.First.push_back(static_cast<int16_t>(f[p] | f[p + 1] << 8) / 32768.0);
                }
            }
            return true;
        }
        // An odd chunk is followed by one pad byte: size 5 moves on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return false;
}

size_t MOXLeaveOutCaptureGaps(tMOXSoundCapture& capture, size_t from)
{
    std::vector<double>& s = capture.First;
    const size_t longest = static_cast<size_t>(capture.Rate);
    size_t gaps = 0, kept = from;
    for (size_t i = from; i < s.size();) {
        size_t end = i;
        while (end < s.size() && s[end] == 0)
            ++end;
        const size_t n = end - i;
        // At 48000 Hz a run of 16 to 47999 zeros is cut; one that begins at from or reaches the
        // end of the capture stays.
        if (n >= 16 && n < longest && i > from && end < s.size()) {
            ++gaps;
        } else {
            while (i < end)
                s[kept++] = s[i++];
        }
        if (end < s.size()) s[kept++] = s[end++];
        i = end;
    }
    s.resize(kept);
    return gaps;
}

double MOXCaptureRms(const tMOXSoundCapture& capture, size_t from, size_t n)
{
    double e = 0;
    for (size_t i = from; i < from + n && i < capture.First.size(); ++i)
        e += capture.First[i] * capture.First[i];
    // Divides by n even where the capture ends sooner, so missing frames count as silence.
    return n ? std::sqrt(e / static_cast<double>(n)) : 0;
}

} // namespace MOXTest
