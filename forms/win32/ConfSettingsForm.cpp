#include "forms/win32/ConfSettingsForm.h"

#include "core/base/MOXOptionTable.h"

namespace MOX {

using ZEL::tZELString;

TConfSettingsForm::TConfSettingsForm(bool)
    : TMOXTextForm(u"設定", 591, 367, {{u"OK", IDOK}, {u"キャンセル", IDCANCEL}})
{}

void TConfSettingsForm::InitializeConfig(const tZELString& exePath)
{
    tZELString text = exePath + u"\r\n";
    for (const tMOXOptionInfo& info : MOXGetOptionTable()) {
        if (!info.Category) continue;
        text += tZELString(u"\r\n") + info.Category + u" : " + info.Caption + u" (" +
                (info.Name + 1) + u")";
    }
    SetText(text);
}

} // namespace MOX
