// The global string map interns strings: equal texts seen recently share one
// string object, whose hash hint already holds its hash. It is a bounded
// cache, not a complete set: rarely used strings drop out. It has no lock; it
// is used on the thread that runs the script engine.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

inline constexpr zel_uint ZELGlobalStringMapLimit = 5000;

// Creates the map or adds a reference to it.
void ZELGlobalStringMapAddRef();
// Drops a reference; the last one frees the map and its entries.
void ZELGlobalStringMapRelease();
// The interned string equal to s (s itself while no map exists).
tZELString ZELMapGlobalStringMap(const tZELString& s);

} // namespace ZEL
