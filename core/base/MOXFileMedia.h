// The media "file": storage names that begin with "file://" reach the local
// file system through it. The manager hands it the domain and the path; the
// domain "." is the local machine, whose path begins with the drive letter
// ("./c/data/a.txt" is c:\data\a.txt), and any other domain names a network
// server ("srv/share/a.txt" is \\srv\share\a.txt). Domains and paths are
// folded to lower case (ASCII only), as the file system ignores case.

#pragma once

#include "core/base/MOXAtomicRefCounted.h"
#include "core/base/MOXStorageMedia.h"

namespace MOX {

// Streams and decode threads take and drop references on any thread.
class tMOXFileMedia final : public iMOXStorageMedia, private tMOXAtomicRefCounted<tMOXFileMedia>
{
public:
    void AddRef() override { tMOXAtomicRefCounted::AddRef(); }
    void Release() override { tMOXAtomicRefCounted::Release(); }
    void GetName(ZEL::tZELString& name) override;
    void NormalizeDomainName(ZEL::tZELString& name) override;
    void NormalizePathName(ZEL::tZELString& name) override;
    bool CheckExistentStorage(const ZEL::tZELString& name) override;
    ZEL::tZELBinaryStream* Open(const ZEL::tZELString& name, zel_uint32 flags) override;
    void ListStorages(const ZEL::tZELString& name, iMOXStorageLister* lister) override;
    void GetLocalName(ZEL::tZELString& name) override;

    // The local name in place of the media name; MOXCannotGetLocalName (with
    // the media name) when there is none.
    void GetLocalNameOrThrow(ZEL::tZELString& name);

private:
    friend class tMOXAtomicRefCounted<tMOXFileMedia>;
    ~tMOXFileMedia() = default;
};

} // namespace MOX
