// The settings dialog that "-userconf" shows for the program's own options:
// "設定", a frame of option controls above OK and キャンセル. The frame's
// option logic is the model of forms/MOXConfModel.h: the program file's
// option area, the option file beside it and the user's option file in the
// data folder, under the options description that the program file and its
// plug-ins give (ConfOptionsDesc.h). The frame's tree view mirrors the
// model's tree; choosing a node shows its description and its value in a
// drop-down list (select options) or an edit of the option's length (string
// options), and each change goes to the model and to the node's text at once.
// OK writes the user's option file; キャンセル writes nothing.

#pragma once

#include "forms/MOXConfModel.h"
#include "forms/win32/MOXControls.h"
#include "forms/win32/MOXForm.h"

#include <memory>

namespace MOX {

// The option controls, children of the dialog's window, placed in the
// frame's rectangle.
class TConfMainFrame
{
public:
    explicit TConfMainFrame(HWND parent);
    ~TConfMainFrame();
    TConfMainFrame(const TConfMainFrame&) = delete;
    TConfMainFrame& operator=(const TConfMainFrame&) = delete;

    tMOXConfModel& GetModel() { return Model; }
    void SetUserMode();
    void SetBounds(int left, int top, int width, int height);

    // The options group: disabled with the reading caption while the
    // descriptions are read; enabled with its own caption after them, or
    // left disabled with the failure caption.
    void BeginReading();
    void EndReading(bool succeeded);
    // The tree view anew from the model's tree, expanded, nothing selected.
    void FillTree();

    // A notification of one of the frame's controls: true when it was one.
    bool Command(int id, int code);
    bool Notify(const NMHDR& header, LRESULT& result);

    // The event handlers, as the controls call them.
    void OptionsTreeViewChange();
    void OptionValueComboBoxChange();
    void OptionValueEditChange();
    void RestoreDefaultButtonClick();

    TMOXTreeView& GetTreeView() { return *TreeView; }
    HWND GetOptionsGroupBox() const { return OptionsGroupBox; }
    HWND GetComboBox() const { return ComboBox; }
    HWND GetEdit() const { return Edit; }
    HWND GetRestoreDefaultButton() const { return RestoreDefaultButton; }
    HWND GetMemo() const { return Memo; }
    // The model's node of a tree item, and the item of a node.
    tMOXConfNode* NodeOf(HTREEITEM item) const;
    HTREEITEM ItemOf(const tMOXConfNode* node) const;

private:
    HWND AddControl(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                    int id);
    void SetOptionsEnabled(bool enabled);
    void ShowEditor(bool edit);
    void DisableEditors();
    // The selected node's text as the model has it now.
    void RefreshSelectedText();

    HWND Parent;
    tMOXConfModel Model;
    HWND OptionsGroupBox = nullptr, NameLabel = nullptr, ValueLabel = nullptr, DescLabel = nullptr,
         ComboBox = nullptr, Edit = nullptr, RestoreDefaultButton = nullptr, Memo = nullptr;
    std::unique_ptr<TMOXTreeView> TreeView;
    ZEL::tZELString SavedOptionsCaption;
    // What the combo box lists for the selected node.
    std::vector<tMOXOptionDescItem> ComboItems;
    // The editors are being filled for a node, not changed by the user.
    bool Showing = false;
};

class TConfSettingsForm : public TMOXForm
{
public:
    // userMode: shown for "-userconf": the user's option file is the one
    // written, and the options the program file hides are left out.
    explicit TConfSettingsForm(bool userMode);

    // Loads everything for the program file named; false after an error that
    // it has already shown.
    bool InitializeConfig(const ZEL::tZELString& exePath);
    // Shows the dialog; in a test run whose seam answers "ok" the dialog's
    // OK is pressed.
    int ShowSettingsModal();

    tMOXConfModel& GetModel() { return Frame->GetModel(); }
    TConfMainFrame& GetFrame() { return *Frame; }
    HWND GetOKButton() const { return OKButton; }
    HWND GetCancelButton() const { return CancelButton; }

protected:
    void OnCommand(int id, int code, HWND control) override;
    void OnResize(int clientWidth, int clientHeight) override;
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
    // Each top-level node with its number of options.
    ZEL::tZELString DescribeForTest() const override;

private:
    // Writes the user's option file and closes the dialog; an error is shown
    // and the dialog stays.
    bool OKButtonClick();

    std::unique_ptr<TConfMainFrame> Frame;
    HWND OKButton = nullptr, CancelButton = nullptr;
    ZEL::tZELString WriteExeName;
    bool Saved = false;
    // OK writes only over a tree that was loaded: a half-read user file must
    // not be written back.
    bool Loaded = false;
};

} // namespace MOX
