// Looks at a captured WAV (what the program played under the Wine harness).
//   mox_wavecheck tone <file.wav> <hz>
//     Finds the loudest half second of the first channel and says its RMS and
//     how far the tone stands above its neighbours (220, 660, 1000 Hz and an
//     octave up); the tone is there when the RMS is over 0.05 and the tone 50
//     times stronger than each neighbour.
//   mox_wavecheck follow <capture.wav> <source.wav> <order> [fade <from> <to> <ms>]
//     Traces the source's frames through the capture. The order lists the
//     source ranges as heard, "first-end" (end excluded) with "xN" for N
//     passes or, on the last range only, "x*" for passes until the end:
//     "0-24000,24000-48000x3,72000-120000x*". The capture must hold them frame
//     for frame (every channel) from where the source's start is found. With
//     a fade, it must reach the last range at full volume and then go on in
//     that order under the fade's gain steps: per 5 ms the gain against the
//     source (least squares) is taken, runs of equal gain are the steps, and
//     they must come in the order the fade's volume steps give them through
//     the attenuation table, most of them seen, the last one (the target)
//     among them, and hardly any window fit no gain (about one across each
//     step).
//   mox_wavecheck levels <file.wav>
//     The first channel's sound: "span <first> <end>", the frames from the
//     first to after the last 10 ms louder than an RMS of 0.002, then one line
//     "change <frame> <rms before> <rms after>" for each place inside it
//     where the level settles at least 1.6 times higher or lower.
// Exit status 0 when the check holds (levels: when there is sound), 1 when
// not, 2 for bad arguments or an unreadable file. Samples are read as the
// header names them: integers (format tag 1), IEEE floats (tag 3, as the
// harness's capture holds them), or either behind the extensible form's
// sub-format. The data runs to the end of the file, whatever its header says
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
    int Channels = 0;
    std::vector<double> Samples; // interleaved, -1..1

    size_t Frames() const { return Channels ? Samples.size() / Channels : 0; }
    double At(size_t frame, int channel) const { return Samples[frame * Channels + channel]; }
    std::vector<double> First() const
    {
        std::vector<double> first;
        for (size_t i = 0; i < Frames(); ++i)
            first.push_back(At(i, 0));
        return first;
    }
};

bool Read(const char* path, tWave& wave)
{
    std::ifstream in(path, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* b = reinterpret_cast<const unsigned char*>(all.data());
    if (all.size() < 12 || std::memcmp(b, "RIFF", 4) || std::memcmp(b + 8, "WAVE", 4)) return false;
    int tag = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= all.size();) {
        const uint32_t size = Le32(b + pos + 4);
        if (!std::memcmp(b + pos, "fmt ", 4) && pos + 24 <= all.size()) {
            tag = Le16(b + pos + 8);
            // the extensible form: the sub-format's first two bytes are the tag
            if (tag == 0xFFFE && size >= 40 && pos + 8 + 26 <= all.size())
                tag = Le16(b + pos + 8 + 24);
            wave.Channels = Le16(b + pos + 10);
            wave.Rate = static_cast<int>(Le32(b + pos + 12));
            bits = Le16(b + pos + 22);
        } else if (!std::memcmp(b + pos, "data", 4)) {
            if (wave.Channels <= 0 || bits % 8 || bits == 0) return false;
            const size_t bytes = static_cast<size_t>(bits / 8);
            const unsigned char* d = b + pos + 8;
            const size_t count = (all.size() - pos - 8) / (bytes * wave.Channels) * wave.Channels;
            const bool floats = tag == 3;
            if (floats ? bits != 32 : tag != 1) return false;
            for (size_t i = 0; i < count; ++i) {
                const unsigned char* s = d + i * bytes;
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
                wave.Samples.push_back(v);
            }
            return wave.Rate > 0;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

bool ReadOrComplain(const char* path, tWave& wave)
{
    if (Read(path, wave)) return true;
    std::fprintf(stderr, "mox_wavecheck: no WAVE data in %s\n", path);
    return false;
}

// Wine's sound driver writes silence when its own mixer is late (a loaded
// machine): runs of exact silence (16 frames or more, shorter than a second)
// amid the sound, after which the sound goes on where it was. They are not
// what the program played: a capture is read without them, and they are
// counted.
bool ReadCapture(const char* path, tWave& wave)
{
    if (!ReadOrComplain(path, wave)) return false;
    const size_t frames = wave.Frames(), longest = static_cast<size_t>(wave.Rate);
    auto silent = [&](size_t f) {
        for (int ch = 0; ch < wave.Channels; ++ch)
            if (wave.At(f, ch) != 0) return false;
        return true;
    };
    std::vector<double> kept;
    size_t gaps = 0, gapFrames = 0;
    for (size_t f = 0; f < frames;) {
        size_t end = f;
        while (end < frames && silent(end))
            ++end;
        const bool gap = end - f >= 16 && f > 0 && end < frames && end - f < longest;
        if (gap) {
            ++gaps;
            gapFrames += end - f;
        } else {
            kept.insert(kept.end(), wave.Samples.begin() + f * wave.Channels,
                        wave.Samples.begin() + end * wave.Channels);
        }
        if (end < frames) {
            kept.insert(kept.end(), wave.Samples.begin() + end * wave.Channels,
                        wave.Samples.begin() + (end + 1) * wave.Channels);
            ++end;
        }
        f = end;
    }
    wave.Samples.swap(kept);
    if (gaps) std::printf("%zu gaps of silence (%zu frames) left out\n", gaps, gapFrames);
    return true;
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

double Rms(const std::vector<double>& s, size_t from, size_t n)
{
    double e = 0;
    for (size_t i = from; i < from + n; ++i)
        e += s[i] * s[i];
    return n ? std::sqrt(e / n) : 0;
}

int Tone(const char* path, double hz)
{
    tWave wave;
    if (!ReadCapture(path, wave)) return 2;
    const std::vector<double> s = wave.First();
    const size_t window = static_cast<size_t>(wave.Rate) / 2;
    if (s.size() < window) {
        std::printf("only %zu frames\n", s.size());
        return 1;
    }
    size_t best = 0;
    double bestRms = -1;
    for (size_t from = 0; from + window <= s.size(); from += window / 4) {
        const double rms = Rms(s, from, window);
        if (rms > bestRms) bestRms = rms, best = from;
    }
    const double at = Goertzel(s, best, window, hz, wave.Rate);
    double worst = 0;
    for (const double other : {220.0, 660.0, 1000.0, hz * 2})
        if (other != hz) worst = std::max(worst, Goertzel(s, best, window, other, wave.Rate));
    const double ratio = worst > 0 ? at / worst : 1e12;
    std::printf(
            "%zu frames at %d Hz; loudest half second from %.2f s: rms %.3f, %.0f Hz %.3g times "
            "its strongest neighbour\n",
            s.size(), wave.Rate, static_cast<double>(best) / wave.Rate, bestRms, hz, ratio);
    return bestRms > 0.05 && ratio > 50 ? 0 : 1;
}

// The source frames in the order heard; the last range may repeat without
// end (Forever).
struct tOrder
{
    struct tRange
    {
        size_t First, End, Passes;
    };
    std::vector<tRange> Ranges;
    bool Forever = false;

    bool Parse(const char* text, size_t sourceFrames)
    {
        for (const char* p = text; *p;) {
            char* end;
            tRange r{};
            r.First = std::strtoull(p, &end, 10);
            if (*end != '-') return false;
            r.End = std::strtoull(end + 1, &end, 10);
            r.Passes = 1;
            if (*end == 'x') {
                if (end[1] == '*') {
                    Forever = true;
                    end += 2;
                } else {
                    r.Passes = std::strtoull(end + 1, &end, 10);
                }
            }
            if (r.First >= r.End || r.End > sourceFrames || r.Passes == 0) return false;
            Ranges.push_back(r);
            if (*end == ',' && !Forever)
                ++end;
            else if (*end)
                return false;
            p = end;
        }
        return !Ranges.empty();
    }
    // Frames before the last range's first pass.
    size_t BeforeLast() const
    {
        size_t n = 0;
        for (size_t i = 0; i + 1 < Ranges.size(); ++i)
            n += (Ranges[i].End - Ranges[i].First) * Ranges[i].Passes;
        return n;
    }
    size_t Length() const
    {
        const tRange& last = Ranges.back();
        return Forever ? SIZE_MAX : BeforeLast() + (last.End - last.First) * last.Passes;
    }
    // The source frame heard i-th.
    size_t At(size_t i) const
    {
        for (size_t k = 0; k < Ranges.size(); ++k) {
            const size_t n = Ranges[k].End - Ranges[k].First;
            const bool repeats = Forever && k + 1 == Ranges.size();
            if (repeats || i < n * Ranges[k].Passes) return Ranges[k].First + i % n;
            i -= n * Ranges[k].Passes;
        }
        return SIZE_MAX;
    }
};

// DirectSound's volume in hundredths of a decibel for the engine's volume
// (0..100000), as the engine's attenuation table gives it, and the gain it
// means; its least volume, -10000, is silence.
double GainOfVolume(int volume)
{
    const int i = std::clamp(volume / 1000, 0, 100);
    if (i == 0) return 0;
    const int hundredths = static_cast<int>(5000.0 * std::log10(i / 100.0));
    return std::pow(10.0, hundredths / 2000.0);
}

// Wine renders DirectSound's decibels within a few percent, in steps of
// 1/65536.
bool SameGain(double measured, double expected)
{
    return std::fabs(measured - expected) <= 0.05 * expected + 3.0 / 65536;
}

// The volumes a fade steps through, one per fade tick (60 ms), as the sound
// buffers make them: (target - volume) * 60 / time per tick, the last tick
// setting the target.
std::vector<int> FadeVolumes(int from, int to, int ms)
{
    std::vector<int> volumes;
    const int step = static_cast<int>(static_cast<int32_t>((to - from) * 60) / ms);
    int volume = from;
    for (int tick = ms / 60; tick > 1; --tick) {
        volume = std::clamp(volume + step, 0, 100000);
        volumes.push_back(volume);
    }
    volumes.push_back(to);
    return volumes;
}

int Follow(int argc, char** argv)
{
    tWave capture, source;
    if (!ReadCapture(argv[2], capture) || !ReadOrComplain(argv[3], source)) return 2;
    tOrder order;
    if (!order.Parse(argv[4], source.Frames())) {
        std::fprintf(stderr, "mox_wavecheck: bad order %s\n", argv[4]);
        return 2;
    }
    const bool fading = argc == 9;
    if (argc != 5 && !(fading && std::strcmp(argv[5], "fade") == 0)) {
        std::fprintf(stderr,
                     "mox_wavecheck: follow takes \"fade <from> <to> <ms>\" after the order\n");
        return 2;
    }
    if (capture.Channels != source.Channels) {
        std::printf("the capture has %d channels, the source %d\n", capture.Channels,
                    source.Channels);
        return 1;
    }
    const int channels = capture.Channels;
    // A sample as the sink keeps it: within half a 16-bit step.
    auto same = [&](size_t c, size_t s) {
        for (int ch = 0; ch < channels; ++ch)
            if (std::fabs(capture.At(c, ch) - source.At(s, ch)) > 0.5 / 32768) return false;
        return true;
    };
    // The start: where 64 frames of the order (from its second) follow.
    size_t start = SIZE_MAX;
    for (size_t p = 0; p + 65 <= capture.Frames() && start == SIZE_MAX; ++p) {
        bool match = true;
        for (size_t i = 1; i <= 64 && match; ++i)
            match = same(p + i, order.At(i));
        if (match) start = p;
    }
    if (start == SIZE_MAX) {
        std::printf("the source's start is not in the capture (%zu frames)\n", capture.Frames());
        return 1;
    }
    const size_t length = std::min(order.Length(), capture.Frames() - start);
    size_t exact = 0;
    while (exact < length && same(start + exact, order.At(exact)))
        ++exact;
    std::printf("start at capture frame %zu; %zu frames in order", start, exact);
    if (exact < length) std::printf(", then source frame %zu differs", order.At(exact));
    std::printf("\n");
    if (!fading) {
        if (order.Forever || exact == order.Length()) return exact >= order.BeforeLast() ? 0 : 1;
        std::printf("%zu frames of the order were expected\n", order.Length());
        return 1;
    }
    if (exact < order.BeforeLast() + 64) {
        std::printf("the fade began before the last range\n");
        return 1;
    }

    // The gain per window against the source, and the runs of equal gain.
    const size_t window = 240;
    struct tStep
    {
        double Gain;
        size_t Windows;
    };
    std::vector<tStep> steps;
    size_t silent = 0, unsteady = 0;
    for (size_t w = exact / window * window; w + window <= length && silent < 20; w += window) {
        double cs = 0, ss = 0;
        for (size_t i = w; i < w + window; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                const double c = capture.At(start + i, ch), s = source.At(order.At(i), ch);
                cs += c * s;
                ss += s * s;
            }
        const double gain = ss > 0 ? cs / ss : 0;
        double residual = 0;
        for (size_t i = w; i < w + window; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                const double d = capture.At(start + i, ch) - gain * source.At(order.At(i), ch);
                residual += d * d;
            }
        silent = gain < 1e-4 ? silent + 1 : 0;
        // A window across a change of gain is no step of its own; other
        // frames than the source's make such windows too.
        if (ss <= 0) continue;
        if (residual > 1e-6 * ss) {
            ++unsteady;
            continue;
        }
        if (!steps.empty() &&
            std::fabs(steps.back().Gain - gain) <= 0.002 * steps.back().Gain + 1e-7)
            ++steps.back().Windows;
        else
            steps.push_back({gain, 1});
    }
    std::vector<double> expected;
    for (const int volume : FadeVolumes(std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8])))
        expected.push_back(GainOfVolume(volume));
    // Each step (two windows or more) must be the next expected gain or a
    // later one.
    size_t next = 0, seen = 0, stray = 0;
    bool target = false;
    std::printf("steps:");
    for (const tStep& step : steps) {
        if (step.Windows < 2) continue;
        std::printf(" %.4g(%zu)", step.Gain, step.Windows);
        size_t k = next;
        while (k < expected.size() && !SameGain(step.Gain, expected[k]))
            ++k;
        if (k == expected.size()) {
            // Silence once the target is reached: the sound was stopped.
            if (!target || !SameGain(step.Gain, 0)) ++stray, std::printf("?");
            continue;
        }
        ++seen;
        next = k + 1;
        target = target || k + 1 == expected.size();
    }
    std::printf("\n%zu of %zu volume steps seen, %zu stray, the target %s; %zu windows across a "
                "change\n",
                seen, expected.size(), stray, target ? "reached" : "missing", unsteady);
    // One window across each change, give or take a few.
    return stray == 0 && target && seen * 4 >= expected.size() * 3 &&
                           unsteady <= 2 * expected.size() + 4
                   ? 0
                   : 1;
}

int Levels(const char* path)
{
    tWave wave;
    if (!ReadCapture(path, wave)) return 2;
    const std::vector<double> s = wave.First();
    const size_t window = static_cast<size_t>(wave.Rate) / 100;
    std::vector<double> rms;
    for (size_t w = 0; w + window <= s.size(); w += window)
        rms.push_back(Rms(s, w, window));
    size_t first = rms.size(), end = 0;
    for (size_t i = 0; i < rms.size(); ++i)
        if (rms[i] > 0.002) first = std::min(first, i), end = i + 1;
    if (first >= end) {
        std::printf("no sound in %zu frames\n", s.size());
        return 1;
    }
    std::printf("span %zu %zu\n", first * window, end * window);
    // A change: three windows in a row within 20% of each other, at least
    // 1.6 times from the level before (the median of the last five windows
    // of the level).
    std::vector<double> level(rms.begin() + first, rms.begin() + std::min(end, first + 5));
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (size_t i = first + level.size(); i + 3 <= end; ++i) {
        const double before = median(level);
        const double a = rms[i], b = rms[i + 1], c = rms[i + 2];
        const bool settled = std::max({a, b, c}) <= 1.2 * std::min({a, b, c});
        if (settled && (b > 1.6 * before || b * 1.6 < before)) {
            // The change is where the level first left the old one.
            size_t at = i;
            while (at > first && std::fabs(rms[at - 1] - before) > 0.2 * before)
                --at;
            std::printf("change %zu %.4f %.4f\n", at * window, before, b);
            level.assign({a, b, c});
            i += 2;
            continue;
        }
        level.push_back(a);
        if (level.size() > 5) level.erase(level.begin());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "tone" && argc == 4) return Tone(argv[2], std::strtod(argv[3], nullptr));
    if (command == "follow" && argc >= 5) return Follow(argc, argv);
    if (command == "levels" && argc == 3) return Levels(argv[2]);
    std::fprintf(stderr, "usage: mox_wavecheck tone <file.wav> <hz>\n"
                         "       mox_wavecheck follow <capture.wav> <source.wav> <order> "
                         "[fade <from> <to> <ms>]\n"
                         "       mox_wavecheck levels <file.wav>\n");
    return 2;
}
