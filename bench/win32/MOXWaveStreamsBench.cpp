// Wave streams on Wine's DirectSound, in the same Wine as their anchor:
//
//   streams  1, 8 and 32 WaveSoundBuffers looping a 48 kHz 16-bit stereo
//            WAV for the given seconds (default 10): the CPU time
//            (GetThreadTimes) of the fill thread and of the decode threads
//            (the threads the buffers started), per stream and second of
//            wall time, beside a minimal player in the same program: one
//            thread writing pre-decoded blocks into as many DirectSound
//            buffers every 60 ms. The whole process's CPU (Wine's mixer
//            included) is shown beside them.
//   idle     "-wsdecpri=0" (decode threads at idle priority) with one busy
//            thread per processor: one stream of frame codes for 5 s. Under
//            tools/winerun --capture the capture is read back and the breaks
//            in the order of its frames counted; runs of silence that Wine's
//            driver writes when its own mixer is late are counted apart.
//
// Run: tools/winerun [--capture FILE.wav] build/win64/bench/win32/bench_wave_streams.exe
//      [seconds]

#include "bench/MOXBenchFolder.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWavePlatform.h"
#include "core/sound/win32/MOXDirectSound.h"
#include "script/runtime/ZELString.h"
#include "tests/core/common/MOXWaveFixture.h"
#include "tests/core/sound/win32/MOXSoundCapture.h"

#include <windows.h>
// windows.h first.
#include <dsound.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace MOX;
using namespace ZEL;

namespace {

constexpr int kRate = 48000;
constexpr int kFrameBytes = 4;

double Seconds()
{
    static const double freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / freq;
}

double FileTimeSeconds(FILETIME t)
{
    return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7;
}

double ThreadCpu(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

double ProcessCpu()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

std::set<DWORD> ProcessThreads()
{
    std::set<DWORD> ids;
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
    CloseHandle(snap);
    return ids;
}

// The message loop and the event rounds for a while.
void Pump(double seconds)
{
    const double until = Seconds() + seconds;
    while (Seconds() < until) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MOXDeliverEvents();
        Sleep(2);
    }
}

void Exec(const std::u16string& script)
{
    MOXExecuteScript(tZELString(script.c_str()));
}

// A looped tone of 2 s, 48 kHz 16-bit stereo.
std::string ToneWave()
{
    MOXTest::tMOXWaveFixture wave;
    wave.SamplesPerSec = kRate;
    wave.Channels = 2;
    wave.Frames = kRate * 2;
    wave.Signal = [](zel_uint64 frame, int) {
        return 0.25 * std::sin(2 * std::numbers::pi * 500 * static_cast<double>(frame) / kRate);
    };
    return wave.Build();
}

struct tCpu
{
    double Fill = 0;   // s of CPU per s of wall time
    double Decode = 0; // the same, all decode threads
    double Process = 0;
    size_t Threads = 0;
};

// The engine: n buffers looping the tone for the seconds given.
tCpu RunEngine(int n, double seconds)
{
    const std::set<DWORD> before = ProcessThreads();
    const std::string count = std::to_string(n);
    Exec(u"global.bufs = [];"
         u"for (var i = 0; i < " +
         std::u16string(count.begin(), count.end()) +
         u"; i++) { var b = new WaveSoundBuffer(null); b.open('tone.wav'); b.looping = true;"
         u"  b.play(); bufs.add(b); }");
    Pump(0.5);
    struct tThread
    {
        HANDLE Handle;
        int Priority;
        double Start;
    };
    std::vector<tThread> threads;
    for (const DWORD id : ProcessThreads()) {
        if (before.count(id)) continue;
        const HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
        if (h) threads.push_back({h, GetThreadPriority(h), 0});
    }
    // The fill thread runs at the highest priority of them.
    const auto fill = std::max_element(threads.begin(), threads.end(),
                                       [](auto& a, auto& b) { return a.Priority < b.Priority; });
    for (tThread& t : threads)
        t.Start = ThreadCpu(t.Handle);
    const double wall0 = Seconds(), process0 = ProcessCpu();
    Pump(seconds);
    const double wall = Seconds() - wall0;
    tCpu cpu;
    cpu.Process = (ProcessCpu() - process0) / wall;
    cpu.Threads = threads.size();
    for (auto t = threads.begin(); t != threads.end(); ++t) {
        const double used = (ThreadCpu(t->Handle) - t->Start) / wall;
        (t == fill ? cpu.Fill : cpu.Decode) += used;
        CloseHandle(t->Handle);
    }
    Exec(u"for (var i = 0; i < bufs.count; i++) invalidate bufs[i]; delete global.bufs;");
    Pump(0.3);
    return cpu;
}

// The anchor: one thread writes pre-decoded blocks into n DirectSound
// buffers of a second every 60 ms, from each buffer's last write up to its
// play cursor.
tCpu RunAnchor(int n, double seconds, const std::vector<char>& pcm)
{
    IDirectSound* ds = MOXGetDirectSound();
    tCpu cpu;
    if (!ds) return cpu;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kFrameBytes;
    format.nAvgBytesPerSec = kRate * kFrameBytes;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME |
                   DSBCAPS_CTRLPAN | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = kRate * kFrameBytes;
    desc.lpwfxFormat = &format;
    struct tStream
    {
        IDirectSoundBuffer* Buffer = nullptr;
        DWORD Written = 0;   // the next byte to write in the buffer
        size_t SourceAt = 0; // the next byte of the source
    };
    std::vector<tStream> streams(static_cast<size_t>(n));
    const auto copy = [&](tStream& s, DWORD from, DWORD bytes) {
        void *p1, *p2;
        DWORD n1, n2;
        if (FAILED(s.Buffer->Lock(from, bytes, &p1, &n1, &p2, &n2, 0))) return;
        for (auto [p, count] : {std::pair{p1, n1}, std::pair{p2, n2}}) {
            auto* out = static_cast<char*>(p);
            while (count > 0 && out) {
                const DWORD run =
                        std::min<DWORD>(count, static_cast<DWORD>(pcm.size() - s.SourceAt));
                std::memcpy(out, pcm.data() + s.SourceAt, run);
                out += run;
                count -= run;
                s.SourceAt = (s.SourceAt + run) % pcm.size();
            }
        }
        s.Buffer->Unlock(p1, n1, p2, n2);
    };
    for (tStream& s : streams) {
        if (FAILED(ds->CreateSoundBuffer(&desc, &s.Buffer, nullptr))) s.Buffer = nullptr;
        if (!s.Buffer) continue;
        copy(s, 0, desc.dwBufferBytes);
        s.Buffer->Play(0, 0, DSBPLAY_LOOPING);
    }
    std::atomic<bool> stop{false};
    double threadCpu = 0;
    std::thread writer([&] {
        const HANDLE self = GetCurrentThread();
        SetThreadPriority(self, THREAD_PRIORITY_HIGHEST);
        const double start = ThreadCpu(self);
        while (!stop) {
            for (tStream& s : streams) {
                DWORD play, write;
                if (!s.Buffer || FAILED(s.Buffer->GetCurrentPosition(&play, &write))) continue;
                const DWORD bytes = (play + desc.dwBufferBytes - s.Written) % desc.dwBufferBytes;
                if (bytes) copy(s, s.Written, bytes);
                s.Written = play;
            }
            Sleep(60);
        }
        threadCpu = ThreadCpu(self) - start;
    });
    const double wall0 = Seconds(), process0 = ProcessCpu();
    Pump(seconds);
    stop = true;
    writer.join();
    const double wall = Seconds() - wall0;
    cpu.Fill = threadCpu / wall;
    cpu.Process = (ProcessCpu() - process0) / wall;
    cpu.Threads = 1;
    for (tStream& s : streams)
        if (s.Buffer) {
            s.Buffer->Stop();
            s.Buffer->Release();
        }
    ds->Release();
    Pump(0.3);
    return cpu;
}

// One stream of frame codes with the decode threads at idle priority and a
// busy thread per processor; what the capture heard of it.
void RunIdle(const std::filesystem::path& folder, const char* capturePath)
{
    tMOXWaveSoundBufferOptions options;
    options.DecodePriority = 0;
    MOXSetWaveSoundBufferOptions(options);
    MOXTest::tMOXWaveFixture wave;
    wave.SamplesPerSec = kRate;
    wave.Channels = 2;
    wave.Frames = kRate * 2;
    std::ofstream(folder / "codes.wav", std::ios::binary) << wave.Build();
    MOXTest::tMOXSoundCapture before;
    if (capturePath) MOXTest::MOXReadSoundCapture(capturePath, before);

    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < processors; ++i)
        busy.emplace_back([&stop] {
            volatile unsigned long long spin = 0;
            while (!stop)
                spin = spin + 1;
        });
    Exec(u"global.idle = new WaveSoundBuffer(null); idle.open('codes.wav'); idle.looping = true;"
         u"idle.play();");
    Pump(5.0);
    Exec(u"idle.stop(); invalidate idle; delete global.idle;");
    stop = true;
    for (std::thread& t : busy)
        t.join();
    Pump(0.8);
    MOXForgetWaveSoundBufferOptions();
    MOXSetWaveSoundBufferOptions(tMOXWaveSoundBufferOptions{});

    std::printf("\n| %-52s | %8s | %6s | %9s |\n", "idle decode priority, busy threads", "heard",
                "breaks", "sink gaps");
    std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(10, '-').c_str(),
                std::string(8, '-').c_str(), std::string(11, '-').c_str());
    char label[96];
    std::snprintf(label, sizeof label, "\"-wsdecpri=0\", %u busy threads, 1 stream, 5 s",
                  processors);
    MOXTest::tMOXSoundCapture capture;
    if (!capturePath || !MOXTest::MOXReadSoundCapture(capturePath, capture)) {
        std::printf("| %-52s | %8s | %6s | %9s |\n", label, "-", "-", "-");
        std::printf("(run under tools/winerun --capture to hear it)\n");
        return;
    }
    const size_t gaps = MOXTest::MOXLeaveOutCaptureGaps(capture, before.First.size());
    // The first channel of frame f holds the code 2f (16 bits), frames
    // looping every 2 s.
    const auto expected = [](size_t f) {
        return static_cast<int16_t>(static_cast<uint16_t>((f % (kRate * 2)) * 2)) / 32768.0;
    };
    const std::vector<double>& s = capture.First;
    size_t start = s.size();
    for (size_t p = before.First.size(); p + 65 < s.size() && start == s.size(); ++p) {
        bool match = true;
        for (size_t i = 1; i <= 64 && match; ++i)
            match = s[p + i] == expected(i);
        if (match) start = p;
    }
    if (start == s.size()) {
        std::printf("| %-52s | %8s | %6s | %9zu |\n", label, "none", "-", gaps);
        return;
    }
    // Follows the frames; a break is a frame other than the next one, after
    // which the count goes on from the frame whose 16 frames are heard there
    // (searched within a second of the one expected).
    const auto heardAt = [&](size_t i, size_t f) {
        for (size_t k = 0; k < 16; ++k)
            if (i + k >= s.size() || s[i + k] != expected(f + k)) return false;
        return true;
    };
    size_t heard = 0, breaks = 0, f = 0;
    for (size_t i = start; i < s.size(); ++i, ++f) {
        if (s[i] == expected(f)) {
            ++heard;
            continue;
        }
        if (s[i] == 0 && i + 1 < s.size() && s[i + 1] == 0) break; // the end
        ++breaks;
        size_t found = SIZE_MAX;
        for (size_t g = f + kRate * 2 - kRate; g < f + kRate * 2 + kRate && found == SIZE_MAX; ++g)
            if (heardAt(i, g)) found = g;
        if (found == SIZE_MAX) break;
        f = found;
        ++heard;
    }
    std::printf("| %-52s | %7.2fs | %6zu | %9zu |\n", label, static_cast<double>(heard) / kRate,
                breaks, gaps);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    timeBeginPeriod(1);
    MOXLoadOptions();
    MOXStartScriptEngine();
    MOXBench::tMOXBenchFolder folder("mox-wave-streams-");
    folder.MakeCurrent();
    const std::string tone = ToneWave();
    std::ofstream(folder.Path() / "tone.wav", std::ios::binary) << tone;
    // The tone's samples, for the anchor (after the 44-byte header).
    const std::vector<char> pcm(tone.begin() + 44, tone.end());
    MOXSetWaveSoundBufferOptions(tMOXWaveSoundBufferOptions{});
    MOXGetWavePlatform().InitDevice();
    MOXGetWavePlatform().EnsurePrimaryBufferPlaying();
    Pump(1.0);

    std::printf("| %-44s | %8s | %8s | %8s | %8s | %7s |\n",
                "48 kHz stereo streams, CPU ms per s per stream", "fill", "decode", "together",
                "process", "threads");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(9, '-').c_str());
    for (const int n : {1, 8, 32}) {
        const tCpu engine = RunEngine(n, seconds);
        const tCpu anchor = RunAnchor(n, seconds, pcm);
        char label[64];
        std::snprintf(label, sizeof label, "%d WaveSoundBuffer(s)", n);
        std::printf("| %-44s | %8.3f | %8.3f | %8.3f | %8.3f | %7zu |\n", label,
                    engine.Fill * 1000 / n, engine.Decode * 1000 / n,
                    (engine.Fill + engine.Decode) * 1000 / n, engine.Process * 1000 / n,
                    engine.Threads);
        std::snprintf(label, sizeof label, "%d buffers, one writer every 60 ms (anchor)", n);
        std::printf("| %-44s | %8.3f | %8s | %8.3f | %8.3f | %7zu |\n", label,
                    anchor.Fill * 1000 / n, "-", anchor.Fill * 1000 / n, anchor.Process * 1000 / n,
                    anchor.Threads);
        std::fflush(stdout);
    }

    RunIdle(folder.Path(), std::getenv("MOX_SOUND_CAPTURE"));

    MOXShutdownScriptEngine();
    timeEndPeriod(1);
    return 0;
}
