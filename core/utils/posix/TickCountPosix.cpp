// The clock of the native build: the steady clock's 32-bit view of
// milliseconds, which wraps only after 49.7 days of one process, so no watch
// thread is needed for it.

#include "core/utils/TickCountWatch.h"

#include <chrono>

namespace MOX {

tMOXTickCountWatch* MOXCreateTickCountWatch()
{
    return nullptr;
}

zel_uint32 MOXReadSystemTimer()
{
    using namespace std::chrono;
    return static_cast<zel_uint32>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace MOX
