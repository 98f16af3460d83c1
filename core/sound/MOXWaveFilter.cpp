/*
 * Maps integer handles to filters under one mutex: registered filters by a counter, admitted ones
 * by their address. A found pointer is used after the mutex is released, so the filter must
 * outlive that use.
 */
#include "core/sound/MOXWaveFilter.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace MOX {

namespace {

struct tFilterRegistry
{
    std::mutex Lock;
    std::unordered_map<zel_int64, iMOXBasicWaveFilter*> Filters;
    // Small numbers: no address of a live object is ever below 64 KiB, so
    // the handles never meet the addresses of admitted plug-in filters.
    zel_int64 LastHandle = 0;
};

tFilterRegistry& FilterRegistry()
{
    // Never deleted, so a filter that unregisters during static destruction still finds the map
    // and its mutex.
    static tFilterRegistry* registry = new tFilterRegistry;
    return *registry;
}

} // namespace

zel_int64 MOXRegisterWaveFilter(iMOXBasicWaveFilter* filter)
{
    tFilterRegistry& r = FilterRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    const zel_int64 handle = ++r.LastHandle;
    r.Filters[handle] = filter;
    return handle;
}

bool MOXAdmitWaveFilter(iMOXBasicWaveFilter* filter)
{
    const auto handle = static_cast<zel_int64>(reinterpret_cast<std::intptr_t>(filter));
    tFilterRegistry& r = FilterRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    // emplace leaves a present entry alone, so admitting the same address twice answers false the
    // second time.
    return r.Filters.emplace(handle, filter).second;
}

void MOXUnregisterWaveFilter(zel_int64 handle)
{
    tFilterRegistry& r = FilterRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    r.Filters.erase(handle);
}

iMOXBasicWaveFilter* MOXFindWaveFilter(zel_int64 handle)
{
    tFilterRegistry& r = FilterRegistry();
    std::lock_guard<std::mutex> lock(r.Lock);
    const auto it = r.Filters.find(handle);
    return it == r.Filters.end() ? nullptr : it->second;
}

} // namespace MOX
