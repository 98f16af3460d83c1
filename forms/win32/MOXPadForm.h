// The script pad: an editor window for script text. The controller's script
// editor is one; the error display opens a new read-only one at the line of
// a script error, which frees itself when closed; the Pad class of scripts
// makes others. Below the editor sit the execute button, which runs the text
// as a script, and the status line: the caret's line and column, then a
// status text.

#pragma once

#include "forms/win32/MOXForm.h"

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
    // Scrolls to the line (from 1) and selects it.
    void GoToLine(zel_int line);
    bool GetReadOnly() const;
    void SetReadOnly(bool readOnly);
    ZEL::tZELString GetStatusText() const;
    void SetStatusText(const ZEL::tZELString& text);
    void SetExecButtonEnabled(bool enabled);
    // Closing frees the form instead of hiding it.
    void SetFreeOnClose(bool free) { FreeOnClose = free; }

    // The caret's line (from 1) and the selected text, as "line <n> : <text>".
    ZEL::tZELString DescribeSelection() const;

protected:
    void FormClose(tMOXCloseAction& action) override;
    void OnCommand(int id, int code, HWND control) override;
    void OnResize(int clientWidth, int clientHeight) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void Execute();
    void UpdateCaretPanel();

    bool MainEditor;
    bool FreeOnClose = false;
    HWND Editor = nullptr;
    HWND ExecButton = nullptr;
    HWND CaretPanel = nullptr;
    HWND StatusPanel = nullptr;
    HFONT EditorFont = nullptr;
    HBRUSH Background = nullptr;
};

} // namespace MOX
