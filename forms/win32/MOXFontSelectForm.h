// The face dialog that Font.doUserSelect shows: the prompt, the list of
// installed faces that pass the caller's flags (MOXEnumerateFontFaces), a
// sample text shown in the selected face, OK and キャンセル. The reference
// font's face is selected first (by its exact name, else by a name that
// differs only in case); OK stays disabled while nothing is
// selected, and nothing selected is never a choice, whether by a double
// click or by a test run's "ok" (the modal seam's answer, which takes the
// selected face).
//
// At most one dialog is open; while a window is in full screen the
// controller hides it when the application goes inactive, shows it again
// and lifts it above the full-screen window on activation (messages 1073 and
// 1072), and puts it into its batch of top-most windows.

#pragma once

#include "core/visual/MOXFontSelect.h"
#include "forms/win32/MOXForm.h"

#include <string>
#include <vector>

namespace MOX {

// The dialog's own messages: lift to the top without activating, and show.
inline constexpr UINT MOXFontSelectShowOnTop = 0x430;
inline constexpr UINT MOXFontSelectMakeVisible = 0x431;

class TMOXFontSelectForm : public TMOXForm
{
public:
    explicit TMOXFontSelectForm(const tMOXFontSelectRequest& request);
    ~TMOXFontSelectForm() override;

    // Shows the dialog modally: true, with the chosen face (narrow), when it
    // ends with OK and a face selected.
    bool Execute(std::string& face);

    HWND GetPromptLabel() const { return Label1; }
    HWND GetListBox() const { return ListBox; }
    HWND GetMemo() const { return Memo; }
    HWND GetOKButton() const { return OKButton; }
    HWND GetCancelButton() const { return CancelButton; }
    // The face chosen so far (narrow; empty until one is selected).
    const std::string& GetFontName() const { return FontName; }
    // The face the memo's font has, as that font reports it.
    std::string GetMemoFontFace() const;

    // The handlers, as the controls call them.
    void ListBoxClick();
    void ListBoxDblClick();
    void OKButtonClick();

protected:
    void OnCommand(int id, int code, HWND control) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // The prompt and the face selected: "<prompt> / <face>".
    ZEL::tZELString DescribeForTest() const override;

private:
    void ListBoxDrawItem(const DRAWITEMSTRUCT& item);
    void ShowOnTop();
    int GetSelectedIndex() const;
    // The list's index of the reference font's face, or -1.
    int FindReferenceFace() const;

    HWND Label1 = nullptr, Label3 = nullptr, Label4 = nullptr, ListBox = nullptr, Memo = nullptr,
         OKButton = nullptr, CancelButton = nullptr;
    zel_uint32 Flags = 0;
    LOGFONTA RefFont{};
    std::string FontName;
    ZEL::tZELString Prompt;
    // The list's faces in its order (narrow, as the system names them).
    std::vector<std::string> Faces;
    HFONT MemoFont = nullptr;
};

// The open dialog, or null.
extern TMOXFontSelectForm* MOXFontSelectForm;

// The open, visible dialog added to a batch of top-most windows; the batch
// unchanged otherwise.
HDWP MOXDeferFontSelectFormPos(HDWP batch);

// The controller's activation and deactivation while a window is in full
// screen: the open dialog shown again and lifted (1073, then 1072 posted),
// or hidden. Nothing without a full-screen window.
void MOXShowFontSelectFormAtActivation();
void MOXHideFontSelectFormAtInactivation();

// Puts this dialog into the fonts' record as the one Font.doUserSelect
// shows.
void MOXInstallFontSelectForm();

} // namespace MOX
