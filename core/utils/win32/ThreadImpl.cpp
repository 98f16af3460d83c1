/*
 * Wraps a system thread whose body is a virtual method, and the event that the body sleeps on.
 * StartProc gets the object itself and calls Execute on it, so a derived object has to be complete
 * before its thread runs. TerminateAndWait in turn must run while the derived members still exist,
 * because the body may use them until it returns.
 */
#include "core/utils/win32/ThreadImpl.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"

#include <iterator>
#include <process.h>

namespace MOX {

namespace {

// The unit that MOXInternalError names, and the lines it has always named.
constexpr const zel_char* kUnit = u"core/utils/win32/ThreadImpl";
constexpr zel_int kThreadLine = 35;
constexpr zel_int kEventLine = 111;

// By priority value.
constexpr int kWindowsPriorities[] = {
        THREAD_PRIORITY_IDLE,          THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
        THREAD_PRIORITY_NORMAL,        THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
        THREAD_PRIORITY_TIME_CRITICAL,
};

} // namespace

tMOXThread::tMOXThread(bool createSuspended) : CreateSuspended(createSuspended)
{
    unsigned id = 0;
    const uintptr_t handle = _beginthreadex(nullptr, 0, StartProc, this,
                                            createSuspended ? CREATE_SUSPENDED : 0, &id);
    if (!handle) MOXThrowExceptionMessage(MOXInternalError, kUnit, kThreadLine);
    Handle = reinterpret_cast<HANDLE>(handle);
    ThreadId = id;
}

tMOXThread::~tMOXThread()
{
    CloseHandle(Handle);
}

unsigned __stdcall tMOXThread::StartProc(void* arg)
{
    static_cast<tMOXThread*>(arg)->Execute();
    // _endthreadex leaves the handle open, so WaitFor still works on an ended thread and the
    // destructor has to close it.
    _endthreadex(0);
    return 0;
}

void tMOXThread::WaitFor()
{
    WaitForSingleObject(Handle, INFINITE);
}

tMOXThreadPriority tMOXThread::GetPriority() const
{
    const int priority = GetThreadPriority(Handle);
    for (size_t i = 0; i < std::size(kWindowsPriorities); ++i)
        if (kWindowsPriorities[i] == priority) return static_cast<tMOXThreadPriority>(i);
    return tMOXThreadPriority::Normal;
}

void tMOXThread::SetPriority(tMOXThreadPriority priority)
{
    const auto index = static_cast<size_t>(priority);
    SetThreadPriority(Handle, index < std::size(kWindowsPriorities) ? kWindowsPriorities[index]
                                                                    : THREAD_PRIORITY_NORMAL);
}

void tMOXThread::Suspend()
{
    SuspendThread(Handle);
}

void tMOXThread::Resume()
{
    // ResumeThread answers the count before the call, (DWORD)-1 on failure.
    for (;;) {
        // A thread suspended three times answers 3, 2 and then 1, which means that this call set
        // it running; 0 means that it was not suspended.
        const DWORD before = ResumeThread(Handle);
        if (before == static_cast<DWORD>(-1) || before <= 1) break;
    }
}

void tMOXThread::TerminateAndWait(tMOXThreadEvent& wake)
{
    // The flag is set before the wake: a body woken first could read it as false and go back to
    // sleep, and WaitFor would not return.
    Terminate();
    Resume();
    wake.Set();
    WaitFor();
}

tMOXThreadEvent::tMOXThreadEvent(bool manualReset)
    : Handle(CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr))
{
    if (!Handle) MOXThrowExceptionMessage(MOXInternalError, kUnit, kEventLine);
}

tMOXThreadEvent::~tMOXThreadEvent()
{
    CloseHandle(Handle);
}

void tMOXThreadEvent::Set()
{
    // An auto-reset event stays signalled until a wait takes it, so a Set made while the body is
    // busy ends its next wait at once.
    SetEvent(Handle);
}

bool tMOXThreadEvent::WaitFor(zel_uint32 timeoutMs)
{
    return WaitForSingleObject(Handle, timeoutMs == 0 ? INFINITE : timeoutMs) == WAIT_OBJECT_0;
}

} // namespace MOX
