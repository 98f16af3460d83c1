// Layer transitions with each allocation failing in turn: starting the
// built-in "universal" (its options, its rule image) and one of a provider
// written in C, their steps and frames, and the end with the exchange of the
// layers, either stopped or reached in a composition pass. A pass counts the
// allocations of the whole piece, then runs it again once for every N with
// the N-th allocation refused. Every run must end in success, an engine
// error or std::bad_alloc, keep the layers in one of their two orders and
// leave no transition, no plug-in object and no script object behind once
// its layers are gone; LeakSanitizer watches the rest.
//
// MOX_ALLOCATION_FAILURE_EVERY=1 in the environment takes every N.

#include "core/base/EventIntf.h"
#include "core/utils/TickCount.h"
#include "core/visual/TransIntf.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/ZELTestAllocator.h"
#include "tests/core/visual/MOXFramedLayerTest.h"
#include "tests/core/visual/MOXPNGBuilder.h"
#include "tests/core/visual/MOXTransPluginC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

constexpr zel_int kWidth = 48, kHeight = 32;
// The runs take about this many allocations in all.
constexpr zel_int64 kAllocationsInAll = 400000;

zel_uint64 Now = 1000;

class tTransitionAllocationFailure : public tFramedLayerTest
{
protected:
    tTransitionAllocationFailure() : tFramedLayerTest(kWidth, kHeight) {}

    void SetUp() override
    {
        tFramedLayerTest::SetUp();
        MOXClearTransHandlerProviders();
        tPNGSpec spec;
        spec.Width = kWidth;
        spec.Height = kHeight;
        spec.ColorType = 0;
        spec.Sample = [](int x, int y, int) { return uint16_t((x * 255 / kWidth + y) & 0xFF); };
        Put(u"./game/rule.png", MakePNG(spec));
        auto* plugin = static_cast<iMOXTransHandlerProvider*>(
                MOXTestCreateCProvider(reinterpret_cast<const uint16_t*>(u"paint"), &Counts));
        MOXAddTransHandlerProvider(plugin);
        plugin->Release();
        Universal = Options({{u"time", tZELVariant(zel_int64(100))},
                             {u"vague", tZELVariant(zel_int64(32))},
                             {u"rule", tZELVariant(tZELString(u"rule.png"))}});
        Paint = Options({{u"color", tZELVariant(zel_int64(0xFF336699))}});
    }
    void TearDown() override
    {
        Kept.clear();
        MOXClearTransHandlerProviders();
        tFramedLayerTest::TearDown();
    }

    tZELVariantClosure Options(const std::vector<std::pair<const char16_t*, tZELVariant>>& o)
    {
        iZELDispatch2* dict = ZELCreateDictionaryObject();
        for (const auto& [name, value] : o)
            EXPECT_GE(dict->SetMember(ZEL_F_CREATE, name, nullptr, &value, dict), 0);
        Kept.emplace_back(tZELRef<iZELDispatch2>::Adopt(dict));
        return {dict, nullptr};
    }

    tZELNI_BaseLayer* NewChild(tZELNI_BaseLayer* parent, const char* name, bool visible)
    {
        tZELNI_BaseLayer* l = NewLayer(parent, name);
        l->SetType(ltOpaque);
        l->SetBounds({0, 0, kWidth, kHeight});
        l->SetImageSize(kWidth, kHeight);
        (void)l->GetMainImage()->Fill({0, 0, kWidth, kHeight}, visible ? 0xFF102030 : 0xFF405060);
        l->SetVisible(visible);
        return l;
    }

    void Step(zel_uint64 t)
    {
        Now = t;
        MOXCallContinuousHandlers();
        Device->Update();
    }

    // The piece under test; raises what a refused allocation leads to.
    // The universal either stops before its end or reaches it in the last
    // pass, which then exchanges the layers.
    void Piece(tZELNI_BaseLayer* a, tZELNI_BaseLayer* b, tZELNI_BaseLayer* c)
    {
        a->BeginTransition(u"universal", true, Universal, b);
        Step(1000);
        Step(1050);
        c->BeginTransition(u"paint", false, Paint, nullptr);
        Step(1075);
        if (ToEnd) {
            Step(1100);
            if (!a->GetInTransition()) ++Ended;
        }
        // Both stop: the universal with the exchange unless it ended.
        a->StopTransition();
        c->StopTransition();
    }

    // Runs the piece on layers of its own with the allocation refused (none
    // for 0); false when it ended in an exception of another kind.
    bool Run(zel_int64 failAt)
    {
        Now = 1000;
        tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
        p->SetSize(kWidth, kHeight);
        p->SetImageSize(kWidth, kHeight);
        tZELNI_BaseLayer* a = NewChild(p, "A", true);
        tZELNI_BaseLayer* b = NewChild(p, "B", false);
        tZELNI_BaseLayer* c = NewChild(p, "C", true);
        bool expected = true;
        try {
            const tZELFailingAllocations failing(failAt);
            Piece(a, b, c);
        } catch (const eZEL&) {
        } catch (const std::bad_alloc&) {
        } catch (...) {
            expected = false;
        }
        // A failed exchange leaves the layers where they were.
        const std::string children = ChildNames(p);
        EXPECT_TRUE(children == "A B C" || children == "B A C")
                << children << ", allocation " << failAt;
        if (failAt == 0) {
            LastChildren = children;
            LastPieces = Counts.Pieces;
        }
        for (tZELNI_BaseLayer* l : {a, c})
            l->StopTransition();
        // An end that came in a failed pass may have queued its event.
        MOXClearEventsForRestart();
        for (tZELNI_BaseLayer* l : {a, b, c}) {
            EXPECT_FALSE(l->GetInTransition()) << "allocation " << failAt;
            Release(l);
        }
        Release(p);
        return expected;
    }

    tMOXCPluginCounts Counts{};
    tZELVariantClosure Universal{nullptr, nullptr}, Paint{nullptr, nullptr};
    std::vector<tZELRef<iZELDispatch2>> Kept;
    void Sweep();

    bool ToEnd = false;
    std::string LastChildren;
    zel_int LastPieces = 0;
    zel_int Ended = 0;
    tMOXOverrideScope<tMOXClockOverrides> Clock{tMOXClockOverrides{[] { return Now; }, {}}};
};

// Runs the piece without refusal, then once for every N.
void tTransitionAllocationFailure::Sweep()
{
    // The first runs fill what stays between runs (caches, the string heap,
    // the built-in providers).
    ASSERT_TRUE(Run(0));
    ASSERT_TRUE(Run(0));
    // The universal exchanged A and B; the plug-in drew pieces.
    EXPECT_EQ(LastChildren, "B A C");
    EXPECT_GT(LastPieces, 0);
    // The registry's provider alone lives between runs.
    const zel_int live = Counts.Live;
    EXPECT_EQ(live, 1);
    const zel_int64 count = tZELFailingAllocations::Count();
    ASSERT_GT(count, 20);
    const zel_int before = ZELGetDispatchObjectCount();
    const zel_int64 step = tZELFailingAllocations::SweepStep(count, kAllocationsInAll);
    for (zel_int64 n = 1; n <= count; n += step) {
        EXPECT_TRUE(Run(n)) << "allocation " << n << " of " << count;
        ASSERT_EQ(Counts.Live, live) << "allocation " << n << " of " << count;
        ASSERT_EQ(ZELGetDispatchObjectCount(), before) << "allocation " << n << " of " << count;
    }
}

TEST_F(tTransitionAllocationFailure, EveryRefusalEndsCleanly)
{
    Sweep();
}

// The refusals that fall into the pass in which the universal reaches its
// end fail that pass after or while it exchanges the layers.
TEST_F(tTransitionAllocationFailure, EveryRefusalAroundTheEndEndsCleanly)
{
    ToEnd = true;
    Sweep();
    // The runs without refusal ended it in the pass.
    EXPECT_GE(Ended, 2);
}

} // namespace
} // namespace MOXTest
