/*
 * Keeps a counted hash table from message name to holder pointer, made by the first
 * ZELMessageMapperAddRef and deleted by the ZELMessageMapperRelease that brings the count to zero.
 * Assigning and reading both go through Find, while the script writer walks the entries from
 * oldest to newest. The table stores bare pointers, so a holder must unregister its name before it
 * goes.
 */
#include "script/runtime/ZELMessageMapper.h"

#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELMessages.h"

namespace ZEL {

namespace {

using tMessageTable = tZELHashTable<tZELString, tZELMessageHolder*, tZELHashFunc<tZELString>, 64>;

// Used on one thread: at start-up, at exit and from scripts.
tMessageTable* gMapper = nullptr;
zel_int gMapperRefCount = 0;

tZELMessageHolder* Find(const zel_char* name)
{
    // Null stands for three cases alike: no table, a null name and a name that is not in the
    // table.
    if (!gMapper || !name) return nullptr;
    tMessageTable::tEntry* e = gMapper->Lookup(tZELString(name));
    return e ? e->GetValue() : nullptr;
}

} // namespace

void ZELMessageMapperAddRef()
{
    // Holders without a name count too, so two holders give a count of 2 and the table goes with
    // the second release.
    if (!gMapper) {
        gMapper = new tMessageTable;
        gMapperRefCount = 1;
    } else {
        ++gMapperRefCount;
    }
}

void ZELMessageMapperRelease()
{
    if (!gMapper) return;
    if (--gMapperRefCount == 0) {
        delete gMapper;
        gMapper = nullptr;
    }
}

void ZELMessageMapperRegister(const zel_char* name, tZELMessageHolder* holder)
{
    if (gMapper) gMapper->Insert(tZELString(name), holder);
}

void ZELMessageMapperUnregister(const zel_char* name)
{
    if (gMapper) gMapper->Delete(tZELString(name));
}

bool ZELMessageMapperAssign(const zel_char* name, const zel_char* text)
{
    tZELMessageHolder* holder = Find(name);
    if (!holder) return false;
    holder->AssignMessage(text);
    return true;
}

tZELString ZELGetMessageMapMessage(const zel_char* name)
{
    tZELMessageHolder* holder = Find(name);
    return holder ? tZELString(holder->GetText()) : tZELString();
}

tZELString ZELMessageMapperCreateScript()
{
    tZELString script;
    if (!gMapper) return script;
    tZELString name, text;
    for (const tMessageTable::tEntry* e = gMapper->GetOldest(); e; e = e->GetNewer()) {
        e->GetKey().EscapeC(name);
        tZELString(e->GetValue()->GetText()).EscapeC(text);
        script += u"\tr(\"";
        script += name;
        script += u"\", \"";
        script += text;
        script += u"\");\r\n";
    }
    return script;
}

} // namespace ZEL
