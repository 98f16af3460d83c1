// A test case with the host's script engine started through the script
// manager: a screen that records what it is asked to show, the log's new
// lines, scripts' storages in an empty folder in memory that is the current
// directory, and empty event queues with event delivery switched on (the
// recording pump controller installed). Every script object must be gone
// by the end of the test (the object test of the script kit).

#pragma once

#include "core/base/MOXEventPump.h"
#include "core/base/MOXHostUI.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/script/common/ZELTestKit.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MOXTest {

// Records every request as one line of text (UTF-8):
//   events off | events on
//   controller visible 1 | controller visible 0
//   console visible 1 | console visible 0
//   dialog: <text>
//   message box: <text>
//   pad: line <n> [<status>] <caption>
//   terminate
class tRecordingHostUI : public MOX::iMOXHostUI
{
public:
    tRecordingHostUI();
    ~tRecordingHostUI();
    tRecordingHostUI(const tRecordingHostUI&) = delete;
    tRecordingHostUI& operator=(const tRecordingHostUI&) = delete;

    void SetEventsDisabled(bool disabled) override;
    bool ControllerExists() override { return HasController; }
    bool GetControllerVisible() override { return ControllerVisible; }
    void SetControllerVisible(bool visible) override;
    bool GetConsoleVisible() override { return ConsoleVisible; }
    void SetConsoleVisible(bool visible) override;
    void ShowErrorDialog(const ZEL::tZELString& text) override;
    void ShowErrorMessageBox(const ZEL::tZELString& text) override;
    void OpenErrorPad(const ZEL::tZELString& script, zel_int line, const ZEL::tZELString& status,
                      const ZEL::tZELString& caption) override;
    // The event pump's requests go where RouteTestPump sends them.
    void PostInvokeEventsMessage() override;
    void NotifyEventDelivered() override;
    void BeginContinuousEvent() override;
    void EndContinuousEvent() override;
    void ProcessMessages() override;
    bool GetApplicationTitle(ZEL::tZELString& title) override;
    bool SetApplicationTitle(const ZEL::tZELString& title) override;
    bool GetApplicationActive() override { return ApplicationActive; }
    bool GetApplicationNotMinimized() override { return ApplicationNotMinimized; }
    bool GetApplicationStayOnTop() override { return HasController && StayOnTop; }
    void SetApplicationStayOnTop(bool onTop) override;
    MOX::iMOXPadWindow* CreatePadWindow() override { return MakePad ? MakePad() : nullptr; }
    void TerminateApplication() override;

    std::vector<std::string> Calls;
    std::string PadScript; // the text of the last pad
    bool HasController = false;
    bool ControllerVisible = false;
    bool ConsoleVisible = false;
    bool ApplicationActive = true;
    bool ApplicationNotMinimized = true;
    bool StayOnTop = false;
    // The application's title, of which it keeps at most TitleKeeps
    // characters; without one System keeps the title itself.
    std::optional<std::u16string> Title;
    size_t TitleKeeps = std::u16string::npos;
    // The Pad class's windows; none without a maker.
    MOX::iMOXPadWindow* (*MakePad)() = nullptr;
};

// The controller's side of the event pump, recorded: every wake-up message,
// every notice that a round began, every entry to and exit from continuous
// calling (counted also in the state it leads to), and what breathing
// processes.
class tRecordingPump : public MOX::tMOXNoHostUI
{
public:
    void PostInvokeEventsMessage() override { ++Posts; }
    void NotifyEventDelivered() override { ++RoundsBegun; }
    void BeginContinuousEvent() override
    {
        ContinuousCalling = true;
        ++ContinuousBegins;
    }
    void EndContinuousEvent() override
    {
        ContinuousCalling = false;
        ++ContinuousEnds;
    }
    void ProcessMessages() override
    {
        if (OnProcessMessages) OnProcessMessages();
    }

    zel_int Posts = 0;
    zel_int RoundsBegun = 0;
    bool ContinuousCalling = false;
    zel_int ContinuousBegins = 0;
    zel_int ContinuousEnds = 0;
    std::function<void()> OnProcessMessages;
};

// The pump controller of the script-host tests; the fixture installs a fresh
// one (and the pump's own state from the start) for every test.
tRecordingPump& TestPump();
void ResetTestPump();
// Where the recording screen sends the event pump's requests from now on:
// the test pump (ResetTestPump does this), another screen's controller (a
// real one the test made), or nowhere (null).
void RouteTestPump(MOX::iMOXHostUI* controller);

class tScriptHostTest : public ZELTest::tZELObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The program's option for the next start (an empty value removes its
    // effect: the engine options compare exact values).
    void SetOption(const char16_t* name, const char16_t* value);
    // Runs a script, evaluates an expression (UTF-16 source) on the engine.
    void Exec(const std::u16string& script);
    ZEL::tZELVariant Eval(const std::u16string& expression);
    // The message of the engine error a script raises, or "no error".
    std::string ErrorOf(const std::u16string& script);
    // The value of a global member as an integer or a string (UTF-8).
    zel_int64 GlobalInt(const char16_t* name);
    std::string GlobalString(const char16_t* name);
    // Writes a text storage (UTF-16) under the name, relative to a folder in
    // memory that each test starts empty.
    void Store(const char16_t* name, const std::u16string& text);
    // Writes a storage of bytes as they are (images and other binary files).
    void StoreBinary(const char16_t* name, std::string_view bytes);
    // The whole text of a storage, as the engine reads it.
    ZEL::tZELString Stored(const char16_t* name);
    // The log's lines since the last call, information lines left out.
    std::vector<std::string> Lines();
    // Runs a script of the tests' data (its text and its name), after the
    // text of prelude (helpers it calls) when given, and expects no error
    // and the lines its expectation block lists.
    void ExpectScriptLines(std::string_view data, const std::string& name,
                           std::string_view prelude = {});

    tRecordingHostUI Screen;
    tLogCapture Log;

private:
    std::vector<std::u16string> OptionsSet;
};

} // namespace MOXTest
