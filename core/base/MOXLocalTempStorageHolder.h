// A local file name for any storage, for outside interfaces that open only
// real files (fonts, cursors, videos, plug-in modules). A storage that is a
// local file is used where it lies; any other (an archive member, a file of
// another media) is copied into a new folder in the system's temporary
// folder, and file and folder are deleted again when the holder goes. One
// thread at a time.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

class tMOXLocalTempStorageHolder
{
public:
    // Raises the storage system's errors when the storage cannot be copied;
    // a partial copy and its folder are removed first.
    explicit tMOXLocalTempStorageHolder(const ZEL::tZELString& name);
    ~tMOXLocalTempStorageHolder();
    tMOXLocalTempStorageHolder(const tMOXLocalTempStorageHolder&) = delete;
    tMOXLocalTempStorageHolder& operator=(const tMOXLocalTempStorageHolder&) = delete;

    // The local name to open while the holder lives.
    const ZEL::tZELString& GetLocalName() const { return LocalName; }
    // Whether the name is a copy that goes with the holder.
    bool IsTemporary() const { return DeleteFileOnRelease; }

    // The last component of a storage name made fit to be a Windows file
    // name: characters that cannot stand in one, and a final dot or blank,
    // become '_'; a device name ("con", "nul.txt", "com1") gets '_' in front;
    // an empty name becomes "_". The extension stays where it can.
    static ZEL::tZELString MakeLocalFileName(const ZEL::tZELString& bare);

private:
    // Deletes the copy and its folder, as far as they were made.
    void RemoveCopy();

    bool DeleteFileOnRelease = false;
    bool DeleteFolderOnRelease = false;
    ZEL::tZELString LocalName;
    ZEL::tZELString TempFolder;
};

} // namespace MOX
