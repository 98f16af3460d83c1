// Stand-ins for the text streams and the Storages class that the script
// manager calls, until the storage subsystem provides the real ones under the
// same names and signatures. The text streams sit on the storages themselves:
// a reader takes UTF-16LE text after the mark FF FE, anything else as narrow
// text in the system code page; a writer writes the mark and UTF-16LE text.
// When the real ones land, this header and its source go, and its callers
// include the storage headers instead.

#pragma once

#include "script/runtime/ZELNativeClass.h"
#include "script/runtime/ZELTextStream.h"

namespace MOX {

// A reader of a storage's whole text; raises the storage system's errors.
// The mode string is ignored.
ZEL::iZELTextReadStream* MOXCreateTextStreamForRead(const ZEL::tZELString& name,
                                                    const ZEL::tZELString& modestr);
// A writer that makes or replaces the storage.
ZEL::iZELTextWriteStream* MOXCreateTextStreamForWrite(const ZEL::tZELString& name,
                                                      const ZEL::tZELString& modestr);
// The Storages class object (one reference), without members for now.
ZEL::tZELNativeClass* MOXCreateStoragesClass();

// ----- for tests: a storage's text written and read in one call
void MOXStandInStorageWrite(const ZEL::tZELString& name, const ZEL::tZELString& text);
// False when the storage cannot be read.
[[nodiscard]] bool MOXStandInStorageRead(const ZEL::tZELString& name, ZEL::tZELString& text);

} // namespace MOX
