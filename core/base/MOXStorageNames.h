// Storage names. Every file the engine reads or writes is named by a storage
// name, whose unified form is the media name, "://", the domain and the path:
//
//   file://./c/game/data/bg01.png        a file of the local file system
//   file://server/share/a.txt            one on a network server
//   file://./c/game/data.xp3>image/a.png a member of an archive
//
// The domain "." is the local machine. The path begins with '/' and holds no
// empty and no dot components. An archive member follows its archive's name
// after the archive delimiter (one UTF-16 code unit, '>' unless "-arcdelim"
// names another; MOXGetArchiveDelimiter), in the member-name form; only the
// first delimiter separates archive and member (archives inside archives are
// not supported).
//
// The normaliser that makes this form, the registry of media it dispatches to
// and the current directory are in MOXStorageMediaManager.h; here are the
// small functions on names that need no registry.

#pragma once

#include "script/runtime/ZELString.h"

#include <string_view>

namespace MOX {

// The member-name form, in place: ASCII A-Z in lower case, '\' turned into
// '/', leading '/' removed, runs of '/' made one. A final '/' stays.
void MOXNormalizeMemberName(ZEL::tZELString& name);

// The splitters take any name, normalised or not, and take '/', '\' and the
// archive delimiter as separators.
// The extension with its dot ("a/b.tar.gz" gives ".gz"); empty when the last
// component has no dot.
ZEL::tZELString MOXExtractStorageExt(const ZEL::tZELString& name);
// The last component ("a/b/" gives the empty string).
ZEL::tZELString MOXExtractStorageName(const ZEL::tZELString& name);
// Up to and with the last separator; empty when there is none.
ZEL::tZELString MOXExtractStoragePath(const ZEL::tZELString& name);
// The name without the extension of its last component.
ZEL::tZELString MOXChopStorageExt(const ZEL::tZELString& name);
// The text before the first ':' (all of it when there is none).
ZEL::tZELString MOXExtractMediaName(const ZEL::tZELString& name);
// Whether the name ends with '/', '\' or the archive delimiter, as folders
// and archives given as a current directory or an auto path must.
bool MOXEndsWithPathDelimiter(const ZEL::tZELString& name);

// Reads a string's code units, and makes a string of some.
inline std::u16string_view MOXView(const ZEL::tZELString& s)
{
    return ZEL::ZELView(s);
}
inline ZEL::tZELString MOXString(std::u16string_view units)
{
    return ZEL::tZELString(units.data(), static_cast<int>(units.size()));
}

} // namespace MOX
