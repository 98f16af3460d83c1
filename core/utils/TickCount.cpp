#include "core/utils/TickCount.h"

#include <chrono>

namespace MOX {

zel_uint64 MOXGetTickCount()
{
    return static_cast<zel_uint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
}

} // namespace MOX
