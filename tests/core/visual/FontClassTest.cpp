// The class Font on the host's engine, with the fake glyph source installed
// and windows without a form whose pass-through devices draw into the
// tests' memory drawer: the member table against font_members.txt, what
// the setters mark changed, the layer's end reaching every Font object that
// views it, text drawn at an image offset reaching the screen, and the
// scripts of font_scripts/ with the lines they must leave at their end:
//
//   /* expect
//   line
//   */
//
// The scripts may load "font.pft", a pre-rendered font file for 'a' (advance
// 30) and 'c' (advance 7), and reach the Font class object as FontClass.

#include "core/visual/FontClass.h"
#include "core/base/MOXScriptManager.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/LayerManager.h"
#include "core/visual/MOXFontOverrides.h"
#include "core/visual/MOXFontSelect.h"
#include "core/visual/MOXGlyphCache.h"
#include "core/visual/MOXPrerenderedFont.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELDispatch.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXClassTestSupport.h"
#include "tests/core/visual/common/MOXFakeGlyphSource.h"
#include "tests/core/visual/common/MOXMemoryDrawer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

class tHeadlessWindow final : public tZELNI_BaseWindow
{
public:
    bool CanFireEvents() override { return true; }
};

// A pre-rendered font file: each glyph 2 x 2 of full coverage, stored as
// plain bytes (version 1 without runs).
struct tPrerenderedGlyph
{
    char16_t Code;
    int16_t Advance;
};

// Builds the file in memory in four parts: a 36-byte header, the character codes, one 20-byte
// entry per glyph, and the coverage bytes. The offsets are worked out before anything is written,
// so a change to one part's size must also be made in the sums below.
std::string MakePrerenderedFont(const std::vector<tPrerenderedGlyph>& glyphs)
{
    std::string file = "MOX pre-rendered font";
    file += '\x1A';
    file += '\x01'; // version
    file += '\x02'; // 16-bit characters
    // Writes the low byte first by shifting, so the file is the same whatever the byte order of
    // the host; u32 builds on it, low half first.
    auto u16 = [&](uint32_t v) {
        file += char(v & 0xFF);
        file += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto count = uint32_t(glyphs.size());
    // The header is 21 characters of signature, 3 single bytes and three 32-bit numbers: 21 + 3 +
    // 12 = 36. With two glyphs the codes start at 36, the entries at 36 + 4 = 40 and the coverage
    // at 40 + 40 = 80.
    const uint32_t codes = 36, entries = codes + 2 * count, bits = entries + 20 * count;
    u32(count);
    u32(codes);
    u32(entries);
    for (const tPrerenderedGlyph& g : glyphs)
        u16(g.Code);
    for (uint32_t i = 0; i < count; ++i) {
        // Each glyph has 2 x 2 = 4 coverage bytes, so for two glyphs the offsets are 80 and 84.
        // This number and the eight 16-bit fields after it make up the 20 bytes that the sums
        // above count on.
        u32(bits + 4 * i);
        u16(2);
        u16(2);
        u16(0);
        u16(0);
        u16(uint16_t(glyphs[i].Advance));
        u16(0);
        u16(uint16_t(glyphs[i].Advance));
        u16(0);
    }
    for (uint32_t i = 0; i < count; ++i)
        file += std::string(4, '\x40');
    return file;
}

class tFontClass : public tScriptHostTest
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    // The overrides are installed before the base set-up, so whatever it creates already meets
    // them. The font file and the FontClass global come after it, as they use the storage and the
    // script engine.
    void SetUp() override
    {
        Platform.emplace(
                tMOXWindowOverrides{[]() -> tZELNI_BaseWindow* { return new tHeadlessWindow; }});
        Drawers.emplace(MemoryDrawerServices());
        Fonts.emplace(tMOXFontOverrides{&Source});
        tScriptHostTest::SetUp();
        StoreBinary(u"font.pft", MakePrerenderedFont({{u'a', 30}, {u'c', 7}}));
        const tZELVariant cls(static_cast<iZELDispatch2*>(MOXGetFontClassObject()));
        tZELRef<iZELDispatch2> global = tZELRef<iZELDispatch2>::Adopt(MOXGetScriptDispatch());
        ASSERT_GE(global->SetMember(ZEL_F_CREATE, u"FontClass", nullptr, &cls, global.Get()), 0);
    }
    // The engine restarts first, so that script objects are let go while the fake glyph source,
    // the memory drawer and the headless windows are still in place. The overrides are removed
    // last, after the base has finished too.
    void TearDown() override
    {
        MOXRestartScriptEngine();
        MOXUnbindAllPrerenderedFonts();
        tScriptHostTest::TearDown();
        Fonts.reset();
        Drawers.reset();
        Platform.reset();
    }

    // Fonts holds this object's address. Declared first, the source is destroyed last, so the
    // address stays valid even if TearDown did not reset the scope.
    tMOXFakeGlyphSource Source;
    std::optional<tMOXOverrideScope<tMOXFontOverrides>> Fonts;
    std::optional<tMOXOverrideScope<tMOXPassThroughServices>> Drawers;
    std::optional<tMOXOverrideScope<tMOXWindowOverrides>> Platform;
};

// ----- the members

TEST_F(tFontClass, MembersInTheirOrderWithTheirKindsAndMinimums)
{
    EXPECT_EQ(MOXMemberLines(MOXGetFontClassMembers()), MOXGoldenMemberLines("font_members.txt"));
}

// Calls the method objects directly, which lets the test choose the this object and the argument
// count apart from each other.
TEST_F(tFontClass, EveryMethodChecksItsThisAndItsArguments)
{
    Exec(u"global.w = new Window(); global.p = new Layer(w, null); global.f = p.font;"
         u"global.foreign = %[];");
    // Both pointers come from temporary variants and hold no reference of their own; the globals f
    // and foreign keep the objects alive through the loop.
    iZELDispatch2* font = Eval(u"f").AsObjectNoAddRef();
    iZELDispatch2* foreign = Eval(u"foreign").AsObjectNoAddRef();
    for (const tMOXLayerMemberInfo& info : MOXGetFontClassMembers()) {
        if (info.Kind != 'M') continue;
        SCOPED_TRACE(U8(tZELString(info.Name)));
        tZELVariant member;
        ASSERT_GE(font->GetMember(ZEL_F_IGNORE_PROPERTY, info.Name, nullptr, &member, font), 0);
        iZELDispatch2* method = member.AsObjectNoAddRef();
        // Four empty values must cover the largest minimum in the table. The params point into
        // this vector, so it must not grow after they are taken.
        std::vector<tZELVariant> args(4);
        std::vector<tZELVariant*> params;
        for (tZELVariant& a : args)
            params.push_back(&a);
        tZELVariant result;
        // The full minimum of arguments is passed, so the wrong this object is what the call has
        // to refuse.
        EXPECT_EQ(method->CallMember(0, nullptr, nullptr, &result, info.Minimum, params.data(),
                                     foreign),
                  ZEL_R_NATIVE_CLASS_CRASH);
        // A method that needs no arguments cannot be called with one too few: the count would be
        // -1.
        if (info.Minimum > 0) {
            EXPECT_EQ(method->CallMember(0, nullptr, nullptr, &result, info.Minimum - 1,
                                         params.data(), font),
                      ZEL_R_BAD_PARAM_COUNT);
        }
    }
    Exec(u"invalidate p; invalidate w;");
}

// ----- what the setters mark changed

struct tChangeCase
{
    const char16_t* Script; // run on f, the font of a layer whose font was just applied
    bool Changed;
};

// The cases run in order on one font, so each compares with what the earlier ones left: after
// height 20, -20 is no change but 21 is. Faces compare by exact letters, so 'fakesans' differs
// from 'FakeSans', and angle 3600 counts as different from 0.
TEST_F(tFontClass, OnlyARealChangeMarksTheFontChanged)
{
    Exec(u"global.w = new Window(); global.p = new Layer(w, null);"
         u"global.f = p.font; f.face = 'FakeSans'; f.height = 20; f.bold = true;"
         u"f.angle = 0;");
    tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(Eval(u"p").AsObjectNoAddRef());
    ASSERT_NE(layer, nullptr);
    const tChangeCase cases[] = {
            {u"f.height = 20;", false},
            {u"f.height = -20;", false},
            {u"f.height = 21;", true},
            {u"f.bold = true;", false},
            {u"f.bold = false;", true},
            {u"f.italic = false;", false},
            {u"f.underline = 1;", true},
            {u"f.strikeout = 0;", false},
            {u"f.face = 'Fake' + 'Sans';", false},
            {u"f.face = 'fakesans';", true},
            {u"f.angle = 0;", false},
            {u"f.angle = 3600;", true},
    };
    for (const tChangeCase& c : cases) {
        SCOPED_TRACE(U8(tZELString(c.Script)));
        (void)Eval(u"f.getTextWidth('x')");
        // Measuring a text just before applies the font and clears the mark, so a mark found after
        // the script comes from that case alone.
        ASSERT_FALSE(layer->GetFontChanged());
        Exec(c.Script);
        EXPECT_EQ(layer->GetFontChanged(), c.Changed);
    }
    // A layer without an image keeps its change until it has one.
    Exec(u"global.b = new Layer(w, p); b.type = ltBinder; b.font.height = 30;");
    tZELNI_BaseLayer* binder = tZELNI_BaseLayer::FromObject(Eval(u"b").AsObjectNoAddRef());
    EXPECT_TRUE(binder->GetFontChanged());
    Exec(u"invalidate b; invalidate p; invalidate w;");
}

TEST_F(tFontClass, ACancelledChoiceChangesNothingAndAChoiceStoresTheFace)
{
    Exec(u"global.w = new Window(); global.p = new Layer(w, null);"
         u"global.f = p.font; f.face = 'FakeSans';");
    tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(Eval(u"p").AsObjectNoAddRef());
    std::vector<std::string> asked;
    std::string answer;
    // The dialog is replaced for this test only. The scope is declared after asked and answer,
    // which its function holds by reference, so it ends before they do.
    const tMOXOverrideScope<tMOXFontOverrides> dialog([&](tMOXFontOverrides& o) {
        o.FontSelect = [&](const tMOXFontSelectRequest& r, std::string& face) {
            asked.push_back(U8(r.Caption) + " : " + U8(r.Prompt) + " / " + r.Reference.lfFaceName);
            face = answer;
            // An empty answer plays the cancel. The face has been overwritten with the empty
            // string by then, so the unchanged 'FakeSans' below shows that the output is ignored
            // when the result is false.
            return !answer.empty();
        };
    });
    EXPECT_EQ(GlobalInt(u"f.doUserSelect(fsfNoVertical, 'cap', 'prompt', 'sample')"), 0);
    EXPECT_EQ(GlobalString(u"f.face"), "FakeSans");
    EXPECT_FALSE(layer->GetFontChanged());
    answer = "FakeMono";
    EXPECT_EQ(GlobalInt(u"f.doUserSelect(0, 'cap', 'prompt', 'sample')"), 1);
    EXPECT_EQ(GlobalString(u"f.face"), "FakeMono");
    EXPECT_TRUE(layer->GetFontChanged());
    // Both requests carry FakeSans as the reference face: the first choice was cancelled, and the
    // second was asked before its answer was stored.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"cap : prompt / FakeSans", "cap : prompt / FakeSans"}));
    Exec(u"invalidate p; invalidate w;");
}

// ----- text at an image offset

TEST_F(tFontClass, TextDrawnAtAnImageOffsetReachesTheScreenWhereItLies)
{
    Exec(u"global.w = new Window();"
         u"global.p = new Layer(w, null);"
         u"p.setSize(64, 48);"
         u"p.fillRect(0, 0, 64, 48, 0xFF203040);"
         u"global.c = new Layer(w, p);"
         u"c.setPos(4, 6, 40, 30);"
         u"c.setImageSize(60, 50);"
         u"c.imageLeft = -12;"
         u"c.imageTop = -9;"
         u"c.type = ltOpaque;"
         u"c.fillRect(0, 0, 60, 50, 0xFF000000);"
         u"c.visible = true;"
         u"c.font.face = 'FakeSans';"
         u"c.font.height = 14;");
    iMOXDrawDevice* device = MOXGetWindowAt(0)->GetDrawDevice();
    auto* passThrough = dynamic_cast<tMOXPassThroughDrawDevice*>(device);
    ASSERT_NE(passThrough, nullptr);
    // The handle is a made-up non-zero number; no real window stands behind it.
    passThrough->SetTargetWindow(reinterpret_cast<tMOXWindowHandle>(std::uintptr_t(0x40)), true);
    device->SetDestRectangle({0, 0, 64, 48});
    tZELNI_BaseLayer* primary = device->GetPrimaryLayer();
    // Brings the whole frame up to date first, so that the later update has just the text's area
    // left to compose.
    MOXGetWindowAt(0)->UpdateContent();
    auto* drawer = dynamic_cast<tMOXMemoryDrawer*>(passThrough->GetDrawer());
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(MOXFrameIsTheReference(primary, drawer->Frame));

    // Drawn in image coordinates; only the drawn area is composed again.
    Exec(u"c.drawText(14, 11, 'abc', 0xFFFFFF);");
    // With the image at (-12, -9) the text's image point (14, 11) is (2, 2) in the layer, and with
    // the layer at (4, 6) it is (6, 8) on the primary. An area marked without the image offset
    // would leave old pixels in the frame and fail the comparison.
    MOXGetWindowAt(0)->UpdateContent();
    EXPECT_TRUE(MOXFrameIsTheReference(primary, drawer->Frame));
    Exec(u"invalidate c; invalidate p; invalidate w;");
}

// ----- the scripts

class tFontScript : public tFontClass, public ::testing::WithParamInterface<std::string>
{};

TEST_P(tFontScript, LeavesItsExpectedLines)
{
    // The parameter is a script's file name; it serves both to read the text and to name the
    // script in the check.
    ExpectScriptLines(MoxTestData(GetParam()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Font, tFontScript, ::testing::ValuesIn(MoxTestScriptNames()),
                         [](const auto& info) { return MOXTest::ScriptTestName(info.param); });

} // namespace
