// Local names and the local-file functions that other subsystems and plug-ins
// use. A local name is the file system's own name for a file in the Windows
// form: a drive letter and a colon, or two backslashes and a server, with
// backslashes between the parts ("c:\game\data.xp3", "\\srv\share\a.txt").
// Unless a comment says otherwise, these take local names, not storage names.

#pragma once

#include "core/base/MOXFile.h"
#include "script/runtime/ZELString.h"

namespace MOX {

// A local name as a "file:" storage name, in place; the first step of
// normalising any storage name. "C:\Game\a.txt" becomes
// "file://./C\Game\a.txt" (no delimiter is added: "c:a.txt" becomes
// "file://./ca.txt"); "\\srv\s\a" becomes "file:\\srv\s\a". Any other name is
// left alone.
void MOXLocalNameToStorageName(ZEL::tZELString& name);

// A new name in the system's temporary folder, "plvn_", twelve random
// hexadecimal digits, "_", a running number, "_" and the process id. The
// file is not made.
ZEL::tZELString MOXGetTemporaryName();
// The program's folder as a normalised storage name ending with '/'.
ZEL::tZELString MOXGetAppPath();

bool MOXCheckExistentLocalFile(const ZEL::tZELString& name);
bool MOXCheckExistentLocalFolder(const ZEL::tZELString& name);
// Makes the folder and every missing parent; true when they all exist
// afterwards (an empty name and a bare drive included).
bool MOXCreateFolders(const ZEL::tZELString& name);
[[nodiscard]] bool MOXDeleteLocalFile(const ZEL::tZELString& name);
// The folder must be empty.
[[nodiscard]] bool MOXRemoveLocalFolder(const ZEL::tZELString& name);
// Up to and with the last '/', '\' or ':'; empty when there is none.
ZEL::tZELString MOXExtractLocalPath(const ZEL::tZELString& name);

// The upper-case letter of the first optical drive, from A to Z, whose volume
// label equals the label ignoring case; empty when none does.
ZEL::tZELString MOXSearchCD(const ZEL::tZELString& label,
                            iMOXDriveProbe& drives = MOXGetSystemDriveProbe());

} // namespace MOX
