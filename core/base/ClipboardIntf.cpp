/*
 * Gives scripts the system clipboard through static members, so no object has to be made. The
 * handlers keep no state here: each call goes straight to the clipboard functions and converts
 * between their types and script variants.
 */
#include "core/base/ClipboardIntf.h"

#include "core/base/MOXClipboard.h"
#include "core/base/MOXMemberTable.h"

namespace MOX {

using namespace ZEL;

namespace {

zel_int32 gClassID = -1;

// Serves as both constructor and finalize, since an instance has nothing to set up or release.
zel_int Nothing(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int HasFormat(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    // Checked before p[0] is read.
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    const auto format = static_cast<tMOXClipboardFormat>(p[0]->AsInteger());
    const bool has = MOXClipboardHasFormat(format);
    // r is null when the caller does not want the result.
    if (r) *r = static_cast<zel_int64>(has ? 1 : 0);
    return ZEL_R_OK;
}

zel_int GetAsText(tZELVariant* r, iZELDispatch2*)
{
    tZELString text;
    // Without text the result is cleared, so a script can tell that from an empty string.
    if (MOXClipboardGetText(text))
        *r = text;
    else
        r->Clear();
    return ZEL_R_OK;
}

zel_int SetAsText(const tZELVariant* v, iZELDispatch2*)
{
    MOXClipboardSetText(tZELString(*v));
    return ZEL_R_OK;
}

constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", Nothing),
        MOXConstructor(u"Clipboard", Nothing),
        MOXMethod(u"hasFormat", HasFormat, ZEL_F_STATIC, 1),
        MOXProperty(u"asText", GetAsText, SetAsText, ZEL_F_STATIC),
};

class tZELNC_Clipboard final : public tZELNativeClass
{
public:
    tZELNC_Clipboard() : tZELNativeClass(u"Clipboard")
    {
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"Clipboard");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    // Instances are allowed but carry nothing.
    iZELNativeInstance* CreateNativeInstance() override { return nullptr; }
};

} // namespace

tZELNativeClass* MOXCreateNativeClass_Clipboard()
{
    return new tZELNC_Clipboard;
}

} // namespace MOX
