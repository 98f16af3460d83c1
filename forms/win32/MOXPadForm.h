// The script pad: an editor window for script text. The controller's script
// editor is one; the error display opens a new read-only one at the line of
// a script error, which frees itself when closed; the Pad class of scripts
// makes others. Below the editor sit the execute button, which runs the text
// as a script, and the status line: the caret's place ("line : column", or
// "line:column-line:column" over a selection), then a status text. The
// editor keeps wide text. The controller's editor keeps its place and text
// in the developer profile, section "script editor".

#pragma once

#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXForm.h"

#include <memory>

namespace MOX {

class TMOXPadForm : public TMOXForm
{
public:
    // The main editor is the controller's script editor.
    explicit TMOXPadForm(bool mainEditor);
    ~TMOXPadForm() override;

    ZEL::tZELString GetText() const;
    // Every LF not preceded by a CR becomes CR LF.
    void SetText(const ZEL::tZELString& text);
    // Scrolls by the lines from the caret's to the line (from 1) and puts the
    // caret at its start, nothing selected.
    void GoToLine(zel_int line);
    bool GetReadOnly() const;
    void SetReadOnly(bool readOnly);
    ZEL::tZELString GetStatusText() const;
    void SetStatusText(const ZEL::tZELString& text);
    void SetExecButtonEnabled(bool enabled);
    bool GetExecButtonEnabled() const;

    // The file name the save dialog offers.
    const ZEL::tZELString& GetFileName() const { return FileName; }
    void SetFileName(const ZEL::tZELString& name) { FileName = name; }
    // Editor background and text colour as 0xRRGGBB (kept as system colour
    // values, red and blue exchanged).
    zel_uint32 GetEditColor() const;
    void SetEditColor(zel_uint32 color);
    zel_uint32 GetFontColor() const;
    void SetFontColor(zel_uint32 color);
    // The editor font: its height in pixels, read as an absolute value and
    // stored as a character height (negative); its size in points, both
    // ways absolute; its face; the style flags 1 italic, 2 bold, 4
    // underline, 8 strike-out (any other value means bold).
    zel_int GetFontHeight() const;
    void SetFontHeight(zel_int height);
    zel_int GetFontSize() const;
    void SetFontSize(zel_int size);
    ZEL::tZELString GetFontFace() const;
    void SetFontFace(const ZEL::tZELString& face);
    bool GetFontStyle(zel_int flag) const;
    void AddFontStyle(zel_int flag);
    void RemoveFontStyle(zel_int flag);
    // Always 255: the pad is never translucent.
    zel_int GetOpacity() const { return 255; }
    void SetOpacity(zel_int) {}
    bool GetWordWrap() const { return WordWrap; }
    void SetWordWrap(bool wrap);
    // 0 none, 1 horizontal, 2 vertical, 3 both.
    zel_int GetScrollBarsVisible() const { return ScrollBars; }
    void SetScrollBarsVisible(zel_int bars);
    bool GetStatusBarVisible() const { return StatusBarVisible; }
    void SetStatusBarVisible(bool visible);
    // 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window, 5 sizeable
    // tool window.
    zel_int GetBorderStyle() const { return BorderStyle; }
    void SetBorderStyle(zel_int style);
    // Closing frees the form instead of hiding it.
    void SetFreeOnClose(bool free) { FreeOnClose = free; }

    // The caret's line (from 1) and that line's text, as "line <n> : <text>".
    ZEL::tZELString DescribeSelection() const;
    // The caret panel's text, and its update from the editor's selection.
    ZEL::tZELString GetCaretStatus() const;
    void UpdateCaretStatus();
    HWND GetEditorHandle() const { return Editor; }
    TMOXPopupMenu& GetMenu() const { return *Menu; }
    // Runs the text as a script; its errors are shown, never handed to the
    // script's own handlers (the exec button, Ctrl+Enter).
    void Execute();
    // Writes the editor's lines to the file the save dialog chooses.
    void SaveMenuItemClick();
    void SaveProfile();

protected:
    void FormClose(tMOXCloseAction& action) override;
    void OnCommand(int id, int code, HWND control) override;
    void OnResize(int clientWidth, int clientHeight) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void CreateMenu();
    void MemoPopupMenuPopup();
    void Paste();
    static LRESULT CALLBACK EditorProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
    // Makes the editor anew with the styles of the word-wrap and scroll-bar
    // settings (an edit control takes them only when made), keeping its text
    // and read-only state.
    void CreateEditor();
    void ApplyFont();
    // The editor's ground and text colours.
    void ApplyColors();
    void Relayout();

    bool MainEditor;
    bool FreeOnClose = false;
    HWND Editor = nullptr;
    WNDPROC EditorDefault = nullptr;
    // A rich edit in plain-text mode; a system without one gets the plain
    // edit control.
    bool RichEditor = false;
    bool ReadOnly = false;
    HWND ExecButton = nullptr;
    HWND CaretPanel = nullptr;
    HWND StatusPanel = nullptr;
    LOGFONTW Font{};
    HFONT EditorFont = nullptr;
    HBRUSH Background = nullptr;
    COLORREF EditColor;
    COLORREF FontColor;
    ZEL::tZELString FileName;
    bool WordWrap = false;
    zel_int ScrollBars = 3;
    bool StatusBarVisible = true;
    zel_int BorderStyle = 2;
    std::unique_ptr<TMOXPopupMenu> Menu;
};

} // namespace MOX
