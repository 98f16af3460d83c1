// The class Layer on the host's engine: windows without a form (a platform
// window that may always fire its events) whose pass-through devices draw
// into the tests' memory drawer, and images from files in memory.
//
// The member table is checked against layer_members.txt (name, kind M C E
// P R, the fewest arguments); the scripts of layer_scripts/ must leave
// exactly the log lines written at their end:
//
//   /* expect
//   line
//   */

#include "core/visual/LayerClass.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXScriptManager.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/LayerManager.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELDispatch.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBMPBuilder.h"
#include "tests/core/visual/MOXClassTestSupport.h"
#include "tests/core/visual/MOXPNGBuilder.h"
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

// The font tests define a class of the same name; the unnamed namespaces keep the two definitions
// apart.
class tHeadlessWindow final : public tZELNI_BaseWindow
{
public:
    bool CanFireEvents() override { return true; }
};

// A global because the loader below is a plain function without state; SetUp empties it, so names
// do not carry over from one test to the next.
std::vector<std::string> gCursorFiles;

// Records the name and answers 42 whatever it is, so a script can name a cursor file that does not
// exist.
zel_int LoadCursor(const tZELString& name)
{
    gCursorFiles.push_back(U8(name));
    return 42;
}

// The files every script may load: a 64 x 48 opaque PNG, a 24-bit BMP with
// its 8-bit grey mask "_m", a 4 x 4 BMP black
// at (0, 0) only, and a PNG with alpha.
template <typename StoreT>
void StoreImages(StoreT&& store)
{
    tPNGSpec opaque;
    opaque.Width = 64;
    opaque.Height = 48;
    opaque.ColorType = 2;
    // Type 2 is RGB. The factors keep the samples within a byte without wrapping: red reaches 63 *
    // 4 = 252 and green 47 * 5 = 235.
    opaque.Sample = [](int x, int y, int c) {
        return uint16_t(c == 0 ? x * 4 : c == 1 ? y * 5 : (x ^ y) & 0xFF);
    };
    store(u"back.png", MakePNG(opaque));

    tBMPSpec sprite;
    sprite.Width = 20;
    sprite.Height = 16;
    sprite.BitCount = 24;
    // Red and green grow by 8 per column and row without carrying into the next channel: red ends
    // at 16 + 19 * 8 = 168, green at 32 + 15 * 8 = 152.
    sprite.Pixel = [](int x, int y) { return uint32_t(0x102030 + x * 0x080000 + y * 0x0800); };
    store(u"sprite.bmp", MakeBMP(sprite));
    tBMPSpec mask;
    mask.Width = 20;
    mask.Height = 16;
    mask.BitCount = 8;
    // The grey palette makes index and brightness equal, so the mask value is the same whether a
    // reader takes the index or the colour.
    for (uint32_t i = 0; i < 256; ++i)
        mask.Palette.push_back(i * 0x010101);
    // Wraps at 256: the last pixel (19, 15) gives 247 + 105 = 352, stored as 96. The picture test
    // relies on the value 13 at (1, 0).
    mask.Pixel = [](int x, int y) { return uint32_t((x * 13 + y * 7) & 0xFF); };
    store(u"sprite_m.bmp", MakeBMP(mask));

    tBMPSpec keyed;
    keyed.Width = 4;
    keyed.Height = 4;
    keyed.BitCount = 24;
    keyed.Pixel = [](int x, int y) { return x == 0 && y == 0 ? 0u : 0x405060u; };
    store(u"keyed.bmp", MakeBMP(keyed));

    tPNGSpec alpha;
    alpha.Width = 24;
    alpha.Height = 12;
    alpha.ColorType = 6;
    // Type 6 is RGBA, with c == 3 the alpha. It differs from pixel to pixel, up to 23 * 10 + 11 =
    // 241, so a misplaced row or column would show.
    alpha.Sample = [](int x, int y, int c) {
        return uint16_t(c == 3 ? (x * 10 + y) & 0xFF : c == 0 ? 200 : c == 1 ? x * 9 : y * 20);
    };
    store(u"glass.png", MakePNG(alpha));
}

class tLayerClass : public tScriptHostTest
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    // The window factory, cursor loader and drawer are in place before the base set-up. The images
    // are stored after it, through its StoreBinary.
    void SetUp() override
    {
        tMOXWindowOverrides platform;
        platform.Factory = []() -> tZELNI_BaseWindow* { return new tHeadlessWindow; };
        platform.CursorLoader = LoadCursor;
        Platform.emplace(platform);
        Drawers.emplace(MemoryDrawerServices());
        gCursorFiles.clear();
        tScriptHostTest::SetUp();
        StoreImages(
                [this](const char16_t* name, std::string_view bytes) { StoreBinary(name, bytes); });
    }
    // Script objects must go before the drawer and window overrides they were made under, so the
    // engine is restarted ahead of everything else.
    void TearDown() override
    {
        MOXRestartScriptEngine();
        tScriptHostTest::TearDown();
        Drawers.reset();
        Platform.reset();
    }

    std::optional<tMOXOverrideScope<tMOXPassThroughServices>> Drawers;
    std::optional<tMOXOverrideScope<tMOXWindowOverrides>> Platform;
};

// ----- the members

TEST_F(tLayerClass, MembersInTheirOrderWithTheirKindsAndMinimums)
{
    EXPECT_EQ(MOXMemberLines(MOXGetLayerClassMembers()), MOXGoldenMemberLines("layer_members.txt"));
}

// Walks the golden file rather than the class's own table, so a member missing from the class
// fails here at its lookup.
TEST_F(tLayerClass, EveryMemberChecksItsThisItsArgumentsAndItsAccess)
{
    const tZELVariant cls = Eval(u"Layer");
    const tZELVariant foreign = Eval(u"global.foreign = %[]");
    Exec(u"global.w = new Window(); global.p = new Layer(w, null);");
    const tZELVariant layer = Eval(u"global.l = new Layer(w, p)");
    iZELDispatch2* classObject = cls.AsObjectNoAddRef();
    for (const auto& row : MOXReadGoldenMembers("layer_members.txt")) {
        SCOPED_TRACE(row.Name);
        const tZELString name(Z8(row.Name));
        tZELVariant member;
        // Without ZEL_F_IGNORE_PROPERTY the lookup would run a property's getter on the class
        // object; the test needs the property object itself, to call it with a this of its
        // choosing.
        ASSERT_GE(classObject->GetMember(ZEL_F_IGNORE_PROPERTY | ZEL_F_EXISTING_ONLY, name.c_str(),
                                         nullptr, &member, classObject),
                  0);
        iZELDispatch2* object = member.AsObjectNoAddRef();
        tZELVariant result;
        if (row.Kind == 'M' || row.Kind == 'C' || row.Kind == 'E') {
            // Sixteen empty values must cover the largest minimum in the golden file, and the
            // vector must not grow once params points into it.
            std::vector<tZELVariant> args(16);
            std::vector<tZELVariant*> params;
            for (tZELVariant& a : args)
                params.push_back(&a);
            EXPECT_EQ(object->CallMember(0, nullptr, nullptr, &result, row.Minimum, params.data(),
                                         foreign.AsObjectNoAddRef()),
                      ZEL_R_NATIVE_CLASS_CRASH);
            // With a minimum of 0 there is no smaller count to try.
            if (row.Minimum > 0) {
                EXPECT_EQ(object->CallMember(0, nullptr, nullptr, &result, row.Minimum - 1,
                                             params.data(), layer.AsObjectNoAddRef()),
                          ZEL_R_BAD_PARAM_COUNT);
            }
        } else {
            EXPECT_EQ(object->GetMember(0, nullptr, nullptr, &result, foreign.AsObjectNoAddRef()),
                      ZEL_R_NATIVE_CLASS_CRASH);
            const tZELVariant value(zel_int32{1});
            // A read-only property refuses a write before it looks at the this object, so even a
            // foreign one gives access denied; a writable one reports the wrong object.
            EXPECT_EQ(object->SetMember(0, nullptr, nullptr, &value, foreign.AsObjectNoAddRef()),
                      row.Kind == 'R' ? ZEL_R_ACCESS_DENIED : ZEL_R_NATIVE_CLASS_CRASH);
            if (row.Kind == 'R') {
                EXPECT_EQ(object->SetMember(0, nullptr, nullptr, &value, layer.AsObjectNoAddRef()),
                          ZEL_R_ACCESS_DENIED);
            }
        }
    }
    // The font is one object, made at the first read.
    tZELVariant member, first, second;
    ASSERT_GE(classObject->GetMember(ZEL_F_IGNORE_PROPERTY, u"font", nullptr, &member, classObject),
              0);
    iZELDispatch2* property = member.AsObjectNoAddRef();
    // Both results stay held until the comparison. If the first were released, a second font could
    // be made at the same address and pass for the same object.
    EXPECT_EQ(property->GetMember(0, nullptr, nullptr, &first, layer.AsObjectNoAddRef()), ZEL_R_OK);
    EXPECT_EQ(property->GetMember(0, nullptr, nullptr, &second, layer.AsObjectNoAddRef()),
              ZEL_R_OK);
    EXPECT_NE(first.AsObjectNoAddRef(), nullptr);
    EXPECT_EQ(first.AsObjectNoAddRef(), second.AsObjectNoAddRef());
    Exec(u"invalidate l; invalidate p; invalidate w;");
}

// ----- the picture

TEST_F(tLayerClass, AScriptsLayersReachTheWindowsDrawerAsTheReferenceComposesThem)
{
    Exec(u"global.w = new Window();"
         u"global.p = new Layer(w, null);"
         u"p.loadImages('back.png');"
         u"p.setSizeToImageSize();"
         u"global.a = new Layer(w, p);"
         u"a.loadImages('sprite.bmp');"
         u"a.setSizeToImageSize();"
         u"a.setPos(5, 6);"
         u"a.visible = true;"
         u"global.b = new Layer(w, p);"
         u"b.loadImages('glass.png');"
         u"b.setSizeToImageSize();"
         u"b.setPos(30, 20);"
         u"b.opacity = 200;"
         u"b.visible = true;");
    tZELNI_BaseWindow* window = MOXGetWindowAt(0);
    ASSERT_NE(window, nullptr);
    auto* device = dynamic_cast<tMOXPassThroughDrawDevice*>(window->GetDrawDevice());
    ASSERT_NE(device, nullptr);
    // What the window's form does once it shows.
    device->SetTargetWindow(reinterpret_cast<tMOXWindowHandle>(std::uintptr_t(0x40)), true);
    // The destination has the primary layer's size, so the frame compares with the layers pixel
    // for pixel, without scaling.
    device->SetDestRectangle({0, 0, 64, 48});
    tZELNI_BaseLayer* primary = device->GetPrimaryLayer();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->GetWidth(), 64);
    EXPECT_EQ(primary->GetHeight(), 48);

    window->UpdateContent();
    auto* drawer = dynamic_cast<tMOXMemoryDrawer*>(device->GetDrawer());
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(MOXFrameIsTheReference(primary, drawer->Frame));
    // The sprite's mask and the glass's alpha came with them.
    EXPECT_EQ(GlobalInt(u"a.getMaskPixel(1, 0)"), 13);
    // These follow from the formulas in StoreImages: the mask's x * 13 + y * 7 is 13 at (1, 0),
    // and the glass's alpha x * 10 + y is 21 at (2, 1).
    EXPECT_EQ(GlobalInt(u"b.getMaskPixel(2, 1)"), 21);

    // One layer moves, another is drawn on: the next update shows both.
    Exec(u"a.setPos(40, 30);"
         u"b.fillRect(2, 2, 8, 4, 0x336699);"
         u"b.colorRect(0, 6, 12, 6, 0xFF8000, 128);");
    window->UpdateContent();
    // The second update must keep the same drawer: the pointer taken above is still read, and the
    // show count of 2 below, one per update, spans both.
    EXPECT_EQ(dynamic_cast<tMOXMemoryDrawer*>(device->GetDrawer()), drawer);
    EXPECT_TRUE(MOXFrameIsTheReference(primary, drawer->Frame));
    EXPECT_EQ(drawer->Shows, 2);
    Exec(u"invalidate b; invalidate a; invalidate p; invalidate w;");
}

// ----- life

TEST_F(tLayerClass, LayersThatHoldTheInputGoWithTheirWindow)
{
    // Restarts before counting, so the baseline is taken in the same state as the count at the
    // end, without objects left from the set-up.
    MOXRestartScriptEngine();
    const zel_int fresh = ZELGetDispatchObjectCount();
    // The primary layer holds the focus and the child is under the mouse:
    // the manager holds both layers, which hold the manager.
    Exec(u"global.w = new Window();"
         u"global.p = new Layer(w, null);"
         u"p.setSize(64, 48);"
         u"p.focusable = true;"
         u"p.focus();"
         u"global.c = new Layer(w, p);"
         u"c.setPos(0, 0, 64, 48);"
         u"c.visible = true;"
         u"c.hitThreshold = 0;");
    iMOXDrawDevice* device = MOXGetWindowAt(0)->GetDrawDevice();
    device->SetDestRectangle({0, 0, 64, 48});
    // The child covers the whole 64 x 48 area, so the move to (3, 4) falls on it rather than on
    // the primary layer beneath.
    device->OnMouseMove(3, 4, 0);
    auto* manager = dynamic_cast<tMOXLayerManager*>(device->GetPrimaryLayer()->GetManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetFocusedLayer(), manager->GetPrimaryLayer());
    ASSERT_NE(manager->GetEnteredLayer(), nullptr);
    // Two layers exist, so one that is entered and is not the primary must be the child. Focus and
    // mouse thus hold different layers, and both references have to be released.
    EXPECT_NE(manager->GetEnteredLayer(), manager->GetPrimaryLayer());

    // The script lets go of the layers and ends the window only; nothing is
    // left once the engine's own objects are gone.
    Exec(u"delete global.c; delete global.p; invalidate w; delete global.w;");
    // Reference counts alone cannot free a manager and layers that hold each other. Ending the
    // window has to break that ring; if it did not, the count after this restart would stay above
    // the baseline.
    MOXRestartScriptEngine();
    EXPECT_EQ(ZELGetDispatchObjectCount(), fresh);
}

// ----- the scripts

class tLayerScript : public tLayerClass, public ::testing::WithParamInterface<std::string>
{};

TEST_P(tLayerScript, LeavesItsExpectedLines)
{
    // The script's name is passed along with its text, to tell which script the check is about.
    ExpectScriptLines(MoxTestData(GetParam()), GetParam());
}

// Makes one test per script found, so a new script needs no change here. The names go through
// ScriptTestName because a test name may not hold characters such as the dot of a file name.
INSTANTIATE_TEST_SUITE_P(Layer, tLayerScript, ::testing::ValuesIn(MoxTestScriptNames()),
                         [](const auto& info) { return MOXTest::ScriptTestName(info.param); });

} // namespace
