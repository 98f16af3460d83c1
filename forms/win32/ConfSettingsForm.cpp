#include "forms/win32/ConfSettingsForm.h"

#include "core/base/MOXEmbedArea.h"
#include "core/base/MOXOptionTable.h"
#include "core/base/MOXOptionText.h"
#include "core/base/win32/MOXModal.h"
#include "forms/win32/ConfOptionsDesc.h"
#include "script/runtime/ZELError.h"

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr const zel_char* kCaption = u"設定";
constexpr const zel_char* kNotAProgram =
        u"指定されたファイルはPlaveno実行可能ファイルではありません";
constexpr const zel_char* kFileWrote = u"設定を保存しました";

tZELString FromUnits(const std::u16string& s)
{
    return tZELString(s.c_str(), static_cast<int>(s.size()));
}

std::u16string Units(const tZELString& s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

} // namespace

TConfSettingsForm::TConfSettingsForm(bool userMode)
    : TMOXTextForm(kCaption, 591, 367, {{u"OK", IDOK}, {u"キャンセル", IDCANCEL}})
{
    Model.SetUserMode(userMode);
}

bool TConfSettingsForm::InitializeConfig(const tZELString& exePath)
{
    WriteExeName = exePath;
    try {
        (void)MOXFindEmbedArea(exePath);
    } catch (const ZEL::eZEL&) {
        MOXMessageBox(GetHandle(), kNotAProgram, GetCaption(), MB_OK | MB_ICONERROR);
        return false;
    }
    try {
        Model.LoadOptions(exePath, [&] {
            Model.ParseOptionsDesc(
                    MOXSplitTextLines(MOXReadExecutableOptionsDesc(exePath, GetHandle())));
        });
    } catch (const ZEL::eZEL& e) {
        MOXMessageBox(GetHandle(), tZELString(kNotAProgram) + u"\r\n" + e.GetMessage(),
                      GetCaption(), MB_OK | MB_ICONERROR);
        ShowTree();
        return false;
    }
    Model.ApplyLayersToTree();
    Loaded = true;
    ShowTree();
    return true;
}

void TConfSettingsForm::ShowTree()
{
    std::u16string text;
    for (const std::unique_ptr<tMOXConfNode>& root : Model.Roots) {
        text += root->Text + u"\r\n";
        for (const std::unique_ptr<tMOXConfNode>& child : root->Children)
            text += u"    " + child->Text + u"\r\n";
    }
    SetText(FromUnits(text));
}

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
    try {
        Model.SaveOptions(WriteExeName);
    } catch (const ZEL::eZEL& e) {
        MOXMessageBox(GetHandle(), e.GetMessage(), GetCaption(), MB_OK | MB_ICONERROR);
        return false;
    }
    Saved = true;
    MOXMessageBox(GetHandle(), kFileWrote, GetCaption(), MB_OK | MB_ICONINFORMATION);
    SetModalResult(IDOK);
    return true;
}

void TConfSettingsForm::OnCommand(int id, int code, HWND control)
{
    // The first button is OK.
    if (code == BN_CLICKED && id == kMOXTextFormFirstButton) {
        OKButtonClick();
        return;
    }
    TMOXTextForm::OnCommand(id, code, control);
}

tZELString TConfSettingsForm::DescribeForTest() const
{
    std::u16string text;
    for (const auto& [name, count] : Model.CountOptions()) {
        if (!text.empty()) text += u", ";
        text += name + u" " + Units(tZELString(count));
    }
    return FromUnits(text);
}

} // namespace MOX
