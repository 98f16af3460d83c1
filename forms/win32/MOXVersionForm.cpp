#include "forms/win32/MOXVersionForm.h"

#include "core/msg/MOXVersion.h"
#include "forms/win32/MOXTextForm.h"

#include <memory>

namespace MOX {

void MOXShowVersionForm()
{
    auto form = std::make_unique<TMOXTextForm>(u"バージョン・著作権・環境情報", 557, 292,
                                               std::vector<TMOXTextForm::tButton>{
                                                       {u"閉じる(&C)", IDOK},
                                               });
    form->SetText(MOXGetAboutString());
    form->ShowModal();
}

} // namespace MOX
