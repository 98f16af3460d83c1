// The stubs of the exported function table: one entry routine per row of
// core/base/MOXFunctionTable.inc and pixel/MOXPixelSlots.inc, in row order,
// with the calling convention promised to plug-ins (MOX_STDCALL; the object
// first; a result by value built in storage the caller passes before
// everything else; constructors and destructors in place). Engine errors
// pass through them unchanged.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace MOX {

// The stubs' addresses, entry 0 first, kMOXExportedFunctionCount of them.
void* const* MOXGetExportedStubs();

// The program's entry supplies what lives with the window form (the shift
// keys' state, entry 365); until it does, that entry raises
// MOXNotImplemented.
using tMOXShiftKeyStateFunction = zel_uint32 (*)();
void MOXSetShiftKeyStateFunction(tMOXShiftKeyStateFunction function);

} // namespace MOX
