/*
 * Maps words to token codes in a reference-counted table shared by the process. The first AddRef
 * must come before registration and lookup, which otherwise find no table. The pointer, count and
 * filled flag are plain globals, so calls must not overlap.
 */
#include "script/compiler/ZELReservedWords.h"

#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELCustomObject.h"

namespace ZEL {

namespace {

tZELCustomObject* gTable = nullptr;
zel_int gRefCount = 0;
bool gFilled = false;

} // namespace

void ZELReservedWordsAddRef()
{
    if (gRefCount == 0) {
        gTable = new tZELCustomObject(3);
        gFilled = false;
    }
    ++gRefCount;
}

void ZELReservedWordsRelease()
{
    if (gRefCount == 0) return;
    if (--gRefCount == 0) {
        // The global is cleared first, so a lookup made while the table is being released finds
        // none.
        tZELCustomObject* table = gTable;
        gTable = nullptr;
        table->Release();
    }
}

void ZELAddReservedWord(const zel_char* word, zel_int token)
{
    if (!gTable) return;
    const tZELVariant value(token);
    gTable->SetMember(ZEL_F_CREATE, word, nullptr, &value, gTable);
}

void ZELRegisterReservedWords()
{
    if (!gTable || gFilled) return;
    // Operators and node types are skipped: "++" (299) is passed over, "new" is stored with 300.
    for (zel_int token = ZEL_T_FIRST; token <= ZEL_T_LAST; ++token)
        if (ZELGetTokenKind(token) == tZELTokenKind::WORD)
            ZELAddReservedWord(ZELGetTokenText(token), token);
    gFilled = true;
}

zel_int ZELFindReservedWord(const zel_char* word)
{
    return gTable ? gTable->FindIntegerMember(word, nullptr) : -1;
}

} // namespace ZEL
