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
    const size_t stride = size_t(header.biWidth) * 4;
    const auto* base = static_cast<const zel_uint8*>(bits);
    const zel_int left = std::max<zel_int>(x, 0);
    const zel_int right = std::min<zel_int>(x + cliprect.GetWidth(), frame.GetWidth());
    if (left >= right) return;
    for (zel_int r = cliprect.top; r < cliprect.bottom; ++r) {
        const zel_int fy = y + r - cliprect.top;
        if (fy < 0 || fy >= frame.GetHeight() || r < 0 || r >= header.biHeight) continue;
        const zel_uint8* row = base + size_t(header.biHeight - 1 - r) * stride;
        std::memcpy(static_cast<zel_uint8*>(frame.GetScanLineForWrite(fy)) + size_t(left) * 4,
                    row + size_t(cliprect.left + left - x) * 4, size_t(right - left) * 4);
    }
}

tMOXMemoryDrawDevice::tMOXMemoryDrawDevice(zel_int width, zel_int height) : Frame(width, height, 32)
{
    Frame.Fill({0, 0, width, height}, 0x5A5A5A5A);
}

tMOXMemoryDrawDevice::~tMOXMemoryDrawDevice()
{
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
    Managers.erase(it);
    manager->Release();
}

void tMOXMemoryDrawDevice::GetSrcSize(zel_int32& w, zel_int32& h)
{
    w = h = 0;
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
    ++Pieces;
    if (FailAtPiece != 0 && Pieces == FailAtPiece) throw std::runtime_error("piece refused");
    PieceArea += zel_int64(cliprect.GetWidth()) * cliprect.GetHeight();
    if (KeepPieces) PieceRects.push_back({x, y, x + cliprect.GetWidth(), y + cliprect.GetHeight()});
    CopyPieceToFrame(Frame, x, y, bits, bitmapinfo, cliprect);
}

void tMOXMemoryDrawDevice::SetHintText(MOX::iMOXLayerManager*, const ZEL::tZELString& text)
{
    std::string hint;
    for (const zel_char* c = text.c_str(); *c; ++c)
        hint.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    Note("hint \"" + hint + "\"");
}

} // namespace MOXTest
