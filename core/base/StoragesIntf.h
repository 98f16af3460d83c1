// The Storages class: how scripts reach the storage system. Every member is
// a static method that forwards to a storage function: the auto path, name
// normalisation and the placed-path search, existence tests, the
// name-splitting functions, local names, the search for a CD-ROM by its
// label and the file dialog. The class makes no instances.
//
// A member that computes a value does so only when the caller takes the
// result: called as a statement it does nothing and raises nothing. Every
// member with an argument answers the bad-parameter-count code without one.

#pragma once

#include "script/runtime/ZELNativeClass.h"

namespace MOX {

// The class object, with one reference for the caller.
ZEL::tZELNativeClass* MOXCreateStoragesClass();

} // namespace MOX
