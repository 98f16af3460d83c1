/*
 * Simulates the wave output device for tests: buffers are plain byte rings that play only when the
 * test calls Advance, which moves the cursors and can collect the bytes passed over in Heard.
 * CreateBuffer hands ownership to the caller and keeps a bare pointer in Buffers, which the
 * buffer's destructor removes, so the platform has to outlive its buffers. One recursive mutex of
 * the platform guards that list and the buffers' playing state. Workers either only record what is
 * asked of them or run the given body on a real thread, while time comes from the platform's own
 * Now.
 */
#include "tests/core/sound/MOXSimulatedWavePlatform.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"
#include "core/utils/TickCount.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

namespace MOXTest {

using namespace MOX;

// ----- buffers

tSimWaveBuffer::tSimWaveBuffer(tSimWavePlatform& owner, const tMOXWaveFormatExtensible& format,
                               zel_uint32 bytes, zel_uint32 caps)
    : Owner(owner), Format(format), Caps(caps), Ring(bytes, 0xCD)
{}

// Leaves the list under the lock, so Advance never walks over a buffer that is already gone.
tSimWaveBuffer::~tSimWaveBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    auto& list = Owner.Buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// FailLocks outranks LoseLocks, which is used up one call at a time: with 2, two calls report Lost
// and the third goes on to the range check. memory is set only on Ok. The mutex covers just this
// call, not the time until Unlock.
iMOXWaveDeviceBuffer::tLock tSimWaveBuffer::Lock(zel_uint32 offset, zel_uint32 bytes, void*& memory)
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    if (Owner.FailLocks) return tLock::Failed;
    if (Owner.LoseLocks > 0) {
        --Owner.LoseLocks;
        return tLock::Lost;
    }
    // Added in 64 bits so that a large offset cannot wrap into range. A lock may end exactly at
    // the end of the ring but does not continue at its start.
    if (static_cast<zel_uint64>(offset) + bytes > Ring.size()) return tLock::Failed;
    memory = Ring.data() + offset;
    return tLock::Ok;
}

void tSimWaveBuffer::Unlock(void*, zel_uint32) {}

bool tSimWaveBuffer::Restore()
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    Calls.push_back("restore");
    return true;
}

void tSimWaveBuffer::Play()
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    Playing = true;
}

void tSimWaveBuffer::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    Playing = false;
}

bool tSimWaveBuffer::GetCursors(zel_uint32& play, zel_uint32& write)
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    if (Owner.FailCursors) return false;
    play = PlayCursor;
    // The write cursor runs ahead of the play cursor and wraps: in a ring of 100 bytes, play 90
    // with a lead of 20 gives 10.
    write = static_cast<zel_uint32>((PlayCursor + Owner.WriteLead) % Ring.size());
    return true;
}

void tSimWaveBuffer::SetPlayPosition(zel_uint32 offset)
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    PlayCursor = offset % static_cast<zel_uint32>(Ring.size());
}

bool tSimWaveBuffer::GetFormat(tMOXWaveFormatExtensible& format)
{
    format = Format;
    return true;
}

void tSimWaveBuffer::SetVolume(zel_int attenuate)
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    // Volume, pan and frequency are logged only on request, while restore and position calls are
    // logged regardless.
    if (Owner.RecordCalls) Calls.push_back("volume " + std::to_string(attenuate));
}

void tSimWaveBuffer::SetPan(zel_int attenuate)
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    if (Owner.RecordCalls) Calls.push_back("pan " + std::to_string(attenuate));
}

void tSimWaveBuffer::SetFrequency(zel_int hz)
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    if (Owner.RecordCalls) Calls.push_back("frequency " + std::to_string(hz));
}

void tSimWaveBuffer::SetPosition(float x, float y, float z)
{
    std::lock_guard<std::recursive_mutex> lock(Owner.Mutex);
    char text[96];
    // Nine significant digits are enough to tell any two floats apart, so the log shows the exact
    // value passed.
    std::snprintf(text, sizeof text, "position %.9g %.9g %.9g", x, y, z);
    Calls.push_back(text);
    Position[0] = x;
    Position[1] = y;
    Position[2] = z;
}

// Takes no lock itself; the platform's Advance holds it for the whole round.
void tSimWaveBuffer::Advance(zel_uint32 bytes)
{
    if (!Playing) return;
    const auto size = static_cast<zel_uint32>(Ring.size());
    // Going byte by byte handles the wrap, and an advance longer than the ring hears its content
    // again.
    for (zel_uint32 n = 0; n < bytes; ++n) {
        if (Owner.RecordHeard) Heard += static_cast<char>(Ring[PlayCursor]);
        PlayCursor = (PlayCursor + 1) % size;
    }
}

// ----- workers

namespace {

// Never runs a body: the test calls the engine's steps itself and reads the recorded priorities
// and hand-overs from the platform.
class tRecordingWorker : public iMOXWaveWorker
{
public:
    tRecordingWorker(tSimWavePlatform& platform, bool handOver)
        : Platform(platform), Name(handOver ? "fill" : "decode"), HandOver(handOver)
    {}
    void Wake() override {}
    void SetPriority(zel_int priority) override
    {
        std::lock_guard<std::recursive_mutex> lock(Platform.Mutex);
        Platform.Priorities.push_back(Name + "=" + std::to_string(priority));
    }
    bool IsCurrentThread() const override { return false; }
    bool GetTerminated() const override { return false; }
    void PostHandOver() override
    {
        // Only the worker created for hand-over raises the flag; on the decode worker the call has
        // no effect.
        if (HandOver) Platform.HandOverPosted = true;
    }

protected:
    tSimWavePlatform& Platform;
    std::string Name;
    bool HandOver;
};

// The engine's loop on a thread of its own; waits are real time, short.
class tThreadWorker final : public tRecordingWorker
{
public:
    tThreadWorker(tSimWavePlatform& platform, tMOXWaveWorkerBody body, bool handOver)
        : tRecordingWorker(platform, handOver), Body(std::move(body)), Thread([this] { Run(); })
    {}
    ~tThreadWorker() override
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Terminated = true;
            // The waits test Signalled alone, so setting Terminated without it would leave the
            // thread asleep and the join hanging.
            Signalled = true;
        }
        Signal.notify_all();
        Thread.join();
    }
    // The flag keeps a wake that arrives while the body is running, so the next wait returns at
    // once. Several wakes before that count as one.
    void Wake() override
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Signalled = true;
        }
        Signal.notify_all();
    }
    bool IsCurrentThread() const override { return std::this_thread::get_id() == Thread.get_id(); }
    bool GetTerminated() const override { return Terminated; }

private:
    // The body's result says when to run again: negative waits for a wake, 0 runs on at once, and
    // a positive number waits that many milliseconds, but at most 2.
    void Run()
    {
        while (!Terminated) {
            // Called without the mutex held, so the body itself may call Wake.
            const zel_int64 wait = Body();
            if (Terminated) break;
            std::unique_lock<std::mutex> lock(Mutex);
            if (wait < 0)
                Signal.wait(lock, [this] { return Signalled; });
            else if (wait > 0)
                // The clock is the test's: a short real wait is enough.
                Signal.wait_for(lock, std::chrono::milliseconds(std::min<zel_int64>(wait, 2)),
                                [this] { return Signalled; });
            // Cleared under the lock just before the next pass, which serves whatever the wake
            // asked for.
            Signalled = false;
        }
    }

    tMOXWaveWorkerBody Body;
    std::mutex Mutex;
    std::condition_variable Signal;
    bool Signalled = false;
    // Atomic because the loop and GetTerminated read it without the mutex.
    std::atomic<bool> Terminated{false};
    // Declared last, so the body, mutex and flags exist before the thread starts to use them.
    std::thread Thread;
};

} // namespace

// ----- the platform

tSimWavePlatform::tSimWavePlatform() = default;

tSimWavePlatform::~tSimWavePlatform() = default;

namespace {

tMOXSoundOverrides WithPlatform(tMOXSoundOverrides sound, tSimWavePlatform& platform)
{
    sound.Platform = &platform;
    return sound;
}

tMOXClockOverrides ClockOf(tSimWavePlatform& platform)
{
    tMOXClockOverrides clock;
    // Holds a reference, so the platform has to stay alive while this clock is in force.
    clock.TickCount = [&platform] { return static_cast<zel_uint64>(platform.Now.load()); };
    return clock;
}

} // namespace

tSimWavePlatform::tInstall::tInstall(tSimWavePlatform& platform, tMOXSoundOverrides sound)
    : Sound(WithPlatform(std::move(sound), platform)), Clock(ClockOf(platform))
{}

void tSimWavePlatform::InitDevice()
{
    if (!InitError.empty())
        MOXThrowExceptionMessage(MOXCannotInitDirectSound, ZEL::tZELString(InitError.c_str()));
}

std::unique_ptr<iMOXWaveDeviceBuffer>
tSimWavePlatform::CreateBuffer(const tMOXWaveFormatExtensible& format, zel_uint32 bytes,
                               zel_uint32 caps, zel_uint32& result)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", caps);
    // The description is ASCII.
    std::string description;
    const ZEL::tZELString text = MOXDescribeWaveFormat(format);
    for (const zel_char c : std::u16string_view(text.c_str()))
        description += static_cast<char>(c);
    // Logged before Accept is asked, so refused formats show up in Requests as well.
    Requests.push_back(description + " caps=" + hex);
    // Without an Accept function every format is taken.
    if (Accept && !Accept(format, caps)) {
        result = RefusalResult;
        return nullptr;
    }
    result = 0;
    auto buffer = std::make_unique<tSimWaveBuffer>(*this, format, bytes, caps);
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    Buffers.push_back(buffer.get());
    return buffer;
}

void tSimWavePlatform::ReleaseDevice()
{
    MOXReleaseAllWaveSoundBuffers(false);
    ++DeviceReleases;
}

bool tSimWavePlatform::IsWritableMemory(const void* address, size_t bytes)
{
    if (WritableMemory) return WritableMemory(address, bytes);
    const auto at = reinterpret_cast<uintptr_t>(address);
    // The default check probes nothing: it rejects null and ranges that wrap around the address
    // space.
    return address && at + bytes >= at;
}

std::unique_ptr<iMOXWaveWorker> tSimWavePlatform::CreateWorker(tMOXWaveWorkerBody body,
                                                               zel_int priority, bool handOver)
{
    std::unique_ptr<tRecordingWorker> worker;
    // The recording worker is not given the body, which is dropped in that case.
    if (ThreadWorkers)
        worker = std::make_unique<tThreadWorker>(*this, std::move(body), handOver);
    else
        worker = std::make_unique<tRecordingWorker>(*this, handOver);
    // Both kinds of worker thus log their initial priority; a thread worker may already be running
    // by then.
    worker->SetPriority(priority);
    return worker;
}

void tSimWavePlatform::Advance(zel_uint32 bytes)
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    for (tSimWaveBuffer* buffer : Buffers)
        buffer->Advance(bytes);
}

// The newest buffer still alive, or null. The pointer does not own it.
tSimWaveBuffer* tSimWavePlatform::Current()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    return Buffers.empty() ? nullptr : Buffers.back();
}

// Returns a copy of what the newest buffer played; what a destroyed buffer played is gone with it.
std::string tSimWavePlatform::Heard()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    return Buffers.empty() ? std::string() : Buffers.back()->Heard;
}

} // namespace MOXTest

namespace MOXTest {

void tSimWavePlatform::ClearHeard()
{
    std::lock_guard<std::recursive_mutex> lock(Mutex);
    for (tSimWaveBuffer* buffer : Buffers)
        buffer->Heard.clear();
}

} // namespace MOXTest
