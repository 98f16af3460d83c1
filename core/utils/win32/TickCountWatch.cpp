#include "core/utils/TickCountWatch.h"

#include "core/utils/TickCount.h"
#include "core/utils/win32/ThreadImpl.h"

namespace MOX {

namespace {

// Reads the clock sixteen times per wrap period of the system timer.
class tMOXWatchThread : public tMOXThread, public tMOXTickCountWatch
{
public:
    tMOXWatchThread() : tMOXThread(true)
    {
        SetPriority(tMOXThreadPriority::Normal);
        Resume();
    }
    ~tMOXWatchThread() override { TerminateAndWait(Event); }

protected:
    void Execute() override
    {
        while (!GetTerminated()) {
            (void)MOXReadTickTimer();
            (void)Event.WaitFor(MOXTickCountWatchInterval);
        }
    }

private:
    tMOXThreadEvent Event;
};

} // namespace

tMOXTickCountWatch* MOXCreateTickCountWatch()
{
    return new tMOXWatchThread;
}

} // namespace MOX
