// System's platform members that do not need the real system, and the
// application activation event, through scripts with injected metrics, key
// states and controller state.

#include "core/base/EventIntf.h"
#include "core/base/MOXApplicationActivate.h"
#include "core/base/MOXSystemPlatform.h"
#include "core/base/SystemPlatformIntf.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXScriptHostTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// Checks the System members that depend on the platform or on the main controller, with replaced
// system functions supplying key states and metrics and the fake Screen standing in for the
// controller. The activation tests set Screen.ApplicationActive, post an event and then run a
// delivery round; a handler is called if the state still matches the event at that moment, and it
// leaves its name in the log that Called() joins. The registry path test at the end needs no
// script host and works on strings alone.
class tSystemPlatform : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        // The controller's state as the tests set it.
        Screen.HasController = true;
        Screen.ApplicationActive = false;
        Exec(u"global.log = [];"
             u"System.onActivate = function { log.add('activate'); };"
             u"System.onDeactivate = function { log.add('deactivate'); };");
    }

    void TearDown() override
    {
        // The handlers must go while the engine can still run scripts, so this comes before the
        // base class takes the host down.
        Exec(u"System.onActivate = void; System.onDeactivate = void; global.log = void;");
        tScriptHostTest::TearDown();
    }

    std::string Called() { return GlobalString(u"log.join(\" \")"); }
    // The value of an expression as text (UTF-8).
    std::string Text(const std::u16string& expression) { return U8(tZELString(Eval(expression))); }
};

TEST_F(tSystemPlatform, OnlyTheLatestActivationChangeIsDelivered)
{
    Screen.ApplicationActive = true;
    MOXPostApplicationActivateEvent();
    Screen.ApplicationActive = false;
    MOXPostApplicationDeactivateEvent();
    MOXDeliverEvents();
    // Two events posted before one round lead to one handler call, the one that matches the
    // inactive state at delivery.
    EXPECT_EQ(Called(), "deactivate");
}

TEST_F(tSystemPlatform, StaleOrControllerlessActivationIsDropped)
{
    // The state changed back after posting: the event no longer holds.
    Screen.ApplicationActive = true;
    MOXPostApplicationActivateEvent();
    Screen.ApplicationActive = false;
    MOXDeliverEvents();
    // No controller at delivery.
    Screen.ApplicationActive = true;
    MOXPostApplicationActivateEvent();
    Screen.HasController = false;
    MOXDeliverEvents();
    EXPECT_EQ(Called(), "");
    // With the controller back and the state still active, a new event does arrive. A single
    // "activate" in the log also shows that the two dropped events were not kept for later.
    Screen.HasController = true;
    MOXPostApplicationActivateEvent();
    MOXDeliverEvents();
    EXPECT_EQ(Called(), "activate");
}

TEST_F(tSystemPlatform, ActivationHandlerErrorsAreOnlyLogged)
{
    Exec(u"System.onActivate = function { throw new Exception('broken handler'); };");
    Screen.ApplicationActive = true;
    MOXPostApplicationActivateEvent();
    MOXDeliverEvents();
    EXPECT_TRUE(Log.HasPrefix("Error in retrieving System.onActivate/onDeactivate : "));
    EXPECT_TRUE(Log.Has("Error in retrieving System.onActivate/onDeactivate : script exception : "
                        "broken handler"));
    // The error goes to the log, and no call reaches the screen.
    EXPECT_TRUE(Screen.Calls.empty());
    // Delivery goes on.
    Screen.ApplicationActive = false;
    MOXPostApplicationDeactivateEvent();
    MOXDeliverEvents();
    EXPECT_EQ(Called(), "deactivate");
}

zel_uint16 SecondButtonDownFirstPressed(zel_uint key)
{
    // The high bit means that the key is down now, the low bit that it was pressed since the last
    // query. Key 2 has the first and key 1 the second, so each form of the call gives a different
    // answer for the two.
    return key == 2 ? 0x8000 : key == 1 ? 0x0001 : 0;
}

TEST_F(tSystemPlatform, KeyStatesFollowSwappedMouseButtons)
{
    tMOXSystemOverrides system;
    system.KeyState = SecondButtonDownFirstPressed;
    // Held in an optional so that this override can be ended before the second one, with swapped
    // buttons, takes its place.
    std::optional<tMOXOverrideScope<tMOXSystemOverrides>> held(std::in_place, system);
    // Without a second argument the present state is asked for, as with true; void counts as false
    // and asks for the earlier press. So key 1 gives 0 when the argument is missing and 1 when it
    // is void. Swapped buttons exchange keys 1 and 2, which inverts all five answers.
    const std::u16string keys = u"[System.getKeyState(1), System.getKeyState(2),"
                                u" System.getKeyState(1, void), System.getKeyState(2, false),"
                                u" System.getKeyState(2, true)].join(',')";
    EXPECT_EQ(Text(keys), "0,1,1,0,1");
    system.ScreenMetrics = [] {
        tMOXScreenMetrics m;
        m.SwapButtons = true;
        return m;
    };
    held.reset();
    held.emplace(system);
    EXPECT_EQ(Text(keys), "1,0,0,1,0");
}

TEST_F(tSystemPlatform, MetricsComeFromTheScreen)
{
    tMOXSystemOverrides system;
    system.ScreenMetrics = [] {
        tMOXScreenMetrics m;
        m.ScreenWidth = 1024;
        m.ScreenHeight = 768;
        m.WorkLeft = 10;
        m.WorkTop = 20;
        m.WorkRight = 1000;
        m.WorkBottom = 740;
        return m;
    };
    const tMOXOverrideScope held(system);
    // The desktop size is the extent of the work area, not its far edge: 1000 - 10 = 990 and 740 -
    // 20 = 720.
    EXPECT_EQ(Text(u"[System.screenWidth, System.screenHeight, System.desktopLeft,"
                   u" System.desktopTop, System.desktopWidth, System.desktopHeight]"
                   u".join(',')"),
              "1024,768,10,20,990,720");
    // Writing a metric must fail with the same error as writing exePath.
    EXPECT_EQ(ErrorOf(u"System.screenWidth = 1;"), ErrorOf(u"System.exePath = 'x';"));
}

TEST_F(tSystemPlatform, AppLockIsTakenOnce)
{
    // The second request for the same name gets 0 even within one process, while a different name
    // is free.
    EXPECT_EQ(Text(u"[System.createAppLock('plaveno-test-lock'),"
                   u" System.createAppLock('plaveno-test-lock'),"
                   u" System.createAppLock('plaveno-test-lock-2')].join(',')"),
              "1,0,1");
}

TEST_F(tSystemPlatform, StayOnTopGoesToTheController)
{
    Exec(u"System.stayOnTop = 1;");
    EXPECT_TRUE(Screen.StayOnTop);
    EXPECT_EQ(Text(u"System.stayOnTop"), "1");
    // Without a controller, writing does nothing.
    Screen.HasController = false;
    EXPECT_EQ(ErrorOf(u"System.stayOnTop = false;"), "no error");
    // The flag keeps its old value, so the write was dropped without an error.
    EXPECT_TRUE(Screen.StayOnTop);
}

TEST_F(tSystemPlatform, TitleReadAfterWriteAsTheApplicationHasIt)
{
    // An application that keeps only the first three characters.
    Screen.Title = u"App";
    // Makes the application's title differ from the text written, so a read shows which of the two
    // it returns: "Wri" is the application's, while "Second" is the written text although the
    // application holds "Sec".
    Screen.TitleKeeps = 3;
    Exec(u"System.title = 'Written';");
    EXPECT_EQ(Text(u"System.title"), "Wri");
    Exec(u"System.title = 'Second';");
    EXPECT_EQ(Text(u"System.title"), "Second");
    EXPECT_EQ(Screen.Title, u"Sec");
}

TEST_F(tSystemPlatform, ArgumentsAndTooFewArguments)
{
    Exec(u"System.setArgument('-plaveno_test_arg', 'value');");
    EXPECT_EQ(Text(u"System.getArgument('-plaveno_test_arg')"), "value");
    EXPECT_EQ(Text(u"typeof System.getArgument('-plaveno_not_given')"), "void");
    // Each call is one argument short; setArgument needs a value as well as a name.
    for (const char16_t* call :
         {u"System.inform();", u"System.getKeyState();", u"System.shellExecute();",
          u"System.system();", u"System.readRegValue();", u"System.getArgument();",
          u"System.createAppLock();", u"System.setArgument('-x');"})
        EXPECT_NE(ErrorOf(call), "no error");
    Exec(u"System.setArgument('-plaveno_test_arg', '');");
}

} // namespace

namespace {

TEST(tRegistryPath, Split)
{
    using R = tMOXRegistryRoot;
    // The root is matched as a case-sensitive prefix and needs no backslash after it, so
    // HKEY_LOCAL_MACHINEValue still splits, while hkey_users becomes an ordinary key under the
    // current user. The last backslash separates key from value: Software\X\Y gives Software\X and
    // Y, and a trailing backslash gives an empty value.
    struct tRow
    {
        const char16_t* Path;
        R Root;
        const char* Key;
        const char* Value;
    } rows[] = {
            {u"HKEY_CURRENT_USER\\Software\\X\\Y", R::CurrentUser, "Software\\X", "Y"},
            {u"Software\\X\\Y", R::CurrentUser, "Software\\X", "Y"},
            {u"HKEY_CURRENT_USER\\Software\\X\\", R::CurrentUser, "Software\\X", ""},
            {u"HKEY_LOCAL_MACHINE\\Value", R::LocalMachine, "", "Value"},
            {u"HKEY_LOCAL_MACHINEValue", R::LocalMachine, "", "Value"},
            {u"HKEY_CURRENT_CONFIG\\A\\B", R::CurrentConfig, "A", "B"},
            {u"HKEY_CLASSES_ROOT", R::ClassesRoot, "", ""},
            {u"HKEY_DYN_DATA\\\\A", R::DynData, "", "A"},
            {u"HKEY_USERS\\A\\B\\C", R::Users, "A\\B", "C"},
            {u"hkey_users\\A", R::CurrentUser, "hkey_users", "A"},
            {u"Name", R::CurrentUser, "", "Name"},
            {u"\\Name", R::CurrentUser, "", "Name"},
    };
    for (const tRow& row : rows) {
        tMOXRegistryPath out;
        ASSERT_TRUE(MOXSplitRegistryPath(row.Path, out));
        EXPECT_EQ(out.Root, row.Root) << row.Key << " " << row.Value;
        EXPECT_EQ(U8(out.Key), row.Key);
        EXPECT_EQ(U8(out.Value), row.Value);
    }
    tMOXRegistryPath out;
    // An empty path is refused, unlike a bare root name, which is accepted with empty key and
    // value.
    EXPECT_FALSE(MOXSplitRegistryPath(tZELString(), out));
}

} // namespace
