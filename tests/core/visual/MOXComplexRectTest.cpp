// Regions: the rectangle functions, the worked cases, and random operations
// against a bitset of pixels with the list's invariants checked after every
// step; the node pool kept alive by its held node.

#include "core/visual/MOXComplexRect.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/common/MOXOverrideScope.h"

#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace MOX;

namespace {

class tComplexRectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
};

std::string Show(const tMOXRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

std::vector<std::string> Nodes(const tMOXComplexRect& region)
{
    std::vector<std::string> nodes;
    if (const tMOXRegionRect* first = region.GetFirst()) {
        const tMOXRegionRect* node = first;
        do {
            nodes.push_back(Show(*node));
            node = node->Next;
        } while (node != first);
    }
    return nodes;
}

TEST_F(tComplexRectTest, RectangleFunctions)
{
    tMOXRect d = {7, 7, 7, 7};
    EXPECT_FALSE(MOXIntersectRect(&d, {0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_EQ(Show(d), "(7,7,7,7)");
    EXPECT_TRUE(MOXIntersectRect(&d, {0, 0, 10, 10}, {5, -5, 20, 8}));
    EXPECT_EQ(Show(d), "(5,0,10,8)");
    tMOXRect a = {0, 0, 4, 4};
    EXPECT_TRUE(MOXIntersectRect(&a, a, {2, 2, 9, 9}));
    EXPECT_EQ(Show(a), "(2,2,4,4)");
    EXPECT_TRUE(MOXIntersectRect(nullptr, {0, 0, 2, 2}, {1, 1, 3, 3}));
    // An empty rectangle's edges take part in a union.
    EXPECT_TRUE(MOXUnionRect(&d, {30, 40, 30, 40}, {0, 0, 10, 10}));
    EXPECT_EQ(Show(d), "(0,0,30,40)");
    d = {7, 7, 7, 7};
    EXPECT_FALSE(MOXUnionRect(&d, {5, 5, 5, 5}, {5, 5, 5, 9}));
    EXPECT_EQ(Show(d), "(7,7,7,7)");
}

TEST_F(tComplexRectTest, WorkedCases)
{
    // Neighbours united in either order make one node.
    for (bool leftFirst : {true, false}) {
        tMOXComplexRect r;
        r.Unite(leftFirst ? tMOXRect{0, 0, 10, 10} : tMOXRect{10, 0, 20, 10});
        r.Unite(leftFirst ? tMOXRect{10, 0, 20, 10} : tMOXRect{0, 0, 10, 10});
        EXPECT_EQ(Nodes(r), std::vector<std::string>{"(0,0,20,10)"});
    }
    // A rectangle inside a node changes nothing.
    tMOXComplexRect r;
    r.Unite({0, 0, 20, 20});
    r.Unite({3, 3, 8, 8});
    EXPECT_EQ(Nodes(r), std::vector<std::string>{"(0,0,20,20)"});
    // The cut node keeps its top piece; left, right and bottom follow.
    r.Subtract({5, 5, 15, 15});
    EXPECT_EQ(Nodes(r), (std::vector<std::string>{"(0,0,20,5)", "(0,5,5,15)", "(15,5,20,15)",
                                                  "(0,15,20,20)"}));
    // Subtracting what does not meet the box changes nothing; what covers it
    // empties the region.
    r.Subtract({30, 30, 40, 40});
    EXPECT_EQ(r.GetCount(), 4);
    r.Subtract({-1, -1, 21, 21});
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(r.GetFirst(), nullptr);
    // Intersecting with a rectangle holding the box changes nothing, with an
    // empty one empties.
    r.Unite({0, 0, 4, 4});
    r.Unite({10, 10, 14, 14});
    r.Intersect({-5, -5, 50, 50});
    EXPECT_EQ(Nodes(r), (std::vector<std::string>{"(0,0,4,4)", "(10,10,14,14)"}));
    r.Intersect({3, 3, 3, 20});
    EXPECT_EQ(r.GetCount(), 0);
    // A new region moved or asked for its box stays at zero.
    tMOXComplexRect fresh;
    fresh.Translate(5, 7);
    EXPECT_EQ(Show(fresh.GetBound()), "(0,0,0,0)");
}

// ----- random operations against a bitset

constexpr zel_int kSide = 128; // coordinates -32 to 95
constexpr zel_int kOrigin = 32;
using tPixels = std::bitset<kSide * kSide>;

void Paint(tPixels& p, const tMOXRect& r, bool on)
{
    for (zel_int y = std::max(r.top, -kOrigin); y < std::min(r.bottom, kSide - kOrigin); ++y)
        for (zel_int x = std::max(r.left, -kOrigin); x < std::min(r.right, kSide - kOrigin); ++x)
            p[size_t((y + kOrigin) * kSide + x + kOrigin)] = on;
}

tPixels Rect(const tMOXRect& r)
{
    tPixels p;
    Paint(p, r, true);
    return p;
}

tPixels Moved(const tPixels& p, zel_int dx, zel_int dy)
{
    tPixels m;
    for (zel_int y = 0; y < kSide; ++y)
        for (zel_int x = 0; x < kSide; ++x)
            if (p[size_t(y * kSide + x)] && x + dx >= 0 && x + dx < kSide && y + dy >= 0 &&
                y + dy < kSide)
                m[size_t((y + dy) * kSide + x + dx)] = true;
    return m;
}

// The pixels of a region, checking its invariants on the way.
tPixels Check(tMOXComplexRect& region)
{
    tPixels covered;
    const tMOXRegionRect* first = region.GetFirst();
    EXPECT_EQ(first == nullptr, region.GetCount() == 0);
    if (!first) return covered;
    const tMOXRect cached = region.GetBound();
    zel_int count = 0;
    const tMOXRegionRect* node = first;
    do {
        ++count;
        EXPECT_FALSE(node->IsEmpty()) << Show(*node);
        EXPECT_EQ(node->Next->Prev, node);
        if (node->Next != first) {
            EXPECT_LE(node->top, node->Next->top);
        }
        // The box holds every node.
        EXPECT_TRUE(cached.left <= node->left && cached.top <= node->top &&
                    cached.right >= node->right && cached.bottom >= node->bottom)
                << Show(cached) << " " << Show(*node);
        const tPixels own = Rect(*node);
        EXPECT_TRUE((covered & own).none()) << "overlap at " << Show(*node);
        covered |= own;
        node = node->Next;
    } while (node != first && count <= region.GetCount());
    EXPECT_EQ(count, region.GetCount());
    return covered;
}

class tRegionRun
{
public:
    explicit tRegionRun(unsigned seed) : Random(seed), Region(std::make_unique<tMOXComplexRect>())
    {}

    tMOXRect AnyRect()
    {
        const zel_int l = Pick(64), t = Pick(64);
        // Empty rectangles now and then.
        return {l, t, l + Pick(20) + (Pick(10) ? 1 : -1), t + Pick(20) + (Pick(10) ? 1 : -1)};
    }

    void Step()
    {
        switch (Pick(8)) {
        case 0:
        case 1: {
            const tMOXRect r = AnyRect();
            Region->Unite(r);
            if (!r.IsEmpty()) Pixels |= Rect(r);
            break;
        }
        case 2:
        case 3: {
            const tMOXRect r = AnyRect();
            Region->Subtract(r);
            if (!r.IsEmpty()) Pixels &= ~Rect(r);
            break;
        }
        case 4: {
            const tMOXRect r = {Pick(32) - 8, Pick(32) - 8, 40 + Pick(40), 40 + Pick(40)};
            Region->Intersect(r);
            Pixels &= Rect(r);
            break;
        }
        case 5: { // another region united or subtracted
            tMOXComplexRect other;
            tPixels p;
            for (int n = Pick(6); n > 0; --n) {
                const tMOXRect r = AnyRect();
                other.Unite(r);
                if (!r.IsEmpty()) p |= Rect(r);
            }
            if (Pick(2)) {
                Region->Unite(other);
                Pixels |= p;
            } else {
                Region->Subtract(other);
                Pixels &= ~p;
            }
            break;
        }
        case 6: { // moved and clipped into a new region
            const tMOXRect clip = {Pick(40) - 20, Pick(40) - 20, 40 + Pick(50), 40 + Pick(50)};
            const zel_int dx = Pick(17) - 8, dy = Pick(17) - 8;
            auto moved = std::make_unique<tMOXComplexRect>();
            moved->CopyTranslated(*Region, clip, dx, dy);
            Region = std::move(moved);
            Pixels = Moved(Pixels, dx, dy) & Rect(clip);
            break;
        }
        default: { // moved there and back, a copy checked on the way
            const zel_int dx = Pick(17) - 8, dy = Pick(17) - 8;
            Region->Translate(dx, dy);
            tMOXComplexRect copy(*Region);
            EXPECT_EQ(Check(copy), Moved(Pixels, dx, dy));
            Region->Translate(-dx, -dy);
            break;
        }
        }
    }

    void Verify() { EXPECT_EQ(Check(*Region), Pixels); }
    tMOXComplexRect& GetRegion() { return *Region; }

private:
    zel_int Pick(zel_int n) { return zel_int(Random() % zel_uint32(n)); }

    std::mt19937 Random;
    std::unique_ptr<tMOXComplexRect> Region;
    tPixels Pixels;
};

TEST_F(tComplexRectTest, RandomOperationsMatchABitset)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        tRegionRun run(seed);
        for (int step = 0; step < 150; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            run.Step();
            run.Verify();
            if (HasFailure()) return;
        }
    }
}

// The same nodes in the same order, and the same box.
void ExpectSame(tMOXComplexRect& skipping, tMOXComplexRect& full)
{
    EXPECT_EQ(Nodes(skipping), Nodes(full));
    EXPECT_EQ(skipping.IsBoundExact(), full.IsBoundExact());
    EXPECT_EQ(Show(skipping.GetBound()), Show(full.GetBound()));
}

struct tFullWalks : tMOXOverrideScope<tMOXRegionOverrides>
{
    tFullWalks() : tMOXOverrideScope(tMOXRegionOverrides{true}) {}
};

TEST_F(tComplexRectTest, SkippingTheNodesAboveChangesNoResult)
{
    // Random operations, each made on two regions, one walking from the first
    // node as before.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        tRegionRun skipping(seed), full(seed);
        for (int step = 0; step < 150; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            skipping.Step();
            {
                const tFullWalks walks;
                full.Step();
            }
            ExpectSame(skipping.GetRegion(), full.GetRegion());
            if (HasFailure()) return;
        }
    }
    // Pages of text: lines of glyph boxes of random sizes and overlaps, some
    // with a shadow's box, a tall box now and then, a line wiped at times.
    std::mt19937 random(7);
    const auto pick = [&random](zel_int n) { return zel_int(random() % zel_uint32(n)); };
    for (int page = 0; page < 30; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        tMOXComplexRect skipping, full;
        const zel_int size = 4 + pick(30), step = size + pick(size / 2 + 1) - size / 4;
        for (zel_int line = 0; line < 12; ++line) {
            zel_int x = pick(5);
            for (zel_int c = 0; c < 16; ++c) {
                const zel_int y = line * step + pick(3);
                tMOXRect box = {x, y, x + size - pick(4), y + size - pick(4)};
                if (pick(4) == 0) box = {box.left, box.top, box.right + 3, box.bottom + 3};
                if (pick(40) == 0) box = {box.left, box.top - 5 * size, box.right, box.bottom};
                skipping.Unite(box);
                {
                    const tFullWalks walks;
                    full.Unite(box);
                }
                x += size + pick(5) - 2;
            }
            if (pick(5) == 0) {
                const tMOXRect wipe = {pick(100), line * step, 200 + pick(200),
                                       line * step + pick(size) + 1};
                skipping.Subtract(wipe);
                const tFullWalks walks;
                full.Subtract(wipe);
            }
            ExpectSame(skipping, full);
            if (HasFailure()) return;
        }
    }
}

TEST_F(tComplexRectTest, ThePoolOutlivesEmptyRegions)
{
    zel_int total = 0;
    {
        tMOXComplexRect r;
        for (zel_int i = 0; i < 300; ++i)
            r.Unite({i * 2, 0, i * 2 + 1, 1});
        EXPECT_EQ(r.GetCount(), 300);
        total = MOXGetRegionRectPoolTotal();
        // 256 at a time, one held besides the regions' nodes.
        EXPECT_GE(total, 512);
        EXPECT_EQ(total % 256, 0);
    }
    // Every region is empty; the held node keeps the pool.
    EXPECT_EQ(MOXGetRegionRectPoolTotal(), total);
}

} // namespace
