// Opening storages. Every file the engine reads or writes, in a folder or in
// an archive, is opened here by its storage name.
//
// The access mode is the low four bits of the flags (MOX_BS_READ, _WRITE,
// _APPEND, _UPDATE); the whole flags value reaches the media. Writing needs
// only a valid name; reading, appending and updating need a storage that
// exists, where the name says or by its bare name in the auto path
// (MOXPlacedPath.h). Archive members are read only. Opening in any mode but
// reading clears the storage caches, whether it succeeds or not, and drops
// the archive of that file from the archive cache first.
//
// All opens run one at a time under the storage lock, archive indexes read
// included; the stream is then its owner's to use and to delete.

#pragma once

#include "core/base/MOXStorageMedia.h"
#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELString.h"

namespace MOX {

// A new stream, never null; raises MOXCannotOpenStorage (with the name as
// given) when the storage is not found, MOXCannotWriteToArchive for a member
// opened in another mode than reading, or what the media or the archive
// raises. An error for a name holding '#' carries a warning that the
// archive delimiter is no longer '#' at the end of its message (other
// exceptions: the warning goes to the log).
[[nodiscard]] ZEL::tZELBinaryStream* MOXCreateStream(const ZEL::tZELString& name, zel_uint32 flags);

} // namespace MOX
