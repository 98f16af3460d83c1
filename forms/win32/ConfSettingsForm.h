// The settings dialog that "-userconf" shows for the program's own options.
// Its option logic is the model of forms/MOXConfModel.h: the program file's
// option area, the option file beside it and the user's option file in the
// data folder, under the options description that the program file and its
// plug-ins give (ConfOptionsDesc.h). For now the dialog lists the
// tree the model builds (categories and options with their values) above OK
// and キャンセル; OK writes the user's option file. Choosing values in the
// dialog comes with its tree view.

#pragma once

#include "forms/MOXConfModel.h"
#include "forms/win32/MOXTextForm.h"

namespace MOX {

class TConfSettingsForm : public TMOXTextForm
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

    tMOXConfModel& GetModel() { return Model; }

protected:
    void OnCommand(int id, int code, HWND control) override;
    // Each top-level node with its number of options.
    ZEL::tZELString DescribeForTest() const override;

private:
    // Writes the user's option file and closes the dialog; an error is shown
    // and the dialog stays.
    bool OKButtonClick();
    void ShowTree();

    tMOXConfModel Model;
    ZEL::tZELString WriteExeName;
    bool Saved = false;
    // OK writes only over a tree that was loaded: a half-read user file must
    // not be written back.
    bool Loaded = false;
};

} // namespace MOX
