// The fixture of the tests of Window objects on the screen under Wine: the
// platform's windows installed, a script class TW whose events write
// themselves to the log, primary layers made natively, and a pump that lets
// the system's messages and the queued events through.

#pragma once

#include "core/base/EventIntf.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/visual/DrawDevice.h"
#include "core/visual/LayerIntf.h"
#include "core/visual/LayerSeams.h"
#include "core/visual/PassThroughDrawDevice.h"
#include "core/visual/win32/WindowFormUnit.h"
#include "core/visual/win32/WindowImpl.h"
#include "forms/win32/MOXApplication.h"
#include "pixel/MOXPixelInstall.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/visual/MOXLayerTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MOXTest {

using namespace MOX;
using ZEL::iZELDispatch2;
using ZEL::tZELString;
using ZEL::tZELVariant;

// A window whose events write themselves to the log.
inline constexpr char16_t kWindowClass[] = uR"(
class TW extends Window {
    function TW() { super.Window(); }
    function finalize() { super.finalize(); }
    function onMouseDown(x, y, b, s) { Debug.message("down " + x + " " + y + " " + b + " " + s); }
    function onMouseUp(x, y, b, s) { Debug.message("up " + x + " " + y + " " + b + " " + s); }
    function onMouseMove(x, y, s) { Debug.message("move " + x + " " + y + " " + s); }
    function onClick(x, y) { Debug.message("click " + x + " " + y); }
    function onKeyDown(k, s) { Debug.message("key " + k + " " + s); }
    function onKeyPress(k) { Debug.message("press " + k); }
    function onResize() { Debug.message("resize"); }
    function onActivate() { Debug.message("activate"); }
}
)";

class tWindowForms : public tScriptHostTest
{
protected:
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void SetUp() override
    {
        MOXGetApplication().Initialize();
        MOXInstallWindowForms();
        Cursors.emplace(tMOXCursorTable{});
        tScriptHostTest::SetUp();
        Kit = std::make_unique<tLayerKit>();
        // The main window's close ends the program with a hidden controller.
        Screen.HasController = true;
        Screen.ControllerVisible = false;
        Exec(kWindowClass);
    }
    void TearDown() override
    {
        // As Window.add would: the layers go with their windows.
        for (iZELDispatch2* layer : Layers) {
            (void)layer->Invalidate(0, nullptr, nullptr, layer);
            layer->Release();
        }
        Layers.clear();
        MOXRestartScriptEngine();
        Kit.reset();
        MOXGetApplication().ProcessMessages();
        tScriptHostTest::TearDown();
        for (const char16_t* name : {u"-dbstyle"})
            MOXSetCommandLine(name, u"");
        Drawers.reset();
        Cursors.reset();
    }

    tZELNI_Window* Win(zel_int index = 0)
    {
        return static_cast<tZELNI_Window*>(MOXGetWindowAt(index));
    }
    TMOXWindowForm* Form(zel_int index = 0) { return Win(index)->GetForm(); }
    HWND Box(zel_int index = 0) { return Form(index)->GetScrollBox()->GetHandle(); }

    // A primary layer of the window (by its global name) of this size,
    // filled with the colour.
    tZELNI_BaseLayer* Primary(const char16_t* window, zel_int w, zel_int h, zel_uint32 color)
    {
        const tZELVariant object = Eval(window);
        Layers.push_back(Kit->NewLayer(object.AsObjectNoAddRef(), nullptr));
        tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(Layers.back());
        layer->SetSize(w, h);
        layer->SetImageSize(w, h);
        layer->GetMainImage()->Fill({0, 0, w, h}, color);
        return layer;
    }

    // Lets the system's messages and then the queued events through.
    void Pump()
    {
        MOXGetApplication().ProcessMessages();
        MOXDeliverEvents();
        MOXGetApplication().ProcessMessages();
        MOXDeliverEvents();
    }

    zel_int64 Int(const char16_t* expression) { return Eval(expression).AsInteger(); }

    const tMOXRect& Dest(zel_int index = 0)
    {
        return static_cast<tMOXDrawDevice*>(Win(index)->GetDrawDevice())->GetDestRectangle();
    }

    std::unique_ptr<tLayerKit> Kit;
    std::vector<iZELDispatch2*> Layers;
    // Each test's cursors are numbered from 2.
    std::optional<tMOXOverrideScope<tMOXCursorTable>> Cursors;
    // A test's drawers, until the windows are gone.
    std::optional<tMOXOverrideScope<tMOXPassThroughServices>> Drawers;
};

inline std::string Text(const MOX::tMOXRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

} // namespace MOXTest
