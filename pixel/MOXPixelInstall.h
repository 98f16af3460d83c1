// Installing processor versions of the pixel routines.
//
// The installation table has one row per processor version: the slot it
// serves, its name (the slot's name and a suffix: _x86, _mmx, _emmx, _sse,
// _cmov), the feature condition under which it replaces the portable
// routine, and its code. For each slot the rows are tried in the order x86,
// MMX, EMMX, SSE (CMOV stands alone) and every row whose condition holds is
// stored, so the last applicable one stays; a slot without one keeps its
// portable routine. Each routine family adds its rows to the table.
//
// A version is written for the instruction set it names in Needs (SSE2 for
// the MMX and EMMX arithmetic, which is expressed with SSE2 intrinsics), so it
// is installed only when the word in force also has those features; an older
// processor keeps the portable routine. A row may carry a second, AVX2 form of
// the same code, which is taken when the processor and the operating system
// run AVX2 (MOXCPUHasAVX2); the two give the same bytes.
//
// The environment variable MOX_PIXEL_PORTABLE, set to anything but "" or "0",
// keeps every portable routine (logged once).

#pragma once

#include "pixel/MOXPixelOverrides.h"
#include "pixel/MOXPixelRoutines.h"

#include <array>
#include <span>
#include <type_traits>

namespace MOX {

// When a row replaces the portable routine, in terms of the word in force.
enum class tMOXPixelCondition
{
    X86,     // always
    MMX,     // MMX
    EMMX,    // MMX and EMMX
    SSEFull, // MMX, EMMX and SSE
    SSEOnly, // SSE, whatever else
    CMOV,    // conditional moves, whatever else
};

struct tMOXPixelVersion
{
    tMOXPixelSlotId Slot;
    const char* Name;
    tMOXPixelCondition Condition;
    zel_uint32 Needs; // feature bits the code itself needs (MOXCPU.h)
    tMOXAnyRoutine Routine;
    tMOXAnyRoutine RoutineAVX2; // nullptr when there is none
};

// The rows of every family.
std::span<const tMOXPixelVersion> MOXPixelVersions();

// Whether a row's condition and needs hold in the word.
bool MOXPixelVersionApplies(const tMOXPixelVersion& version, zel_uint32 word);

// The version each slot gets under the word; nullptr keeps the portable
// routine. Pure: the slots are not touched.
using tMOXPixelPlan = std::array<const tMOXPixelVersion*, kMOXPixelSlotCount>;
tMOXPixelPlan MOXPlanPixelInstallation(zel_uint32 word);

// Puts each planned version in its slot, in its AVX2 form when avx2 is set
// and it has one.
void MOXInstallPixelPlan(const tMOXPixelPlan& plan, bool avx2);
// Installs the plan of the word in force (MOXCPUTypeInForce), in the AVX2
// forms when the word has SSE2 and the processor runs AVX2, and the
// resampler's inner loop alike (MOXResample.h); nothing under
// MOX_PIXEL_PORTABLE. Meant to run once on freshly initialised slots: it
// never puts a portable routine back.
void MOXInstallCPUPixelRoutines();

// Whether MOX_PIXEL_PORTABLE keeps every portable routine.
bool MOXPixelPortableOnly();

// A routine as the table holds it, checked against the slot's own type.
template <auto& Slot, class tRoutine>
tMOXAnyRoutine MOXPixelRoutineFor(tRoutine routine)
{
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(Slot)>, tRoutine>,
                  "the routine does not have its slot's arguments");
    return routine ? reinterpret_cast<tMOXAnyRoutine>(routine) : nullptr;
}

} // namespace MOX

// A row of the installation table: the slot, the version's suffix, its
// condition, the features its code needs, and its code without and with AVX2
// (nullptr for none).
#define MOX_PIXEL_VERSION(slot, suffix, condition, needs, routine, routineAVX2)                    \
    ::MOX::tMOXPixelVersion                                                                        \
    {                                                                                              \
        ::MOX::tMOXPixelSlotId::slot, #slot "_" #suffix, ::MOX::tMOXPixelCondition::condition,     \
                needs, ::MOX::MOXPixelRoutineFor<::MOX::slot>(routine),                            \
                ::MOX::MOXPixelRoutineFor<::MOX::slot, decltype(::MOX::slot)>(routineAVX2)         \
    }
