// The AsyncTrigger and System classes as scripts use them, with delivery
// rounds run by the test.

#include "core/base/EventIntf.h"
#include "core/base/MOXPlaceholders.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStartup.h"
#include "core/base/MOXSystemPlatform.h"
#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/utils/TickCount.h"
#include "core/visual/MOXDrawThreadPool.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessageMapper.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// Runs script snippets against the AsyncTrigger and System objects and compares what they leave
// behind: the global log array, result codes, calls recorded by the fake screen, or host state
// read through C++ functions. A triggered event waits in the queue until MOXDeliverEvents runs a
// round or a script switches System.eventDisabled back off, so the trigger tests queue first,
// deliver next and read the log last. Several tests change settings that belong to the whole
// process, such as the exit switches, a message text and the draw thread count, and set them again
// before they end.
class tSystemClasses : public tScriptHostTest
{
protected:
    // The global "log" array as one text.
    std::string Fired() { return GlobalString(u"log.join(\" \")"); }
};

// ----- AsyncTrigger

struct tTriggerRow
{
    const char* What;
    const char16_t* Script; // run, then one round
    // The log after the round, names joined by blanks in firing order; an empty string means that
    // nothing fired.
    const char* Fired;
};

// t and u log their own names, so the order of the letters is the order of delivery. Setting mode
// to a different value drops what is pending, while atmExclusive followed by 1 is the same value
// and keeps it. In the low byte row 0x1FE is cut to 0xFE, which reads back as -2 when signed; that
// mode queues as normal, so u, triggered first, fires first.
const tTriggerRow kTriggers[] = {
        {"cached: three triggers fire once", u"t.trigger(); t.trigger(); t.trigger();", "t"},
        {"not cached: three triggers fire three times",
         u"t.cached = false; t.trigger(); t.trigger(); t.trigger();", "t t t"},
        {"a mode change cancels the pending trigger", u"t.trigger(); t.mode = atmExclusive;", ""},
        {"setting the same mode cancels nothing",
         u"t.mode = atmExclusive; t.trigger(); t.mode = 1;", "t"},
        {"a cached change cancels", u"t.trigger(); t.cached = false;", ""},
        {"cancel", u"t.trigger(); t.cancel();", ""},
        {"at idle: after the normal events queued after it",
         u"t.mode = atmAtIdle; t.trigger(); u.trigger();", "u t"},
        {"exclusive: before the normal events queued before it",
         u"u.trigger(); t.mode = atmExclusive; t.trigger();", "t u"},
        {"an unknown mode is normal; mode keeps its low byte",
         u"t.mode = 0x1FE; log.add(t.mode); u.trigger(); t.trigger();", "-2 u t"},
        {"invalidated: the pending trigger is gone", u"t.trigger(); invalidate t;", ""},
};

TEST_F(tSystemClasses, TriggerTable)
{
    for (const tTriggerRow& row : kTriggers) {
        SCOPED_TRACE(row.What);
        // Neither trigger is given a method name, so the event goes to the owner's action method,
        // which logs the name the owner was built with. New triggers for each row keep a mode or a
        // pending event from carrying over.
        Exec(u"global.log = [];"
             u"class Owner { var name; function Owner(n) { name = n; }"
             u"  function action(ev) { log.add(name); } }"
             u"global.t = new AsyncTrigger(new Owner(\"t\"));"
             u"global.u = new AsyncTrigger(new Owner(\"u\"));");
        Exec(row.Script);
        MOXDeliverEvents();
        EXPECT_EQ(Fired(), row.Fired);
        // Invalidating drops whatever is still pending, as the last row of the table shows, before
        // the next row replaces the globals.
        Exec(u"invalidate global.t; invalidate global.u;");
    }
}

TEST_F(tSystemClasses, TriggerActionsAndTheirEventObject)
{
    // Both triggers are queued before a single round, so the expected text is three entries in
    // queue order: f logs ev.type as onFire and the target comparison as 1, then o logs action.
    Exec(u"global.log = [];"
         u"var f = function(ev) { log.add(ev.type); log.add(ev.target === global.t); };"
         u"global.t = new AsyncTrigger(f, \"\");"
         u"var o = %[ action: function(ev) { global.log.add(\"action\"); } ];"
         u"global.v = new AsyncTrigger(o, void);"
         u"t.trigger(); v.trigger();");
    MOXDeliverEvents();
    // An empty name calls the function itself; a void one keeps "action".
    EXPECT_EQ(Fired(), "onFire 1 action");

    // A missing method is not reported.
    Exec(u"global.log.clear(); global.w = new AsyncTrigger(%[], \"nothing\"); w.trigger();");
    MOXDeliverEvents();
    EXPECT_EQ(Fired(), "");
    EXPECT_TRUE(Screen.Calls.empty());
}

TEST_F(tSystemClasses, TriggerErrors)
{
    // The constructor needs at least one argument, and that argument must be an object, which the
    // integer 1 is not.
    EXPECT_NE(ErrorOf(u"new AsyncTrigger();"), "no error");
    EXPECT_NE(ErrorOf(u"new AsyncTrigger(1);"), "no error");
    // Members called on another object answer "native class crash".
    const tZELVariant cls = Eval(u"AsyncTrigger");
    const tZELVariant other = Eval(u"%[]");
    for (const zel_char* member : {u"trigger", u"cancel", u"onFire"}) {
        tZELVariant r;
        // The member is found on the class but runs with a plain dictionary as its object. The
        // dictionary carries no native trigger, so the call must end in this result code.
        EXPECT_EQ(cls.AsObjectNoAddRef()->CallMember(0, member, nullptr, &r, 0, nullptr,
                                                     other.AsObjectNoAddRef()),
                  ZEL_R_NATIVE_CLASS_CRASH);
    }
}

// After a nested round has emptied the queue, a trigger that posts itself
// again from its action must wait for the next round instead of firing
// without end inside this one.
TEST_F(tSystemClasses, ASelfRepostingTriggerAfterANestedRoundDoesNotLoop)
{
    // The round starts with starter and other queued. The action of starter switches events off
    // and on, which runs a nested round that delivers other and empties the queue, and only then
    // posts t into the outer round. The action of t posts itself again until fired reaches 1000,
    // so a round that failed to stop would show as a wrong count and not as a hang.
    Exec(u"global.fired = 0;"
         u"global.t = new AsyncTrigger(function(ev) { if (++fired < 1000) t.trigger(); }, \"\");"
         u"t.cached = false;"
         u"global.starter = new AsyncTrigger(function(ev) {"
         u"  System.eventDisabled = true; System.eventDisabled = false; t.trigger(); }, \"\");"
         u"global.other = new AsyncTrigger(function(ev) {}, \"\");"
         u"starter.trigger(); other.trigger();");
    MOXDeliverEvents();
    // Zero shows that t did not run in the round that was under way when it was posted; each later
    // round then raises the count by exactly one.
    EXPECT_EQ(GlobalInt(u"fired"), 0);
    MOXDeliverEvents();
    EXPECT_EQ(GlobalInt(u"fired"), 1);
    MOXDeliverEvents();
    EXPECT_EQ(GlobalInt(u"fired"), 2);
}

// ----- System

// The System class object.
ZELTest::tObjectRef SystemObject()
{
    ZELTest::tObjectRef global(MOXGetScriptDispatch());
    return ZELTest::tObjectRef(ZELTest::GetValue(global, u"System").AsObject());
}

// Calls the member directly instead of through a script, so that a failure comes back as a result
// code to compare and not as a script error.
zel_int CallSystem(const zel_char* member, std::initializer_list<tZELVariant> args,
                   tZELVariant* result = nullptr)
{
    const ZELTest::tObjectRef system = SystemObject();
    return ZELTest::CallMethod(system, member, result, args, system);
}

TEST_F(tSystemClasses, CreateUUIDIsAVersion4UUID)
{
    // 8-4-4-4-12 lower-case digits; the version digit 4; the variant 8 to b.
    const std::string form = "hhhhhhhh-hhhh-4hhh-vhhh-hhhhhhhhhhhh";
    // A repeated UUID would leave this set smaller than the 32 rounds of the loop.
    std::set<std::string> seen;
    for (int i = 0; i < 32; ++i) {
        const std::string uuid = U8(tZELString(Eval(u"System.createUUID()")));
        // A wrong length must end the test here, since the loop below indexes uuid by the
        // positions of form.
        ASSERT_EQ(uuid.size(), form.size()) << uuid;
        for (size_t k = 0; k < form.size(); ++k) {
            const char c = uuid[k];
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            // An h accepts a lower-case hexadecimal digit and a v one of the four variant digits;
            // the hyphens and the 4 must match themselves.
            const bool ok = form[k] == 'h'   ? hex
                            : form[k] == 'v' ? c == '8' || c == '9' || c == 'a' || c == 'b'
                                             : c == form[k];
            EXPECT_TRUE(ok) << uuid << " at " << k;
        }
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 32u);
}

TEST_F(tSystemClasses, AssignMessage)
{
    EXPECT_EQ(Eval(u"System.assignMessage(\"MOXNoSuchMessage\", \"x\")").AsInteger(), 0);
    // Keeps the text in use, because the replacement below would otherwise reach later tests that
    // provoke the same error.
    const tZELString before = ZELGetMessageMapMessage(u"MOXCannotCreateInstance");
    EXPECT_EQ(Eval(u"System.assignMessage(\"MOXCannotCreateInstance\", \"no instances\")")
                      .AsInteger(),
              1);
    EXPECT_EQ(ErrorOf(u"new System();"), "no instances");
    ASSERT_TRUE(ZELMessageMapperAssign(u"MOXCannotCreateInstance", before.c_str()));
    EXPECT_EQ(ErrorOf(u"new System();"), U8(tZELString(MOXCannotCreateInstance)));
}

// Records the levels of the compact events it gets.
struct tLevels final : iMOXCompactEventCallback
{
    // Registers the object's own address, so it must stay in place while it is registered; the
    // destructor takes it out before the memory goes.
    tLevels() { MOXAddCompactEventHook(this); }
    ~tLevels() { MOXRemoveCompactEventHook(this); }
    void OnCompact(zel_int level) override { Levels.push_back(level); }
    std::vector<zel_int> Levels;
};

TEST_F(tSystemClasses, DoCompactLevels)
{
    tLevels hook;
    // A missing and a void argument both give level 100, the string is converted to the integer
    // 15, and clDeactivate is 10.
    Exec(u"System.doCompact(); System.doCompact(void); System.doCompact(5);"
         u"System.doCompact(\"15\"); System.doCompact(clDeactivate);");
    EXPECT_EQ(hook.Levels, (std::vector<zel_int>{100, 100, 5, 15, 10}));
}

struct tSwitchRow
{
    const char16_t* Value;
    zel_int Stored;
};

const tSwitchRow kSwitches[] = {
        {u"0.5", 0}, {u"\"1\"", 1}, {u"0", 0}, {u"-2", 1}, {u"0x100000000", 0}, {u"1.9", 1},
};

TEST_F(tSystemClasses, ExitSwitchesAreTakenAsIntegers)
{
    // Both switches are expected to start on, which is why this test turns them on again at its
    // end.
    EXPECT_EQ(GlobalInt(u"System.exitOnWindowClose"), 1);
    EXPECT_EQ(GlobalInt(u"System.exitOnNoWindowStartup"), 1);
    for (const tSwitchRow& row : kSwitches) {
        SCOPED_TRACE(U8(Z(row.Value)));
        for (const char16_t* name : {u"exitOnWindowClose", u"exitOnNoWindowStartup"}) {
            Exec(u"System." + std::u16string(name) + u" = " + row.Value + u";");
            EXPECT_EQ(GlobalInt((u"System." + std::u16string(name)).c_str()), row.Stored);
        }
        EXPECT_EQ(MOXGetExitOnWindowClose(), row.Stored != 0);
        EXPECT_EQ(MOXGetExitOnNoWindowStartup(), row.Stored != 0);
    }
    MOXSetExitOnWindowClose(true);
    MOXSetExitOnNoWindowStartup(true);
}

TEST_F(tSystemClasses, ReadOnlyPropertiesAndNoInstances)
{
    const ZELTest::tObjectRef system = SystemObject();
    const tZELVariant value(static_cast<zel_int64>(1));
    for (const zel_char* name :
         {u"platformName", u"osName", u"versionString", u"versionInformation", u"processorNum"})
        EXPECT_EQ(system->SetMember(0, name, nullptr, &value, system), ZEL_R_ACCESS_DENIED)
                << U8(tZELString(name));
    // The name is the same on builds for other systems, since this test is not limited to Windows.
    EXPECT_EQ(GlobalString(u"System.platformName"), "Win32");
    EXPECT_GE(GlobalInt(u"System.processorNum"), 1);

    EXPECT_EQ(ErrorOf(u"new System();"), U8(tZELString(MOXCannotCreateInstance)));
    // The three handler members exist but hold void until a script assigns them.
    for (const char16_t* name : {u"exceptionHandler", u"onActivate", u"onDeactivate"})
        EXPECT_EQ(U8(tZELString(Eval(u"typeof System." + std::u16string(name)))), "void");
}

// InjectedVersion takes no arguments, so the record reaches it through this global. It is read
// again at each call, which lets the loop change the row without installing the override anew.
tMOXOSVersionInfo gVersion;

tMOXOSVersionInfo InjectedVersion()
{
    return gVersion;
}

struct tOSRow
{
    zel_uint32 Platform, Major, Minor, Build;
    const char16_t* ServicePack;
    const char* Name;
};

// The build shown is the low 16 bits: 0x0A284A64 gives 0x4A64, which is 19044, and 0x040A07CE
// gives 0x07CE, which is 1998. The service pack follows a blank and is not trimmed, so an empty
// one leaves a trailing blank and " A " gives two blanks before the letter. For platform 1 the
// minor version picks the name.
const tOSRow kOSNames[] = {
        {2, 5, 1, 2600, u"Service Pack 3", "Windows NT 5.1.2600 Service Pack 3"},
        {2, 5, 1, 2600, u"", "Windows NT 5.1.2600 "},
        {2, 10, 0, 0x0A284A64, u"", "Windows NT 10.0.19044 "},
        {1, 4, 0, 95, u"", "Windows 95 4.0.95 "},
        {1, 4, 10, 0x040A07CE, u" A ", "Windows 98 4.10.1998  A "},
        {1, 4, 90, 3000, u"", "Win9x 4.90.3000 "},
        {0, 1, 30, 0, u"", "Win32s 1.30.0 "},
        {7, 1, 2, 3, u"", "Unknown 1.2.3 "},
};

TEST_F(tSystemClasses, OSNameFromTheVersionRecord)
{
    {
        tMOXSystemOverrides system;
        system.OSVersion = InjectedVersion;
        // The override lasts until the end of this block, so the check after it reads the real
        // system's record.
        const tMOXOverrideScope held(system);
        for (const tOSRow& row : kOSNames) {
            SCOPED_TRACE(row.Name);
            // The record takes the platform after the build, while the row lists it first; keep
            // the two orders apart when adding a field.
            gVersion = {row.Major, row.Minor, row.Build, row.Platform, Z(row.ServicePack)};
            EXPECT_EQ(U8(MOXGetOSName()), row.Name);
            EXPECT_EQ(GlobalString(u"System.osName"), row.Name);
        }
    }
    // The system's own record: a name, its numbers and a blank.
    const std::string own = U8(MOXGetOSName());
    EXPECT_NE(own.find(' '), std::string::npos) << own;
    EXPECT_NE(own.find('.'), std::string::npos) << own;
}

TEST_F(tSystemClasses, DrawThreadNumReadsBackWhatWasWritten)
{
    const zel_int processors = MOXGetProcessorNum();
    struct tRow
    {
        zel_int Written;
        zel_int Pool;
    };
    // The property returns the number as written, but the pool is limited to 8 threads. Zero and
    // negative numbers use the processor count under the same limit: 4 processors give 4, and 16
    // give 8.
    const tRow rows[] = {
            {100, 8}, {2, 2}, {0, std::min(processors, 8)}, {-3, std::min(processors, 8)}};
    for (const tRow& row : rows) {
        Exec(u"System.drawThreadNum = " + std::u16string(Z8(std::to_string(row.Written)).c_str()) +
             u";");
        EXPECT_EQ(GlobalInt(u"System.drawThreadNum"), row.Written);
        EXPECT_EQ(MOXGetThreadNum(), row.Pool);
    }
    MOXSetDrawThreadNum(1);
}

TEST_F(tSystemClasses, GraphicCacheLimitWithinTheMaximum)
{
    // The maximum has to be set before the rows run, since they are measured against it. Negative
    // values and 0x7FFFFFFF, which lies above the 64 MiB, end at the maximum, while 0 stays 0.
    MOXSetGraphicCacheMaxLimit(64 * 1048576);
    const std::pair<const char16_t*, zel_int64> rows[] = {{u"-1", 64 * 1048576},
                                                          {u"1000", 1000},
                                                          {u"0", 0},
                                                          {u"0x7FFFFFFF", 64 * 1048576},
                                                          {u"-2", 64 * 1048576}};
    for (const auto& [value, limit] : rows) {
        Exec(u"System.graphicCacheLimit = " + std::u16string(value) + u";");
        EXPECT_EQ(GlobalInt(u"System.graphicCacheLimit"), limit) << U8(Z(value));
    }
    MOXSetGraphicCacheMaxLimit(0);
}

TEST_F(tSystemClasses, ToActualColor)
{
    // Exchanges the lowest and the third byte, so 0x112233 becomes 0x332211. System colours keep
    // red in the low byte, and the script's colours keep it in the third.
    auto swapped = [](zel_uint32 c) {
        return static_cast<zel_int64>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
    };
    // A plain colour comes back unchanged; the byte exchange applies to the named system colours
    // below.
    EXPECT_EQ(GlobalInt(u"System.toActualColor(0x123456)"), 0x123456);
    EXPECT_EQ(GlobalInt(u"System.toActualColor(clScrollBar)"), swapped(MOXGetSystemColor(0)));
    EXPECT_EQ(GlobalInt(u"System.toActualColor(clBtnFace)"), swapped(MOXGetSystemColor(15)));
}

TEST_F(tSystemClasses, TooFewArgumentsAndNonObjects)
{
    // The number is how many arguments are passed, one fewer than the member needs: inputString
    // needs three and assignMessage two.
    const std::pair<const zel_char*, int> rows[] = {
            {u"inputString", 2},          {u"assignMessage", 1},
            {u"addContinuousHandler", 0}, {u"removeContinuousHandler", 0},
            {u"toActualColor", 0},        {u"touchImages", 0},
    };
    for (const auto& [member, count] : rows) {
        std::initializer_list<tZELVariant> two = {tZELVariant(u"a"), tZELVariant(u"b")};
        tZELVariant r(static_cast<zel_int64>(7));
        // An initializer list has its length fixed when compiled, so each count needs a call of
        // its own.
        const zel_int hr = count == 2   ? CallSystem(member, two, &r)
                           : count == 1 ? CallSystem(member, {tZELVariant(u"a")}, &r)
                                        : CallSystem(member, {}, &r);
        EXPECT_EQ(hr, ZEL_R_BAD_PARAM_COUNT) << U8(tZELString(member));
    }
    // The conversion error to object names the value.
    for (const char16_t* script :
         {u"System.addContinuousHandler(1);", u"System.removeContinuousHandler(1);",
          u"System.touchImages(\"a\");"})
        EXPECT_NE(ErrorOf(script).find(" Object "), std::string::npos) << U8(Z(script));
    EXPECT_EQ(ErrorOf(u"System.touchImages([]); System.touchImages([\"a\"], void, 10);"),
              "no error");
}

#ifndef _WIN32
// Windows shows the dialog; its own test answers it through the modal seam.
TEST_F(tSystemClasses, InputStringWithoutAScreenIsCancelled)
{
    // Cancelling answers void and not the initial text that was passed in.
    EXPECT_EQ(U8(tZELString(Eval(u"typeof System.inputString(\"c\", \"p\", \"text\")"))), "void");
}
#endif

TEST_F(tSystemClasses, TerminateAsksTheProgramToEnd)
{
    Exec(u"System.terminate();");
    // The request ends up as a recorded call on the fake screen, so the test process itself keeps
    // running.
    EXPECT_EQ(Screen.Calls, (std::vector<std::string>{"terminate"}));
}

TEST_F(tSystemClasses, EventSwitch)
{
    Exec(u"global.log = [];"
         u"global.t = new AsyncTrigger(function(ev) { log.add(\"t\"); }, \"\");"
         u"System.eventDisabled = true; t.trigger();");
    EXPECT_EQ(GlobalInt(u"System.eventDisabled"), 1);
    EXPECT_EQ(Fired(), "");
    // Switching on delivers what waits at once; switching on again does not
    // start another round.
    Exec(u"System.eventDisabled = false; log.add(\"after\"); System.eventDisabled = false;");
    // The t stands before "after", so the delivery took place inside the assignment, before the
    // script's next statement.
    EXPECT_EQ(Fired(), "t after");
    // The screen is told of each write, even the second "on" that changes nothing.
    EXPECT_EQ(Screen.Calls, (std::vector<std::string>{"events off", "events on", "events on"}));
}

TEST_F(tSystemClasses, ContinuousHandlersFromScripts)
{
    // A fixed clock makes the tick handed to the handler predictable.
    const tMOXOverrideScope clock(tMOXClockOverrides{[] { return zel_uint64{1234}; }, {}});
    Exec(u"global.ticks = [];"
         u"class H { function tick(t) { ticks.add(t); } }"
         u"global.h = new H();"
         u"System.addContinuousHandler(h.tick); System.addContinuousHandler(h.tick);");
    EXPECT_TRUE(TestPump().ContinuousCalling);
    MOXDeliverContinuousEvent();
    // One entry shows that a handler added twice is called once in a round; the single removal
    // below is then enough to take it out.
    EXPECT_EQ(GlobalString(u"ticks.join(\",\")"), "1234");
    Exec(u"System.removeContinuousHandler(h.tick);");
    MOXDeliverContinuousEvent();
    EXPECT_EQ(GlobalString(u"ticks.join(\",\")"), "1234");
    // With no handler left, the pump must have stopped asking for continuous calls by the end of
    // this delivery.
    EXPECT_FALSE(TestPump().ContinuousCalling);
}

} // namespace
