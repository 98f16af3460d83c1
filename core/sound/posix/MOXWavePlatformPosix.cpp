// The wave platform of the native build: no output device (starting one
// fails as a missing library does) and no threads; the timer is the steady
// clock's milliseconds. Tests install platforms of their own.

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWavePlatform.h"
#include "core/sound/MOXWaveSoundBufferThreads.h"

#include <chrono>

namespace MOX {

namespace {

class tMOXPosixWavePlatform final : public iMOXWavePlatform
{
public:
    void InitDevice() override
    {
        MOXThrowExceptionMessage(MOXCannotInitDirectSound,
                                 ZEL::tZELString(u"Cannot load dsound.dll."));
    }
    void ReleaseDevice() override { MOXReleaseAllWaveSoundBuffers(false); }
    std::unique_ptr<iMOXWaveDeviceBuffer> CreateBuffer(const tMOXWaveFormatExtensible&, zel_uint32,
                                                       zel_uint32, zel_uint32& result) override
    {
        result = 0x80004005; // unspecified failure
        return nullptr;
    }
    void EnsurePrimaryBufferPlaying() override {}
    void RestartPrimaryBufferStopTimer() override {}
    zel_uint32 GetTime() override
    {
        using namespace std::chrono;
        return static_cast<zel_uint32>(
                duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    std::unique_ptr<iMOXWaveWorker> CreateWorker(tMOXWaveWorkerBody, zel_int, bool) override
    {
        return nullptr;
    }
    // Without a device no copy is ever made: every address is refused.
    bool IsWritableMemory(const void*, size_t) override { return false; }
};

} // namespace

iMOXWavePlatform& MOXGetSystemWavePlatform()
{
    static tMOXPosixWavePlatform platform;
    return platform;
}

} // namespace MOX
