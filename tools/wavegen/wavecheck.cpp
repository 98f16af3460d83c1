// Looks at a captured WAV (what the program played under the Wine harness).
//   mox_wavecheck tone <file.wav> <hz>
// Finds the loudest half second of the first channel and says its RMS and
// how far the tone stands above its neighbours (220, 660, 1000 Hz and an
// octave up); exit status 0 when the tone is there (RMS over 0.05, the tone
// 50 times stronger than each neighbour), 1 when not, 2 for an unreadable
// file. The harness's sink writes 32-bit samples that may be floats under
// a PCM header: they are read as floats when every one is a float within
// -2..2. The data runs to the end of the file, whatever its header says
// (a program ended by the harness never finishes its file).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace {

uint32_t Le32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct tWave
{
    int Rate = 0;
    std::vector<double> First; // the first channel
};

bool Read(const char* path, tWave& wave)
{
    std::ifstream in(path, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* b = reinterpret_cast<const unsigned char*>(all.data());
    if (all.size() < 12 || std::memcmp(b, "RIFF", 4) || std::memcmp(b + 8, "WAVE", 4)) return false;
    int tag = 0, channels = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= all.size();) {
        const uint32_t size = Le32(b + pos + 4);
        if (!std::memcmp(b + pos, "fmt ", 4) && pos + 24 <= all.size()) {
            tag = Le16(b + pos + 8);
            channels = Le16(b + pos + 10);
            wave.Rate = static_cast<int>(Le32(b + pos + 12));
            bits = Le16(b + pos + 22);
        } else if (!std::memcmp(b + pos, "data", 4)) {
            if (channels <= 0 || bits % 8 || bits == 0) return false;
            const size_t bytes = static_cast<size_t>(bits / 8), frame = bytes * channels;
            const unsigned char* d = b + pos + 8;
            const size_t frames = (all.size() - pos - 8) / frame;
            bool floats = tag == 3;
            if (tag != 3 && bits == 32) {
                floats = frames > 0;
                for (size_t i = 0; i < frames && floats; ++i) {
                    float f;
                    std::memcpy(&f, d + i * frame, 4);
                    floats = std::isfinite(f) && std::fabs(f) <= 2.0f;
                }
            }
            for (size_t i = 0; i < frames; ++i) {
                const unsigned char* s = d + i * frame;
                double v;
                if (floats) {
                    float f;
                    std::memcpy(&f, s, 4);
                    v = f;
                } else if (bits == 16) {
                    v = static_cast<int16_t>(Le16(s)) / 32768.0;
                } else if (bits == 32) {
                    v = static_cast<int32_t>(Le32(s)) / 2147483648.0;
                } else if (bits == 8) {
                    v = (s[0] - 128) / 128.0;
                } else {
                    return false;
                }
                wave.First.push_back(v);
            }
            return wave.Rate > 0;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

double Goertzel(const std::vector<double>& s, size_t from, size_t n, double hz, int rate)
{
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + n; ++i) {
        const double s0 = s[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "tone") != 0) {
        std::fprintf(stderr, "usage: mox_wavecheck tone <file.wav> <hz>\n");
        return 2;
    }
    tWave wave;
    if (!Read(argv[2], wave)) {
        std::fprintf(stderr, "mox_wavecheck: no WAVE data in %s\n", argv[2]);
        return 2;
    }
    const double hz = std::strtod(argv[3], nullptr);
    const std::vector<double>& s = wave.First;
    const size_t window = static_cast<size_t>(wave.Rate) / 2;
    if (s.size() < window) {
        std::printf("only %zu frames\n", s.size());
        return 1;
    }
    size_t best = 0;
    double bestEnergy = -1;
    for (size_t from = 0; from + window <= s.size(); from += window / 4) {
        double e = 0;
        for (size_t i = from; i < from + window; ++i)
            e += s[i] * s[i];
        if (e > bestEnergy) bestEnergy = e, best = from;
    }
    const double rms = std::sqrt(bestEnergy / window);
    const double at = Goertzel(s, best, window, hz, wave.Rate);
    double worst = 0;
    for (const double other : {220.0, 660.0, 1000.0, hz * 2})
        worst = std::max(worst, Goertzel(s, best, window, other, wave.Rate));
    const double ratio = worst > 0 ? at / worst : 1e12;
    std::printf(
            "%zu frames at %d Hz; loudest half second from %.2f s: rms %.3f, %.0f Hz %.3g times "
            "its strongest neighbour\n",
            s.size(), wave.Rate, static_cast<double>(best) / wave.Rate, rms, hz, ratio);
    return rms > 0.05 && ratio > 50 ? 0 : 1;
}
