// The platform window: the native instance of a Window object on this
// platform, tZELNI_BaseWindow with the window form it makes, owns and
// drives. Most operations forward to the form; the members that full screen
// forbids are refused first (MOXInvalidPropertyInFullScreen,
// MOXInvalidMethodInFullScreen), and without a form every operation gives
// the base's answer. Cursor files load through MOXGetCursorFromStorage.
//
// MOXInstallWindowForms puts the platform in place: every new Window gets
// this instance, bitmaps read the window options first, layers load cursors
// here, and draw devices draw through DrawDib and GDI.
//
// GUI thread only.

#pragma once

#include "core/visual/BaseWindow.h"

#include <map>

namespace MOX {

class TMOXWindowForm;

class tZELNI_Window final : public tZELNI_BaseWindow
{
public:
    tZELNI_Window();
    ~tZELNI_Window() override;

    zel_int Construct(zel_int numparams, ZEL::tZELVariant** params,
                      ZEL::iZELDispatch2* objthis) override;
    void Invalidate() override;

    TMOXWindowForm* GetForm() const { return Form; }
    // The form lets go of the window before it invalidates the object; the
    // form stays as it is.
    void ForgetForm() { Form = nullptr; }

    bool IsActiveWindow() override;
    void OnDrawDeviceChanged() override;
    bool CanFireEvents() override;
    tMOXImeMode GetImeMode() override;
    void Tick() override;
    void PostClose() override;

    void Close() override;
    void BeginMove() override;
    void BringToFront() override;
    void UpdateWindow() override;
    void ShowModal() override;
    void SetMaskRegion(zel_int threshold) override;
    void RemoveMaskRegion() override;
    void SetSize(zel_int w, zel_int h) override;
    void SetMinSize(zel_int w, zel_int h) override;
    void SetMaxSize(zel_int w, zel_int h) override;
    void SetPos(zel_int left, zel_int top) override;
    void SetLayerPos(zel_int left, zel_int top) override;
    void SetInnerSize(zel_int w, zel_int h) override;
    void SetZoom(zel_int numer, zel_int denom) override;
    void HideMouseCursor() override;
    void AnswerCloseQuery(bool canClose) override;
    ZEL::tZELString GetCaption() override;
    void SetCaption(const ZEL::tZELString& caption) override;
    zel_int GetValue(tMOXWindowValue which) override;
    void SetValue(tMOXWindowValue which, zel_int value) override;
    bool GetFlag(tMOXWindowFlag which) override;
    void SetFlag(tMOXWindowFlag which, bool value) override;
    zel_int64 GetWindowHandle() override;
    void PostInputEvent(const ZEL::tZELString& name, ZEL::iZELDispatch2* params) override;
    void RegisterMessageReceiver(zel_int mode, zel_int64 procedure, zel_int64 userdata) override;

    void NotifySrcResize() override;
    void SetDefaultMouseCursor() override;
    void SetMouseCursor(zel_int32 cursor) override;
    void GetCursorPos(zel_int32& x, zel_int32& y) override;
    void SetCursorPos(zel_int32 x, zel_int32 y) override;
    void WindowReleaseCapture() override;
    void SetAttentionPoint(tZELNI_BaseLayer* layer, zel_int32 x, zel_int32 y) override;
    void DisableAttentionPoint() override;
    void SetImeMode(tMOXImeMode mode) override;
    void ResetImeMode() override;

private:
    bool InFullScreen() const;
    void RefuseProperty() const;
    void RefuseMethod() const;

    TMOXWindowForm* Form = nullptr;
};

// The cursor number of a cursor file: a storage is loaded once and keeps
// its number (from 2 on); an archive member is loaded from a temporary
// copy. Raises MOXCannotFindStorage, MOXCannotLoadCursor.
[[nodiscard]] zel_int MOXGetCursorFromStorage(const ZEL::tZELString& name);
// The cursor numbers given so far: each storage's by its placed path, and
// the last one. Installed whole (tMOXOverrideScope): a test starts from an
// empty table, whose numbers start again from 2, and puts the old one back.
struct tMOXCursorTable
{
    std::map<ZEL::tZELString, zel_int> Numbers;
    zel_int LastNumber = 1;
};
tMOXCursorTable MOXExchangeOverrides(tMOXCursorTable table);
// Sets record to the table in force.
void MOXGetOverrides(tMOXCursorTable& record);

// Puts the Windows side of windows and bitmaps into their records: the
// window factory, the window options, the cursor loader, the drawers and the
// GDI glyph source (start-up, and the tests of windows on the screen).
void MOXInstallWindowForms();

} // namespace MOX
