// Engine worker threads and the events they sleep on.
//
// Every engine thread follows one pattern: the base starts the thread
// suspended; the derived constructor builds its members, sets the priority
// and calls Resume. The body loops until GetTerminated, sleeping on its
// event. The derived destructor calls Terminate, Resume, Set on its event
// and WaitFor before it frees its members; the base destructor only closes
// the handle and leaves a running thread running, as derived classes and
// plug-ins expect.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <windows.h>

#include <atomic>

namespace MOX {

enum class tMOXThreadPriority : zel_int
{
    Idle,
    Lowest,
    Lower,
    Normal,
    Higher,
    Highest,
    TimeCritical,
};

class tMOXThreadEvent;

class tMOXThread
{
public:
    explicit tMOXThread(bool createSuspended);
    virtual ~tMOXThread();
    tMOXThread(const tMOXThread&) = delete;
    tMOXThread& operator=(const tMOXThread&) = delete;

    // Waits without time-out until the body has returned.
    void WaitFor();
    [[nodiscard]] tMOXThreadPriority GetPriority() const;
    // Values outside the table set normal.
    void SetPriority(tMOXThreadPriority priority);
    void Suspend();
    // Resumes until the thread runs, however often it was suspended.
    void Resume();
    // Asks the body to end; it reads the flag in its loop.
    void Terminate() { Terminated = true; }
    // The derived destructor's stop: Terminate, Resume, wake the body on
    // its event, WaitFor.
    void TerminateAndWait(tMOXThreadEvent& wake);
    [[nodiscard]] bool GetTerminated() const { return Terminated; }
    [[nodiscard]] HANDLE GetHandle() const { return Handle; }
    [[nodiscard]] zel_uint32 GetThreadId() const { return ThreadId; }

protected:
    // The body; it must not let an exception escape.
    virtual void Execute() = 0;

private:
    static unsigned __stdcall StartProc(void* arg);

    // Written by the owner, read by the body.
    std::atomic<bool> Terminated{false};
    HANDLE Handle = nullptr;
    zel_uint32 ThreadId = 0;
    bool CreateSuspended;
};

class tMOXThreadEvent
{
public:
    explicit tMOXThreadEvent(bool manualReset = false);
    virtual ~tMOXThreadEvent();
    tMOXThreadEvent(const tMOXThreadEvent&) = delete;
    tMOXThreadEvent& operator=(const tMOXThreadEvent&) = delete;

    void Set();
    // True when the event was signalled. A time-out of 0 waits forever (not
    // a poll): engine threads and plug-ins rely on it.
    [[nodiscard]] bool WaitFor(zel_uint32 timeoutMs);
    [[nodiscard]] HANDLE GetHandle() const { return Handle; }

private:
    HANDLE Handle;
};

} // namespace MOX
