// The Linux stand-ins name files by UTF-8 paths, take '\' as a folder
// delimiter and a drive letter as the root, so that the Windows paths of the
// portable code work in tests.

#pragma once

#include "script/runtime/ZELString.h"

#include <string>

namespace MOX {

std::string MOXPosixPath(const ZEL::tZELString& path);
// UTF-8 text (as the system gives it) to a string; invalid UTF-8 gives the empty string.
ZEL::tZELString MOXFromPosixText(const char* text);

} // namespace MOX
