// The fixture of the layer tests: the layer kit over the image tests'
// fixture (storages in memory, pixel routines in place); at the end every
// layer and every lent temporary bitmap must be gone.

#pragma once

#include "core/visual/LayerIntf.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXImageTestSupport.h"
#include "tests/core/visual/MOXLayerTestKit.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MOXTest {

// A message holder's text, a rectangle as "left,top-right,bottom" (UTF-8).
std::string Message(const zel_char* text);
std::string Text(const MOX::tMOXRect& rect);
// A region's rectangles in its order, separated by spaces.
std::string RegionText(const MOX::tMOXComplexRect& region);

class tLayerTest : public tImageTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new window object; its trees get recording managers.
    ZEL::iZELDispatch2* NewWindow();
    // A layer of the window under the parent (null: a primary layer), named
    // for the dumps and the recorded calls; the fixture keeps the object.
    MOX::tZELNI_BaseLayer* NewLayer(MOX::tZELNI_BaseLayer* parent, const char* name = "",
                                    ZEL::iZELDispatch2* window = nullptr);
    // The constructor's answer for these arguments, or the error's message
    // as "error: <text>".
    std::string Construct(std::vector<ZEL::tZELVariant> args);
    // Drops the fixture's reference to the layer's object: the node goes.
    void Release(MOX::tZELNI_BaseLayer* layer);
    // The manager of the last primary layer made.
    static tRecordingLayerManager& Manager() { return *tLayerKit::LastManager; }
    // The children's names, as "A B C".
    static std::string ChildNames(MOX::tZELNI_BaseLayer* layer);

    ZEL::iZELDispatch2* Window = nullptr;
    tLogCapture Log;

private:
    std::vector<ZEL::iZELDispatch2*> Objects;
    std::unique_ptr<tLayerKit> Kit;
};

} // namespace MOXTest
