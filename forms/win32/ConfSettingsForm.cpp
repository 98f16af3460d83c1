/*
 * Shows a settings dialog and moves option values between its controls and an option model.
 * TConfSettingsForm owns the window, its two buttons and the frame; InitializeConfig loads the
 * model and then fills the tree, and OKButtonClick saves it. In TConfMainFrame a selected tree
 * item fills the editors from the model, while an editor's change goes to the model and back into
 * the item's text. Tree items hold plain pointers to model nodes, so the tree has to be filled
 * again whenever those nodes are replaced.
 */
#include "forms/win32/ConfSettingsForm.h"

#include "core/base/MOXEmbedArea.h"
#include "core/base/MOXOptionText.h"
#include "core/base/win32/MOXModal.h"
#include "core/base/win32/MOXWideText.h"
#include "forms/win32/ConfOptionsDesc.h"
#include "forms/win32/MOXApplication.h"
#include "script/runtime/ZELError.h"

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr const zel_char* kCaption = u"設定";
constexpr const zel_char* kNotAProgram =
        u"指定されたファイルはPlaveno実行可能ファイルではありません";
constexpr const zel_char* kFileWrote = u"設定を保存しました";
constexpr const zel_char* kOptionsCaption = u"オプション(&O)";
constexpr const zel_char* kReadingOptions = u"オプション情報を読み込み中 ...";
constexpr const zel_char* kOptionsReadFailed = u"オプション情報の読み込みに失敗しました";

// The dialog's outer size and its least.
constexpr int kWidth = 607, kHeight = 406, kMinHeight = 389;
constexpr int kButtonWidth = 75, kButtonHeight = 25;

// The frame's controls; the dialog's buttons are IDOK and IDCANCEL.
enum : int
{
    // The values run from 200 to 203, clear of IDOK and IDCANCEL, and Command tells the controls
    // apart by them. Controls without events get -1 instead.
    kTreeId = 200,
    kComboId,
    kEditId,
    kRestoreId,
};

// The options group as designed (578 x 199): the tree grows with it, the
// value editors and the description keep their distance to its right edge,
// the description also to its bottom. The two 9-pixel spacers below it
// stay when the release-option and icon groups are hidden.
constexpr int kGroupWidth = 578, kGroupHeight = 199, kSpacers = 18;

tZELString FromUnits(const std::u16string& s)
{
    return tZELString(s.c_str(), static_cast<int>(s.size()));
}

std::u16string Units(const tZELString& s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

// Created once and shared by all the dialog's controls, so no single control may delete it. The
// negative height asks for characters 12 units high rather than for a line cell of 12.
HFONT DialogFont()
{
    static HFONT font = [] {
        LOGFONTW lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        lstrcpyW(lf.lfFaceName, L"ＭＳ Ｐゴシック");
        return CreateFontIndirectW(&lf);
    }();
    return font;
}

// The reported length leaves out the terminator: "abc" gives 3 and needs a buffer of 4. Should the
// real text be shorter than reported, reading it as a C string drops the surplus.
tZELString WindowText(HWND wnd)
{
    const int length = GetWindowTextLengthW(wnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(wnd, text.data(), length + 1);
    return MOXFromWide(text.c_str());
}

void ShowError(HWND owner, const tZELString& text)
{
    MOXMessageBox(owner, text, kCaption, MB_OK | MB_ICONERROR);
}

} // namespace

// ----- TConfMainFrame

TConfMainFrame::TConfMainFrame(HWND parent) : Parent(parent)
{
    // The order of creation is also the tab order, and a label's mnemonic moves the focus to the
    // control that follows it, so each label is made just before the control it names. All of them
    // start without size until SetBounds places them.
    OptionsGroupBox = AddControl(L"BUTTON", L"オプション(&O)", BS_GROUPBOX, 0, -1);
    NameLabel = AddControl(L"STATIC", L"オプションの名前(&N) :", 0, 0, -1);
    TreeView = std::make_unique<TMOXTreeView>(parent, kTreeId);
    SendMessageW(TreeView->GetHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), TRUE);
    // No lines at the root; read-only.
    SetWindowLongPtrW(TreeView->GetHandle(), GWL_STYLE,
                      GetWindowLongPtrW(TreeView->GetHandle(), GWL_STYLE) & ~TVS_LINESATROOT);
    TreeView_SetIndent(TreeView->GetHandle(), 19);
    // The handler captures this; the frame cannot be copied and owns the tree view, so the pointer
    // stays good as long as the tree can call it.
    TreeView->OnChange = [this](HTREEITEM) { OptionsTreeViewChange(); };
    ValueLabel = AddControl(L"STATIC", L"オプションの値(&V) :", 0, 0, -1);
    ComboBox =
            AddControl(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, kComboId);
    Edit = AddControl(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kEditId);
    // The edit and the combo box share one place in the layout; ShowEditor shows one and hides the
    // other.
    ShowWindow(Edit, SW_HIDE);
    RestoreDefaultButton = AddControl(L"BUTTON", L"デフォルトに戻す(&D)",
                                      BS_PUSHBUTTON | WS_TABSTOP, 0, kRestoreId);
    DescLabel = AddControl(L"STATIC", L"オプションの説明 :", 0, 0, -1);
    Memo = AddControl(L"EDIT", L"", ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL, 0,
                      -1);
    DisableEditors();
    SetOptionsEnabled(false);
}

TConfMainFrame::~TConfMainFrame() = default;

// For a child window the menu parameter of CreateWindowExW carries the control's id, hence the
// cast. The text and the id come from the caller, the font is the same for all.
HWND TConfMainFrame::AddControl(const wchar_t* className, const wchar_t* text, DWORD style,
                                DWORD exStyle, int id)
{
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                                   0, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   MOXGetApplication().GetInstance(), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), TRUE);
    return control;
}

void TConfMainFrame::SetUserMode()
{
    // The release-option and icon groups and the hidden mark's check box
    // belong to the packagers' tool; the settings dialog has none of them.
    Model.SetUserMode(true);
}

// At the designed 578 x 217 the group is 578 x 199, the tree 348 x 159 and the description 87
// high, ending 8 above the group's bottom. With a width of 678 the tree becomes 448 wide and the
// editors move from x = 360 to 460 without growing.
void TConfMainFrame::SetBounds(int left, int top, int width, int height)
{
    const int gw = width, gh = height - kSpacers;
    const auto place = [&](HWND wnd, int x, int y, int w, int h) {
        MoveWindow(wnd, left + x, top + y, w, h, TRUE);
    };
    // Anchored to the right edge: the designed distance to it kept.
    const auto right = [&](int x) { return gw - (kGroupWidth - x); };
    place(OptionsGroupBox, 0, 0, gw, gh);
    place(NameLabel, 8, 16, 200, 14);
    place(TreeView->GetHandle(), 8, 32, right(356) - 8, gh - 8 - 32);
    place(ValueLabel, right(360), 16, 200, 14);
    // The drop-down list's height includes its list.
    place(ComboBox, right(360), 32, 209, 200);
    place(Edit, right(360), 32, 209, 20);
    place(RestoreDefaultButton, right(363), 56, 121, 20);
    place(DescLabel, right(360), 88, 200, 14);
    place(Memo, right(363), 104, 209, gh - (kGroupHeight - 191) - 104);
}

// The combo box and the restore button are left out because their state follows the selected node,
// not the loading; DisableEditors and OptionsTreeViewChange look after them.
void TConfMainFrame::SetOptionsEnabled(bool enabled)
{
    for (HWND wnd :
         {OptionsGroupBox, NameLabel, TreeView->GetHandle(), ValueLabel, DescLabel, Memo})
        EnableWindow(wnd, enabled);
}

// The caption has to be saved before it is overwritten, since EndReading puts it back after a
// success.
void TConfMainFrame::BeginReading()
{
    SavedOptionsCaption = WindowText(OptionsGroupBox);
    SetWindowTextW(OptionsGroupBox, MOXWide(kReadingOptions));
    SetOptionsEnabled(false);
}

void TConfMainFrame::EndReading(bool succeeded)
{
    if (!succeeded) {
        SetWindowTextW(OptionsGroupBox, MOXWide(kOptionsReadFailed));
        return;
    }
    SetWindowTextW(OptionsGroupBox,
                   MOXWide(SavedOptionsCaption.IsEmpty() ? tZELString(kOptionsCaption)
                                                         : SavedOptionsCaption));
    SetOptionsEnabled(true);
}

// Builds the tree with the change handler detached, so that clearing and selecting do not run it
// on a half-built tree; one explicit call at the end brings the editors in line.
void TConfMainFrame::FillTree()
{
    TMOXTreeView& tree = *TreeView;
    tree.BeginUpdate();
    tree.OnChange = nullptr;
    tree.Clear();
    std::vector<std::pair<HTREEITEM, tMOXConfNode*>> pending;
    for (const std::unique_ptr<tMOXConfNode>& root : Model.Roots)
        pending.emplace_back(nullptr, root.get());
    // Each node before its children, in order.
    for (size_t i = 0; i < pending.size(); ++i) {
        auto [parent, node] = pending[i];
        // The item stores the node's address without owning it; NodeOf turns it back into a
        // pointer into the model.
        HTREEITEM item = tree.Add(parent, FromUnits(node->Text), reinterpret_cast<LPARAM>(node));
        std::vector<std::pair<HTREEITEM, tMOXConfNode*>> children;
        for (const std::unique_ptr<tMOXConfNode>& child : node->Children)
            children.emplace_back(item, child.get());
        // Inserting right behind the current entry gives depth-first order without recursion: with
        // roots A and B, and a1 and a2 below A, the list goes from A, B to A, a1, a2, B. Each
        // parent thus has its item before its children need it.
        pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(i) + 1, children.begin(),
                       children.end());
    }
    tree.ExpandAll();
    tree.Select(nullptr);
    const std::vector<HTREEITEM> items = tree.GetItems();
    if (!items.empty()) TreeView_EnsureVisible(tree.GetHandle(), items.front());
    tree.OnChange = [this](HTREEITEM) { OptionsTreeViewChange(); };
    tree.EndUpdate();
    OptionsTreeViewChange();
}

tMOXConfNode* TConfMainFrame::NodeOf(HTREEITEM item) const
{
    return item ? reinterpret_cast<tMOXConfNode*>(TreeView->GetData(item)) : nullptr;
}

// Searches all items one by one; a node that has no item in the tree gives null.
HTREEITEM TConfMainFrame::ItemOf(const tMOXConfNode* node) const
{
    for (HTREEITEM item : TreeView->GetItems())
        if (NodeOf(item) == node) return item;
    return nullptr;
}

void TConfMainFrame::ShowEditor(bool edit)
{
    ShowWindow(Edit, edit ? SW_SHOW : SW_HIDE);
    ShowWindow(ComboBox, edit ? SW_HIDE : SW_SHOW);
}

// Combo box and ComboItems are emptied together, as an index in one is used in the other. What
// stays visible is the empty, disabled combo box.
void TConfMainFrame::DisableEditors()
{
    SendMessageW(ComboBox, CB_RESETCONTENT, 0, 0);
    ComboItems.clear();
    EnableWindow(ComboBox, FALSE);
    EnableWindow(RestoreDefaultButton, FALSE);
    ShowEditor(false);
}

void TConfMainFrame::OptionsTreeViewChange()
{
    const tMOXConfNode* node = NodeOf(TreeView->GetSelected());
    if (!node) {
        DisableEditors();
        return;
    }
    // Called before Showing is set: if it throws, the flag is still false and later edits are not
    // ignored.
    const tMOXConfNodeView view = Model.ViewNode(node);
    // Setting the edit's text sends EN_CHANGE at once, as typing does. Without the flag
    // OptionValueEditChange would write the value just read back into the model.
    Showing = true;
    SetWindowTextW(Memo, reinterpret_cast<const wchar_t*>(view.Memo.c_str()));
    SendMessageW(ComboBox, CB_RESETCONTENT, 0, 0);
    ComboItems.clear();
    switch (view.Editor) {
    case tMOXConfNodeView::tEditor::Select:
        // The combo box is created without sorting, so its entries keep the order of this list and
        // the chosen index can be looked up here.
        ComboItems = view.Items;
        for (const tMOXOptionDescItem& item : ComboItems)
            SendMessageW(ComboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.Display.c_str()));
        SendMessageW(ComboBox, CB_SETCURSEL, static_cast<WPARAM>(view.Selected), 0);
        EnableWindow(ComboBox, TRUE);
        ShowEditor(false);
        EnableWindow(RestoreDefaultButton, TRUE);
        break;
    case tMOXConfNodeView::tEditor::String:
        // Set anew for each node, because the one edit control serves all string options. The
        // limit applies to what the user enters, not to the text set in the next step.
        SendMessageW(Edit, EM_SETLIMITTEXT, static_cast<WPARAM>(view.MaxLength), 0);
        SetWindowTextW(Edit, reinterpret_cast<const wchar_t*>(view.Value.c_str()));
        ShowEditor(true);
        EnableWindow(RestoreDefaultButton, TRUE);
        break;
    case tMOXConfNodeView::tEditor::None: DisableEditors(); break;
    }
    Showing = false;
}

void TConfMainFrame::RefreshSelectedText()
{
    HTREEITEM item = TreeView->GetSelected();
    if (const tMOXConfNode* node = NodeOf(item)) TreeView->SetText(item, FromUnits(node->Text));
}

void TConfMainFrame::OptionValueComboBoxChange()
{
    tMOXConfNode* node = NodeOf(TreeView->GetSelected());
    const LRESULT index = SendMessageW(ComboBox, CB_GETCURSEL, 0, 0);
    // Also turns away a combo box without a choice, where CB_GETCURSEL answers -1, and an index
    // beyond the list. The sign has to be tested before the cast to an unsigned type.
    if (Showing || !node || index < 0 || static_cast<size_t>(index) >= ComboItems.size()) return;
    const tMOXOptionDescItem& item = ComboItems[static_cast<size_t>(index)];
    Model.ChangeNodeValue(*node, item.Caption, item.Value);
    RefreshSelectedText();
}

// Runs on each change of the text, so the model follows the typing and needs no step to collect
// the value when OK is pressed. A string option has no separate caption; the text serves as both.
void TConfMainFrame::OptionValueEditChange()
{
    tMOXConfNode* node = NodeOf(TreeView->GetSelected());
    if (Showing || !node) return;
    const std::u16string text = Units(WindowText(Edit));
    Model.ChangeNodeValue(*node, text, text);
    RefreshSelectedText();
}

void TConfMainFrame::RestoreDefaultButtonClick()
{
    tMOXConfNode* node = NodeOf(TreeView->GetSelected());
    if (!node) return;
    Model.ChangeNodeToDefault(*node);
    RefreshSelectedText();
    // The editors still show the old value, so they are filled again from the model; Showing keeps
    // that from coming back as an edit.
    OptionsTreeViewChange();
}

// Answers true for the frame's own ids even when the notification code is ignored, so the form's
// default handling does not see them. Labels, group and description carry -1 and end in the
// default case.
bool TConfMainFrame::Command(int id, int code)
{
    switch (id) {
    case kComboId:
        if (code == CBN_SELCHANGE) OptionValueComboBoxChange();
        return true;
    case kEditId:
        if (code == EN_CHANGE) OptionValueEditChange();
        return true;
    case kRestoreId:
        if (code == BN_CLICKED) RestoreDefaultButtonClick();
        return true;
    default: return false;
    }
}

bool TConfMainFrame::Notify(const NMHDR& header, LRESULT& result)
{
    if (header.hwndFrom != TreeView->GetHandle()) return false;
    // May run OptionsTreeViewChange through the tree's OnChange, and an exception from there
    // passes on to the form's WndProc, which shows it.
    result = TreeView->Notify(header);
    return true;
}

// ----- TConfSettingsForm

TConfSettingsForm::TConfSettingsForm(bool userMode)
    : TMOXForm(kCaption, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_DLGMODALFRAME, kWidth,
               kHeight)
{
    Frame = std::make_unique<TConfMainFrame>(GetHandle());
    const auto button = [&](const wchar_t* caption, int id, DWORD style) {
        HWND wnd =
                CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                                0, 0, kButtonWidth, kButtonHeight, GetHandle(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                MOXGetApplication().GetInstance(), nullptr);
        SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), TRUE);
        return wnd;
    };
    OKButton = button(L"OK", IDOK, BS_DEFPUSHBUTTON);
    CancelButton = button(L"キャンセル", IDCANCEL, BS_PUSHBUTTON);
    // Done in the constructor, so the model has its mode before InitializeConfig loads anything
    // into it.
    if (userMode) Frame->SetUserMode();
    // The designed outer size; the system places the window.
    SetWindowPos(GetHandle(), nullptr, 0, 0, kWidth, kHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The window may already have the size asked for, in which case no size message follows; the
    // first layout is therefore made by hand.
    RECT client;
    GetClientRect(GetHandle(), &client);
    OnResize(client.right, client.bottom);
}

void TConfSettingsForm::OnResize(int width, int height)
{
    // A size message can come before the constructor has made the frame, and then there is nothing
    // to place.
    if (!Frame) return;
    // With a client area of 600 x 370, OK stands at x = 438 and キャンセル at 519, both at y = 339,
    // with 6 pixels between them and to the edges. The frame gets 588 x 327 from (6, 6) and ends
    // at 333, again 6 above the buttons.
    MoveWindow(OKButton, width - 2 * kButtonWidth - 12, height - kButtonHeight - 6, kButtonWidth,
               kButtonHeight, TRUE);
    MoveWindow(CancelButton, width - kButtonWidth - 6, height - kButtonHeight - 6, kButtonWidth,
               kButtonHeight, TRUE);
    Frame->SetBounds(6, 6, width - 12, height - kButtonHeight - 18);
}

LRESULT TConfSettingsForm::WndProc(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_GETMINMAXINFO:
        // These are outer sizes: the window cannot get narrower than designed, but may lose 17 of
        // its 406 pixels of height.
        reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {kWidth, kMinHeight};
        return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        // Caught here because an exception must not travel through the system code that called the
        // window procedure.
        try {
            if (Frame && Frame->Notify(*reinterpret_cast<const NMHDR*>(lp), result)) return result;
        } catch (const ZEL::eZEL& e) {
            // An option of a type the dialog does not know.
            ShowError(GetHandle(), e.GetMessage());
            return 0;
        }
        break;
    }
    default: break;
    }
    return TMOXForm::WndProc(msg, wp, lp);
}

// Checks the file first, then loads options and descriptions, and fills the tree last. On both
// error paths Loaded is not set, so OK after a failed first load closes the dialog without
// writing.
bool TConfSettingsForm::InitializeConfig(const tZELString& exePath)
{
    WriteExeName = exePath;
    // The area found is of no interest here; only the exception counts, as the sign that the file
    // is not a suitable program.
    try {
        (void)MOXFindEmbedArea(exePath);
    } catch (const ZEL::eZEL&) {
        ShowError(GetHandle(), kNotAProgram);
        return false;
    }
    tMOXConfModel& model = GetModel();
    // Tells the two kinds of failure apart: an error before the descriptions are parsed leaves the
    // failure caption, while one that LoadOptions raises afterwards leaves the group as
    // EndReading(true) set it.
    bool read = false;
    try {
        model.LoadOptions(exePath, [&] {
            Frame->BeginReading();
            model.ParseOptionsDesc(
                    MOXSplitTextLines(MOXReadExecutableOptionsDesc(exePath, GetHandle())));
            read = true;
            Frame->EndReading(true);
        });
    } catch (const ZEL::eZEL& e) {
        if (!read) Frame->EndReading(false);
        // Done after a failure too, so that the tree shows the nodes the model has now and keeps
        // no item for an earlier one.
        Frame->FillTree();
        ShowError(GetHandle(), tZELString(kNotAProgram) + u"\r\n" + e.GetMessage());
        return false;
    }
    // Has to precede FillTree, which takes the item texts from the nodes as they are at that
    // moment.
    model.ApplyLayersToTree();
    Loaded = true;
    Frame->FillTree();
    return true;
}

// A dialog that was really shown has set Saved when its OK wrote the file, so nothing is written
// twice. If nothing was loaded, the repeated call just sets the same result again.
int TConfSettingsForm::ShowSettingsModal()
{
    const int result = ShowModal();
    // A test run answered without showing the dialog: press its OK.
    if (result == IDOK && !Saved) OKButtonClick();
    return result;
}

bool TConfSettingsForm::OKButtonClick()
{
    if (!Loaded) {
        SetModalResult(IDOK);
        return true;
    }
    // The modal result is set only after the save has succeeded; after an error the user can
    // change a value and press OK again.
    try {
        GetModel().SaveOptions(WriteExeName);
    } catch (const ZEL::eZEL& e) {
        ShowError(GetHandle(), e.GetMessage());
        return false;
    }
    Saved = true;
    MOXMessageBox(GetHandle(), kFileWrote, kCaption, MB_OK | MB_ICONINFORMATION);
    SetModalResult(IDOK);
    return true;
}

// The two buttons come first, then the frame's controls, then the base class. A command that has
// no control behind it counts as a press whatever its code.
void TConfSettingsForm::OnCommand(int id, int code, HWND control)
{
    if (id == IDOK && (code == BN_CLICKED || !control)) {
        OKButtonClick();
        return;
    }
    if (id == IDCANCEL && (code == BN_CLICKED || !control)) {
        SetModalResult(IDCANCEL);
        return;
    }
    try {
        if (Frame->Command(id, code)) return;
    } catch (const ZEL::eZEL& e) {
        ShowError(GetHandle(), e.GetMessage());
        return;
    }
    TMOXForm::OnCommand(id, code, control);
}

// Joins the pairs with commas: counts of 3 for A and 1 for B give "A 3, B 1", and no top-level
// nodes give an empty text.
tZELString TConfSettingsForm::DescribeForTest() const
{
    std::u16string text;
    for (const auto& [name, count] : Frame->GetModel().CountOptions()) {
        if (!text.empty()) text += u", ";
        text += name + u" " + Units(tZELString(count));
    }
    return FromUnits(text);
}

} // namespace MOX
