// The developer tools together under Wine: a script error in the
// controller's pad opens a read-only pad at the error's line, and the
// developer profile holds the console's, the script editor's and the watch's
// sections once the windows are closed and the program ends.

#include "core/base/MOXHostUI.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/win32/MOXModal.h"
#include "core/msg/MOXMessages.h"
#include "forms/win32/MOXApplication.h"
#include "forms/win32/MOXConsoleForm.h"
#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXMainForm.h"
#include "forms/win32/MOXPadForm.h"
#include "forms/win32/MOXWatchForm.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/forms/win32/MOXDeveloperFormTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace MOX;
using MOXTest::U8;
using ZEL::tZELString;

namespace {

class DeveloperTools : public MOXTest::tDeveloperFormTest
{
protected:
    void SetUp() override
    {
        tDeveloperFormTest::SetUp();
        _putenv("MOX_TEST_MODAL=ok");
        ShowMain();
        MOXInstallFormsHostUI();
    }
    void TearDown() override
    {
        EndForms();
        (void)MOXExchangeOverrides(tMOXHostUIOverrides{&Screen});
        tScriptHostTest::TearDown();
    }
    // The shown pad of this caption other than `except`, or null.
    static TMOXPadForm* FindPad(const tZELString& caption, const TMOXPadForm* except)
    {
        struct tSearch
        {
            tZELString Caption;
            const TMOXPadForm* Except;
            TMOXPadForm* Found = nullptr;
        } search{caption, except};
        EnumThreadWindows(
                GetCurrentThreadId(),
                [](HWND wnd, LPARAM lp) -> BOOL {
                    auto& s = *reinterpret_cast<tSearch*>(lp);
                    auto* form = reinterpret_cast<TMOXForm*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
                    auto* pad = dynamic_cast<TMOXPadForm*>(form);
                    if (!pad || pad == s.Except || !IsWindowVisible(wnd)) return TRUE;
                    if (pad->GetCaption() != s.Caption) return TRUE;
                    s.Found = pad;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }
};

TEST_F(DeveloperTools, AScriptErrorInTheMainPadOpensAReadOnlyPadAtItsLine)
{
    auto* mainPad = new TMOXPadForm(true);
    mainPad->SetCaption(u"main pad");
    mainPad->Show();
    mainPad->SetText(u"var a = 1;\nvar b = a.no.such.member;\nvar c = 3;");
    mainPad->Execute();
    Pump();
    TMOXPadForm* errorPad = FindPad(MOXExceptionCDPName.GetText(), mainPad);
    ASSERT_NE(errorPad, nullptr);
    EXPECT_TRUE(errorPad->GetReadOnly());
    EXPECT_EQ(U8(errorPad->DescribeSelection()), "line 2 : var b = a.no.such.member;");
    EXPECT_EQ(U8(errorPad->GetCaretStatus()), "2 : 1");
    EXPECT_EQ(U8(errorPad->GetText()), U8(mainPad->GetText()));
    // The trace names the script editor.
    bool traced = false;
    for (const std::string& line : Log.Lines)
        traced |= line.rfind("trace : ", 0) == 0 && line.find("Script Editor") != std::string::npos;
    EXPECT_TRUE(traced);
    // The main pad keeps its text and stays editable.
    EXPECT_FALSE(mainPad->GetReadOnly());
    errorPad->Close();
    Pump();
}

TEST_F(DeveloperTools, TheProfileHoldsTheThreeSectionsAfterClosing)
{
    Main->ShowConsoleButtonClick();
    Main->ShowWatchButtonClick();
    Main->ShowScriptEditorButtonClick();
    Pump();
    ASSERT_NE(MOXConsoleForm, nullptr);
    MOXConsoleForm->GetExprComboBox().SetText(u"1+2");
    MOXConsoleForm->ExecButtonClick();
    TMOXWatchForm& watch = *Main->GetWatchForm();
    watch.GetListView().AddItem(u"1+2");
    watch.UpdateAll();
    EXPECT_EQ(U8(watch.GetListView().GetSubItem(0)), "(int)3");
    MOXConsoleForm->Close();
    watch.Close();
    Pump();
    // The program's end: the controller's keys, then the forms go.
    Main->FormDestroy();
    Main = nullptr;
    MOXDestroyApplication();
    const std::string profile = MOXTest::ReadFile(Profile->Path() / "pvenvprf.zpf");
    for (const char* key : {"[controller]", "[console]", "[script editor]", "[watch]",
                            "font=", "exprhist=1+2@-@*", "exprlist=1+2", "content="})
        EXPECT_NE(profile.find(key), std::string::npos) << key << "\n" << profile;
}

} // namespace
