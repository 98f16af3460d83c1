// Stand-ins for the storage functions that the script manager calls, until
// the storage subsystem provides the real ones under the same names and
// signatures: the placed-path search, the two text
// streams and the Storages class. Behind them lies a small storage in memory
// (storage name -> UTF-16 text) that tests fill and read back, and then the
// registered media (the local file system) for reading. When the
// storage subsystem lands, this header and its source go, and its callers
// include the storage headers instead.

#pragma once

#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELTextStream.h"

namespace MOX {

// The name itself when the memory holds it, else its normalised form when a
// media has it; raises MOXCannotFindStorage with the name otherwise.
ZEL::tZELString MOXSearchPlacedPath(const ZEL::tZELString& name);
// A reader of a stored text, or of a media's text file (UTF-16LE after its
// mark, else narrow text); raises MOXCannotOpenStorage for a missing one.
// The mode string is ignored.
ZEL::iZELTextReadStream* MOXCreateTextStreamForRead(const ZEL::tZELString& name,
                                                    const ZEL::tZELString& modestr);
// A writer whose text replaces the stored one when it is destructed.
ZEL::iZELTextWriteStream* MOXCreateTextStreamForWrite(const ZEL::tZELString& name,
                                                      const ZEL::tZELString& modestr);
// The Storages class object (one reference), without members for now.
ZEL::tZELNativeClass* MOXCreateStoragesClass();

// ----- the storage in memory
void MOXStandInStorageWrite(const ZEL::tZELString& name, const ZEL::tZELString& text);
// False when nothing is stored under the name.
[[nodiscard]] bool MOXStandInStorageRead(const ZEL::tZELString& name, ZEL::tZELString& text);
void MOXStandInStorageClear();

} // namespace MOX
