// The pixel routines: every row-level pixel operation of the engine is called
// through a global function pointer, its slot, named after the routine
// (MOXAlphaBlend(dest, src, len) calls whatever the slot holds). There are 259
// slots, listed with their exported arguments in MOXPixelSlots.inc.
//
// MOXInitPixelRoutines stores the portable version of every routine in its
// slot and builds the shared tables; MOXInstallCPUPixelRoutines then replaces
// some slots by processor versions chosen by the CPU feature word in force
// (MOXPixelInstall.h). Both run once at start-up, before anything draws; from
// then on the slots are only read, so any thread may call any routine on rows
// of its own.
//
// Pixels are 32-bit words: alpha in bits 24-31, red 16-23, green 8-15, blue
// 0-7. Routines take the destination row first and an opacity, where there is
// one, last; they process `len` pixels in place, check none of their
// arguments, and do nothing for a `len` of 0 or less.

#pragma once

#include "pixel/MOXPixelTypes.h"

namespace MOX {

// Defined by the gamma routines.
struct tMOXGLGammaAdjustData;
struct tMOXGLGammaAdjustTempData;

// The slots themselves. An empty slot (nullptr) belongs to a routine family
// that the library does not have yet.
#define MOX_PIXEL_SLOT(pos, name, result, args, text) extern result(*name) args;
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT

// Slot positions by name: tMOXPixelSlotId::MOXAlphaBlend is 0.
enum class tMOXPixelSlotId : int
{
#define MOX_PIXEL_SLOT(pos, name, result, args, text) name = pos,
#include "pixel/MOXPixelSlots.inc"
#undef MOX_PIXEL_SLOT
};

inline constexpr int kMOXPixelSlotCount = 259;
// Position 0 is the function exporter's entry 375.
inline constexpr int kMOXPixelFirstExportEntry = 375;

// Any routine, as the slot list holds it; converted back to the slot's own
// type before it is called.
using tMOXAnyRoutine = void (*)();

// One slot as the slot list describes it.
struct tMOXPixelSlotInfo
{
    int Position;
    const char* Name;
    const char* Result;    // "void", or "zel_int"
    const char* Arguments; // as the exporter writes them: "(zel_uint32 *,zel_int)"
    tMOXAnyRoutine (*Get)();
    void (*Set)(tMOXAnyRoutine routine);
};

// The 259 slots in position order.
extern const tMOXPixelSlotInfo MOXPixelSlotList[kMOXPixelSlotCount];

// Which version a slot holds: "portable", a processor version's name such as
// "MOXAlphaBlend_mmx", or nullptr while the slot is empty.
const char* MOXPixelSlotVersion(tMOXPixelSlotId slot);
void MOXSetPixelSlotVersion(tMOXPixelSlotId slot, const char* version);

// Portable versions into every slot whose family exists, then the tables.
void MOXInitPixelRoutines();
// Nothing: the tables are static and the slots keep their routines.
void MOXUninitPixelRoutines();

} // namespace MOX
