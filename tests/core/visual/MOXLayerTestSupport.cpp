/*
 * Gives the layer tests their shared ground: text forms of rectangles, regions and errors, and the
 * set-up and clean-up of a layer kit with one window. Each object made through the fixture goes
 * into one list that owns a reference to it. Release empties a slot early, and TearDown drops the
 * rest before it checks that no temporary bitmap is still lent.
 */
#include "tests/core/visual/MOXLayerTestSupport.h"

#include "core/base/MOXStartup.h"
#include "tests/core/MOXTestSupport.h"

namespace MOXTest {

using namespace MOX;
using namespace ZEL;

std::string Message(const zel_char* text)
{
    return U8(ZEL::tZELString(text));
}

std::string Text(const tMOXRect& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "-" +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

std::string RegionText(const tMOXComplexRect& region)
{
    std::string text;
    // The rectangles form a ring, so the walk ends when Next is the first one again; an empty
    // region gives an empty string.
    for (const tMOXRegionRect* r = region.GetFirst(); r;) {
        text += (text.empty() ? "" : " ") + Text(*r);
        r = r->Next == region.GetFirst() ? nullptr : r->Next;
    }
    return text;
}

// ----- the fixture

void tLayerTest::SetUp()
{
    tImageTest::SetUp();
    MOXGetSubsystemSettings().LayerHoldAlphaDefault = false;
    MOXGetSubsystemSettings().LayerFreeCacheAtOnce = false;
    Kit = std::make_unique<tLayerKit>();
    Window = NewWindow();
}

void tLayerTest::TearDown()
{
    // Newest first, so children go before their parents and the window goes last. Slots emptied by
    // Release are null and skipped.
    for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
        if (*it) (*it)->Release();
    Objects.clear();
    tLayerKit::LastManager = nullptr;
    EXPECT_EQ(tMOXTempBitmapHolder::GetInUseCount(), 0);
    EXPECT_FALSE(tMOXTempBitmapHolder::Exists()) << "a layer outlived the test";
    Kit.reset();
    MOXGetSubsystemSettings().LayerHoldAlphaDefault = false;
    MOXGetSubsystemSettings().LayerFreeCacheAtOnce = false;
    tImageTest::TearDown();
}

iZELDispatch2* tLayerTest::NewWindow()
{
    Objects.push_back(Kit->NewWindow());
    return Objects.back();
}

tZELNI_BaseLayer* tLayerTest::NewLayer(tZELNI_BaseLayer* parent, const char* name,
                                       iZELDispatch2* window)
{
    Objects.push_back(Kit->NewLayer(window ? window : Window, parent));
    tZELNI_BaseLayer* layer = tZELNI_BaseLayer::FromObject(Objects.back());
    layer->SetName(Z8(name));
    return layer;
}

std::string tLayerTest::Construct(std::vector<tZELVariant> args)
{
    iZELDispatch2* object = nullptr;
    zel_int hr = 0;
    // Either the call's numeric answer or the raised message comes back, and an object that was
    // made is released at once.
    const std::string error = ErrorOf([&] { hr = Kit->Construct(args, object); });
    if (object) object->Release();
    return error.empty() ? std::to_string(hr) : "error: " + error;
}

void tLayerTest::Release(tZELNI_BaseLayer* layer)
{
    for (iZELDispatch2*& object : Objects)
        if (object && object == layer->GetOwner()) {
            // The slot is nulled, not erased, so TearDown cannot release the object twice.
            std::exchange(object, nullptr)->Release();
            return;
        }
}

std::string tLayerTest::ChildNames(tZELNI_BaseLayer* layer)
{
    std::string names;
    for (zel_int i = 0; i < layer->GetChildrenCount(); ++i)
        names += (i ? " " : "") + NameOf(layer->GetChildAt(i));
    return names;
}

} // namespace MOXTest
