// A wave platform for the engine's tests: a simulated device whose buffers
// keep their rings in memory and play only when the test moves their play
// cursor (the bytes passed are recorded as heard), with refusals by format,
// lost buffers, failing locks and failing cursors on request; one clock for
// the platform's timer and the engine's tick count, moved by the test; and
// worker threads that are either recorders the test steps by hand or real
// threads (std::thread) running the engine's loops.
//
// Install it with tSimWavePlatform::tInstall; it must outlive every wave
// buffer made meanwhile.

#pragma once

#include "core/sound/MOXWavePlatform.h"
#include "core/utils/TickCount.h"
#include "tests/common/MOXOverrideScope.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace MOXTest {

class tSimWavePlatform;

class tSimWaveBuffer final : public MOX::iMOXWaveDeviceBuffer
{
public:
    tSimWaveBuffer(tSimWavePlatform& owner, const MOX::tMOXWaveFormatExtensible& format,
                   zel_uint32 bytes, zel_uint32 caps);
    ~tSimWaveBuffer() override;

    tLock Lock(zel_uint32 offset, zel_uint32 bytes, void*& memory) override;
    void Unlock(void* memory, zel_uint32 bytes) override;
    bool Restore() override;
    void Play() override;
    void Stop() override;
    bool GetCursors(zel_uint32& play, zel_uint32& write) override;
    void SetPlayPosition(zel_uint32 offset) override;
    bool GetFormat(MOX::tMOXWaveFormatExtensible& format) override;
    void SetVolume(zel_int attenuate) override;
    void SetPan(zel_int attenuate) override;
    void SetFrequency(zel_int hz) override;
    void SetPosition(float x, float y, float z) override;

    // Under the platform's lock.
    void Advance(zel_uint32 bytes);

    tSimWavePlatform& Owner;
    alignas(8) MOX::tMOXWaveFormatExtensible Format;
    zel_uint32 Caps;
    std::vector<zel_uint8> Ring;
    zel_uint32 PlayCursor = 0;
    bool Playing = false;
    std::string Heard;
    // "volume -600", "pan 0", "frequency 44100", "position 0.5 0 0", "restore"
    std::vector<std::string> Calls;
    float Position[3] = {};
};

class tSimWavePlatform final : public MOX::iMOXWavePlatform
{
public:
    tSimWavePlatform();
    ~tSimWavePlatform();

    // Installs the platform and the tick count for a scope.
    // The platform and its clock for the length of a scope; the other sound
    // overrides are taken as given.
    class tInstall
    {
    public:
        explicit tInstall(tSimWavePlatform& platform, MOX::tMOXSoundOverrides sound = {});

    private:
        MOX::tMOXOverrideScope<MOX::tMOXSoundOverrides> Sound;
        MOX::tMOXOverrideScope<MOX::tMOXClockOverrides> Clock;
    };

    void InitDevice() override;
    void ReleaseDevice() override;
    std::unique_ptr<MOX::iMOXWaveDeviceBuffer>
    CreateBuffer(const MOX::tMOXWaveFormatExtensible& format, zel_uint32 bytes, zel_uint32 caps,
                 zel_uint32& result) override;
    void EnsurePrimaryBufferPlaying() override {}
    void RestartPrimaryBufferStopTimer() override { ++StopTimerRestarts; }
    zel_uint32 GetTime() override { return static_cast<zel_uint32>(Now.load()); }
    std::unique_ptr<MOX::iMOXWaveWorker> CreateWorker(MOX::tMOXWaveWorkerBody body,
                                                      zel_int priority, bool handOver) override;
    // Within WritableMemory, when the test gives it; else any non-null
    // range that does not wrap.
    bool IsWritableMemory(const void* address, size_t bytes) override;

    // Moves the clock; plays bytes of every playing buffer.
    void Tick(zel_int64 ms) { Now += ms; }
    void Advance(zel_uint32 bytes);
    // The latest buffer made (null when it is gone).
    tSimWaveBuffer* Current();
    std::string Heard();
    void ClearHeard();
    // The GUI thread's answer to a posted hand-over, when one is posted.
    bool TakeHandOver() { return HandOverPosted.exchange(false); }

    // Settings of the test.
    std::function<bool(const MOX::tMOXWaveFormatExtensible&, zel_uint32 caps)> Accept;
    zel_uint32 RefusalResult = 0x88780032;
    std::string InitError; // non-empty: InitDevice raises it
    bool ThreadWorkers = false;
    zel_uint32 WriteLead = 0; // write cursor ahead of the play cursor, in bytes
    bool RecordHeard = true;  // off: played bytes are not kept (benchmarks)
    bool RecordCalls = true;  // off: the buffers' Calls stay empty (benchmarks)
    std::atomic<int> LoseLocks{0};
    std::atomic<bool> FailLocks{false};
    std::atomic<bool> FailCursors{false};
    std::function<bool(const void*, size_t)> WritableMemory;

    // What happened.
    std::vector<std::string> Requests;   // "<description> caps=<hex>" for every request
    std::vector<std::string> Priorities; // "fill=5", "decode=4", in order
    std::atomic<int> StopTimerRestarts{0};
    int DeviceReleases = 0;
    std::atomic<bool> HandOverPosted{false};
    std::atomic<zel_int64> Now{100000};

    std::recursive_mutex Mutex;
    std::vector<tSimWaveBuffer*> Buffers;
};

} // namespace MOXTest
