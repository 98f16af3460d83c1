/*
 * Provides the script-side fixtures for layer tests: native "Window" and "Layer" classes whose
 * instances report what happens to them. A layer built through the kit gets its events as script
 * method calls, which InputEvent logs, offers to a test hook and then answers with the default
 * behaviour. The window supplies either a recording manager, which logs calls and gathers update
 * areas without drawing, or a real one when a draw device is set. The script callbacks carry no
 * kit pointer, so they reach the test's hooks and log through static members shared by all kits.
 */
#include "tests/core/visual/MOXLayerTestKit.h"

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELNativeClass.h"

#include <iterator>
#include <utility>

namespace MOXTest {

using namespace MOX;
using namespace ZEL;

tRecordingLayerManager* tLayerKit::LastManager = nullptr;
iMOXDrawDevice* tLayerKit::Device = nullptr;
tMOXLayerManager* tLayerKit::LastRealManager = nullptr;
std::function<void(tZELNI_BaseLayer*)> tLayerKit::OnPaint;
std::vector<std::string>* tLayerKit::Events = nullptr;
std::function<bool(tZELNI_BaseLayer*, const std::string&)> tLayerKit::OnEvent;

namespace {

class tFakeWindow : public tZELNativeInstance, public iMOXLayerWindow
{
public:
    // The choice is made at the moment of the call, so a test that wants the real manager must set
    // Device beforehand. Only the pointer for the chosen kind is updated; the other keeps its
    // earlier value.
    iMOXLayerNodeManager* CreateLayerManager() override
    {
        if (tLayerKit::Device) {
            tLayerKit::LastRealManager = new tMOXLayerManager(this);
            return tLayerKit::LastRealManager;
        }
        tLayerKit::LastManager = new tRecordingLayerManager;
        return tLayerKit::LastManager;
    }
    iMOXDrawDevice* GetDrawDevice() override { return tLayerKit::Device; }
};

class tTestWindowClass : public tZELNativeClass
{
public:
    tTestWindowClass() : tZELNativeClass(u"Window")
    {
        // The ID is static and registered once, so building a second kit reuses it instead of
        // registering "Window" again.
        if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Window");
        SetClassID(ClassID);
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(ClassID, n, p, o);
        });
    }
    static inline zel_int32 ClassID = -1;

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tFakeWindow; }
};

// The position in this table is the template index of InputMethod, so a new event needs only a new
// entry here. A default response, if it has one, goes into InputEvent.
constexpr const char16_t* kInputEvents[] = {u"onClick",
                                            u"onDoubleClick",
                                            u"onMouseDown",
                                            u"onMouseUp",
                                            u"onMouseMove",
                                            u"onMouseEnter",
                                            u"onMouseLeave",
                                            u"onBlur",
                                            u"onFocus",
                                            u"onNodeEnabled",
                                            u"onNodeDisabled",
                                            u"onKeyDown",
                                            u"onKeyUp",
                                            u"onKeyPress",
                                            u"onMouseWheel",
                                            u"onSearchPrevFocusable",
                                            u"onSearchNextFocusable",
                                            u"onBeforeFocus",
                                            u"onHitTest",
                                            u"onTransitionCompleted"};
// Renders one event argument for the log. Integer 13 gives 13, while a string holding a carriage
// return gives "\13" in quotes, so the two stay distinct. Control characters are written as a
// backslash and their decimal code.
std::string Text(const tZELVariant& v)
{
    switch (v.Type()) {
    case vtVoid: return "void";
    case vtInteger: return std::to_string(v.AsInteger());
    case vtObject: return NameOf(tZELNI_BaseLayer::FromObject(v.AsObjectNoAddRef()));
    case vtString: {
        std::string text = "\"";
        tZELVariantString* str = v.AsStringNoAddRef();
        // A null string pointer is read as empty text, which logs as a pair of quotes.
        for (const zel_char* c = str ? str->GetText() : u""; *c; ++c) {
            if (*c < 0x20) {
                text += '\\';
                text += std::to_string(*c);
            } else {
                text += *c < 0x80 ? static_cast<char>(*c) : '?';
            }
        }
        text += '"';
        return text;
    }
    default: return "?";
    }
}

// Common handler behind every entry of kInputEvents. The log line is written first, so an event
// appears there even when the hook consumes it or no layer is found; in the latter case the name
// is "-".
void InputEvent(const char16_t* name, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(o);
    std::string event;
    for (const char16_t* c = name; *c; ++c)
        event.push_back(static_cast<char>(*c));
    if (tLayerKit::Events) {
        std::string line = NameOf(layer) + " " + event;
        for (zel_int i = 0; i < n; ++i) {
            line += ' ';
            line += Text(*p[i]);
        }
        tLayerKit::Events->push_back(line);
    }
    // A hook that returns true suppresses the default handling below.
    if (tLayerKit::OnEvent && tLayerKit::OnEvent(layer, event)) return;
    if (!layer) return;
    if (event == "onHitTest" && n >= 3) {
        layer->SetHitTestWork(p[2]->AsInteger() != 0);
    } else if ((event == "onSearchNextFocusable" || event == "onSearchPrevFocusable" ||
                event == "onBeforeFocus") &&
               n >= 1) {
        // Any argument that is not an object, such as void, clears the focus candidate.
        layer->SetFocusWork(p[0]->Type() == vtObject
                                    ? tZELNI_BaseLayer::FromObject(p[0]->AsObjectNoAddRef())
                                    : nullptr);
    } else if (event == "onKeyDown" && n >= 3 && p[2]->AsInteger()) {
        // The third argument decides whether the default runs: zero leaves the key event logged
        // but otherwise unhandled.
        layer->DefaultKeyDown(static_cast<zel_uint32>(p[0]->AsInteger()),
                              static_cast<zel_uint32>(p[1]->AsInteger()));
    } else if (event == "onKeyUp" && n >= 3 && p[2]->AsInteger()) {
        layer->DefaultKeyUp(static_cast<zel_uint32>(p[0]->AsInteger()),
                            static_cast<zel_uint32>(p[1]->AsInteger()));
    } else if (event == "onKeyPress" && n >= 2 && p[1]->AsInteger()) {
        tZELVariantString* str = p[0]->AsStringNoAddRef();
        // Only the first code unit is passed on; null or empty text does nothing.
        if (str && *str->GetText()) layer->DefaultKeyPress(*str->GetText());
    }
}

// A registered callback is not told which method name was called, so each event gets its own
// instantiation with the table index built in.
template <std::size_t I>
zel_int InputMethod(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    InputEvent(kInputEvents[I], n, p, o);
    return ZEL_R_OK;
}

class tTestLayerClass : public tZELNativeClass
{
public:
    tTestLayerClass() : tZELNativeClass(u"Layer")
    {
        SetClassID(tZELNI_BaseLayer::GetClassID());
        RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
            return ZELConstructNativeInstance(tZELNI_BaseLayer::GetClassID(), n, p, o);
        });
        RegisterMethod(u"onPaint", [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2* o) {
            if (tLayerKit::OnPaint) tLayerKit::OnPaint(tZELNI_BaseLayer::FromObject(o));
            return ZEL_R_OK;
        });
        RegisterInputEvents(std::make_index_sequence<std::size(kInputEvents)>());
    }

protected:
    iZELNativeInstance* CreateNativeInstance() override { return new tZELNI_Layer; }

private:
    // The fold expands to one RegisterMethod call per index, pairing each name with the matching
    // InputMethod.
    template <std::size_t... I>
    void RegisterInputEvents(std::index_sequence<I...>)
    {
        (RegisterMethod(kInputEvents[I], &InputMethod<I>), ...);
    }
};

tZELVariant ObjectValue(iZELDispatch2* object)
{
    return tZELVariant(object, object);
}

} // namespace

// Gives a plain ASCII name for logs: "-" for no layer, and "?" for each code unit of 0x80 or
// above.
std::string NameOf(const tZELNI_BaseLayer* layer)
{
    if (!layer) return "-";
    std::string name;
    for (const zel_char* c = layer->GetName().c_str(); *c; ++c)
        name.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    return name;
}

// ----- the recording manager

void tRecordingLayerManager::Record(const char* call, tZELNI_BaseLayer* layer)
{
    // KeepCalls controls only the stored list; the hook runs either way.
    if (KeepCalls) Calls.push_back(std::string(call) + " " + NameOf(layer));
    if (OnCall) OnCall(call, layer);
}

void tRecordingLayerManager::AttachPrimaryLayer(tZELNI_BaseLayer* layer)
{
    // Replacing a primary layer therefore logs "leaving" and "detach" for the old one before
    // "attach" for the new one.
    DetachPrimaryLayer();
    Primary = layer;
    OverallValid = false;
    Updates.Clear();
    layer->SetVisible(true);
    layer->SetOpacity(255);
    Record("attach", layer);
}

void tRecordingLayerManager::DetachPrimaryLayer()
{
    if (!Primary) return;
    // Primary is still set while both calls are recorded, so a hook can inspect it; it is cleared
    // last.
    NotifyLayerLeaving(Primary);
    Record("detach", Primary);
    Primary = nullptr;
}

void tRecordingLayerManager::NotifyLayerLeaving(tZELNI_BaseLayer* layer)
{
    OverallValid = false;
    Record("leaving", layer);
}

bool tRecordingLayerManager::DropInputStateWithin(tZELNI_BaseLayer* layer)
{
    Record("drop input", layer);
    return false;
}

const std::vector<tZELNI_BaseLayer*>& tRecordingLayerManager::GetOverallOrderList()
{
    // The list is rebuilt only after an attach, detach or leaving notice has invalidated it.
    // Callers receive a reference to the member, so its contents change at the next rebuild.
    if (!OverallValid) {
        Overall.clear();
        zel_int counter = 0;
        if (Primary) Primary->NumberOverallOrder(counter, Overall);
        OverallValid = true;
    }
    return Overall;
}

void tRecordingLayerManager::RefreshExclusionRects()
{
    // Work is done only while the stale flag is set, starting from an empty rectangle at the
    // primary layer. The flag is cleared even when there is no primary.
    if (!ExclusionStale) return;
    tMOXRect area = {0, 0, 0, 0};
    if (Primary) Primary->ComputeExclusionRect(area, true);
    ExclusionStale = false;
}

void tRecordingLayerManager::AddUpdateRect(const tMOXRect& rect)
{
    Updates.Unite(rect);
    // Counts calls, not distinct areas: two overlapping rectangles add two. Updates bypass Record,
    // so they reach the hook but not the Calls list.
    ++UpdateCalls;
    if (OnCall) OnCall("update", nullptr);
}

void tRecordingLayerManager::AddUpdateRegion(tMOXComplexRect& region)
{
    Updates.Unite(region);
    ++UpdateCalls;
    if (OnCall) OnCall("update", nullptr);
}

// ----- the classes

tLayerKit::tLayerKit() : LayerClass(new tTestLayerClass), WindowClass(new tTestWindowClass) {}

tLayerKit::~tLayerKit()
{
    LayerClass->Release();
    WindowClass->Release();
}

iZELDispatch2* tLayerKit::NewWindow()
{
    iZELDispatch2* window = nullptr;
    // A failing result code becomes an exception here, so callers need not check it.
    ZELThrowFromResultCode(
            WindowClass->NewInstance(0, nullptr, nullptr, &window, 0, nullptr, WindowClass));
    return window;
}

// Returns the raw result code instead of throwing, which lets a test examine a failed
// construction. The parameter array points into args, so that vector must not be resized during
// the call.
zel_int tLayerKit::Construct(std::vector<tZELVariant>& args, iZELDispatch2*& object)
{
    std::vector<tZELVariant*> params;
    for (tZELVariant& a : args)
        params.push_back(&a);
    object = nullptr;
    return LayerClass->NewInstance(0, nullptr, nullptr, &object, static_cast<zel_int>(args.size()),
                                   params.data(), LayerClass);
}

iZELDispatch2* tLayerKit::NewLayer(iZELDispatch2* window, tZELNI_BaseLayer* parent)
{
    // The constructor takes the window and then the parent's script object, or void for a layer
    // without a parent.
    std::vector<tZELVariant> args = {ObjectValue(window),
                                     parent ? ObjectValue(parent->GetOwner()) : tZELVariant()};
    iZELDispatch2* object = nullptr;
    ZELThrowFromResultCode(Construct(args, object));
    return object;
}

} // namespace MOXTest
