// The display library's object, loaded by name on first need (the program
// runs where the library is missing). Until the display subsystem takes it
// over, only the vertical-blank pacing uses it.

#pragma once

#include <ddraw.h>

namespace MOX {

// The object, or null when the library or the object could not be made.
IDirectDraw* MOXGetDirectDrawObjectNoAddRef();

} // namespace MOX
