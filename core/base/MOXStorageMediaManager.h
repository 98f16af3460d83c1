// The registry of storage media, the current directory and the normaliser of
// storage names (see MOXStorageNames.h for the unified form).
//
// Normalising a name, in this order: a local name becomes a "file:" name
// (MOXLocalNameToStorageName); '\' becomes '/'; an archive member is taken
// aside after the first archive delimiter and put in member-name form; then
// come the media (ASCII letters before ':', folded to lower case; the current
// media when none is given), the domain ("//" up to the next '/'; the media's
// current domain when none is given) and the path (the media's current path
// in front of a relative one, "/" for none). The media rewrites domain and
// path into its canonical form, the member is put back behind the delimiter,
// and dot and empty components are resolved: "." goes, ".." takes the
// component before with it, n dots take n - 1 components, a doubled
// separator becomes the later one. No dot component may climb past the start
// of the path or out of an archive, nor stand right before the delimiter.
//
// Each media keeps its own current domain and path; the current media picks
// the one that names without a media use. A media is found by the name in a
// storage name, which is folded to lower case, so a media registered with
// capitals is reachable only as the current media.
//
// The registry, the current media and the records change only on the GUI
// thread and under the storage lock; readers copy what they need under it.

#pragma once

#include "core/base/MOXStorageMedia.h"
#include "script/runtime/ZELCriticalSection.h"
#include "script/runtime/ZELHashTable.h"

namespace MOX {

class tMOXStorageMediaManager
{
public:
    // A registry key: hashed and compared only up to its first ':', so that a
    // whole storage name finds its media's record.
    class tMediaNameString
    {
    public:
        tMediaNameString(const ZEL::tZELString& text) : Text(text) {}
        bool operator==(const tMediaNameString& other) const;
        const ZEL::tZELString& GetText() const { return Text; }

    private:
        ZEL::tZELString Text;
    };

    struct tHashFunc
    {
        static zel_uint32 Make(const tMediaNameString& key);
    };

    struct tMediaRecord
    {
        ZEL::tZELString CurrentDomain = u".";
        ZEL::tZELString CurrentPath = u"/";
        ZEL::tZELRefHolder<iMOXStorageMedia> Media;
        // Code units of the name the media answered when registered.
        zel_int MediaNameLength = 0;
    };

    // Registers the file media, which the registry then holds alone.
    tMOXStorageMediaManager();
    tMOXStorageMediaManager(const tMOXStorageMediaManager&) = delete;
    tMOXStorageMediaManager& operator=(const tMOXStorageMediaManager&) = delete;

    // Raise plain texts for a name registered twice or not registered.
    void Register(iMOXStorageMedia* media);
    void Unregister(iMOXStorageMedia* media);

    // The unified form of a name (empty for an empty name); the outputs, each
    // optional, receive the media, the domain and the path (the member behind
    // the delimiter included). Raises MOXInvalidPathName with the name as
    // given, MOXUnsupportedMediaName, or what the media raises.
    ZEL::tZELString NormalizeStorageName(const ZEL::tZELString& name,
                                         ZEL::tZELString* media = nullptr,
                                         ZEL::tZELString* domain = nullptr,
                                         ZEL::tZELString* path = nullptr);
    // The name must end with '/', '\' or the archive delimiter.
    void SetCurrentDirectory(const ZEL::tZELString& name);
    // The record of the media named before the first ':' of the name (a copy
    // that holds its own reference); MOXUnsupportedMediaName when none is.
    tMediaRecord FindMedia(const ZEL::tZELString& name);

    // On normalised names: the media gets the part after "media://".
    bool CheckExistentStorage(const ZEL::tZELString& name);
    [[nodiscard]] ZEL::tZELBinaryStream* Open(const ZEL::tZELString& name, zel_uint32 flags);
    void ListStorages(const ZEL::tZELString& name, iMOXStorageLister* lister);
    ZEL::tZELString GetLocalName(const ZEL::tZELString& name);

private:
    // The media and the text it is given.
    tMediaRecord Dispatch(const ZEL::tZELString& name, ZEL::tZELString& rest);

    ZEL::tZELHashTable<tMediaNameString, tMediaRecord, tHashFunc, 16> Records;
    ZEL::tZELString CurrentMedia;
};

// The one lock of the storage system: re-entrant; it serialises every open
// and guards the registry, the current directory and the storage caches.
ZEL::tZELCriticalSection& MOXGetStorageLock();

// The program's registry, made at first use with the file media in it.
tMOXStorageMediaManager& MOXGetStorageMediaManager();

void MOXRegisterStorageMedia(iMOXStorageMedia* media);
void MOXUnregisterStorageMedia(iMOXStorageMedia* media);
ZEL::tZELString MOXNormalizeStorageName(const ZEL::tZELString& name);
void MOXSetCurrentDirectory(const ZEL::tZELString& name);
// On a normalised name: replaces it by its local file-system name; raises
// MOXCannotGetLocalName (with the name) for archive members and media
// without local names.
void MOXGetLocalName(ZEL::tZELString& name);
// The local name of a normalised name, or empty when it has none.
ZEL::tZELString MOXTryGetLocalName(const ZEL::tZELString& name);

} // namespace MOX
