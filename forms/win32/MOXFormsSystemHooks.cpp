/*
 * Fits a pad form to the window interface of the Pad class and gives the sound output the
 * application's window. The wrapper makes its form in the constructor, forwards nearly every call
 * to it and deletes it in the destructor. Place and size are the exception: they go straight to
 * Windows as outer bounds in screen coordinates.
 */
#include "forms/win32/MOXFormsSystemHooks.h"

#include "core/base/MOXOverrideRecord.h"
#include "core/base/PadIntf.h"
#include "core/sound/MOXWavePlatform.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFontSelectForm.h"
#include "forms/win32/MOXPadForm.h"

namespace MOX {

using ZEL::tZELString;

namespace {

// A Pad object's window: a plain pad form, which the object alone frees.
class tMOXPadFormWindow final : public iMOXPadWindow
{
public:
    // Unlike the error pad of OpenErrorPad, this form is not told to free itself on closing: the
    // destructor deletes it, and Form would dangle if the form went first.
    tMOXPadFormWindow() : Form(new TMOXPadForm(false)) {}
    ~tMOXPadFormWindow() override
    {
        // An application that has ended took its forms with it.
        if (MOXApplicationExists()) delete Form;
    }
    // A copy would share Form, and both destructors would delete it.
    tMOXPadFormWindow(const tMOXPadFormWindow&) = delete;
    tMOXPadFormWindow& operator=(const tMOXPadFormWindow&) = delete;

    // The wrapper keeps no state of its own beside the pointer, so reads and writes from here on
    // go to the form itself.
    tZELString GetText() override { return Form->GetText(); }
    void SetText(const tZELString& text) override { Form->SetText(text); }
    tZELString GetFileName() override { return Form->GetFileName(); }
    void SetFileName(const tZELString& name) override { Form->SetFileName(name); }
    zel_uint32 GetEditColor() override { return Form->GetEditColor(); }
    void SetEditColor(zel_uint32 color) override { Form->SetEditColor(color); }
    zel_uint32 GetFontColor() override { return Form->GetFontColor(); }
    void SetFontColor(zel_uint32 color) override { Form->SetFontColor(color); }
    zel_int GetFontHeight() override { return Form->GetFontHeight(); }
    void SetFontHeight(zel_int height) override { Form->SetFontHeight(height); }
    zel_int GetFontSize() override { return Form->GetFontSize(); }
    void SetFontSize(zel_int size) override { Form->SetFontSize(size); }
    bool GetFontStyle(zel_int flag) override { return Form->GetFontStyle(flag); }
    void AddFontStyle(zel_int flag) override { Form->AddFontStyle(flag); }
    void RemoveFontStyle(zel_int flag) override { Form->RemoveFontStyle(flag); }
    tZELString GetFontFace() override { return Form->GetFontFace(); }
    void SetFontFace(const tZELString& face) override { Form->SetFontFace(face); }
    bool GetReadOnly() override { return Form->GetReadOnly(); }
    void SetReadOnly(bool readOnly) override { Form->SetReadOnly(readOnly); }
    bool GetWordWrap() override { return Form->GetWordWrap(); }
    void SetWordWrap(bool wrap) override { Form->SetWordWrap(wrap); }
    zel_int GetOpacity() override { return Form->GetOpacity(); }
    void SetOpacity(zel_int opacity) override { Form->SetOpacity(opacity); }
    bool GetStatusBarVisible() override { return Form->GetStatusBarVisible(); }
    void SetStatusBarVisible(bool visible) override { Form->SetStatusBarVisible(visible); }
    zel_int GetScrollBarsVisible() override { return Form->GetScrollBarsVisible(); }
    void SetScrollBarsVisible(zel_int bars) override { Form->SetScrollBarsVisible(bars); }
    tZELString GetStatusText() override { return Form->GetStatusText(); }
    void SetStatusText(const tZELString& text) override { Form->SetStatusText(text); }
    zel_int GetBorderStyle() override { return Form->GetBorderStyle(); }
    void SetBorderStyle(zel_int style) override { Form->SetBorderStyle(style); }
    void SetExecButtonEnabled(bool enabled) override { Form->SetExecButtonEnabled(enabled); }

    bool GetVisible() override { return Form->GetVisible(); }
    void SetVisible(bool visible) override { Form->SetVisible(visible); }
    tZELString GetCaption() override { return Form->GetCaption(); }
    void SetCaption(const tZELString& caption) override { Form->SetCaption(caption); }

    // Measures the whole window with its border and caption, not the client area. A window from
    // left 100 to right 740 has the width 640.
    zel_int GetBound(tBound bound) override
    {
        RECT r{};
        GetWindowRect(Form->GetHandle(), &r);
        switch (bound) {
        case tBound::Width: return r.right - r.left;
        case tBound::Height: return r.bottom - r.top;
        case tBound::Top: return r.top;
        case tBound::Left: return r.left;
        }
        // Reached only with a value outside the enumeration.
        return 0;
    }

    // SetWindowPos takes place and size together, so the present four values are read first and
    // one of them is replaced. For a window of 640 by 480 at left 100, top 50, setting Left to 200
    // passes 200, 50, 640, 480: the window moves and keeps its size. Setting Width leaves the left
    // edge in place and moves the right one.
    void SetBound(tBound bound, zel_int value) override
    {
        RECT r{};
        GetWindowRect(Form->GetHandle(), &r);
        int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        switch (bound) {
        case tBound::Width: w = value; break;
        case tBound::Height: h = value; break;
        case tBound::Top: y = value; break;
        case tBound::Left: x = value; break;
        }
        // SWP_NOZORDER makes Windows ignore the null second argument, so the window keeps its
        // place in the stack; SWP_NOACTIVATE keeps a script that moves its pad from taking the
        // focus away from the window in use.
        SetWindowPos(Form->GetHandle(), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    // Owned: made with the wrapper and deleted with it, unless the application has already taken
    // it along.
    TMOXPadForm* Form;
};

} // namespace

// Deleting the wrapper is what frees the form too, so the caller need not know of the form.
iMOXPadWindow* MOXCreatePadFormWindow()
{
    return new tMOXPadFormWindow;
}

// The edit sets WindowSource alone and leaves the record's other fields as they were.
void MOXInstallFormsSystemHooks()
{
    MOXInstallFontSelectForm();
    // DirectSound cooperates with the application's window.
    MOXEditOverrides<tMOXSoundOverrides>([](tMOXSoundOverrides& sound) {
        // The window is looked up at each call, not at installation, so the hooks can be installed
        // before the application exists; until then, and after its end, the answer is null.
        sound.WindowSource = []() -> HWND {
            return MOXApplicationExists() ? MOXGetApplication().GetHandle() : nullptr;
        };
    });
}

} // namespace MOX
