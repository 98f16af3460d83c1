/*
 * Puts the script engine into a known state for one test and takes it apart afterwards, with
 * helpers that run scripts, store files and read the log. SetUp restarts the engine and resets the
 * pump; TearDown clears the events first, then shuts the engine down and empties the script
 * folder. The screen turns requests into lines of text, while the event pump's requests pass
 * through a file-wide pointer to a second controller. ResetTestPump sets that pointer, so it must
 * run before a test counts pump requests.
 */
#include "tests/core/MOXScriptHostTest.h"

#include "core/base/DebugIntf.h"
#include "core/base/EventIntf.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/MOXTextStream.h"
#include "core/utils/TickCount.h"
#include "core/visual/FontClass.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace MOXTest {

using namespace MOX;
using namespace ZEL;

// ----- the recording screen

tRecordingHostUI::tRecordingHostUI()
{
    (void)MOXExchangeOverrides(tMOXHostUIOverrides{this});
}

// Installs an empty record, not the one the constructor replaced, so screens do not nest: when an
// inner one goes, the outer one is no longer in force either.
tRecordingHostUI::~tRecordingHostUI()
{
    (void)MOXExchangeOverrides(tMOXHostUIOverrides{});
}

void tRecordingHostUI::SetEventsDisabled(bool disabled)
{
    Calls.push_back(disabled ? "events off" : "events on");
}

void tRecordingHostUI::SetControllerVisible(bool visible)
{
    Calls.push_back(visible ? "controller visible 1" : "controller visible 0");
    // The request is recorded either way, but without a controller the visible state does not
    // change.
    if (HasController) ControllerVisible = visible;
}

void tRecordingHostUI::SetConsoleVisible(bool visible)
{
    Calls.push_back(visible ? "console visible 1" : "console visible 0");
    ConsoleVisible = visible;
}

void tRecordingHostUI::ShowErrorDialog(const tZELString& text)
{
    Calls.push_back("dialog: " + U8(text));
}

void tRecordingHostUI::ShowErrorMessageBox(const tZELString& text)
{
    Calls.push_back("message box: " + U8(text));
}

void tRecordingHostUI::OpenErrorPad(const tZELString& script, zel_int line,
                                    const tZELString& status, const tZELString& caption)
{
    PadScript = U8(script);
    Calls.push_back("pad: line " + std::to_string(line) + " [" + U8(status) + "] " + U8(caption));
}

void tRecordingHostUI::TerminateApplication()
{
    Calls.push_back("terminate");
}

namespace {

// Not owned. A controller routed here must live until the route changes; null drops the requests.
iMOXHostUI* gPumpRoute = nullptr;

} // namespace

void tRecordingHostUI::PostInvokeEventsMessage()
{
    // The fixture's screen exists before SetUp sets a route and still after TearDown has taken it
    // away, so null must be expected.
    if (gPumpRoute) gPumpRoute->PostInvokeEventsMessage();
}

void tRecordingHostUI::NotifyEventDelivered()
{
    if (gPumpRoute) gPumpRoute->NotifyEventDelivered();
}

void tRecordingHostUI::BeginContinuousEvent()
{
    if (gPumpRoute) gPumpRoute->BeginContinuousEvent();
}

void tRecordingHostUI::EndContinuousEvent()
{
    if (gPumpRoute) gPumpRoute->EndContinuousEvent();
}

void tRecordingHostUI::ProcessMessages()
{
    if (gPumpRoute) gPumpRoute->ProcessMessages();
}

bool tRecordingHostUI::GetApplicationTitle(tZELString& title)
{
    if (!Title) return false;
    title = tZELString(Title->c_str());
    return true;
}

bool tRecordingHostUI::SetApplicationTitle(const tZELString& title)
{
    // With TitleKeeps at 3, "abcdef" is kept as "abc" and the answer is still true; a caller
    // learns of the cut only by reading the title back.
    if (!Title) return false;
    *Title = std::u16string(title.c_str(), static_cast<size_t>(title.GetLen()))
                     .substr(0, TitleKeeps);
    return true;
}

void tRecordingHostUI::SetApplicationStayOnTop(bool onTop)
{
    if (HasController) StayOnTop = onTop;
}

// ----- the recording pump

tRecordingPump& TestPump()
{
    static tRecordingPump pump;
    return pump;
}

void ResetTestPump()
{
    // Assigning over the one static object keeps references to it valid, and drops the counts and
    // any OnProcessMessages callback an earlier test left.
    TestPump() = tRecordingPump();
    MOXResetEventPump();
    RouteTestPump(&TestPump());
    (void)MOXExchangeOverrides(tMOXClockOverrides{});
}

void RouteTestPump(iMOXHostUI* controller)
{
    gPumpRoute = controller;
}

// ----- the fixture

void tScriptHostTest::SetUp()
{
    ZELTest::tZELObjectTest::SetUp();
    // An error report must not start a log file beside the test.
    MOXLoadOptions();
    MOXGetLog().SetLogToFileOnError(false);
    // Scripts are files in memory, in a folder of their own.
    tMOXMemoryMedia::Registered(u"scripts").RemoveAll();
    // Relative names are files in memory; this also forgets earlier answers.
    MOXSetCurrentDirectory(u"scripts://./");
    // Whatever an earlier test left, a fresh engine, empty event queues and
    // event delivery switched on.
    MOXRestartScriptEngine();
    ResetTestPump();
    MOXContinuousEventDue = false;
}

void tScriptHostTest::TearDown()
{
    // Queued events hold script objects, which must be gone with the engine.
    MOXClearEventsForRestart();
    ResetTestPump();
    // Must follow ResetTestPump, which routes to the test pump itself.
    RouteTestPump(nullptr);
    MOXShutdownScriptEngine();
    MOXReleaseDebugClassObjects();
    MOXReleaseFontClassObject();
    tMOXMemoryMedia::Registered(u"scripts").RemoveAll();
    for (const std::u16string& name : OptionsSet)
        MOXSetCommandLine(tZELString(name.c_str()), tZELString());
    MOXApplyEngineOptions([](const zel_char*, tZELString&) { return false; });
    // The base goes last, mirroring SetUp: it wants the script objects gone, and the steps above
    // release the engine's.
    ZELTest::tZELObjectTest::TearDown();
}

void tScriptHostTest::SetOption(const char16_t* name, const char16_t* value)
{
    MOXSetCommandLine(tZELString(name), tZELString(value));
    OptionsSet.push_back(name);
}

void tScriptHostTest::Exec(const std::u16string& script)
{
    MOXExecuteScript(tZELString(script.c_str()));
}

tZELVariant tScriptHostTest::Eval(const std::u16string& expression)
{
    tZELVariant result;
    MOXExecuteExpression(tZELString(expression.c_str()), &result);
    return result;
}

std::string tScriptHostTest::ErrorOf(const std::u16string& script)
{
    try {
        Exec(script);
    } catch (const eZEL& e) {
        // Other exception types are not caught and leave the helper.
        return U8(e.GetMessage());
    }
    return "no error";
}

zel_int64 tScriptHostTest::GlobalInt(const char16_t* name)
{
    return Eval(std::u16string(u"global.") + name).AsInteger();
}

std::string tScriptHostTest::GlobalString(const char16_t* name)
{
    return U8(tZELString(Eval(std::u16string(u"global.") + name)));
}

void tScriptHostTest::Store(const char16_t* name, const std::u16string& text)
{
    iZELTextWriteStream* writer = MOXCreateTextStreamForWrite(tZELString(name), tZELString());
    try {
        writer->Write(tZELString(text.c_str()));
    } catch (...) {
        // The stream is given back through Destruct, so the failing path needs its own call before
        // the error goes on.
        writer->Destruct();
        throw;
    }
    writer->Destruct();
}

void tScriptHostTest::StoreBinary(const char16_t* name, std::string_view bytes)
{
    const std::unique_ptr<tZELBinaryStream> stream(MOXCreateStream(tZELString(name), MOX_BS_WRITE));
    if (stream->Write(bytes.data(), static_cast<zel_uint>(bytes.size())) != bytes.size())
        throw std::runtime_error("short write");
}

tZELString tScriptHostTest::Stored(const char16_t* name)
{
    iZELTextReadStream* reader = MOXCreateTextStreamForRead(tZELString(name), tZELString());
    tZELString text;
    try {
        (void)reader->Read(text, 0);
    } catch (...) {
        reader->Destruct();
        throw;
    }
    reader->Destruct();
    return text;
}

std::vector<std::string> tScriptHostTest::Lines()
{
    std::vector<std::string> lines = ScriptLines(Log.Lines);
    // This also drops the lines ScriptLines filters out, so a test that wants those must look at
    // the log first.
    Log.Lines.clear();
    return lines;
}

void tScriptHostTest::ExpectScriptLines(std::string_view data, const std::string& name,
                                        std::string_view prelude)
{
    const tScriptWithExpectation script = SplitExpectation(data);
    Log.Lines.clear();
    // The prelude is part of the same source, so its lines shift the line numbers the script's
    // messages report.
    const std::string text = std::string(prelude) + script.Text;
    // The qualified name is needed: the fixture's own ErrorOf hides the free function, and it
    // answers "no error" where this one answers "".
    const std::string error =
            MOXTest::ErrorOf([&] { MOX::MOXExecuteScript(Z8(text), Z8(name), 0); });
    EXPECT_EQ(error, "");
    std::string got;
    const std::vector<std::string> lines = Lines();
    for (const std::string& line : lines)
        got += line + "\n";
    EXPECT_EQ(lines, script.Expected) << "the lines written:\n" << got;
}

} // namespace MOXTest
