// The window form: the on-screen window of one Window object. Its scroll
// box fills the client area and carries the draw box, a paint box at the
// layer position, of the layer size, both zoomed; the scroll box's window is
// the draw device's target and the draw box's rectangle in it the device's
// destination. The form turns the user's mouse, keys, wheel and dropped
// files, its focus, activation and resizes into queued input events of its
// window (keys may be redirected to a window that traps them, and the mouse
// keys turn cursor keys into pointer moves and Enter into clicks), offers
// its window messages to the receivers that plug-ins register, answers the
// developer shortcuts of its pop-up menu, runs the close protocol in which
// no window closes before its script's onCloseQuery agreed, and shows
// itself modally on the class library's modal loop.
//
// GUI thread only.

#pragma once

#include "core/visual/MOXObjectList.h"
#include "core/visual/win32/WindowImpl.h"
#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXForm.h"
#include "forms/win32/MOXScrollBox.h"

#include <functional>
#include <memory>
#include <string>

namespace MOX {

// The shift bits as scripts and layers see them.
inline constexpr zel_uint32 ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                            ssMiddle = 32, ssDouble = 64;
// The shift bit of an automatic key repeat.
inline constexpr zel_uint32 ssRepeat = 0x80;

// The pad keys that the mouse keys take like the keyboard's.
inline constexpr zel_uint32 VK_PADLEFT = 0x1B5, VK_PADUP = 0x1B6, VK_PADRIGHT = 0x1B7,
                            VK_PADDOWN = 0x1B8, VK_PAD1 = 0x1C0, VK_PAD2 = 0x1C1;

// The form's private messages: 0x402 shows it, 0x403 puts a visible form on
// top (above its z-order too when WParam is not 0), 0x404 brings the
// application to the front with the focus on the form, 0x405 applies the
// IME state. The receivers hear 0x046A when the window handle goes
// (WParam 1 when the form is destroyed) and 0x046B with the new handle
// (LParam) when it is there again.
inline constexpr UINT MOXWindowFormShowMessage = 0x402;
inline constexpr UINT MOXWindowFormTopMessage = 0x403;
inline constexpr UINT MOXWindowFormFocusMessage = 0x404;
inline constexpr UINT MOXWindowFormImeMessage = 0x405;
inline constexpr UINT MOXWindowDetachMessage = 0x046A;
inline constexpr UINT MOXWindowAttachMessage = 0x046B;

// A window message as the receivers see it: in the i686 program every field
// is 32 bits wide, in the x86-64 build the last three are pointer-sized.
struct tMOXWindowMessage
{
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};
// A plug-in's receiver: true when it handled the message (the form then
// leaves it alone).
using tMOXWindowMessageReceiver = bool(WINAPI*)(void* userdata, tMOXWindowMessage* message);
struct tMOXMessageReceiverRecord
{
    tMOXWindowMessageReceiver Procedure;
    void* UserData;
};

// The IME calls of the window forms ("-controlime"), one record that tests
// put in place of the system's: Reset gives the window back its own input
// context, SetMode applies a mode (imDisable takes the context away),
// SetCompositionWindow places the composition window at a client point with
// a font (null: the system's default placement). An empty field is the
// system's call. Installed and restored whole through tMOXOverrideScope.
struct tMOXImeCalls
{
    void (*Reset)(HWND window) = nullptr;
    void (*SetMode)(HWND window, tMOXImeMode mode) = nullptr;
    void (*SetCompositionWindow)(HWND window, const POINT* point, const LOGFONTW* font) = nullptr;
};
// Installs a record and answers the one it replaces.
tMOXImeCalls MOXExchangeOverrides(tMOXImeCalls overrides);
// Sets record to the one in force.
void MOXGetOverrides(tMOXImeCalls& record);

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
// The options in force and whether they were read. Installed whole
// (tMOXOverrideScope): a test that changes the command line installs an
// unread record, so that the next MOXInitWindowOptions reads it, and puts the
// old options back.
struct tMOXWindowOptionsState
{
    tMOXWindowOptions Options;
    bool Read = false;
};
tMOXWindowOptionsState MOXExchangeOverrides(tMOXWindowOptionsState state);
// Sets record to the state in force.
void MOXGetOverrides(tMOXWindowOptionsState& record);

// The class library's mouse button and shift state as scripts see them.
[[nodiscard]] tMOXMouseButton MOXMouseButtonFromVCL(TMOXMouseButton button);
[[nodiscard]] zel_uint32 MOXShiftStateFromVCL(TMOXShiftState shift);
[[nodiscard]] TMOXShiftState MOXShiftStateToVCL(zel_uint32 shift);

// The shift bits held now: Shift, Alt, Ctrl and the three mouse buttons.
[[nodiscard]] zel_uint32 MOXGetCurrentShiftKeyState();

// Every listed window's form, from the last registered to the first, posts
// "onPopupHide" when it is a pop-up window.
void MOXPostPopupHideToAll();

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
    // The IME's attention point in draw-area coordinates with the font its
    // composition window takes (null: a default font); applied at once when
    // this form has the focus.
    void SetAttentionPoint(zel_int x, zel_int y, const LOGFONTW* font);
    void DisableAttentionPoint() { AttentionEnabled = false; }

    // ----- handles
    HWND GetWindowHandle() const;
    HWND GetDrawAreaWindowHandle() const;

    // ----- input
    // Window.useMouseKey and Window.trapKey.
    void SetUseMouseKey(bool use);
    bool GetUseMouseKey() const { return UseMouseKey; }
    void SetTrapKey(bool trap);
    bool GetTrapKey() const { return TrapKey; }
    // One step of the mouse keys: forced directions move at once, else held
    // keys move the cursor once per 45 ms.
    void StepMouseKey(bool left, bool right, bool up, bool down);
    // A pop-up window takes no focus, shows and stays on top.
    bool IsPopupWindow() const;
    void PostPopupHideIfPopup();
    void HandleKeyDown(zel_uint32 key, zel_uint32 shift);
    void HandleKeyUp(zel_uint32 key, zel_uint32 shift);
    void FormKeyDown(zel_uint32 key, TMOXShiftState shift);
    void FormKeyUp(zel_uint32 key, TMOXShiftState shift);
    // One byte of the system code page.
    void FormKeyPress(char byte);
    void Tick();
    void PostClose();
    // The developer and key items of the pop-up menu (never shown; their
    // shortcuts act on the form).
    TMOXPopupMenu& GetDeveloperMenu() { return *DeveloperMenu; }
    bool IsShortCut(tMOXShortCut shortCut) override;

    // ----- plug-ins' message receivers: mode 0 adds a procedure (once),
    // mode 1 removes every record of it; other modes do nothing.
    void RegisterMessageReceiver(zel_int mode, tMOXWindowMessageReceiver procedure, void* userdata);
    // Every receiver in order (one may register or unregister meanwhile);
    // true when any handled the message. False without the window.
    bool DeliverToMessageReceivers(tMOXWindowMessage& message);
    zel_int GetMessageReceiverCount() { return MessageReceivers.GetActualCount(); }

    // ----- the close protocol and modal showing
    void CloseByScript();
    void AnswerCloseQuery(bool canClose);
    // Runs the modal loop until the close is agreed; the form is hidden
    // afterwards.
    void ShowWindowModal();
    bool GetInModal() const { return InModal; }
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
    void CreateDeveloperMenu();
    void TabMenuItemClick();
    void ShitTabMenuItemClick();
    void AltEnterMenuItemClick();
    void UpdateRectDebugMenuItemClick();
    void DumpLayerStructorMenuItemClick();
    // The cursor in the scroll box's client coordinates, when inside it.
    bool CursorInScrollBox(POINT& point) const;
    void MouseKeyPress(TMOXMouseButton button, int x, int y);
    void MouseKeyRelease(TMOXMouseButton button, int x, int y);
    void FormMouseWheel(TMOXShiftState shift, int delta, int x, int y);
    void WMDropFiles(HANDLE drop);
    void CMMouseEnter();
    void CMMouseLeave();
    bool WMSysCommand(WPARAM command);
    void ApplyImeState();
    void ReleaseImeState();
    TMOXWindowForm* FindImeTargetForm();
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
    bool AttentionEnabled = false;
    zel_int AttentionX = 0, AttentionY = 0; // client coordinates
    LOGFONTW AttentionFont{};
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
    tObjectList<tMOXMessageReceiverRecord> MessageReceivers;
    std::unique_ptr<TMOXPopupMenu> DeveloperMenu;
    std::string PendingLeadByte;
    bool TrapKey = false;
    bool TrapKeyArmed = false;
    bool InTrapKeyPerform = false;
    bool UseMouseKey = false;
    zel_int MouseKeyVX = 0, MouseKeyVY = 0;
    zel_uint32 MouseKeyTick = 0;
    bool MouseKeyMoved = false;
    bool MouseKeyLeftDown = false, MouseKeyRightDown = false;

    friend LRESULT MOXRouteTrappedKey(TMOXWindowForm& from, UINT msg, WPARAM wp, LPARAM lp,
                                      bool& handled);
};

// The keyboard message goes to the last registered visible window that
// traps keys, if any (handled then true, also when it was swallowed); its
// result is the message's.
LRESULT MOXRouteTrappedKey(TMOXWindowForm& from, UINT msg, WPARAM wp, LPARAM lp, bool& handled);

} // namespace MOX
