#include "script/runtime/ZELHashTable.h"

#include <cstdint>

namespace ZEL {

namespace {

// One-at-a-time: a mixing step per value, then the final avalanche. A result
// of 0 is kept for "no hash yet".
struct tOneAtATime
{
    zel_uint32 h = 0;

    void Add(zel_uint32 value)
    {
        h += value;
        h += h << 10;
        h ^= h >> 6;
    }

    zel_uint32 Finish()
    {
        h += h << 3;
        h ^= h >> 11;
        h += h << 15;
        return h ? h : 0xFFFFFFFFu;
    }
};

} // namespace

zel_uint32 ZELHashString(const zel_char* text, size_t length)
{
    if (!length) return 0;
    tOneAtATime hash;
    for (size_t i = 0; i < length; ++i)
        hash.Add(text[i]);
    return hash.Finish();
}

zel_uint32 ZELHashString(const tZELString& s)
{
    return ZELHashString(s.c_str(), static_cast<size_t>(s.GetLen()));
}

zel_uint32 ZELHashPointer(const void* p)
{
    auto bits = reinterpret_cast<std::uintptr_t>(p);
    tOneAtATime hash;
    for (size_t i = 0; i < sizeof bits; ++i, bits >>= 8) {
        auto byte = static_cast<zel_int8>(static_cast<zel_uint8>(bits & 0xFF));
        hash.Add(static_cast<zel_uint32>(static_cast<zel_int32>(byte)));
    }
    return hash.Finish();
}

} // namespace ZEL
