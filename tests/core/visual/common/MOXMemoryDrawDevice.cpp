/*
 * Plays the window's side of a composition. Update asks each held layer manager to compose; pieces
 * handed to NotifyBitmapCompleted are counted and, unless CountOnly is set, copied into Frame by
 * CopyPieceToFrame. The device holds one reference per entry in its manager list, taken on adding
 * and given back on removal or destruction. Source size, primary layer and invalidation requests
 * go to the first manager alone.
 */
#include "tests/core/visual/common/MOXMemoryDrawDevice.h"

#include "core/visual/LayerManager.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace MOXTest {

using namespace MOX;

void CopyPieceToFrame(tMOXBaseBitmap& frame, zel_int32 x, zel_int32 y, const void* bits,
                      const tMOXBitmapInfo* bitmapinfo, const tMOXRect& cliprect)
{
    const tMOXBitmapInfoHeader& header = bitmapinfo->bmiHeader;
    // Columns are clipped in frame coordinates, while the rows below are clipped in bitmap
    // coordinates, counted from the top.
    const zel_int left = std::max<zel_int>(x, 0);
    const zel_int right = std::min<zel_int>(x + cliprect.GetWidth(), frame.GetWidth());
    // The rows of the piece that lie in both the bitmap and the frame.
    const zel_int first = std::max({cliprect.top, 0, cliprect.top - y});
    // Bitmap row r lands on frame row y + r - cliprect.top. For a 10-row piece with top 0, y = 95
    // and a frame 100 high, the last term is 5, so rows 0 to 4 are copied.
    const zel_int end = std::min(
            {cliprect.bottom, zel_int(header.biHeight), cliprect.top - y + frame.GetHeight()});
    if (left >= right || first >= end) return;
    // Both run bottom-up: the last row of the piece lies lowest in memory,
    // and each row above it one stride (bitmap) or one pitch (frame)
    // further. Rows are copied from the lowest up.
    const ptrdiff_t stride = ptrdiff_t(header.biWidth) * 4;
    // GetPitch leads to the row beneath, so its negative steps upward, as the stride does in the
    // bitmap.
    const ptrdiff_t pitch = -ptrdiff_t(frame.GetPitch());
    const size_t bytes = size_t(right - left) * 4;
    // Row end - 1 starts biHeight - end strides into memory: height 10 and end 5 give stride 5.
    // Columns cut off at the frame's left edge are skipped here too: x = -3 skips 3 pixels.
    const auto* from = static_cast<const zel_uint8*>(bits) +
                       ptrdiff_t(header.biHeight - end) * stride +
                       ptrdiff_t(cliprect.left + left - x) * 4;
    auto* to = static_cast<zel_uint8*>(frame.GetScanLineForWrite(y + end - 1 - cliprect.top)) +
               ptrdiff_t(left) * 4;
    const zel_int rows = end - first;
    // Whole rows without padding on both sides are one block.
    if (ptrdiff_t(bytes) == stride && stride == pitch) {
        std::memcpy(to, from, bytes * size_t(rows));
        return;
    }
    for (zel_int r = 0; r < rows; ++r, from += stride, to += pitch)
        std::memcpy(to, from, bytes);
}

tMOXMemoryDrawDevice::tMOXMemoryDrawDevice(zel_int width, zel_int height) : Frame(width, height, 32)
{
    Frame.Fill({0, 0, width, height}, 0x5A5A5A5A);
}

tMOXMemoryDrawDevice::~tMOXMemoryDrawDevice()
{
    // A copy is walked, so a change to Managers during a Release does not disturb the loop.
    const std::vector<iMOXLayerManager*> managers = Managers;
    for (iMOXLayerManager* manager : managers)
        manager->Release();
}

void tMOXMemoryDrawDevice::AddLayerManager(iMOXLayerManager* manager)
{
    Managers.push_back(manager);
    manager->AddRef();
}

void tMOXMemoryDrawDevice::RemoveLayerManager(iMOXLayerManager* manager)
{
    auto it = std::find(Managers.begin(), Managers.end(), manager);
    if (it == Managers.end()) throw std::logic_error("a manager the device does not hold");
    // The entry goes before the reference, so the list never holds a manager that this Release may
    // have ended.
    Managers.erase(it);
    manager->Release();
}

void tMOXMemoryDrawDevice::GetSrcSize(zel_int32& w, zel_int32& h)
{
    w = h = 0;
    // The zeros are set again because a failed call may have written to w and h.
    if (Managers.empty() || !Managers.front()->GetPrimaryLayerSize(w, h)) w = h = 0;
}

tZELNI_BaseLayer* tMOXMemoryDrawDevice::GetPrimaryLayer()
{
    return Managers.empty() ? nullptr : Managers.front()->GetPrimaryLayer();
}

void tMOXMemoryDrawDevice::RequestInvalidation(const tMOXRect& rect)
{
    if (!Managers.empty()) Managers.front()->RequestInvalidation(rect);
}

void tMOXMemoryDrawDevice::Update()
{
    // Walks a copy, so managers may be added to the list while one composes.
    const std::vector<iMOXLayerManager*> managers = Managers;
    for (iMOXLayerManager* manager : managers)
        manager->UpdateToDrawDevice();
}

void tMOXMemoryDrawDevice::DumpLayerStructure()
{
    for (iMOXLayerManager* manager : Managers)
        manager->DumpLayerStructure();
}

void tMOXMemoryDrawDevice::NotifyBitmapCompleted(iMOXLayerManager*, zel_int32 x, zel_int32 y,
                                                 const void* bits, const tMOXBitmapInfo* bitmapinfo,
                                                 const tMOXRect& cliprect, zel_uint8, zel_int32)
{
    // Counted before the test, so a refused piece is in Pieces but not in PieceArea, PieceRects or
    // Frame. With FailAtPiece = 3 only the third piece throws; the fourth is taken again.
    ++Pieces;
    if (FailAtPiece != 0 && Pieces == FailAtPiece) throw std::runtime_error("piece refused");
    // The full cliprect counts, even where it falls outside the frame; widening the first factor
    // makes the product 64-bit.
    PieceArea += zel_int64(cliprect.GetWidth()) * cliprect.GetHeight();
    if (KeepPieces) PieceRects.push_back({x, y, x + cliprect.GetWidth(), y + cliprect.GetHeight()});
    if (!CountOnly) CopyPieceToFrame(Frame, x, y, bits, bitmapinfo, cliprect);
}

void tMOXMemoryDrawDevice::SetHintText(MOX::iMOXLayerManager*, const ZEL::tZELString& text)
{
    std::string hint;
    // Each code unit from 0x80 up becomes one '?', which keeps the trace plain ASCII.
    for (const zel_char* c = text.c_str(); *c; ++c)
        hint.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    Note("hint \"" + hint + "\"");
}

} // namespace MOXTest
