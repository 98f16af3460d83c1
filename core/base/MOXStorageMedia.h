// The storage media: one kind of storage (the local file system, or one that a
// plug-in brings) reached through the registry of storage names. A media
// works on the part of a normalised storage name after its media name and
// "://", that is the domain and the path ("./c/game/a.txt" of
// "file://./c/game/a.txt"). Plug-ins implement the interface, so its
// functions keep their order.

#pragma once

#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELString.h"

#include <vector>

namespace MOX {

// The access mode in the low four bits of the flags of an open.
inline constexpr zel_uint32 MOX_BS_READ = 0;
// Made or emptied.
inline constexpr zel_uint32 MOX_BS_WRITE = 1;
// Made when missing; written at its end.
inline constexpr zel_uint32 MOX_BS_APPEND = 2;
// Read and written; it must exist.
inline constexpr zel_uint32 MOX_BS_UPDATE = 3;
inline constexpr zel_uint32 MOX_BS_ACCESS_MASK = 0x0F;

// Hears the storages of a folder, one name at a time.
class iMOXStorageLister
{
public:
    virtual void Add(const ZEL::tZELString& name) = 0;

protected:
    ~iMOXStorageLister() = default;
};

class iMOXStorageMedia
{
public:
    virtual void AddRef() = 0;
    // The media deletes itself when its last reference goes.
    virtual void Release() = 0;
    // The media's name in lower case, without ':' ("file").
    virtual void GetName(ZEL::tZELString& name) = 0;
    // Rewrite a domain or a path (which begins with '/') in place into the
    // media's canonical form.
    virtual void NormalizeDomainName(ZEL::tZELString& name) = 0;
    virtual void NormalizePathName(ZEL::tZELString& name) = 0;
    virtual bool CheckExistentStorage(const ZEL::tZELString& name) = 0;
    // A new stream that the caller owns; raises when the storage cannot be
    // opened in the mode of the flags' low four bits (MOX_BS_...).
    virtual ZEL::tZELBinaryStream* Open(const ZEL::tZELString& name, zel_uint32 flags) = 0;
    // The lister hears the bare name of every file (not folder) directly
    // inside the folder.
    virtual void ListStorages(const ZEL::tZELString& name, iMOXStorageLister* lister) = 0;
    // Replaces the name in place by its local file-system name, or by the
    // empty string when the storage has none.
    virtual void GetLocalName(ZEL::tZELString& name) = 0;

protected:
    ~iMOXStorageMedia() = default;
};

// The engine's own lister: keeps every name it hears, in order.
class tMOXStorageNameLister : public iMOXStorageLister
{
public:
    void Add(const ZEL::tZELString& name) override { Names.push_back(name); }
    std::vector<ZEL::tZELString> Names;
};

} // namespace MOX
