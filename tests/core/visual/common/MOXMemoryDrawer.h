// A drawer of the pass-through device that keeps the picture in memory: a
// frame of the layer's size that every piece is copied into, as a window
// would show it unzoomed. It counts passes, pieces and shows.

#pragma once

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/PassThroughDrawDevice.h"

namespace MOXTest {

class tMOXMemoryDrawer final : public MOX::tMOXDrawer
{
public:
    explicit tMOXMemoryDrawer(MOX::tMOXPassThroughDrawDevice* device);

    ZEL::tZELString GetName() override { return u"Memory"; }
    // The frame takes the layer's size, cleared to 0.
    bool NotifyLayerResize(zel_int32 width, zel_int32 height) override;
    void StartBitmapCompletion() override { ++Starts; }
    void NotifyBitmapCompleted(zel_int32 x, zel_int32 y, const void* bits,
                               const MOX::tMOXBitmapInfo* bitmapinfo,
                               const MOX::tMOXRect& cliprect) override;
    void EndBitmapCompletion() override { ++Ends; }
    void Show() override { ++Shows; }

    MOX::tMOXBaseBitmap Frame;
    zel_int Starts = 0, Ends = 0, Pieces = 0, Shows = 0;
};

// Services whose drawer factory makes a memory drawer for every type but
// dtNone (the other services the program's).
[[nodiscard]] MOX::tMOXPassThroughServices MemoryDrawerServices();

} // namespace MOXTest
