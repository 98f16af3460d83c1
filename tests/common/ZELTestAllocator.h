// Allocation failure on demand, for tests of the paths that memory running
// out takes. A test executable that links ZELTestAllocator.cpp has its global
// operator new governed by the engine's test allocation refusal
// (ZELTestAllocationRefusal), like the engine's own string buffers; this
// scope sets that refusal to count allocations and fail one of them.

#pragma once

#include "script/runtime/ZELTypes.h"

// For the length of a scope: counts the allocations and refuses the
// failAt-th of them (none for 0).
class tZELFailingAllocations
{
public:
    explicit tZELFailingAllocations(zel_int64 failAt);
    ~tZELFailingAllocations();
    tZELFailingAllocations(const tZELFailingAllocations&) = delete;
    tZELFailingAllocations& operator=(const tZELFailingAllocations&) = delete;

    // Allocations asked for so far (the refused one included).
    static zel_int64 Count();

    // The step of a sweep over a run of count allocations: failing every
    // step-th costs about allocationsInAll allocations in all;
    // MOX_ALLOCATION_FAILURE_EVERY in the environment sets the step (1 for the
    // full sweep).
    static zel_int64 SweepStep(zel_int64 count, zel_int64 allocationsInAll);
};
