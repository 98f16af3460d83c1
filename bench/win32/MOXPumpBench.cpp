// Continuous rounds on the controller's message loop, beside anchors in the
// same Wine: the ideal schedule of 1000/N ms and a raw thread that keeps the
// same schedule with WaitForSingleObject time-outs. Rates in rounds per
// second; jitter as the standard deviation and the 99th percentile of the
// distance of each interval from the ideal one.
//
//   tools/winerun build/win64/bench/win32/bench_pump.exe [seconds]

#include "core/base/EventIntf.h"
#include "core/base/MOXEventPump.h"
#include "core/base/MOXEventPumpThreads.h"
#include "core/base/MOXOptions.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace MOX;

namespace {

// Milliseconds with a fraction on the performance counter, far finer than the whole milliseconds
// of timeGetTime. The product is formed in double, so no digits are lost to integer division: a
// count of 25,000 at 10 MHz gives 2.5.
double NowMs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

struct tStats
{
    double Rate = 0;
    double JitterSd = 0;
    double JitterP99 = 0;
};

// N times give N - 1 intervals. Times 0, 16 and 34 against an ideal of 16.67 give a rate of 2 *
// 1000 / 34 = 58.8, deviations 0.67 and 1.33, JitterSd 1.05 and JitterP99 1.33.
tStats Measure(const std::vector<double>& times, double idealMs)
{
    tStats s;
    // Zeros stand for "too few rounds"; the test also keeps front() and back() off an empty
    // vector.
    if (times.size() < 3) return s;
    s.Rate = (times.size() - 1) * 1000.0 / (times.back() - times.front());
    std::vector<double> deviation;
    double sum = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        // The distance is from the ideal and not from the mean, so a steady but wrong pace counts
        // as jitter too.
        const double d = std::fabs(times[i] - times[i - 1] - idealMs);
        deviation.push_back(d);
        sum += d * d;
    }
    s.JitterSd = std::sqrt(sum / deviation.size());
    std::sort(deviation.begin(), deviation.end());
    s.JitterP99 = deviation[std::min(deviation.size() - 1, deviation.size() * 99 / 100)];
    return s;
}

class tRecorder : public iMOXContinuousEventCallback
{
public:
    void OnContinuousCallback(zel_uint64) override { Times.push_back(NowMs()); }
    std::vector<double> Times;
};

// Runs the controller's loop (messages, then the idle handler) with a
// recording hook for `ms`.
std::vector<double> RunRounds(TMOXMainForm& form, double ms)
{
    tRecorder recorder;
    MOXAddContinuousEventHook(&recorder);
    const double end = NowMs() + ms;
    while (NowMs() < end) {
        MOXGetApplication().ProcessMessages();
        bool done = true;
        form.ApplicationIdle(done);
        // Sleeps only when the idle handler left done set; otherwise the loop turns again at once.
        // The 10 ms limit lets the end time be checked even when no message comes.
        if (done) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // The recorder lives on this stack, so the hook has to go before the function returns.
    MOXRemoveContinuousEventHook(&recorder);
    // One more round ends continuous calling.
    bool done = true;
    MOXContinuousEventDue = true;
    form.ApplicationIdle(done);
    return recorder.Times;
}

// The anchor: a thread on the same 1/65536 ms schedule, waiting with
// WaitForSingleObject time-outs rounded up to whole ms.
struct tRawArgs
{
    // Divides the interval in RawThreadProc, so it must not be zero.
    zel_uint32 Rate;
    double Ms;
    std::vector<double> Times;
};

DWORD WINAPI RawThreadProc(void* p)
{
    auto& a = *static_cast<tRawArgs*>(p);
    // Nothing sets this event, so each wait on it runs to its time-out.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // For 60 per second this is 1092266 units, or 16.6667 ms; the fraction cut off is under
    // 1/65536 ms a round.
    const zel_uint64 interval = 65536000 / a.Rate;
    const double start = NowMs();
    zel_uint64 next = static_cast<zel_uint64>(timeGetTime()) * 65536;
    while (NowMs() - start < a.Ms) {
        const zel_uint64 now = static_cast<zel_uint64>(timeGetTime()) * 65536;
        if (next <= now) {
            a.Times.push_back(NowMs());
            // Stays on the original grid and drops missed rounds: 2.5 intervals late, next moves
            // on by 3 and lies half an interval ahead. It also leaves next above now, which the
            // unsigned subtraction below relies on.
            next += ((now - next) / interval + 1) * interval;
        }
        // A full interval at 60 per second rounds up from 16.67 to 17 ms.
        const DWORD wait = static_cast<DWORD>((next - now + 65535) / 65536);
        WaitForSingleObject(event, std::max<DWORD>(wait, 1));
    }
    CloseHandle(event);
    return 0;
}

std::vector<double> RawThread(zel_uint32 rate, double ms)
{
    tRawArgs args{rate, ms, {}};
    HANDLE thread = CreateThread(nullptr, 0, RawThreadProc, &args, 0, nullptr);
    // The thread writes into args on this stack; the wait keeps args alive for it and makes Times
    // complete before it is read.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return args.Times;
}

void Row(const char* name, const tStats& s)
{
    std::printf("| %-34s | %9.2f | %10.3f | %11.3f |\n", name, s.Rate, s.JitterSd, s.JitterP99);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const double ms = seconds * 1000;
    timeBeginPeriod(1);
    MOXGetApplication().Initialize();
    auto* form = new TMOXMainForm;
    MOXGetApplication().SetMainForm(form);
    const double ideal = 1000.0 / 60;

    MOXSetCommandLine(u"-contfreq", u"60");
    const tStats paced = Measure(RunRounds(*form, ms), ideal);
    const tStats raw = Measure(RawThread(60, ms), ideal);

    MOXSetCommandLine(u"-contfreq", u"0");
    const std::vector<double> unpaced = RunRounds(*form, std::min(ms, 2000.0));
    // With an ideal of 0 the deviations are the intervals themselves, so only the rate of this
    // result is printed.
    const tStats spin = Measure(unpaced, 0);

    MOXSetCommandLine(u"-waitvsync", u"yes");
    const std::vector<double> vsync = RunRounds(*form, ms);
    // Judged against 60 per second whatever the screen does: perfectly even rounds 10 ms apart
    // would show 6.67 ms of jitter.
    const tStats vs = Measure(vsync, ideal);
    MOXSetCommandLine(u"-waitvsync", u"no");
    MOXEnsureVSyncTimingThread();
    MOXReleaseContinuousHandlerCallLimitThread();

    std::printf("Continuous rounds over %.1f s (rate in rounds/s; jitter in ms from the "
                "ideal interval)\n\n",
                seconds);
    std::printf("| %-34s | %9s | %10s | %11s |\n", "case", "rate", "jitter sd", "jitter p99");
    std::printf("|%s|%s|%s|%s|\n", "------------------------------------", "-----------",
                "------------", "-------------");
    Row("ideal schedule, 60/s", tStats{60.0, 0, 0});
    Row("-contfreq=60 (call-limit thread)", paced);
    Row("raw thread, WaitForSingleObject", raw);
    Row("unpaced (idle loop spins)", tStats{spin.Rate, 0, 0});
    Row("-waitvsync=yes (16.67 ms ideal)", vs);

    delete form;
    MOXDestroyApplication();
    timeEndPeriod(1);
    return 0;
}
