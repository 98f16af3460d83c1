// Pixels, fills, copies and blends of tMOXBaseBitmap. Each rectangle
// operation clips, checks, unshares the target, takes the row addresses and
// whatever scratch rows it needs on the calling thread, and only then runs
// its rows in bands on the draw-thread pool; a band calls one pixel routine
// per row and neither allocates nor raises. An operation that reads its own
// target runs as one band, so the result never depends on the thread count.

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXBitmapBands.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXDrawThreadPool.h"
#include "pixel/MOXPixelRoutines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace MOX {

using namespace MOXBitmapBands;

namespace {

// What each operation tells the pool its pixels cost: areas below cost x 1000
// pixels stay in one band.
struct tCosts
{
    float Fill = 150;
    float FillColorOpaque = 115, FillColor = 55;
    float BlendColorOpaque = 148, BlendColorAdditive = 147, BlendColor = 25;
    float RemoveAllOpacity = 83, RemoveConstOpacity = 50;
    float FillMask = 84;
    float CopyRect = 66;
};
constexpr tCosts kCosts;

// The routines of OperateRect: for each method the slot at opacity 255, at
// 255 with alpha held, at another opacity, and at another opacity with alpha
// held; the last two take the opacity. FromAddAlpha: the source rows are
// turned from premultiplied to plain alpha first.
constexpr auto kNoRoutine = tMOXPixelSlotId(-1);
struct tOperateRoutines
{
    // Indexed by (opaque ? 0 : 2) + (holdAlpha ? 1 : 0), so the order of the four must match the
    // sum in OperateRect.
    tMOXPixelSlotId Slot[4];
    bool FromAddAlpha = false;
};

// The rows of MOXBlendModes.inc in method order.
#define MOX_SLOTS(a, b, c, d)                                                                      \
    {                                                                                              \
        {                                                                                          \
            tMOXPixelSlotId::a, tMOXPixelSlotId::b, tMOXPixelSlotId::c, tMOXPixelSlotId::d         \
        }                                                                                          \
    }
// Pastes the suffixes onto one base name: X gives X, X_HDA, X_o and X_HDA_o, in slot order.
#define MOX_FAMILY(name) MOX_SLOTS(name, name##_HDA, name##_o, name##_HDA_o)
#define MOX_SLOTS_MADE_PLAIN(a, b, c, d)                                                           \
    {                                                                                              \
        {tMOXPixelSlotId::a, tMOXPixelSlotId::b, tMOXPixelSlotId::c, tMOXPixelSlotId::d}, true     \
    }
// Leaves index 0 without a routine. OperateRect must never look that entry up, since kNoRoutine is
// -1 and would index before the start of MOXPixelSlotList; its hand-over of bltCopy to CopyRect
// comes before the lookup.
#define MOX_SLOTS_BESIDE_COPY(b, c, d)                                                             \
    {                                                                                              \
        {                                                                                          \
            kNoRoutine, tMOXPixelSlotId::b, tMOXPixelSlotId::c, tMOXPixelSlotId::d                 \
        }                                                                                          \
    }
#define MOX_BLT_METHOD(name, value, cost, routines) routines,

// OperateRect indexes this table by method number, so a row's position in the .inc file has to
// equal its method value.
const tOperateRoutines kOperateRoutines[kMOXBltMethodCount] = {
#include "core/visual/MOXBlendModes.inc"
};

#undef MOX_SLOTS_BESIDE_COPY
#undef MOX_SLOTS_MADE_PLAIN
#undef MOX_FAMILY
#undef MOX_SLOTS

using tBlendRow = void (*)(zel_uint32*, const zel_uint32*, zel_int);
using tBlendRowOpa = void (*)(zel_uint32*, const zel_uint32*, zel_int, zel_int);

} // namespace

// The common start of the operations with an opacity or level. A value in the result is the
// caller's final answer; nullopt means go on, with rect clipped and level within 1 to 255.
// Clipping comes before the depth check, so an empty rectangle on an 8-bit bitmap answers false
// and does not raise.
std::optional<bool> tMOXBaseBitmap::StartLevelOperation(tMOXRect& rect, zel_int& level) const
{
    if (!ClipToSelf(rect)) return false;
    if (!Is32BPP()) RaiseFor8BPP();
    if (level == 0) return false;
    if (level < 0) return true; // as 0: nothing changes, yet it ran
    level = std::min(level, 255);
    return std::nullopt;
}

// Narrows r in place and answers whether anything is left. On a 100 x 100 bitmap {-10, 20, 150,
// 30} becomes {0, 20, 100, 30}; an inverted rectangle counts as empty.
bool tMOXBaseBitmap::ClipToSelf(tMOXRect& r) const
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, GetWidth());
    r.bottom = std::min(r.bottom, GetHeight());
    return r.right - r.left > 0 && r.bottom - r.top > 0;
}

// Cuts a copy down to what both bitmaps contain, treating the horizontal and vertical spans alike.
// x, y and rect are written back only when both spans survive, so on false the caller's values are
// unchanged.
bool tMOXBaseBitmap::ClipCopy(zel_int& x, zel_int& y, const tMOXBaseBitmap& src,
                              tMOXRect& rect) const
{
    // In 64 bits: positions and rectangles come from scripts unchecked.
    struct tSpan
    {
        // At is the position in the target; Begin to End - 1 is the range read from the source.
        std::int64_t At, Begin, End;
    };
    // Whatever is cut from the front of the source moves the target position by as much, and the
    // other way round, so pixels keep their pairing. At -5, range -3 to 20, source 10, target 6:
    // the source edge gives At -2, range 0 to 10; the target edge gives At 0, range 2 to 10; the
    // overhang of 2 leaves 2 to 8.
    const auto clip = [](tSpan& s, std::int64_t sourceSize, std::int64_t targetSize) {
        if (s.Begin < 0) {
            s.At -= s.Begin;
            s.Begin = 0;
        }
        s.End = std::min(s.End, sourceSize);
        if (s.Begin >= s.End) return false;
        if (s.At < 0) {
            s.Begin -= s.At;
            s.At = 0;
        }
        const std::int64_t over = s.At + (s.End - s.Begin) - targetSize;
        if (over > 0) s.End -= over;
        // Begin may have passed End when the target position was far below 0, so emptiness is
        // tested again here.
        return s.Begin < s.End;
    };
    tSpan h{x, rect.left, rect.right}, v{y, rect.top, rect.bottom};
    if (!clip(h, src.GetWidth(), GetWidth()) || !clip(v, src.GetHeight(), GetHeight()))
        return false;
    // Narrowing loses nothing now: each value lies between 0 and a bitmap side.
    x = zel_int(h.At);
    y = zel_int(v.At);
    rect = {zel_int(h.Begin), zel_int(v.Begin), zel_int(h.End), zel_int(v.End)};
    return true;
}

void tMOXBaseBitmap::SetSizeWithFill(zel_int width, zel_int height, zel_uint32 value)
{
    // Read before SetSize, which changes both; they mark where the new area starts.
    const zel_int oldWidth = GetWidth(), oldHeight = GetHeight();
    SetSize(width, height, true);
    if (width > oldWidth) Fill({oldWidth, 0, width, height}, value);
    // Stops at the old width because the first fill already took the corner. From 10 x 10 to 15 x
    // 12 the two fills are {10, 0, 15, 12} and {0, 10, 10, 12}.
    if (height > oldHeight) Fill({0, oldHeight, std::min(width, oldWidth), height}, value);
}

// Single pixels ---------------------------------------------------------

zel_uint32 tMOXBaseBitmap::GetPixel(zel_int x, zel_int y) const
{
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        MOXThrowExceptionMessage(MOXOutOfRectangle);
    const void* row = GetScanLine(y);
    if (Is32BPP()) return static_cast<const zel_uint32*>(row)[x];
    return static_cast<const zel_uint8*>(row)[x];
}

bool tMOXBaseBitmap::SetPixel(zel_int x, zel_int y, zel_uint32 value)
{
    // Tested before GetScanLineForWrite, so a position outside raises without the target being
    // unshared.
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        MOXThrowExceptionMessage(MOXOutOfRectangle);
    void* row = GetScanLineForWrite(y);
    if (Is32BPP())
        static_cast<zel_uint32*>(row)[x] = value;
    else
        static_cast<zel_uint8*>(row)[x] = zel_uint8(value);
    return true;
}

// Replaces the colour and keeps the alpha: 0x80123456 given 0xFFABCDEF becomes 0x80ABCDEF. The top
// byte of the argument is ignored.
bool tMOXBaseBitmap::SetMainPixel(zel_int x, zel_int y, zel_uint32 color)
{
    if (!Is32BPP()) RaiseFor8BPP();
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        MOXThrowExceptionMessage(MOXOutOfRectangle);
    zel_uint32& p = static_cast<zel_uint32*>(GetScanLineForWrite(y))[x];
    p = (p & 0xFF000000u) | (color & 0x00FFFFFFu);
    return true;
}

bool tMOXBaseBitmap::SetMaskPixel(zel_int x, zel_int y, zel_uint32 alpha)
{
    if (!Is32BPP()) RaiseFor8BPP();
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        MOXThrowExceptionMessage(MOXOutOfRectangle);
    zel_uint32& p = static_cast<zel_uint32*>(GetScanLineForWrite(y))[x];
    // The shift drops all but the low byte of alpha, so 0x1FF stores 0xFF.
    p = (p & 0x00FFFFFFu) | (alpha << 24);
    return true;
}

// Fills -----------------------------------------------------------------

bool tMOXBaseBitmap::Fill(tMOXRect rect, zel_uint32 value)
{
    if (!ClipToSelf(rect)) return false;
    // Every pixel is written: a shared buffer need not be copied first.
    if (rect.left == 0 && rect.top == 0 && rect.right == GetWidth() && rect.bottom == GetHeight())
        IndependNoCopy();
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    // Taken after IndependNoCopy, because the row addresses belong to the buffer the bitmap holds
    // at this moment.
    const tRows rows = WriteRows(*this, rect);
    if (Is32BPP()) {
        const auto fill = MOXFillARGB;
        RunRows(rows, w, h, kCosts.Fill,
                [&](zel_int i) { fill(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, value); });
    } else {
        // An 8-bit pixel takes the low byte of value only.
        RunRows(rows, w, h, kCosts.Fill,
                [&](zel_int i) { std::memset(rows.Row(i), zel_uint8(value), size_t(w)); });
    }
    return true;
}

bool tMOXBaseBitmap::FillColor(tMOXRect rect, zel_uint32 color, zel_int opacity)
{
    // Past this line opacity is 1 to 255 and rect is not empty, which the row addresses and the
    // routines below rely on.
    if (const std::optional<bool> done = StartLevelOperation(rect, opacity)) return *done;
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    const tRows rows = WriteRows(*this, rect);
    if (opacity == 255) {
        const auto fill = MOXFillColor;
        RunRows(rows, w, h, kCosts.FillColorOpaque,
                [&](zel_int i) { fill(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, color); });
    } else {
        const auto blend = MOXConstColorAlphaBlend;
        RunRows(rows, w, h, kCosts.FillColor, [&](zel_int i) {
            blend(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, color, opacity);
        });
    }
    return true;
}

bool tMOXBaseBitmap::BlendColor(tMOXRect rect, zel_uint32 color, zel_int opacity, bool additive)
{
    if (const std::optional<bool> done = StartLevelOperation(rect, opacity)) return *done;
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    // Full opacity ignores additive and overwrites each pixel with the opaque colour: 0x00336699
    // is stored as 0xFF336699. That is why only this branch may drop the old pixels of a shared
    // buffer.
    if (opacity == 255) {
        if (rect.left == 0 && rect.top == 0 && rect.right == GetWidth() &&
            rect.bottom == GetHeight())
            IndependNoCopy();
        const tRows rows = WriteRows(*this, rect);
        const auto fill = MOXFillARGB;
        const zel_uint32 value = color | 0xFF000000u;
        RunRows(rows, w, h, kCosts.BlendColorOpaque,
                [&](zel_int i) { fill(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, value); });
        return true;
    }
    // The blends start from the present pixels, so even a rectangle covering the whole bitmap
    // needs its old contents kept here.
    const tRows rows = WriteRows(*this, rect);
    const auto blend = additive ? MOXConstColorAlphaBlend_a : MOXConstColorAlphaBlend_d;
    RunRows(rows, w, h, additive ? kCosts.BlendColorAdditive : kCosts.BlendColor, [&](zel_int i) {
        blend(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, color, opacity);
    });
    return true;
}

bool tMOXBaseBitmap::RemoveConstOpacity(tMOXRect rect, zel_int level)
{
    if (const std::optional<bool> done = StartLevelOperation(rect, level)) return *done;
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    const tRows rows = WriteRows(*this, rect);
    // At full level the alpha is simply filled with 0, without the routine that takes a level.
    if (level == 255) {
        const auto fill = MOXFillMask;
        RunRows(rows, w, h, kCosts.RemoveAllOpacity,
                [&](zel_int i) { fill(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, 0); });
    } else {
        const auto remove = MOXRemoveConstOpacity;
        RunRows(rows, w, h, kCosts.RemoveConstOpacity,
                [&](zel_int i) { remove(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, level); });
    }
    return true;
}

// Has no level, so it does the clipping and the depth check itself, in the same order as
// StartLevelOperation. The value goes to the routine as given, without a range check here.
bool tMOXBaseBitmap::FillMask(tMOXRect rect, zel_uint32 value)
{
    if (!ClipToSelf(rect)) return false;
    if (!Is32BPP()) RaiseFor8BPP();
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    const tRows rows = WriteRows(*this, rect);
    const auto fill = MOXFillMask;
    RunRows(rows, w, h, kCosts.FillMask,
            [&](zel_int i) { fill(reinterpret_cast<zel_uint32*>(rows.Row(i)), w, value); });
    return true;
}

// Copies and blends -----------------------------------------------------

bool tMOXBaseBitmap::CopyRect(zel_int x, zel_int y, const tMOXBaseBitmap& src, tMOXRect rect,
                              zel_int planes)
{
    // Planes 1 is colour, 2 is alpha, 3 is both. An 8-bit pixel has no such parts, so any request
    // becomes a full copy, even a value that would be out of range at 32 bits.
    if (!Is32BPP()) planes = 3;
    if (x == 0 && y == 0 && rect.left == 0 && rect.top == 0 && rect.right == src.GetWidth() &&
        rect.bottom == src.GetHeight() && GetWidth() == src.GetWidth() &&
        GetHeight() == src.GetHeight() && planes == 3 && GetBPP() == src.GetBPP()) {
        // A full copy between bitmaps of equal size and depth needs no clipping and no row work
        // here.
        AssignBitmap(src);
        return true;
    }
    if (!ClipCopy(x, y, src, rect)) return false;
    // A row of the source is as long as one of the target only at equal
    // depths.
    if (GetBPP() != src.GetBPP()) RaiseFor8BPP();
    // Tested after clipping and depth: an unknown planes value changes nothing and answers true,
    // but an empty copy still answers false and unequal depths still raise.
    if (planes < 1 || planes > 3) return true;

    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    // The target's rows come first, since unsharing can move it to another buffer. When src is
    // this same bitmap, ReadRows then sees the buffer being written. The self test below also has
    // to follow: two bitmaps that shared a buffer until now no longer overlap.
    const tRows dest = WriteRows(*this, {x, y, x + w, y + h});
    const tRows from = ReadRows(src, rect.left, rect.top);
    // Overlapping rows are read before they are written: as one band, and
    // from the bottom up when the copy moves down.
    const bool self = &src.GetBitmap() == &GetBitmap();
    // Copying rows 0 to 9 down to 3 to 12 must start with row 9; from the top, row 0 would
    // overwrite row 3 before it was read.
    const bool upward = self ? y > rect.top : dest.Pitch < 0;
    const zel_int n = BandCount(w, h, kCosts.CopyRect, self);
    const auto walk = [&](zel_int begin, zel_int end, const auto& row) {
        WalkRows(begin, end, upward, row);
    };
    if (planes == 3) {
        const size_t bytes = size_t(w) * size_t(GetBPP() / 8);
        RunBands(n, h, [&](zel_int, zel_int begin, zel_int end) {
            // memmove and not memcpy, because a sideways shift within one bitmap makes the source
            // and target parts of a row overlap.
            walk(begin, end, [&](zel_int i) { std::memmove(dest.Row(i), from.Row(i), bytes); });
        });
    } else {
        const tBlendRow copy = planes == 1 ? MOXCopyColor : MOXCopyMask;
        RunBands(n, h, [&](zel_int, zel_int begin, zel_int end) {
            walk(begin, end, [&](zel_int i) {
                copy(reinterpret_cast<zel_uint32*>(dest.Row(i)),
                     reinterpret_cast<const zel_uint32*>(from.Row(i)), w);
            });
        });
    }
    return true;
}

// Blends a rectangle of src by a routine chosen from method, opacity and holdAlpha. A plain opaque
// copy goes to CopyRect before any clipping, so it can still take the whole-bitmap path and works
// at 8 bits; everything else needs 32 bits on both sides.
bool tMOXBaseBitmap::OperateRect(zel_int x, zel_int y, const tMOXBaseBitmap& src, tMOXRect rect,
                                 zel_int method, zel_int opacity, bool holdAlpha)
{
    if (opacity == 255 && !holdAlpha && method == bltCopy) return CopyRect(x, y, src, rect, 3);
    if (!ClipCopy(x, y, src, rect)) return false;
    if (!Is32BPP() || !src.Is32BPP()) RaiseFor8BPP();
    if (opacity == 0) return false;
    // Guards both table lookups by method. It precedes the test for negative opacity, so an
    // unknown method answers false even then.
    if (method < 0 || method >= kMOXBltMethodCount) return false;
    if (opacity < 0) return true; // as 0: nothing changes, yet it ran
    // The routines take 0-255 only.
    opacity = std::min(opacity, 255);
    // Asked again since clamping may just have made the opacity 255, for example from 300; without
    // this the lookup could meet the empty slot. The rectangle is already clipped, and clipping it
    // again in CopyRect changes nothing.
    if (opacity == 255 && !holdAlpha && method == bltCopy) return CopyRect(x, y, src, rect, 3);

    const tOperateRoutines& routines = kOperateRoutines[method];
    const bool opaque = opacity == 255;
    // Opacity 128 with alpha held gives 2 + 1, slot 3; opacity 255 without it gives slot 0.
    const tMOXAnyRoutine routine =
            MOXPixelSlotList[int(routines.Slot[(opaque ? 0 : 2) + (holdAlpha ? 1 : 0)])].Get();
    const zel_int w = rect.GetWidth(), h = rect.GetHeight();
    // Target before source, as in CopyRect: unsharing may change the buffer that src is read from
    // when both are one bitmap.
    const tRows dest = WriteRows(*this, {x, y, x + w, y + h});
    const tRows from = ReadRows(src, rect.left, rect.top);
    const bool self = &src.GetBitmap() == &GetBitmap();
    const zel_int n = BandCount(w, h, kMOXOperateRectCosts[method], self);
    // The premultiplied source's rows made plain, one scratch row a band.
    std::vector<zel_uint32> scratch(routines.FromAddAlpha ? size_t(n) * size_t(w) : 0);
    const auto convert = MOXConvertAdditiveAlphaToAlpha;
    // Gives the row a blend reads: the source's own, or a converted copy, as src must stay
    // unchanged. The copy is valid only until the same band asks for its next row.
    const auto source = [&](zel_int band, zel_int i) -> const zel_uint32* {
        const zel_uint32* row = reinterpret_cast<const zel_uint32*>(from.Row(i));
        if (!routines.FromAddAlpha) return row;
        // Each band has its own w pixels, so bands running at once never share a scratch row: with
        // w 100, band 2 starts at pixel 200.
        zel_uint32* plain = scratch.data() + size_t(band) * size_t(w);
        std::memcpy(plain, row, size_t(w) * 4);
        convert(plain, w);
        return plain;
    };
    // On itself from the top down, as it always went.
    const bool upward = !self && dest.Pitch < 0;
    if (opaque) {
        // The cast must match the slot chosen above: slots 0 and 1 take no opacity, slots 2 and 3
        // take it as a fourth argument. The list holds them all as one general type, so the
        // compiler can't check this.
        const auto blend = reinterpret_cast<tBlendRow>(routine);
        RunBands(n, h, [&](zel_int band, zel_int begin, zel_int end) {
            WalkRows(begin, end, upward, [&](zel_int i) {
                blend(reinterpret_cast<zel_uint32*>(dest.Row(i)), source(band, i), w);
            });
        });
    } else {
        const auto blend = reinterpret_cast<tBlendRowOpa>(routine);
        RunBands(n, h, [&](zel_int band, zel_int begin, zel_int end) {
            WalkRows(begin, end, upward, [&](zel_int i) {
                blend(reinterpret_cast<zel_uint32*>(dest.Row(i)), source(band, i), w, opacity);
            });
        });
    }
    return true;
}

// Alpha conversions -----------------------------------------------------

namespace {

// Converts the whole bitmap in place, row by row on the calling thread, without bands. Nothing
// here tests which form of alpha the pixels have, so the caller must know it and convert once
// only.
void ConvertRows(tMOXBaseBitmap& b, void (*convert)(zel_uint32*, zel_int))
{
    if (!b.Is32BPP()) RaiseFor8BPP();
    // An empty bitmap has no row 0 to ask for. The depth check stands before this, so an 8-bit
    // bitmap raises even when empty.
    if (b.GetWidth() <= 0 || b.GetHeight() <= 0) return;
    const tRows rows = WriteRows(b, {0, 0, b.GetWidth(), b.GetHeight()});
    for (zel_int i = 0; i < b.GetHeight(); ++i)
        convert(reinterpret_cast<zel_uint32*>(rows.Row(i)), b.GetWidth());
}

} // namespace

// Uses the routine that OperateRect applies to its scratch rows, but here the bitmap's own pixels
// change.
void tMOXBaseBitmap::ConvertAddAlphaToAlpha()
{
    ConvertRows(*this, MOXConvertAdditiveAlphaToAlpha);
}

void tMOXBaseBitmap::ConvertAlphaToAddAlpha()
{
    ConvertRows(*this, MOXConvertAlphaToAdditiveAlpha);
}

} // namespace MOX
