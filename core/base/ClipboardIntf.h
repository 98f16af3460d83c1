// The Clipboard class: the system clipboard as text for scripts. A static
// class: hasFormat(format) and the property asText; `new Clipboard` makes an
// object without native data.

#pragma once

#include "script/runtime/ZELNativeClass.h"

namespace MOX {

ZEL::tZELNativeClass* MOXCreateNativeClass_Clipboard();

} // namespace MOX
