// The exported entries that live with the window form, above the unit of the
// stubs: the program links this file and so hands the stubs the form's
// shift-key state (entry 365) before anything runs.

#include "core/plugins/MOXFunctionStubs.h"
#include "core/visual/win32/WindowFormUnit.h"

namespace MOX {

namespace {

const bool gShiftKeyStateInstalled =
        (MOXSetShiftKeyStateFunction([] { return MOXGetCurrentShiftKeyState(); }), true);

} // namespace

} // namespace MOX
