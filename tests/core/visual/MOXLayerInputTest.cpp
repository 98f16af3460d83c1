// Layer input through the real manager: hit testing, the mouse and key
// routes with capture, enter and leave, the focus chain and its guard, and
// modal layers with the enabled events. Each case injects manager calls and
// compares the trace of layer events and window requests.

#include "core/msg/MOXMessages.h"
#include "tests/core/visual/MOXLayerTestSupport.h"
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include <gtest/gtest.h>

#include <sstream>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

constexpr zel_uint32 ssShift = 1, ssLeft = 8;
constexpr zel_uint32 vkTab = 9, vkReturn = 13, vkLeft = 37, vkRight = 39;

class tLayerInputTest : public tLayerTest
{
protected:
    void SetUp() override
    {
        Device = new tMOXMemoryDrawDevice(100, 100);
        tLayerKit::Device = Device;
        tLayerTest::SetUp();
        Device->Trace = &Events;
        tLayerKit::Events = &Events;
        P = NewLayer(nullptr, "P");
        P->SetSize(100, 100);
        M = tLayerKit::LastRealManager;
    }
    void TearDown() override
    {
        tLayerKit::OnEvent = nullptr;
        // The input roles hold the layers' objects, as a window's closing
        // would drop them.
        M->DetachPrimaryLayer();
        tLayerKit::Events = nullptr;
        Device->Trace = nullptr;
        tLayerTest::TearDown();
        tLayerKit::Device = nullptr;
        tLayerKit::LastRealManager = nullptr;
        Device->Destruct();
    }

    // A visible layer that is hit wherever it lies.
    tZELNI_BaseLayer* Child(tZELNI_BaseLayer* parent, const char* name, zel_int left, zel_int top,
                            zel_int width = 40, zel_int height = 40)
    {
        tZELNI_BaseLayer* l = NewLayer(parent, name);
        l->SetBounds({left, top, left + width, top + height});
        l->SetHitType(2);
        l->SetVisible(true);
        return l;
    }
    tZELNI_BaseLayer* Focusable(tZELNI_BaseLayer* parent, const char* name)
    {
        tZELNI_BaseLayer* l = Child(parent, name, 0, 0, 10, 10);
        l->SetFocusable(true);
        return l;
    }

    // The trace since the last call, one entry a line; "onHitTest" only
    // while kept.
    std::string Trace()
    {
        std::ostringstream out;
        for (const std::string& e : Events)
            if (KeepHitTests || e.find(" onHitTest ") == std::string::npos) out << e << "\n";
        Events.clear();
        return out.str();
    }

    tMOXMemoryDrawDevice* Device = nullptr;
    tMOXLayerManager* M = nullptr;
    tZELNI_BaseLayer* P = nullptr;
    std::vector<std::string> Events;
    bool KeepHitTests = false;
};

// ----- hit testing

TEST_F(tLayerInputTest, PixelTestFollowsHitTypeAndThreshold)
{
    tZELNI_BaseLayer* l = NewLayer(P, "L");
    l->SetSize(4, 4);
    l->FitImageToLayer();
    l->FillRect({0, 0, 4, 4}, 0x00000000);
    l->SetMaskPixel(2, 2, 0x80);
    tZELNI_BaseLayer* binder = NewLayer(P, "B");
    binder->SetType(ltBinder);
    binder->SetSize(4, 4);
    tZELNI_BaseLayer* province = NewLayer(P, "V");
    province->SetSize(4, 4);
    province->FitImageToLayer();
    province->AllocateProvinceImage();
    province->SetProvincePixel(1, 1, 5);

    struct tRow
    {
        tZELNI_BaseLayer* Layer;
        zel_int Type, Threshold, X, Y;
        bool Hit;
    };
    const tRow rows[] = {
            {l, 0, 16, 0, 0, false},        {l, 0, 0, 0, 0, true},
            {l, 0, 16, 2, 2, true},         {l, 0, 128, 2, 2, true},
            {l, 0, 129, 2, 2, false},       {l, 0, 300, 2, 2, false},
            {l, 2, 300, 0, 0, true},        {l, 0, 0, -1, 0, false},
            {binder, 0, 16, 1, 1, false},   {binder, 0, 0, 1, 1, true},
            {binder, 0, 0, 4, 1, false},    {province, 1, 16, 1, 1, true},
            {province, 1, 16, 0, 0, false}, {province, 1, 16, 9, 9, false},
    };
    for (const tRow& r : rows) {
        r.Layer->SetHitType(r.Type);
        r.Layer->SetHitThreshold(r.Threshold);
        EXPECT_EQ(r.Layer->HitTestPixel(r.X, r.Y), r.Hit)
                << NameOf(r.Layer) << " type " << r.Type << " threshold " << r.Threshold << " at "
                << r.X << "," << r.Y;
    }
}

TEST_F(tLayerInputTest, FrontLayerSearchHidesSwallowsAndLetsAVetoThrough)
{
    tZELNI_BaseLayer* a = Child(P, "A", 0, 0, 50, 50);
    tZELNI_BaseLayer* b = Child(P, "B", 25, 25, 50, 50);
    tZELNI_BaseLayer* c = Child(b, "C", 40, 40, 50, 50); // mostly outside B
    auto at = [&](zel_int x, zel_int y, bool disabled = false) {
        return NameOf(M->FindLayerAt(x, y, disabled, nullptr));
    };
    EXPECT_EQ(at(30, 30), "B");
    EXPECT_EQ(at(10, 10), "A");
    EXPECT_EQ(at(80, 80), "P");
    EXPECT_EQ(at(70, 70), "C");
    EXPECT_EQ(at(99, 99), "P") << "a child outside its parent is never hit";
    EXPECT_EQ(NameOf(M->FindLayerAt(30, 30, false, b)), "A") << "excluded layer";

    b->SetEnabled(false);
    EXPECT_EQ(at(30, 30), "-") << "a disabled layer swallows the point";
    EXPECT_EQ(at(30, 30, true), "B");
    b->SetEnabled(true);

    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (l == b && e == "onHitTest") {
            l->SetHitTestWork(false);
            return true;
        }
        return false;
    };
    KeepHitTests = true;
    Trace();
    EXPECT_EQ(at(30, 30), "A");
    EXPECT_EQ(Trace(), "B onHitTest 5 5 1\nA onHitTest 30 30 1\n");
    tLayerKit::OnEvent = nullptr;

    b->SetVisible(false);
    EXPECT_EQ(at(70, 70), "P") << "an invisible layer hides its subtree";
    (void)a;
    (void)c;
}

// ----- mouse

TEST_F(tLayerInputTest, MouseRoutesThroughEnterLeaveAndCapture)
{
    tZELNI_BaseLayer* a = Child(P, "A", 0, 0);
    Child(P, "B", 50, 0);
    a->SetHint(u"tip");
    Trace();

    struct tStep
    {
        std::function<void()> Call;
        const char* Expected;
    };
    const tStep steps[] = {
            {[&] { M->NotifyMouseMove(10, 10, 0); },
             "A onMouseEnter\ncursor default\nhint \"tip\"\nA onMouseMove 10 10 0\n"},
            {[&] { M->NotifyMouseMove(60, 10, 0); },
             "A onMouseLeave\nB onMouseEnter\ncursor default\nhint \"\"\nB onMouseMove 10 10 0\n"},
            {[&] { M->NotifyClick(60, 10); }, ""},
            {[&] { M->NotifyMouseDown(60, 10, mbLeft, ssLeft); },
             "B onMouseDown 10 10 0 8\nhint \"\"\n"},
            {[&] { M->NotifyClick(60, 10); }, "B onClick 10 10\n"},
            {[&] { M->NotifyMouseMove(10, 10, ssLeft); }, "B onMouseMove -40 10 8\n"},
            {[&] { M->NotifyMouseOutOfWindow(); }, ""},
            {[&] { M->NotifyMouseUp(10, 10, mbLeft, 0); },
             "B onMouseUp -40 10 0 0\nrelease capture\nB onMouseLeave\nA onMouseEnter\n"
             "cursor default\nhint \"tip\"\n"},
            {[&] { M->NotifyDoubleClick(60, 10); }, "B onDoubleClick 10 10\n"},
            {[&] { M->RecheckInputState(); }, ""},
            {[&] {
                 a->SetLeft(200);
                 M->RecheckInputState();
             },
             "A onMouseLeave\nP onMouseEnter\ncursor default\nhint \"\"\n"},
            {[&] { M->NotifyMouseOutOfWindow(); }, "P onMouseLeave\ncursor default\nhint \"\"\n"},
            {[&] { M->NotifyMouseDown(10, 10, mbLeft, ssLeft); },
             "P onMouseDown 10 10 0 8\nhint \"\"\n"},
            {[&] { M->NotifyMouseOutOfWindow(); }, ""},
    };
    int i = 0;
    for (const tStep& s : steps) {
        s.Call();
        EXPECT_EQ(Trace(), s.Expected) << "step " << i;
        ++i;
    }
}

TEST_F(tLayerInputTest, ReleasingTheCaptureInsideMouseDownKeepsItOff)
{
    Child(P, "A", 0, 0);
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (e == "onMouseDown") l->ReleaseCapture();
        return false;
    };
    M->NotifyMouseMove(10, 10, 0);
    M->NotifyMouseDown(10, 10, mbLeft, ssLeft);
    EXPECT_EQ(M->GetCaptureOwner(), nullptr);
    Trace();
    M->NotifyMouseMove(60, 60, ssLeft);
    EXPECT_EQ(Trace(), "A onMouseLeave\nP onMouseEnter\ncursor default\nhint \"\"\n"
                       "P onMouseMove 60 60 8\n");
}

TEST_F(tLayerInputTest, EnterHandlerThatHidesTheLayerPassesTheEnterOn)
{
    tZELNI_BaseLayer* a = Child(P, "A", 0, 0);
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (l == a && e == "onMouseEnter") a->SetVisible(false);
        return false;
    };
    M->NotifyMouseMove(10, 10, 0);
    EXPECT_EQ(Trace(), "A onMouseEnter\nA onMouseLeave\nP onMouseEnter\ncursor default\n"
                       "hint \"\"\nP onMouseMove 10 10 0\n");
    EXPECT_EQ(M->GetEnteredLayer(), P);
}

TEST_F(tLayerInputTest, LeaveHandlerThatChangesTheTreeRedirectsTheEnter)
{
    tZELNI_BaseLayer* a = Child(P, "A", 0, 0);
    tZELNI_BaseLayer* b = Child(P, "B", 50, 0);
    tZELNI_BaseLayer* c = Child(P, "C", 0, 50);
    M->NotifyMouseMove(10, 10, 0);
    Trace();
    // A's leave hides B, the layer the pointer goes to, and moves C under A
    // and to the pointer: the enter goes to C inside A.
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (l == a && e == "onMouseLeave") {
            b->SetVisible(false);
            c->SetParent(a);
            a->SetLeft(50);
            c->SetPosition(0, 0);
        }
        return false;
    };
    M->NotifyMouseMove(60, 10, 0);
    tLayerKit::OnEvent = nullptr;
    EXPECT_EQ(Trace(), "A onMouseLeave\nC onMouseEnter\ncursor default\nhint \"\"\n"
                       "C onMouseMove 10 10 0\n");
    EXPECT_EQ(M->GetEnteredLayer(), c);
}

TEST_F(tLayerInputTest, FocusedLayerThatStopsBeingFocusableGivesTheFocusOn)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    Focusable(P, "B");
    ASSERT_TRUE(a->Focus(true));
    Trace();
    a->SetFocusable(false);
    EXPECT_EQ(Trace(), "A onSearchNextFocusable B\nB onBeforeFocus B A 1\nA onBlur B\n"
                       "B onFocus A 1\nime 0\nattention off\n");
}

TEST_F(tLayerInputTest, WheelGoesToTheFocusInPrimaryCoordinates)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    a->SetPosition(5, 5);
    M->NotifyMouseWheel(0, 120, 30, 40);
    EXPECT_EQ(Trace(), "");
    M->SetFocusedLayer(a);
    Trace();
    M->NotifyMouseWheel(ssShift, -120, 30, 40);
    EXPECT_EQ(Trace(), "A onMouseWheel 1 -120 30 40\n");
}

// The values reach the handlers in the order the default methods name them
// (x, y, button, shift; key, shift, process; shift, delta, x, y), mouse
// points in the layer's own space and the wheel's in the primary layer's.
TEST_F(tLayerInputTest, EventValuesArriveInTheirOrderAndSpace)
{
    constexpr zel_uint32 ssCtrl = 4, ssRight = 16;
    tZELNI_BaseLayer* c = Child(P, "C", 20, 30);
    c->SetFocusable(true);
    M->SetFocusedLayer(c);
    Trace();

    struct tStep
    {
        std::function<void()> Call;
        const char* Expected;
    };
    const tStep steps[] = {
            {[&] { M->NotifyMouseDown(25, 37, mbRight, ssShift | ssRight); },
             "C onMouseDown 5 7 1 17\nhint \"\"\n"},
            {[&] { M->NotifyKeyDown(65, ssCtrl | ssShift); }, "C onKeyDown 65 5 1\n"},
            {[&] { M->NotifyKeyPress(u'a'); }, "C onKeyPress \"a\" 1\n"},
            {[&] { M->NotifyMouseWheel(ssCtrl, 240, 25, 37); }, "C onMouseWheel 4 240 25 37\n"},
    };
    int i = 0;
    for (const tStep& s : steps) {
        s.Call();
        EXPECT_EQ(Trace(), s.Expected) << "step " << i;
        ++i;
    }
}

TEST_F(tLayerInputTest, CursorAndHintReachTheWindowOnlyFromTheLayerUnderTheMouse)
{
    tZELNI_BaseLayer* a = Child(P, "A", 0, 0);
    tZELNI_BaseLayer* inner = Child(a, "I", 0, 0, 10, 10);
    tZELNI_BaseLayer* b = Child(P, "B", 50, 0);
    a->SetHint(u"outer");
    EXPECT_FALSE(a->GetShowParentHint());
    M->NotifyMouseMove(20, 20, 0);
    Trace();
    MOXSetCursorLoader([](const tZELString& name) { return name == u"hand.cur" ? 7 : 0; });
    a->SetCursorByStorage(u"hand.cur");
    b->SetCursorByNumber(3);
    b->SetHint(u"other");
    EXPECT_EQ(Trace(), "cursor 7\n") << "only the layer under the mouse";
    MOXSetCursorLoader(nullptr);
    // Entering the inner layer shows the inherited cursor and the parent's
    // hint; requests from the enter handler are ignored.
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (l == inner && e == "onMouseEnter") {
            inner->SetCursorByNumber(0);
            a->SetHint(u"ignored");
        }
        return false;
    };
    M->NotifyMouseMove(5, 5, 0);
    EXPECT_EQ(Trace(), "A onMouseLeave\nI onMouseEnter\ncursor 7\nhint \"ignored\"\n"
                       "I onMouseMove 5 5 0\n");
    tLayerKit::OnEvent = nullptr;
    inner->SetHint(u"mine");
    EXPECT_EQ(Trace(), "hint \"mine\"\n");
}

TEST_F(tLayerInputTest, CursorYMovesThePointerToTheStoredX)
{
    tZELNI_BaseLayer* a = Child(P, "A", 30, 40);
    tZELNI_BaseLayer* inner = Child(a, "I", 5, 6, 10, 10);
    inner->SetCursorX(10);
    EXPECT_EQ(Trace(), "");
    inner->SetCursorY(20);
    EXPECT_EQ(Trace(), "cursor pos 45,66\n");
    inner->SetCursorPos(1, 2);
    EXPECT_EQ(Trace(), "cursor pos 36,48\n");
    // The memory device answers (0, 0) as the mouse position.
    EXPECT_EQ(inner->GetCursorX(), -35);
    EXPECT_EQ(inner->GetCursorY(), -46);
}

// ----- keys and focus

TEST_F(tLayerInputTest, KeysMoveTheFocusAndReachTheParent)
{
    tZELNI_BaseLayer* q = Child(P, "Q", 0, 0);
    tZELNI_BaseLayer* a = Focusable(q, "A");
    Focusable(P, "B");
    Trace();

    struct tStep
    {
        std::function<void()> Call;
        const char* Expected;
    };
    const tStep steps[] = {
            {[&] { M->NotifyKeyDown(vkTab, 0); },
             "A onBeforeFocus A void 1\nA onFocus void 1\nime 0\nattention off\n"},
            {[&] { M->NotifyKeyDown(vkTab, 0); },
             "A onKeyDown 9 0 1\nA onSearchNextFocusable B\nB onBeforeFocus B A 1\n"
             "A onBlur B\nB onFocus A 1\nime 0\nattention off\n"},
            {[&] { M->NotifyKeyDown(vkRight, ssShift); }, "B onKeyDown 39 1 1\n"},
            {[&] { M->NotifyKeyDown(vkLeft, ssShift); },
             "B onKeyDown 37 1 1\nB onSearchPrevFocusable A\nA onBeforeFocus A B 0\n"
             "B onBlur A\nA onFocus B 0\nime 0\nattention off\n"},
            {[&] { M->NotifyKeyDown(vkReturn, 0); },
             "A onKeyDown 13 0 1\nQ onKeyDown 13 0 1\nP onKeyDown 13 0 1\n"},
            {[&] { M->NotifyKeyPress(27); },
             "A onKeyPress \"\\27\" 1\nQ onKeyPress \"\\27\" 1\nP onKeyPress \"\\27\" 1\n"},
            {[&] { M->NotifyKeyUp(vkReturn, ssShift); }, "A onKeyUp 13 1 1\n"},
            {[&] { a->DefaultKeyDown(vkReturn, 0); }, "Q onKeyDown 13 0 1\nP onKeyDown 13 0 1\n"},
    };
    int i = 0;
    for (const tStep& s : steps) {
        s.Call();
        EXPECT_EQ(Trace(), s.Expected) << "step " << i;
        ++i;
    }
    // Disabling the parent moves the focus on; Return no longer reaches it.
    q->SetEnabled(false);
    EXPECT_EQ(Trace(), "Q onSearchNextFocusable B\nB onBeforeFocus B A 1\nA onBlur B\n"
                       "B onFocus A 1\nime 0\nattention off\nQ onNodeDisabled\n"
                       "A onNodeDisabled\n");
    a->DefaultKeyDown(vkReturn, 0);
    EXPECT_EQ(Trace(), "");
}

TEST_F(tLayerInputTest, FocusChainWrapsAndTestsTheLayerItselfLast)
{
    tZELNI_BaseLayer* x = Focusable(P, "X");
    Child(P, "Y", 0, 0);
    EXPECT_EQ(x->SearchNextFocusable(), x);
    EXPECT_EQ(x->SearchPrevFocusable(), x);
    x->SetJoinFocusChain(false);
    EXPECT_EQ(x->SearchNextFocusable(), nullptr);
    EXPECT_EQ(P->FindFirstFocusable(false), nullptr);
    EXPECT_EQ(P->FindFirstFocusable(true), x);
}

TEST_F(tLayerInputTest, FocusChangeInsideAFocusChangeIsRefusedAndTheGuardResets)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    tZELNI_BaseLayer* b = Focusable(P, "B");
    std::string refused;
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (l == a && e == "onFocus") {
            try {
                M->MoveFocus(b, true);
            } catch (const std::exception&) {
                refused = "refused";
            } catch (...) {
                refused = "refused";
            }
        }
        return false;
    };
    EXPECT_TRUE(a->Focus(true));
    EXPECT_EQ(refused, "refused");
    EXPECT_EQ(M->GetFocusedLayer(), a);
    tLayerKit::OnEvent = nullptr;
    EXPECT_TRUE(b->Focus(true)) << "the guard is reset";
    EXPECT_TRUE(b->IsFocused());
}

TEST_F(tLayerInputTest, HiddenFocusMovesOnAndTheFocusCanBeRedirected)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    tZELNI_BaseLayer* b = Focusable(P, "B");
    tZELNI_BaseLayer* c = Focusable(P, "C");
    a->SetUseAttention(true);
    a->SetAttentionPos(3, 4);
    a->SetPosition(10, 20);
    a->SetImeMode(6);
    ASSERT_TRUE(a->Focus(true));
    EXPECT_EQ(Trace(), "A onBeforeFocus A void 1\nA onFocus void 1\nime 6\nattention 13,24\n");
    a->SetVisible(false);
    EXPECT_EQ(M->GetFocusedLayer(), b);
    Trace();
    // The script names another layer in onBeforeFocus.
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (e == "onBeforeFocus") {
            l->SetFocusWork(c);
            return true;
        }
        return false;
    };
    EXPECT_FALSE(M->SetFocusedLayer(a)) << "a hidden layer is refused";
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(M->SetFocusedLayer(b));
    EXPECT_EQ(M->GetFocusedLayer(), c);
    EXPECT_EQ(Trace(), "B onBeforeFocus B B 0\nB onBlur C\nC onFocus B 0\nime 0\nattention off\n");
    tLayerKit::OnEvent = nullptr;
}

// ----- modal layers

TEST_F(tLayerInputTest, ModalLayersDisableTheRestAndGiveItBack)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    tZELNI_BaseLayer* d = Child(P, "D", 0, 0);
    tZELNI_BaseLayer* e = Focusable(d, "E");
    tZELNI_BaseLayer* s = Child(P, "S", 0, 0);
    ASSERT_TRUE(a->Focus(true));
    Trace();

    d->SetMode();
    EXPECT_EQ(Trace(), "E onBeforeFocus E A 1\nA onBlur E\nE onFocus A 1\nime 0\nattention off\n"
                       "P onNodeDisabled\nA onNodeDisabled\nS onNodeDisabled\n");
    EXPECT_EQ(M->GetCurrentModal(), d);
    EXPECT_FALSE(a->IsNodeEnabled());
    EXPECT_TRUE(e->IsNodeEnabled());
    EXPECT_EQ(M->FindLayerAt(90, 90, false, nullptr), nullptr) << "the primary layer swallows";

    // The current modal layer and its ancestors are refused; a sibling is
    // accepted.
    for (tZELNI_BaseLayer* refused : {d, P}) {
        std::string message;
        try {
            refused->SetMode();
        } catch (...) {
            message = "refused";
        }
        EXPECT_EQ(message, "refused") << NameOf(refused);
    }
    EXPECT_EQ(M->GetModalCount(), 1);
    Trace();
    s->SetMode();
    EXPECT_EQ(M->GetCurrentModal(), s);
    // Nothing inside S can take the focus.
    EXPECT_EQ(Trace(), "E onBlur void\nime reset\nattention off\nD onNodeDisabled\n"
                       "E onNodeDisabled\nS onNodeEnabled\n");

    s->RemoveMode();
    d->RemoveMode();
    EXPECT_EQ(M->GetModalCount(), 0);
    EXPECT_TRUE(a->IsNodeEnabled());
    const std::string trace = Trace();
    EXPECT_NE(trace.find("P onNodeEnabled\nA onNodeEnabled\n"), std::string::npos) << trace;
}

TEST_F(tLayerInputTest, ModalLayerThatWasHiddenIsShownOnTheScreen)
{
    tZELNI_BaseLayer* f = NewLayer(P, "F");
    f->SetBounds({10, 10, 20, 20});
    f->FillRect({0, 0, 10, 10}, 0xFF00FF00);
    M->UpdateToDrawDevice();
    EXPECT_EQ(Device->Frame.GetPixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);
    f->SetMode();
    EXPECT_TRUE(f->GetVisible());
    EXPECT_EQ(P->CountVisibleChildren(), 1);
    M->UpdateToDrawDevice();
    EXPECT_EQ(Device->Frame.GetPixel(15, 15) & 0xFFFFFF, 0x00FF00u);
    f->RemoveMode();
}

TEST_F(tLayerInputTest, DisabledOrUnderAnInvisibleLayerCannotBeModal)
{
    tZELNI_BaseLayer* hidden = NewLayer(P, "H");
    tZELNI_BaseLayer* inner = Child(hidden, "I", 0, 0);
    tZELNI_BaseLayer* off = Child(P, "O", 0, 0);
    off->SetEnabled(false);
    for (tZELNI_BaseLayer* l : {inner, off}) {
        bool refused = false;
        try {
            l->SetMode();
        } catch (...) {
            refused = true;
        }
        EXPECT_TRUE(refused) << NameOf(l);
    }
    EXPECT_EQ(M->GetModalCount(), 0);
}

} // namespace
} // namespace MOXTest
