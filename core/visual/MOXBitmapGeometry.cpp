// Stretched and affine blends of tMOXBaseBitmap.
//
// An affine blend maps the source rectangle, its edges offset by half a
// pixel, onto a parallelogram of the target and scans it row by row in 16.16
// fixed point. Each row crosses two of the parallelogram's edges; between the
// crossings lies the row's span, whose first pixel's source position is
// interpolated along the crossed edges and whose later pixels step by a
// constant (stepx, stepy). A span is trimmed to the pixels whose nearest
// source pixel lies inside the source rectangle and handed to one stretch
// row routine (when stepy is 0) or one transform row routine. Bilinear
// sampling computes, one by one, the pixels at the span's ends whose 2x2
// neighbourhood leaves the readable area, with the neighbours clamped into
// it, and hands the rest to the interpolating routines.
//
// Everything that can fail or allocate happens before the bands: positions
// are kept in 64 bits, points that cannot be scanned (not finite, beyond
// 2^22 pixels, collinear, or giving steps beyond 32 bits) make the blend
// count as outside the clip, and sources that 16.16 positions cannot address
// in 32 bits are refused the same way.

#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/MOXBitmapBands.h"
#include "core/visual/Resampler.h"

#include "pixel/MOXPixelRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace MOX {

using namespace MOXBitmapBands;

namespace {

using tFixed = std::int64_t;
constexpr tFixed kOne = 65536, kHalf = 32768;

// The farthest a point may lie from the origin, in pixels.
constexpr double kMaxPoint = 4194304.0;
// The largest source edge that 16.16 positions reach in 32 bits.
constexpr zel_int kMaxSourceEdge = 32767;

// The integer part, rounded towards minus infinity.
tFixed FloorFixed(tFixed v)
{
    tFixed q = v / kOne;
    if (v % kOne < 0) --q;
    return q;
}

tFixed CeilFixed(tFixed v)
{
    return -FloorFixed(-v);
}

// ---- The span routines ---------------------------------------------------

constexpr auto kNone = tMOXPixelSlotId(-1);

// A transform routine and the stretch routine of the same family.
struct tSpanPair
{
    tMOXPixelSlotId Trans = kNone, Stretch = kNone;
};

// For a method, the pairs at opacity 255, at 255 with alpha held, at another
// opacity (which the routines then take last) and at another with alpha
// held; Bilinear where the method samples bilinearly.
struct tSpanRoutines
{
    zel_int Method;
    tSpanPair Nearest[4];
    tSpanPair Bilinear[4];
};

#define MOX_PAIR(family)                                                                           \
    {                                                                                              \
        tMOXPixelSlotId::MOXLinTrans##family, tMOXPixelSlotId::MOXStretch##family                  \
    }
#define MOX_INTERP(family)                                                                         \
    {                                                                                              \
        tMOXPixelSlotId::MOXInterpLinTrans##family, tMOXPixelSlotId::MOXInterpStretch##family      \
    }
#define MOX_NONE                                                                                   \
    {                                                                                              \
        kNone, kNone                                                                               \
    }

// The methods that draw; the colour blends and the Ps methods have no span
// routines.
const tSpanRoutines kSpanRoutines[] = {
        {bltCopy,
         {MOX_PAIR(Copy), MOX_PAIR(ColorCopy), MOX_PAIR(ConstAlphaBlend),
          MOX_PAIR(ConstAlphaBlend_HDA)},
         {MOX_INTERP(Copy), MOX_NONE, MOX_INTERP(ConstAlphaBlend), MOX_NONE}},
        {bltCopyOnAlpha,
         {MOX_PAIR(CopyOpaqueImage), MOX_PAIR(CopyOpaqueImage), MOX_PAIR(ConstAlphaBlend_d),
          MOX_PAIR(ConstAlphaBlend_d)},
         {}},
        {bltAlpha,
         {MOX_PAIR(AlphaBlend), MOX_PAIR(AlphaBlend_HDA), MOX_PAIR(AlphaBlend_o),
          MOX_PAIR(AlphaBlend_HDA_o)},
         {}},
        {bltAlphaOnAlpha,
         {MOX_PAIR(AlphaBlend_d), MOX_PAIR(AlphaBlend_d), MOX_PAIR(AlphaBlend_do),
          MOX_PAIR(AlphaBlend_do)},
         {}},
        {bltAddAlpha,
         {MOX_PAIR(AdditiveAlphaBlend), MOX_PAIR(AdditiveAlphaBlend_HDA),
          MOX_PAIR(AdditiveAlphaBlend_o), MOX_PAIR(AdditiveAlphaBlend_HDA_o)},
         {MOX_INTERP(AdditiveAlphaBlend), MOX_NONE, MOX_INTERP(AdditiveAlphaBlend_o), MOX_NONE}},
        {bltAddAlphaOnAddAlpha,
         {MOX_PAIR(AdditiveAlphaBlend_a), MOX_PAIR(AdditiveAlphaBlend_a),
          MOX_PAIR(AdditiveAlphaBlend_ao), MOX_PAIR(AdditiveAlphaBlend_ao)},
         {}},
        {bltAlphaOnAddAlpha,
         {MOX_PAIR(AlphaBlend_a), MOX_PAIR(AlphaBlend_a), MOX_PAIR(AlphaBlend_ao),
          MOX_PAIR(AlphaBlend_ao)},
         {}},
        {bltCopyOnAddAlpha,
         {MOX_PAIR(CopyOpaqueImage), MOX_PAIR(CopyOpaqueImage), MOX_PAIR(ConstAlphaBlend_a),
          MOX_PAIR(ConstAlphaBlend_a)},
         {}},
};

#undef MOX_PAIR
#undef MOX_INTERP
#undef MOX_NONE

tMOXAnyRoutine SlotRoutine(tMOXPixelSlotId id)
{
    return id == kNone ? nullptr : MOXPixelSlotList[int(id)].Get();
}

using tStretchRow = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int);
using tStretchRowOpa = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int);
using tTransRow = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int,
                           zel_int, zel_int);
using tTransRowOpa = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int,
                              zel_int, zel_int, zel_int);
using tInterpStretchRow = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*,
                                   zel_int, zel_int, zel_int);
using tInterpStretchRowOpa = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*,
                                      zel_int, zel_int, zel_int, zel_int);
using tFillRow = void (*)(zel_uint32*, zel_int, zel_uint32);

// The routines one blend draws its spans with, taken from the slots before
// the bands.
struct tSpanDraw
{
    tMOXAnyRoutine Trans = nullptr, Stretch = nullptr; // none: spans draw nothing
    bool Bilinear = false;
    bool WithOpacity = false;
    zel_int Opacity = 255;

    void Trans8(zel_uint32* d, zel_int n, const zel_uint32* s, zel_int sx, zel_int sy, zel_int dx,
                zel_int dy, zel_int pitch) const
    {
        if (WithOpacity)
            reinterpret_cast<tTransRowOpa>(Trans)(d, n, s, sx, sy, dx, dy, pitch, Opacity);
        else
            reinterpret_cast<tTransRow>(Trans)(d, n, s, sx, sy, dx, dy, pitch);
    }
    void StretchNearest(zel_uint32* d, zel_int n, const zel_uint32* s, zel_int sx, zel_int dx) const
    {
        if (WithOpacity)
            reinterpret_cast<tStretchRowOpa>(Stretch)(d, n, s, sx, dx, Opacity);
        else
            reinterpret_cast<tStretchRow>(Stretch)(d, n, s, sx, dx);
    }
    void StretchBilinear(zel_uint32* d, zel_int n, const zel_uint32* s1, const zel_uint32* s2,
                         zel_int by, zel_int sx, zel_int dx) const
    {
        if (WithOpacity)
            reinterpret_cast<tInterpStretchRowOpa>(Stretch)(d, n, s1, s2, by, sx, dx, Opacity);
        else
            reinterpret_cast<tInterpStretchRow>(Stretch)(d, n, s1, s2, by, sx, dx);
    }
};

tSpanDraw SpanDraw(zel_int method, zel_int opacity, bool holdAlpha, bool bilinear)
{
    tSpanDraw draw;
    const zel_int form = (opacity == 255 ? 0 : 2) + (holdAlpha ? 1 : 0);
    for (const tSpanRoutines& r : kSpanRoutines) {
        if (r.Method != method) continue;
        tSpanPair pair = r.Nearest[form];
        if (bilinear && r.Bilinear[form].Trans != kNone) {
            pair = r.Bilinear[form];
            draw.Bilinear = true;
        }
        draw.Trans = SlotRoutine(pair.Trans);
        draw.Stretch = SlotRoutine(pair.Stretch);
    }
    draw.WithOpacity = form >= 2;
    draw.Opacity = opacity;
    return draw;
}

// ---- Scanning ---------------------------------------------------------------

// The source as the spans read it: pixel (0, 0) and the row distance, the
// rectangle nearest samples must fall in, and the one bilinear neighbours
// may come from.
struct tSource
{
    const zel_uint8* Origin;
    std::ptrdiff_t Pitch;
    tMOXRect Rect, Reference;

    const zel_uint32* Row(tFixed y) const
    {
        return reinterpret_cast<const zel_uint32*>(Origin + Pitch * std::ptrdiff_t(y));
    }
};

// The parallelogram: its corners in the order p0, p1, p3, p2 with the source
// points they stand for, and the source step per target pixel along a row.
struct tShape
{
    tFixed X[4], Y[4], U[4], V[4];
    tFixed MinY, MaxY;
    tFixed StepX, StepY;
};

// A row's span: target columns Begin to End - 1, the source position of
// Begin.
struct tSpan
{
    tFixed Begin, End, Sx, Sy;
};

struct tCrossing
{
    tFixed X, U, V;
};

tCrossing CrossingAt(const tShape& s, int i, tFixed f)
{
    const int j = (i + 1) & 3;
    return {s.X[i] + (s.X[j] - s.X[i]) * f / kOne, s.U[i] + (s.U[j] - s.U[i]) * f / kOne,
            s.V[i] + (s.V[j] - s.V[i]) * f / kOne};
}

// The span of target row y within the columns clipLeft to clipRight - 1;
// false when the row misses the parallelogram or the span is empty.
bool RowSpan(const tShape& s, zel_int y, zel_int clipLeft, zel_int clipRight, tSpan& span)
{
    const tFixed row = tFixed(y) * kOne;
    if (row < s.MinY || row >= s.MaxY) return false;
    tCrossing c[2];
    int found = 0;
    // An edge lying on the row is the row's crossing pair by itself.
    for (int i = 0; i < 4 && found == 0; ++i) {
        const int j = (i + 1) & 3;
        if (s.Y[i] == row && s.Y[j] == row) {
            c[0] = CrossingAt(s, i, 0);
            c[1] = CrossingAt(s, i, 0xFFFF);
            found = 2;
        }
    }
    for (int i = 0; i < 4 && found < 2; ++i) {
        const int j = (i + 1) & 3;
        if ((row >= s.Y[i] && row < s.Y[j]) || (row >= s.Y[j] && row < s.Y[i]))
            c[found++] = CrossingAt(s, i, (row - s.Y[i]) * kOne / (s.Y[j] - s.Y[i]));
    }
    if (found < 2) return false;
    if (c[1].X < c[0].X) std::swap(c[0], c[1]);
    span.Begin = CeilFixed(c[0].X);
    span.End = CeilFixed(c[1].X);
    const tFixed lead = span.Begin * kOne - c[0].X;
    span.Sx = c[0].U + s.StepX * lead / kOne;
    span.Sy = c[0].V + s.StepY * lead / kOne;
    if (span.Begin < clipLeft) {
        const tFixed cut = clipLeft - span.Begin;
        span.Sx += s.StepX * cut;
        span.Sy += s.StepY * cut;
        span.Begin = clipLeft;
    }
    span.End = std::min<tFixed>(span.End, clipRight);
    return span.Begin < span.End;
}

bool Inside(const tMOXRect& r, tFixed x, tFixed y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The pixels k of a span, from `from` on, whose nearest source pixel (of
// the position plus a half) lies inside the source rectangle: first and
// end - 1, from the span's end and then from its start.
struct tRun
{
    tFixed First, End;
};

tRun TrimmedRun(const tSource& src, const tShape& s, const tSpan& span)
{
    const tFixed sx = span.Sx + kHalf, sy = span.Sy + kHalf;
    const auto inside = [&](tFixed k) {
        return Inside(src.Rect, FloorFixed(sx + k * s.StepX), FloorFixed(sy + k * s.StepY));
    };
    tFixed end = span.End - span.Begin, first = 0;
    while (end > 0 && !inside(end - 1))
        --end;
    while (first < end && !inside(first))
        ++first;
    return {first, end};
}

// One pixel whose bilinear neighbourhood leaves the reference rectangle: the
// neighbours clamped into it, laid out as a 2x2 image for the transform
// routine, which then samples and blends as it does inside.
void EdgePixel(const tSpanDraw& draw, const tSource& src, zel_uint32* dest, tFixed x, tFixed y)
{
    const tMOXRect& r = src.Reference;
    const tFixed x0 = FloorFixed(x), y0 = FloorFixed(y);
    const tFixed xa = std::clamp<tFixed>(x0, r.left, r.right - 1),
                 xb = std::clamp<tFixed>(x0 + 1, r.left, r.right - 1),
                 ya = std::clamp<tFixed>(y0, r.top, r.bottom - 1),
                 yb = std::clamp<tFixed>(y0 + 1, r.top, r.bottom - 1);
    const zel_uint32 block[4] = {src.Row(ya)[xa], src.Row(ya)[xb], src.Row(yb)[xa],
                                 src.Row(yb)[xb]};
    draw.Trans8(dest, 1, block, zel_int(x - x0 * kOne), zel_int(y - y0 * kOne), 0, 0, 8);
}

// Draws a span into row (the target row's pixel 0); returns the columns it
// drew, first and end, relative to the span.
tRun DrawSpan(const tSpanDraw& draw, const tSource& src, const tShape& s, const tSpan& span,
              zel_uint32* row)
{
    const tRun run = TrimmedRun(src, s, span);
    if (run.First >= run.End) return run;
    zel_uint32* dest = row + span.Begin + run.First;
    const zel_int count = zel_int(run.End - run.First);
    if (!draw.Bilinear) {
        const tFixed sx = span.Sx + kHalf + run.First * s.StepX,
                     sy = span.Sy + kHalf + run.First * s.StepY;
        const auto* origin = reinterpret_cast<const zel_uint32*>(src.Origin);
        if (s.StepY != 0)
            draw.Trans8(dest, count, origin, zel_int(sx), zel_int(sy), zel_int(s.StepX),
                        zel_int(s.StepY), zel_int(src.Pitch));
        else
            draw.StretchNearest(dest, count, src.Row(FloorFixed(sy)), zel_int(sx),
                                zel_int(s.StepX));
        return run;
    }
    // Bilinear: the position without the half.
    const tFixed bx = span.Sx + run.First * s.StepX, by = span.Sy + run.First * s.StepY;
    const tMOXRect& r = src.Reference;
    const auto fits = [&](tFixed k) {
        const tFixed x = FloorFixed(bx + k * s.StepX), y = FloorFixed(by + k * s.StepY);
        return x >= r.left && x + 1 < r.right && y >= r.top && y + 1 < r.bottom;
    };
    const auto edge = [&](tFixed k) {
        EdgePixel(draw, src, dest + k, bx + k * s.StepX, by + k * s.StepY);
    };
    tFixed end = count, first = 0;
    while (end > 0 && !fits(end - 1))
        edge(--end);
    while (first < end && !fits(first))
        edge(first++);
    if (first < end) {
        const tFixed sx = bx + first * s.StepX, sy = by + first * s.StepY;
        if (s.StepY != 0) {
            draw.Trans8(dest + first, zel_int(end - first),
                        reinterpret_cast<const zel_uint32*>(src.Origin), zel_int(sx), zel_int(sy),
                        zel_int(s.StepX), zel_int(s.StepY), zel_int(src.Pitch));
        } else {
            const tFixed y = FloorFixed(sy);
            draw.StretchBilinear(dest + first, zel_int(end - first), src.Row(y), src.Row(y + 1),
                                 zel_int((sy >> 8) & 0xFF), zel_int(sx), zel_int(s.StepX));
        }
    }
    return run;
}

// What a band drew: the columns and rows its spans covered.
struct tBounds
{
    bool Drawn = false;
    tFixed Left = 0, Right = 0;
    zel_int Top = 0, Bottom = 0;

    void Add(const tSpan& span, zel_int y)
    {
        if (!Drawn) {
            *this = {true, span.Begin, span.End, y, y};
            return;
        }
        Left = std::min(Left, span.Begin);
        Right = std::max(Right, span.End);
        Bottom = y;
    }
    void Join(const tBounds& b)
    {
        if (!b.Drawn) return;
        if (!Drawn) {
            *this = b;
            return;
        }
        Left = std::min(Left, b.Left);
        Right = std::max(Right, b.Right);
        Top = std::min(Top, b.Top);
        Bottom = std::max(Bottom, b.Bottom);
    }
};

enum class tOutcome
{
    Done,    // drawn, cleared, or nothing to do
    Outside, // the image lies wholly outside the clip (or cannot be scanned)
    Refused, // a method outside 0-31
};

// The clip within the bitmap; false when nothing is left.
bool ClampToBitmap(tMOXRect& r, const tMOXBaseBitmap& b)
{
    return MOXIntersectRect(&r, r, {0, 0, b.GetWidth(), b.GetHeight()});
}

// The source step per target pixel along a row, from the points' offsets
// in pixels and the source rectangle's 16.16 width and height; false when
// the points are degenerate or a step leaves 32 bits.
bool Steps(double dx01, double dy01, double dx02, double dy02, double w, double h, tShape& s)
{
    if (dx01 * dy02 - dy01 * dx02 == 0) return false;
    double sx, sy;
    if (dy01 == 0) {
        sx = w / dx01;
        sy = 0;
    } else if (dy02 == 0) {
        sx = 0;
        sy = h / dx02;
    } else {
        const double e = dx01 / dy01 - dx02 / dy02;
        if (e == 0) return false;
        sx = (w / dy01) / e;
        sy = (-h / dy02) / e;
    }
    constexpr double kLimit = 2147483648.0;
    if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) >= kLimit ||
        std::fabs(sy) >= kLimit)
        return false;
    s.StepX = tFixed(sx);
    s.StepY = tFixed(sy);
    return true;
}

tOutcome AffineBlend(tMOXBaseBitmap& target, const tMOXBaseBitmap& source, const tMOXRect& rect,
                     const tMOXPointD (&points)[3], zel_int method, zel_int opacity, tMOXRect clip,
                     bool holdAlpha, zel_int type, bool clear, zel_uint32 clearValue,
                     tMOXRect* updated)
{
    if (rect.IsEmpty()) return tOutcome::Done;
    if (rect.left < 0 || rect.top < 0 || rect.right > source.GetWidth() ||
        rect.bottom > source.GetHeight())
        MOXThrowExceptionMessage(MOXOutOfRectangle);
    if (!ClampToBitmap(clip, target)) return tOutcome::Done;
    if (!target.Is32BPP() || !source.Is32BPP()) RaiseFor8BPP();
    if (method < 0 || method >= kMOXBltMethodCount) return tOutcome::Refused;
    if (rect.right > kMaxSourceEdge || rect.bottom > kMaxSourceEdge) return tOutcome::Outside;

    // Points in 16.16, truncated towards zero.
    tFixed px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        const double x = points[i].x, y = points[i].y;
        if (!(std::fabs(x) <= kMaxPoint) || !(std::fabs(y) <= kMaxPoint)) return tOutcome::Outside;
        px[i] = tFixed(x * 65536.0);
        py[i] = tFixed(y * 65536.0);
    }
    const tFixed l = rect.left * kOne - kHalf, t = rect.top * kOne - kHalf,
                 r = rect.right * kOne - kHalf, b = rect.bottom * kOne - kHalf;
    tShape s{{px[0], px[1], px[1] + px[2] - px[0], px[2]},
             {py[0], py[1], py[1] + py[2] - py[0], py[2]},
             {l, r, r, l},
             {t, t, b, b},
             0,
             0,
             0,
             0};
    const auto [minX, maxX] = std::minmax({s.X[0], s.X[1], s.X[2], s.X[3]});
    const auto [minY, maxY] = std::minmax({s.Y[0], s.Y[1], s.Y[2], s.Y[3]});
    s.MinY = minY;
    s.MaxY = maxY;
    if (FloorFixed(minX) >= clip.right || FloorFixed(maxX) < clip.left ||
        FloorFixed(minY) >= clip.bottom || FloorFixed(maxY) < clip.top)
        return tOutcome::Outside;
    if (!Steps(double(px[1] - px[0]) / 65536.0, double(py[1] - py[0]) / 65536.0,
               double(px[2] - px[0]) / 65536.0, double(py[2] - py[0]) / 65536.0, double(r - l),
               double(b - t), s))
        return tOutcome::Outside;

    const zel_int first = zel_int(std::max<tFixed>((minY + kHalf) / kOne, clip.top));
    const zel_int last = zel_int(std::min<tFixed>((maxY + kHalf) / kOne, clip.bottom - 1));
    if (first >= clip.bottom || last < 0) return tOutcome::Outside;

    opacity = std::clamp(opacity, 0, 255);
    const tSpanDraw draw = SpanDraw(method, opacity, holdAlpha, (type & 15) != 0);
    const tFillRow fill = holdAlpha ? MOXFillColor : MOXFillARGB;

    // The target's rows from the clip's top, then the source's: the target
    // may be the source.
    const tRows rows = WriteRows(target, {0, clip.top, 0, clip.bottom});
    const auto targetRow = [&](zel_int y) {
        return reinterpret_cast<zel_uint32*>(rows.Row(y - clip.top));
    };
    tSource src{static_cast<const zel_uint8*>(source.GetScanLine(0)), source.GetPitch(), rect,
                rect};
    if (type & stRefNoClip)
        src.Reference = {0, 0, std::min(source.GetWidth(), kMaxSourceEdge),
                         std::min(source.GetHeight(), kMaxSourceEdge)};

    const bool self = &source.GetBitmap() == &target.GetBitmap();
    const zel_int rowCount = std::max(last - first + 1, 0);
    const zel_int n = BandCount(clip.GetWidth(), clip.GetHeight(),
                                kMOXOperateRectCosts[method] * 13 / 59, self);
    tBounds bounds[kMaxBands];
    RunBands(n, rowCount, [&](zel_int band, zel_int begin, zel_int end) {
        for (zel_int y = first + begin; y < first + end; ++y) {
            zel_uint32* row = targetRow(y);
            tSpan span;
            if (!RowSpan(s, y, clip.left, clip.right, span)) {
                if (clear) fill(row + clip.left, clip.GetWidth(), clearValue);
                continue;
            }
            if (clear) {
                // Up to the span's first column and from its last, which the
                // span then draws over.
                fill(row + clip.left, zel_int(span.Begin - clip.left + 1), clearValue);
                fill(row + span.End - 1, zel_int(clip.right - span.End + 1), clearValue);
            }
            bounds[band].Add(span, y);
            if (!draw.Trans) continue;
            const tRun run = DrawSpan(draw, src, s, span, row);
            if (clear && run.First < run.End) {
                // Pixels whose sample fell outside the source keep nothing of
                // what was there either.
                fill(row + span.Begin, zel_int(run.First), clearValue);
                fill(row + span.Begin + run.End, zel_int(span.End - span.Begin - run.End),
                     clearValue);
            } else if (clear) {
                fill(row + span.Begin, zel_int(span.End - span.Begin), clearValue);
            }
        }
    });
    tBounds all;
    for (zel_int i = 0; i < n; ++i)
        all.Join(bounds[i]);

    if (clear) {
        for (zel_int y = clip.top; y < clip.bottom; ++y)
            if (y < first || y > last) fill(targetRow(y) + clip.left, clip.GetWidth(), clearValue);
        if (updated) *updated = clip;
        return tOutcome::Done;
    }
    if (!all.Drawn) return tOutcome::Outside;
    // One column more on the right than was drawn, as it always reported.
    if (updated) *updated = {zel_int(all.Left), all.Top, zel_int(all.Right + 1), all.Bottom + 1};
    return tOutcome::Done;
}

// The images of the source rectangle's corners under a matrix, as points.
void MatrixPoints(const tMOXAffineMatrix& m, const tMOXRect& rect, tMOXPointD (&points)[3])
{
    const double w = double(rect.right) - rect.left, h = double(rect.bottom) - rect.top;
    const auto map = [&](double u, double v) {
        return tMOXPointD{m.a * u + m.c * v + m.tx, m.b * u + m.d * v + m.ty};
    };
    points[0] = map(-0.5, -0.5);
    points[1] = map(w - 0.5, -0.5);
    points[2] = map(-0.5, h - 0.5);
}

} // namespace

bool tMOXBaseBitmap::OperateAffine(const tMOXBaseBitmap& src, tMOXRect rect,
                                   const tMOXPointD (&points)[3], zel_int method, zel_int opacity,
                                   tMOXRect clip, bool holdAlpha, zel_int type, bool clear,
                                   zel_uint32 clearValue, tMOXRect* updated)
{
    const tOutcome outcome = AffineBlend(*this, src, rect, points, method, opacity, clip, holdAlpha,
                                         type, clear, clearValue, updated);
    if (outcome == tOutcome::Refused) return false;
    if (outcome == tOutcome::Done) return true;
    if (!clear) return false;
    if (holdAlpha)
        FillColor(clip, clearValue, 255);
    else
        Fill(clip, clearValue);
    if (updated) *updated = ClampToBitmap(clip, *this) ? clip : tMOXRect{0, 0, 0, 0};
    return true;
}

bool tMOXBaseBitmap::OperateAffine(const tMOXBaseBitmap& src, tMOXRect rect,
                                   const tMOXAffineMatrix& matrix, zel_int method, zel_int opacity,
                                   tMOXRect clip, bool holdAlpha, zel_int type, bool clear,
                                   zel_uint32 clearValue, tMOXRect* updated)
{
    tMOXPointD points[3];
    MatrixPoints(matrix, rect, points);
    return OperateAffine(src, rect, points, method, opacity, clip, holdAlpha, type, clear,
                         clearValue, updated);
}

bool tMOXBaseBitmap::OperateStretch(tMOXRect clip, tMOXRect dest, const tMOXBaseBitmap& src,
                                    tMOXRect rect, zel_int method, zel_int opacity, bool holdAlpha,
                                    zel_int type)
{
    // Sides in 64 bits: rectangles come from scripts unchecked.
    const std::int64_t dw = std::int64_t(dest.right) - dest.left,
                       dh = std::int64_t(dest.bottom) - dest.top,
                       sw = std::int64_t(rect.right) - rect.left,
                       sh = std::int64_t(rect.bottom) - rect.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
    opacity = std::clamp(opacity, 0, 255);
    const auto within = [](const tMOXRect& inner, const tMOXRect& outer) {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
               inner.bottom <= outer.bottom;
    };
    if (dw == sw && dh == sh && !clip.IsEmpty() && within(dest, clip))
        return OperateRect(dest.left, dest.top, src, rect, method, opacity, holdAlpha);

    tMOXRect clamped = clip;
    const zel_int filter = type & 15;
    if ((filter == stLinear || filter == stCubic) && !holdAlpha && opacity == 255 &&
        method == bltCopy && dw > 0 && dh > 0 && sw > 0 && sh > 0 &&
        ClampToBitmap(clamped, *this) && within(dest, clamped)) {
        // The resampler reads the whole source rectangle.
        if (!within(rect, {0, 0, src.GetWidth(), src.GetHeight()}))
            MOXThrowExceptionMessage(MOXOutOfRectangle);
        if (!Is32BPP() || !src.Is32BPP()) RaiseFor8BPP();
        // It only reads its source.
        MOXResampleImage(*this, dest, const_cast<tMOXBaseBitmap&>(src), rect,
                         filter == stLinear ? 1 : 2);
        return true;
    }
    const tMOXPointD points[3] = {{dest.left - 0.5, dest.top - 0.5},
                                  {dest.right - 0.5, dest.top - 0.5},
                                  {dest.left - 0.5, dest.bottom - 0.5}};
    return OperateAffine(src, rect, points, method, opacity, clip, holdAlpha, type, false, 0,
                         nullptr);
}

} // namespace MOX
