// Timers and the clock beside the system's own, in the same Wine:
//
//   onTimer    1 and 50 Timer objects at 16.67 ms and 1 ms, delivered as
//              events on the GUI thread, beside timer-queue timers and a raw
//              thread that sleeps with Sleep; both anchors hand each tick to
//              the GUI thread with PostMessage, as the timer thread does.
//              Per timer: the mean period, the 99th percentile of the
//              deviation of an interval from that mean, and the process's
//              CPU time per second of wall time.
//   clock      MOXGetTickCount on 1 and 4 threads beside timeGetTime.
//
// Run: tools/winerun build/win64/bench/win32/bench_timers.exe [seconds]

#include "core/base/EventIntf.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/utils/TickCount.h"
#include "core/utils/TimerIntf.h"
#include "script/runtime/ZELDispatch.h"

#include <windows.h>
// windows.h first.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace MOX;
using namespace ZEL;

namespace {

double Seconds()
{
    // Set once, on the first call; C++ guards the initialisation of a local static, which matters
    // because worker threads call this too.
    static const double freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / freq;
}

// Kernel plus user time of all threads of the process, so the GUI loop and pool threads count
// along with the timers. FILETIME counts units of 100 ns, hence the factor 1e-7.
double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto value = [](FILETIME t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7;
    };
    return value(kernel) + value(user);
}

// Arrival times per source, as the GUI thread sees them.
struct tArrivals
{
    // The key only tells sources apart and is not dereferenced: a Timer object's address for the
    // engine's timers, the index plus one for the anchors.
    std::map<const void*, std::vector<double>> Times;
    void Add(const void* source) { Times[source].push_back(Seconds()); }
};

struct tResult
{
    double PeriodMs = 0; // mean over every source
    double P99JitterMs = 0;
    double CpuPercent = 0;
    double RatePerTimer = 0;
};

// Each source is measured against its own mean period, so a timer that runs evenly but too slowly
// shows in PeriodMs and not in the jitter. Arrivals at 0, 16 and 34 ms give a mean of 17 ms and
// two deviations of 1 ms.
tResult Summarise(const tArrivals& arrivals, double wall, double cpu, size_t timers)
{
    tResult r;
    std::vector<double> deviations;
    double periodSum = 0;
    size_t periodCount = 0, events = 0;
    for (const auto& [source, times] : arrivals.Times) {
        events += times.size();
        // Two arrivals make one interval, which equals its own mean and would add a deviation of
        // zero. Such sources still count as events for the rate.
        if (times.size() < 3) continue;
        const double mean = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
        periodSum += mean;
        ++periodCount;
        for (size_t i = 1; i < times.size(); ++i)
            deviations.push_back(std::fabs(times[i] - times[i - 1] - mean));
    }
    if (periodCount) r.PeriodMs = periodSum / static_cast<double>(periodCount) * 1000;
    if (!deviations.empty()) {
        std::sort(deviations.begin(), deviations.end());
        // The index stays below the size: 200 deviations give 198, 100 give 99, the largest.
        r.P99JitterMs = deviations[deviations.size() * 99 / 100] * 1000;
    }
    // Relative to one processor: two threads busy for the whole time give 200.
    r.CpuPercent = cpu / wall * 100;
    // Divides by the timers asked for, not by the sources seen, so a timer that did not fire
    // lowers the rate.
    r.RatePerTimer = static_cast<double>(events) / wall / static_cast<double>(timers);
    return r;
}

// The GUI thread's loop: window messages and delivery rounds, for `seconds`.
void Pump(double seconds)
{
    // All three kinds of timer are pumped by this same loop, so its own cost is part of each CPU
    // figure. A wait lasts at most until the end, but at least 1 ms, and any message ends it
    // early.
    const double end = Seconds() + seconds;
    for (double now = Seconds(); now < end; now = Seconds()) {
        const auto wait = static_cast<DWORD>(std::max(1.0, (end - now) * 1000));
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
        // A flood of messages must not keep the loop past its end.
        MSG msg;
        while (Seconds() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MOXDeliverEvents();
    }
}

// ----- the engine's timers

// The action of every timer: records which timer fired.
class tRecorder final : public tZELDispatch
{
public:
    explicit tRecorder(tArrivals& arrivals) : Arrivals(arrivals) {}
    // The first parameter is the event object, whose "target" member names the timer that fired. A
    // call without parameters, or with a target that is no object, is booked under the null key.
    zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, zel_int n,
                       tZELVariant** params, iZELDispatch2*) override
    {
        tZELVariant target;
        if (n >= 1)
            (void)params[0]->AsObjectNoAddRef()->GetMember(0, u"target", nullptr, &target,
                                                           params[0]->AsObjectNoAddRef());
        Arrivals.Add(target.Type() == vtObject ? target.AsObjectNoAddRef() : nullptr);
        return ZEL_R_OK;
    }

private:
    // Belongs to RunTimers, which drops the script's timers and "rec" before it returns.
    tArrivals& Arrivals;
};

tResult RunTimers(size_t count, double intervalMs, double seconds)
{
    tArrivals arrivals;
    auto* recorder = new tRecorder(arrivals);
    {
        iZELDispatch2* global = MOXGetScriptDispatch();
        const tZELVariant value(recorder, nullptr);
        (void)global->SetMember(ZEL_F_CREATE, u"rec", nullptr, &value, global);
        global->Release();
    }
    // Gives up the creator's reference; from here the global "rec" keeps the object until the
    // script below sets it to void.
    recorder->Release();
    wchar_t script[512];
    // The timers are enabled in a second pass, when all of them exist, so the time spent creating
    // objects does not spread their starts.
    std::swprintf(script, 512,
                  L"global.timers = []; for (var i = 0; i < %d; i++) {"
                  L" var t = new Timer(rec, \"\"); t.interval = %.4f; timers.add(t); }"
                  L"for (var i = 0; i < %d; i++) timers[i].enabled = true;",
                  static_cast<int>(count), intervalMs, static_cast<int>(count));
    std::u16string text(script, script + std::wcslen(script));
    // Read before the script runs, so creating the timers is part of the measured cost, as it is
    // in both anchors.
    const double cpu0 = ProcessCpuSeconds(), wall0 = Seconds();
    MOXExecuteScript(tZELString(text.c_str()));
    Pump(seconds);
    const double cpu = ProcessCpuSeconds() - cpu0, wall = Seconds() - wall0;
    // Runs after the readings, so tearing down is not measured; arrivals still exists should an
    // event be delivered below.
    MOXExecuteScript(tZELString(u"for (var i = 0; i < timers.count; i++) invalidate timers[i];"
                                u"timers = void; rec = void;"));
    MOXDeliverEvents();
    return Summarise(arrivals, wall, cpu, count);
}

// ----- the anchors: a worker that posts to a window per tick

constexpr UINT kTick = WM_USER + 1;

// Points to the running case's local arrivals and is null between cases. Only the GUI thread uses
// it: the cases set it, and AnchorProc reads it while Pump dispatches.
tArrivals* gAnchorArrivals = nullptr;
// Ticks of an earlier case that arrive late are left out.
std::atomic<LPARAM> gAnchorRun{0};

LRESULT CALLBACK AnchorProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kTick) {
        // lp holds the run number at the time of posting. Each case raises the number when it
        // ends, so its leftover messages no longer match. The plus one keeps index 0 from becoming
        // a null key.
        if (gAnchorArrivals && lp == gAnchorRun)
            gAnchorArrivals->Add(reinterpret_cast<const void*>(wp + 1));
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

// A message-only window, made on the first call. Its messages go to the thread that made it, so
// that call has to come from the GUI thread before a pool thread asks for the handle.
HWND AnchorWindow()
{
    static HWND wnd = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = AnchorProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MOXTimerBenchAnchor";
        RegisterClassW(&wc);
        return CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, wc.hInstance, nullptr);
    }();
    return wnd;
}

// Global because callbacks may still run after RunTimerQueue has returned, when a local flag would
// be gone.
std::atomic<bool> gQueueStopped{false};

// Runs on a pool thread, so it touches no arrivals and only posts. param is the timer's index in
// the shape of a pointer.
VOID CALLBACK QueueTimerProc(PVOID param, BOOLEAN)
{
    if (gQueueStopped) return;
    PostMessageW(AnchorWindow(), kTick, reinterpret_cast<WPARAM>(param), gAnchorRun);
}

// Rounding makes 16.67 ms a period of 17 ms, so this anchor's ideal rate is 58.8 per second
// against 60 for the other two.
tResult RunTimerQueue(size_t count, double intervalMs, double seconds)
{
    tArrivals arrivals;
    gAnchorArrivals = &arrivals;
    gQueueStopped = false;
    HANDLE queue = CreateTimerQueue();
    std::vector<HANDLE> timers(count);
    // The queue takes whole milliseconds.
    const auto period = static_cast<DWORD>(std::lround(intervalMs));
    const double cpu0 = ProcessCpuSeconds(), wall0 = Seconds();
    for (size_t i = 0; i < count; ++i)
        CreateTimerQueueTimer(&timers[i], queue, QueueTimerProc, reinterpret_cast<PVOID>(i), period,
                              period, WT_EXECUTEDEFAULT);
    Pump(seconds);
    const double cpu = ProcessCpuSeconds() - cpu0, wall = Seconds() - wall0;
    // Without waiting for the callbacks: a flooded pool can take long.
    gQueueStopped = true;
    ++gAnchorRun;
    // The handle is captured by value, since the detached thread can outlive this call. Deleting
    // the queue deletes its timers too, so their handles are not closed one by one.
    std::thread([queue] { DeleteTimerQueueEx(queue, nullptr); }).detach();
    gAnchorArrivals = nullptr;
    return Summarise(arrivals, wall, cpu, count);
}

// One thread serves all the timers: it posts what is due, then sleeps until the nearest next time.
tResult RunSleepThread(size_t count, double intervalMs, double seconds)
{
    tArrivals arrivals;
    gAnchorArrivals = &arrivals;
    std::atomic<bool> stop{false};
    HWND wnd = AnchorWindow();
    const double cpu0 = ProcessCpuSeconds(), wall0 = Seconds();
    std::thread worker([&] {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        const double start = Seconds();
        std::vector<double> next(count, start + intervalMs / 1000);
        while (!stop) {
            double nearest = 1e300;
            const double now = Seconds();
            for (size_t i = 0; i < count; ++i) {
                if (next[i] <= now) {
                    PostMessageW(wnd, kTick, i, gAnchorRun);
                    next[i] += intervalMs / 1000;
                    // More than an interval behind, the timer starts afresh from now instead of
                    // posting a burst: at 1 ms, due at 10.0 and seen at 12.5, it is next due at
                    // 13.5.
                    if (next[i] <= now) next[i] = now + intervalMs / 1000;
                }
                nearest = std::min(nearest, next[i]);
            }
            // The clock is read again because posting took time. Rounding up turns 0.3 ms into
            // Sleep(1); rounded down, the loop would spin on Sleep(0) until the time came.
            const double wait = (nearest - Seconds()) * 1000;
            Sleep(wait > 0 ? static_cast<DWORD>(std::ceil(wait)) : 0);
        }
    });
    Pump(seconds);
    stop = true;
    // The worker uses this function's locals, so it has to end before they do. After the join no
    // post can pick up the next run number.
    worker.join();
    const double cpu = ProcessCpuSeconds() - cpu0, wall = Seconds() - wall0;
    ++gAnchorRun;
    gAnchorArrivals = nullptr;
    return Summarise(arrivals, wall, cpu, count);
}

// ----- the clock

template <typename tRead>
double NsPerCall(int threads, tRead read)
{
    constexpr int kCalls = 2000000;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<double> elapsed(threads);
    std::vector<std::thread> pool;
    // Takes up the sums so that the compiler can't drop the calls being measured.
    std::atomic<zel_uint64> sink{0};
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ++ready;
            // The threads spin here until all have started, so their timed loops overlap and any
            // contention shows.
            while (!go) {
            }
            const double start = Seconds();
            zel_uint64 sum = 0;
            for (int i = 0; i < kCalls; ++i)
                sum += read();
            elapsed[t] = Seconds() - start;
            sink += sum;
        });
    }
    while (ready < threads) {
    }
    go = true;
    for (auto& thread : pool)
        thread.join();
    double mean = 0;
    for (double e : elapsed)
        mean += e;
    // Time per call as one thread sees it, not total throughput: four threads of 0.02 s each give
    // 10 ns, the same as one thread of 0.02 s.
    return mean / threads / kCalls * 1e9;
}

void PrintRow(const char* what, const tResult& r)
{
    std::printf("| %-34s | %7.1f | %8.3f | %10.3f | %6.1f |\n", what, r.RatePerTimer, r.PeriodMs,
                r.P99JitterMs, r.CpuPercent);
    // Shows each row as soon as its case ends, even when the output goes to a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    // Asks for 1 ms timer resolution, which the sleeps and timeGetTime depend on; the matching
    // timeEndPeriod has to pass the same value.
    timeBeginPeriod(1);
    MOXLoadOptions();
    MOXStartScriptEngine();
    MOXEnsureTickCountWatch();
    // The anchors' window belongs to this thread, whose loop dispatches.
    (void)AnchorWindow();

    std::printf("| %-34s | %7s | %8s | %10s | %6s |\n", "timers (per timer)", "rate/s", "period",
                "p99 jitter", "CPU %");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(9, '-').c_str(),
                std::string(10, '-').c_str(), std::string(12, '-').c_str(),
                std::string(8, '-').c_str());
    // Twelve cases in all, about 36 s at the default of 3 s each. The three kinds follow one
    // another for each interval and count, so neighbouring rows compare directly.
    for (const double interval : {16.67, 1.0}) {
        for (const size_t count : {size_t{1}, size_t{50}}) {
            char label[64];
            std::snprintf(label, sizeof label, "%zu x %.2f ms Timer", count, interval);
            PrintRow(label, RunTimers(count, interval, seconds));
            std::snprintf(label, sizeof label, "%zu x %.2f ms CreateTimerQueueTimer", count,
                          interval);
            PrintRow(label, RunTimerQueue(count, interval, seconds));
            std::snprintf(label, sizeof label, "%zu x %.2f ms Sleep thread", count, interval);
            PrintRow(label, RunSleepThread(count, interval, seconds));
        }
    }

    std::printf("\n| %-26s | %9s | %9s |\n", "clock (ns per call)", "1 thread", "4 threads");
    std::printf("|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str());
    const auto tick = [] { return MOXGetTickCount(); };
    // Widened to 64 bits so that both clocks go through the same summing loop.
    const auto raw = [] { return static_cast<zel_uint64>(timeGetTime()); };
    std::printf("| %-26s | %9.1f | %9.1f |\n", "MOXGetTickCount", NsPerCall(1, tick),
                NsPerCall(4, tick));
    std::printf("| %-26s | %9.1f | %9.1f |\n", "timeGetTime", NsPerCall(1, raw), NsPerCall(4, raw));

    MOXShutdownScriptEngine();
    timeEndPeriod(1);
    return 0;
}
