// The class Window and the window list on the host's engine. Windows are
// made by scripts with a test platform (the form's answers of CanFireEvents
// and IsActiveWindow set per window) and a recording draw device that
// writes every call it gets to the log and passes input on to its first
// layer manager unconverted; layer nodes are made natively on the real
// Window objects with the layer kit, whose layer objects write their input
// events to the log as well.
//
// The scripts of window_scripts/ drive it through the global WindowTest and
// must leave exactly the log lines written at their end:
//
//   /* expect
//   line
//   */

#include "core/base/EventIntf.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXScriptManager.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/BaseWindow.h"
#include "core/visual/LayerManager.h"
#include "core/visual/WindowInputEvents.h"
#include "pixel/MOXPixelRoutines.h"
#include "script/runtime/ZELError.h"
#include "tests/common/MOXOverrideScope.h"
#include "tests/common/MOXVirtualSlot.h"
#include "tests/common/MoxScriptExpectation.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXScriptHostTest.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXClassTestSupport.h"
#include "tests/core/visual/MOXLayerTestKit.h"
#include "tests/core/visual/common/MOXDrawDeviceObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

// The devices, the test windows and the layer events write through here into the engine's one log,
// so the expected lines also fix the order between them.
void Note(const std::string& line)
{
    MOXAddLog(Z8(line));
}

// ----- the recording device

// Called by the recording devices' Update, while set.
std::function<void()> gOnUpdate;

// Clicks, both mouse button calls and key down are noted and then passed to the layer manager. The
// remaining input calls are only noted, and the calls with an empty body leave no trace in the
// log.
class tRecordingDevice final : public iMOXDrawDevice
{
public:
    // Gives back the reference that AddLayerManager took on each manager still listed, then
    // deletes the object itself. The device must therefore be made with new, and nothing may touch
    // it after this call.
    void Destruct() override
    {
        Note("device: end");
        for (iMOXLayerManager* manager : Managers)
            manager->Release();
        delete this;
    }
    void SetWindowInterface(iMOXWindow* window) override
    {
        Note(window ? "device: window" : "device: no window");
    }
    void AddLayerManager(iMOXLayerManager* manager) override
    {
        // As the engine's own device: one tree per window.
        if (!Managers.empty())
            MOXThrowExceptionMessage(u"\"passthrough\" device does not support layer manager "
                                     u"more than 1");
        // The list holds plain pointers, each with one reference of the device's own, given back
        // in RemoveLayerManager or Destruct. The check above comes first, so a refused manager is
        // not retained.
        Managers.push_back(manager);
        manager->AddRef();
        Note("device: add manager");
    }
    // A manager that is not listed is left alone, without a release or a line, because the device
    // holds no reference on it.
    void RemoveLayerManager(iMOXLayerManager* manager) override
    {
        const auto at = std::find(Managers.begin(), Managers.end(), manager);
        if (at == Managers.end()) return;
        // The entry goes before the release, which may end the manager, so the list never holds a
        // pointer to one that is gone.
        Managers.erase(at);
        manager->Release();
        Note("device: remove manager");
    }
    void SetTargetWindow(tMOXWindowHandle, bool) override {}
    void SetDestRectangle(const tMOXRect&) override {}
    // Reports an empty source whatever the size of the layers.
    void GetSrcSize(zel_int32& w, zel_int32& h) override { w = h = 0; }
    void NotifyLayerResize(iMOXLayerManager*) override {}
    void NotifyLayerImageChange(iMOXLayerManager*) override {}
    void OnClick(zel_int32 x, zel_int32 y) override
    {
        // The note comes before the passing on, so the device's line stands ahead of the lines
        // that layers write for the same click.
        Note("device: click " + std::to_string(x) + " " + std::to_string(y));
        if (iMOXLayerManager* m = Primary()) m->NotifyClick(x, y);
    }
    void OnDoubleClick(zel_int32 x, zel_int32 y) override
    {
        Note("device: double click " + std::to_string(x) + " " + std::to_string(y));
    }
    void OnMouseDown(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) override
    {
        Note("device: mouse down " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(mb) + " " + std::to_string(flags));
        if (iMOXLayerManager* m = Primary()) m->NotifyMouseDown(x, y, mb, flags);
    }
    void OnMouseUp(zel_int32 x, zel_int32 y, tMOXMouseButton mb, zel_uint32 flags) override
    {
        // Notes just the position, unlike mouse down, though the button and the flags are passed
        // on. Expected lines for it end after two numbers.
        Note("device: mouse up " + std::to_string(x) + " " + std::to_string(y));
        if (iMOXLayerManager* m = Primary()) m->NotifyMouseUp(x, y, mb, flags);
    }
    void OnMouseMove(zel_int32 x, zel_int32 y, zel_uint32) override
    {
        Note("device: mouse move " + std::to_string(x) + " " + std::to_string(y));
    }
    void OnReleaseCapture() override { Note("device: release capture"); }
    void OnMouseOutOfWindow() override { Note("device: mouse out"); }
    void OnKeyDown(zel_uint32 key, zel_uint32 shift) override
    {
        Note("device: key down " + std::to_string(key) + " " + std::to_string(shift));
        if (iMOXLayerManager* m = Primary()) m->NotifyKeyDown(key, shift);
    }
    void OnKeyUp(zel_uint32 key, zel_uint32 shift) override
    {
        Note("device: key up " + std::to_string(key) + " " + std::to_string(shift));
    }
    // The character is written as its code: 'A' gives "device: key press 65".
    void OnKeyPress(zel_char key) override { Note("device: key press " + std::to_string(key)); }
    void OnMouseWheel(zel_uint32 shift, zel_int32 delta, zel_int32 x, zel_int32 y) override
    {
        Note("device: wheel " + std::to_string(shift) + " " + std::to_string(delta) + " " +
             std::to_string(x) + " " + std::to_string(y));
    }
    void RecheckInputState() override {}
    void SetDefaultMouseCursor(iMOXLayerManager*) override {}
    void SetMouseCursor(iMOXLayerManager*, zel_int32) override {}
    void GetCursorPos(iMOXLayerManager*, zel_int32& x, zel_int32& y) override { x = y = 0; }
    void SetCursorPos(iMOXLayerManager*, zel_int32, zel_int32) override {}
    void WindowReleaseCapture(iMOXLayerManager*) override {}
    void SetHintText(iMOXLayerManager*, const tZELString&) override {}
    void SetAttentionPoint(iMOXLayerManager*, tZELNI_BaseLayer*, zel_int32, zel_int32) override {}
    void DisableAttentionPoint(iMOXLayerManager*) override {}
    void SetImeMode(iMOXLayerManager*, tMOXImeMode) override {}
    void ResetImeMode(iMOXLayerManager*) override {}
    tZELNI_BaseLayer* GetPrimaryLayer() override
    {
        // Without a manager there is no tree, so both getters answer null and SetFocusedLayer does
        // nothing.
        return Primary() ? Primary()->GetPrimaryLayer() : nullptr;
    }
    tZELNI_BaseLayer* GetFocusedLayer() override
    {
        return Primary() ? Primary()->GetFocusedLayer() : nullptr;
    }
    void SetFocusedLayer(tZELNI_BaseLayer* layer) override
    {
        if (Primary()) Primary()->SetFocusedLayer(layer);
    }
    void RequestInvalidation(const tMOXRect&) override {}
    void Update() override
    {
        // The hook runs after the note and before the managers compose, which lets a test look at
        // the window in the middle of an update.
        Note("device: update");
        if (gOnUpdate) gOnUpdate();
        for (iMOXLayerManager* manager : Managers)
            manager->UpdateToDrawDevice();
    }
    void Show() override { Note("device: show"); }
    void StartBitmapCompletion(iMOXLayerManager*) override {}
    void NotifyBitmapCompleted(iMOXLayerManager*, zel_int32, zel_int32, const void*,
                               const tMOXBitmapInfo*, const tMOXRect&, zel_uint8,
                               zel_int32) override
    {}
    void EndBitmapCompletion(iMOXLayerManager*) override {}
    void DumpLayerStructure() override {}
    void SetShowUpdateRect(bool) override {}

private:
    // AddLayerManager admits one manager at a time, so the front entry is the only one.
    iMOXLayerManager* Primary() const { return Managers.empty() ? nullptr : Managers.front(); }

    std::vector<iMOXLayerManager*> Managers;
};

// The fixture hands this function to the platform as the maker of draw devices, and
// WindowTest.newDevice calls it for further ones.
iZELDispatch2* NewRecordingDeviceObject()
{
    return NewDrawDeviceObject(new tRecordingDevice);
}

// ----- the test platform

class tTestWindow final : public tZELNI_BaseWindow
{
public:
    // This answer and the next come from the fields below, which stay true until a script changes
    // them with WindowTest.canFire or WindowTest.active.
    bool CanFireEvents() override { return CanFire; }
    bool IsActiveWindow() override { return Active; }
    // Only notes the answer and closes nothing, so the log shows what the window decided about a
    // close query.
    void AnswerCloseQuery(bool canClose) override
    {
        Note(std::string("close answered ") + (canClose ? "yes" : "no"));
    }

    bool CanFire = true;
    bool Active = true;
};

// Gives null for a value that is no object, for an object without a native Window and, through the
// dynamic_cast, for a window of another platform class. No reference is taken: the value must keep
// the window alive while the pointer is in use.
tTestWindow* TestWindowOf(const tZELVariant& value)
{
    iZELNativeInstance* instance = nullptr;
    if (value.Type() != vtObject ||
        value.AsObjectNoAddRef()->AccessNativeInstance(ZEL_NIR_GET, ZELFindNativeClassID(u"Window"),
                                                       &instance) < 0)
        return nullptr;
    return dynamic_cast<tTestWindow*>(static_cast<tZELNI_BaseWindow*>(instance));
}

// ----- the global WindowTest

tLayerKit* gKit = nullptr;
// A global, like gKit, because the functions registered on WindowTest are free functions that
// can't reach the fixture. SetUp points both at the fixture's members.
tRecordingHostUI* gScreen = nullptr;

zel_int32 Int(const tZELVariant* v)
{
    return static_cast<zel_int32>(v->AsInteger());
}

// Called as post(window, kind, ...), it posts the input event of that kind, which is handled once
// events are delivered. A kind that is not listed returns an error code, so a misspelt one in a
// script doesn't pass for an event without effect.
zel_int Post(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 2) return ZEL_R_BAD_PARAM_COUNT;
    tTestWindow* w = TestWindowOf(*p[0]);
    const std::string kind = U8(tZELString(*p[1]));
    // Reads the arguments after the first two and gives 0 for one left out. For post(w, 'click',
    // 1, 2) n is 4, so a(0) is 1, a(1) is 2 and a(2) would be 0.
    const auto a = [&](zel_int i) { return i + 2 < n ? Int(p[i + 2]) : 0; };
    if (kind == "close")
        tMOXOnCloseInputEvent::Post(w);
    else if (kind == "resize")
        tMOXOnResizeInputEvent::Post(w);
    else if (kind == "click")
        tMOXOnClickInputEvent::Post(w, a(0), a(1));
    else if (kind == "doubleClick")
        tMOXOnDoubleClickInputEvent::Post(w, a(0), a(1));
    else if (kind == "mouseDown")
        tMOXOnMouseDownInputEvent::Post(w, a(0), a(1), static_cast<zel_int8>(a(2)),
                                        static_cast<zel_uint32>(a(3)));
    else if (kind == "mouseUp")
        tMOXOnMouseUpInputEvent::Post(w, a(0), a(1), static_cast<zel_int8>(a(2)),
                                      static_cast<zel_uint32>(a(3)));
    else if (kind == "mouseMove")
        tMOXOnMouseMoveInputEvent::Post(w, a(0), a(1), static_cast<zel_uint32>(a(2)));
    else if (kind == "releaseCapture")
        tMOXOnReleaseCaptureInputEvent::Post(w);
    else if (kind == "mouseOut")
        tMOXOnMouseOutOfWindowInputEvent::Post(w);
    else if (kind == "mouseEnter")
        tMOXOnMouseEnterInputEvent::Post(w);
    else if (kind == "mouseLeave")
        tMOXOnMouseLeaveInputEvent::Post(w);
    else if (kind == "keyDown")
        tMOXOnKeyDownInputEvent::Post(w, static_cast<zel_uint32>(a(0)),
                                      static_cast<zel_uint32>(a(1)));
    else if (kind == "keyUp")
        tMOXOnKeyUpInputEvent::Post(w, static_cast<zel_uint32>(a(0)),
                                    static_cast<zel_uint32>(a(1)));
    else if (kind == "keyPress")
        tMOXOnKeyPressInputEvent::Post(w, static_cast<zel_char>(a(0)));
    else if (kind == "fileDrop")
        tMOXOnFileDropInputEvent::Post(w, n > 2 ? *p[2] : tZELVariant());
    else if (kind == "wheel")
        tMOXOnMouseWheelInputEvent::Post(w, static_cast<zel_uint32>(a(0)), a(1), a(2), a(3));
    else if (kind == "popupHide")
        tMOXOnPopupHideInputEvent::Post(w);
    else if (kind == "activate")
        w->PostActivateEvent(a(0) != 0);
    else
        return ZEL_R_INVALID_PARAM;
    return ZEL_R_OK;
}

// Delivers the posted events at a point the script picks, so a script can post several and check
// the state before they are handled.
zel_int Deliver(tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*)
{
    MOXDeliverEvents();
    return ZEL_R_OK;
}

// layer(window, parent or null, name): a new layer object, 32 x 32 at (0, 0).
zel_int Layer(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 3) return ZEL_R_BAD_PARAM_COUNT;
    // An argument that is not an object means no parent.
    tZELNI_BaseLayer* parent = p[1]->Type() == vtObject
                                       ? tZELNI_BaseLayer::FromObject(p[1]->AsObjectNoAddRef())
                                       : nullptr;
    iZELDispatch2* object = gKit->NewLayer(p[0]->AsObjectNoAddRef(), parent);
    // Takes over the reference that came with the new object and gives it back on return, on the
    // early ways out too.
    const tZELRef<iZELDispatch2> hold = tZELRef<iZELDispatch2>::Adopt(object);
    tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(object);
    layer->SetName(tZELString(*p[2]));
    // A child is shown at once, while a layer without a parent keeps the visibility it was made
    // with.
    if (parent) layer->SetVisible(true);
    if (r) *r = tZELVariant(object, object);
    return ZEL_R_OK;
}

// The flag is a template argument, so each instance is a function with the plain signature that
// RegisterMethod takes. canFire and active share this body and differ in the field they set.
template <bool tTestWindow::*Field>
zel_int SetWindowFlag(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 2) return ZEL_R_BAD_PARAM_COUNT;
    TestWindowOf(*p[0])->*Field = static_cast<bool>(*p[1]);
    return ZEL_R_OK;
}

zel_int WindowCount(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*)
{
    if (r) *r = zel_int64{MOXGetWindowCount()};
    return ZEL_R_OK;
}

// Walks the window list and compares addresses, so it tells whether this very window is listed,
// where count gives just the number.
zel_int Listed(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    tZELNI_BaseWindow* window = TestWindowOf(*p[0]);
    bool listed = false;
    for (zel_int i = 0; i < MOXGetWindowCount(); ++i)
        listed = listed || MOXGetWindowAt(i) == window;
    if (r) *r = listed;
    return ZEL_R_OK;
}

zel_int NewDevice(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*)
{
    // Adopting takes over the reference that came with the device object, so this function keeps
    // none when it returns.
    const tZELRef<iZELDispatch2> device = tZELRef<iZELDispatch2>::Adopt(NewRecordingDeviceObject());
    if (r) *r = tZELVariant(device.Get(), device.Get());
    return ZEL_R_OK;
}

// Counts how often the end of the program was asked for, from the calls that the recording screen
// wrote down. The count starts again when a test clears them.
zel_int Terminations(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*)
{
    if (r) *r = zel_int64{std::count(gScreen->Calls.begin(), gScreen->Calls.end(), "terminate")};
    return ZEL_R_OK;
}

zel_int Added(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (r) *r = zel_int64{TestWindowOf(*p[0])->GetAddedObjectCount()};
    return ZEL_R_OK;
}

zel_int Updating(tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    if (r) *r = TestWindowOf(*p[0])->IsUpdating();
    return ZEL_R_OK;
}

// resize(window): the primary layer's manager reports a new size, as a
// layer whose size changed does.
zel_int NotifyResize(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2*)
{
    if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
    TestWindowOf(*p[0])->NotifySrcResize();
    return ZEL_R_OK;
}

// The methods are static, so scripts call them on the class itself, as in WindowTest.post(w,
// 'click', 1, 2). None of the functions looks at its this; those that concern one window take it
// as their first argument.
class tWindowTestClass final : public tZELNativeClass
{
public:
    tWindowTestClass() : tZELNativeClass(u"WindowTest")
    {
        SetClassID(ZELRegisterNativeClass(u"WindowTest"));
        RegisterMethod(u"post", Post, ZEL_F_STATIC);
        RegisterMethod(u"deliver", Deliver, ZEL_F_STATIC);
        RegisterMethod(u"layer", Layer, ZEL_F_STATIC);
        RegisterMethod(u"canFire", SetWindowFlag<&tTestWindow::CanFire>, ZEL_F_STATIC);
        RegisterMethod(u"active", SetWindowFlag<&tTestWindow::Active>, ZEL_F_STATIC);
        RegisterMethod(u"count", WindowCount, ZEL_F_STATIC);
        RegisterMethod(u"listed", Listed, ZEL_F_STATIC);
        RegisterMethod(u"newDevice", NewDevice, ZEL_F_STATIC);
        RegisterMethod(u"terminations", Terminations, ZEL_F_STATIC);
        RegisterMethod(u"added", Added, ZEL_F_STATIC);
        RegisterMethod(u"updating", Updating, ZEL_F_STATIC);
        RegisterMethod(u"notifyResize", NotifyResize, ZEL_F_STATIC);
    }
};

// ----- the fixture

class tWindows : public tScriptHostTest
{
protected:
    // Runs once, before the first test of the suite, so the pixel routines are set up before a
    // window composes.
    static void SetUpTestSuite() { MOXInitPixelRoutines(); }
    void SetUp() override
    {
        // The overrides are in force before the base fixture sets up, and TearDown ends them after
        // the base has torn down, so the engine meets the test windows and recording devices
        // throughout.
        Platform.emplace(tMOXWindowOverrides{[]() -> tZELNI_BaseWindow* { return new tTestWindow; },
                                             NewRecordingDeviceObject});
        tScriptHostTest::SetUp();
        Kit = std::make_unique<tLayerKit>();
        gKit = Kit.get();
        gScreen = &Screen;
        // The main window's close ends the program only with a hidden
        // controller.
        Screen.HasController = true;
        Screen.ControllerVisible = false;
        tLayerKit::Events = &LayerEvents;
        // Copies the newest entry of LayerEvents to the log with "layer " in front, which puts
        // layer events in sequence with the device's lines.
        tLayerKit::OnEvent = [this](tZELNI_BaseLayer*, const std::string&) {
            if (!LayerEvents.empty()) Note("layer " + LayerEvents.back());
            return false;
        };
        iZELDispatch2* global = MOXGetScriptDispatch();
        const tZELRef<iZELDispatch2> hold = tZELRef<iZELDispatch2>::Adopt(global);
        const tZELRef<iZELDispatch2> cls = tZELRef<iZELDispatch2>::Adopt(new tWindowTestClass);
        const tZELVariant value(cls.Get(), nullptr);
        // ZEL_F_CREATE adds the member to the global object. A failing code becomes an exception,
        // so the set-up stops here instead of each script failing later on an unknown WindowTest.
        ZELThrowFromResultCode(
                global->SetMember(ZEL_F_CREATE, u"WindowTest", nullptr, &value, global));
    }
    void TearDown() override
    {
        // The windows go with the engine; their devices end with them.
        MOXRestartScriptEngine();
        // Both static members refer to this fixture, so they are cleared before it goes. That
        // comes after the restart above, as windows that end there may still cause layer events.
        tLayerKit::Events = nullptr;
        tLayerKit::OnEvent = nullptr;
        Kit.reset();
        gKit = nullptr;
        tScriptHostTest::TearDown();
        Platform.reset();
    }

    std::unique_ptr<tLayerKit> Kit;
    std::vector<std::string> LayerEvents;
    // An optional, so that SetUp and TearDown decide when the overrides begin and end, not the
    // lifetime of the fixture object.
    std::optional<tMOXOverrideScope<tMOXWindowOverrides>> Platform;
};

// ----- the window's interfaces and input events

TEST(WindowInterface, SlotsKeepTheirOrder)
{
    // A virtual call goes by the position in the table, so a method inserted or moved in the
    // interface would shift those behind it and break callers built against the old order. The
    // samples run from slot 0 to slot 12.
    EXPECT_EQ(SlotOf(&iMOXWindow::NotifySrcResize), 0u);
    EXPECT_EQ(SlotOf(&iMOXWindow::SetDefaultMouseCursor), 1u);
    EXPECT_EQ(SlotOf(&iMOXWindow::WindowReleaseCapture), 5u);
    EXPECT_EQ(SlotOf(&iMOXWindow::SetAttentionPoint), 7u);
    EXPECT_EQ(SlotOf(&iMOXWindow::ResetImeMode), 10u);
    EXPECT_EQ(SlotOf(&iMOXWindow::RequestUpdate), 11u);
    EXPECT_EQ(SlotOf(&iMOXWindow::GetWindowDispatch), 12u);
}

TEST(WindowInputEvents, EachClassHasATagOfItsOwnInTheirOrder)
{
    // The order of this list is part of the check: each tag must be one more than the tag before
    // it, which also makes them distinct. A new event class belongs at the place where it draws
    // its tag.
    const zel_uint32 tags[] = {tMOXOnCloseInputEvent::GetClassTag(),
                               tMOXOnResizeInputEvent::GetClassTag(),
                               tMOXOnClickInputEvent::GetClassTag(),
                               tMOXOnDoubleClickInputEvent::GetClassTag(),
                               tMOXOnMouseDownInputEvent::GetClassTag(),
                               tMOXOnMouseUpInputEvent::GetClassTag(),
                               tMOXOnMouseMoveInputEvent::GetClassTag(),
                               tMOXOnReleaseCaptureInputEvent::GetClassTag(),
                               tMOXOnMouseOutOfWindowInputEvent::GetClassTag(),
                               tMOXOnMouseEnterInputEvent::GetClassTag(),
                               tMOXOnMouseLeaveInputEvent::GetClassTag(),
                               tMOXOnKeyDownInputEvent::GetClassTag(),
                               tMOXOnKeyUpInputEvent::GetClassTag(),
                               tMOXOnKeyPressInputEvent::GetClassTag(),
                               tMOXOnFileDropInputEvent::GetClassTag(),
                               tMOXOnMouseWheelInputEvent::GetClassTag(),
                               tMOXOnPopupHideInputEvent::GetClassTag(),
                               tMOXOnWindowActivateEvent::GetClassTag()};
    // Drawn one after another from the shared counter at start-up.
    for (size_t i = 0; i < std::size(tags); ++i) {
        EXPECT_NE(tags[i], 0u);
        // The first tag has no predecessor here, so its value is left open apart from not being 0.
        if (i > 0) {
            EXPECT_EQ(tags[i], tags[i - 1] + 1);
        }
    }
    // Other events may draw from the shared counter after the last of these, so it may stand
    // higher than that tag but not lower.
    EXPECT_LE(tags[std::size(tags) - 1], MOXInputEventTagCounter);
}

// ----- the members

TEST_F(tWindows, MembersInTheirOrderWithTheirKinds)
{
    // Name and kind go into one string per member, so a single comparison covers names, kinds,
    // order and missing or extra members, and a failure prints both lists.
    std::vector<std::string> made;
    for (const tMOXWindowMemberInfo& member : MOXGetWindowClassMembers())
        made.push_back(U8(tZELString(member.Name)) + " " + member.Kind);
    std::vector<std::string> golden;
    for (const auto& row : MOXReadGoldenMembers("window_members.txt"))
        golden.push_back(row.Name + " " + row.Kind);
    EXPECT_EQ(made, golden);
}

TEST_F(tWindows, EveryMemberChecksItsThisItsArgumentsAndItsAccess)
{
    const tZELVariant cls = Eval(u"Window");
    const tZELVariant foreign = Eval(u"global.foreign = %[]");
    const tZELVariant window = Eval(u"global.w = new Window()");
    Exec(u"w.action = function(e) { return 0; };");
    iZELDispatch2* classObject = cls.AsObjectNoAddRef();
    // Each row of the golden list steers its own checks: the kind decides whether the member is
    // called or read, and the minimum how many arguments the calls pass.
    for (const auto& row : MOXReadGoldenMembers("window_members.txt")) {
        SCOPED_TRACE(row.Name);
        const tZELString name(Z8(row.Name));
        tZELVariant member;
        // ZEL_F_IGNORE_PROPERTY fetches the property object itself instead of running its getter,
        // so the checks below can call it with a this of their own choice.
        ASSERT_GE(classObject->GetMember(ZEL_F_IGNORE_PROPERTY | ZEL_F_EXISTING_ONLY, name.c_str(),
                                         nullptr, &member, classObject),
                  0);
        iZELDispatch2* object = member.AsObjectNoAddRef();
        tZELVariant result;
        if (row.Kind == 'M' || row.Kind == 'C' || row.Kind == 'E') {
            // Five empty arguments serve for each call, so a member with a minimum above 5 would
            // need a longer list here.
            std::vector<tZELVariant> args(5);
            std::vector<tZELVariant*> params;
            for (tZELVariant& a : args)
                params.push_back(&a);
            // Another object as this: the native class's crash code (the
            // full-screen ranking looks at no window).
            const zel_int foreignCode =
                    object->CallMember(0, nullptr, nullptr, &result, row.Minimum, params.data(),
                                       foreign.AsObjectNoAddRef());
            EXPECT_EQ(foreignCode,
                      row.Name == "findFullScreenCandidates" ? ZEL_R_OK : ZEL_R_NATIVE_CLASS_CRASH);
            // One argument too few, on a real window, so the refusal comes from the count and not
            // from the this. A member with a minimum of 0 has nothing to leave out.
            if (row.Minimum > 0) {
                EXPECT_EQ(object->CallMember(0, nullptr, nullptr, &result, row.Minimum - 1,
                                             params.data(), window.AsObjectNoAddRef()),
                          ZEL_R_BAD_PARAM_COUNT);
            }
        } else {
            // mainWindow can be read with a foreign this, so it is expected to succeed where the
            // other properties refuse the object.
            EXPECT_EQ(object->GetMember(0, nullptr, nullptr, &result, foreign.AsObjectNoAddRef()),
                      row.Name == "mainWindow" ? ZEL_R_OK : ZEL_R_NATIVE_CLASS_CRASH);
            // Kind R is a property that can only be read: setting it must be refused even on a
            // real window.
            if (row.Kind == 'R') {
                const tZELVariant value(zel_int32{1});
                EXPECT_EQ(object->SetMember(0, nullptr, nullptr, &value, window.AsObjectNoAddRef()),
                          ZEL_R_ACCESS_DENIED);
            }
        }
    }
    // The menu comes with the menu items.
    tZELVariant member, result;
    ASSERT_GE(classObject->GetMember(ZEL_F_IGNORE_PROPERTY, u"menu", nullptr, &member, classObject),
              0);
    EXPECT_EQ(member.AsObjectNoAddRef()->GetMember(0, nullptr, nullptr, &result,
                                                   window.AsObjectNoAddRef()),
              ZEL_R_NOT_IMPLEMENTED);
}

// ----- life cycle

TEST_F(tWindows, AWindowStartsWithAPassThroughDevice)
{
    // Replaces just the device maker, and only until this test ends. The fixture's window maker
    // stays in force, so the window is still a tTestWindow.
    const tMOXOverrideScope<tMOXWindowOverrides> passThrough(
            [](tMOXWindowOverrides& o) { o.DrawDeviceMaker = nullptr; });
    Exec(u"global.w = new Window();");
    EXPECT_EQ(GlobalInt(u"w.drawDevice instanceof \"PassThroughDrawDevice\""), 1);
    EXPECT_NE(MOXGetWindowAt(0)->GetDrawDevice(), nullptr);
    EXPECT_EQ(GlobalInt(u"w.drawDevice.interface") != 0, true);
}

TEST_F(tWindows, ARestartDropsEveryWindowWithoutEndingTheProgram)
{
    Exec(u"global.a = new Window(); global.b = new Window();");
    ASSERT_EQ(MOXGetWindowCount(), 2);
    // Drops the lines written while the windows were made, so the two device ends counted below
    // belong to the restart.
    Log.Lines.clear();
    MOXRestartScriptEngine();
    EXPECT_EQ(MOXGetWindowCount(), 0);
    EXPECT_EQ(MOXGetMainWindow(), nullptr);
    // A main window that a script invalidates does ask for the end of the program, as the next
    // test shows; the restart must not.
    EXPECT_EQ(std::count(Screen.Calls.begin(), Screen.Calls.end(), "terminate"), 0);
    // Both devices ended with their windows.
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "device: end"), 2);
    // The new engine's first window is the main window again.
    Exec(u"global.c = new Window();");
    EXPECT_EQ(MOXGetMainWindow(), MOXGetWindowAt(0));
}

TEST_F(tWindows, TheStartupStepSeesTheWindowsTheScriptMade)
{
    // With the controller hidden, a startup script that leaves a window
    // keeps the program; one that leaves none ends it.
    Store(u"startup.zel", u"global.w = new Window();");
    MOXStartupScriptStep();
    EXPECT_EQ(MOXGetWindowCount(), 1);
    EXPECT_EQ(std::count(Screen.Calls.begin(), Screen.Calls.end(), "terminate"), 0);
    Store(u"startup.zel", u"invalidate global.w;");
    // Drops the calls of the first step, so the count below belongs to the second, which starts
    // with w still alive and leaves no window.
    Screen.Calls.clear();
    MOXStartupScriptStep();
    // The main window's leaving and the empty list each ask for the end.
    EXPECT_EQ(std::count(Screen.Calls.begin(), Screen.Calls.end(), "terminate"), 2);
}

// An object whose invalidation raises something that is not an engine
// error.
class tForeignThrower final : public tZELNativeClass
{
public:
    tForeignThrower() : tZELNativeClass(u"ForeignThrower")
    {
        SetClassID(ZELRegisterNativeClass(u"ForeignThrower"));
    }

protected:
    // Objects of this class carry a native instance whose Invalidate raises, so the error comes up
    // in the middle of the window's own invalidation.
    iZELNativeInstance* CreateNativeInstance() override
    {
        struct tInstance final : tZELNativeInstance
        {
            void Invalidate() override
            {
                // Raises once. The flag is set before the throw, so a second invalidation of the
                // same object, for instance when its last reference goes, passes quietly.
                if (!Thrown) {
                    Thrown = true;
                    throw std::runtime_error("foreign");
                }
            }
            bool Thrown = false;
        };
        return new tInstance;
    }
};

TEST_F(tWindows, AForeignErrorOfAnAddedObjectComesAfterEveryStep)
{
    const tZELRef<iZELDispatch2> cls = tZELRef<iZELDispatch2>::Adopt(new tForeignThrower);
    iZELDispatch2* thrower = nullptr;
    ASSERT_GE(cls->NewInstance(0, nullptr, nullptr, &thrower, 0, nullptr, cls.Get()), 0);
    const tZELRef<iZELDispatch2> holdThrower = tZELRef<iZELDispatch2>::Adopt(thrower);
    const tZELVariant throwerValue(thrower, thrower);
    const tZELRef<iZELDispatch2> global = tZELRef<iZELDispatch2>::Adopt(MOXGetScriptDispatch());
    ZELTest::SetValue(global.Get(), u"thrower", throwerValue);
    // The thrower is added before the other object, so the line "later invalidated" shows that the
    // window went on past the error. The click is posted but not delivered before the window goes.
    Exec(u"class Later { function finalize() { Debug.message('later invalidated'); } }"
         u"global.w = new Window(); global.later = new Later();"
         u"w.add(thrower); w.add(later);"
         u"WindowTest.post(w, 'click', 1, 2);");
    Log.Lines.clear();
    tZELNI_BaseWindow* window = MOXGetWindowAt(0);
    iZELDispatch2* object = window->GetOwner();
    // Keeps the object alive through the invalidation, since the window is still read afterwards.
    const tZELRef<iZELDispatch2> hold = tZELRef<iZELDispatch2>::Retain(object);
    // The error reaches the caller as the std::runtime_error it was, and by then the window has
    // left the list and ended its device.
    EXPECT_THROW((void)object->Invalidate(0, nullptr, nullptr, object), std::runtime_error);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"later invalidated", "device: end"}));
    EXPECT_EQ(MOXGetWindowCount(), 0);
    EXPECT_EQ(window->GetDrawDevice(), nullptr);
    // The queued click went with the window.
    MOXDeliverEvents();
    EXPECT_EQ(Lines(), std::vector<std::string>{});
}

// ----- updates

TEST_F(tWindows, AnUpdateComposesShowsAndRefusesAResizeMeanwhile)
{
    Exec(u"global.w = new Window();");
    tZELNI_BaseWindow* window = MOXGetWindowAt(0);
    // Runs inside the device's Update. It notes the window's updating flag and the error that a
    // resize raises at that moment, so both lines must stand between "device: update" and "device:
    // show".
    gOnUpdate = [window] {
        Note("updating " + std::to_string(window->IsUpdating()));
        Note(MOXTest::ErrorOf([window] { window->NotifySrcResize(); }));
    };
    Log.Lines.clear();
    // Lets out what the making of the window has posted, so the log that follows holds just the
    // update requested below.
    MOXDeliverEvents();
    Log.Lines.clear();
    // Two requests before one delivery give a single update, as the one "device: update" in the
    // expected lines shows.
    window->RequestUpdate();
    window->RequestUpdate();
    MOXDeliverEvents();
    // The hook is a global that holds the address of this window, so it is cleared before the
    // updates further down and before the window ends.
    gOnUpdate = nullptr;
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"device: update", "updating 1",
                                        "画面更新中はこの機能を実行できません", "device: show"}));
    EXPECT_FALSE(window->IsUpdating());
    // The same resize goes through once the update is over: the refusal depends on the updating
    // flag alone.
    EXPECT_EQ(MOXTest::ErrorOf([window] { window->NotifySrcResize(); }), "");

    // Waiting for the vertical blank, the update only composes; the blank
    // shows every window.
    SetOption(u"-waitvsync", u"yes");
    window->RequestUpdate();
    MOXDeliverEvents();
    // Lines gives what was written since it was last read, so the lines compared above don't
    // return here.
    EXPECT_EQ(Lines(), std::vector<std::string>{"device: update"});
    MOXShowAllDrawDevices();
    EXPECT_EQ(Lines(), std::vector<std::string>{"device: show"});
    SetOption(u"-waitvsync", u"");
}

// ----- the scripts

class tWindowScript : public tWindows, public ::testing::WithParamInterface<std::string>
{};

TEST_P(tWindowScript, LeavesItsExpectedLines)
{
    // Runs one script under the full fixture and compares the log with the lines in the script's
    // own expect comment.
    ExpectScriptLines(MoxTestData(GetParam()), GetParam());
}

// Makes one test for each script name, named after the script. The fixture sets up and tears down
// around each, so one script does not meet the windows of another.
INSTANTIATE_TEST_SUITE_P(Window, tWindowScript, ::testing::ValuesIn(MoxTestScriptNames()),
                         [](const auto& info) { return MOXTest::ScriptTestName(info.param); });

} // namespace
