// The program's wave platform: DirectSound secondary buffers, the
// multimedia timer, and worker threads on tMOXThread; the fill thread's
// utility window lives on the GUI thread and answers its message 0x401
// there.

#include "core/base/win32/MOXMultimedia.h"
#include "core/sound/MOXWaveOutput.h"
#include "core/sound/MOXWavePlatform.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "core/sound/win32/MOXDirectSound.h"
#include "core/utils/win32/MOXUtilityWindow.h"
#include "core/utils/win32/ThreadImpl.h"
#include "script/runtime/ZELRef.h"

#include <mmreg.h>

#include <cstdint>
#include <utility>

namespace MOX {

namespace {

// IID_IDirectSound3DBuffer.
const GUID k3DBufferIID = {
        0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// It lies in the WM_USER range, so the system sends no message of its own with this number.
// PostHandOver and the worker's window procedure must agree on it.
constexpr UINT kHandOverMessage = 0x401;

// One looping ring buffer of the device. Buffer must not be null, since the methods use it
// unchecked; Buffer3D is null for a buffer made without the 3D capability, and SetPosition then
// does nothing.
class tMOXDirectSoundBuffer final : public iMOXWaveDeviceBuffer
{
public:
    tMOXDirectSoundBuffer(ZEL::tZELRef<IDirectSoundBuffer> buffer,
                          ZEL::tZELRef<IDirectSound3DBuffer> buffer3D)
        : Buffer(std::move(buffer)), Buffer3D(std::move(buffer3D))
    {}
    ~tMOXDirectSoundBuffer() override
    {
        // The 3D interface is let go and playback ended while Buffer still holds its reference,
        // which goes when the members are destroyed.
        Buffer3D.Reset();
        Buffer->Stop();
    }

    tLock Lock(zel_uint32 offset, zel_uint32 bytes, void*& memory) override
    {
        void* second = nullptr;
        DWORD n1 = 0, n2 = 0;
        // DirectSound returns a range that passes the end of the ring in two pieces. In a ring of
        // 8000 bytes, 4000 bytes at offset 6000 give n1 = 2000 and n2 = 2000, which counts as
        // Failed. The memory pointer may be used only after Ok.
        const HRESULT hr = Buffer->Lock(offset, bytes, &memory, &n1, &second, &n2, 0);
        // Tested before FAILED, because DSERR_BUFFERLOST is a failure code too and would otherwise
        // be reported as Failed, hiding that the buffer needs a Restore.
        if (hr == DSERR_BUFFERLOST) return tLock::Lost;
        if (FAILED(hr)) return tLock::Failed;
        if (n1 < bytes) {
            // Blocks never wrap the ring; a device that splits one is not
            // written to.
            Buffer->Unlock(memory, n1, second, n2);
            return tLock::Failed;
        }
        return tLock::Ok;
    }
    void Unlock(void* memory, zel_uint32 bytes) override
    {
        // There is no second piece to hand back, as Lock gives Ok only for an unsplit range.
        Buffer->Unlock(memory, bytes, nullptr, 0);
    }
    bool Restore() override { return SUCCEEDED(Buffer->Restore()); }
    void Play() override { Buffer->Play(0, 0, DSBPLAY_LOOPING); }
    void Stop() override { Buffer->Stop(); }
    bool GetCursors(zel_uint32& play, zel_uint32& write) override
    {
        // The caller's cursors are written only on success and keep their old values otherwise.
        DWORD p = 0, w = 0;
        if (FAILED(Buffer->GetCurrentPosition(&p, &w))) return false;
        play = p;
        write = w;
        return true;
    }
    void SetPlayPosition(zel_uint32 offset) override { Buffer->SetCurrentPosition(offset); }
    bool GetFormat(tMOXWaveFormatExtensible& format) override
    {
        auto* out = reinterpret_cast<WAVEFORMATEX*>(&format);
        DWORD written = 0;
        // The plain header is asked for first, and room for the extensible form is offered only if
        // that fails. After a first success the fields beyond WAVEFORMATEX hold whatever the
        // caller put there.
        if (SUCCEEDED(Buffer->GetFormat(out, sizeof(WAVEFORMATEX), &written))) return true;
        return SUCCEEDED(Buffer->GetFormat(out, sizeof(WAVEFORMATEXTENSIBLE), &written));
    }
    // Passed on unchanged, so the value is in DirectSound's unit, hundredths of a decibel: 0 is
    // full volume, -600 is 6 dB quieter.
    void SetVolume(zel_int attenuate) override { Buffer->SetVolume(attenuate); }
    void SetPan(zel_int attenuate) override { Buffer->SetPan(attenuate); }
    void SetFrequency(zel_int hz) override { Buffer->SetFrequency(static_cast<DWORD>(hz)); }
    void SetPosition(float x, float y, float z) override
    {
        if (!Buffer3D) return;
        // A deferred position takes effect only when the listener's deferred settings are
        // committed; the flag records that such a change is waiting.
        Buffer3D->SetPosition(x, y, z, DS3D_DEFERRED);
        MOXDeferred3DPending = true;
    }

private:
    ZEL::tZELRef<IDirectSoundBuffer> Buffer;
    ZEL::tZELRef<IDirectSound3DBuffer> Buffer3D;
};

// A worker's wake-up: a flag under a slim lock with a condition variable,
// set and consumed as an auto-reset event would be (a wake before the wait
// ends the next wait at once). The threads wait on it every pass: unlike an
// event, a wait that times out needs no call into the system's object
// manager, which on some systems costs more than the pass itself.
class tMOXWakeSignal
{
public:
    tMOXWakeSignal() = default;
    tMOXWakeSignal(const tMOXWakeSignal&) = delete;
    tMOXWakeSignal& operator=(const tMOXWakeSignal&) = delete;

    void Set()
    {
        AcquireSRWLockExclusive(&Lock);
        // Written under the lock, so it cannot fall between a waiter's test of the flag and its
        // sleep, where the wake would be lost.
        Signaled = true;
        ReleaseSRWLockExclusive(&Lock);
        WakeConditionVariable(&Cond);
    }
    // Until set, or timeoutMs ms (negative: no time-out).
    void Wait(zel_int64 timeoutMs)
    {
        AcquireSRWLockExclusive(&Lock);
        const ULONGLONG start = GetTickCount64();
        while (!Signaled) {
            DWORD remaining = INFINITE;
            if (timeoutMs >= 0) {
                // Worked out anew on each pass, since a condition variable may wake without cause:
                // with a time-out of 20 ms, such a wake after 15 ms leaves 5 to sleep. A time-out
                // of 0 leaves the loop at once.
                const ULONGLONG spent = GetTickCount64() - start;
                if (spent >= static_cast<ULONGLONG>(timeoutMs)) break;
                remaining = static_cast<DWORD>(static_cast<ULONGLONG>(timeoutMs) - spent);
            }
            if (!SleepConditionVariableSRW(&Cond, &Lock, remaining, 0) &&
                GetLastError() == ERROR_TIMEOUT)
                break;
        }
        // Cleared after a time-out as well. A Set that comes just as the wait runs out is used up
        // by this return, and the worker goes on to its next pass anyway.
        Signaled = false;
        ReleaseSRWLockExclusive(&Lock);
    }

private:
    SRWLOCK Lock = SRWLOCK_INIT;
    CONDITION_VARIABLE Cond = CONDITION_VARIABLE_INIT;
    bool Signaled = false;
};

class tMOXWaveWorkerThread final : public tMOXThread, public iMOXWaveWorker
{
public:
    tMOXWaveWorkerThread(tMOXWaveWorkerBody body, zel_int priority, bool handOver)
        : tMOXThread(true), Body(std::move(body)), AppliedPriority(priority)
    {
        // The procedure captures this, so the window must not outlive the object. Messages still
        // queued after termination go to the default procedure.
        if (handOver)
            Window = MOXAllocateHWnd([this](HWND wnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                if (msg != kHandOverMessage || GetTerminated())
                    return DefWindowProcW(wnd, msg, wp, lp);
                MOXHandleWaveSoundBufferMessage();
                return 0;
            });
        tMOXThread::SetPriority(static_cast<tMOXThreadPriority>(priority));
        // Comes last, so the thread starts its work with the window and the priority in place.
        Resume();
    }
    ~tMOXWaveWorkerThread() override
    {
        // The flag is set before the signal; the other way round, the worker could use up the
        // wake, find itself not terminated and wait again. Resume covers a thread that is still
        // suspended. The join has to happen here, before Body and Signal are destroyed, and before
        // the window goes, as Body may still post to it.
        Terminate();
        Resume();
        Signal.Set();
        WaitFor();
        MOXDeallocateHWnd(Window);
    }

    void Wake() override { Signal.Set(); }
    // The system is asked only for a change: the engine sets the priority
    // it wants at every step, mostly the one the thread already has.
    void SetPriority(zel_int priority) override
    {
        // Held across both the comparison and the system call, so that two callers cannot leave
        // AppliedPriority naming one priority and the thread running at another.
        AcquireSRWLockExclusive(&PriorityLock);
        if (priority != AppliedPriority) {
            AppliedPriority = priority;
            tMOXThread::SetPriority(static_cast<tMOXThreadPriority>(priority));
        }
        ReleaseSRWLockExclusive(&PriorityLock);
    }
    bool IsCurrentThread() const override { return GetCurrentThreadId() == GetThreadId(); }
    bool GetTerminated() const override { return tMOXThread::GetTerminated(); }
    void PostHandOver() override
    {
        // Without this test, a post to a null window would land in the calling thread's own queue.
        if (Window) PostMessageW(Window, kHandOverMessage, 0, 0);
    }

protected:
    void Execute() override
    {
        while (!tMOXThread::GetTerminated()) {
            // Body returns the wait before its next pass in ms: 0 runs it again at once, a
            // negative value sleeps until Wake.
            const zel_int64 wait = Body();
            if (tMOXThread::GetTerminated()) break;
            if (wait != 0) Signal.Wait(wait);
        }
    }

private:
    tMOXWaveWorkerBody Body;
    tMOXWakeSignal Signal;
    SRWLOCK PriorityLock = SRWLOCK_INIT;
    // Under PriorityLock.
    zel_int AppliedPriority;
    HWND Window = nullptr;
};

class tMOXDirectSoundPlatform final : public iMOXWavePlatform
{
public:
    void InitDevice() override { MOXInitDirectSound(); }
    std::unique_ptr<iMOXWaveDeviceBuffer> CreateBuffer(const tMOXWaveFormatExtensible& format,
                                                       zel_uint32 bytes, zel_uint32 caps,
                                                       zel_uint32& result) override
    {
        // A borrowed pointer, which is not released here.
        IDirectSound* device = MOXGetDirectSoundNoAddRef();
        if (!device) {
            result = static_cast<zel_uint32>(E_FAIL);
            return nullptr;
        }
        DSBUFFERDESC desc{};
        // The whole structure: the 64-bit library refuses the short one.
        desc.dwSize = sizeof desc;
        desc.dwFlags = caps;
        desc.dwBufferBytes = bytes;
        // The descriptor's field is not const, hence the cast. The format must begin with the
        // layout of WAVEFORMATEX.
        desc.lpwfxFormat =
                const_cast<WAVEFORMATEX*>(reinterpret_cast<const WAVEFORMATEX*>(&format));
        IDirectSoundBuffer* made = nullptr;
        HRESULT hr = device->CreateSoundBuffer(&desc, &made, nullptr);
        if (FAILED(hr) || !made) {
            // A call that succeeds but yields no buffer becomes E_FAIL, so a null return never
            // comes with a result of 0.
            result = static_cast<zel_uint32>(FAILED(hr) ? hr : E_FAIL);
            return nullptr;
        }
        // From here on the reference is owned, so the early return below releases the buffer.
        auto buffer = ZEL::tZELRef<IDirectSoundBuffer>::Adopt(made);
        ZEL::tZELRef<IDirectSound3DBuffer> buffer3D;
        if (caps & MOX_WAVE_CAPS_3D) {
            IDirectSound3DBuffer* queried = nullptr;
            hr = buffer->QueryInterface(k3DBufferIID, reinterpret_cast<void**>(&queried));
            if (FAILED(hr)) {
                result = static_cast<zel_uint32>(hr);
                return nullptr;
            }
            buffer3D.Reset(queried);
        }
        result = 0;
        return std::make_unique<tMOXDirectSoundBuffer>(std::move(buffer), std::move(buffer3D));
    }
    void ReleaseDevice() override { MOXReleaseDirectSound(); }
    void EnsurePrimaryBufferPlaying() override { MOXEnsurePrimaryBufferPlaying(); }
    void RestartPrimaryBufferStopTimer() override { MOXRestartPrimaryBufferStopTimer(); }
    // Milliseconds that wrap to 0 after about 49.7 days, so times are to be compared by their
    // unsigned difference.
    zel_uint32 GetTime() override { return MOXMM::timeGetTime(); }
    std::unique_ptr<iMOXWaveWorker> CreateWorker(tMOXWaveWorkerBody body, zel_int priority,
                                                 bool handOver) override
    {
        return std::make_unique<tMOXWaveWorkerThread>(std::move(body), priority, handOver);
    }
    bool IsWritableMemory(const void* address, size_t bytes) override
    {
        constexpr DWORD kWritable =
                PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        auto at = reinterpret_cast<uintptr_t>(address);
        const uintptr_t end = at + bytes;
        // The sum wraps if the range runs past the top of the address space. An empty range at a
        // non-null address skips the loop and counts as writable.
        if (!address || end < at) return false;
        // Every region the range touches is committed and writable.
        while (at < end) {
            // One query covers only pages of like attributes, so the walk goes region by region.
            // For 0x200 bytes at 0x10F00 with a region ending at 0x11000, a second query at
            // 0x11000 checks the rest.
            MEMORY_BASIC_INFORMATION info{};
            if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == 0)
                return false;
            if (info.State != MEM_COMMIT || (info.Protect & kWritable) == 0 ||
                (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0)
                return false;
            const uintptr_t regionEnd =
                    reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
            // Without progress the loop would not end.
            if (regionEnd <= at) return false;
            at = regionEnd;
        }
        return true;
    }
};

} // namespace

iMOXWavePlatform& MOXGetSystemWavePlatform()
{
    // Made at the first call, and shared by all callers.
    static tMOXDirectSoundPlatform platform;
    return platform;
}

} // namespace MOX
