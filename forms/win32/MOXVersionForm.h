// The version form: the about text followed by the important log, which
// holds the environment information, in a read-only memo, with buttons that
// close it and copy the environment information.

#pragma once

#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXForm.h"

#include <memory>

namespace MOX {

class TMOXVersionForm : public TMOXForm
{
public:
    TMOXVersionForm();

    void SetLines(const std::vector<ZEL::tZELString>& lines);
    TMOXRichEditMemo& GetMemo() { return *Memo; }
    TMOXPopupMenu& GetMemoMenu() { return MemoMenu; }

    void PopupMenuPopup();
    void CopyMenuItemClick();
    void CopyEnvInfoButtonClick();

protected:
    void OnCommand(int id, int code, HWND control) override;
    void OnResize(int clientWidth, int clientHeight) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // The whole text, its lines joined by " | ".
    ZEL::tZELString DescribeForTest() const override;

private:
    std::unique_ptr<TMOXRichEditMemo> Memo;
    TMOXPopupMenu MemoMenu;
    HWND OKButton = nullptr;
    HWND CopyEnvInfoButton = nullptr;
};

// Logs the display driver (once per run), then shows the version form
// modally and returns when it is closed.
void MOXShowVersionForm();

} // namespace MOX
