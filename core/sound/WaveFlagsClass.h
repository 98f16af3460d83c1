// The script class "WaveFlags": the 16 loop flags of a wave buffer as
// script properties. Each WaveSoundBuffer makes its flags object at the
// first read of its "flags" property.

#pragma once

#include "script/runtime/ZELTypes.h"

namespace ZEL {
class iZELDispatch2;
}

namespace MOX {

// The WaveFlags class object, made once (the first flags object makes it;
// tests make it before they count objects). It lives until the exit.
void MOXMakeWaveFlagsClass();
// The class object, made if need be (no reference for the caller): scripts
// never reach it by name, the class reference lists its members from it.
ZEL::iZELDispatch2* MOXGetWaveFlagsClass();
// A new WaveFlags object of the WaveSoundBuffer object (one reference, for
// the caller); MOXInternalError when it cannot be made.
ZEL::iZELDispatch2* MOXCreateWaveFlagsObject(ZEL::iZELDispatch2* buffer);
// The flags object no longer reaches its buffer: its flags read 0 and
// writes are ignored (the buffer is being invalidated).
void MOXDetachWaveFlagsObject(ZEL::iZELDispatch2* flags);

} // namespace MOX
