// The PassThroughDrawDevice class as scripts and windows see it: its
// members, the address of its device, and the device's end with the object.

#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/visual/MOXDrawDeviceTestKit.h"

#include "core/visual/PassThroughDrawDevice.h"
#include "script/runtime/ZELNativeClass.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace MOXTest {
namespace {

using namespace MOX;
using namespace ZEL;

class tPassThroughClass : public tScriptHostTest
{};

TEST_F(tPassThroughClass, MembersAnswerAsTheClassSays)
{
    Exec(u"global.d = new Window.PassThroughDrawDevice(1, 'ignored');");
    EXPECT_EQ(GlobalInt(u"d.dtNone"), 0);
    EXPECT_EQ(GlobalInt(u"d.dtDrawDib"), 1);
    EXPECT_EQ(GlobalInt(u"d.dtDBGDI"), 2);
    EXPECT_EQ(GlobalInt(u"d.dtDBDD"), 3);
    EXPECT_EQ(GlobalInt(u"d.dtDBD3D"), 4);
    EXPECT_EQ(GlobalInt(u"Window.PassThroughDrawDevice.dtDBD3D"), 4);
    EXPECT_EQ(GlobalInt(u"d.drawer"), 0);
    EXPECT_EQ(GlobalInt(u"d.preferredDrawer"), 0);
    // The low 8 bits, unchecked.
    Exec(u"d.preferredDrawer = 0x102;");
    EXPECT_EQ(GlobalInt(u"d.preferredDrawer"), 2);
    Exec(u"d.preferredDrawer = 255;");
    EXPECT_EQ(GlobalInt(u"d.preferredDrawer"), 255);
    // Without a target window recreate chooses nothing.
    Exec(u"d.recreate();");
    EXPECT_EQ(GlobalInt(u"d.drawer"), 0);

    // Read-only members refuse writes (-1007).
    for (const char16_t* script : {u"d.drawer = 1;", u"d.interface = 1;", u"d.dtDBGDI = 0;"})
        EXPECT_EQ(
                ErrorOf(script),
                "読み込み専用あるいは書き込み専用プロパティに対して行えない操作をしようとしました")
                << U8(tZELString(script));

    // The interface is the device itself.
    const auto address = static_cast<std::uintptr_t>(GlobalInt(u"d.interface"));
    ASSERT_NE(address, 0u);
    auto* device = reinterpret_cast<iMOXDrawDevice*>(address);
    auto* passThrough = dynamic_cast<tMOXPassThroughDrawDevice*>(device);
    ASSERT_NE(passThrough, nullptr);
    EXPECT_EQ(passThrough->GetPreferredDrawerType(), 255);

    // A method on an object without the native instance (-1008).
    EXPECT_EQ(ErrorOf(u"(d.recreate incontextof %[])();"), "実行コンテキストが違います");
    Exec(u"invalidate d; delete global.d;");
}

TEST_F(tPassThroughClass, TheWindowsMakerGivesADeviceThatEndsWithItsObject)
{
    iZELDispatch2* object = MOXCreatePassThroughDrawDeviceObject();
    ASSERT_NE(object, nullptr);
    tZELVariant value;
    ASSERT_GE(object->GetMember(0, u"interface", nullptr, &value, object), 0);
    auto* device =
            reinterpret_cast<iMOXDrawDevice*>(static_cast<std::uintptr_t>(value.AsInteger()));
    ASSERT_NE(dynamic_cast<tMOXPassThroughDrawDevice*>(device), nullptr);

    std::vector<std::string> calls;
    tRecordingManager manager(calls, "m", 10, 10);
    device->AddLayerManager(&manager);
    EXPECT_EQ(manager.Refs, 2);
    // Invalidating the object ends the device, which lets the manager go.
    object->Invalidate(0, nullptr, nullptr, object);
    EXPECT_EQ(manager.Refs, 1);
    object->Release();
}

} // namespace
} // namespace MOXTest
