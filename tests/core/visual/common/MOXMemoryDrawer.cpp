/*
 * Stands in for a window: the device gets its drawer from the factory set in MemoryDrawerServices,
 * each layer resize sizes the frame, and each completed piece is then counted and copied into it.
 */
#include "tests/core/visual/common/MOXMemoryDrawer.h"

#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include <cstring>

namespace MOXTest {

using namespace MOX;

tMOXMemoryDrawer::tMOXMemoryDrawer(tMOXPassThroughDrawDevice* device)
    : tMOXDrawer(device), Frame(1, 1, 32)
{}

bool tMOXMemoryDrawer::NotifyLayerResize(zel_int32 width, zel_int32 height)
{
    tMOXDrawer::NotifyLayerResize(width, height);
    // An empty size leaves the earlier frame and its pixels as they are, yet the call still
    // reports success.
    if (width > 0 && height > 0) {
        Frame.SetSize(width, height, false);
        // Rows are cleared one by one through their own pointers, so nothing is assumed about
        // pitch.
        for (zel_int32 y = 0; y < height; ++y)
            std::memset(Frame.GetScanLineForWrite(y), 0, size_t(width) * 4);
    }
    return true;
}

void tMOXMemoryDrawer::NotifyBitmapCompleted(zel_int32 x, zel_int32 y, const void* bits,
                                             const tMOXBitmapInfo* bitmapinfo,
                                             const tMOXRect& cliprect)
{
    ++Pieces;
    CopyPieceToFrame(Frame, x, y, bits, bitmapinfo, cliprect);
}

tMOXPassThroughServices MemoryDrawerServices()
{
    tMOXPassThroughServices services = MOXDefaultPassThroughServices();
    services.MakeDrawer = [](zel_uint8, tMOXPassThroughDrawDevice& device) {
        return std::unique_ptr<tMOXDrawer>(new tMOXMemoryDrawer(&device));
    };
    return services;
}

} // namespace MOXTest
