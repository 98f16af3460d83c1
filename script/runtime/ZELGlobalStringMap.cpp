/*
 * Keeps one counted map behind a file-level pointer: the first added reference creates it with a
 * count of 1, and the release that reaches 0 deletes it. Mapping hashes the text once, finds or
 * inserts it with that hash, and stores the hash in the result's hint.
 */
#include "script/runtime/ZELGlobalStringMap.h"

#include "script/runtime/ZELHashTable.h"

namespace ZEL {

namespace {

class tZELGlobalStringMap
{
public:
    void AddRef() { ++RefCount; }
    // Answers whether the map is still referenced.
    bool Release() { return --RefCount > 0; }

    tZELString Map(const tZELString& s)
    {
        zel_uint32 hash = ZELHashString(s);
        tZELString result = s;
        if (auto* entry = Table.LookupWithHash(s, hash)) {
            Table.MoveToFront(entry);
            result = entry->GetKey();
        } else {
            // With 5000 strings held, a new one pushes out the least recently used.
            Table.InsertWithHash(s, hash, tZELEmptyClass());
        }
        if (zel_uint32* hint = result.GetHint()) *hint = hash;
        return result;
    }

private:
    tZELHashCache<tZELString, tZELEmptyClass, tZELHashFunc<tZELString>, 1024> Table{
            ZELGlobalStringMapLimit};
    zel_int RefCount = 1;
};

tZELGlobalStringMap* gMap = nullptr;

} // namespace

void ZELGlobalStringMapAddRef()
{
    if (gMap)
        gMap->AddRef();
    else
        gMap = new tZELGlobalStringMap;
}

void ZELGlobalStringMapRelease()
{
    if (gMap && !gMap->Release()) {
        tZELGlobalStringMap* map = gMap;
        // Cleared before the delete, so nothing run by the destructor can reach a dying map.
        gMap = nullptr;
        delete map;
    }
}

tZELString ZELMapGlobalStringMap(const tZELString& s)
{
    return gMap ? gMap->Map(s) : s;
}

} // namespace ZEL
