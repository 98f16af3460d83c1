// The window form's close protocol, in which no window closes before its
// script's onCloseQuery agreed, and its modal showing on the class library's
// modal loop.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/EventIntf.h"
#include "core/visual/WindowInputEvents.h"
#include "core/visual/win32/WindowFormInternal.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXMainForm.h"

#include <algorithm>

namespace MOX {

using ZEL::iZELDispatch2;
using ZEL::tZELVariant;

std::vector<TMOXWindowForm*>& MOXModalWindowForms()
{
    static std::vector<TMOXWindowForm*> forms;
    return forms;
}

void TMOXWindowForm::PostClose()
{
    PostMessageW(GetHandle(), WM_CLOSE, 0, 0);
}

bool TMOXWindowForm::FormCloseQuery()
{
    // While the engine breathes no script may answer: the user asks again.
    if (MOXGetBreathing()) return false;
    if (!Window) return true;
    if (ModalResult != 0 && ModalResult != IDCANCEL) return true;
    iZELDispatch2* owner = Window->GetOwner();
    if (!owner) return true;
    if (ProgramClosing) {
        CloseAnswer = true;
        const tZELVariant yes(zel_int64(1));
        MOXPostEvent(owner, owner, u"onCloseQuery", 0, MOX_EVENT_IMMEDIATE, 1, &yes);
        return CloseAnswer;
    }
    tMOXOnCloseInputEvent::Post(Window);
    ClosePending = true;
    if (MOXMainForm) MOXMainForm->NotifyCloseClicked();
    return false;
}

void TMOXWindowForm::FormClose(tMOXCloseAction& action)
{
    action = ModalResult != 0 ? tMOXCloseAction::Hide : tMOXCloseAction::None;
    if (!ProgramClosing || !Window) return;
    tZELNI_Window* window = Window;
    if (!window->IsMainWindow()) action = tMOXCloseAction::Free;
    Hide();
    window->ForgetForm();
    Window = nullptr;
    if (iZELDispatch2* owner = window->GetOwner())
        (void)owner->Invalidate(0, nullptr, nullptr, owner);
}

void TMOXWindowForm::CloseByScript()
{
    if (ClosePending) return;
    ProgramClosing = true;
    try {
        Close();
    } catch (...) {
        ProgramClosing = false;
        throw;
    }
    ProgramClosing = false;
}

void TMOXWindowForm::AnswerCloseQuery(bool canClose)
{
    if (ProgramClosing) {
        CloseAnswer = canClose;
        return;
    }
    if (!canClose) {
        ClosePending = false;
        return;
    }
    if (InModal)
        ModalResult = IDOK;
    else
        Hide();
    ClosePending = false;
    if (!Window) {
        MOXGetApplication().ReleaseForm(this);
        return;
    }
    if (Window->IsMainWindow()) {
        iZELDispatch2* owner = Window->GetOwner();
        Window = nullptr;
        // The object goes, and the program with it when nothing else keeps
        // it running; the form is released by the window's invalidation.
        if (owner) (void)owner->Invalidate(0, nullptr, nullptr, owner);
    }
    // Another window is only hidden: its object lives on.
}

void TMOXWindowForm::ShowWindowModal()
{
    ModalResult = 0;
    InModal = true;
    std::vector<TMOXWindowForm*>& modal = MOXModalWindowForms();
    if (std::find(modal.begin(), modal.end(), this) == modal.end()) modal.push_back(this);
    const auto leave = [this] {
        std::vector<TMOXWindowForm*>& forms = MOXModalWindowForms();
        forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
        InModal = false;
    };
    try {
        (void)RunModalLoop(false);
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

} // namespace MOX
