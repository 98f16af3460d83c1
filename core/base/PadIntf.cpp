#include "core/base/PadIntf.h"

#include "core/base/MOXHostUI.h"

#include <memory>

namespace MOX {

using namespace ZEL;

namespace {

class tZELNI_BasePad : public tZELNativeInstance
{};

class tZELNI_Pad final : public tZELNI_BasePad
{
public:
    zel_int Construct(zel_int n, tZELVariant** p, iZELDispatch2* objthis) override
    {
        if (zel_int hr = tZELNI_BasePad::Construct(n, p, objthis); hr < 0) return hr;
        Window.reset(MOXGetHostUI().CreatePadWindow());
        if (!Window) return ZEL_R_NOT_IMPLEMENTED;
        // Scripts' pads run nothing themselves.
        Window->SetExecButtonEnabled(false);
        return ZEL_R_OK;
    }

    void Invalidate() override { Window.reset(); }

    // Null before construction and after invalidation.
    iMOXPadWindow* GetWindow() const { return Window.get(); }

private:
    std::unique_ptr<iMOXPadWindow> Window;
};

class tZELNC_Pad final : public tZELNativeClass
{
public:
    tZELNC_Pad();

    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Pad; }
};

// Runs op on the object's window; a foreign object, or a pad whose window is
// gone, is the native-class crash.
template <typename Op>
zel_int WithWindow(iZELDispatch2* objthis, Op op)
{
    tZELNI_Pad* ni = nullptr;
    if (ZELGetNativeInstance(objthis, tZELNC_Pad::ClassID, ni) < 0 || !ni || !ni->GetWindow())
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
    static zel_int Write(const tZELVariant* v, iZELDispatch2* o)
    {
        return WithWindow(o, [v](tWindow& w) { (w.*Set)(tZELString(*v)); });
    }
};

template <typename T, T (tWindow::*Get)(), void (tWindow::*Set)(T)>
struct tIntegerProperty
{
    static zel_int Read(tZELVariant* r, iZELDispatch2* o)
    {
        return WithWindow(o, [r](tWindow& w) { *r = static_cast<zel_int64>((w.*Get)()); });
    }
    static zel_int Write(const tZELVariant* v, iZELDispatch2* o)
    {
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
        return WithWindow(o, [v](tWindow& w) {
            if (v->AsInteger() != 0)
                w.AddFontStyle(Flag);
            else
                w.RemoveFontStyle(Flag);
        });
    }
};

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

template <typename P>
constexpr auto Accessors()
{
    return std::pair{&P::Read, &P::Write};
}

tZELNC_Pad::tZELNC_Pad() : tZELNativeClass(u"Pad")
{
    if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Pad");
    SetClassID(ClassID);

    RegisterMethod(u"finalize",
                   [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; });
    RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return ZELConstructNativeInstance(ClassID, n, p, o);
    });

    using tBound = tWindow::tBound;
    struct tRow
    {
        const zel_char* Name;
        std::pair<tZELNativeClassPropertyGetCallback, tZELNativeClassPropertySetCallback> Access;
    };
    const tRow properties[] = {
            {u"text", Accessors<tTextProperty<&tWindow::GetText, &tWindow::SetText>>()},
            {u"fileName", Accessors<tTextProperty<&tWindow::GetFileName, &tWindow::SetFileName>>()},
            {u"color", Accessors<tIntegerProperty<zel_uint32, &tWindow::GetEditColor,
                                                  &tWindow::SetEditColor>>()},
            {u"visible", Accessors<tSwitchProperty<&tWindow::GetVisible, &tWindow::SetVisible>>()},
            {u"title", Accessors<tTextProperty<&tWindow::GetCaption, &tWindow::SetCaption>>()},
            {u"fontColor", Accessors<tIntegerProperty<zel_uint32, &tWindow::GetFontColor,
                                                      &tWindow::SetFontColor>>()},
            {u"fontHeight", Accessors<tIntegerProperty<zel_int, &tWindow::GetFontHeight,
                                                       &tWindow::SetFontHeight>>()},
            {u"fontSize",
             Accessors<tIntegerProperty<zel_int, &tWindow::GetFontSize, &tWindow::SetFontSize>>()},
            {u"fontBold", Accessors<tStyleProperty<2>>()},
            {u"fontItalic", Accessors<tStyleProperty<1>>()},
            {u"fontUnderline", Accessors<tStyleProperty<4>>()},
            {u"fontStrikeOut", Accessors<tStyleProperty<8>>()},
            {u"fontFace", Accessors<tTextProperty<&tWindow::GetFontFace, &tWindow::SetFontFace>>()},
            {u"readOnly",
             Accessors<tSwitchProperty<&tWindow::GetReadOnly, &tWindow::SetReadOnly>>()},
            {u"wordWrap",
             Accessors<tSwitchProperty<&tWindow::GetWordWrap, &tWindow::SetWordWrap>>()},
            {u"opacity",
             Accessors<tIntegerProperty<zel_int, &tWindow::GetOpacity, &tWindow::SetOpacity>>()},
            {u"showStatusBar", Accessors<tSwitchProperty<&tWindow::GetStatusBarVisible,
                                                         &tWindow::SetStatusBarVisible>>()},
            {u"showScrollBars", Accessors<tIntegerProperty<zel_int, &tWindow::GetScrollBarsVisible,
                                                           &tWindow::SetScrollBarsVisible>>()},
            {u"statusText",
             Accessors<tTextProperty<&tWindow::GetStatusText, &tWindow::SetStatusText>>()},
            {u"borderStyle", Accessors<tIntegerProperty<zel_int, &tWindow::GetBorderStyle,
                                                        &tWindow::SetBorderStyle>>()},
            {u"width", Accessors<tBoundProperty<tBound::Width>>()},
            {u"height", Accessors<tBoundProperty<tBound::Height>>()},
            {u"top", Accessors<tBoundProperty<tBound::Top>>()},
            {u"left", Accessors<tBoundProperty<tBound::Left>>()},
    };
    for (const tRow& row : properties)
        RegisterProperty(row.Name, row.Access.first, row.Access.second, 0);
}

} // namespace

tZELNativeClass* MOXCreateNativeClass_Pad()
{
    return new tZELNC_Pad;
}

} // namespace MOX
