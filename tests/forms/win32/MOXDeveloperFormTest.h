// A test case of the developer forms on the screen under Wine: the script
// host started, wide calls through the table, the profile in a temporary
// folder of the test's own, the application initialized, and the controller
// made when the test asks for it. The end is the program's: the controller's
// keys, every form, then the profile's folder.

#pragma once

#include "core/base/win32/MOXWideAPI.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXMainForm.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/forms/MOXProfileTestSupport.h"

#include <optional>

namespace MOXTest {

class tDeveloperFormTest : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        MOX::MOXFillWideAPITable(MOX::MOXWideAPI, 2);
        Profile.emplace();
        MOX::MOXGetApplication().Initialize();
    }
    void TearDown() override
    {
        EndForms();
        tScriptHostTest::TearDown();
    }
    // The controller and every form go, then the profile's folder.
    void EndForms()
    {
        if (Main) Main->FormDestroy();
        MOX::MOXDestroyApplication();
        Profile.reset();
    }
    // The controller, made and shown the first time, its event pump routed
    // to the test's screen.
    MOX::TMOXMainForm& ShowMain()
    {
        if (!Main) {
            Main = new MOX::TMOXMainForm;
            RouteTestPump(&MOX::MOXGetFormsHostUI());
            MOX::MOXGetApplication().SetMainForm(Main);
            Main->CreateUI();
            Main->Show();
        }
        return *Main;
    }
    static void Pump(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i) {
            MOX::MOXGetApplication().ProcessMessages();
            Sleep(5);
        }
    }

    std::optional<tTestProfile> Profile;
    MOX::TMOXMainForm* Main = nullptr;
};

} // namespace MOXTest
