// Without a screen nobody can answer the input dialog: it is cancelled.

#include "core/base/SystemIntf.h"

namespace MOX {

bool MOXInputQuery(const ZEL::tZELString&, const ZEL::tZELString&, ZEL::tZELString&)
{
    return false;
}

} // namespace MOX
