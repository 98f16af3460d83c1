// The phase vocoder: the real DFT of 64 to 32768 points, portable and vector,
// beside FFTW's single-precision real transform (FFTW_MEASURE) and KissFFT's
// kiss_fftr, all on one thread; the processor's real-time factor (seconds of
// sound per second of one core) for mono and stereo, 44.1 and 48 kHz,
// windows 1024 to 32768, overlaps 4 to 32, the time-only path (time 1.3)
// and the pitch path (pitch 1.5), on both kernel sets; Rubber Band's offline
// stretcher on the same input beside it (its quality is not compared).
// bench_vocoder prints the tables after the run.

#include "bench/MOXBenchTable.h"
#include "core/sound/MOXPhaseVocoderDSP.h"
#include "pixel/MOXCPU.h"
#include "pixel/MOXPixelOverrides.h"
#include "script/runtime/ZELAlignedAlloc.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <kissfft/kiss_fftr.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace MOX;

namespace {

// The feature word for the vector kernels. The portable word that UseKernels stores instead has
// the FPU bit alone.
constexpr zel_uint32 kSSEWord = kMOXCPUFPU | kMOXCPUMMX | kMOXCPUSSE | kMOXCPUCMOV | kMOXCPUSSE2;
// Shared state: the override installed by UseKernels reads it when called, and RegisterDFT passes
// it straight to MOXPlanVocoderKernels.
zel_uint32 gWord = kSSEWord;

// The choice outlives the benchmark that made it, so the DFT and vocoder bodies call this before
// they pick kernels or build a processor. The override captures nothing and reads gWord at call
// time.
void UseKernels(bool sse)
{
    gWord = sse ? kSSEWord : kMOXCPUFPU;
    (void)MOXExchangeOverrides(tMOXPixelOverrides{{}, [] { return gWord; }});
}

// The result becomes part of the benchmark names, and PrintTables looks those up with the literals
// "sse" and "portable", so the spellings must agree.
const char* KernelName(bool sse)
{
    return sse ? "sse" : "portable";
}

// Music-like input: a few partials with a slow vibrato and a little noise.
std::vector<float> Signal(size_t frames, zel_uint32 channels, zel_uint32 rate)
{
    // Samples are interleaved: channel c of frame i is at i * channels + c.
    std::vector<float> s(frames * channels);
    // The fixed seed makes calls with equal arguments return equal samples, so both kernel sets
    // work on identical input.
    zel_uint32 seed = 1;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double f = 220 * (1 + 0.01 * std::sin(2 * 3.14159265 * 5 * t));
        double v = 0;
        // Partial h has amplitude 1 / (4h). The six sum to at most 0.6125, so with the noise a
        // sample stays within about 0.62 of zero.
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2 * 3.14159265 * f * h * t) / (h * 4);
        for (zel_uint32 c = 0; c < channels; ++c) {
            // Unsigned wraparound is the modulus here. The seed advances per channel as well as
            // per frame, so stereo channels share the partials but not the noise.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits scale to 0 up to just under 0.01, and the offset centres that on
            // zero: a shifted seed of 0 gives -0.005, and 8388608 gives 0.
            s[i * channels + c] = static_cast<float>(v + (seed >> 8) * (0.01 / (1 << 24)) - 0.005);
        }
    }
    return s;
}

// Owns room for n floats, n * 4 bytes, which the constructor leaves unfilled. Keep it a plain
// local: an implicit copy would share P, and both destructors would release it.
struct tAligned
{
    explicit tAligned(size_t n) : P(static_cast<float*>(ZEL::ZELAlignedAlloc(n * 4, 4))) {}
    ~tAligned() { ZEL::ZELAlignedDealloc(P); }
    float* P;
};

// ----- the real DFT

void RegisterDFT()
{
    // Ten sizes, doubling from 64 to 32768. PrintTables walks the same range to rebuild the names,
    // so change both together.
    for (zel_uint32 n = 64; n <= 32768; n *= 2) {
        // The lambdas run from main, long after this loop has ended, so they capture n and sse by
        // value.
        for (bool sse : {false, true})
            benchmark::RegisterBenchmark(
                    ("dft/" + std::to_string(n) + "/" + KernelName(sse)).c_str(),
                    [n, sse](benchmark::State& state) {
                        if (sse && !MOXVocoderSIMDKernels()) {
                            state.SkipWithError("no vector kernels");
                            return;
                        }
                        UseKernels(sse);
                        // Reads gWord directly, so UseKernels must have run by now.
                        const tLumoVocoderKernels& k = MOXPlanVocoderKernels(gWord);
                        const std::vector<float> input = Signal(n, 1, 44100);
                        tAligned a(n), trig(n / 2);
                        // The work area holds sqrt(n / 4) + 2 integers, rounded down: 6 for n = 64
                        // and 92 for n = 32768. It starts zeroed and, like trig, lives outside the
                        // loop, so whatever RealDFT leaves there carries over to later iterations.
                        std::vector<zel_int32> ip(size_t(std::sqrt(n * 0.25) + 2), 0);
                        for (auto _ : state) {
                            // The transform works in place, so the input is restored before each
                            // call; otherwise one spectrum would be the input of the next. This
                            // copy is inside the timing, and the FFTW and KissFFT loops have no
                            // counterpart to it.
                            std::memcpy(a.P, input.data(), n * 4);
                            k.RealDFT(n, 1, a.P, ip.data(), trig.P);
                            benchmark::DoNotOptimize(a.P[1]);
                        }
                        // One item is one transform, which lets PrintTables turn the rate into
                        // microseconds per transform.
                        state.SetItemsProcessed(state.iterations());
                    });
        benchmark::RegisterBenchmark(
                ("dft/" + std::to_string(n) + "/fftw").c_str(), [n](benchmark::State& state) {
                    std::vector<float> input = Signal(n, 1, 44100);
                    float* in = fftwf_alloc_real(n);
                    // A real transform of n points yields n / 2 + 1 complex bins, 33 for n = 64.
                    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
                    fftwf_plan plan = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_MEASURE);
                    // FFTW_MEASURE overwrites both arrays while planning, so the input goes in
                    // after the plan is made. The one-dimensional out-of-place r2c transform then
                    // preserves it, and the loop needs no further copy.
                    std::memcpy(in, input.data(), n * 4);
                    for (auto _ : state) {
                        fftwf_execute(plan);
                        benchmark::DoNotOptimize(out[1][0]);
                    }
                    state.SetItemsProcessed(state.iterations());
                    fftwf_destroy_plan(plan);
                    fftwf_free(in);
                    fftwf_free(out);
                });
        benchmark::RegisterBenchmark(
                ("dft/" + std::to_string(n) + "/kissfft").c_str(), [n](benchmark::State& state) {
                    const std::vector<float> input = Signal(n, 1, 44100);
                    // The 0 selects the forward transform, and the null memory arguments make
                    // KissFFT allocate the state itself, to be released by kiss_fftr_free.
                    kiss_fftr_cfg cfg = kiss_fftr_alloc(int(n), 0, nullptr, nullptr);
                    std::vector<kiss_fft_cpx> out(n / 2 + 1);
                    for (auto _ : state) {
                        kiss_fftr(cfg, input.data(), out.data());
                        benchmark::DoNotOptimize(out[1].r);
                    }
                    state.SetItemsProcessed(state.iterations());
                    kiss_fftr_free(cfg);
                });
    }
}

// ----- the processor's real-time factor

struct tRunCase
{
    zel_uint32 Channels, Rate, Window, Overlap;
};

// Both RegisterRuns and PrintTables take their cases from here, so a case added here gets its
// benchmarks and its table row together. There are 18 combinations at 44.1 kHz plus two at 48 kHz.
std::vector<tRunCase> RunCases()
{
    std::vector<tRunCase> cases;
    for (zel_uint32 channels : {1u, 2u})
        for (zel_uint32 window : {1024u, 4096u, 32768u})
            for (zel_uint32 overlap : {4u, 8u, 32u})
                cases.push_back({channels, 44100, window, overlap});
    cases.push_back({2, 48000, 4096, 8});
    cases.push_back({1, 48000, 4096, 8});
    return cases;
}

// Builds the key under which a result is stored and later found, for example
// rtf/stereo/48000/4096/8/time/sse.
std::string RunName(const tRunCase& c, const char* path, const char* kernels)
{
    return "rtf/" + std::string(c.Channels == 1 ? "mono" : "stereo") + "/" +
           std::to_string(c.Rate) + "/" + std::to_string(c.Window) + "/" +
           std::to_string(c.Overlap) + "/" + path + "/" + kernels;
}

void RegisterRuns()
{
    // The vector is a temporary that dies with the loop, so the lambda copies c. Capturing path as
    // a pointer is enough because it points to a string literal.
    for (const tRunCase& c : RunCases())
        for (const char* path : {"time", "pitch"})
            for (bool sse : {false, true})
                benchmark::RegisterBenchmark(
                        RunName(c, path, KernelName(sse)).c_str(),
                        [c, path, sse](benchmark::State& state) {
                            if (sse && !MOXVocoderSIMDKernels()) {
                                state.SkipWithError("no vector kernels");
                                return;
                            }
                            // Comes before the processor is built, so that its setup cannot see
                            // the word left by an earlier benchmark.
                            UseKernels(sse);
                            const bool time = path[0] == 't';
                            tLumoPhaseVocoderDSP dsp(c.Window, c.Rate, c.Channels);
                            dsp.SetPitchRatio(time ? 1.0f : 1.5f);
                            dsp.SetTimeRatio(time ? 1.3f : 1.0f);
                            dsp.SetOverlap(c.Overlap);
                            const size_t frames = size_t(c.Rate) * 4;
                            const std::vector<float> input = Signal(frames, c.Channels, c.Rate);
                            // Read once, after both ratios and the overlap are set, and then used
                            // as the input size of each iteration.
                            const zel_uint32 ha = dsp.GetAnalysisHop();
                            size_t at = 0;
                            zel_int64 samples = 0;
                            tLumoPhaseVocoderDSP::tSpans spans;
                            for (auto _ : state) {
                                // The reserved room may come in two pieces, filled in order. If
                                // the reservation is refused, the iteration adds nothing to
                                // samples but still processes and drains output.
                                if (dsp.ReserveInput(ha, spans)) {
                                    for (const auto& [p, n] :
                                         {std::pair{spans.First, spans.FirstLength},
                                          std::pair{spans.Second, spans.SecondLength}}) {
                                        for (zel_uint32 i = 0; i < n; ++i) {
                                            // Copies one interleaved frame at a time, 8 bytes for
                                            // stereo, so the source can wrap at any frame.
                                            std::memcpy(p + size_t(i) * c.Channels,
                                                        input.data() + at * c.Channels,
                                                        c.Channels * 4);
                                            // The four seconds of input repeat endlessly: at 44.1
                                            // kHz, frame 176399 is followed by frame 0.
                                            at = at + 1 == frames ? 0 : at + 1;
                                        }
                                    }
                                    // Counts input frames, not samples per channel, so mono and
                                    // stereo share a scale: 88200 frames a second at 44.1 kHz is a
                                    // factor of 2.
                                    samples += ha;
                                }
                                while (dsp.Process() == tLumoPhaseVocoderStatus::Done) {
                                }
                                if (const zel_uint32 ready = dsp.GetOutputReady())
                                    (void)dsp.TakeOutput(ready, spans);
                            }
                            state.SetItemsProcessed(samples);
                        });
}

// Rubber Band's offline stretcher on four seconds of the same input, all at
// once: study, process, retrieve.
void RegisterRubberBand()
{
    for (zel_uint32 channels : {1u, 2u})
        for (const char* path : {"time", "pitch"})
            benchmark::RegisterBenchmark(
                    ("rubberband/" + std::string(channels == 1 ? "mono" : "stereo") + "/" + path)
                            .c_str(),
                    [channels, path](benchmark::State& state) {
                        const zel_uint32 rate = 44100;
                        const size_t frames = size_t(rate) * 4;
                        const std::vector<float> input = Signal(frames, channels, rate);
                        // Rubber Band takes one pointer per channel, so the interleaved signal is
                        // split before the timing starts.
                        std::vector<std::vector<float>> planar(channels,
                                                               std::vector<float>(frames));
                        for (size_t i = 0; i < frames; ++i)
                            for (zel_uint32 c = 0; c < channels; ++c)
                                planar[c][i] = input[i * channels + c];
                        std::vector<const float*> in(channels);
                        for (zel_uint32 c = 0; c < channels; ++c)
                            in[c] = planar[c].data();
                        std::vector<std::vector<float>> out(channels, std::vector<float>(65536));
                        std::vector<float*> outs(channels);
                        for (zel_uint32 c = 0; c < channels; ++c)
                            outs[c] = out[c].data();
                        const bool time = path[0] == 't';
                        for (auto _ : state) {
                            // Built anew within the timing, because a stream that has received its
                            // final block cannot simply be fed again.
                            RubberBand::RubberBandStretcher rb(
                                    rate, channels,
                                    RubberBand::RubberBandStretcher::OptionProcessOffline |
                                            RubberBand::RubberBandStretcher::OptionThreadingNever,
                                    time ? 1.3 : 1.0, time ? 1.0 : 1.5);
                            rb.study(in.data(), frames, true);
                            const size_t block = 4096;
                            // 176400 frames make 44 blocks. The last starts at 176128, holds 272
                            // frames and is the one flagged final.
                            for (size_t at = 0; at < frames; at += block) {
                                std::vector<const float*> p(channels);
                                for (zel_uint32 c = 0; c < channels; ++c)
                                    p[c] = in[c] + at;
                                rb.process(p.data(), std::min(block, frames - at),
                                           at + block >= frames);
                                while (rb.available() > 0)
                                    rb.retrieve(outs.data(),
                                                std::min<size_t>(rb.available(), 65536));
                            }
                            // Collects what the final block released. available() returns -1 once
                            // everything has been read, so the test must be for more than 0, ahead
                            // of the conversion to size_t.
                            while (rb.available() > 0)
                                rb.retrieve(outs.data(), std::min<size_t>(rb.available(), 65536));
                        }
                        // Counts input frames, as RegisterRuns does, even when the time path
                        // produces 1.3 times as many.
                        state.SetItemsProcessed(state.iterations() * zel_int64(frames));
                    })
                    ->Unit(benchmark::kMillisecond);
}

// r maps benchmark names to items per second. The names are rebuilt here and must match those used
// at registration.
void PrintTables(const std::map<std::string, double>& r)
{
    using MOXBench::Rate;
    using MOXBench::Ratio;
    // Turns transforms per second into microseconds each: 200000 becomes 5.00. A name without a
    // result, such as one filtered out on the command line, gives a dash.
    auto micro = [&](const std::string& name) {
        const auto found = r.find(name);
        if (found == r.end()) return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 1e6 / found->second);
        return std::string(text);
    };
    // The ratios are of rates: sse/fftw 0.33x is three times FFTW's time.
    std::printf("\n%-7s %9s %9s %9s %9s  %9s %9s\n", "DFT (us)", "portable", "sse", "fftw",
                "kissfft", "sse/kiss", "sse/fftw");
    for (zel_uint32 n = 64; n <= 32768; n *= 2) {
        const std::string k = "dft/" + std::to_string(n) + "/";
        std::printf("%-7u %9s %9s %9s %9s  %9s %9s\n", n, micro(k + "portable").c_str(),
                    micro(k + "sse").c_str(), micro(k + "fftw").c_str(),
                    micro(k + "kissfft").c_str(), Ratio(r, k + "sse", r, k + "kissfft").c_str(),
                    Ratio(r, k + "sse", r, k + "fftw").c_str());
    }
    std::printf("\n%-30s %10s %10s %10s %10s\n", "real-time factor (x)", "time port", "time sse",
                "pitch port", "pitch sse");
    for (const tRunCase& c : RunCases()) {
        char label[64];
        std::snprintf(label, sizeof label, "%s %u Hz N=%u ov=%u",
                      c.Channels == 1 ? "mono" : "stereo", c.Rate, c.Window, c.Overlap);
        // Passing the sample rate as the unit turns frames per second into seconds of sound per
        // second.
        std::printf("%-30s %10s %10s %10s %10s\n", label,
                    Rate(r, RunName(c, "time", "portable"), c.Rate, 0).c_str(),
                    Rate(r, RunName(c, "time", "sse"), c.Rate, 0).c_str(),
                    Rate(r, RunName(c, "pitch", "portable"), c.Rate, 0).c_str(),
                    Rate(r, RunName(c, "pitch", "sse"), c.Rate, 0).c_str());
    }
    std::printf("\n%-30s %10s %10s\n", "Rubber Band offline (x)", "time 1.3", "pitch 1.5");
    for (const char* ch : {"mono", "stereo"})
        std::printf("%-30s %10s %10s\n", (std::string(ch) + " 44100 Hz").c_str(),
                    Rate(r, std::string("rubberband/") + ch + "/time", 44100, 0).c_str(),
                    Rate(r, std::string("rubberband/") + ch + "/pitch", 44100, 0).c_str());
}

} // namespace

// Registration only stores the benchmarks, and RunSpecifiedBenchmarks runs them. The collector
// receives the results in place of the default console reporter, so the tables can be printed only
// after that call.
int main(int argc, char** argv)
{
    RegisterDFT();
    RegisterRuns();
    RegisterRubberBand();
    benchmark::Initialize(&argc, argv);
    MOXBench::tCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTables(collector.Rates);
    benchmark::Shutdown();
    return 0;
}
