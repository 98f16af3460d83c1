// Layer input through the real manager: hit testing, the mouse and key
// routes with capture, enter and leave, the focus chain and its guard, and
// modal layers with the enabled events. Each case injects manager calls and
// compares the trace of layer events and window requests.

#include "core/msg/MOXMessages.h"
#include "core/visual/BaseWindow.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/core/visual/MOXLayerTestSupport.h"
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

// The ss values are bits that can be combined and appear as sums in the expected traces. The vk
// values are plain key codes.
constexpr zel_uint32 ssShift = 1, ssLeft = 8;
constexpr zel_uint32 vkTab = 9, vkReturn = 13, vkLeft = 37, vkRight = 39;

// The device and the layers write to the same Events list, so a trace shows the order between
// layer events and window requests such as cursor, hint or capture. Tests call the manager through
// M, work under the 100x100 primary layer P and compare what Trace returns.
class tLayerInputTest : public tLayerTest
{
protected:
    void SetUp() override
    {
        Device = new tMOXMemoryDrawDevice(100, 100);
        // The kit gets the device before the base SetUp and before any layer exists. The manager
        // is read back last, once P has been made.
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
        // Cleared first because handlers capture locals of the test body by reference, and those
        // are gone by now. The steps below can still raise layer events.
        tLayerKit::OnEvent = nullptr;
        // The input roles hold the layers' objects, as a window's closing
        // would drop them.
        M->DetachPrimaryLayer();
        // The traces are unhooked before the base class takes the layers down, so that those
        // events are not recorded. The device is destructed last, after everything that used it.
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
        // Type 2 accepts a hit anywhere in the rectangle whatever the pixels hold, so these tests
        // need not draw anything. The layer is shown only once it has its place.
        l->SetHitType(2);
        l->SetVisible(true);
        return l;
    }
    tZELNI_BaseLayer* Focusable(tZELNI_BaseLayer* parent, const char* name)
    {
        // All of these lie at 0,0 of their parent with 10x10 pixels, so siblings cover each other
        // and the one made last is hit first. Tests about the focus do not care, those with the
        // mouse must.
        tZELNI_BaseLayer* l = Child(parent, name, 0, 0, 10, 10);
        l->SetFocusable(true);
        return l;
    }

    // The trace since the last call, one entry a line; "onHitTest" only
    // while kept.
    std::string Trace()
    {
        // The list is emptied even of entries that were filtered out. A call whose result is not
        // used therefore drops what the setup has recorded.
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
    // Off by default, since each mouse call can run many hit tests and they would hide the events
    // a test is about.
    bool KeepHitTests = false;
};

// ----- hit testing

TEST_F(tLayerInputTest, PixelTestFollowsHitTypeAndThreshold)
{
    tZELNI_BaseLayer* l = NewLayer(P, "L");
    l->SetSize(4, 4);
    // Brings the image to the layer's 4x4 so that the fill covers all of it. Only (2,2) then has a
    // mask, 0x80 or 128, and every other pixel has 0.
    l->FitImageToLayer();
    l->FillRect({0, 0, 4, 4}, 0x00000000);
    l->SetMaskPixel(2, 2, 0x80);
    tZELNI_BaseLayer* binder = NewLayer(P, "B");
    // A binder has no image and so no mask to compare, which is why its rows hit at threshold 0
    // and miss at 16.
    binder->SetType(ltBinder);
    binder->SetSize(4, 4);
    tZELNI_BaseLayer* province = NewLayer(P, "V");
    province->SetSize(4, 4);
    province->FitImageToLayer();
    // For type 1 a province other than 0 is a hit, here only at (1,1), and the threshold plays no
    // part.
    province->AllocateProvinceImage();
    province->SetProvincePixel(1, 1, 5);

    struct tRow
    {
        tZELNI_BaseLayer* Layer;
        zel_int Type, Threshold, X, Y;
        bool Hit;
    };
    // For type 0 a pixel is hit when its mask is at least the threshold: 128 passes at 128 and
    // fails at 129, and at 0 even a clear pixel passes. No mask reaches 300, yet type 2 ignores
    // it. Points outside the layer never hit, as -1 and 4 show.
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
        // The layers are shared by the rows, so each row sets both the type and the threshold and
        // does not depend on the one before.
        r.Layer->SetHitType(r.Type);
        r.Layer->SetHitThreshold(r.Threshold);
        EXPECT_EQ(r.Layer->HitTestPixel(r.X, r.Y), r.Hit)
                << NameOf(r.Layer) << " type " << r.Type << " threshold " << r.Threshold << " at "
                << r.X << "," << r.Y;
    }
}

TEST_F(tLayerInputTest, FrontLayerSearchHidesSwallowsAndLetsAVetoThrough)
{
    // In primary coordinates A covers 0 to 50, B 25 to 75 and C 65 to 115. Only the part of C from
    // 65 to 75 lies inside B, so (70,70) finds C while (80,80) falls through to P.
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

    // The veto is the false given to SetHitTestWork, and returning true tells the kit that the
    // event was handled. Other layers keep their normal answer.
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (l == b && e == "onHitTest") {
            l->SetHitTestWork(false);
            return true;
        }
        return false;
    };
    KeepHitTests = true;
    // The searches above have recorded hit tests too, so they are dropped first. The trace then
    // shows B asked at 30 - 25 = 5 in its own space, and A only after B's veto.
    Trace();
    EXPECT_EQ(at(30, 30), "A");
    EXPECT_EQ(Trace(), "B onHitTest 5 5 1\nA onHitTest 30 30 1\n");
    tLayerKit::OnEvent = nullptr;

    b->SetVisible(false);
    EXPECT_EQ(at(70, 70), "P") << "an invisible layer hides its subtree";
    (void)a;
    (void)c;
}

// ----- the front-most search against a plain walk

// The search as a walk over every child, front-most first, under the
// children's lock: what the grid of the children's rectangles must keep,
// handlers and all.
bool WalkFind(tZELNI_BaseLayer* l, zel_int x, zel_int y, const tZELNI_BaseLayer* exclude,
              bool includeDisabled, tZELNI_BaseLayer*& found)
{
    // True means that the search is over, not that a layer was found: a disabled layer ends it
    // with found left null. False lets the caller try the next sibling behind.
    if (!l->GetVisible()) return false;
    // The point comes in the parent's space and is moved into this layer's own before anything is
    // tested. The children get the moved values.
    x -= l->GetLeft();
    y -= l->GetTop();
    // Tested before the children, which is why a child that sticks out of its parent cannot be hit
    // there.
    if (x < 0 || y < 0 || x >= l->GetWidth() || y >= l->GetHeight()) return false;
    if (l->GetChildrenList().GetCount() > 0) {
        // The handlers called below may add, move or reorder children. The holder keeps the list
        // as it was when the walk began, and an entry can be null, hence the check in the loop.
        tObjectListSafeLockHolder<tZELNI_BaseLayer> walk(l->GetChildrenList());
        // The last child lies in front, so the walk counts down.
        for (zel_int i = walk.GetCount() - 1; i >= 0; --i)
            if (tZELNI_BaseLayer* child = walk[i])
                if (WalkFind(child, x, y, exclude, includeDisabled, found)) return true;
    }
    // Comes after the children, so the children of an excluded layer can still be found. The
    // excluded layer itself gets no onHitTest, because the test on the right is then not run.
    if (l == exclude || !l->HitTest(x, y)) return false;
    found = includeDisabled || l->IsNodeEnabled() ? l : nullptr;
    return true;
}

// Works on the grid alone, without layers. A cell lists the rectangles that reach into it, highest
// position first, and the caller still has to test each one against the exact point.
TEST(tMOXHitGridTest, CellsListTheRectanglesFrontMostFirst)
{
    tMOXHitGrid grid;
    grid.Begin(100, 100, 4);
    grid.Add({0, 0, 50, 50}, 0);
    grid.Add({40, 40, 200, 200}, 1); // beyond the area: cut
    grid.Add({10, 10, 10, 20}, 2);   // empty: never holds a point
    grid.Add({-30, -30, 5, 5}, 3);
    // Closes the list and stamps it with 7 for 4 entries. IsCurrent compares stamp, area and
    // count, so a change in any one of them means that the grid must be built again.
    grid.Finish(7, 4);
    auto at = [&](zel_int x, zel_int y) {
        std::string list;
        const zel_int cell = grid.GetCell(x, y);
        // The range is half open, from CellBegin up to but not including CellEnd. Contains removes
        // the rectangles that share the cell but not the point.
        for (zel_int k = grid.CellBegin(cell); k < grid.CellEnd(cell); ++k)
            if (grid.GetItem(k).Contains(x, y))
                list += std::to_string(grid.GetItem(k).Position) + " ";
        return list;
    };
    // (45,45) lies in the first two rectangles, 0 to 50 and 40 to 200, and position 1 comes first
    // as the front one. (2,2) is reached by the rectangle that starts at -30, although its corner
    // lies outside the area.
    EXPECT_EQ(at(45, 45), "1 0 ");
    EXPECT_EQ(at(2, 2), "3 0 ");
    EXPECT_EQ(at(10, 15), "0 ");
    EXPECT_EQ(at(99, 99), "1 ");
    EXPECT_EQ(at(60, 10), "");
    EXPECT_TRUE(grid.IsCurrent(7, 100, 100, 4));
    EXPECT_FALSE(grid.IsCurrent(8, 100, 100, 4));
    EXPECT_FALSE(grid.IsCurrent(7, 100, 99, 4));

    // A huge area and rectangles covering it stay within a few cells.
    grid.Begin(0x7FFFFFF0, 0x7FFFFFF0, 100);
    // The right edges are near the largest 32-bit value, so cell arithmetic that overflows would
    // show here.
    for (zel_int i = 0; i < 100; ++i)
        grid.Add({-5, -5, 0x7FFFFFFF, 0x7FFFFFFF}, i);
    grid.Finish(1, 100);
    // Widened to 64 bits before multiplying, so that a grid with far too many cells fails the
    // check instead of wrapping round to a small number.
    EXPECT_LE(zel_int64(grid.GetColumns()) * grid.GetRows(), 8192);
    // The last point inside the area, one less than its width. All 100 rectangles cover it, so the
    // cell has to list them all, with position 99 in front.
    const zel_int cell = grid.GetCell(0x7FFFFFEF, 0x7FFFFFEF);
    EXPECT_EQ(grid.CellEnd(cell) - grid.CellBegin(cell), 100);
    EXPECT_EQ(grid.GetItem(grid.CellBegin(cell)).Position, 99);
}

// Compares the manager's search with WalkFind by playing the same seed twice. Both runs draw the
// same numbers only while they call the same handlers in the same order, so an early difference
// also changes what follows and cannot stay hidden.
class tLayerSearchTest : public tLayerInputTest
{
protected:
    // One seeded run over a new subtree R of the primary layer: random
    // layers (some empty, outside R, hidden, disabled, hit by mask, by a
    // threshold or everywhere), batches of searches at random points, with
    // and without an excluded layer and disabled ones, between random
    // changes of the tree. Two layers in three veto in onHitTest, so the
    // search goes on behind them; with handlersChange, half the onHitTest
    // handlers change the tree or search again while the search goes on. The text: every answer
    // after the events that led to it.
    std::string Run(zel_uint32 seed, bool walk, bool handlersChange)
    {
        // The handlers draw from a generator of their own. Their draws therefore do not shift the
        // numbers used for points, excluded layers and changes between the batches.
        std::mt19937 random(seed), handlerRandom(seed * 7 + 1);
        // Layers holds the random ones that may be changed or excluded, and made also holds R for
        // the clean-up. R stays out of the first list so that it keeps its place and stays
        // visible.
        std::vector<tZELNI_BaseLayer*> layers;
        std::vector<tZELNI_BaseLayer*> made;
        tZELNI_BaseLayer* root = NewLayer(P, "R");
        root->SetBounds({5, 5, 95, 95});
        // No mask value reaches 300, so R is not hit itself and a point that misses its children
        // goes on to what lies behind.
        root->SetHitThreshold(300);
        root->SetVisible(true);
        made.push_back(root);
        int counter = 0;
        // Needs n above 0. The callers see to that: make tests for an empty list first, and change
        // runs only once layers exist.
        auto pick = [](std::mt19937& r, size_t n) { return static_cast<size_t>(r() % n); };
        auto make = [&](std::mt19937& r) {
            // One in three goes straight under R and the others under a random earlier layer, so
            // the tree grows several levels deep.
            tZELNI_BaseLayer* parent =
                    layers.empty() || r() % 3 == 0 ? root : layers[pick(r, layers.size())];
            const std::string name = "L" + std::to_string(counter++);
            tZELNI_BaseLayer* l = NewLayer(parent, name.c_str());
            made.push_back(l);
            // Positions run from -20 to 89 and sizes from 0 to 49, so some layers stick out of
            // their parent and some are empty. Kind 2 gets at least 1x1 because it needs an image
            // to draw on.
            const zel_int x = zel_int(r() % 110) - 20, y = zel_int(r() % 110) - 20;
            const zel_int kind = zel_int(r() % 4);
            const zel_int w = zel_int(r() % 50) + (kind == 2 ? 1 : 0);
            const zel_int h = zel_int(r() % 50) + (kind == 2 ? 1 : 0);
            l->SetBounds({x, y, x + w, y + h});
            if (kind == 0) l->SetHitType(2);
            if (kind == 1) {
                l->SetType(ltBinder);
                // Without an image, a threshold of 0 hits the whole rectangle and 16 hits nothing.
                l->SetHitThreshold(r() % 2 ? 0 : 16);
            }
            if (kind == 2) {
                l->FitImageToLayer();
                // Only the mask byte matters for the hit test, so a random byte is shifted there.
                // The second fill gives the left half another value, so one layer can be hit on
                // one side and missed on the other.
                l->FillRect({0, 0, w, h}, (r() % 256) << 24);
                l->FillRect({0, 0, w / 2, h}, (r() % 256) << 24);
                const zel_int thresholds[] = {0, 16, 128, 300};
                l->SetHitThreshold(thresholds[r() % 4]);
            }
            l->SetVisible(r() % 5 != 0);
            if (r() % 6 == 0) l->SetEnabled(false);
            layers.push_back(l);
        };
        // A null l means any random layer. None of the changes releases a layer, so the pointers
        // in both lists stay usable until the end of the run.
        auto change = [&](std::mt19937& r, tZELNI_BaseLayer* l) {
            if (!l) l = layers[pick(r, layers.size())];
            switch (r() % 8) {
            case 0: l->SetVisible(!l->GetVisible()); break;
            case 1: l->SetPosition(zel_int(r() % 110) - 20, zel_int(r() % 110) - 20); break;
            case 2: l->SetSize(zel_int(r() % 60) + 1, zel_int(r() % 60) + 1); break;
            case 3:
                // Reordering needs at least one sibling to change places with.
                if (l->GetParent() && l->GetParent()->GetChildrenCount() > 1)
                    l->SetOrderIndex(zel_int(r() % 8));
                break;
            case 4: {
                tZELNI_BaseLayer* parent = r() % 3 ? layers[pick(r, layers.size())] : root;
                // A layer must not go under itself or under one of its own descendants, since that
                // would close a loop in the tree.
                if (parent != l && !parent->HasAncestor(l)) l->SetParent(parent);
                break;
            }
            case 5: l->SetEnabled(!l->GetEnabled()); break;
            case 6: make(r); break;
            default: l->SetHitThreshold(r() % 2 ? 0 : 200); break;
            }
        };
        // The only place where the two runs differ. Everything else is shared, so a difference in
        // the text comes from the search.
        auto find = [&](zel_int x, zel_int y, const tZELNI_BaseLayer* exclude, bool disabled) {
            if (!walk) return M->FindLayerAt(x, y, disabled, exclude);
            tZELNI_BaseLayer* found = nullptr;
            WalkFind(P, x, y, exclude, disabled, found);
            return found;
        };
        tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
            if (e != "onHitTest") return false;
            if (handlersChange && handlerRandom() % 2 == 0) {
                // One time in four the handler starts a second search while the first still holds
                // its place in the tree, and its answer goes into the trace. Otherwise it changes
                // a layer.
                if (handlerRandom() % 4 == 0) {
                    const zel_int x = zel_int(handlerRandom() % 100);
                    const zel_int y = zel_int(handlerRandom() % 100);
                    Events.push_back("inner " + NameOf(find(x, y, nullptr, false)));
                } else {
                    // Half the time one of the layers the search has yet to
                    // try, or has tried, beside this one.
                    tZELNI_BaseLayer* parent = l->GetParent();
                    tZELNI_BaseLayer* target = nullptr;
                    // A parent of P means that l is R itself. Its siblings are left out, so R is
                    // never picked as the target of a change.
                    if (parent && parent != P && handlerRandom() % 2)
                        target = parent->GetChildAt(
                                zel_int(handlerRandom() % zel_uint32(parent->GetChildrenCount())));
                    change(handlerRandom, target);
                }
            }
            // The veto depends only on the number in the name, so both runs veto the same layers:
            // L1 and L2 do, L3 does not. P and R do not match and are never vetoed here.
            if (const std::string n = NameOf(l);
                n.size() > 1 && n[0] == 'L' && std::stoi(n.substr(1)) % 3 != 0) {
                l->SetHitTestWork(false);
                return true;
            }
            return false;
        };
        for (int i = 0; i < 30; ++i)
            make(random);
        std::ostringstream out;
        for (int batch = 0; batch < 25; ++batch) {
            for (int i = 0; i < 60; ++i) {
                // Points run from -10 to 109, so some fall outside the 100x100 primary layer and
                // must find nothing.
                const zel_int x = zel_int(random() % 120) - 10, y = zel_int(random() % 120) - 10;
                const tZELNI_BaseLayer* exclude =
                        random() % 4 == 0 ? layers[pick(random, layers.size())] : nullptr;
                const bool disabled = random() % 2 == 0;
                // The answer is taken before the events are written, because the search is what
                // produces them. In the text they stand above their answer.
                const std::string answer = NameOf(find(x, y, exclude, disabled));
                for (const std::string& e : Events)
                    out << e << "\n";
                Events.clear();
                out << x << "," << y << " -> " << answer << "\n";
            }
            for (zel_uint32 n = random() % 4 + 1; n > 0; --n)
                change(random, nullptr);
            // Events raised by the changes between the batches are dropped, as only those of the
            // searches are compared.
            Events.clear();
        }
        tLayerKit::OnEvent = nullptr;
        // R was made first, so it goes last. P is then free of this run's layers and the next run
        // on the same fixture starts from the same tree.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            Release(*it);
        Events.clear();
        return out.str();
    }
};

TEST_F(tLayerSearchTest, GridSearchAnswersAsTheWalkOverEveryChild)
{
    for (zel_uint32 seed = 1; seed <= 12; ++seed) {
        const std::string grid = Run(seed, false, false);
        const std::string walk = Run(seed, true, false);
        ASSERT_EQ(grid, walk) << "seed " << seed;
        // Two runs that find nothing would be equal as well. This makes sure that at least one
        // search of the seed ended on a random layer.
        EXPECT_NE(grid.find("-> L"), std::string::npos);
    }
}

TEST_F(tLayerSearchTest, GridSearchFollowsHandlersThatChangeTheTreeAsTheWalkDoes)
{
    // Here the walk is the rule even for trees that change in the middle of a search, so the grid
    // may not answer from rectangles that a handler has just made stale.
    for (zel_uint32 seed = 1; seed <= 12; ++seed) {
        const std::string grid = Run(seed, false, true);
        const std::string walk = Run(seed, true, true);
        ASSERT_EQ(grid, walk) << "seed " << seed;
    }
}

// A handler of the search sees the children as the walk began: hidden or
// moved ones are skipped, ones shown or moved to the point are found, a
// layer brought forward is not visited twice, a new one not at all.
TEST_F(tLayerSearchTest, HandlersChangingTheSiblingsBehindLeaveTheWalkSound)
{
    struct tCase
    {
        const char* Name;
        std::function<void(tZELNI_BaseLayer* a, tZELNI_BaseLayer* b)> Change;
        const char* Expected;
    };
    // All layers cover (10,10), with F in front, then B, then A. After F's veto the answer shows
    // what the walk still sees: with A put inside B it is found there as a child, while A brought
    // to the front keeps its old turn behind B.
    const tCase cases[] = {
            {"hide", [](auto*, tZELNI_BaseLayer* b) { b->SetVisible(false); }, "A"},
            {"show", [](auto*, tZELNI_BaseLayer* b) { b->SetVisible(!b->GetVisible()); }, "B"},
            {"move in", [](auto*, tZELNI_BaseLayer* b) { b->SetLeft(b->GetLeft() - 60); }, "B"},
            {"move away", [](auto*, tZELNI_BaseLayer* b) { b->SetLeft(70); }, "A"},
            {"to the front", [](tZELNI_BaseLayer* a, auto*) { a->BringToFront(); }, "B"},
            {"re-parent", [](tZELNI_BaseLayer* a, tZELNI_BaseLayer* b) { a->SetParent(b); }, "A"},
            {"new layer", [this](auto*, auto*) { Child(P, "N", 0, 0); }, "B"},
    };
    for (const tCase& c : cases) {
        tZELNI_BaseLayer* a = Child(P, "A", 0, 0);
        tZELNI_BaseLayer* b = Child(P, "B", 0, 0);
        tZELNI_BaseLayer* f = Child(P, "F", 0, 0);
        // B starts away from the point for the changes that bring it there.
        if (std::string(c.Name) == "show") b->SetVisible(false);
        // Starts B at 60, so that the change, which takes 60 away, brings it back to 0 and over
        // the point.
        if (std::string(c.Name) == "move in") b->SetLeft(60);
        bool changed = false;
        tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
            if (l != f || e != "onHitTest") return false;
            // The change runs once, even if F should be asked again. F then vetoes, which sends
            // the search on to the siblings behind it.
            if (!changed) c.Change(a, b);
            changed = true;
            f->SetHitTestWork(false);
            return true;
        };
        EXPECT_EQ(NameOf(M->FindLayerAt(10, 10, false, nullptr)), c.Expected) << c.Name;
        tLayerKit::OnEvent = nullptr;
        // Counts down because each release shortens the list. It also takes the layer that the
        // last case adds.
        for (zel_int i = P->GetChildrenCount() - 1; i >= 0; --i)
            Release(P->GetChildAt(i));
    }
}

TEST_F(tLayerInputTest, LayerAtAPointOfTheLayerSearchesTheWholeTree)
{
    // In primary coordinates A covers 10 to 50, I 15 to 25 and B 30 to 70. A and B overlap from 30
    // to 50 with B in front.
    tZELNI_BaseLayer* a = Child(P, "A", 10, 10);
    tZELNI_BaseLayer* inner = Child(a, "I", 5, 5, 10, 10);
    tZELNI_BaseLayer* b = Child(P, "B", 30, 30);
    struct tRow
    {
        tZELNI_BaseLayer* Layer;
        zel_int X, Y;
        bool Disabled, ExcludeSelf;
        const char* Expected;
    };
    // The point is given in the layer's own space and moved to the primary layer's: (5,5) in B is
    // (35,35), where leaving out B finds A. (-30,-30) in B is the corner (0,0) of P, and -31 lies
    // outside it, so nothing is found.
    const tRow rows[] = {
            {inner, 0, 0, false, false, "I"}, {inner, 0, 0, false, true, "A"},
            {a, 25, 25, false, false, "B"},   {a, 25, 25, false, true, "B"},
            {b, 5, 5, false, true, "A"},      {b, -30, -30, false, false, "P"},
            {b, -31, 0, false, false, "-"},   {P, 15, 15, false, false, "I"},
    };
    for (const tRow& r : rows)
        EXPECT_EQ(NameOf(r.Layer->GetLayerAt(r.X, r.Y, r.Disabled, r.ExcludeSelf)), r.Expected)
                << NameOf(r.Layer) << " " << r.X << "," << r.Y;
    b->SetEnabled(false);
    EXPECT_EQ(a->GetLayerAt(25, 25, false, false), nullptr) << "a disabled layer swallows";
    EXPECT_EQ(a->GetLayerAt(25, 25, true, false), b);
    // Leaving out B also ends its swallowing, so A behind it answers.
    EXPECT_EQ(b->GetLayerAt(5, 5, true, true), a);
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
    // The steps run on one state, so their order matters. A click without a press before it goes
    // nowhere. The press captures the mouse for B, so the move to (10,10) still arrives there, as
    // 10 - 50 = -40, and leaving the window is ignored. Only the button's release hands the mouse
    // to A.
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
                 // The pointer was last at (10,10), since the double click at (60,10) did not move
                 // it. With A gone from there, the recheck finds P without any new mouse move.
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
        // Trace also empties the list, so each step is compared with its own events only.
        EXPECT_EQ(Trace(), s.Expected) << "step " << i;
        ++i;
    }
}

TEST_F(tLayerInputTest, ReleasingTheCaptureInsideMouseDownKeepsItOff)
{
    Child(P, "A", 0, 0);
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        // The handler runs inside the press. The manager must therefore not set the capture again
        // after the handler has returned, or this release would be lost.
        if (e == "onMouseDown") l->ReleaseCapture();
        return false;
    };
    M->NotifyMouseMove(10, 10, 0);
    M->NotifyMouseDown(10, 10, mbLeft, ssLeft);
    EXPECT_EQ(M->GetCaptureOwner(), nullptr);
    Trace();
    // With the capture off, the point decides again: (60,60) lies outside A's 40x40, so A is left
    // and P gets the move.
    M->NotifyMouseMove(60, 60, ssLeft);
    EXPECT_EQ(Trace(), "A onMouseLeave\nP onMouseEnter\ncursor default\nhint \"\"\n"
                       "P onMouseMove 60 60 8\n");
}

TEST_F(tLayerInputTest, EnterHandlerThatHidesTheLayerPassesTheEnterOn)
{
    tZELNI_BaseLayer* a = Child(P, "A", 0, 0);
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        // Once A is hidden, the pointer is over P, and the manager has to look again after the
        // handler. A gets its leave, and the cursor and hint are sent once, for the layer that
        // stays.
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
        // After these changes A covers 50 to 90 and C lies at its corner, so the pointer at
        // (60,10) is at (10,10) in C. The target found before the leave event is no longer valid
        // and has to be searched again.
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
    // The search for the next layer starts while A still holds the focus, so the events run as in
    // a normal change, with A's blur between B's two events.
    a->SetFocusable(false);
    EXPECT_EQ(Trace(), "A onSearchNextFocusable B\nB onBeforeFocus B A 1\nA onBlur B\n"
                       "B onFocus A 1\nime 0\nattention off\n");
}

TEST_F(tLayerInputTest, WheelGoesToTheFocusInPrimaryCoordinates)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    a->SetPosition(5, 5);
    // Nothing has the focus yet, so the wheel is dropped, although a layer lies in the tree.
    M->NotifyMouseWheel(0, 120, 30, 40);
    EXPECT_EQ(Trace(), "");
    M->SetFocusedLayer(a);
    Trace();
    // A lies at 5,5, yet 30,40 arrives unchanged. A handler that wants its own coordinates has to
    // convert them.
    M->NotifyMouseWheel(ssShift, -120, 30, 40);
    EXPECT_EQ(Trace(), "A onMouseWheel 1 -120 30 40\n");
}

// The values reach the handlers in the order the default methods name them
// (x, y, button, shift; key, shift, process; shift, delta, x, y), mouse
// points in the layer's own space and the wheel's in the primary layer's.
TEST_F(tLayerInputTest, EventValuesArriveInTheirOrderAndSpace)
{
    constexpr zel_uint32 ssCtrl = 4, ssRight = 16;
    // The mouse point (25,37) becomes 5,7 in a layer at 20,30. The shift values are sums: 1 + 16 =
    // 17 for the press and 4 + 1 = 5 for the key.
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
    // After SetHint the flag for showing the parent's hint is off on A. The inner layer sets no
    // hint of its own at first and goes on showing A's.
    EXPECT_FALSE(a->GetShowParentHint());
    M->NotifyMouseMove(20, 20, 0);
    Trace();
    {
        // Replaces the cursor loader only inside this block, so no cursor file is needed. The
        // number 7 that it gave to A stays in use after the block ends.
        const tMOXOverrideScope<tMOXWindowOverrides> cursors([](tMOXWindowOverrides& o) {
            o.CursorLoader = [](const tZELString& name) { return name == u"hand.cur" ? 7 : 0; };
        });
        a->SetCursorByStorage(u"hand.cur");
        b->SetCursorByNumber(3);
        b->SetHint(u"other");
        EXPECT_EQ(Trace(), "cursor 7\n") << "only the layer under the mouse";
    }
    // Entering the inner layer shows the inherited cursor and the parent's
    // hint; requests from the enter handler are ignored.
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (l == inner && e == "onMouseEnter") {
            // Neither call adds a request of its own to the trace. The values are read once the
            // handler is done, so the one hint sent is the new text, and the cursor is still A's
            // 7.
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
    // Only stores the x. The pointer moves when the y follows, to 30 + 5 + 10 = 45 and 40 + 6 + 20
    // = 66 in primary coordinates.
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
    // A key goes to the focused layer first and its default action follows. The first Tab finds no
    // focus, so it sends no key event and focuses the first layer, A. Shift with Left moves back,
    // while Shift with Right leaves the focus alone. Return and the key press climb through Q to
    // P. Calling DefaultKeyDown directly skips A and starts at its parent.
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
    // The focus leaves the subtree before Q and A hear that they are disabled, so no disabled
    // layer holds it in between.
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
    // X is the only layer that can take the focus, since Y is not focusable. The search goes round
    // the whole chain and ends at X, and it does not answer null.
    EXPECT_EQ(x->SearchNextFocusable(), x);
    EXPECT_EQ(x->SearchPrevFocusable(), x);
    x->SetJoinFocusChain(false);
    EXPECT_EQ(x->SearchNextFocusable(), nullptr);
    EXPECT_EQ(P->FindFirstFocusable(false), nullptr);
    // With true, the layer is found although it has left the chain, so the argument decides
    // whether that setting counts.
    EXPECT_EQ(P->FindFirstFocusable(true), x);
}

TEST_F(tLayerInputTest, FocusChangeInsideAFocusChangeIsRefusedAndTheGuardResets)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    tZELNI_BaseLayer* b = Focusable(P, "B");
    std::string refused;
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        // The inner call comes while A's own focus change is still running. The exception is
        // caught here so that it does not break off the outer change, which has to finish with A
        // focused.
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
    // The attention point is given in A's space, so 3,4 in a layer at 10,20 is sent as 13,24.
    a->SetUseAttention(true);
    a->SetAttentionPos(3, 4);
    a->SetPosition(10, 20);
    a->SetImeMode(6);
    ASSERT_TRUE(a->Focus(true));
    EXPECT_EQ(Trace(), "A onBeforeFocus A void 1\nA onFocus void 1\nime 6\nattention 13,24\n");
    // Hiding the focused layer passes the focus to the next one in the chain, B.
    a->SetVisible(false);
    EXPECT_EQ(M->GetFocusedLayer(), b);
    Trace();
    // The script names another layer in onBeforeFocus.
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (e == "onBeforeFocus") {
            // Every layer asked is answered with C. The blur and focus events then name C as the
            // new layer, although the call asked for B.
            l->SetFocusWork(c);
            return true;
        }
        return false;
    };
    // The refusal comes before any event, so the redirecting handler is not even asked.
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

    // Setting the mode first moves the focus into D and then disables what lies outside it. E has
    // the focus by the time A is told that it is disabled.
    d->SetMode();
    EXPECT_EQ(Trace(), "E onBeforeFocus E A 1\nA onBlur E\nE onFocus A 1\nime 0\nattention off\n"
                       "P onNodeDisabled\nA onNodeDisabled\nS onNodeDisabled\n");
    EXPECT_EQ(M->GetCurrentModal(), d);
    EXPECT_FALSE(a->IsNodeEnabled());
    EXPECT_TRUE(e->IsNodeEnabled());
    // P is disabled as a node but still hit, so it ends the search without an answer and no layer
    // behind the modal one gets the mouse.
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
    // The two refused calls have left the stack as it was.
    EXPECT_EQ(M->GetModalCount(), 1);
    Trace();
    // S goes on top of D on the stack. Only D and E change to disabled, since A and P were
    // disabled already and stay so.
    s->SetMode();
    EXPECT_EQ(M->GetCurrentModal(), s);
    // Nothing inside S can take the focus.
    EXPECT_EQ(Trace(), "E onBlur void\nime reset\nattention off\nD onNodeDisabled\n"
                       "E onNodeDisabled\nS onNodeEnabled\n");

    // Taken off in the reverse order, so D is the modal layer again for a moment before everything
    // is enabled.
    s->RemoveMode();
    d->RemoveMode();
    EXPECT_EQ(M->GetModalCount(), 0);
    EXPECT_TRUE(a->IsNodeEnabled());
    const std::string trace = Trace();
    // Searched for and not compared as a whole, because the trace holds the events of both
    // removals. What counts is that P is told before A.
    EXPECT_NE(trace.find("P onNodeEnabled\nA onNodeEnabled\n"), std::string::npos) << trace;
}

TEST_F(tLayerInputTest, ModalLayerThatWasHiddenIsShownOnTheScreen)
{
    tZELNI_BaseLayer* f = NewLayer(P, "F");
    f->SetBounds({10, 10, 20, 20});
    f->FillRect({0, 0, 10, 10}, 0xFF00FF00);
    M->UpdateToDrawDevice();
    // The first frame is the white of the primary layer, as F is not shown yet. The mask keeps
    // only the colour bits of the frame.
    EXPECT_EQ(Device->Frame.GetPixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);
    f->SetMode();
    // A modal layer nobody can see would block all input, so SetMode shows it. The count below
    // checks that the parent has noticed it too.
    EXPECT_TRUE(f->GetVisible());
    EXPECT_EQ(P->CountVisibleChildren(), 1);
    M->UpdateToDrawDevice();
    EXPECT_EQ(Device->Frame.GetPixel(15, 15) & 0xFFFFFF, 0x00FF00u);
    // Taken off before the fixture goes down, so that no modal layer is left on the stack.
    f->RemoveMode();
}

// Steps after the focus events run when a handler raises: the new layer
// holds the focus, the input method and attention point follow it, and the
// guard lets the next change through.
TEST_F(tLayerInputTest, RaisingFocusHandlerStillFinishesTheFocusChange)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    tZELNI_BaseLayer* b = Focusable(P, "B");
    b->SetImeMode(6);
    struct tCase
    {
        const char* Raising;
        const char* Expected;
    };
    // With the error in onBlur, B never gets its onFocus, but the input method and attention
    // requests still come and B holds the focus. With the error in onFocus, the trace is complete.
    const tCase cases[] = {
            {"onBlur", "B onBeforeFocus B A 1\nA onBlur B\nime 6\nattention off\n"},
            {"onFocus", "B onBeforeFocus B A 1\nA onBlur B\nB onFocus A 1\nime 6\n"
                        "attention off\n"},
    };
    for (const tCase& c : cases) {
        a->Focus(true);
        ASSERT_TRUE(a->IsFocused());
        Trace();
        tLayerKit::OnEvent = [&](tZELNI_BaseLayer*, const std::string& e) -> bool {
            if (e == c.Raising) throw eZELSilent();
            return false;
        };
        // The exception must reach the caller, although the manager finishes its own steps first.
        EXPECT_THROW(b->Focus(true), eZELSilent) << c.Raising;
        tLayerKit::OnEvent = nullptr;
        EXPECT_EQ(Trace(), c.Expected) << c.Raising;
        EXPECT_EQ(M->GetFocusedLayer(), b) << c.Raising;
        // Works only if the guard was reset while the exception passed through. It also gives A
        // the focus for the next case.
        EXPECT_TRUE(a->Focus(true)) << "the guard is reset after " << c.Raising;
        EXPECT_EQ(M->GetFocusedLayer(), a);
    }
}

// Moving the focused layer from its onFocus handler would move the focus
// inside the change: refused, and the layer stays where it was; another
// layer moves freely.
TEST_F(tLayerInputTest, ReparentingFromFocusHandlerKeepsTheTreeSound)
{
    tZELNI_BaseLayer* q = Child(P, "Q", 0, 0);
    tZELNI_BaseLayer* a = Focusable(P, "A");
    tZELNI_BaseLayer* b = Focusable(P, "B");
    tZELNI_BaseLayer* other = Child(P, "O", 50, 50);
    std::string refused;
    tLayerKit::OnEvent = [&](tZELNI_BaseLayer* l, const std::string& e) {
        if (e != "onFocus") return false;
        // O does not hold the focus, so moving it under the layer being focused needs no focus
        // change and goes through.
        other->SetParent(l);
        refused = ErrorOf([&] { l->SetParent(q); });
        return false;
    };
    ASSERT_TRUE(a->Focus(true));
    tLayerKit::OnEvent = nullptr;
    EXPECT_EQ(refused, Message(MOXCannotChangeFocusInProcessingFocus));
    EXPECT_EQ(a->GetParent(), P);
    EXPECT_EQ(other->GetParent(), a);
    // O has left P's list for A's, and the refused move has not disturbed the order of the others.
    EXPECT_EQ(ChildNames(P), "Q A B");
    EXPECT_EQ(M->GetFocusedLayer(), a);
    // The order and the focus chain hold the layers where they are now.
    EXPECT_EQ(M->FocusNext(), b);
    // Outside a focus change the same move is allowed. The chain now meets A inside Q before B, so
    // the next layer after B wraps round to A.
    a->SetParent(q);
    EXPECT_EQ(ChildNames(q), "A");
    EXPECT_EQ(M->FocusNext(), a);
    // B was added last of those that cover (5,5) and lies in front of Q, which now holds A.
    EXPECT_EQ(NameOf(M->FindLayerAt(5, 5, false, nullptr)), "B");
}

// The modal layer goes with a removed subtree: the stack empties, the rest
// is enabled again, and nothing points at the gone layers.
TEST_F(tLayerInputTest, RemovingTheSubtreeOfTheModalLayerGivesTheTreeBack)
{
    tZELNI_BaseLayer* a = Focusable(P, "A");
    tZELNI_BaseLayer* q = Child(P, "Q", 0, 0);
    tZELNI_BaseLayer* d = Child(q, "D", 0, 0);
    tZELNI_BaseLayer* e = Focusable(d, "E");
    d->SetMode();
    EXPECT_TRUE(e->IsFocused());
    M->NotifyMouseMove(5, 5, 0);
    // By now E is focused, entered and holds the capture, and D is modal. The manager therefore
    // points into the subtree in every way it can when the layers go.
    M->NotifyMouseDown(5, 5, mbLeft, ssLeft);
    EXPECT_EQ(M->GetEnteredLayer(), e);
    Trace();

    Release(e);
    Release(d);
    Release(q);
    EXPECT_EQ(M->GetModalCount(), 0);
    EXPECT_EQ(M->GetCurrentModal(), nullptr);
    // A can be used again, but it is not given the focus by itself: the focused layer below is
    // null.
    EXPECT_TRUE(a->IsNodeEnabled());
    EXPECT_TRUE(P->IsNodeEnabled());
    EXPECT_EQ(M->GetCaptureOwner(), nullptr);
    EXPECT_EQ(M->GetEnteredLayer(), nullptr);
    EXPECT_EQ(M->GetFocusedLayer(), nullptr);
    // The order is fixed: the focus is dropped first, then the entered layer, then the capture,
    // and the modal stack last. That way the rest of the tree is enabled once nothing refers to
    // the removed layers.
    EXPECT_EQ(Trace(), "E onBlur void\nime reset\nattention off\nE onMouseLeave\n"
                       "release capture\nP onNodeEnabled\nA onNodeEnabled\n");

    // Shows that the manager still works after the removal: the mouse finds A, and a new modal
    // layer can be set and removed.
    M->NotifyMouseMove(6, 6, 0);
    EXPECT_EQ(M->GetEnteredLayer(), a);
    a->SetMode();
    EXPECT_EQ(M->GetCurrentModal(), a);
    a->RemoveMode();
    EXPECT_EQ(M->GetModalCount(), 0);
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
    // A refused call must not leave an entry behind, or the tree would stay disabled with no modal
    // layer to remove.
    EXPECT_EQ(M->GetModalCount(), 0);
}

} // namespace
} // namespace MOXTest
