/*
 * Folds callers' bytes into a shared ring buffer and draws 128-bit values from it. PushNoise and
 * GetRandomBits128 lock the pool's mutex and then go through PushLocked, which takes no lock
 * itself, so a draw can push several times as one step. The free functions work on a single
 * process-wide pool.
 */
#include "core/base/MOXEntropy.h"

#include "core/base/MOXMD5.h"
#include "script/runtime/ZELRandomBits.h"

#include <chrono>
#include <cstring>

namespace MOX {

namespace {

// Instead of whatever the stack held: two clocks at their finest.
void ClockBytes(zel_uint8 bytes[16])
{
    const zel_uint64 a =
            static_cast<zel_uint64>(std::chrono::steady_clock::now().time_since_epoch().count());
    const zel_uint64 b = static_cast<zel_uint64>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<zel_uint8>(a >> (i * 8));
        bytes[8 + i] = static_cast<zel_uint8>(b >> (i * 8));
    }
}

} // namespace

void tMOXEntropyPool::PushLocked(const zel_uint8* data, size_t count)
{
    // Also guards the read of data[0] after the loop.
    if (count == 0) return;
    for (size_t i = 0; i < count; ++i) {
        // Running carries over between calls. Example on a new pool: bytes 1, 2 make Running 1,
        // then 3, so Pool[0] = 1 and Pool[1] = 3; the odd first byte then moves Position from 2 to
        // 3.
        Running ^= data[i];
        Pool[Position] ^= Running;
        Position = (Position + 1) % kSize;
    }
    Position = (Position + (data[0] & 1)) % kSize;
}

void tMOXEntropyPool::PushNoise(const void* data, zel_int count)
{
    // Tested while still signed: a negative count cast to size_t would become a huge length.
    if (count <= 0 || !data) return;
    std::lock_guard hold(Mutex);
    PushLocked(static_cast<const zel_uint8*>(data), static_cast<size_t>(count));
}

void tMOXEntropyPool::GetRandomBits128(void* dest)
{
    // The mutex is not recursive and stays held to the end, so neither this body nor the
    // incidental source may call PushNoise on this pool.
    std::lock_guard hold(Mutex);
    zel_uint8 incidental[16];
    (Incidental ? Incidental : ClockBytes)(incidental);
    PushLocked(incidental, sizeof incidental);
    // Copied out first, because PushLocked moves Position while it reads its input.
    const zel_uint8 position[4] = {
            static_cast<zel_uint8>(Position), static_cast<zel_uint8>(Position >> 8),
            static_cast<zel_uint8>(Position >> 16), static_cast<zel_uint8>(Position >> 24)};
    PushLocked(position, sizeof position);

    tMOXMD5State state;
    MOXMD5Init(&state);
    MOXMD5Append(&state, Pool, kSize);
    zel_uint8 digest[16];
    MOXMD5Finish(&state, digest);
    std::memcpy(dest, digest, sizeof digest);
    PushLocked(digest, sizeof digest);
}

void tMOXEntropyPool::SetIncidentalSource(tIncidentalSource source)
{
    std::lock_guard hold(Mutex);
    Incidental = source;
}

void tMOXEntropyPool::CopyState(zel_uint8 pool[kSize], zel_uint32& position, zel_uint8& running)
{
    std::lock_guard hold(Mutex);
    std::memcpy(pool, Pool, kSize);
    position = Position;
    running = Running;
}

void tMOXEntropyPool::Reset()
{
    std::lock_guard hold(Mutex);
    std::memset(Pool, 0, kSize);
    Position = 0;
    // The incidental source is kept; only the mixing state starts again.
    Running = 0;
}

tMOXEntropyPool& MOXGetEntropyPool()
{
    // Never destroyed: other threads may still stir noise while the process ends.
    static tMOXEntropyPool* pool = new tMOXEntropyPool;
    return *pool;
}

void MOXPushEnvironNoise(const void* data, zel_int count)
{
    MOXGetEntropyPool().PushNoise(data, count);
}

void MOXGetRandomBits128(void* dest)
{
    MOXGetEntropyPool().GetRandomBits128(dest);
}

void MOXInstallRandomBitsHook()
{
    ZEL::ZELGetRandomBits128 = MOXGetRandomBits128;
}

} // namespace MOX
