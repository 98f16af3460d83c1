#include "core/base/ClipboardIntf.h"

#include "core/base/MOXClipboard.h"

namespace MOX {

using namespace ZEL;

namespace {

class tZELNC_Clipboard final : public tZELNativeClass
{
public:
    tZELNC_Clipboard() : tZELNativeClass(u"Clipboard")
    {
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Clipboard");
        SetClassID(ClassID);

        const auto ok = [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) {
            return ZEL_R_OK;
        };
        RegisterMethod(u"finalize", ok);
        RegisterConstructor(ok);
        RegisterMethod(
                u"hasFormat",
                [](tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*) {
                    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
                    const auto format = static_cast<tMOXClipboardFormat>(p[0]->AsInteger());
                    const bool has = MOXClipboardHasFormat(format);
                    if (r) *r = static_cast<zel_int64>(has ? 1 : 0);
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
        RegisterProperty(
                u"asText",
                [](tZELVariant* r, iZELDispatch2*) {
                    tZELString text;
                    if (MOXClipboardGetText(text))
                        *r = text;
                    else
                        r->Clear();
                    return ZEL_R_OK;
                },
                [](const tZELVariant* v, iZELDispatch2*) {
                    MOXClipboardSetText(tZELString(*v));
                    return ZEL_R_OK;
                },
                ZEL_F_STATIC);
    }

    static inline zel_int32 ClassID = -1;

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
