#include "core/utils/TickCount.h"

#include <chrono>

namespace MOX {

namespace {
std::function<zel_uint64()>& Source()
{
    static std::function<zel_uint64()> source;
    return source;
}
} // namespace

zel_uint64 MOXGetTickCount()
{
    if (const auto& source = Source()) return source();
    using namespace std::chrono;
    return static_cast<zel_uint64>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void MOXEnsureTickCountWatch()
{
    // The steady clock needs no watch.
}

void MOXSetTickCountSource(std::function<zel_uint64()> source)
{
    Source() = std::move(source);
}

} // namespace MOX
