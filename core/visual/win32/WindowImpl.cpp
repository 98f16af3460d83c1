/*
 * Carries out calls on a window, from scripts or the engine, by passing them to the form held in
 * Form. Construct makes that form once the base class has succeeded; Invalidate or the destructor
 * takes it out of Form and releases it. Without a form, setters do nothing and getters answer a
 * default or the base class's value. Members barred in full screen check that before they look for
 * the form. Cursors are loaded once per path into a shared table, and MOXInstallWindowForms plugs
 * the window factory, cursor loader and drawing hooks into the program.
 */
#include "core/visual/win32/WindowImpl.h"

#include "core/base/EventIntf.h"
#include "core/base/MOXLocalTempStorageHolder.h"
#include "core/base/MOXOverrideRecord.h"
#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXWindowList.h"
#include "core/base/win32/MOXWideText.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/LayerSeams.h"
#include "core/visual/MOXBitmap.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXGlyphCache.h"
#include "core/visual/win32/MOXDrawersWin32.h"
#include "core/visual/win32/MOXGdiGlyphSource.h"
#include "core/visual/win32/MOXMaskRegion.h"
#include "core/visual/win32/WindowFormUnit.h"
#include "forms/win32/MOXApplication.h"

#include <utility>

namespace MOX {

using ZEL::tZELString;
using ZEL::tZELVariant;

namespace {

// Never destroyed: the numbers outlive the windows that use them.
tMOXCursorTable& CursorTable()
{
    // Made on first use, so it does not depend on the order in which static objects are
    // initialised.
    static auto* table = new tMOXCursorTable;
    return *table;
}

} // namespace

tZELNI_Window::tZELNI_Window() = default;

tZELNI_Window::~tZELNI_Window()
{
    // Form is emptied before the release, so code called back meanwhile meets null, and a window
    // that was already invalidated does not release its form twice.
    if (TMOXWindowForm* form = std::exchange(Form, nullptr)) form->ReleaseByWindow();
}

zel_int tZELNI_Window::Construct(zel_int numparams, tZELVariant** params,
                                 ZEL::iZELDispatch2* objthis)
{
    const zel_int result = tZELNI_BaseWindow::Construct(numparams, params, objthis);
    // A negative result is a failure and is passed on before a form exists. Any other result
    // becomes ZEL_R_OK below.
    if (result < 0) return result;
    // Form is still null while the form's constructor runs, so a call that comes back to this
    // window during it finds no form.
    Form = new TMOXWindowForm(this);
    return ZEL::ZEL_R_OK;
}

void tZELNI_Window::Invalidate()
{
    // An exception from the base class is kept until the form has been released, then thrown on.
    // Without this a failing script handler would leave the form on screen with a window that is
    // already invalid.
    std::exception_ptr pending;
    try {
        tZELNI_BaseWindow::Invalidate();
    } catch (...) {
        pending = std::current_exception();
    }
    if (TMOXWindowForm* form = std::exchange(Form, nullptr)) form->ReleaseByWindow();
    if (pending) std::rethrow_exception(pending);
}

bool tZELNI_Window::InFullScreen() const
{
    return Form && Form->IsFullScreen();
}

void tZELNI_Window::RefuseProperty() const
{
    // A window without a form does not count as full screen, so this does not throw for it and the
    // caller's own test for the form decides.
    if (InFullScreen()) MOXThrowExceptionMessage(MOXInvalidPropertyInFullScreen);
}

void tZELNI_Window::RefuseMethod() const
{
    if (InFullScreen()) MOXThrowExceptionMessage(MOXInvalidMethodInFullScreen);
}

bool tZELNI_Window::IsActiveWindow()
{
    return Form && Form->IsForeground();
}

void tZELNI_Window::OnDrawDeviceChanged()
{
    if (Form) Form->ResetDrawDevice();
}

bool tZELNI_Window::CanFireEvents()
{
    // All three must hold: a form, shown, and accepting input. The order matters, as the later
    // tests use the form.
    return Form && Form->GetVisible() && Form->IsInputEnabled();
}

tMOXImeMode tZELNI_Window::GetImeMode()
{
    return Form ? Form->GetDefaultImeMode() : imDisable;
}

void tZELNI_Window::Tick()
{
    if (Form) Form->Tick();
}

void tZELNI_Window::PostClose()
{
    if (Form) Form->PostClose();
}

// ----- the members of Window

void tZELNI_Window::Close()
{
    if (Form) Form->CloseByScript();
}

void tZELNI_Window::BeginMove()
{
    RefuseMethod();
    if (Form) Form->BeginMove();
}

void tZELNI_Window::BringToFront()
{
    if (Form) Form->BringToFront();
}

void tZELNI_Window::UpdateWindow()
{
    if (Form) Form->UpdateWindow();
}

void tZELNI_Window::ShowModal()
{
    RefuseMethod();
    if (!Form) return;
    // Input queued before the call is dropped, so that the modal loop does not start by delivering
    // old events.
    MOXClearAllWindowInputEvents();
    Form->ShowWindowModal();
}

void tZELNI_Window::SetMaskRegion(zel_int threshold)
{
    if (!Form) return;
    iMOXDrawDevice* device = GetDrawDevice();
    // A missing draw device and a missing primary layer give the script the same error. Without a
    // form the method has already returned, so neither is reported then.
    if (!device) MOXThrowExceptionMessage(MOXWindowHasNoLayer);
    tZELNI_BaseLayer* layer = device->GetPrimaryLayer();
    if (!layer) MOXThrowExceptionMessage(MOXWindowHasNoLayer);
    Form->SetMaskRegion(MOXCreateMaskRegion(*layer, static_cast<zel_uint32>(threshold)));
}

void tZELNI_Window::RemoveMaskRegion()
{
    if (Form) Form->RemoveMaskRegion();
}

void tZELNI_Window::SetSize(zel_int w, zel_int h)
{
    RefuseProperty();
    if (!Form) return;
    // The rectangle holds edges, while SetBounds takes a corner and a size. The corner is passed
    // back unchanged, so the window grows or shrinks to the right and downwards.
    const RECT r = Form->GetBoundsRect();
    Form->SetBounds(r.left, r.top, w, h);
}

void tZELNI_Window::SetMinSize(zel_int w, zel_int h)
{
    RefuseProperty();
    if (!Form) return;
    // Works on a copy of all the limits and sets it back whole, so that the maximum size stays as
    // it was. SetMaxSize does the same for the minimum.
    TMOXForm::TMOXSizeConstraints c = Form->GetConstraints();
    c.MinWidth = w;
    c.MinHeight = h;
    Form->SetConstraints(c);
}

void tZELNI_Window::SetMaxSize(zel_int w, zel_int h)
{
    RefuseProperty();
    if (!Form) return;
    TMOXForm::TMOXSizeConstraints c = Form->GetConstraints();
    c.MaxWidth = w;
    c.MaxHeight = h;
    Form->SetConstraints(c);
}

void tZELNI_Window::SetPos(zel_int left, zel_int top)
{
    RefuseProperty();
    if (!Form) return;
    const RECT r = Form->GetBoundsRect();
    // The size is worked out from the edges so that the move keeps it: left 100 and right 423 give
    // a width of 323.
    Form->SetBounds(left, top, r.right - r.left, r.bottom - r.top);
}

void tZELNI_Window::SetLayerPos(zel_int left, zel_int top)
{
    if (Form) Form->SetLayerPos(left, top);
}

void tZELNI_Window::SetInnerSize(zel_int w, zel_int h)
{
    RefuseProperty();
    if (Form) Form->SetInnerSize(w, h);
}

void tZELNI_Window::SetZoom(zel_int numer, zel_int denom)
{
    // The true marks the zoom as the script's, which makes the form store it.
    if (Form) Form->SetZoom(numer, denom, true);
}

void tZELNI_Window::HideMouseCursor()
{
    if (Form) Form->HideMouseCursor();
}

void tZELNI_Window::AnswerCloseQuery(bool canClose)
{
    if (Form) Form->AnswerCloseQuery(canClose);
}

tZELString tZELNI_Window::GetCaption()
{
    return Form ? Form->GetCaption() : tZELString();
}

void tZELNI_Window::SetCaption(const tZELString& caption)
{
    if (Form) Form->SetCaption(caption);
}

zel_int tZELNI_Window::GetValue(tMOXWindowValue which)
{
    if (!Form) return tZELNI_BaseWindow::GetValue(which);
    const RECT r = Form->GetBoundsRect();
    const TMOXForm::TMOXSizeConstraints& c = Form->GetConstraints();
    switch (which) {
    case tMOXWindowValue::Width: return r.right - r.left;
    case tMOXWindowValue::Height: return r.bottom - r.top;
    case tMOXWindowValue::MinWidth: return c.MinWidth;
    case tMOXWindowValue::MinHeight: return c.MinHeight;
    case tMOXWindowValue::MaxWidth: return c.MaxWidth;
    case tMOXWindowValue::MaxHeight: return c.MaxHeight;
    case tMOXWindowValue::Left: return r.left;
    case tMOXWindowValue::Top: return r.top;
    case tMOXWindowValue::LayerLeft: return Form->GetLayerLeft();
    case tMOXWindowValue::LayerTop: return Form->GetLayerTop();
    case tMOXWindowValue::InnerWidth: return Form->GetInnerWidth();
    case tMOXWindowValue::InnerHeight: return Form->GetInnerHeight();
    case tMOXWindowValue::ZoomNumer: return Form->GetZoomNumer();
    case tMOXWindowValue::ZoomDenom: return Form->GetZoomDenom();
    case tMOXWindowValue::BorderStyle: return Form->GetBorderStyle();
    case tMOXWindowValue::MouseCursorState: return Form->GetMouseCursorState();
    }
    // Reached when the value matches none of the cases.
    return 0;
}

void tZELNI_Window::SetValue(tMOXWindowValue which, zel_int value)
{
    // The layer position, the zoom and the cursor state may change in full screen. Everything else
    // goes through the refusal, so a new value is barred there unless it is added to this list.
    switch (which) {
    case tMOXWindowValue::LayerLeft:
    case tMOXWindowValue::LayerTop:
    case tMOXWindowValue::ZoomNumer:
    case tMOXWindowValue::ZoomDenom:
    case tMOXWindowValue::MouseCursorState: break;
    default: RefuseProperty(); break;
    }
    if (!Form) return;
    // Bounds and limits are read afresh on each call, so that a case can replace one number and
    // hand the others back as they are.
    const RECT r = Form->GetBoundsRect();
    TMOXForm::TMOXSizeConstraints c = Form->GetConstraints();
    switch (which) {
    case tMOXWindowValue::Width: Form->SetBounds(r.left, r.top, value, r.bottom - r.top); break;
    case tMOXWindowValue::Height: Form->SetBounds(r.left, r.top, r.right - r.left, value); break;
    case tMOXWindowValue::Left:
        Form->SetBounds(value, r.top, r.right - r.left, r.bottom - r.top);
        break;
    case tMOXWindowValue::Top:
        Form->SetBounds(r.left, value, r.right - r.left, r.bottom - r.top);
        break;
    case tMOXWindowValue::MinWidth:
        c.MinWidth = value;
        Form->SetConstraints(c);
        break;
    case tMOXWindowValue::MinHeight:
        c.MinHeight = value;
        Form->SetConstraints(c);
        break;
    case tMOXWindowValue::MaxWidth:
        c.MaxWidth = value;
        Form->SetConstraints(c);
        break;
    case tMOXWindowValue::MaxHeight:
        c.MaxHeight = value;
        Form->SetConstraints(c);
        break;
    case tMOXWindowValue::LayerLeft: Form->SetLayerLeft(value); break;
    case tMOXWindowValue::LayerTop: Form->SetLayerTop(value); break;
    case tMOXWindowValue::InnerWidth: Form->SetInnerWidth(value); break;
    case tMOXWindowValue::InnerHeight: Form->SetInnerHeight(value); break;
    // Each zoom term is applied at once with the other's current value. Going from 1/1 to 3/2 in
    // two steps passes through 3/1, whereas SetZoom sets both together.
    case tMOXWindowValue::ZoomNumer: Form->SetZoom(value, Form->GetZoomDenom(), true); break;
    case tMOXWindowValue::ZoomDenom: Form->SetZoom(Form->GetZoomNumer(), value, true); break;
    case tMOXWindowValue::BorderStyle: Form->SetWindowBorderStyle(value); break;
    case tMOXWindowValue::MouseCursorState:
        Form->SetMouseCursorState(static_cast<tMOXMouseCursorState>(value));
        break;
    }
}

bool tZELNI_Window::GetFlag(tMOXWindowFlag which)
{
    if (!Form) return tZELNI_BaseWindow::GetFlag(which);
    switch (which) {
    case tMOXWindowFlag::Visible: return Form->GetVisible();
    case tMOXWindowFlag::Focusable: return Form->GetFocusable();
    case tMOXWindowFlag::InnerSunken: return Form->GetInnerSunken();
    case tMOXWindowFlag::StayOnTop: return Form->GetStayOnTop();
    case tMOXWindowFlag::ShowScrollBars: return Form->GetShowScrollBars();
    case tMOXWindowFlag::FullScreen: return Form->IsFullScreen();
    case tMOXWindowFlag::UseMouseKey: return Form->GetUseMouseKey();
    case tMOXWindowFlag::TrapKey: return Form->GetTrapKey();
    // Flags that the form does not keep are answered by the base class.
    default: return tZELNI_BaseWindow::GetFlag(which);
    }
}

void tZELNI_Window::SetFlag(tMOXWindowFlag which, bool value)
{
    // Just these two flags are barred in full screen; the others may be set at any time.
    if (which == tMOXWindowFlag::Visible || which == tMOXWindowFlag::InnerSunken) RefuseProperty();
    if (!Form) return;
    switch (which) {
    case tMOXWindowFlag::Visible: Form->SetVisibleFromScript(value); break;
    case tMOXWindowFlag::Focusable: Form->SetFocusable(value); break;
    case tMOXWindowFlag::InnerSunken: Form->SetInnerSunken(value); break;
    case tMOXWindowFlag::StayOnTop: Form->SetWindowStayOnTop(value); break;
    case tMOXWindowFlag::ShowScrollBars: Form->SetShowScrollBars(value); break;
    case tMOXWindowFlag::FullScreen: Form->SetFullScreenMode(value); break;
    case tMOXWindowFlag::UseMouseKey: Form->SetUseMouseKey(value); break;
    case tMOXWindowFlag::TrapKey: Form->SetTrapKey(value); break;
    default: break;
    }
}

zel_int64 tZELNI_Window::GetWindowHandle()
{
    // Widened through the signed pointer-sized type, so a 32-bit handle with its top bit set comes
    // out negative. Narrowing it back to pointer size gives the same handle.
    return Form ? static_cast<zel_int64>(reinterpret_cast<intptr_t>(Form->GetWindowHandle())) : 0;
}

namespace {

// The names of the members of postInputEvent's parameters, made once.
const tZELString& KeyName()
{
    // Kept for the life of the process and never deleted, so the reference stays valid even during
    // shutdown.
    static const tZELString* name = new tZELString(u"key");
    return *name;
}

const tZELString& ShiftName()
{
    static const tZELString* name = new tZELString(u"shift");
    return *name;
}

// A member of the parameters object as an integer; false when it has none.
bool ReadParameter(ZEL::iZELDispatch2* params, const tZELString& name, zel_int64& value)
{
    tZELVariant v;
    // A negative result means that the member could not be read. The caller's value is then left
    // as it was.
    if (params->GetMember(ZEL::ZEL_F_EXISTING_ONLY, name.c_str(), name.GetHint(), &v, params) < 0)
        return false;
    value = v.AsInteger();
    return true;
}

} // namespace

void tZELNI_Window::PostInputEvent(const tZELString& name, ZEL::iZELDispatch2* params)
{
    // Comes before the checks of the name and parameters, so a window without a form ignores even
    // an unknown event name.
    if (!Form) return;
    enum
    {
        kDown,
        kUp,
        kPress,
    } kind;
    // The names are compared as written, case included.
    if (name == u"onKeyDown")
        kind = kDown;
    else if (name == u"onKeyUp")
        kind = kUp;
    else if (name == u"onKeyPress")
        kind = kPress;
    else
        MOXThrowExceptionMessage(MOXSpecifiedEventNameIsUnknown, name);
    // Checked before the first read, as ReadParameter calls straight through this pointer.
    if (!params) MOXThrowExceptionMessage(MOXSpecifiedEventNeedsParameter, name);
    zel_int64 key = 0, shift = 0;
    if (!ReadParameter(params, KeyName(), key))
        MOXThrowExceptionMessage(MOXSpecifiedEventNeedsParameter2, name, KeyName());
    // A key press carries a character and needs no shift, so a missing one is an error for key
    // down and key up alone. For a press, shift stays 0 and goes unused.
    if (kind != kPress && !ReadParameter(params, ShiftName(), shift))
        MOXThrowExceptionMessage(MOXSpecifiedEventNeedsParameter2, name, ShiftName());
    // The same way as the keyboard's keys.
    switch (kind) {
    case kDown:
        // The key is cut to 16 bits, as WndProc does with the keyboard's: 0x10041 becomes 0x41.
        // The shift bits are passed as the script gave them.
        Form->HandleKeyDown(static_cast<zel_uint32>(key) & 0xFFFF, static_cast<zel_uint32>(shift));
        break;
    case kUp:
        // This entry takes the class library's shift set, so the script's bits are converted
        // first.
        Form->FormKeyUp(static_cast<zel_uint32>(key) & 0xFFFF,
                        MOXShiftStateToVCL(static_cast<zel_uint32>(shift)));
        break;
    // The form takes one byte here, so higher bits are lost: 0x141 arrives as 0x41.
    case kPress: Form->FormKeyPress(static_cast<char>(key & 0xFF)); break;
    }
}

void tZELNI_Window::RegisterMessageReceiver(zel_int mode, zel_int64 procedure, zel_int64 userdata)
{
    if (!Form) return;
    // Addresses as scripts pass them: pointer-sized, 32 bits in the i686
    // program.
    Form->RegisterMessageReceiver(
            mode, reinterpret_cast<tMOXWindowMessageReceiver>(static_cast<intptr_t>(procedure)),
            reinterpret_cast<void*>(static_cast<intptr_t>(userdata)));
}

// ----- iMOXWindow

void tZELNI_Window::NotifySrcResize()
{
    tZELNI_BaseWindow::NotifySrcResize();
    // Stay 0 when there is no draw device, which gives the form an empty layer of 0 x 0.
    zel_int32 w = 0, h = 0;
    if (iMOXDrawDevice* device = GetDrawDevice()) device->GetSrcSize(w, h);
    if (Form) Form->SetLayerSize(w, h);
}

void tZELNI_Window::SetDefaultMouseCursor()
{
    if (Form) Form->SetDefaultMouseCursor();
}

void tZELNI_Window::SetMouseCursor(zel_int32 cursor)
{
    if (Form) Form->SetMouseCursor(cursor);
}

void tZELNI_Window::GetCursorPos(zel_int32& x, zel_int32& y)
{
    if (Form) Form->GetCursorPos(x, y);
}

void tZELNI_Window::SetCursorPos(zel_int32 x, zel_int32 y)
{
    if (Form) Form->SetCursorPos(x, y);
}

void tZELNI_Window::WindowReleaseCapture()
{
    // Releases whatever mouse capture the calling thread holds, so it needs no form.
    ReleaseCapture();
}

void tZELNI_Window::SetAttentionPoint(tZELNI_BaseLayer* layer, zel_int32 x, zel_int32 y)
{
    if (!Form) return;
    // The composition window writes in the font the layer draws with: the
    // one its image put into the font canvas.
    LOGFONTW font{};
    bool hasFont = false;
    if (layer) {
        // The order counts: the layer's font goes to its image, the image selects it into the font
        // canvas, and the canvas is then asked which font it holds.
        layer->ApplyLayerFont();
        tMOXBaseBitmap* image = layer->GetMainImage();
        tMOXGdiGlyphSource& source = MOXGetGdiGlyphSource();
        // The canvas tells the font just while the GDI source is the one in force. With another
        // source, or a layer without an image, the form gets null and uses a default font.
        if (image && MOXGetGlyphSource() == &source) {
            image->ApplyFont();
            HDC canvas = source.GetFontDC();
            HGDIOBJ current = canvas ? GetCurrentObject(canvas, OBJ_FONT) : nullptr;
            // GetObjectW answers the number of bytes it wrote. Anything but the full size counts
            // as no font, so a half-filled record is not passed on.
            hasFont = current && GetObjectW(current, sizeof font, &font) == sizeof font;
        }
    }
    // The font is a local variable, so the pointer is good for the length of this call and must
    // not be kept by the form.
    Form->SetAttentionPoint(x, y, hasFont ? &font : nullptr);
}

void tZELNI_Window::DisableAttentionPoint()
{
    if (Form) Form->DisableAttentionPoint();
}

void tZELNI_Window::SetImeMode(tMOXImeMode mode)
{
    // Ignored until the form has its draw box; ResetImeMode follows the same rule.
    if (Form && Form->GetDrawBox()) Form->SetImeMode(mode);
}

void tZELNI_Window::ResetImeMode()
{
    if (Form && Form->GetDrawBox()) Form->SetImeMode(Form->GetDefaultImeMode());
}

// ----- cursors

zel_int MOXGetCursorFromStorage(const tZELString& name)
{
    // The table is keyed by the path found, not by the name given, so two names that lead to the
    // same path share one cursor and one number.
    const tZELString path = MOXSearchPlacedPath(name);
    tMOXCursorTable& table = CursorTable();
    if (const auto found = table.Numbers.find(path); found != table.Numbers.end())
        return found->second;
    HCURSOR cursor = nullptr;
    {
        // The holder provides a local file name for the path, which LoadCursorFromFileW needs. The
        // block ends its life as soon as the cursor is loaded.
        const tMOXLocalTempStorageHolder local(path);
        cursor = LoadCursorFromFileW(MOXWide(local.GetLocalName()));
    }
    // Thrown before a number is taken or the path recorded, so a failed load leaves the table
    // unchanged and a later call tries again.
    if (!cursor) MOXThrowExceptionMessage(MOXCannotLoadCursor, path);
    // Counts up first: when the last number is 5, the new cursor gets 6. Numbers are not reused
    // within a table.
    const zel_int number = ++table.LastNumber;
    // The application learns the number before the table does, so a number found in the table has
    // been registered already.
    MOXGetApplication().SetCursor(number, cursor);
    table.Numbers[path] = number;
    return number;
}

tMOXCursorTable MOXExchangeOverrides(tMOXCursorTable table)
{
    // Puts the given table in force and hands back the old one, which the caller can install again
    // later. Numbering then continues from the LastNumber of the table in force.
    return std::exchange(CursorTable(), std::move(table));
}

void MOXGetOverrides(tMOXCursorTable& record)
{
    record = CursorTable();
}

void MOXInstallWindowForms()
{
    MOXEditOverrides<tMOXWindowOverrides>([](tMOXWindowOverrides& window) {
        // The factory makes the bare object. Its form does not exist until Construct has run.
        window.Factory = []() -> tZELNI_BaseWindow* { return new tZELNI_Window; };
        window.CursorLoader = MOXGetCursorFromStorage;
    });
    // The bitmap code reaches the window options through this hook and so needs no direct call
    // into the window form.
    MOXEditOverrides<tMOXBitmapHooks>(
            [](tMOXBitmapHooks& hooks) { hooks.InitWindowOptions = MOXInitWindowOptions; });
    MOXInstallWin32Drawers();
    // Makes the GDI source the one in force, which is the condition SetAttentionPoint checks
    // before it reads a font from the canvas.
    MOXEditOverrides<tMOXFontOverrides>(
            [](tMOXFontOverrides& fonts) { fonts.GlyphSource = &MOXGetGdiGlyphSource(); });
}

} // namespace MOX
