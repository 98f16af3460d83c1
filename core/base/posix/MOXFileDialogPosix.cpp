// The Linux build has no file dialog: nothing is ever chosen.

#include "core/base/MOXFileDialog.h"

namespace MOX {

bool MOXShowFileDialog(const tMOXFileDialogParams&, zel_int&, ZEL::tZELString&)
{
    return false;
}

} // namespace MOX
