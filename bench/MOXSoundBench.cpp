// The sound pipeline's hot paths beside outside anchors:
// - 16-bit to float and float to 16-bit over 8 KiB to 8 MiB of floats,
//   16-byte aligned and not, each kernel path forced through the CPU word in
//   force, beside libsamplerate's src_short_to_float_array and
//   src_float_to_short_array and memcpy of the output bytes;
// - 24-bit and 32-bit to 16-bit and the stereo mix-downs beside memcpy;
// - the RIFF decoder and the loop manager in blocks of 5512 frames from a
//   WAV in memory, without links and with a smooth link every second, beside
//   reading the same bytes from the same stream;
// - blocks of 5512 frames written for the output device: the 16-bit stereo
//   copy beside memcpy, floats to 16 bits beside the conversion kernel
//   alone, widening stereo to four channels and reordering six channels
//   beside a plain loop from one buffer into another.
// Rates are samples (or frames) per second; tables of ratios follow the run.
// On a shared machine run it with --benchmark_repetitions=5: the fastest run
// of each case counts.

#include "bench/MOXBenchTable.h"
#include "bench/MOXWaveBufferBench.h"
#include "core/base/MOXMemoryStream.h"
#include "core/sound/MOXDSFormat.h"
#include "core/sound/MOXRIFFWave.h"
#include "core/sound/MOXSampleConvert.h"
#include "core/sound/MOXWaveLoopManager.h"
#include "core/sound/MOXWaveOutput.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelOverrides.h"
#include "tests/core/common/MOXWaveFixture.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace MOX;

namespace {

// UsePath swaps this word against one with the FPU bit alone, so the two paths differ in the MMX,
// SSE, CMOV and SSE2 bits that the code under test sees.
constexpr zel_uint32 kSSEWord = kMOXCPUFPU | kMOXCPUMMX | kMOXCPUSSE | kMOXCPUCMOV | kMOXCPUSSE2;
// Lives at namespace scope because the lambda in UsePath captures nothing and reads it anew on
// each call.
zel_uint32 gWord = kSSEWord;

// Sets the word before it installs the override that reports it. The result of the exchange is
// dropped and nothing puts the earlier override back, so the choice outlasts the benchmark that
// made it. A new case that depends on the path has to call this itself, before its timed loop.
void UsePath(bool sse)
{
    gWord = sse ? kSSEWord : kMOXCPUFPU;
    (void)MOXExchangeOverrides(tMOXPixelOverrides{{}, [] { return gWord; }});
}

// Four bytes make one sample, so the sizes run from 2048 to 2097152 samples. PrintTables walks the
// same array, which keeps its rows in step with the registered names.
const size_t kSizes[] = {8 << 10, 64 << 10, 1 << 20, 8 << 20}; // bytes of floats
// The first two select a kernel through UsePath, the other two name anchors. RegisterKernels
// compares these strings and PrintTables spells them again, so a renamed path has to change in all
// three places.
const char* const kPaths[] = {"portable", "sse", "libsamplerate", "memcpy"};

// Shifts drop any remainder: 65536 gives "64K" and 8388608 gives "8M", but 1.5 MiB would give
// "1M". The width table in PrintTables has "64K" and "8M" written out, so a change of format here
// must reach it too.
std::string SizeName(size_t bytes)
{
    return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + "M"
                              : std::to_string(bytes >> 10) + "K";
}

// Blocks for n samples, 16-byte aligned plus an offset that breaks the
// alignment when asked, and a separate block of bytes that the memcpy
// anchor copies from into the output block, as a conversion reads one block
// and writes another.
struct tBuffers
{
    // The 16 spare elements pay for alignment and offset. Rounding up skips at most 7 shorts or 3
    // floats and Shift adds one more, so n elements still fit behind I() and F().
    explicit tBuffers(size_t n, bool aligned)
        : Ints(n + 16), Floats(n + 16), Source(n * 4), Shift(aligned ? 0 : 1)
    {
        // The product is cut to 16 bits, so the values cover both signs: i = 5 gives 39595, which
        // is stored as -25941. The factor is odd, so 65536 indexes in a row give 65536 different
        // values.
        for (size_t i = 0; i < Ints.size(); ++i)
            Ints[i] = static_cast<zel_int16>(i * 7919);
        // Runs from -1.0 at i = 0 through 0.0 at 1000 to 1.0 at 2000 and then starts over, so the
        // input of the float to 16-bit case includes both ends of the range.
        for (size_t i = 0; i < Floats.size(); ++i)
            Floats[i] = static_cast<float>(i % 2001) / 1000.0f - 1.0f;
    }
    // Shift counts elements, not bytes: the unaligned pointer is 2 bytes past a 16-byte boundary
    // here and 4 bytes past one in F().
    zel_int16* I() { return Align(Ints.data()) + Shift; }
    float* F() { return Align(Floats.data()) + Shift; }
    template <class T>
    static T* Align(T* p)
    {
        // Rounds up to the next multiple of 16 and leaves an aligned address alone: 0x1008 + 15 is
        // 0x1017, and clearing the low four bits gives 0x1010.
        return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
    }
    std::vector<zel_int16> Ints;
    std::vector<float> Floats;
    // Four bytes per sample are enough for both anchors: the float case copies n * 4 bytes from
    // here, the 16-bit case n * 2.
    std::vector<unsigned char> Source;
    size_t Shift;
};

// Registers both directions for each size, alignment and path, 64 cases in all, under names such
// as s16_to_f32/sse/64K/aligned. PrintTables builds the same names to look the results up, so the
// order of the parts matters.
void RegisterKernels()
{
    for (size_t bytes : kSizes) {
        for (bool aligned : {true, false}) {
            const std::string tail = std::string("/")
                                             .append(SizeName(bytes))
                                             .append(aligned ? "/aligned" : "/unaligned");
            // The size in the name counts the float side only. At 8K there are 2048 samples, which
            // take 8192 bytes as floats and 4096 as shorts.
            const size_t n = bytes / 4;
            for (const char* path : kPaths) {
                const std::string p = path;
                // The lambda runs from main long after these loops have ended, so it has to hold
                // n, aligned and p by value.
                benchmark::RegisterBenchmark(
                        ("s16_to_f32/" + p + tail).c_str(), [=](benchmark::State& state) {
                            // Built before the loop over state, so neither allocation nor filling
                            // is timed.
                            tBuffers b(n, aligned);
                            // The anchors do not go through the override, so they leave the word
                            // as it is.
                            if (p == "portable" || p == "sse") UsePath(p == "sse");
                            for (auto _ : state) {
                                if (p == "libsamplerate")
                                    src_short_to_float_array(b.I(), b.F(), static_cast<int>(n));
                                else if (p == "memcpy")
                                    std::memcpy(b.F(), b.Source.data(), n * 4);
                                else
                                    MOXConvertPCMToFloat(b.F(), b.I(), 1, 2, 16, false,
                                                         static_cast<zel_int>(n));
                                // Lets the block's address escape, and ClobberMemory then counts
                                // as a read of memory. Without the pair the compiler could drop
                                // writes whose result is not used. The conversion writes inside
                                // this block, at F().
                                benchmark::DoNotOptimize(b.Floats.data());
                                benchmark::ClobberMemory();
                            }
                            // The library divides this by the elapsed time, which gives the
                            // samples per second that the tables show.
                            state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
                        });
                benchmark::RegisterBenchmark(
                        ("f32_to_s16/" + p + tail).c_str(), [=](benchmark::State& state) {
                            // Here the floats are the input and the shorts get overwritten, the
                            // reverse of the case above, so the memcpy anchor moves only n * 2
                            // bytes.
                            tBuffers b(n, aligned);
                            if (p == "portable" || p == "sse") UsePath(p == "sse");
                            for (auto _ : state) {
                                if (p == "libsamplerate")
                                    src_float_to_short_array(b.F(), b.I(), static_cast<int>(n));
                                else if (p == "memcpy")
                                    std::memcpy(b.I(), b.Source.data(), n * 2);
                                else
                                    MOXConvertPCMTo16bits(b.I(), b.F(), 1, 4, 32, true,
                                                          static_cast<zel_int>(n), false);
                                benchmark::DoNotOptimize(b.Ints.data());
                                benchmark::ClobberMemory();
                            }
                            state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
                        });
            }
        }
    }
}

// Integer widths and mix-downs, n output samples, beside memcpy of the
// output bytes.
void RegisterWidths()
{
    // Channels and Bytes size the input block, while Float decides whether it is refilled with
    // real float values.
    struct tCase
    {
        const char* Name;
        int Channels, Bytes, Bits;
        bool Float, Downmix;
    };
    static const tCase kCases[] = {
            {"s24_to_s16", 1, 3, 24, false, false},
            {"s32_to_s16", 1, 4, 32, false, false},
            {"s16_stereo_to_mono", 2, 2, 16, false, true},
            {"f32_stereo_to_mono", 2, 4, 32, true, true},
    };
    for (const tCase& c : kCases) {
        // The size stands for four bytes per output sample, whatever the case reads. 64K means
        // 16384 output samples: 32 KiB written, and 48 KiB read for s24_to_s16 or 128 KiB for
        // f32_stereo_to_mono.
        for (size_t bytes : {size_t(64) << 10, size_t(8) << 20}) {
            const size_t n = bytes / 4; // output samples
            const std::string tail = std::string("/").append(SizeName(bytes));
            benchmark::RegisterBenchmark(
                    (std::string(c.Name) + "/sse" + tail).c_str(), [=](benchmark::State& state) {
                        UsePath(true);
                        std::vector<unsigned char> in(n * c.Channels * c.Bytes);
                        for (size_t i = 0; i < in.size(); ++i)
                            in[i] = static_cast<unsigned char>(i * 31);
                        // Arbitrary bytes read as floats can be NaN or huge, so float input is
                        // overwritten with values from 0 to 0.996 in steps of 0.004.
                        if (c.Float)
                            for (size_t i = 0; i + 4 <= in.size(); i += 4) {
                                const float f = static_cast<float>(i % 1000) / 1000.0f;
                                std::memcpy(&in[i], &f, 4);
                            }
                        std::vector<zel_int16> out(n);
                        // A mix-down makes one output sample per frame, so it needs n frames.
                        // Without one a frame yields a sample per channel, so n / Channels frames
                        // fill the output. Both ways exactly n samples are written and counted.
                        const zel_int frames = static_cast<zel_int>(c.Downmix ? n : n / c.Channels);
                        for (auto _ : state) {
                            MOXConvertPCMTo16bits(out.data(), in.data(), c.Channels, c.Bytes,
                                                  c.Bits, c.Float, frames, c.Downmix);
                            benchmark::DoNotOptimize(out.data());
                            benchmark::ClobberMemory();
                        }
                        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
                    });
            // The copy is the same for each case, but it is registered under each case's name
            // because the table looks for its anchor there.
            benchmark::RegisterBenchmark(
                    (std::string(c.Name) + "/memcpy" + tail).c_str(), [=](benchmark::State& state) {
                        std::vector<zel_int16> in(n), out(n);
                        for (auto _ : state) {
                            std::memcpy(out.data(), in.data(), n * 2);
                            benchmark::DoNotOptimize(out.data());
                            benchmark::ClobberMemory();
                        }
                        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
                    });
        }
    }
}

// 30 s of 16-bit stereo at 44.1 kHz.
const std::string& Wave()
{
    // Built on the first call and kept until the program ends, so the decode cases can hold
    // references to it. They call Wave() before their timed loops, which keeps the building out of
    // the rates.
    static const std::string bytes = [] {
        MOXTest::tMOXWaveFixture fixture;
        fixture.Frames = 44100 * 30;
        return fixture.Build();
    }();
    return bytes;
}

// At 4 bytes a frame a block is 22048 bytes, about an eighth of a second at 44.1 kHz.
constexpr zel_uint kBlockFrames = 5512;

// One iteration goes through the whole wave, and frames adds up over the iterations. That is why
// SetItemsProcessed gets the plain sum here and not a product with state.iterations().
void RegisterDecode()
{
    // The same bytes read from the same kind of stream, block after block.
    benchmark::RegisterBenchmark("decode/read", [](benchmark::State& state) {
        const std::string& wave = Wave();
        std::vector<unsigned char> block(kBlockFrames * 4);
        int64_t frames = 0;
        for (auto _ : state) {
            // A new stream for each iteration starts the reading over from the front.
            MOX::tMOXMemoryStream stream(wave.data(), static_cast<zel_uint>(wave.size()));
            // Skips the length of a plain PCM WAV header, so that the anchor counts sample data.
            stream.SetPosition(44);
            // Stops when Read returns 0. A short read still counts with the frames it brought:
            // 1323000 frames make 240 full blocks and one of 120.
            for (zel_uint got; (got = stream.Read(block.data(), kBlockFrames * 4)) > 0;)
                frames += got / 4;
            benchmark::DoNotOptimize(block.data());
        }
        state.SetItemsProcessed(frames);
    });
    for (bool links : {false, true}) {
        benchmark::RegisterBenchmark(
                links ? "decode/loop_manager_smooth_links" : "decode/loop_manager",
                [links](benchmark::State& state) {
                    const std::string& wave = Wave();
                    // Holds 29 links, the first from frame 44100 to 44110. They all point forward,
                    // so they skip 290 frames in total and decoding still reaches the end. A link
                    // pointing back would repeat a stretch instead.
                    std::string sli = "#2.00\n";
                    // A smooth jump 10 frames ahead every second.
                    for (int s = 1; s < 30; ++s)
                        sli += "Link{From=" + std::to_string(s * 44100) +
                               ";To=" + std::to_string(s * 44100 + 10) + ";Smooth=yes;}\n";
                    std::vector<unsigned char> block(kBlockFrames * 4);
                    int64_t frames = 0;
                    for (auto _ : state) {
                        // Opening the decoder, and reading the links below, happens inside the
                        // timed loop and is part of the rate. The decoder is declared before the
                        // manager, which holds a plain pointer to it, so the manager is destroyed
                        // first.
                        std::unique_ptr<tMOXWaveDecoder> decoder =
                                tMOXWDC_RIFFWave::Open(std::make_unique<MOX::tMOXMemoryStream>(
                                        wave.data(), static_cast<zel_uint>(wave.size())));
                        tMOXWaveLoopManager manager;
                        manager.AttachDecoder(decoder.get());
                        // Without links the text is never parsed. A failed parse marks the run as
                        // an error, so it cannot pass for a result with links.
                        if (links && !manager.LoadLoopInformation(sli))
                            state.SkipWithError("bad links");
                        tMOXWaveSegmentQueue queue;
                        // The starting value only lets the loop begin. Decode then sets written,
                        // and a block shorter than asked for marks the end of the sound.
                        for (zel_uint written = kBlockFrames; written == kBlockFrames;) {
                            queue.Clear();
                            manager.Decode(block.data(), kBlockFrames, written, queue);
                            // Counts the last, partly filled block as well, with the frames it
                            // really holds.
                            frames += written;
                        }
                        benchmark::DoNotOptimize(block.data());
                    }
                    state.SetItemsProcessed(frames);
                });
    }
}

// Device blocks: each case's source format, the device format made for it
// (four channels for the widening) and the anchor beside it.
struct tDeviceCase
{
    const char* Name;
    tMOXWaveFormat Source;
    bool ExpandQuad;
    // Serves twice: as the last part of the benchmark's name and as the choice of loop in
    // RegisterDeviceBlocks, where text other than "memcpy" and "kernel" picks a plain loop by
    // channel count.
    const char* Anchor;
};

// Fields not set here stay zero. Bits follow from bytes, so 4 bytes give 32 bits, and a sample
// narrower than its container cannot be described this way.
tMOXWaveFormat SourceFormat(zel_uint32 channels, zel_uint32 bytes, bool isFloat)
{
    tMOXWaveFormat f{};
    f.SamplesPerSec = 44100;
    f.Channels = channels;
    f.BytesPerSample = bytes;
    f.BitsPerSample = bytes * 8;
    f.IsFloat = isFloat;
    return f;
}

const tDeviceCase kDeviceCases[] = {
        {"s16_stereo", SourceFormat(2, 2, false), false, "memcpy"},
        {"f32_to_s16", SourceFormat(2, 4, true), false, "kernel"},
        {"widen_quad", SourceFormat(2, 2, false), true, "loop"},
        {"reorder_six", SourceFormat(6, 2, false), false, "loop"},
};

void RegisterDeviceBlocks()
{
    for (const tDeviceCase& c : kDeviceCases) {
        for (bool ours : {true, false}) {
            const std::string name =
                    std::string("device/") + c.Name + "/" + (ours ? "ours" : c.Anchor);
            benchmark::RegisterBenchmark(name.c_str(), [c, ours](benchmark::State& state) {
                // Also called for the anchors, so that the "kernel" anchor converts with the same
                // CPU word in force as the code it is compared with.
                UsePath(true);
                tMOXWaveSoundBufferOptions options;
                options.ExpandQuad = c.ExpandQuad;
                // Has to come before the device format is made: c.Source says nothing about
                // widening, so the options are the only way for ExpandQuad to reach it.
                MOXSetWaveSoundBufferOptions(options);
                tMOXWaveFormatExtensible w;
                // Float sources get their device format from the 16-bit variant, to match the
                // kernel anchor, which writes 16-bit samples.
                if (c.Source.IsFloat)
                    MOXMakeDSFormat16(c.Source, w, false);
                else
                    MOXMakeDSFormat(c.Source, w, false);
                const zel_int n = static_cast<zel_int>(kBlockFrames);
                // 22048 bytes for 16-bit stereo, 44096 for float stereo and 66144 for six
                // channels.
                const size_t inBytes =
                        static_cast<size_t>(n) * c.Source.Channels * c.Source.BytesPerSample;
                std::vector<unsigned char> in(inBytes);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = static_cast<unsigned char>(i * 31);
                // Replaces the byte pattern with floats from -0.5 to 0.496, so both signs occur
                // and no value is NaN.
                if (c.Source.IsFloat)
                    for (size_t i = 0; i + 4 <= in.size(); i += 4) {
                        const float f = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
                        std::memcpy(&in[i], &f, 4);
                    }
                // Sized by the device format's bytes per frame, not the source's. The widening
                // loop below writes 8 bytes a frame and the reordering loop 12, so nBlockAlign
                // must be at least that in those cases.
                std::vector<unsigned char> out(static_cast<size_t>(n) * w.Format.nBlockAlign);
                const std::string anchor = c.Anchor;
                const auto* s16 = reinterpret_cast<const zel_int16*>(in.data());
                auto* d16 = reinterpret_cast<zel_int16*>(out.data());
                for (auto _ : state) {
                    if (ours) {
                        MOXConvertWaveToDSFormat(out.data(), in.data(), n, c.Source, w);
                    } else if (anchor == "memcpy") {
                        std::memcpy(out.data(), in.data(), inBytes);
                    } else if (anchor == "kernel") {
                        MOXConvertPCMTo16bits(d16, in.data(), c.Source, n, false);
                    } else if (c.Source.Channels == 2) {
                        // Writes each stereo pair twice: frame 1 is read from s16[2] and s16[3]
                        // and goes to d16[4], d16[5] and again to d16[6], d16[7].
                        for (zel_int i = 0; i < n; ++i) {
                            d16[4 * i] = s16[2 * i];
                            d16[4 * i + 1] = s16[2 * i + 1];
                            d16[4 * i + 2] = s16[2 * i];
                            d16[4 * i + 3] = s16[2 * i + 1];
                        }
                    } else {
                        for (zel_int i = 0; i < n; ++i) {
                            const zel_int16* f = s16 + 6 * i;
                            zel_int16* o = d16 + 6 * i;
                            // Channel 0 stays, 1 and 2 change places, and 5 moves ahead of 3 and
                            // 4: a frame 10 11 12 13 14 15 comes out as 10 12 11 15 13 14.
                            o[0] = f[0], o[1] = f[2], o[2] = f[1];
                            o[3] = f[5], o[4] = f[3], o[5] = f[4];
                        }
                    }
                    benchmark::DoNotOptimize(out.data());
                    benchmark::ClobberMemory();
                }
                // Counts frames, not samples, so a six-channel frame weighs the same as a stereo
                // one. The table's heading says Mframes/s accordingly.
                state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
                // Undoes the options set above, so that ExpandQuad does not carry over into
                // benchmarks that run later.
                MOXForgetWaveSoundBufferOptions();
            });
        }
    }
}

// Finds each result by its full benchmark name, so the strings put together here must match those
// of the Register functions letter for letter.
void PrintTables(const std::map<std::string, double>& r)
{
    using MOXBench::Rate;
    using MOXBench::Ratio;
    std::printf("\n%-24s %9s %9s %9s %9s  %9s %9s %9s\n", "conversion (Msamples/s)", "portable",
                "sse", "libsrate", "memcpy", "sse/lsr", "port/lsr", "sse/mcpy");
    for (const char* op : {"s16_to_f32", "f32_to_s16"})
        for (size_t bytes : kSizes)
            for (const char* a : {"aligned", "unaligned"}) {
                // The %s stays in the string as a slot for the path: s16_to_f32/%s/64K/aligned
                // becomes a format for snprintf below, so no other part may contain a percent
                // sign.
                const std::string k = std::string(op) + "/%s/" + SizeName(bytes) + "/" + a;
                auto name = [&](const char* path) {
                    // The longest name, s16_to_f32/libsamplerate/64K/unaligned, has 38 characters,
                    // so nothing is cut off.
                    char text[128];
                    std::snprintf(text, sizeof text, k.c_str(), path);
                    return std::string(text);
                };
                // The strings behind these c_str() calls are temporaries that live until printf
                // returns, so the pointers may be used here but not kept.
                std::printf("%-24s %9s %9s %9s %9s  %9s %9s %9s\n",
                            (std::string(op) + " " + SizeName(bytes) + " " +
                             (a[0] == 'a' ? "al" : "un"))
                                    .c_str(),
                            Rate(r, name("portable"), 1e6, 0).c_str(),
                            Rate(r, name("sse"), 1e6, 0).c_str(),
                            Rate(r, name("libsamplerate"), 1e6, 0).c_str(),
                            Rate(r, name("memcpy"), 1e6, 0).c_str(),
                            Ratio(r, name("sse"), r, name("libsamplerate")).c_str(),
                            Ratio(r, name("portable"), r, name("libsamplerate")).c_str(),
                            Ratio(r, name("sse"), r, name("memcpy")).c_str());
            }
    std::printf("\n%-24s %9s %9s %9s\n", "width (Msamples/s)", "ours", "memcpy", "ratio");
    // Repeats the names of kCases, which is local to RegisterWidths, and the two sizes used there.
    // A case added there shows up in this table only when it is added here too.
    for (const char* op : {"s24_to_s16", "s32_to_s16", "s16_stereo_to_mono", "f32_stereo_to_mono"})
        for (const char* size : {"64K", "8M"}) {
            const std::string a = std::string(op) + "/sse/" + size,
                              b = std::string(op) + "/memcpy/" + size;
            std::printf("%-24s %9s %9s %9s\n", (std::string(op) + " " + size).c_str(),
                        Rate(r, a, 1e6, 0).c_str(), Rate(r, b, 1e6, 0).c_str(),
                        Ratio(r, a, r, b).c_str());
        }
    std::printf("\n%-32s %12s %9s\n", "decode, 5512-frame blocks", "Mframes/s", "vs read");
    // The first row is the anchor itself, so its ratio compares decode/read with decode/read.
    for (const char* name :
         {"decode/read", "decode/loop_manager", "decode/loop_manager_smooth_links"})
        std::printf("%-32s %12s %9s\n", name, Rate(r, name, 1e6, 1).c_str(),
                    Ratio(r, name, r, "decode/read").c_str());
    std::printf("\n%-28s %10s %10s %8s %8s\n", "device block, 5512 frames", "Mframes/s", "anchor",
                "ratio", "anchor");
    // Runs over the same array as the registration, so a new device case gets its row without a
    // change here. The last column names the anchor, as it differs from case to case.
    for (const tDeviceCase& c : kDeviceCases) {
        const std::string ours = std::string("device/") + c.Name + "/ours",
                          anchor = std::string("device/") + c.Name + "/" + c.Anchor;
        std::printf("%-28s %10s %10s %8s %8s\n", c.Name, Rate(r, ours, 1e6, 0).c_str(),
                    Rate(r, anchor, 1e6, 0).c_str(), Ratio(r, ours, r, anchor).c_str(), c.Anchor);
    }
}

} // namespace

// All cases must be registered before RunSpecifiedBenchmarks, which runs what it finds at that
// moment. Initialize takes the library's own flags out of argv, among them a filter, and cases
// filtered out leave no rate behind for the tables.
int main(int argc, char** argv)
{
    RegisterKernels();
    RegisterWidths();
    RegisterDecode();
    RegisterDeviceBlocks();
    MOXBench::RegisterWaveBuffers();
    benchmark::Initialize(&argc, argv);
    // Stands in for the library's default console reporter. Its Rates are complete only once the
    // run has returned, so the tables are printed after it.
    MOXBench::tCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTables(collector.Rates);
    MOXBench::PrintWaveBufferTables(collector.Rates);
    benchmark::Shutdown();
    return 0;
}
