#include "core/base/MOXHostUI.h"

namespace MOX {

namespace {

// No screen: nothing exists, so nothing is shown or made visible.
class tMOXNoHostUI final : public iMOXHostUI
{
public:
    void SetEventsDisabled(bool) override {}
    bool ControllerExists() override { return false; }
    bool GetControllerVisible() override { return false; }
    void SetControllerVisible(bool) override {}
    bool GetConsoleVisible() override { return false; }
    void SetConsoleVisible(bool) override {}
    void ShowErrorDialog(const ZEL::tZELString&) override {}
    void ShowErrorMessageBox(const ZEL::tZELString&) override {}
    void OpenErrorPad(const ZEL::tZELString&, zel_int, const ZEL::tZELString&,
                      const ZEL::tZELString&) override
    {}
    // Without a controller the application counts as in front.
    bool GetApplicationActive() override { return true; }
    bool GetApplicationNotMinimized() override { return true; }
    void TerminateApplication() override {}
};

tMOXNoHostUI gNoHostUI;
iMOXHostUI* gHostUI = &gNoHostUI;
bool gSystemUninitDone = false;

} // namespace

void MOXSetHostUI(iMOXHostUI* ui)
{
    gHostUI = ui ? ui : &gNoHostUI;
}

iMOXHostUI& MOXGetHostUI()
{
    return *gHostUI;
}

void MOXSetSystemUninitDone(bool done)
{
    gSystemUninitDone = done;
}

bool MOXGetSystemUninitDone()
{
    return gSystemUninitDone;
}

} // namespace MOX
