// Window objects on the screen under Wine: the form's geometry (zoom, layer
// position, inner size, the cursor's hiding), the input it turns into the
// window's events, cursor files, the close protocol, the drawers the
// pass-through device picks for it, and the controller's watch timer and
// close reaching the windows. Messages are sent to the form and its scroll
// box within the process, as the system would send them.

#include "forms/win32/MOXFormsHostUI.h"
#include "forms/win32/MOXMainForm.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/visual/common/MOXMemoryDrawer.h"
#include "tests/core/visual/win32/MOXWindowFormFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace MOXTest {
namespace {

using namespace MOX;
using ZEL::iZELDispatch2;
using ZEL::tZELString;
using ZEL::tZELVariant;

// ----- geometry

TEST_F(tWindowForms, GeometryTable)
{
    Exec(u"var w = new TW(); w.visible = true;");
    Primary(u"w", 640, 480, 0xFF204060);
    Pump();

    // Zoom 2/1 at layerLeft 10: the draw box and the device's destination.
    Exec(u"w.setZoom(2, 1); w.layerLeft = 10;");
    EXPECT_EQ(Text(Dest()), "20,0,1300,960");
    EXPECT_EQ(GlobalInt(u"w.layerLeft"), 10);
    Exec(u"w.layerLeft = 0;");

    // 3/6 is kept as 1/2; 0/0 and 1/-1 are refused and change nothing.
    Exec(u"w.setZoom(3, 6);");
    EXPECT_EQ(GlobalInt(u"w.zoomNumer"), 1);
    EXPECT_EQ(GlobalInt(u"w.zoomDenom"), 2);
    EXPECT_EQ(Text(Dest()), "0,0,320,240");
    EXPECT_EQ(ErrorOf(u"w.setZoom(0, 0);"), "不正なパラメータです");
    EXPECT_EQ(ErrorOf(u"w.setZoom(1, -1);"), "不正なパラメータです");
    EXPECT_EQ(ErrorOf(u"w.zoomDenom = 0;"), "不正なパラメータです");
    EXPECT_EQ(GlobalInt(u"w.zoomNumer"), 1);
    EXPECT_EQ(GlobalInt(u"w.zoomDenom"), 2);

    // The inner size with the sunken border: the client area is 4 wider.
    Exec(u"w.innerWidth = 640; w.innerHeight = 480;");
    EXPECT_EQ(Form()->GetClientWidth(), 644);
    EXPECT_EQ(Form()->GetClientHeight(), 484);
    EXPECT_EQ(GlobalInt(u"w.innerWidth"), 640);
    Exec(u"w.innerSunken = false; w.innerWidth = 640;");
    EXPECT_EQ(Form()->GetClientWidth(), 640);
    EXPECT_EQ(GlobalInt(u"w.innerSunken"), 0);

    // hideMouseCursor until the mouse moves; mcsHidden stays.
    RECT box{};
    GetWindowRect(Box(), &box);
    SetCursorPos(box.left + 50, box.top + 50);
    Exec(u"w.hideMouseCursor();");
    EXPECT_EQ(GlobalInt(u"w.mouseCursorState"), 1);
    EXPECT_EQ(Form()->GetDrawBox()->GetCursor(), -1);
    SetCursorPos(box.left + 60, box.top + 55);
    SendMessageW(Box(), WM_MOUSEMOVE, 0, MAKELPARAM(58, 53));
    EXPECT_EQ(GlobalInt(u"w.mouseCursorState"), 0);
    EXPECT_EQ(Form()->GetDrawBox()->GetCursor(), 0);
    Exec(u"w.mouseCursorState = 2;");
    SetCursorPos(box.left + 70, box.top + 60);
    SendMessageW(Box(), WM_MOUSEMOVE, 0, MAKELPARAM(68, 58));
    EXPECT_EQ(GlobalInt(u"w.mouseCursorState"), 2);
    // A layer's cursor while hidden shows when the cursor is visible again.
    Win()->SetMouseCursor(-4);
    EXPECT_EQ(Form()->GetDrawBox()->GetCursor(), -1);
    Exec(u"w.mouseCursorState = 0;");
    EXPECT_EQ(Form()->GetDrawBox()->GetCursor(), -4);
}

TEST_F(tWindowForms, UpdateRedrawsTheWholeZoomedPicture)
{
    Drawers.emplace(MemoryDrawerServices());
    Exec(u"var w = new TW(); w.visible = true; w.setZoom(2, 1);");
    tZELNI_BaseLayer* p = Primary(u"w", 64, 48, 0xFF102030);
    Pump();
    auto* device = static_cast<tMOXPassThroughDrawDevice*>(Win()->GetDrawDevice());
    Exec(u"w.update();");
    auto* drawer = dynamic_cast<tMOXMemoryDrawer*>(device->GetDrawer());
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->Frame.GetPixel(63, 47) & 0xFFFFFF, 0x102030u);

    // Pixels changed behind the tree's back come with the next update,
    // all of them, not only the top left quarter.
    p->GetMainImage()->Fill({0, 0, 64, 48}, 0xFF405060);
    Exec(u"w.update();");
    EXPECT_EQ(drawer->Frame.GetPixel(0, 0) & 0xFFFFFF, 0x405060u);
    EXPECT_EQ(drawer->Frame.GetPixel(63, 47) & 0xFFFFFF, 0x405060u);
}

// ----- input

TEST_F(tWindowForms, InputCore)
{
    Exec(u"var w = new TW(); w.visible = true;");
    Primary(u"w", 200, 100, 0xFF000000);
    Pump();
    Lines();

    // A click after a move: the click is where the button went down.
    SendMessageW(Box(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    SendMessageW(Box(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(15, 25));
    SendMessageW(Box(), WM_LBUTTONUP, 0, MAKELPARAM(15, 25));
    Pump();
    std::vector<std::string> lines = Lines();
    std::erase_if(lines, [](const std::string& l) { return l.rfind("activate", 0) == 0; });
    EXPECT_EQ(lines, (std::vector<std::string>{"down 10 20 0 8", "move 15 25 8", "click 10 20",
                                               "up 15 25 0 0"}));

    // The repeat bit of a held key.
    HWND form = Form()->GetHandle();
    SendMessageW(form, WM_KEYDOWN, 'A', 0x001E0001);
    SendMessageW(form, WM_KEYDOWN, 'A', 0x401E0001);
    SendMessageW(form, WM_CHAR, 'a', 0x001E0001);
    Pump();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"key 65 0", "key 65 128", "press a"}));

    // Five resizes before a delivery make one event.
    Exec(u"for (var i = 0; i < 5; i++) w.setSize(300 + i * 10, 240);");
    Pump();
    lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "resize"), 1);

    // Gaining the focus.
    SetForegroundWindow(form);
    SetFocus(form);
    SendMessageW(form, WM_SETFOCUS, 0, 0);
    Pump();
    lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "activate"), lines.end());
}

TEST_F(tWindowForms, CursorFilesGetNumbersFromTwo)
{
    tTempFolder folder;
    const std::string_view bytes = MoxTestData("hbeam.cur");
    for (const char* name : {"a.cur", "b.cur"})
        std::ofstream(folder.Path() / name, std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(folder.Path() / "broken.cur", std::ios::binary) << "not a cursor";

    EXPECT_EQ(MOXLoadCursorFromStorage(folder.Native("a.cur")), 2);
    EXPECT_EQ(MOXLoadCursorFromStorage(folder.Native("b.cur")), 3);
    EXPECT_EQ(MOXLoadCursorFromStorage(folder.Native("a.cur")), 2);
    EXPECT_NE(MOXGetApplication().GetCursor(3), nullptr);
    EXPECT_EQ(MOXTest::ErrorOf([&] {
                  (void)MOXLoadCursorFromStorage(folder.Native("missing.cur"));
              }).rfind("ストレージ ", 0),
              0u);
    const std::string broken =
            MOXTest::ErrorOf([&] { (void)MOXLoadCursorFromStorage(folder.Native("broken.cur")); });
    EXPECT_EQ(broken.rfind("マウスカーソル ", 0), 0u) << broken;
    // A failed file takes no number.
    std::ofstream(folder.Path() / "c.cur", std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_EQ(MOXLoadCursorFromStorage(folder.Native("c.cur")), 4);
}

// ----- closing

TEST_F(tWindowForms, TheUserClosesTheMainWindow)
{
    Exec(u"var w = new TW(); w.visible = true;");
    Pump();
    HWND form = Form()->GetHandle();
    SendMessageW(form, WM_CLOSE, 0, 0);
    // Refused until the script answers.
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_TRUE(Form()->GetClosePending());
    Pump();
    EXPECT_EQ(Int(u"isvalid w"), 0);
    EXPECT_EQ(MOXGetWindowCount(), 0);
    EXPECT_NE(std::find(Screen.Calls.begin(), Screen.Calls.end(), "terminate"), Screen.Calls.end());
}

TEST_F(tWindowForms, ASecondWindowIsOnlyHidden)
{
    Exec(u"var w = new TW(); var w2 = new TW(); w2.visible = true;");
    Pump();
    SendMessageW(Form(1)->GetHandle(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(Int(u"isvalid w2"), 1);
    EXPECT_EQ(GlobalInt(u"w2.visible"), 0);
    Exec(u"w2.visible = true;");
    EXPECT_EQ(GlobalInt(u"w2.visible"), 1);
    // Window.close with the default answer frees it.
    Exec(u"w2.close();");
    EXPECT_EQ(Int(u"isvalid w2"), 0);
    EXPECT_EQ(MOXGetWindowCount(), 1);
}

TEST_F(tWindowForms, ACloseWhileTheEngineBreathesIsRefused)
{
    Exec(u"var w = new TW(); w.visible = true;");
    Pump();
    HWND form = Form()->GetHandle();
    TestPump().OnProcessMessages = [form] { SendMessageW(form, WM_CLOSE, 0, 0); };
    MOXBreathe();
    TestPump().OnProcessMessages = nullptr;
    EXPECT_FALSE(Form()->GetClosePending());
    Pump();
    EXPECT_EQ(Int(u"isvalid w"), 1);
}

// ----- drawers

TEST_F(tWindowForms, AnUnzoomedWindowDrawsThroughDrawDib)
{
    Exec(u"var w = new TW(); w.visible = true;");
    tZELNI_BaseLayer* p = Primary(u"w", 120, 80, 0xFFFFFFFF);
    p->GetMainImage()->Fill({0, 0, 120, 10}, 0xFF0000FF);
    Pump();
    auto* device = static_cast<tMOXPassThroughDrawDevice*>(Win()->GetDrawDevice());
    EXPECT_EQ(device->GetDrawerType(), dtDrawDib);
    EXPECT_TRUE(Log.Has("Passthrough: Using passthrough draw device: DrawDIB (no buffering)"));
    {
        // The picture the right way up.
        HDC dc = GetDC(Box());
        EXPECT_EQ(GetPixel(dc, 5, 5), COLORREF(0xFF0000));
        EXPECT_EQ(GetPixel(dc, 5, 50), COLORREF(0xFFFFFF));
        ReleaseDC(Box(), dc);
    }

    // Outlines of the pieces: on white, the corners come out yellow.
    Win()->SetShowUpdateRect(true);
    Exec(u"w.update();");
    HDC dc = GetDC(Box());
    EXPECT_EQ(GetPixel(dc, 0, 0), COLORREF(0x00FFFF));
    EXPECT_EQ(GetPixel(dc, 119, 79), COLORREF(0x00FFFF));
    EXPECT_EQ(GetPixel(dc, 5, 50), COLORREF(0xFFFFFF));
    ReleaseDC(Box(), dc);
}

TEST_F(tWindowForms, AZoomedWindowRunsTheBenchmarkAndTakesGDI)
{
    Exec(u"var w = new TW(); w.visible = true; w.setZoom(2, 1);");
    tZELNI_BaseLayer* p = Primary(u"w", 120, 80, 0xFF0000FF);
    p->GetMainImage()->Fill({0, 0, 120, 10}, 0xFFFF0000);
    Pump();
    auto* device = static_cast<tMOXPassThroughDrawDevice*>(Win()->GetDrawDevice());
    EXPECT_EQ(device->GetDrawerType(), dtDBGDI);
    EXPECT_TRUE(Log.HasPrefix("Passthrough: benchmark result: GDI : "));
    EXPECT_TRUE(Log.Has("Passthrough: Using passthrough draw device: GDI double buffering"));
    HDC dc = GetDC(Box());
    EXPECT_EQ(GetPixel(dc, 200, 150), COLORREF(0xFF0000));
    EXPECT_EQ(GetPixel(dc, 200, 6), COLORREF(0x0000FF));
    ReleaseDC(Box(), dc);
}

TEST_F(tWindowForms, PreferencesPickGDI)
{
    SetOption(u"-dbstyle", u"gdi");
    Exec(u"var w = new TW(); w.visible = true;");
    Primary(u"w", 120, 80, 0xFF00FF00);
    Pump();
    EXPECT_EQ(static_cast<tMOXPassThroughDrawDevice*>(Win()->GetDrawDevice())->GetDrawerType(),
              dtDBGDI);
    EXPECT_FALSE(Log.HasPrefix("Passthrough: benchmark result: "));
    SetOption(u"-dbstyle", u"");

    // DrawDib preferred on a zoomed window: GDI, since DrawDib cannot zoom.
    Exec(u"var w2 = new TW(); w2.visible = true; w2.drawDevice.preferredDrawer = 1;"
         u"w2.setZoom(2, 1);");
    Primary(u"w2", 60, 40, 0xFF00FF00);
    Pump();
    EXPECT_EQ(static_cast<tMOXPassThroughDrawDevice*>(Win(1)->GetDrawDevice())->GetDrawerType(),
              dtDBGDI);
}

// ----- the controller

TEST_F(tWindowForms, TheControllerTicksTheWindowsAndClosesTheMainOne)
{
    std::unique_ptr<TMOXMainForm> controller(new TMOXMainForm);
    RouteTestPump(&MOXGetFormsHostUI());
    Exec(u"var w = new TW(); w.visible = true; w.mouseCursorState = 2;");
    Primary(u"w", 60, 40, 0xFF000000);
    Pump();
    EXPECT_EQ(Form()->GetDrawBox()->GetCursor(), -1);
    // An open menu shows the arrow at the next tick, whatever the state.
    SendMessageW(Form()->GetHandle(), WM_ENTERMENULOOP, 0, 0);
    controller->SystemWatchTimerTimer();
    EXPECT_EQ(Form()->GetDrawBox()->GetCursor(), 0);
    SendMessageW(Form()->GetHandle(), WM_EXITMENULOOP, 0, 0);
    controller->SystemWatchTimerTimer();
    EXPECT_EQ(Form()->GetDrawBox()->GetCursor(), -1);

    // Closing the controller asks the main window, whose script answers.
    tMOXCloseAction action = tMOXCloseAction::Free;
    controller->CloseController(action);
    EXPECT_EQ(action, tMOXCloseAction::None);
    Pump();
    EXPECT_EQ(Int(u"isvalid w"), 0);
    controller->CloseController(action);
    EXPECT_EQ(action, tMOXCloseAction::Free);
}

} // namespace
} // namespace MOXTest
