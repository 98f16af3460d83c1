/*
 * Turns a bitmap's alpha channel into a GDI region. Each row is scanned for runs of pixels that
 * reach the threshold, and each run becomes a rectangle one pixel high. The rectangles are
 * collected in a buffer, and every full buffer is made into a region and merged into the result.
 */
#include "core/visual/win32/MOXMaskRegion.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/LayerIntf.h"

#include <cstring>
#include <vector>

namespace MOX {

namespace {

// Rectangles handed to one ExtCreateRegion call.
constexpr std::size_t kBlockRects = 4000;

// Owns the growing region until Finish hands it over; a builder abandoned earlier deletes it.
class tRegionBuilder
{
public:
    tRegionBuilder(zel_int width, zel_int height) : Width(width), Height(height)
    {
        Result = CreateRectRgn(0, 0, 0, 0);
        // Laid out as RGNDATA: the header, then room for a full block of rectangles.
        Data.resize(sizeof(RGNDATAHEADER) + kBlockRects * sizeof(RECT));
    }
    ~tRegionBuilder()
    {
        if (Result) DeleteObject(Result);
    }
    tRegionBuilder(const tRegionBuilder&) = delete;
    tRegionBuilder& operator=(const tRegionBuilder&) = delete;

    void Add(LONG left, LONG top, LONG right)
    {
        RECT* rects = reinterpret_cast<RECT*>(Data.data() + sizeof(RGNDATAHEADER));
        // Right and bottom are exclusive: pixels 3 to 6 of row 5 arrive as left 3, right 7 and
        // become {3, 5, 7, 6}.
        rects[Count++] = {left, top, right, top + 1};
        if (Count == kBlockRects) Flush();
    }

    HRGN Finish()
    {
        // The last block is usually only partly full and still waits in the buffer.
        Flush();
        HRGN result = Result;
        // Cleared so that the destructor does not delete the caller's region.
        Result = nullptr;
        return result;
    }

private:
    void Flush()
    {
        if (Count == 0) return;
        RGNDATAHEADER header = {};
        // The header's own size, whatever the platform's layout.
        header.dwSize = sizeof(RGNDATAHEADER);
        header.iType = RDH_RECTANGLES;
        header.nCount = static_cast<DWORD>(Count);
        header.nRgnSize = static_cast<DWORD>(Count * sizeof(RECT));
        header.rcBound = {0, 0, Width, Height};
        std::memcpy(Data.data(), &header, sizeof(header));
        const XFORM identity = {1, 0, 0, 1, 0, 0};
        HRGN block = ExtCreateRegion(
                &identity, static_cast<DWORD>(sizeof(RGNDATAHEADER) + Count * sizeof(RECT)),
                reinterpret_cast<const RGNDATA*>(Data.data()));
        // Reset before the check, so the buffer starts over whether or not the block was made.
        Count = 0;
        if (!block) return;
        CombineRgn(Result, Result, block, RGN_OR);
        DeleteObject(block);
    }

    LONG Width, Height;
    HRGN Result = nullptr;
    std::vector<BYTE> Data;
    std::size_t Count = 0;
};

} // namespace

HRGN MOXCreateRegionFromAlpha(const tMOXBaseBitmap& bitmap, zel_uint32 threshold)
{
    const zel_int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    tRegionBuilder builder(width, height);
    for (zel_int y = 0; y < height; ++y) {
        const zel_uint32* row = static_cast<const zel_uint32*>(bitmap.GetScanLine(y));
        // -1 means that no run is open.
        zel_int start = -1;
        for (zel_int x = 0; x < width; ++x) {
            // The shift leaves 0 to 255: 0x80FFFFFF gives 128. A threshold of 0 takes every pixel,
            // one above 255 none.
            const bool inside = (row[x] >> 24) >= threshold;
            if (inside && start < 0) start = x;
            if (!inside && start >= 0) {
                builder.Add(start, y, x);
                start = -1;
            }
        }
        // A run that touches the right edge meets no outside pixel to end it.
        if (start >= 0) builder.Add(start, y, width);
    }
    return builder.Finish();
}

HRGN MOXCreateMaskRegion(const tZELNI_BaseLayer& layer, zel_uint32 threshold)
{
    const tMOXBaseBitmap* image = layer.GetMainImage();
    if (!image) MOXThrowExceptionMessage(MOXNotDrawableLayerType);
    return MOXCreateRegionFromAlpha(*image, threshold);
}

} // namespace MOX
