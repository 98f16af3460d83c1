// The host's paths that keep script callbacks, with each of their
// allocations failing in turn: posting and delivering events, an
// AsyncTrigger's action, continuous handlers, System.exceptionHandler and
// onActivate, Scripts.getClassNames and a detached expression. A pass
// counts the allocations of the whole piece, then runs it again once for
// every N with the N-th allocation refused. Every run must end in success,
// an engine error or std::bad_alloc, and leave no script object behind once
// the queues and the handlers are cleared; LeakSanitizer watches the rest.
//
// MOX_ALLOCATION_FAILURE_EVERY=1 in the environment takes every N.

#include "core/base/EventIntf.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/SystemPlatformIntf.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"
#include "tests/common/ZELTestAllocator.h"
#include "tests/core/MOXScriptHostTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// The runs take about this many allocations in all.
constexpr zel_int64 kAllocationsInAll = 400000;

class tHostAllocationFailure : public tScriptHostTest
{
protected:
    void SetUp() override
    {
        tScriptHostTest::SetUp();
        Exec(u"class Owner { function onX(n) { log.add('x' + n); } }");
    }

    // The piece under test; raises what a refused allocation leads to.
    static void Piece()
    {
        MOXExecuteScript(tZELString(
                u"global.log = [];"
                u"System.exceptionHandler = function(e) { log.add('handled'); return true; };"
                u"System.onActivate = function() { log.add('activate'); };"
                u"global.o = new Owner();"
                u"global.t = new AsyncTrigger(function(ev) {"
                u"  log.add(ev.type); throw new Exception('from the action'); }, '');"
                u"t.cached = false; t.trigger();"
                u"global.f = function(tick) { log.add('tick'); };"
                u"System.addContinuousHandler(f);"
                u"global.names = Scripts.getClassNames(o);"));
        tZELVariant result;
        MOXExecuteExpression(tZELString(u"global.o"), &result);
        iZELDispatch2* owner = result.AsObjectNoAddRef();
        const tZELVariant args[] = {tZELVariant(static_cast<zel_int64>(2))};
        MOXPostEvent(nullptr, owner, tZELString(u"onX"), 0, MOX_EVENT_POST, 1, args);
        MOXPostEvent(owner, owner, tZELString(u"onX"), 0, MOX_EVENT_IMMEDIATE, 1, args);
        // The action's error ends the first round's first phase; the next
        // round goes on with the rest.
        MOXDeliverEvents();
        MOXContinuousEventDue = true;
        MOXDeliverEvents();
        MOXCallOnActivateHandler(true);
        MOXExecuteScript(tZELString(u"System.removeContinuousHandler(f);"));
    }

    // Outside the refusal: what the piece may have left registered or
    // queued goes, with the globals it made.
    void ClearPiece()
    {
        MOXClearEventsForRestart();
        MOXContinuousEventDue = false;
        Exec(u"System.exceptionHandler = void; System.onActivate = void;"
             u"if (typeof global.t != 'undefined') invalidate global.t;"
             u"delete global.t; delete global.o; delete global.f;"
             u"delete global.log; delete global.names;");
    }

    // Runs the piece with the allocation refused (none for 0); false when
    // it ended in an exception of another kind.
    bool Run(zel_int64 failAt)
    {
        bool expected = true;
        try {
            const tZELFailingAllocations failing(failAt);
            Piece();
        } catch (const eZEL&) {
        } catch (const std::bad_alloc&) {
        } catch (...) {
            expected = false;
        }
        if (failAt == 0) LastLog = GlobalString(u"log.join(',')");
        ClearPiece();
        return expected;
    }

    // What the piece did in its last run without a refusal.
    std::string LastLog;
};

TEST_F(tHostAllocationFailure, EveryRefusalEndsCleanly)
{
    // The first runs fill what stays between runs (caches, the string heap,
    // the frame supply).
    ASSERT_TRUE(Run(0));
    ASSERT_TRUE(Run(0));
    // The immediate event, the action and its error taken by the handler,
    // the queued event, the continuous handler and onActivate.
    EXPECT_EQ(LastLog, "x2,onFire,handled,x2,tick,activate");
    const zel_int64 count = tZELFailingAllocations::Count();
    ASSERT_GT(count, 100);
    const zel_int before = ZELGetDispatchObjectCount();
    const zel_int64 step = tZELFailingAllocations::SweepStep(count, kAllocationsInAll);
    for (zel_int64 n = 1; n <= count; n += step) {
        EXPECT_TRUE(Run(n)) << "allocation " << n << " of " << count;
        ASSERT_EQ(ZELGetDispatchObjectCount(), before) << "allocation " << n << " of " << count;
    }
}

} // namespace
