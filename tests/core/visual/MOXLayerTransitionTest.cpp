// Transitions on layer trees composed into a memory draw device under a
// clock of the tests' own: the errors of starting one, frames of every
// built-in against a model worked out pixel by pixel with the reference
// compositor, and a transition's life (its end with the exchange and the
// event, hidden layers, invalidation, breathing, "selfupdate", "callback").

#include "core/base/EventIntf.h"
#include "core/base/MOXEventPump.h"
#include "core/base/MOXHostUI.h"
#include "core/base/MOXStartup.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/utils/TickCount.h"
#include "core/visual/MOXDrawThreadPool.h"
#include "core/visual/TransHandlers.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/visual/MOXFramedLayerTest.h"
#include "tests/core/visual/MOXPNGBuilder.h"
#include "tests/core/visual/MOXTransPluginC.h"
#include "tests/core/visual/common/MOXReferenceCompositor.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

constexpr zel_int kScreenWidth = 96, kScreenHeight = 64;

// The time the tests' clock shows. It stands outside the fixture so that the clock lambda can read
// it without a capture.
zel_uint64 Now = 1000;

// Breathing that runs one clock step while it processes messages.
class tBreathingPump final : public tMOXNoHostUI
{
public:
    void ProcessMessages() override
    {
        if (Step) Step();
    }
    // Empty means that breathing does nothing. A test that sets it must keep whatever it captures
    // alive until it is cleared.
    std::function<void()> Step;
};

// Puts layer trees, the event record and the clock under the test's control. A test builds a tree,
// starts a transition and calls Step to move time and draw, then looks at the frame, the layers
// and the events.
class tLayerTransitionTest : public tFramedLayerTest
{
protected:
    tLayerTransitionTest() : tFramedLayerTest(kScreenWidth, kScreenHeight) {}

    void SetUp() override
    {
        tFramedLayerTest::SetUp();
        // Providers are registered for the whole process, so they are cleared before and after
        // each test; otherwise a plugin of one test would answer in the next.
        MOXClearTransHandlerProviders();
        Now = 1000;
        tLayerKit::Events = &Events;
        tPNGSpec spec;
        spec.Width = kScreenWidth;
        spec.Height = kScreenHeight;
        spec.ColorType = 0;
        // A ramp to the right that also rises by one per row and wraps at 256: (48, 10) gives 127
        // + 10 = 137, (95, 10) gives 252 + 10 = 262, so 6. ModelFrame computes the same formula,
        // and the two must change together.
        spec.Sample = [](int x, int y, int) {
            return uint16_t((x * 255 / kScreenWidth + y) & 0xFF);
        };
        Put(u"./game/rule.png", MakePNG(spec));
    }
    void TearDown() override
    {
        // Taken away before the layers are released, so that their end writes no events and the
        // static pointer does not outlive the fixture's vector.
        tLayerKit::Events = nullptr;
        tFramedLayerTest::TearDown();
        MOXClearTransHandlerProviders();
    }

    // Options as a Dictionary the test keeps.
    tZELVariantClosure Options(const std::vector<std::pair<const char16_t*, tZELVariant>>& o)
    {
        iZELDispatch2* dict = ZELCreateDictionaryObject();
        for (const auto& [name, value] : o)
            EXPECT_GE(dict->SetMember(ZEL_F_CREATE, name, nullptr, &value, dict), 0);
        // Kept owns the only reference made here; the closure returned just points to the
        // dictionary, which therefore lasts as long as the fixture.
        Kept.emplace_back(tZELRef<iZELDispatch2>::Adopt(dict));
        return {dict, nullptr};
    }

    tZELNI_BaseLayer* NewPrimary()
    {
        tZELNI_BaseLayer* p = NewLayer(nullptr, "P");
        p->SetSize(kScreenWidth, kScreenHeight);
        p->SetImageSize(kScreenWidth, kScreenHeight);
        Pattern(p->GetMainImage(), 1, ltOpaque);
        return p;
    }
    tZELNI_BaseLayer* NewChild(tZELNI_BaseLayer* parent, const char* name, zel_int type,
                               const tMOXRect& rect, zel_uint32 seed, bool visible = true)
    {
        tZELNI_BaseLayer* l = NewLayer(parent, name);
        l->SetType(type);
        l->SetBounds(rect);
        // Asked after the type is set. Layers without an image get their bounds and no pixels.
        if (l->HasImage()) {
            l->SetImageSize(rect.GetWidth(), rect.GetHeight());
            Pattern(l->GetMainImage(), seed, type);
        }
        l->SetVisible(visible);
        return l;
    }
    static void Pattern(tMOXBaseBitmap* image, zel_uint32 seed, zel_int type)
    {
        // The standard fixes this generator's sequence for a seed, so equal seeds give equal
        // pictures on every platform, and different seeds tell layers apart.
        std::mt19937 random(seed);
        for (zel_int y = 0; y < image->GetHeight(); ++y)
            for (zel_int x = 0; x < image->GetWidth(); ++x) {
                const zel_uint32 v = random();
                // Every third diagonal band of 5 by 7 blocks is fully opaque and the rest has
                // random alpha, so blends meet both cases: x 0 to 4 in the top row is opaque, x 5
                // to 14 is random.
                const zel_uint32 a = (x / 5 + y / 7) % 3 == 0 ? 255 : (v >> 24);
                zel_uint32 r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
                // Additive alpha expects colours already multiplied by alpha, so no channel may
                // exceed it: 200 at alpha 128 becomes 100.
                if (type == ltAddAlpha) {
                    r = r * a / 255;
                    g = g * a / 255;
                    b = b * a / 255;
                }
                image->SetPixel(x, y, (a << 24) | (r << 16) | (g << 8) | b);
            }
    }

    void Invalidate(tZELNI_BaseLayer* l)
    {
        iZELDispatch2* o = l->GetOwner();
        // Invalidated through the script interface first, while the fixture's reference still
        // holds the object, and only then released.
        EXPECT_GE(o->Invalidate(0, nullptr, nullptr, o), 0);
        Release(l);
    }

    // One clock step at the time, then a frame.
    void Step(zel_uint64 t)
    {
        // The order matters: the handlers read the clock when they run, and the update draws what
        // they have marked as changed.
        Now = t;
        MOXCallContinuousHandlers();
        Device->Update();
    }

    std::vector<std::string> Events;
    std::vector<tZELRef<iZELDispatch2>> Kept;
    // The lambda reads Now on each call, so assigning Now is all it takes to move the clock,
    // backwards as well.
    tMOXOverrideScope<tMOXClockOverrides> Clock{tMOXClockOverrides{[] { return Now; }, {}}};
};

// ----- starting

struct tErrorCase
{
    // One start that must raise: a label for failure messages, the exact text expected, and the
    // call itself, run later inside ErrorOf.
    const char* What;
    std::string Message;
    std::function<void()> Begin;
};

// While b runs a transition with a as its source, each case tries a start that must fail. After
// each one the layers, the cache requests and the count of live plugin objects must be as they
// were before.
TEST_F(tLayerTransitionTest, FailedStartsLeaveNothingBehind)
{
    tMOXCPluginCounts counts{};
    counts.TransType = transSimple;
    auto* plugin = static_cast<iMOXTransHandlerProvider*>(
            MOXTestCreateCProvider(reinterpret_cast<const uint16_t*>(u"paint"), &counts));
    MOXAddTransHandlerProvider(plugin);
    // The provider list has to hold a reference of its own, because the test drops its one here
    // and still looks up "paint" below.
    plugin->Release();

    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* a = NewChild(p, "A", ltOpaque, {0, 0, 64, 48}, 2);
    tZELNI_BaseLayer* b = NewChild(p, "B", ltOpaque, {0, 0, 64, 48}, 3, false);
    tZELNI_BaseLayer* other = NewChild(p, "C", ltOpaque, {0, 0, 64, 48}, 4);
    tZELNI_BaseLayer* big = NewChild(p, "D", ltOpaque, {0, 0, 80, 60}, 5, false);
    tZELNI_BaseLayer* none = NewChild(p, "E", ltOpaque, {0, 0, 64, 48}, 6, false);
    none->SetHasImage(false);
    const tZELVariantClosure timed = Options({{u"time", tZELVariant(zel_int64(100))}});
    // b runs a transition with a as its source.
    b->BeginTransition(u"paint", true, Options({}), a);
    ASSERT_TRUE(b->GetInTransition());
    // Taken while b's transition runs, so it is the level to which each failed start must return,
    // not zero.
    const zel_int asked = counts.Live;

    auto text = [](const zel_char* m, const zel_char* p1 = nullptr, const zel_char* p2 = nullptr) {
        if (!p1) return U8(tZELString(m));
        return p2 ? U8(MOXFormatMessage(m, p1, p2)) : U8(MOXFormatMessage(m, p1));
    };
    // The two general script errors are raised on purpose to get their texts, so the cases compare
    // with what the engine really says.
    const std::string nullAccess = ErrorOf([] { ZELThrowNullAccess(); });
    const std::string notObject =
            ErrorOf([] { (void)tZELVariant(zel_int64(5)).AsObjectClosureNoAddRef(); });
    // Builds a start of "paint" on a without a source, after telling the plugin how to answer. The
    // three values are captured by copy because the closure runs after this call has returned;
    // counts is shared by reference.
    auto plug = [&](zel_int fail, zel_int type, zel_int update) {
        return [&, fail, type, update] {
            counts.FailStart = fail;
            counts.TransType = type;
            counts.UpdateType = update;
            a->BeginTransition(u"paint", true, Options({}), nullptr);
        };
    };
    // Cases that go through plug leave their answers in counts, so the "no image" case, which also
    // uses "paint", stands before them and still meets the initial settings.
    const std::vector<tErrorCase> cases = {
            {"running", text(MOXCurrentTransitionMustBeStopping),
             [&] { b->BeginTransition(u"crossfade", true, timed, other); }},
            {"mutual source", text(MOXTransitionMutualSource),
             [&] { a->BeginTransition(u"crossfade", true, timed, b); }},
            {"unknown name", text(MOXCannotFindTransHander, u"fade"),
             [&] { a->BeginTransition(u"fade", true, timed, other); }},
            {"no options", nullAccess,
             [&] {
                 a->BeginTransition(u"crossfade", true, {nullptr, nullptr}, other);
             }},
            {"bad callback", notObject,
             [&] {
                 a->BeginTransition(u"crossfade", true,
                                    Options({{u"time", tZELVariant(zel_int64(10))},
                                             {u"callback", tZELVariant(zel_int64(5))}}),
                                    other);
             }},
            {"no image", text(MOXTransitionSourceAndDestinationMustHaveImage),
             [&] { none->BeginTransition(u"paint", false, timed, a); }},
            {"provider fails",
             text(MOXTransHandlerError, u"iMOXTransHandlerProvider::StartTransition failed"),
             plug(1, transSimple, tutPieceWise)},
            {"update type", text(MOXTransHandlerError, u"Unknown update type"),
             plug(0, transSimple, 7)},
            {"transition type", text(MOXTransHandlerError, u"Unknown transition type"),
             plug(0, 5, tutPieceWise)},
            {"give update",
             text(MOXTransHandlerError, u"Update type of tutGiveUpdate is not yet supported"),
             plug(0, transSimple, tutGiveUpdate)},
            {"no source", text(MOXSpecifyTransitionSource), plug(0, transExchange, tutPieceWise)},
            {"sizes", text(MOXTransitionLayerSizeMismatch, u"80x60", u"64x48"),
             [&] { a->BeginTransition(u"crossfade", true, timed, big); }},
            {"no time", text(MOXSpecifyOption, u"time"),
             [&] { a->BeginTransition(u"universal", true, Options({}), other); }},
            {"no rule", text(MOXSpecifyOption, u"rule"),
             [&] { a->BeginTransition(u"universal", true, timed, other); }},
            {"bad rule", text(MOXCannotLoadRuleGraphic, u"none.png"),
             [&] {
                 a->BeginTransition(u"universal", true,
                                    Options({{u"time", tZELVariant(zel_int64(10))},
                                             {u"rule", tZELVariant(tZELString(u"none.png"))}}),
                                    other);
             }},
    };
    for (const tErrorCase& c : cases) {
        // The source of b's running transition may already have cache requests, so the count is
        // compared with its value before the case and not with zero.
        const zel_int cached = a->GetCacheRequestCount();
        EXPECT_EQ(ErrorOf(c.Begin), c.Message) << c.What;
        EXPECT_FALSE(a->GetInTransition()) << c.What;
        EXPECT_FALSE(none->GetInTransition()) << c.What;
        EXPECT_EQ(a->GetCacheRequestCount(), cached) << c.What;
        EXPECT_EQ(counts.Live, asked) << c.What; // every handler made went again
        EXPECT_EQ(other->GetTransDest(), nullptr) << c.What;
    }
    EXPECT_TRUE(b->GetInTransition());
    // Stopping also cuts the link to the source, so a has no destination any more and the same
    // pair can start again below.
    b->StopTransition();
    EXPECT_EQ(counts.Live, 1);
    EXPECT_EQ(a->GetTransDest(), nullptr);
    // After the stop a new transition starts.
    b->BeginTransition(u"crossfade", true, timed, a);
    EXPECT_TRUE(b->GetInTransition());
    b->StopTransition();
}

// ----- frames against the model

// The expected picture: the transition's output worked out from the two
// layers' composed pictures by the portable row routines, shown as a
// childless layer of the destination's type in its place.
struct tTransitionModel
{
    // A built-in's name and the options that shape its picture. The time is left out because Check
    // adds it.
    const char16_t* Name;
    std::vector<std::pair<const char16_t*, tZELVariant>> Options;
};

class tTransitionFrames : public tLayerTransitionTest
{
protected:
    // Runs the transition of a over b (a at (8, 6), b invisible at (30, 20))
    // to the three times and checks each frame against the model.
    void Check(const tTransitionModel& model, zel_int type, bool withChildren, zel_int split,
               zel_int threads)
    {
        // Both settings are global, so each Check sets both and does not depend on the one before
        // it.
        MOXGetSubsystemSettings().LayerSplitMode = split;
        MOXSetDrawThreadNum(threads);
        std::ostringstream what;
        what << U8(tZELString(model.Name));
        for (const auto& [n, v] : model.Options)
            what << " " << U8(tZELString(n)) << "=" << U8(tZELString::Adopt(v.AsString()));
        what << " type " << type << " children " << withChildren << " split " << split
             << " threads " << threads;
        tZELNI_BaseLayer* p = NewPrimary();
        // Both layers are 60 by 40 but stand in different places that overlap, so the exchange at
        // the end shows up in their positions.
        tZELNI_BaseLayer* a = NewChild(p, "A", type, {8, 6, 8 + 60, 6 + 40}, 7);
        tZELNI_BaseLayer* b = NewChild(p, "B", type, {30, 20, 30 + 60, 20 + 40}, 8, false);
        if (withChildren) {
            NewChild(a, "a", ltAlpha, {10, 5, 40, 30}, 9);
            // This child sticks out of its parent on the left and at the bottom, so the composed
            // picture of the source needs clipping.
            NewChild(b, "b", ltOpaque, {-5, 20, 25, 50}, 10);
        }
        // A frame without the transition comes first, so what is drawn later has to come from the
        // transition's own changes.
        Device->Update();
        auto options = model.Options;
        options.push_back({u"time", tZELVariant(zel_int64(300))});
        a->BeginTransition(model.Name, withChildren, Options(options), b);
        tMOXBaseBitmap first(kScreenWidth, kScreenHeight, 32);
        for (const zel_uint64 t : {0, 100, 300}) {
            // Time counts from the first step and not from BeginTransition: the model expects
            // phase 0 at 2000, whatever Now was when the transition began.
            Step(2000 + t);
            const tMOXBaseBitmap frame = Device->Frame;
            // The starting picture is kept as a copy of the pixels, since the device draws its
            // later frames over its own.
            if (t == 0) first.CopyRect(0, 0, frame, {0, 0, kScreenWidth, kScreenHeight}, 3);
            // The transition shows: a third of the way differs from the start.
            if (t == 100) {
                EXPECT_FALSE(Matches(frame, first)) << what.str();
            }
            // The phase runs from 0 to the maximum in proportion to the time. For crossfade, 100
            // of 300 gives 85 of 255; for a scroll to the side, 20 of 60.
            const zel_int phase =
                    MOXGetTransPhase(t, 0, 300, Max(model, a->GetWidth(), a->GetHeight()));
            if (t == 300) {
                // The end exchanged the layers after the frame.
                EXPECT_FALSE(a->GetInTransition()) << what.str();
                // The layers have traded places and visibility: a takes the left edge 30 and is
                // hidden, b takes 8 and is shown.
                EXPECT_EQ(a->GetLeft(), 30);
                EXPECT_FALSE(a->GetVisible());
                EXPECT_TRUE(b->GetVisible());
                EXPECT_EQ(b->GetLeft(), 8);
            }
            EXPECT_TRUE(
                    Matches(frame, ModelFrame(model, a, b, phase, type, withChildren, t == 300)))
                    << what.str() << " time " << t;
        }
        // One test runs many Checks, so each drops its three main layers before the next builds a
        // tree. The objects of the inner children stay with the fixture until TearDown.
        Release(b);
        Release(a);
        Release(p);
    }
    // The phase at which each built-in is complete: 255 for crossfade, 255 plus the vagueness for
    // universal (319 with the default of 64), and for a scroll the distance to cover, which is the
    // height for from 1 and 3 and the width otherwise.
    static zel_int Max(const tTransitionModel& m, zel_int w, zel_int h)
    {
        const std::u16string name(m.Name);
        if (name == u"crossfade") return 255;
        if (name == u"universal") {
            for (const auto& [n, v] : m.Options)
                if (std::u16string(n) == u"vague") return zel_int(v.AsInteger()) + 255;
            return 64 + 255;
        }
        for (const auto& [n, v] : m.Options)
            if (std::u16string(n) == u"from" && (v.AsInteger() == 1 || v.AsInteger() == 3))
                return h;
        return w;
    }
    // Compares all 32 bits of every pixel, alpha included, and reports only the first difference,
    // found row by row.
    static ::testing::AssertionResult Matches(const tMOXBaseBitmap& got, const tMOXBaseBitmap& want)
    {
        for (zel_int y = 0; y < kScreenHeight; ++y)
            for (zel_int x = 0; x < kScreenWidth; ++x)
                if (got.GetPixel(x, y) != want.GetPixel(x, y)) {
                    std::ostringstream s;
                    s << "at (" << x << ", " << y << ") 0x" << std::hex << got.GetPixel(x, y)
                      << " instead of 0x" << want.GetPixel(x, y);
                    return ::testing::AssertionFailure() << s.str();
                }
        return ::testing::AssertionSuccess();
    }
    // The picture of a layer as the transition reads it.
    static tMOXBaseBitmap Picture(tZELNI_BaseLayer* l, bool withChildren)
    {
        // With children the reference compositor works out each pixel of the layer and what lies
        // on it; without them only the layer's own image counts, as the transition was told.
        tMOXBaseBitmap out(l->GetWidth(), l->GetHeight(), 32);
        for (zel_int y = 0; y < l->GetHeight(); ++y)
            for (zel_int x = 0; x < l->GetWidth(); ++x)
                out.SetPixel(x, y,
                             withChildren ? MOXReferenceLayerPixel(l, x, y)
                                          : l->GetMainImage()->GetPixel(x, y));
        return out;
    }
    tMOXBaseBitmap ModelFrame(const tTransitionModel& model, tZELNI_BaseLayer* a,
                              tZELNI_BaseLayer* b, zel_int phase, zel_int type, bool withChildren,
                              bool ended)
    {
        // After the end the layers are exchanged: a is b's old picture.
        tZELNI_BaseLayer* dest = ended ? b : a;
        // The roles are turned round after the end so that dest is always the layer standing in
        // the transition's place, which is b by then.
        tZELNI_BaseLayer* src = ended ? a : b;
        const tMOXBaseBitmap s1 = Picture(dest, withChildren), s2 = Picture(src, withChildren);
        const zel_int w = s1.GetWidth(), h = s1.GetHeight();
        tMOXBaseBitmap out(w, h, 32);
        const std::u16string name(model.Name);
        // The fallback values passed in must agree with those in Max, such as 64 for "vague", or
        // phase and picture would not belong together.
        auto option = [&](const char16_t* n, zel_int64 missing) {
            for (const auto& [k, v] : model.Options)
                if (std::u16string(k) == n) return v.AsInteger();
            return missing;
        };
        // The blend routines come in three forms: _d for plain alpha and the Ps types, _a for
        // additive alpha, and the bare name for opaque layers.
        const bool plain = type == ltAlpha || type >= ltPsNormal, add = type == ltAddAlpha;
        // The rule picture is 96 by 64 and the layers are smaller, so the model reads its upper
        // left part unscaled; that is why x is divided by the screen width and not by w.
        tMOXBaseBitmap rule(w, h, 8);
        for (zel_int y = 0; y < h; ++y)
            for (zel_int x = 0; x < w; ++x)
                static_cast<zel_uint8*>(rule.GetScanLineForWrite(y))[x] =
                        zel_uint8((x * 255 / kScreenWidth + y) & 0xFF);
        const zel_int vague = zel_int(option(u"vague", 64));
        // Filled for universal only, which is also the only branch that reads it.
        zel_uint32 table[256];
        if (name == u"universal")
            (plain ? MOXInitUnivTransBlendTable_d
             : add ? MOXInitUnivTransBlendTable_a
                   : MOXInitUnivTransBlendTable)(table, phase, vague);
        const zel_int max = Max(model, w, h);
        for (zel_int y = 0; y < h; ++y) {
            auto* d = static_cast<zel_uint32*>(out.GetScanLineForWrite(y));
            auto* r1 = static_cast<const zel_uint32*>(s1.GetScanLine(y));
            auto* r2 = static_cast<const zel_uint32*>(s2.GetScanLine(y));
            // The two ends are plain copies without blending. Before the exchange a full phase
            // shows the source; after it the picture is that of the layer now in place, which is
            // r1 because the roles were turned round.
            if (ended || phase == max) {
                std::copy(r2, r2 + w, d);
                if (ended) std::copy(r1, r1 + w, d);
            } else if (phase == 0) {
                std::copy(r1, r1 + w, d);
            } else if (name == u"crossfade") {
                (plain ? MOXConstAlphaBlend_SD_d
                 : add ? MOXConstAlphaBlend_SD_a
                       : MOXConstAlphaBlend_SD)(d, r1, r2, w, phase);
            } else if (name == u"universal") {
                auto* rr = static_cast<const zel_uint8*>(rule.GetScanLine(y));
                // Below 512 the routine with two limits is used: a rule value is compared with
                // phase and phase - vague. With vague 64, a third of the way is phase 106, so the
                // limits are 106 and 42. The entry with vague 600 in kModels takes the other
                // branch.
                if (vague < 512)
                    (plain ? MOXUnivTransBlend_switch_d
                     : add ? MOXUnivTransBlend_switch_a
                           : MOXUnivTransBlend_switch)(d, r1, r2, rr, table, w, phase,
                                                       phase - vague);
                else
                    (plain ? MOXUnivTransBlend_d
                     : add ? MOXUnivTransBlend_a
                           : MOXUnivTransBlend)(d, r1, r2, rr, table, w);
            }
        }
        // The row loop writes nothing for a scroll between its ends, so the whole picture is made
        // here, pixel by pixel.
        if (name == u"scroll" && !ended && phase > 0 && phase < max) {
            const zel_int from = zel_int(option(u"from", 0)), stay = zel_int(option(u"stay", 0));
            for (zel_int y = 0; y < h; ++y)
                for (zel_int x = 0; x < w; ++x) {
                    // Where each picture's pixel comes from at (x, y).
                    zel_int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                    // With stay 1 the destination keeps still and the source slides over it; with
                    // stay 2 the source keeps still and the destination slides away; with 0 both
                    // move.
                    const bool m1 = stay != 1, m2 = stay != 2;
                    if (stay <= 2) {
                        // The offsets say where each picture's left upper corner lies. For from 0,
                        // stay 0, width 60 and phase 20, the destination starts at 20 and the
                        // source at -40, so columns 0 to 19 show the source's columns 40 to 59.
                        if (from == 0) x1 = m1 ? phase : 0, x2 = m2 ? phase - w : 0;
                        if (from == 1) y1 = m1 ? phase : 0, y2 = m2 ? phase - h : 0;
                        if (from == 2) x1 = m1 ? -phase : 0, x2 = m2 ? w - phase : 0;
                        if (from == 3) y1 = m1 ? -phase : 0, y2 = m2 ? h - phase : 0;
                    }
                    const bool in2 = x - x2 >= 0 && x - x2 < w && y - y2 >= 0 && y - y2 < h;
                    const bool in1 = x - x1 >= 0 && x - x1 < w && y - y1 >= 0 && y - y1 < h;
                    // The source lies on top except with stay 2, where it shows only where the
                    // destination has left. A from of 4 or a stay of 3 moves nothing, so the
                    // source covers everything at once.
                    if (in2 && (stay != 2 || from > 3 || !in1))
                        out.SetPixel(x, y, s2.GetPixel(x - x2, y - y2));
                    else if (in1)
                        out.SetPixel(x, y, s1.GetPixel(x - x1, y - y1));
                }
        }
        // The model: the real tree with the layer shown in the transition's
        // place holding the output as its own image, its children hidden.
        tZELNI_BaseLayer* shown = ended ? b : a;
        tMOXBaseBitmap* image = shown->GetMainImage();
        // The tree is only borrowed: the image is saved here and put back at the end, because the
        // next time step reads it again as the layer's picture.
        const tMOXBaseBitmap saved = *image;
        image->CopyRect(0, 0, out, {0, 0, w, h}, 3);
        std::vector<tZELNI_BaseLayer*> hidden;
        // Only the visible children are noted, so a child that was hidden before does not come out
        // shown. They must be hidden because the output already contains them.
        for (zel_int i = 0; i < shown->GetChildrenCount(); ++i)
            if (shown->GetChildAt(i)->GetVisible()) hidden.push_back(shown->GetChildAt(i));
        for (tZELNI_BaseLayer* c : hidden)
            c->SetVisible(false);
        tMOXBaseBitmap frame(kScreenWidth, kScreenHeight, 32);
        // The whole tree is composed from the parent, so the layer's type, its place and whatever
        // lies below it take part in the expected frame.
        MOXReferenceFrame(a->GetParent(), frame);
        for (tZELNI_BaseLayer* c : hidden)
            c->SetVisible(true);
        image->CopyRect(0, 0, saved, {0, 0, w, h}, 3);
        return frame;
    }
};

// The vague values 0 and 600 fall on either side of the 512 at which the routines change. The
// split test picks the second entry by index, so the order matters.
const tTransitionModel kModels[] = {
        {u"crossfade", {}},
        {u"universal", {{u"rule", tZELVariant(tZELString(u"rule.png"))}}},
        {u"universal",
         {{u"rule", tZELVariant(tZELString(u"rule.png"))}, {u"vague", tZELVariant(zel_int64(0))}}},
        {u"universal",
         {{u"rule", tZELVariant(tZELString(u"rule.png"))},
          {u"vague", tZELVariant(zel_int64(600))}}},
};

// Four models, four layer types and both settings for children make 32 runs. The type above
// ltPsNormal stands for the group that shares the plain alpha routines.
TEST_F(tTransitionFrames, BlendsMatchTheModel)
{
    for (const tTransitionModel& m : kModels)
        for (const zel_int type :
             {zel_int(ltOpaque), zel_int(ltAlpha), zel_int(ltAddAlpha), zel_int(ltPsNormal + 3)})
            for (const bool children : {false, true})
                Check(m, type, children, 1, 1);
}

// Goes one past the four directions and one past the three stay modes on purpose, to cover the
// values that move nothing; 40 runs in all.
TEST_F(tTransitionFrames, ScrollsMatchTheModel)
{
    for (zel_int from = 0; from < 5; ++from)
        for (zel_int stay = 0; stay < 4; ++stay)
            for (const bool children : {false, true})
                Check({u"scroll",
                       {{u"from", tZELVariant(zel_int64(from))},
                        {u"stay", tZELVariant(zel_int64(stay))}}},
                      ltOpaque, children, 1, 1);
}

// The model knows nothing of splits or threads, so if each combination matches it, they all draw
// the same picture.
TEST_F(tTransitionFrames, EverySplitAndThreadCountDrawsTheSame)
{
    for (const zel_int split : {0, 1, 2, 3})
        for (const zel_int threads : {1, 4}) {
            Check(kModels[1], ltAlpha, true, split, threads);
            Check({u"scroll", {{u"from", tZELVariant(zel_int64(2))}}}, ltOpaque, false, split,
                  threads);
        }
}

// ----- life

TEST_F(tLayerTransitionTest, TheEndExchangesTheLayersAndTellsTheDestination)
{
    tZELNI_BaseLayer* p = NewPrimary();
    // X and Y are there so that the children's order shows an exchange of the two layers and not a
    // shift: X A Y B must become X B Y A.
    tZELNI_BaseLayer* x = NewChild(p, "X", ltOpaque, {0, 0, 5, 5}, 1);
    tZELNI_BaseLayer* a = NewChild(p, "A", ltOpaque, {0, 0, 40, 30}, 2);
    tZELNI_BaseLayer* y = NewChild(p, "Y", ltOpaque, {0, 0, 5, 5}, 3);
    tZELNI_BaseLayer* b = NewChild(p, "B", ltOpaque, {10, 10, 50, 40}, 4, false);
    (void)x;
    (void)y;
    a->BeginTransition(u"crossfade", true, Options({{u"time", tZELVariant(zel_int64(100))}}), b);
    EXPECT_EQ(b->GetTransDest(), a);
    EXPECT_EQ(a->GetTransSrc(), b);
    // The first step starts the count, so with a time of 100 the step at 1050 is still under way
    // and the one at 1100 is the end.
    Step(1000);
    Step(1050);
    EXPECT_TRUE(a->GetInTransition());
    EXPECT_TRUE(Events.empty());
    Step(1100);
    EXPECT_FALSE(a->GetInTransition());
    EXPECT_EQ(ChildNames(p), "X B Y A");
    EXPECT_EQ(a->GetLeft(), 10);
    EXPECT_EQ(a->GetTop(), 10);
    EXPECT_FALSE(a->GetVisible());
    EXPECT_EQ(b->GetLeft(), 0);
    EXPECT_TRUE(b->GetVisible());
    // The event goes to the destination, A, with the destination and the source as its arguments,
    // and it comes once.
    EXPECT_EQ(Events, std::vector<std::string>{"A onTransitionCompleted A B"});
    EXPECT_EQ(b->GetTransDest(), nullptr);
    // Both counts back at zero: the transition has withdrawn the cache requests it made on the two
    // layers.
    EXPECT_EQ(a->GetCacheRequestCount(), 0);
    EXPECT_EQ(b->GetCacheRequestCount(), 0);
}

TEST_F(tLayerTransitionTest, AHiddenAncestorEndsItAtTheNextStep)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* holder = NewChild(p, "H", ltAlpha, {0, 0, 60, 40}, 1);
    tZELNI_BaseLayer* a = NewChild(holder, "A", ltOpaque, {0, 0, 40, 30}, 2);
    tZELNI_BaseLayer* b = NewChild(holder, "B", ltOpaque, {0, 0, 40, 30}, 3, false);
    a->BeginTransition(u"crossfade", false, Options({{u"time", tZELVariant(zel_int64(100))}}), b);
    Step(1000);
    holder->SetVisible(false);
    EXPECT_TRUE(a->GetInTransition());
    Now = 1010;
    // No frame is drawn here and only 10 of the 100 have passed, so the end must come from the
    // handler's own look at visibility. The exchange and the event still take place.
    MOXCallContinuousHandlers();
    EXPECT_FALSE(a->GetInTransition());
    EXPECT_TRUE(b->GetVisible());
    EXPECT_EQ(Events, std::vector<std::string>{"A onTransitionCompleted A B"});
}

TEST_F(tLayerTransitionTest, InvalidationEndsItQuietly)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* a = NewChild(p, "A", ltOpaque, {0, 0, 40, 30}, 2);
    tZELNI_BaseLayer* b = NewChild(p, "B", ltOpaque, {0, 0, 40, 30}, 3, false);
    a->BeginTransition(u"crossfade", true, Options({{u"time", tZELVariant(zel_int64(100))}}), b);
    Step(1000);
    // The transition holds the objects: the script invalidates them.
    Invalidate(b);
    EXPECT_FALSE(a->GetInTransition());
    EXPECT_EQ(a->GetTransSrc(), nullptr);
    EXPECT_TRUE(Events.empty());
    // A further step after the source has gone: the handlers and the update must run without
    // reaching for it.
    Step(1010);

    tZELNI_BaseLayer* c = NewChild(p, "C", ltOpaque, {0, 0, 40, 30}, 4, false);
    a->BeginTransition(u"crossfade", true, Options({{u"time", tZELVariant(zel_int64(100))}}), c);
    // This time the destination goes, and it is the source that must lose its link, again without
    // an event.
    Invalidate(a);
    EXPECT_EQ(c->GetTransDest(), nullptr);
    EXPECT_TRUE(Events.empty());
    Step(1020);
}

TEST_F(tLayerTransitionTest, AnEndWhileBreathingWaitsForTheNextStep)
{
    tBreathingPump pump;
    (void)MOXExchangeOverrides(tMOXHostUIOverrides{&pump});
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* a = NewChild(p, "A", ltOpaque, {0, 0, 40, 30}, 2);
    tZELNI_BaseLayer* b = NewChild(p, "B", ltOpaque, {0, 0, 40, 30}, 3, false);
    a->BeginTransition(u"crossfade", true, Options({{u"time", tZELVariant(zel_int64(100))}}), b);
    Step(1000);
    // The frame that draws the end is composed inside breathing.
    pump.Step = [&] {
        // 200 after the start, well past the time of 100, so this frame draws the final picture
        // while breathing is still going on.
        Now = 1200;
        MOXCallContinuousHandlers();
        Device->Update();
    };
    MOXBreathe();
    EXPECT_TRUE(a->GetInTransition());
    // The end is noted but held back: no exchange and no event may happen inside breathing, since
    // script code would then run in the middle of it.
    EXPECT_TRUE(a->GetTransFinishPending());
    EXPECT_TRUE(Events.empty());
    pump.Step = nullptr;
    // The clock has not moved and nothing is drawn, so the pending end alone makes this step
    // finish the transition.
    MOXCallContinuousHandlers();
    EXPECT_FALSE(a->GetInTransition());
    EXPECT_EQ(Events, std::vector<std::string>{"A onTransitionCompleted A B"});
    (void)MOXExchangeOverrides(tMOXHostUIOverrides{});
}

TEST_F(tLayerTransitionTest, SelfUpdatingTransitionsMoveOnlyWhenDrawn)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* a = NewChild(p, "A", ltOpaque, {0, 0, 40, 30}, 2);
    tZELNI_BaseLayer* b = NewChild(p, "B", ltOpaque, {0, 0, 40, 30}, 3, false);
    a->BeginTransition(u"crossfade", false,
                       Options({{u"time", tZELVariant(zel_int64(100))},
                                {u"selfupdate", tZELVariant(zel_int64(1))}}),
                       b);
    Device->Update();
    // This first drawing starts the count for a transition that updates itself, and its pixel is
    // the one to compare with.
    const zel_uint32 start = Device->Frame.GetPixel(5, 5);
    Step(1050); // no hook: nothing is redrawn
    EXPECT_EQ(Device->Frame.GetPixel(5, 5), start);
    // A change of the source reaches the destination.
    b->MarkRectDirty({0, 0, 40, 30});
    // No handler runs here: the update alone finds the dirty area, reads the clock 200 after the
    // start and brings the transition to its end.
    Now = 1200;
    Device->Update();
    EXPECT_FALSE(a->GetInTransition());
    EXPECT_EQ(Device->Frame.GetPixel(5, 5), b->GetMainImage()->GetPixel(5, 5));
}

TEST_F(tLayerTransitionTest, TheCallbackIsTheClock)
{
    tZELNI_BaseLayer* p = NewPrimary();
    tZELNI_BaseLayer* a = NewChild(p, "A", ltOpaque, {0, 0, 40, 30}, 2);
    tZELNI_BaseLayer* b = NewChild(p, "B", ltOpaque, {0, 0, 40, 30}, 3, false);
    // Static because the native method takes a lambda without captures; it is set to zero
    // separately so that a repeated run starts afresh.
    static zel_int64 clock = 0;
    clock = 0;
    tZELNativeClassMethod* method =
            new tZELNativeClassMethod([](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*) {
                // The result pointer may be null when the caller does not want the answer.
                if (r) *r = clock;
                return ZEL_R_OK;
            });
    a->BeginTransition(u"crossfade", false,
                       Options({{u"time", tZELVariant(zel_int64(10))},
                                {u"callback", tZELVariant(method, nullptr)}}),
                       b);
    // The variant in the options holds its own reference to the method, so the test can drop the
    // one it made.
    method->Release();
    // The system clock is far past the time of 10, but the callback still says 0, so the picture
    // must be the destination's own.
    Step(999999);
    EXPECT_EQ(Device->Frame.GetPixel(5, 5), a->GetMainImage()->GetPixel(5, 5));
    clock = 10;
    // Now even goes backwards to 1; what ends the transition is the callback's 10, equal to its
    // time.
    Step(1);
    EXPECT_FALSE(a->GetInTransition());
}

// F23: the source is brought up to date where the piece reads it, in the
// layers' own coordinates, whatever the destination's place.
TEST_F(tLayerTransitionTest, TheSourceIsDrawnWhereItIsRead)
{
    tZELNI_BaseLayer* p = NewPrimary();
    // The source lies at (0, 0) and the destination at (30, 20). If the dirty area were taken from
    // the destination's place, the upper left corner of the source would keep its old pixels.
    tZELNI_BaseLayer* a = NewChild(p, "A", ltOpaque, {30, 20, 30 + 40, 20 + 30}, 2);
    tZELNI_BaseLayer* b = NewChild(p, "B", ltOpaque, {0, 0, 40, 30}, 3, false);
    tZELNI_BaseLayer* child = NewChild(b, "b", ltOpaque, {0, 0, 40, 30}, 4);
    a->BeginTransition(u"crossfade", true, Options({{u"time", tZELVariant(zel_int64(100))}}), b);
    Step(1000);
    Step(1099);
    // Mid-way the source's child gets drawn on.
    child->FillRect({0, 0, 40, 30}, 0xFF0000FF);
    // The time is the same as before, so the phase does not change and a new pixel can only come
    // from the child that was drawn on.
    Step(1099);
    zel_uint32 blend = 0;
    const zel_uint32 s1 = a->GetMainImage()->GetPixel(1, 1), s2 = 0xFF0000FF;
    // After 99 of 100 the phase is 99 * 255 / 100 = 252, rounded down. The child covers the source
    // completely, so its fill colour is the second picture.
    MOXConstAlphaBlend_SD(&blend, &s1, &s2, 1, 252);
    // The pixel (1, 1) of the layer, seen on the screen at the destination's place: 30 + 1 and 20
    // + 1.
    EXPECT_EQ(Device->Frame.GetPixel(31, 21), blend);
    a->StopTransition();
}

} // namespace
} // namespace MOXTest
