// Counts the heap allocations of the whole process (malloc, calloc and
// realloc, and so also every operator new), so that a benchmark can report
// how many blocks one run of a step takes from the heap, whichever engine
// runs it. The count replaces the C library's allocation entry points by
// forwarders; where that is not possible it is unavailable.

#pragma once

#include <cstdint>

namespace MOX {

// Whether the count is kept in this build.
bool MOXAllocationCountAvailable();
// The allocations made so far.
std::uint64_t MOXAllocationCount();

} // namespace MOX
