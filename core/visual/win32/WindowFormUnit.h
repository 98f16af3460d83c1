// The window form: the on-screen window of one Window object. Its scroll
// box fills the client area and carries the draw box, a paint box at the
// layer position, of the layer size, both zoomed; the scroll box's window is
// the draw device's target and the draw box's rectangle in it the device's
// destination. The form turns the user's mouse and keys over the draw box,
// its focus, activation and resizes into queued input events of its window,
// and runs the close protocol in which no window closes before its
// script's onCloseQuery agreed.
//
// GUI thread only.

#pragma once

#include "core/visual/win32/WindowImpl.h"
#include "forms/win32/MOXForm.h"
#include "forms/win32/MOXScrollBox.h"

#include <memory>

namespace MOX {

// The shift bit of an automatic key repeat.
inline constexpr zel_uint32 ssRepeat = 0x80;

// The mouse cursor's states (Window.mouseCursorState).
enum tMOXMouseCursorState : zel_uint8
{
    mcsVisible = 0,
    mcsTempHidden = 1,
    mcsHidden = 2,
};

// Process-wide choices of "-wheel", "-joypad" and "-controlime", read once.
struct tMOXWindowOptions
{
    zel_int WheelMode = 1; // 1 DirectInput, 2 window messages, 0 none
    zel_int PadMode = 1;   // 1 DirectInput, 0 none
    bool ControlIme = true;
};
// Reads the options the first time; later calls do nothing.
void MOXInitWindowOptions();
[[nodiscard]] const tMOXWindowOptions& MOXGetWindowOptions();
// Tests only: the options are read again at the next MOXInitWindowOptions.
void MOXResetWindowOptionsForTest();

// The class library's mouse button and shift state as scripts see them.
[[nodiscard]] tMOXMouseButton MOXMouseButtonFromVCL(TMOXMouseButton button);
[[nodiscard]] zel_uint32 MOXShiftStateFromVCL(TMOXShiftState shift);
[[nodiscard]] TMOXShiftState MOXShiftStateToVCL(zel_uint32 shift);

class TMOXWindowForm final : public TMOXForm
{
public:
    explicit TMOXWindowForm(tZELNI_Window* window);
    ~TMOXWindowForm() override;

    // The window object goes: the form forgets it, hides and goes itself.
    void ReleaseByWindow();

    // ----- the draw box and the draw device
    void CreateDrawBox();
    void ResetDrawDevice();
    void UpdateDestRect();
    void LayoutDrawBox();
    void SetLayerSize(zel_int width, zel_int height);
    void SetLayerLeft(zel_int x);
    void SetLayerTop(zel_int y);
    void SetLayerPos(zel_int x, zel_int y);
    zel_int GetLayerLeft() const { return LayerLeft; }
    zel_int GetLayerTop() const { return LayerTop; }
    // A zoom of the script's (set by script) is stored; both terms must be
    // above 0 (MOXInvalidParam).
    void SetZoom(zel_int numer, zel_int denom, bool byScript);
    zel_int GetZoomNumer() const { return ZoomNumer; }
    zel_int GetZoomDenom() const { return ZoomDenom; }
    // Window.update: the whole draw box is drawn again before it returns.
    void UpdateWindow();
    void ZoomRectangle(zel_int& left, zel_int& top, zel_int& right, zel_int& bottom) const;
    TMOXPaintBox* GetDrawBox() const { return DrawBox; }
    TMOXScrollBox* GetScrollBox() const { return ScrollBox.get(); }

    // ----- the client area
    void SetInnerWidth(zel_int w);
    void SetInnerHeight(zel_int h);
    void SetInnerSize(zel_int w, zel_int h);
    zel_int GetInnerWidth() const;
    zel_int GetInnerHeight() const;
    void SetInnerSunken(bool sunken);
    bool GetInnerSunken() const;
    void SetShowScrollBars(bool show);
    bool GetShowScrollBars() const;

    // ----- styles
    void SetWindowBorderStyle(zel_int style);
    void SetWindowStayOnTop(bool stayOnTop);
    void SetFocusable(bool focusable) { Focusable = focusable; }
    bool GetFocusable() const { return Focusable; }
    void SetVisibleFromScript(bool visible);
    void SetMaskRegion(HRGN region);
    void RemoveMaskRegion();
    void BeginMove();
    void BringToFront();
    bool IsForeground() const;
    bool IsInputEnabled() const;
    // Full screen is not offered yet: switching on leaves the window as it
    // is.
    void SetFullScreenMode(bool on);
    bool IsFullScreen() const { return false; }

    // ----- the mouse cursor
    void SetMouseCursor(zel_int cursor);
    void SetDefaultMouseCursor() { SetMouseCursor(0); }
    void SetMouseCursorState(tMOXMouseCursorState state);
    tMOXMouseCursorState GetMouseCursorState() const { return MouseCursorState; }
    void HideMouseCursor() { SetMouseCursorState(mcsTempHidden); }
    void RestoreMouseCursor();
    void SetCursorForcedVisible(bool visible);
    void GetCursorPos(zel_int32& x, zel_int32& y) const;
    void SetCursorPos(zel_int32 x, zel_int32 y);
    void SetImeMode(tMOXImeMode mode) { ImeMode = mode; }
    tMOXImeMode GetDefaultImeMode() const { return DefaultImeMode; }

    // ----- handles
    HWND GetWindowHandle() const;
    HWND GetDrawAreaWindowHandle() const;

    // ----- input
    void HandleKeyDown(zel_uint32 key, zel_uint32 shift);
    void HandleKeyUp(zel_uint32 key, zel_uint32 shift);
    void FormKeyDown(zel_uint32 key, TMOXShiftState shift);
    void FormKeyUp(zel_uint32 key, TMOXShiftState shift);
    // One byte of the system code page.
    void FormKeyPress(char byte);
    void Tick();
    void PostClose();

    // ----- the close protocol and modal showing
    void CloseByScript();
    void AnswerCloseQuery(bool canClose);
    void ShowWindowModal();
    bool GetClosePending() const { return ClosePending; }

    // The listeners of the window handle (the draw device) let go of it
    // before a style change, and take it again after.
    void NotifyWindowDetach(bool destroying);
    void NotifyWindowAttach();

protected:
    bool FormCloseQuery() override;
    void FormClose(tMOXCloseAction& action) override;
    void OnResize(int clientWidth, int clientHeight) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void DrawBoxMouseDown(TMOXMouseButton button, TMOXShiftState shift, int x, int y);
    void DrawBoxMouseUp(TMOXMouseButton button, TMOXShiftState shift, int x, int y);
    void DrawBoxMouseMove(TMOXShiftState shift, int x, int y);
    void DrawBoxClick();
    void DrawBoxDblClick();
    void DrawBoxPaint(const RECT& clip);
    void ApplyDrawBoxCursor(zel_int cursor);
    void ShowCursorOrNone(bool show);
    void MixTickAndKey(zel_uint32 key, zel_uint32 shift);

    bool InModal = false;
    bool Focusable = true;
    bool TargetPending = true;
    tMOXRect LastDestRect = {0, 0, 0, 0};
    tZELNI_Window* Window;
    zel_int LastDownX = 0, LastDownY = 0;
    std::unique_ptr<TMOXScrollBox> ScrollBox;
    TMOXPaintBox* DrawBox = nullptr;
    zel_int InnerWidth = 0, InnerHeight = 0;
    tMOXImeMode ImeMode = imDisable;
    bool InMenuLoop = false;
    bool KeyRepeat = false;
    tMOXImeMode DefaultImeMode = imDisable;
    zel_int LastMouseX = 0, LastMouseY = 0;
    tMOXMouseCursorState MouseCursorState = mcsVisible;
    bool CursorForcedVisible = false;
    zel_int CurrentCursor = 0;
    zel_int HiddenCursorX = -1, HiddenCursorY = -1;
    zel_int LayerLeft = 0, LayerTop = 0, LayerWidth = 0, LayerHeight = 0;
    zel_int ZoomDenom = 1, ZoomNumer = 1, ActualZoomDenom = 1, ActualZoomNumer = 1;
    bool ClosePending = false;
    bool ProgramClosing = false;
    bool CloseAnswer = false;
    zel_uint32 LastRecheckTick = 0;
};

} // namespace MOX
