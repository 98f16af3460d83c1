// The entropy pool: 4096 bytes into which many parts of the program stir
// timing and environment noise as a side effect of their normal work (start-up
// environment, the controller's timer, key and mouse input, file streams,
// sound, plug-ins). Random bits are the MD5 digest of the whole pool; they
// seed the scripts' random generators and make UUIDs and temporary names,
// nothing that needs cryptographic strength.
//
// Mixing a byte b: running = running XOR b; pool[position] ^= running;
// position = position + 1 (mod 4096). After a call's bytes, an odd first byte
// skips one pool byte. So one noise byte changes every later pool byte written.
//
// Taking 128 bits mixes in 16 incidental bytes (two clocks) and the position,
// hashes the pool, hands out the digest and mixes the digest back in, so the
// next digest differs even when no other noise came in between.
//
// Several threads mix and take at once (the GUI thread, sound threads,
// threads that read files, plug-ins); one lock makes each call whole, so that
// two callers never get the same bits.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <mutex>

namespace MOX {

class tMOXEntropyPool
{
public:
    static constexpr zel_uint32 kSize = 4096;
    // Writes the 16 incidental bytes that each taking mixes in first.
    using tIncidentalSource = void (*)(zel_uint8 bytes[16]);

    tMOXEntropyPool() = default;
    tMOXEntropyPool(const tMOXEntropyPool&) = delete;
    tMOXEntropyPool& operator=(const tMOXEntropyPool&) = delete;

    // A count of 0 or less mixes nothing.
    void PushNoise(const void* data, zel_int count);
    void GetRandomBits128(void* dest);

    // For tests: a fixed incidental source (null: the clocks), the pool's
    // state, and a pool made new.
    void SetIncidentalSource(tIncidentalSource source);
    void CopyState(zel_uint8 pool[kSize], zel_uint32& position, zel_uint8& running);
    void Reset();

private:
    void PushLocked(const zel_uint8* data, size_t count);

    std::mutex Mutex;
    zel_uint8 Pool[kSize] = {};
    zel_uint32 Position = 0;
    zel_uint8 Running = 0;
    tIncidentalSource Incidental = nullptr;
};

// The program's pool.
tMOXEntropyPool& MOXGetEntropyPool();
void MOXPushEnvironNoise(const void* data, zel_int count);
// A word of it: a time or a position.
inline void MOXPushEnvironNoise(zel_uint32 value)
{
    MOXPushEnvironNoise(&value, sizeof value);
}
// Writes 16 unpredictable bytes to dest.
void MOXGetRandomBits128(void* dest);
// Makes MOXGetRandomBits128 the engine's random-bits hook (ZELGetRandomBits128).
void MOXInstallRandomBitsHook();

} // namespace MOX
