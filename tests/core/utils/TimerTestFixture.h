// A test case with the host's script engine and one Timer `t`, whose action
// counts its calls in the global `fired`; the "-laxtimer" switch is off.

#pragma once

#include "core/utils/TimerIntf.h"
#include "tests/core/MOXScriptHostTest.h"

namespace MOXTest {

class tTimerTest : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        MOX::MOXLaxTimer = false;
        BeforeFirstTimer();
        NewTimer();
    }
    // What must be in place before a timer thread may run (its clock).
    virtual void BeforeFirstTimer() {}
    void TearDown() override
    {
        Exec(u"invalidate global.t;");
        MOX::MOXLaxTimer = false;
        tScriptHostTest::TearDown();
    }
    // A new `t`, and `fired` back to 0.
    void NewTimer()
    {
        Exec(u"global.fired = 0;"
             u"global.t = new Timer(function(ev) { ++fired; }, \"\");");
    }
};

} // namespace MOXTest
