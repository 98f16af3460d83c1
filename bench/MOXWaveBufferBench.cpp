// The wave buffers on the tests' simulated device, with the script engine
// started and the WAVs in a temporary folder:
// - one pass of the fill thread over 1, 8 and 32 buffers playing looped
//   44.1 kHz 16-bit stereo, each with one block (5512 frames) to refill,
//   beside memcpy of as many blocks of the same size from a ring of decoded
//   blocks into a ring of device blocks (the device moves, and the decode
//   threads refill their rings, outside the timing; both timed by a clock
//   of their own around the pass or the copies alone);
// - script members: buf.volume written and buf.samplePosition read in a
//   script loop beside Timer.interval written and read in the same loop;
// - the visualisation copy: 1024 stereo frames to mono, through the
//   engine and through the script member, beside MOXConvertPCMTo16bits of
//   the same frames;
// - MOXRefreshWaveSoundBufferVolumes over 64 playing buffers.
// Rates are items per second: passes, member calls, frames, refreshes.

#include "bench/MOXWaveBufferBench.h"

#include "bench/MOXBenchFolder.h"
#include "bench/MOXBenchTable.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/sound/MOXSampleConvert.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWaveSoundBuffer.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "script/runtime/ZELNativeClass.h"
#include "tests/core/common/MOXWaveFixture.h"
#include "tests/core/sound/MOXSimulatedWavePlatform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace MOX;
using namespace ZEL;

namespace MOXBench {

namespace {

constexpr int kBufferCounts[] = {1, 8, 32};
constexpr zel_int kBlockFrames = 44100 >> 3;
constexpr zel_uint32 kBlockBytes = kBlockFrames * 4;

// The engine, the simulated device and a folder with a looped WAV, for one
// benchmark; buffers are script objects held in global.bufs.
class tWaveBench
{
public:
    tWaveBench() : Folder("mox-wave-bench-")
    {
        MOXLoadOptions();
        MOXRestartScriptEngine();
        Folder.MakeCurrent();
        Install = std::make_unique<MOXTest::tSimWavePlatform::tInstall>(Sim);
        Sim.RecordHeard = false;
        Sim.RecordCalls = false;
        MOXSetWaveSoundBufferOptions(tMOXWaveSoundBufferOptions{});
        MOXTest::tMOXWaveFixture wave;
        wave.SamplesPerSec = 44100;
        wave.Channels = 2;
        wave.Frames = 44100 * 4;
        std::ofstream(Folder.Path() / "loop.wav", std::ios::binary) << wave.Build();
        Exec(u"global.bufs = [];");
    }
    ~tWaveBench()
    {
        Exec(u"for (var i = 0; i < global.bufs.count; i++) invalidate global.bufs[i];"
             u"delete global.bufs;");
        Install.reset();
        MOXForgetWaveSoundBufferOptions();
        MOXShutdownScriptEngine();
    }

    static void Exec(const char16_t* script) { MOXExecuteScript(tZELString(script)); }

    // n buffers playing the looped WAV.
    void Play(int n)
    {
        for (int i = 0; i < n; ++i)
            Exec(u"var b = new WaveSoundBuffer(null); b.looping = true; b.open('loop.wav');"
                 u"b.play(); global.bufs.add(b);");
        Decode();
    }
    // The decode threads fill their rings.
    static void Decode()
    {
        for (tZELNI_WaveSoundBuffer* buffer : MOXGetWaveSoundBuffers())
            for (int i = 0; i < 64 && buffer->GetDecodeThread().IsRunning(); ++i)
                if (buffer->GetDecodeThread().Step() != 1) break;
    }
    // The device plays one block of every buffer.
    void PlayBlock()
    {
        Sim.Tick(125);
        Sim.Advance(kBlockBytes);
    }

    tMOXBenchFolder Folder;
    MOXTest::tSimWavePlatform Sim;
    std::unique_ptr<MOXTest::tSimWavePlatform::tInstall> Install;
};

// The median pass of each case (of its fastest run), in us: on a shared
// machine the mean of the passes measures the neighbours' preemptions.
std::map<std::string, double>& MedianPasses()
{
    static std::map<std::string, double> medians;
    return medians;
}

void NoteMedian(const std::string& name, std::vector<double>& seconds)
{
    if (seconds.empty()) return;
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    const double us = seconds[seconds.size() / 2] * 1e6;
    const auto found = MedianPasses().find(name);
    if (found == MedianPasses().end() || us < found->second) MedianPasses()[name] = us;
}

void FillPass(benchmark::State& state, int n)
{
    tWaveBench bench;
    bench.Play(n);
    std::vector<double> passes;
    for (auto _ : state) {
        bench.PlayBlock();
        bench.Decode();
        // The pass alone, on a clock of its own: pausing the benchmark's
        // timers costs more than a pass over one buffer.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(MOXRunWaveFillPass());
        passes.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(passes.back());
    }
    state.SetItemsProcessed(state.iterations());
    NoteMedian("engine/" + std::to_string(n), passes);
}

// The same blocks moved as the engine moves them: from a ring of 8 decoded
// blocks, the one written 7 blocks ago, into a ring of 8 device blocks; the
// block a decode would write is written outside the timing.
void FillPassAnchor(benchmark::State& state, int n)
{
    constexpr size_t kRing = 8;
    std::vector<std::vector<char>> from(n, std::vector<char>(kBlockBytes * kRing, 1));
    std::vector<std::vector<char>> to(n, std::vector<char>(kBlockBytes * kRing, 0));
    size_t block = 0;
    std::vector<double> passes;
    for (auto _ : state) {
        block = (block + 1) % kRing;
        for (int i = 0; i < n; ++i)
            std::memset(from[i].data() + block * kBlockBytes, static_cast<int>(block), kBlockBytes);
        benchmark::ClobberMemory();
        const size_t read = (block + 1) % kRing;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i)
            std::memcpy(to[i].data() + block * kBlockBytes, from[i].data() + read * kBlockBytes,
                        kBlockBytes);
        benchmark::ClobberMemory();
        passes.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetIterationTime(passes.back());
    }
    state.SetItemsProcessed(state.iterations());
    NoteMedian("memcpy/" + std::to_string(n), passes);
}

// A script loop of 1000 member accesses on global.obj.
void ScriptMember(benchmark::State& state, bool wave, bool write)
{
    tWaveBench bench;
    if (wave) {
        bench.Play(1);
        tWaveBench::Exec(u"global.obj = global.bufs[0];");
    } else {
        tWaveBench::Exec(u"global.obj = new Timer(function() {}, '');");
    }
    const char16_t* loop =
            wave ? (write ? u"var o = global.obj; for (var i = 0; i < 1000; i++) o.volume = i;"
                          : u"var o = global.obj, x; for (var i = 0; i < 1000; i++) x = "
                            u"o.samplePosition;")
                 : (write ? u"var o = global.obj; for (var i = 0; i < 1000; i++) o.interval = i + "
                            u"1;"
                          : u"var o = global.obj, x; for (var i = 0; i < 1000; i++) x = "
                            u"o.interval;");
    for (auto _ : state)
        tWaveBench::Exec(loop);
    state.SetItemsProcessed(state.iterations() * 1000);
    if (!wave) tWaveBench::Exec(u"invalidate global.obj;");
    tWaveBench::Exec(u"delete global.obj;");
}

constexpr zel_int kVisFrames = 1024;

void VisBuffer(benchmark::State& state, int how)
{
    tWaveBench bench;
    bench.Play(1);
    tWaveBench::Exec(u"global.bufs[0].useVisBuffer = true;");
    // Blocks written through the copy.
    for (int i = 0; i < 8; ++i) {
        bench.PlayBlock();
        tWaveBench::Decode();
        (void)MOXRunWaveFillPass();
    }
    std::vector<zel_int16> out(kVisFrames);
    std::vector<zel_int16> source(kVisFrames * 2, 1234);
    tZELNI_WaveSoundBuffer* buffer = MOXGetWaveSoundBuffers().front();
    const std::u16string call = u"global.bufs[0].getVisBuffer(" + [&] {
        const std::string a = std::to_string(reinterpret_cast<uintptr_t>(out.data()));
        return std::u16string(a.begin(), a.end());
    }() + u", 1024, 1);";
    for (auto _ : state) {
        if (how == 0) {
            benchmark::DoNotOptimize(buffer->GetVisBuffer(out.data(), kVisFrames, 1, 0));
        } else if (how == 1) {
            tWaveBench::Exec(call.c_str());
        } else {
            MOXConvertPCMTo16bits(out.data(), source.data(), 2, 2, 16, false, kVisFrames, true);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVisFrames);
}

void RefreshVolumes(benchmark::State& state)
{
    tWaveBench bench;
    bench.Play(64);
    for (auto _ : state)
        MOXRefreshWaveSoundBufferVolumes();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

void RegisterWaveBuffers()
{
    for (const int n : kBufferCounts) {
        benchmark::RegisterBenchmark(("fill_pass/engine/" + std::to_string(n)).c_str(), FillPass, n)
                ->UseManualTime();
        benchmark::RegisterBenchmark(("fill_pass/memcpy/" + std::to_string(n)).c_str(),
                                     FillPassAnchor, n)
                ->UseManualTime();
    }
    for (const bool write : {true, false}) {
        const std::string op = write ? "write" : "read";
        benchmark::RegisterBenchmark(("member/wave/" + op).c_str(), ScriptMember, true, write);
        benchmark::RegisterBenchmark(("member/timer/" + op).c_str(), ScriptMember, false, write);
    }
    benchmark::RegisterBenchmark("vis/engine", VisBuffer, 0);
    benchmark::RegisterBenchmark("vis/script", VisBuffer, 1);
    benchmark::RegisterBenchmark("vis/convert", VisBuffer, 2);
    benchmark::RegisterBenchmark("refresh_volumes/64", RefreshVolumes);
}

void PrintWaveBufferTables(const std::map<std::string, double>& r)
{
    std::printf("\n%-28s %12s %12s %8s\n", "fill pass, 5512-frame blocks", "engine us", "memcpy us",
                "ratio");
    std::printf("%-28s %12s %12s %8s\n", "(median pass)", "", "", "");
    for (const int n : kBufferCounts) {
        const auto& m = MedianPasses();
        const auto e = m.find("engine/" + std::to_string(n)),
                   c = m.find("memcpy/" + std::to_string(n));
        if (e == m.end() || c == m.end()) {
            std::printf("%-28s %12s %12s %8s\n", (std::to_string(n) + " buffers").c_str(), "-", "-",
                        "-");
            continue;
        }
        std::printf("%-28s %12.2f %12.2f %7.2fx\n", (std::to_string(n) + " buffers").c_str(),
                    e->second, c->second, e->second / c->second);
    }
    std::printf("\n%-28s %12s %12s %8s\n", "script members", "Mcalls/s", "Timer", "time x");
    for (const char* op : {"write", "read"}) {
        const std::string w = std::string("member/wave/") + op,
                          t = std::string("member/timer/") + op;
        std::printf("%-28s %12s %12s %8s\n",
                    (std::string(op[0] == 'w' ? "volume " : "samplePosition ") + op).c_str(),
                    Rate(r, w, 1e6, 2).c_str(), Rate(r, t, 1e6, 2).c_str(),
                    Ratio(r, t, r, w).c_str());
    }
    std::printf("\n%-28s %12s %8s\n", "vis 1024 stereo -> mono", "Mframes/s", "time x");
    for (const char* how : {"vis/engine", "vis/script", "vis/convert"})
        std::printf("%-28s %12s %8s\n", how, Rate(r, how, 1e6, 0).c_str(),
                    Ratio(r, "vis/convert", r, how).c_str());
    std::printf("\n%-28s %12s\n", "refresh of 64 buffers", "us");
    if (r.count("refresh_volumes/64"))
        std::printf("%-28s %12.2f\n", "MOXRefreshWaveSoundBufferVolumes",
                    1e6 / r.at("refresh_volumes/64"));
}

} // namespace MOXBench
