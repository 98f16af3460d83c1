// The Pad class: a script's own text window. Every Pad object owns one pad
// window of the developer tools (an editor, a status bar, a small toolbar),
// made hidden with the object and destroyed when the object is invalidated;
// the class forwards its properties to the window. Closing the window by
// hand only hides it.
//
// The window comes from the host's screen (iMOXHostUI::CreatePadWindow);
// without one, making a Pad fails.

#pragma once

#include "script/runtime/ZELNativeClass.h"

namespace MOX {

// A pad window as the Pad class sees it. Deleting it destroys the window.
class iMOXPadWindow
{
public:
    virtual ~iMOXPadWindow() = default;

    // The editor's text; setting turns every LF not after a CR into CR LF.
    virtual ZEL::tZELString GetText() = 0;
    virtual void SetText(const ZEL::tZELString& text) = 0;
    // The file name of the window's save dialog.
    virtual ZEL::tZELString GetFileName() = 0;
    virtual void SetFileName(const ZEL::tZELString& name) = 0;
    // Editor background and text colour as 0xRRGGBB.
    virtual zel_uint32 GetEditColor() = 0;
    virtual void SetEditColor(zel_uint32 color) = 0;
    virtual zel_uint32 GetFontColor() = 0;
    virtual void SetFontColor(zel_uint32 color) = 0;
    // The absolute font height in pixels (stored as a character height) and
    // size in points.
    virtual zel_int GetFontHeight() = 0;
    virtual void SetFontHeight(zel_int height) = 0;
    virtual zel_int GetFontSize() = 0;
    virtual void SetFontSize(zel_int size) = 0;
    // One style flag: 1 italic, 2 bold, 4 underline, 8 strike-out; any other
    // value acts on bold.
    virtual bool GetFontStyle(zel_int flag) = 0;
    virtual void AddFontStyle(zel_int flag) = 0;
    virtual void RemoveFontStyle(zel_int flag) = 0;
    virtual ZEL::tZELString GetFontFace() = 0;
    virtual void SetFontFace(const ZEL::tZELString& face) = 0;
    virtual bool GetReadOnly() = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual bool GetWordWrap() = 0;
    virtual void SetWordWrap(bool wrap) = 0;
    // Always 255; setting does nothing.
    virtual zel_int GetOpacity() = 0;
    virtual void SetOpacity(zel_int opacity) = 0;
    virtual bool GetStatusBarVisible() = 0;
    virtual void SetStatusBarVisible(bool visible) = 0;
    // 0 none, 1 horizontal, 2 vertical, 3 both.
    virtual zel_int GetScrollBarsVisible() = 0;
    virtual void SetScrollBarsVisible(zel_int bars) = 0;
    // The status bar's second panel.
    virtual ZEL::tZELString GetStatusText() = 0;
    virtual void SetStatusText(const ZEL::tZELString& text) = 0;
    // 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window, 5 sizeable tool
    // window.
    virtual zel_int GetBorderStyle() = 0;
    virtual void SetBorderStyle(zel_int style) = 0;
    virtual void SetExecButtonEnabled(bool enabled) = 0;

    // The window itself.
    virtual bool GetVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual ZEL::tZELString GetCaption() = 0;
    virtual void SetCaption(const ZEL::tZELString& caption) = 0;
    enum class tBound
    {
        Width,
        Height,
        Top,
        Left,
    };
    virtual zel_int GetBound(tBound bound) = 0;
    virtual void SetBound(tBound bound, zel_int value) = 0;
};

ZEL::tZELNativeClass* MOXCreateNativeClass_Pad();

} // namespace MOX
