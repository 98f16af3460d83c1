// The window form's pop-up menu of developer and key items: never shown,
// its shortcuts open the developer forms through the controller or act on
// the form itself.

#include "core/visual/win32/WindowFormUnit.h"

#include "forms/win32/MOXMainForm.h"

#include <functional>
#include <utility>

namespace MOX {

namespace {

// One row of the menu table. Exactly one of Controller and Own is set, and it decides where a
// click goes.
struct tDeveloperItem
{
    const zel_char* Name;
    const zel_char* Caption;
    tMOXShortCut ShortCut;
    bool Visible;
    // The controller's handler (through its item of the same name) or the
    // form's own.
    void (TMOXMainForm::*Controller)();
    void (TMOXWindowForm::*Own)();
    // Null when no option can change the shortcut; the item then keeps the one from the table.
    const zel_char* HotKeyOption;
};

} // namespace

// Builds the menu from the table in three steps: create each item with its handler, apply the
// table's shortcut or the option's, then take over the shortcuts of the controller's menu if there
// is one. That last step covers only the six items that call the controller.
void TMOXWindowForm::CreateDeveloperMenu()
{
    using M = TMOXMainForm;
    using W = TMOXWindowForm;
    // The names are keys: the controller's shortcuts are matched by them, and
    // UpdateRectDebugMenuItemClick finds its item by name. Rename them in all places together.
    static const tDeveloperItem kItems[] = {
            {u"ShowControllerMenuItem", u"コントローラ(&Z)", 8304, false,
             &M::ToggleControllerVisible, nullptr, nullptr},
            {u"ShowScriptEditorMenuItem", u"スクリプトエディタ(&E)", 8305, true,
             &M::ShowScriptEditorButtonClick, nullptr, nullptr},
            {u"ShowWatchMenuItem", u"監視式(&W)", 8306, true, &M::ShowWatchButtonClick, nullptr,
             nullptr},
            {u"ShowConsoleMenuItem", u"コンソール(&S)", 8307, true, &M::ShowConsoleButtonClick,
             nullptr, nullptr},
            {u"UpdateRectDebugMenuItem", u"update rect debug", 8314, true, nullptr,
             &W::UpdateRectDebugMenuItemClick, u"-hkupdaterect"},
            {u"DumpLayerStructorMenuItem", u"dump layer structure", 8315, true, nullptr,
             &W::DumpLayerStructorMenuItemClick, u"-hkdumplayer"},
            {u"ShowAboutMenuItem", u"about ...", 16507, true, &M::ShowAboutMenuItemClick, nullptr,
             nullptr},
            {u"CopyImportantLogMenuItem", u"copy important log", 16506, false,
             &M::CopyImportantLogMenuItemClick, nullptr, nullptr},
            {u"TabMenuItem", u"tab", 9, false, nullptr, &W::TabMenuItemClick, nullptr},
            {u"ShitTabMenuItem", u"shift+tab", 8201, true, nullptr, &W::ShitTabMenuItemClick,
             nullptr},
            {u"AltEnterMenuItem", u"alt+enter", 0, false, nullptr, &W::AltEnterMenuItemClick,
             nullptr},
    };
    DeveloperMenu = std::make_unique<TMOXPopupMenu>();
    for (const tDeveloperItem& spec : kItems) {
        std::function<void()> onClick;
        if (spec.Own) {
            // The pointer is copied, so the handler holds no reference to the loop's row. It does
            // hold this form, so the menu must not be used after the form is gone.
            const auto own = spec.Own;
            onClick = [this, own] { (this->*own)(); };
        } else {
            const auto controller = spec.Controller;
            onClick = [controller] {
                // The controller is looked up at the click, not when the menu is built, so the
                // item does nothing while there is none.
                if (MOXMainForm) (MOXMainForm->*controller)();
            };
        }
        TMOXMenuItem& item = DeveloperMenu->Add(spec.Name, spec.Caption, std::move(onClick));
        item.ShortCut = spec.ShortCut;
        item.Visible = spec.Visible;
        // Comes after the table's shortcut is assigned, which would otherwise overwrite what the
        // option sets.
        if (spec.HotKeyOption) MOXApplyHotKeyOption(item, spec.HotKeyOption);
    }
    // Both forms answer the same keys.
    if (MOXMainForm && MOXMainForm->GetControllerMenu())
        DeveloperMenu->CopyShortCuts(*MOXMainForm->GetControllerMenu(),
                                     {u"ShowControllerMenuItem", u"ShowScriptEditorMenuItem",
                                      u"ShowWatchMenuItem", u"ShowConsoleMenuItem",
                                      u"ShowAboutMenuItem", u"CopyImportantLogMenuItem"});
}

bool TMOXWindowForm::IsShortCut(tMOXShortCut shortCut)
{
    // Before CreateDeveloperMenu has run, no key counts as a shortcut.
    return DeveloperMenu && DeveloperMenu->IsShortCut(shortCut);
}

// Feeds the key to the form's own handlers, as key down and then as character 9, so a Tab taken as
// a menu shortcut still arrives as input.
void TMOXWindowForm::TabMenuItemClick()
{
    FormKeyDown(VK_TAB, 0);
    FormKeyPress(9);
}

void TMOXWindowForm::ShitTabMenuItemClick()
{
    // Unlike the plain Tab, this sends the key down alone, with no character after it.
    FormKeyDown(VK_TAB, vssShift);
}

void TMOXWindowForm::AltEnterMenuItemClick()
{
    // Passes Enter with the Alt state to the same handler as any other key down.
    FormKeyDown(VK_RETURN, vssAlt);
}

void TMOXWindowForm::UpdateRectDebugMenuItemClick()
{
    TMOXMenuItem* item = DeveloperMenu->Find(u"UpdateRectDebugMenuItem");
    // The check mark holds the state, so it flips even without a window; the window is then told
    // the new value.
    item->Checked = !item->Checked;
    if (Window) Window->SetShowUpdateRect(item->Checked);
}

void TMOXWindowForm::DumpLayerStructorMenuItemClick()
{
    // The form can outlive its window, for instance after closing, and then there is nothing to
    // dump.
    if (Window) Window->DumpLayerStructure();
}

} // namespace MOX
