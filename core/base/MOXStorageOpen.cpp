#include "core/base/MOXStorageOpen.h"

#include "core/base/MOXArchive.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageNames.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"

namespace MOX {

using ZEL::tZELBinaryStream;
using ZEL::tZELString;

namespace {

// Clears the caches when it goes, however the open ends: a write may have
// made or changed a storage even when it failed halfway.
class tCacheClearingScope
{
public:
    explicit tCacheClearingScope(bool active) : Active(active) {}
    ~tCacheClearingScope()
    {
        if (Active) MOXClearStorageCaches();
    }
    tCacheClearingScope(const tCacheClearingScope&) = delete;
    tCacheClearingScope& operator=(const tCacheClearingScope&) = delete;

private:
    bool Active;
};

tZELBinaryStream* Open(const tZELString& name, zel_uint32 flags)
{
    ZEL::tZELCriticalSectionHolder hold(MOXGetStorageLock());
    const zel_uint32 access = flags & MOX_BS_ACCESS_MASK;
    const tCacheClearingScope clearing(access != MOX_BS_READ);

    const tZELString target =
            access == MOX_BS_WRITE ? MOXNormalizeStorageName(name) : MOXGetPlacedPath(name);
    if (target.IsEmpty()) MOXThrowExceptionMessage(MOXCannotOpenStorage, name);

    tZELBinaryStream* stream;
    tZELString archiveName, member;
    if (MOXSplitArchiveMember(target, archiveName, member)) {
        if (access != MOX_BS_READ) MOXThrowExceptionMessage(MOXCannotWriteToArchive);
        const tMOXArchiveHolder archive(MOXGetArchiveCache().Get(archiveName));
        stream = archive->CreateStream(member);
    } else {
        // A cached archive of this file would go on reading the old index.
        if (access != MOX_BS_READ) MOXGetArchiveCache().Forget(target);
        stream = MOXGetStorageMediaManager().Open(target, flags);
    }
    // Callers take the stream as given; an archive's nameless member gives none.
    if (!stream) MOXThrowExceptionMessage(MOXCannotOpenStorage, name);
    return stream;
}

bool HoldsSharp(const tZELString& name)
{
    return MOXView(name).find(u'#') != std::u16string_view::npos;
}

} // namespace

tZELBinaryStream* MOXCreateStream(const tZELString& name, zel_uint32 flags)
{
    try {
        return Open(name, flags);
    } catch (ZEL::eZELError& e) {
        // Passed on as it is, whatever class it is, with the warning added.
        if (HoldsSharp(name))
            e.SetMessage(e.GetMessage() + u"[" +
                         MOXFormatMessage(MOXFilenameContainsSharpWarn, name) + u"]");
        throw;
    } catch (...) {
        if (HoldsSharp(name)) MOXAddLog(MOXFormatMessage(MOXFilenameContainsSharpWarn, name));
        throw;
    }
}

} // namespace MOX
