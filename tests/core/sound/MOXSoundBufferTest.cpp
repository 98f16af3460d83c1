// The sound-buffer base through scripts: status events, fades driven by
// ticks of the test, and the fade timer's life.

#include "core/sound/MOXSoundBuffer.h"
#include "core/base/EventIntf.h"
#include "core/sound/MOXSoundTimer.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/sound/MOXSoundTestClasses.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace MOX;
using namespace MOXTest;

namespace {

// Each test starts with a script engine, an owner object and one buffer b. What buffer and owner
// report ends up in the shared trace, which Run turns into one text to compare.
class tSoundBuffers : public tScriptHostTest
{
protected:
    // The base's SetUp comes first, as the classes go into the script engine's global object and
    // Exec runs scripts there. Registering also empties the trace. An event without a status is
    // noted by its type alone, such as onFadeCompleted.
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        MOXRegisterSoundTestClasses();
        // The owner notes every event: its type, and the status it carries.
        Exec(u"var o = %[];"
             u"o.action = function(ev) {"
             u"  global.TestSoundBuffer.note(ev.type + (ev.status === void ? '' : ':' + "
             u"ev.status)); };"
             u"global.owner = o;"
             u"global.b = new TestSoundBuffer(owner);");
    }
    // Works on global.b, so a test that invalidates b puts a new buffer in its place before it
    // ends.
    void TearDown() override
    {
        Exec(u"invalidate global.b; delete global.b; delete global.owner;");
        tScriptHostTest::TearDown();
    }

    // Steps separated by blanks, traced into one text:
    //   =N            the volume is set to N (untraced)
    //   f:ARGS        b.fade(ARGS) (ARGS with commas); an error traces "error"
    //   s             b.stopFade()
    //   t             a tick of the fade timer, traced as "|"
    //   D             a delivery round, traced as "D"
    //   S:N  Q:N      the status changes to N at once / queued
    std::string Run(const std::string& steps)
    {
        SoundTrace().clear();
        std::istringstream in(steps);
        for (std::string step; in >> step;) {
            // Skips the letter and the colon: f:70000,59 gives 70000,59. The size check keeps
            // substr(2) from throwing on a step of one letter.
            const std::u16string arg = Units(Z8(step.size() > 2 ? step.substr(2) : ""));
            if (step[0] == '=') {
                Exec(u"b.volume = " + Units(Z8(step.substr(1))) + u";");
            } else if (step[0] == 'f') {
                if (ErrorOf(u"b.fade(" + arg + u");") != "no error") SoundTrace() += "error ";
            } else if (step == "s") {
                Exec(u"b.stopFade();");
            } else if (step == "t") {
                // Needs a living buffer, because without one MOXGetFadeTimer returns null.
                MOXGetFadeTimer()->Fire();
                // Added after Fire, so a tick's own entries stand before its bar; D goes in before
                // the delivery, and its events follow it.
                SoundTrace() += "| ";
            } else if (step == "D") {
                SoundTrace() += "D ";
                MOXDeliverEvents();
            } else if (step[0] == 'S') {
                Exec(u"b.setStatus(" + arg + u");");
            } else if (step[0] == 'Q') {
                Exec(u"b.setStatusQueued(" + arg + u");");
            }
        }
        std::string trace = SoundTrace();
        // Drops the blank behind the last entry; pop_back on an empty string is undefined, hence
        // the check.
        if (!trace.empty()) trace.pop_back();
        return trace;
    }
};

struct tFadeRow
{
    const char* Name;
    const char* Steps;
    const char* Trace;
};

// One tick is 60 ms. 100000 in 600 ms takes ten steps of 10000, the tenth set to the target
// itself; 59 ms is less than a tick and ends inside the call. A delay of 100 ms uses up two ticks,
// then 300 ms gives five steps of 12000. From 90000 to 200000 in three steps, the first would be
// 126666 and is held at 100000. An end reached on a tick is reported at the next delivery; one
// forced by stopFade or by a new fade is reported at once.
const tFadeRow kFadeRows[] = {
        {"shorter than a tick: done before fade returns", "f:70000,59 t D",
         "v70000 onFadeCompleted | D"},
        {"nine steps and the exact target", "f:100000,600 t t t t t t t t t t D t",
         "v10000 | v20000 | v30000 | v40000 | v50000 | v60000 | v70000 | v80000 | v90000 | "
         "v100000 | D onFadeCompleted |"},
        {"two ticks count the delay down", "f:60000,300,100 t t t t t t t D",
         "| | v12000 | v24000 | v36000 | v48000 | v60000 | D onFadeCompleted"},
        {"a void delay is none", "f:60000,120,void t t D", "v30000 | v60000 | D onFadeCompleted"},
        {"a new fade ends the old one where it is", "f:100000,600 t t f:0,600 t D",
         "v10000 | v20000 | onFadeCompleted v18000 | D"},
        {"stopFade jumps to the target", "f:100000,600 t s t D",
         "v10000 | v100000 onFadeCompleted | D"},
        {"stopFade without a fade", "s t D", "| D"},
        {"steps are clamped, the target is not", "=90000 f:200000,180 t t t D",
         "v100000 | v100000 | v200000 | D onFadeCompleted"},
        {"steps below 0 are clamped", "=30000 f:-50000,120 t t D",
         "v0 | v-50000 | D onFadeCompleted"},
        {"far targets do not overflow the step", "f:2000000000,120 t t D",
         "v100000 | v2000000000 | D onFadeCompleted"},
        {"the lowest target", "=100000 f:-2147483648,60 t D", "v-2147483648 | D onFadeCompleted"},
        {"a short fade with a delay completes after it", "f:40000,30,100 t t t t D",
         "| | v40000 | | D onFadeCompleted"},
        {"time 0 is refused", "f:1,0 t D", "error | D"},
        {"a negative delay is refused, the fade runs on", "f:100000,600 t f:1,100,-1 t D",
         "v10000 | error v20000 | D"},
        {"two arguments are needed", "f:1", "error"},
};

} // namespace

TEST_F(tSoundBuffers, Fades)
{
    for (const tFadeRow& row : kFadeRows) {
        // A row may leave a fade running. stopFade jumps to that fade's target, so the volume is
        // set to 0 after it; the delivery that follows empties the queue, and Run clears the
        // trace.
        Exec(u"b.stopFade(); b.volume = 0;");
        MOXDeliverEvents();
        EXPECT_EQ(Run(row.Steps), row.Trace) << row.Name;
    }
}

TEST_F(tSoundBuffers, InvalidParameterText)
{
    EXPECT_EQ(ErrorOf(u"b.fade(1, -60);"), "不正なパラメータです");
    EXPECT_EQ(ErrorOf(u"b.fade(1, 60, -1);"), "不正なパラメータです");
}

TEST_F(tSoundBuffers, StatusEvents)
{
    EXPECT_EQ(U8(Z(Units(Eval(u"b.status")))), "unload");
    // A script's change arrives at once, one found by a tick is queued.
    EXPECT_EQ(Run("S:2"), "onStatusChanged:play");
    EXPECT_EQ(U8(Z(Units(Eval(u"b.status")))), "play");
    EXPECT_EQ(Run("Q:1 D"), "D onStatusChanged:stop");
    EXPECT_EQ(Run("Q:7 D"), "D onStatusChanged:unknown");
    // The same status again is no change.
    EXPECT_EQ(Run("S:7 Q:7 D"), "D");
    // An immediate change drops what the object had queued: a fade's
    // completion and an earlier queued change.
    EXPECT_EQ(Run("f:100000,60 t Q:1 S:2 D"), "v100000 | onStatusChanged:play D");
    EXPECT_NE(ErrorOf(u"b.status = 'stop';"), "no error");
}

TEST_F(tSoundBuffers, NothingAfterInvalidate)
{
    EXPECT_EQ(Run("f:100000,600 t Q:1"), "v10000 |");
    // keep holds the object past the invalidation, so that the later call reaches an invalidated
    // buffer and not a missing variable.
    Exec(u"global.keep = b; invalidate b;");
    EXPECT_EQ(MOXGetFadeTimer(), nullptr);
    // The change queued by Q:1 is dropped; otherwise onStatusChanged:stop would follow the D.
    EXPECT_EQ(Run("D"), "D");
    EXPECT_NE(ErrorOf(u"keep.fade(0, 600);"), "no error");
    Exec(u"delete global.keep; global.b = new TestSoundBuffer(owner);");
}

TEST_F(tSoundBuffers, OwnerlessBufferAndConstruction)
{
    Exec(u"global.c = new TestSoundBuffer(null);");
    EXPECT_EQ(Run("D"), "D");
    SoundTrace().clear();
    // 30 ms is under one tick, so the fade ends within the call. With no owner, the status change
    // and the completion leave no entry, and the volume alone is traced.
    Exec(u"c.setStatus(2); c.fade(100000, 30); invalidate c; delete global.c;");
    EXPECT_EQ(SoundTrace(), "v100000 ");
    EXPECT_NE(ErrorOf(u"new TestSoundBuffer();"), "no error");
    EXPECT_NE(ErrorOf(u"new TestSoundBuffer(1);"), "no error");
}

TEST_F(tSoundBuffers, TheTimerExistsExactlyWhileBuffersDo)
{
    tMOXSoundTimer* timer = MOXGetFadeTimer();
    ASSERT_NE(timer, nullptr);
    // The step counts in kFadeRows rest on these 60 ms. The timer is enabled even while nothing
    // fades.
    EXPECT_EQ(timer->GetInterval(), 60u);
    EXPECT_TRUE(timer->GetEnabled());
    Exec(u"global.c = new TestSoundBuffer(owner);");
    EXPECT_EQ(MOXGetFadeTimer(), timer);
    Exec(u"invalidate b;");
    EXPECT_EQ(MOXGetFadeTimer(), timer);
    Exec(u"invalidate c; delete global.c;");
    EXPECT_EQ(MOXGetFadeTimer(), nullptr);
    // Brings the timer back and leaves a buffer for TearDown. The pointer is not compared with the
    // old one, as a new object may get the same address.
    Exec(u"global.b = new TestSoundBuffer(owner);");
    EXPECT_NE(MOXGetFadeTimer(), nullptr);
}
