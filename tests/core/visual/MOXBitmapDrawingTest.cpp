// Fills, copies and blends of bitmaps, with the processor versions of the
// pixel routines installed (and, rerun with MOX_PIXEL_PORTABLE, without):
// which routine each operation calls, watched through spies in the slots;
// how many bands each cost gives; the clipping, sharing and error cases;
// self-copies against copies through a second bitmap; blends against the
// routines applied row by row; and every banded operation giving the same
// bytes at any thread count.

#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBaseBitmap.h"
#include "pixel/MOXPixelInstall.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBitmapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

// Checks bitmap drawing from two sides: which pixel routines an operation calls, and what bytes it
// leaves. The environment here fills the routine slots before the tests run. tSpies then watches
// the slots, so that Take gives the calls by name and ThreadCount the threads that made them,
// while SlotNamed hands out a routine to be applied by hand. RoutineOf links a method number and
// form to the expected name for both the call test and the row-by-row blend test. Random bitmaps
// from fixed seeds make runs comparable, and tThreads sets the thread count for its scope.
struct tInstallRoutines : ::testing::Environment
{
    void SetUp() override
    {
        MOXInitPixelRoutines();
        MOXInstallCPUPixelRoutines();
    }
};
// The initialiser is what matters: it registers the environment while globals are set up, before
// the tests are run. GoogleTest owns the object from then on, so it must not be deleted here.
const auto* const gInstall = ::testing::AddGlobalTestEnvironment(new tInstallRoutines);

// OperateRect's routine by method: at 255, at 255 with alpha held, at 128,
// at 128 with alpha held. "-" is the plain copy, which calls no routine;
// "+" before a name means the source row is first made plain.
struct tMethodRoutines
{
    const char* Names[4];
};
// Rows are indexed by method number and must stay in that order. Equal names in neighbouring
// columns mean that holding alpha changes nothing for that method.
const tMethodRoutines kMethodRoutines[kMOXBltMethodCount] = {
        {"-", "MOXCopyColor", "MOXConstAlphaBlend", "MOXConstAlphaBlend_HDA"},
        {"MOXCopyOpaqueImage", "MOXCopyOpaqueImage", "MOXConstAlphaBlend_d",
         "MOXConstAlphaBlend_d"},
        {"MOXAlphaBlend", "MOXAlphaBlend_HDA", "MOXAlphaBlend_o", "MOXAlphaBlend_HDA_o"},
        {"MOXAlphaBlend_d", "MOXAlphaBlend_d", "MOXAlphaBlend_do", "MOXAlphaBlend_do"},
        {"MOXAddBlend", "MOXAddBlend_HDA", "MOXAddBlend_o", "MOXAddBlend_HDA_o"},
        {"MOXSubBlend", "MOXSubBlend_HDA", "MOXSubBlend_o", "MOXSubBlend_HDA_o"},
        {"MOXMulBlend", "MOXMulBlend_HDA", "MOXMulBlend_o", "MOXMulBlend_HDA_o"},
        {"MOXColorDodgeBlend", "MOXColorDodgeBlend_HDA", "MOXColorDodgeBlend_o",
         "MOXColorDodgeBlend_HDA_o"},
        {"MOXDarkenBlend", "MOXDarkenBlend_HDA", "MOXDarkenBlend_o", "MOXDarkenBlend_HDA_o"},
        {"MOXLightenBlend", "MOXLightenBlend_HDA", "MOXLightenBlend_o", "MOXLightenBlend_HDA_o"},
        {"MOXScreenBlend", "MOXScreenBlend_HDA", "MOXScreenBlend_o", "MOXScreenBlend_HDA_o"},
        {"MOXAdditiveAlphaBlend", "MOXAdditiveAlphaBlend_HDA", "MOXAdditiveAlphaBlend_o",
         "MOXAdditiveAlphaBlend_HDA_o"},
        {"MOXAdditiveAlphaBlend_a", "MOXAdditiveAlphaBlend_a", "MOXAdditiveAlphaBlend_ao",
         "MOXAdditiveAlphaBlend_ao"},
        {"+MOXAlphaBlend_d", "+MOXAlphaBlend_d", "+MOXAlphaBlend_do", "+MOXAlphaBlend_do"},
        {"MOXAlphaBlend_a", "MOXAlphaBlend_a", "MOXAlphaBlend_ao", "MOXAlphaBlend_ao"},
        {"MOXCopyOpaqueImage", "MOXCopyOpaqueImage", "MOXConstAlphaBlend_a",
         "MOXConstAlphaBlend_a"},
};

// Methods 16 to 31 in order. Their names are regular, so RoutineOf builds the four forms by adding
// an ending.
const char* const kPsNames[16] = {
        "MOXPsAlphaBlend",       "MOXPsAddBlend",       "MOXPsSubBlend",
        "MOXPsMulBlend",         "MOXPsScreenBlend",    "MOXPsOverlayBlend",
        "MOXPsHardLightBlend",   "MOXPsSoftLightBlend", "MOXPsColorDodgeBlend",
        "MOXPsColorDodge5Blend", "MOXPsColorBurnBlend", "MOXPsLightenBlend",
        "MOXPsDarkenBlend",      "MOXPsDiffBlend",      "MOXPsDiff5Blend",
        "MOXPsExclusionBlend",
};

// The routine of a method and form (0-3 as above), "+" and "-" included.
std::string RoutineOf(int method, int form)
{
    // Examples: method 13 in form 2 gives "+MOXAlphaBlend_do" from the table, and method 17 in
    // form 3 gives "MOXPsAddBlend_HDA_o" from the name and its ending.
    if (method < 16) return kMethodRoutines[method].Names[form];
    const char* const endings[4] = {"", "_HDA", "_o", "_HDA_o"};
    return std::string(kPsNames[method - 16]) + endings[form];
}

TEST(tBitmapDrawingTest, EachOperationCallsItsRoutine)
{
    tMOXBaseBitmap target(8, 4, 32), source(8, 4, 32);
    FillRandom(target, 1);
    FillRandom(source, 2);
    tSpies spies;
    using tCalls = std::map<std::string, int>;
    for (int method = 0; method < kMOXBltMethodCount; ++method) {
        for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE("method " + std::to_string(method) + " form " + std::to_string(form));
            const zel_int opacity = form < 2 ? 255 : 128;
            // Odd forms hold the target's alpha, and forms 2 and 3 run below full opacity,
            // matching the columns of kMethodRoutines.
            const bool hold = form % 2 == 1;
            EXPECT_TRUE(target.OperateRect(0, 0, source, {0, 0, 8, 4}, method, opacity, hold));
            const std::string name = RoutineOf(method, form);
            tCalls expected;
            if (name[0] == '+') {
                // The source is first converted row by row, so both routines are counted once for
                // each of the 4 rows.
                expected = {{"MOXConvertAdditiveAlphaToAlpha", 4}, {name.substr(1), 4}};
            } else if (name != "-") {
                expected = {{name, 4}};
            }
            // Take also starts the count afresh; without it the next form would be charged with
            // these calls. Comparing whole maps catches an extra routine as well as a missing one.
            EXPECT_EQ(spies.Take(), expected);
        }
    }
    // The valid methods are 0 to 31. Values on either side must be refused before a routine runs.
    for (zel_int method : {-1, 32, 127, -128}) {
        EXPECT_FALSE(target.OperateRect(0, 0, source, {0, 0, 8, 4}, method, 128, false));
        EXPECT_EQ(spies.Take(), tCalls{});
    }

    // Covers the whole 8x4 target, so each expected count of 4 is one call a row. The copies below
    // go to x = 1, which keeps the whole-bitmap sharing shortcut out of play.
    const tMOXRect all{0, 0, 8, 4};
    const struct
    {
        const char* Name;
        std::function<bool()> Run;
        tCalls Calls;
    } others[] = {
            {"Fill", [&] { return target.Fill(all, 1); }, {{"MOXFillARGB", 4}}},
            {"FillColor 255", [&] { return target.FillColor(all, 1, 255); }, {{"MOXFillColor", 4}}},
            {"FillColor 128",
             [&] { return target.FillColor(all, 1, 128); },
             {{"MOXConstColorAlphaBlend", 4}}},
            {"BlendColor 255",
             [&] { return target.BlendColor(all, 1, 255, true); },
             {{"MOXFillARGB", 4}}},
            {"BlendColor 128 additive",
             [&] { return target.BlendColor(all, 1, 128, true); },
             {{"MOXConstColorAlphaBlend_a", 4}}},
            {"BlendColor 128",
             [&] { return target.BlendColor(all, 1, 128, false); },
             {{"MOXConstColorAlphaBlend_d", 4}}},
            {"RemoveConstOpacity 255",
             [&] { return target.RemoveConstOpacity(all, 255); },
             {{"MOXFillMask", 4}}},
            {"RemoveConstOpacity 100",
             [&] { return target.RemoveConstOpacity(all, 100); },
             {{"MOXRemoveConstOpacity", 4}}},
            {"FillMask", [&] { return target.FillMask(all, 7); }, {{"MOXFillMask", 4}}},
            {"CopyRect colour",
             [&] { return target.CopyRect(1, 0, source, all, 1); },
             {{"MOXCopyColor", 4}}},
            {"CopyRect alpha",
             [&] { return target.CopyRect(1, 0, source, all, 2); },
             {{"MOXCopyMask", 4}}},
            {"CopyRect both", [&] { return target.CopyRect(1, 0, source, all, 3); }, {}},
            {"CopyRect planes 4", [&] { return target.CopyRect(1, 0, source, all, 4); }, {}},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.Name);
        EXPECT_TRUE(o.Run());
        EXPECT_EQ(spies.Take(), o.Calls);
    }
}

TEST(tBitmapDrawingTest, CostsGiveBandCounts)
{
    // Areas of cost x 1000 pixels are split, smaller ones are not.
    struct tCase
    {
        std::string Name;
        // Thousands of pixels from which the operation is split, as the loop at the end of the
        // test uses it.
        float Cost;
        std::function<void(tMOXBaseBitmap& target, const tMOXBaseBitmap& source, const tMOXRect& r)>
                Run;
    };
    std::vector<tCase> cases = {
            {"Fill", 150, [](auto& t, auto&, auto& r) { t.Fill(r, 0); }},
            {"FillColor 255", 115, [](auto& t, auto&, auto& r) { t.FillColor(r, 0, 255); }},
            {"FillColor 9", 55, [](auto& t, auto&, auto& r) { t.FillColor(r, 0, 9); }},
            {"BlendColor 255", 148, [](auto& t, auto&, auto& r) { t.BlendColor(r, 0, 255, 0); }},
            {"BlendColor 9 additive", 147,
             [](auto& t, auto&, auto& r) { t.BlendColor(r, 0, 9, true); }},
            {"BlendColor 9", 25, [](auto& t, auto&, auto& r) { t.BlendColor(r, 0, 9, false); }},
            {"RemoveConstOpacity 255", 83,
             [](auto& t, auto&, auto& r) { t.RemoveConstOpacity(r, 255); }},
            {"RemoveConstOpacity 9", 50,
             [](auto& t, auto&, auto& r) { t.RemoveConstOpacity(r, 9); }},
            {"FillMask", 84, [](auto& t, auto&, auto& r) { t.FillMask(r, 0); }},
            {"CopyRect", 66, [](auto& t, auto& s, auto& r) { t.CopyRect(0, 0, s, r, 1); }},
    };
    // One threshold for each method number, in the same order as kMethodRoutines followed by
    // kPsNames.
    const float methodCosts[kMOXBltMethodCount] = {59, 59, 52, 52, 61, 59, 45, 10, 58, 56, 42,
                                                   52, 52, 52, 52, 52, 32, 30, 29, 27, 27, 15,
                                                   15, 10, 10, 10, 10, 29, 29, 29, 26, 66};
    // Opacity 128 makes even the plain copy method call a routine; at 255 it calls none and the
    // spies would see no thread at all. CopyRect above asks for the colour plane alone for the
    // same reason.
    for (int m = 0; m < kMOXBltMethodCount; ++m)
        cases.push_back(
                {"OperateRect " + std::to_string(m), methodCosts[m],
                 [m](auto& t, auto& s, auto& r) { t.OperateRect(0, 0, s, r, m, 128, false); }});
    // The width must reach ten times the highest cost, 150 for Fill, or clipping would shrink the
    // area below the threshold.
    tMOXBaseBitmap target(1500, 100, 32), source(1500, 100, 32);
    tThreads threads(4);
    tSpies spies;
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // With 100 rows, cost * 10 columns are exactly cost * 1000 pixels. Fill gets 1500x100 =
        // 150000, which is split over all four threads; one column less gives 149900, which stays
        // on one.
        const zel_int width = zel_int(c.Cost) * 10;
        c.Run(target, source, {0, 0, width, 100});
        EXPECT_EQ(spies.ThreadCount(), 4u);
        // Clears the threads seen so far, so that the smaller run is counted on its own.
        spies.Take();
        c.Run(target, source, {0, 0, width - 1, 100});
        EXPECT_EQ(spies.ThreadCount(), 1u);
        spies.Take();
    }
}

TEST(tBitmapDrawingTest, EdgeCases)
{
    // Each case runs on a 10x10 target that shares its buffer with another
    // bitmap, with a 10x10 source of its own. Pixel is the expected pixel at
    // (x, y) given the one before and the source's; none: unchanged.
    using tPixel =
            std::function<zel_uint32(zel_int x, zel_int y, zel_uint32 before, zel_uint32 source)>;
    enum tOutcome
    {
        False,
        True,
        // The call throws the error for 8-bit bitmaps instead of returning.
        Raises8BPP
    };
    struct tCase
    {
        const char* Name;
        zel_int TargetBpp, SourceBpp;
        std::function<bool(tMOXBaseBitmap& t, const tMOXBaseBitmap& s)> Run;
        tOutcome Outcome;
        tPixel Pixel;
    };
    // Right and bottom are exclusive, so {8, 8, 10, 10} holds four pixels.
    const auto inside = [](zel_int x, zel_int y, tMOXRect r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const tCase cases[] = {
            {"Fill clipped at the top left", 32, 32,
             [](auto& t, auto&) {
                 // Clipping leaves the 3x3 corner from (0, 0).
                 return t.Fill({-5, -5, 3, 3}, 0x12345678);
             },
             True,
             [&](zel_int x, zel_int y, zel_uint32 b, zel_uint32) {
                 return inside(x, y, {0, 0, 3, 3}) ? 0x12345678u : b;
             }},
            {"Fill outside", 32, 32,
             [](auto& t, auto&) {
                 // Left equals the width, so nothing is left after clipping and the call returns
                 // false.
                 return t.Fill({10, 0, 20, 5}, 1);
             },
             False, nullptr},
            {"Fill on 8 bits", 8, 8,
             [](auto& t, auto&) {
                 // Clipped to the last 2x2 pixels; an 8-bit bitmap takes the low byte of the
                 // value, 0xAB.
                 return t.Fill({8, 8, 12, 12}, 0x1AB);
             },
             True,
             [&](zel_int x, zel_int y, zel_uint32 b, zel_uint32) {
                 return inside(x, y, {8, 8, 10, 10}) ? 0xABu : b;
             }},
            {"FillColor at 300 as at 255", 32, 32,
             [](auto& t, auto&) {
                 // Opacity above 255 counts as full, and the 0xAA in the colour's top byte must
                 // not reach the target, whose alpha stays.
                 return t.FillColor({0, 0, 10, 10}, 0xAA123456, 300);
             },
             True,
             [](zel_int, zel_int, zel_uint32 b, zel_uint32) {
                 return (b & 0xFF000000) | 0x123456;
             }},
            {"FillColor at 0", 32, 32,
             [](auto& t, auto&) {
                 // Exactly 0 returns false, while the negative value in the next case returns
                 // true; the pixels stay the same in both.
                 return t.FillColor({0, 0, 10, 10}, 0x123456, 0);
             },
             False, nullptr},
            {"FillColor at -5 runs as 0", 32, 32,
             [](auto& t, auto&) {
                 return t.FillColor({0, 0, 10, 10}, 0x123456, -5);
             },
             True, [](zel_int, zel_int, zel_uint32 b, zel_uint32) { return b; }},
            {"FillColor on 8 bits", 8, 8,
             [](auto& t, auto&) {
                 return t.FillColor({0, 0, 2, 2}, 0x123456, 255);
             },
             Raises8BPP, nullptr},
            {"FillColor on 8 bits outside", 8, 8,
             [](auto& t, auto&) {
                 // Clipping comes before the depth check: the same call that raises inside the
                 // bitmap returns false when its rectangle misses it.
                 return t.FillColor({-4, 0, 0, 2}, 0x123456, 255);
             },
             False, nullptr},
            {"BlendColor at 255 additive", 32, 32,
             [](auto& t, auto&) {
                 // The colour's alpha byte is 0 here, yet at full opacity the result is opaque,
                 // additive or not.
                 return t.BlendColor({0, 0, 10, 10}, 0x00123456, 255, true);
             },
             True, [](zel_int, zel_int, zel_uint32, zel_uint32) { return 0xFF123456u; }},
            {"BlendColor at 255", 32, 32,
             [](auto& t, auto&) {
                 return t.BlendColor({0, 0, 10, 10}, 0x00123456, 255, false);
             },
             True, [](zel_int, zel_int, zel_uint32, zel_uint32) { return 0xFF123456u; }},
            {"RemoveConstOpacity at 255", 32, 32,
             [](auto& t, auto&) {
                 // 400 acts as 255 and takes all the alpha away; the colour under it stays.
                 return t.RemoveConstOpacity({2, 2, 4, 4}, 400);
             },
             True,
             [&](zel_int x, zel_int y, zel_uint32 b, zel_uint32) {
                 return inside(x, y, {2, 2, 4, 4}) ? b & 0xFFFFFF : b;
             }},
            {"FillMask on 8 bits", 8, 8,
             [](auto& t, auto&) {
                 return t.FillMask({0, 0, 1, 1}, 3);
             },
             Raises8BPP, nullptr},
            {"CopyRect at x = -3", 32, 32,
             [](auto& t, const auto& s) {
                 // The three columns left of the target are cut from the source as well, so target
                 // column 0 receives source column 3 and columns 7 to 9 keep their pixels.
                 return t.CopyRect(-3, 0, s, {0, 0, 10, 10}, 3);
             },
             True,
             [&](zel_int x, zel_int, zel_uint32 b, zel_uint32) {
                 return x < 7 ? zel_uint32(-1) : b; // -1: the source at (x + 3, y)
             }},
            {"CopyRect of the colour", 32, 32,
             [](auto& t, const auto& s) {
                 return t.CopyRect(0, 0, s, {0, 0, 10, 10}, 1);
             },
             True,
             [](zel_int, zel_int, zel_uint32 b, zel_uint32 s) {
                 return (b & 0xFF000000) | (s & 0xFFFFFF);
             }},
            {"CopyRect of planes 0", 32, 32,
             [](auto& t, const auto& s) {
                 // A copy of no planes succeeds without changing a pixel.
                 return t.CopyRect(0, 0, s, {0, 0, 10, 10}, 0);
             },
             True, nullptr},
            {"CopyRect outside the source", 32, 32,
             [](auto& t, const auto& s) {
                 return t.CopyRect(0, 0, s, {10, 0, 12, 10}, 3);
             },
             False, nullptr},
            {"CopyRect outside the target", 32, 32,
             [](auto& t, const auto& s) {
                 return t.CopyRect(0, -10, s, {0, 0, 10, 10}, 3);
             },
             False, nullptr},
            {"CopyRect from 8 bits into 32", 32, 8,
             [](auto& t, const auto& s) {
                 // Target and source must have the same depth; this case and the next try both
                 // directions.
                 return t.CopyRect(1, 1, s, {0, 0, 10, 10}, 3);
             },
             Raises8BPP, nullptr},
            {"CopyRect from 32 bits into 8", 8, 32,
             [](auto& t, const auto& s) {
                 return t.CopyRect(1, 1, s, {0, 0, 10, 10}, 3);
             },
             Raises8BPP, nullptr},
            {"CopyRect of another depth outside", 32, 8,
             [](auto& t, const auto& s) {
                 // Here x = 10 puts the copy outside the target, and again clipping answers before
                 // the depths are compared.
                 return t.CopyRect(10, 1, s, {0, 0, 10, 10}, 3);
             },
             False, nullptr},
            {"OperateRect copy on 8 bits", 8, 8,
             [](auto& t, const auto& s) {
                 // A plain copy at full opacity is the one blend in this table that works on 8
                 // bits; holding alpha in the next case needs a 32-bit pixel and raises.
                 return t.OperateRect(0, 0, s, {0, 0, 5, 10}, bltCopy, 255, false);
             },
             True, [](zel_int x, zel_int, zel_uint32 b, zel_uint32 s) { return x < 5 ? s : b; }},
            {"OperateRect copy holding alpha on 8 bits", 8, 8,
             [](auto& t, const auto& s) {
                 return t.OperateRect(0, 0, s, {0, 0, 5, 10}, bltCopy, 255, true);
             },
             Raises8BPP, nullptr},
            {"OperateRect from 8 bits", 32, 8,
             [](auto& t, const auto& s) {
                 return t.OperateRect(0, 0, s, {0, 0, 5, 10}, bltAlpha, 255, false);
             },
             Raises8BPP, nullptr},
            {"OperateRect on 8 bits outside", 8, 8,
             [](auto& t, const auto& s) {
                 return t.OperateRect(20, 0, s, {0, 0, 5, 10}, bltAlpha, 255, false);
             },
             False, nullptr},
            {"OperateRect at 0", 32, 32,
             [](auto& t, const auto& s) {
                 return t.OperateRect(0, 0, s, {0, 0, 10, 10}, bltAlpha, 0, false);
             },
             False, nullptr},
            {"OperateRect at -5 runs as 0", 32, 32,
             [](auto& t, const auto& s) {
                 // A negative opacity is not cut short as 0 is: the blend runs, returns true and
                 // leaves the target's pixels as they were.
                 return t.OperateRect(0, 0, s, {0, 0, 10, 10}, bltCopy, -5, false);
             },
             True, [](zel_int, zel_int, zel_uint32 b, zel_uint32) { return b; }},
            {"OperateRect copy at 300 as at 255", 32, 32,
             [](auto& t, const auto& s) {
                 return t.OperateRect(0, 0, s, {0, 0, 10, 10}, bltCopy, 300, false);
             },
             True, [](zel_int, zel_int, zel_uint32, zel_uint32 s) { return s; }},
            {"OperateRect opaque onto plain alpha at 300", 32, 32,
             [](auto& t, const auto& s) {
                 // The source's own alpha is ignored and the result is opaque.
                 return t.OperateRect(0, 0, s, {0, 0, 10, 10}, bltCopyOnAlpha, 300, false);
             },
             True, [](zel_int, zel_int, zel_uint32, zel_uint32 s) { return s | 0xFF000000; }},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.Name);
        tMOXBaseBitmap twin(10, 10, c.TargetBpp), source(10, 10, c.SourceBpp);
        FillRandom(twin, 3);
        FillRandom(source, 4);
        // The copy shares twin's buffer until something writes to it. Twin therefore keeps the
        // pixels from before the call, as long as a write first gives the target a buffer of its
        // own.
        tMOXBaseBitmap target(twin);
        bool result = false;
        const std::string error = ErrorOf([&] { result = c.Run(target, source); });
        EXPECT_EQ(error, c.Outcome == Raises8BPP ? For8BPP() : "");
        // After a raise, result was never assigned, so there is nothing to compare.
        if (c.Outcome != Raises8BPP) {
            EXPECT_EQ(result, c.Outcome == True);
        }
        if (!c.Pixel) {
            // A call that returned false or raised must not even have separated the buffers. One
            // that returned true may have, but the bytes must still match.
            EXPECT_TRUE(Shared(target, twin) || c.Outcome == True);
            EXPECT_EQ(Bytes(target), Bytes(twin));
            continue;
        }
        for (zel_int y = 0; y < 10; ++y)
            for (zel_int x = 0; x < 10; ++x) {
                const zel_uint32 s = source.GetPixel(x, y);
                zel_uint32 expected = c.Pixel(x, y, twin.GetPixel(x, y), s);
                // The value -1 stands for the shifted source pixel, as the x = -3 copy asks for. A
                // new case therefore cannot expect a true 0xFFFFFFFF, because it would be looked
                // up at x + 3 instead.
                if (expected == zel_uint32(-1)) expected = source.GetPixel(x + 3, y);
                ASSERT_EQ(target.GetPixel(x, y), expected) << x << "," << y;
            }
    }
}

TEST(tBitmapDrawingTest, SharingShortcuts)
{
    tMOXBaseBitmap a(100, 100, 32), b(100, 100, 32);
    FillRandom(a, 5);
    FillRandom(b, 6);
    const std::vector<zel_uint8> before = Bytes(a);
    // A whole copy shares; a write to either leaves the other as it was.
    EXPECT_TRUE(b.CopyRect(0, 0, a, {0, 0, 100, 100}, 3));
    EXPECT_TRUE(Shared(a, b));
    // The write must give b a buffer of its own first, or the pixel would change in a too.
    b.SetPixel(5, 5, 0x01020304);
    EXPECT_FALSE(Shared(a, b));
    EXPECT_EQ(Bytes(a), before);
    EXPECT_EQ(b.GetPixel(5, 5), 0x01020304u);
    // Not for one plane, another depth or another size.
    tMOXBaseBitmap c(100, 100, 32), d(100, 100, 8), e(100, 99, 32);
    EXPECT_TRUE(c.CopyRect(0, 0, a, {0, 0, 100, 100}, 1));
    EXPECT_FALSE(Shared(a, c));
    // Of these three copies the depth mismatch raises; the one-plane copy and the one into 99 rows
    // succeed but have to copy pixels.
    EXPECT_EQ(ErrorOf([&] { d.CopyRect(0, 0, a, {0, 0, 100, 100}, 3); }), For8BPP());
    EXPECT_TRUE(e.CopyRect(0, 0, a, {0, 0, 100, 100}, 3));
    EXPECT_FALSE(Shared(a, e));
    // A whole fill or opaque colour of a shared buffer makes a new one.
    tMOXBaseBitmap f(a);
    // The rectangle reaches past all four edges and is clipped to the whole bitmap, so none of the
    // old pixels need to be kept.
    EXPECT_TRUE(f.Fill({-1, -1, 200, 200}, 0xFEDCBA98));
    EXPECT_FALSE(Shared(a, f));
    EXPECT_EQ(Bytes(a), before);
    EXPECT_EQ(f.GetPixel(99, 99), 0xFEDCBA98u);
    tMOXBaseBitmap g(a);
    EXPECT_TRUE(g.BlendColor({0, 0, 100, 100}, 0x123456, 255, false));
    EXPECT_FALSE(Shared(a, g));
    EXPECT_EQ(Bytes(a), before);
}

TEST(tBitmapDrawingTest, PixelsAndSizes)
{
    tMOXBaseBitmap twin(4, 3, 32), grey(4, 3, 8);
    FillRandom(twin, 7);
    FillRandom(grey, 8);
    // Shares twin's buffer, so the twin check after the pixel writes below also shows that the
    // buffers were separated.
    tMOXBaseBitmap b(twin);
    const zel_uint32 p = b.GetPixel(1, 2);
    EXPECT_TRUE(b.SetMainPixel(1, 2, 0xAB123456));
    // The colour setter drops the 0xAB in the top byte and keeps the old alpha.
    EXPECT_EQ(b.GetPixel(1, 2), (p & 0xFF000000) | 0x123456);
    EXPECT_TRUE(b.SetMaskPixel(1, 2, 0x1CD));
    // The mask setter takes the low byte of 0x1CD as the alpha and leaves the colour just written.
    EXPECT_EQ(b.GetPixel(1, 2), 0xCD123456u);
    EXPECT_EQ(twin.GetPixel(1, 2), p);
    EXPECT_TRUE(grey.SetPixel(3, 0, 0x1FF));
    EXPECT_EQ(grey.GetPixel(3, 0), 0xFFu);
    // One step past the left, right and bottom edges of the 4x3 bitmap.
    for (const auto& [x, y] : std::vector<std::pair<zel_int, zel_int>>{{-1, 0}, {4, 0}, {0, 3}}) {
        EXPECT_EQ(ErrorOf([&] { (void)b.GetPixel(x, y); }), Outside());
        EXPECT_EQ(ErrorOf([&] { b.SetPixel(x, y, 0); }), Outside());
        EXPECT_EQ(ErrorOf([&] { b.SetMaskPixel(x, y, 0); }), Outside());
        // The depth first.
        EXPECT_EQ(ErrorOf([&] { grey.SetMainPixel(x, y, 0); }), For8BPP());
    }
    EXPECT_EQ(ErrorOf([&] { grey.SetMaskPixel(0, 0, 0); }), For8BPP());
    EXPECT_EQ(ErrorOf([&] { grey.ConvertAlphaToAddAlpha(); }), For8BPP());
    EXPECT_EQ(ErrorOf([&] { grey.ConvertAddAlphaToAlpha(); }), For8BPP());

    // New strips are filled: right of the old width, then below the old
    // height.
    const struct
    {
        zel_int Width, Height;
    } sizes[] = {{6, 5}, {6, 2}, {3, 5}, {2, 2}};
    // Growing both ways, growing one way while shrinking the other, and shrinking both ways. At
    // 6x5, columns 4 and 5 and rows 3 and 4 are new; at 2x2 no fill colour may appear.
    for (const auto& s : sizes) {
        tMOXBaseBitmap sized(Copy(twin));
        sized.SetSizeWithFill(s.Width, s.Height, 0x55AA55AA);
        for (zel_int y = 0; y < s.Height; ++y)
            for (zel_int x = 0; x < s.Width; ++x)
                EXPECT_EQ(sized.GetPixel(x, y), x < 4 && y < 3 ? twin.GetPixel(x, y) : 0x55AA55AAu)
                        << s.Width << "x" << s.Height << " at " << x << "," << y;
    }

    // Plain to premultiplied and back keeps opaque pixels and every alpha.
    tMOXBaseBitmap alpha(Copy(twin));
    alpha.ConvertAlphaToAddAlpha();
    alpha.ConvertAddAlphaToAlpha();
    // Alpha bytes alone are compared: colour scaled down by a low alpha cannot be recovered
    // exactly, and at alpha 0 it is gone.
    for (zel_int y = 0; y < 3; ++y)
        for (zel_int x = 0; x < 4; ++x)
            EXPECT_EQ(alpha.GetPixel(x, y) >> 24, twin.GetPixel(x, y) >> 24);
}

TEST(tBitmapDrawingTest, SelfCopiesMatchCopiesThroughASecondBitmap)
{
    const struct
    {
        const char* Name;
        zel_int X, Y;
        tMOXRect From;
    } moves[] = {
            {"down", 0, 7, {0, 0, 400, 290}},          {"up", 0, 0, {0, 7, 400, 297}},
            {"right", 3, 0, {0, 0, 397, 297}},         {"left", 0, 0, {3, 0, 400, 297}},
            {"down and left", 0, 1, {1, 0, 400, 296}},
    };
    // One thread tests the order within a copy; eight test the bands as well. The moves cover
    // 116000 pixels or more, past the 66000 from which CostsGiveBandCounts sees CopyRect split.
    for (zel_int threads : {1, 8}) {
        tThreads count(threads);
        for (const auto& m : moves)
            for (zel_int planes : {1, 2, 3})
                for (zel_int bpp : {32, 8}) {
                    SCOPED_TRACE(std::string(m.Name) + " planes " + std::to_string(planes) +
                                 " bpp " + std::to_string(bpp) + " threads " +
                                 std::to_string(threads));
                    tMOXBaseBitmap self(400, 297, bpp);
                    FillRandom(self, 9);
                    tMOXBaseBitmap expected(Copy(self));
                    // A separate source has no overlap, so copying from it gives the right answer
                    // whatever order is used.
                    const tMOXBaseBitmap through(Copy(self));
                    EXPECT_TRUE(expected.CopyRect(m.X, m.Y, through, m.From, planes));
                    EXPECT_TRUE(self.CopyRect(m.X, m.Y, self, m.From, planes));
                    EXPECT_EQ(Bytes(self), Bytes(expected));
                }
    }
}

TEST(tBitmapDrawingTest, BlendsApplyTheirRoutineToEachRow)
{
    // The target 37x23; the source rectangle (1, 0, 30, 20) at (-2, 5)
    // clips to (3, 0, 30, 18) drawn at (0, 5).
    const tMOXRect drawn{0, 5, 27, 23};
    // Column 1 of the source rectangle plus the 2 columns cut off at the left edge.
    const zel_int fromLeft = 3;
    for (int method = 0; method < kMOXBltMethodCount; ++method)
        for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE("method " + std::to_string(method) + " form " + std::to_string(form));
            const zel_int opacity = form < 2 ? 255 : 97;
            const bool hold = form % 2 == 1;
            tMOXBaseBitmap target(37, 23, 32), source(40, 30, 32);
            // The two seed ranges, 10 to 41 and 50 to 81, do not meet, so target and source are
            // never filled from the same seed.
            FillRandom(target, 10 + zel_uint32(method));
            FillRandom(source, 50 + zel_uint32(method));
            // These methods take a premultiplied source, in which no colour byte exceeds the
            // alpha. The test relies on the methods being numbered next to each other.
            if (method >= bltAddAlpha && method <= bltAddAlphaOnAlpha) Premultiply(source);
            tMOXBaseBitmap expected(Copy(target));
            EXPECT_TRUE(target.OperateRect(-2, 5, source, {1, 0, 30, 20}, method, opacity, hold));

            std::string name = RoutineOf(method, form);
            const bool plain = name[0] == '+';
            if (plain) name = name.substr(1);
            for (zel_int i = 0; i < drawn.GetHeight(); ++i) {
                zel_uint32* d =
                        static_cast<zel_uint32*>(expected.GetScanLineForWrite(drawn.top + i));
                // The clipped rectangle starts at source row 0, so drawn row i reads source row i.
                const zel_uint32* s = static_cast<const zel_uint32*>(source.GetScanLine(i));
                // A copy of the row, because the conversion below works in place and the source
                // has to stay as it was.
                std::vector<zel_uint32> row(s + fromLeft, s + fromLeft + drawn.GetWidth());
                if (plain)
                    reinterpret_cast<void (*)(zel_uint32*, zel_int)>(SlotNamed(
                            "MOXConvertAdditiveAlphaToAlpha"))(row.data(), drawn.GetWidth());
                // Without a conversion the routine reads the source's own memory, as far into the
                // row as fromLeft says.
                const zel_uint32* from = plain ? row.data() : s + fromLeft;
                // The plain copy has no slot, so its four bytes a pixel are moved directly. For
                // the rest, the cast must fit the form: forms 0 and 1 take no opacity, forms 2 and
                // 3 take it as the last argument.
                if (name == "-")
                    std::memcpy(d + drawn.left, from, row.size() * 4);
                else if (form < 2)
                    reinterpret_cast<void (*)(zel_uint32*, const zel_uint32*, zel_int)>(
                            SlotNamed(name))(d + drawn.left, from, drawn.GetWidth());
                else
                    reinterpret_cast<void (*)(zel_uint32*, const zel_uint32*, zel_int, zel_int)>(
                            SlotNamed(name))(d + drawn.left, from, drawn.GetWidth(), opacity);
            }
            // Whole bitmaps are compared, so pixels outside the drawn rectangle must be untouched
            // too.
            ASSERT_EQ(Bytes(target), Bytes(expected));
        }
}

TEST(tBitmapDrawingTest, PremultipliedOntoPlainAlphaComposites)
{
    // Over plain alpha: the result's alpha is a + d(1 - a), its colour the
    // mix of both weighted by their shares of it.
    tMOXBaseBitmap target(64, 16, 32), source(64, 16, 32);
    FillRandom(target, 11);
    FillRandom(source, 12);
    Premultiply(source);
    // The formula needs the target's old pixels, which the blend overwrites.
    const tMOXBaseBitmap before(Copy(target));
    EXPECT_TRUE(target.OperateRect(0, 0, source, {0, 0, 64, 16}, bltAddAlphaOnAlpha, 255, false));
    // The largest difference over alpha and colour alike, in steps of 1/255.
    int worst = 0;
    for (zel_int y = 0; y < 16; ++y)
        for (zel_int x = 0; x < 64; ++x) {
            const zel_uint32 s = source.GetPixel(x, y), d = before.GetPixel(x, y),
                             r = target.GetPixel(x, y);
            const double sa = (s >> 24) / 255.0, da = (d >> 24) / 255.0;
            const double ra = sa + da * (1 - sa);
            worst = std::max(worst, std::abs(int(r >> 24) - int(std::lround(ra * 255))));
            // The colour is divided by the resulting alpha, so when that is tiny a single rounding
            // step would move the colour a long way.
            if (ra * 255 < 8) continue; // too little alpha for the colour to count
            for (int c = 0; c < 24; c += 8) {
                const double sc = ((s >> c) & 0xFF) / 255.0; // premultiplied
                const double dc = ((d >> c) & 0xFF) / 255.0;
                // With both alphas at 0.5, a premultiplied 0.25 over a full channel gives (0.25 +
                // 1 * 0.5 * 0.5) / 0.75, about 0.667 or 170 of 255. The source is not multiplied
                // by its alpha again.
                const double rc = (sc + dc * da * (1 - sa)) / ra;
                worst = std::max(worst, std::abs(int((r >> c) & 0xFF) -
                                                 int(std::lround(std::min(rc, 1.0) * 255))));
            }
        }
    EXPECT_LE(worst, 6);
}

TEST(tBitmapDrawingTest, BandsGiveTheSameBytesAtAnyThreadCount)
{
    // Each operation on a rectangle just above its cost x 1000 pixels, so
    // that it is split, on a bitmap a little larger.
    struct tOp
    {
        std::string Name;
        float Cost;
        std::function<void(tMOXBaseBitmap& t, const tMOXBaseBitmap& s, const tMOXRect& r)> Run;
    };
    std::vector<tOp> ops = {
            {"Fill", 150, [](auto& t, auto&, auto& r) { t.Fill(r, 0x80402010); }},
            {"FillColor 255", 115, [](auto& t, auto&, auto& r) { t.FillColor(r, 0x123456, 255); }},
            {"FillColor 77", 55, [](auto& t, auto&, auto& r) { t.FillColor(r, 0x123456, 77); }},
            {"BlendColor 255", 148,
             [](auto& t, auto&, auto& r) { t.BlendColor(r, 0x123456, 255, false); }},
            {"BlendColor 77 additive", 147,
             [](auto& t, auto&, auto& r) { t.BlendColor(r, 0x30123456, 77, true); }},
            {"BlendColor 77", 25,
             [](auto& t, auto&, auto& r) { t.BlendColor(r, 0x123456, 77, false); }},
            {"RemoveConstOpacity 255", 83,
             [](auto& t, auto&, auto& r) { t.RemoveConstOpacity(r, 255); }},
            {"RemoveConstOpacity 77", 50,
             [](auto& t, auto&, auto& r) { t.RemoveConstOpacity(r, 77); }},
            {"FillMask", 84, [](auto& t, auto&, auto& r) { t.FillMask(r, 0x33); }},
    };
    for (zel_int planes : {1, 2, 3}) {
        // The shift to (5, 1) stays inside the bitmap, so the area keeps its size. The self copy
        // beside it moves the same rectangle 2 right and 1 up over itself, which tests the bands
        // on overlapping rows.
        ops.push_back({"CopyRect " + std::to_string(planes), 66,
                       [planes](auto& t, auto& s, auto& r) { t.CopyRect(5, 1, s, r, planes); }});
        ops.push_back({"CopyRect self " + std::to_string(planes), 66,
                       [planes](auto& t, auto&, auto& r) { t.CopyRect(5, 1, t, r, planes); }});
    }
    const float methodCosts[kMOXBltMethodCount] = {59, 59, 52, 52, 61, 59, 45, 10, 58, 56, 42,
                                                   52, 52, 52, 52, 52, 32, 30, 29, 27, 27, 15,
                                                   15, 10, 10, 10, 10, 29, 29, 29, 26, 66};
    for (int m = 0; m < kMOXBltMethodCount; ++m)
        for (zel_int opacity : {255, 77})
            for (bool hold : {false, true}) {
                const std::string name = "OperateRect " + std::to_string(m) + " " +
                                         std::to_string(opacity) + (hold ? " held" : "");
                ops.push_back({name, methodCosts[m], [m, opacity, hold](auto& t, auto& s, auto& r) {
                                   // At x = -1 one column is clipped, and the area still passes
                                   // the threshold: method 31 with cost 66 draws 199 * 333 = 66267
                                   // pixels.
                                   t.OperateRect(-1, 4, s, r, m, opacity, hold);
                               }});
                if (opacity == 77 && !hold)
                    ops.push_back({name + " self", methodCosts[m],
                                   [m, opacity, hold](auto& t, auto&, auto& r) {
                                       // Moves the rectangle 3 left and 1 up within the same
                                       // bitmap, so bands read rows that other bands write.
                                       t.OperateRect(0, 1, t, r, m, opacity, hold);
                                   }});
            }
    // Thread counts outermost: a change of count makes or ends workers.
    std::vector<zel_uint64> first;
    for (zel_int threads : {1, 2, 3, 8}) {
        tThreads count(threads);
        for (size_t i = 0; i < ops.size(); ++i) {
            SCOPED_TRACE(ops[i].Name + " at " + std::to_string(threads) + " threads");
            // 200 columns times cost * 5 + 3 rows are 600 pixels more than the threshold, 150600
            // for Fill.
            const zel_int height = zel_int(ops[i].Cost) * 5 + 3;
            const tMOXRect r{3, 2, 203, 2 + height};
            // The margin around the rectangle leaves room for the shifted copies, and being part
            // of the digest it shows writes outside the area.
            tMOXBaseBitmap target(210, height + 8, 32), source(210, height + 8, 32);
            // The same seeds for each operation and thread count, so differing digests can only
            // come from the drawing.
            FillRandom(target, 13);
            FillRandom(source, 14);
            ops[i].Run(target, source, r);
            if (threads == 1)
                first.push_back(Digest(target));
            else
                EXPECT_EQ(Digest(target), first[i]);
        }
    }
}

} // namespace
