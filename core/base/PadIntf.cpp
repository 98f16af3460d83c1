/*
 * Gives scripts a Pad class whose properties act on a text window made by the host UI.
 * Constructing the script object creates the window, and from then on a property access goes from
 * its row in kMembers to the Read or Write of a property kind, and through WithWindow to a getter
 * or setter of the window. The class ID in gClassID ties these steps together: the class object
 * registers it, construction stores the instance under it and WithWindow looks the instance up by
 * it, so a class object must exist before the first pad is constructed.
 */
#include "core/base/PadIntf.h"

#include "core/base/MOXHostUI.h"
#include "core/base/MOXMemberTable.h"

#include <memory>

namespace MOX {

using namespace ZEL;

namespace {

class tZELNI_BasePad : public tZELNativeInstance
{};

class tZELNI_Pad final : public tZELNI_BasePad
{
public:
    // The base runs first and its failure is passed on before a window is made. A host that gives
    // no window makes construction fail with ZEL_R_NOT_IMPLEMENTED.
    zel_int Construct(zel_int n, tZELVariant** p, iZELDispatch2* objthis) override
    {
        if (zel_int hr = tZELNI_BasePad::Construct(n, p, objthis); hr < 0) return hr;
        Window.reset(MOXGetHostUI().CreatePadWindow());
        if (!Window) return ZEL_R_NOT_IMPLEMENTED;
        // Scripts' pads run nothing themselves.
        Window->SetExecButtonEnabled(false);
        return ZEL_R_OK;
    }

    // Destroys the window at once, although the instance itself may live on; later property
    // accesses then fail in WithWindow.
    void Invalidate() override { Window.reset(); }

    // Null before construction and after invalidation.
    iMOXPadWindow* GetWindow() const { return Window.get(); }

private:
    std::unique_ptr<iMOXPadWindow> Window;
};

// Negative until the first tZELNC_Pad registers the class; shared by all pads afterwards.
zel_int32 gClassID = -1;

// Runs op on the object's window; a foreign object, or a pad whose window is
// gone, is the native-class crash.
template <typename Op>
zel_int WithWindow(iZELDispatch2* objthis, Op op)
{
    // The tests run in order, so GetWindow is called only on an instance that was found. The
    // result of op is not looked at: once the window is reached, the access counts as successful
    // unless op raises.
    tZELNI_Pad* ni = nullptr;
    if (ZELGetNativeInstance(objthis, gClassID, ni) < 0 || !ni || !ni->GetWindow())
        return ZEL_R_NATIVE_CLASS_CRASH;
    op(*ni->GetWindow());
    return ZEL_R_OK;
}

using tWindow = iMOXPadWindow;

// How each kind of property crosses to scripts.
template <tZELString (tWindow::*Get)(), void (tWindow::*Set)(const tZELString&)>
struct tTextProperty
{
    static zel_int Read(tZELVariant* r, iZELDispatch2* o)
    {
        return WithWindow(o, [r](tWindow& w) { *r = (w.*Get)(); });
    }
    // The value is converted inside the callback, so on a pad without a window the access fails
    // before any conversion is tried. The other kinds with a conversion keep the same order.
    static zel_int Write(const tZELVariant* v, iZELDispatch2* o)
    {
        return WithWindow(o, [v](tWindow& w) { (w.*Set)(tZELString(*v)); });
    }
};

// T is the type the window works with, while scripts see 64-bit integers. An unsigned colour of
// 0xFFFFFFFF thus reads as 4294967295, not -1.
template <typename T, T (tWindow::*Get)(), void (tWindow::*Set)(T)>
struct tIntegerProperty
{
    static zel_int Read(tZELVariant* r, iZELDispatch2* o)
    {
        return WithWindow(o, [r](tWindow& w) { *r = static_cast<zel_int64>((w.*Get)()); });
    }
    static zel_int Write(const tZELVariant* v, iZELDispatch2* o)
    {
        // The cast keeps only the bits that fit T: for a zel_uint32 colour, writing -1 stores
        // 0xFFFFFFFF, and 0x1FF000000 becomes 0xFF000000. No range is checked here.
        return WithWindow(o, [v](tWindow& w) { (w.*Set)(static_cast<T>(v->AsInteger())); });
    }
};

// Booleans read back as 0 and 1 and are written by their truth.
template <bool (tWindow::*Get)(), void (tWindow::*Set)(bool)>
struct tSwitchProperty
{
    static zel_int Read(tZELVariant* r, iZELDispatch2* o)
    {
        return WithWindow(o, [r](tWindow& w) { *r = static_cast<zel_int64>((w.*Get)() ? 1 : 0); });
    }
    static zel_int Write(const tZELVariant* v, iZELDispatch2* o)
    {
        return WithWindow(o, [v](tWindow& w) { (w.*Set)(static_cast<bool>(*v)); });
    }
};

// One font-style flag, written by the value as an integer.
template <zel_int Flag>
struct tStyleProperty
{
    static zel_int Read(tZELVariant* r, iZELDispatch2* o)
    {
        return WithWindow(o,
                          [r](tWindow& w) { *r = static_cast<zel_int64>(w.GetFontStyle(Flag)); });
    }
    static zel_int Write(const tZELVariant* v, iZELDispatch2* o)
    {
        // Works on one flag at a time: through the fontBold row, writing 1 calls AddFontStyle(2)
        // and writing 0 calls RemoveFontStyle(2).
        return WithWindow(o, [v](tWindow& w) {
            if (v->AsInteger() != 0)
                w.AddFontStyle(Flag);
            else
                w.RemoveFontStyle(Flag);
        });
    }
};

// Position and size share one getter and one setter on the window, told apart by the enumerator,
// so a row needs only its tBound value.
template <tWindow::tBound Bound>
struct tBoundProperty
{
    static zel_int Read(tZELVariant* r, iZELDispatch2* o)
    {
        return WithWindow(o, [r](tWindow& w) { *r = static_cast<zel_int64>(w.GetBound(Bound)); });
    }
    static zel_int Write(const tZELVariant* v, iZELDispatch2* o)
    {
        return WithWindow(
                o, [v](tWindow& w) { w.SetBound(Bound, static_cast<zel_int>(v->AsInteger())); });
    }
};

// Has nothing to release: the window belongs to the native instance and goes with Invalidate or
// the instance's destructor.
zel_int Finalize(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    return ZEL_R_OK;
}

zel_int Construct(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    // Must use the same ID as WithWindow, or the properties would not find the instance.
    return ZELConstructNativeInstance(gClassID, n, p, o);
}

// The row of a property whose bodies the kind P gives.
template <typename P>
constexpr tMOXMemberRow Property(const zel_char* name, P)
{
    // The unnamed second parameter is an empty object that only carries the type P, which lets the
    // rows below name their kind as an ordinary argument. Both bodies are passed, so each property
    // made this way can be read and written.
    return MOXProperty(name, P::Read, P::Write);
}

using tBound = tWindow::tBound;

// The strings are the names scripts use, so changing one breaks the scripts that use it. A new
// property needs a row with a fitting kind; the compiler rejects a getter or setter whose
// signature does not match the kind's template parameters.
constexpr tMOXMemberRow kMembers[] = {
        MOXMethod(u"finalize", Finalize),
        MOXConstructor(u"Pad", Construct),
        Property(u"text", tTextProperty<&tWindow::GetText, &tWindow::SetText>{}),
        Property(u"fileName", tTextProperty<&tWindow::GetFileName, &tWindow::SetFileName>{}),
        Property(u"color",
                 tIntegerProperty<zel_uint32, &tWindow::GetEditColor, &tWindow::SetEditColor>{}),
        Property(u"visible", tSwitchProperty<&tWindow::GetVisible, &tWindow::SetVisible>{}),
        Property(u"title", tTextProperty<&tWindow::GetCaption, &tWindow::SetCaption>{}),
        Property(u"fontColor",
                 tIntegerProperty<zel_uint32, &tWindow::GetFontColor, &tWindow::SetFontColor>{}),
        Property(u"fontHeight",
                 tIntegerProperty<zel_int, &tWindow::GetFontHeight, &tWindow::SetFontHeight>{}),
        Property(u"fontSize",
                 tIntegerProperty<zel_int, &tWindow::GetFontSize, &tWindow::SetFontSize>{}),
        Property(u"fontBold", tStyleProperty<2>{}),
        Property(u"fontItalic", tStyleProperty<1>{}),
        Property(u"fontUnderline", tStyleProperty<4>{}),
        Property(u"fontStrikeOut", tStyleProperty<8>{}),
        Property(u"fontFace", tTextProperty<&tWindow::GetFontFace, &tWindow::SetFontFace>{}),
        Property(u"readOnly", tSwitchProperty<&tWindow::GetReadOnly, &tWindow::SetReadOnly>{}),
        Property(u"wordWrap", tSwitchProperty<&tWindow::GetWordWrap, &tWindow::SetWordWrap>{}),
        Property(u"opacity",
                 tIntegerProperty<zel_int, &tWindow::GetOpacity, &tWindow::SetOpacity>{}),
        Property(u"showStatusBar",
                 tSwitchProperty<&tWindow::GetStatusBarVisible, &tWindow::SetStatusBarVisible>{}),
        Property(u"showScrollBars", tIntegerProperty<zel_int, &tWindow::GetScrollBarsVisible,
                                                     &tWindow::SetScrollBarsVisible>{}),
        Property(u"statusText", tTextProperty<&tWindow::GetStatusText, &tWindow::SetStatusText>{}),
        Property(u"borderStyle",
                 tIntegerProperty<zel_int, &tWindow::GetBorderStyle, &tWindow::SetBorderStyle>{}),
        Property(u"width", tBoundProperty<tBound::Width>{}),
        Property(u"height", tBoundProperty<tBound::Height>{}),
        Property(u"top", tBoundProperty<tBound::Top>{}),
        Property(u"left", tBoundProperty<tBound::Left>{}),
};

// The script-side class object: it owns no window and only supplies the members and the instances.
class tZELNC_Pad final : public tZELNativeClass
{
public:
    tZELNC_Pad() : tZELNativeClass(u"Pad")
    {
        // Registered once per process; a second class object reuses the ID, so pads made through
        // either are found by WithWindow.
        if (gClassID < 0) gClassID = ZELRegisterNativeClass(u"Pad");
        SetClassID(gClassID);
        MOXRegisterMembers(*this, kMembers);
    }

protected:
    // Gives an instance without a window yet; tZELNI_Pad::Construct creates it later.
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Pad; }
};

} // namespace

// Makes a new class object on each call and leaves it to the caller.
tZELNativeClass* MOXCreateNativeClass_Pad()
{
    return new tZELNC_Pad;
}

} // namespace MOX
