// Stretched and affine blends: against known pictures (doubling, mirroring,
// quarter and half turns), against a pixel-by-pixel model of the 16.16
// scan (each target pixel's source position from the row's crossings, the
// nearest or bilinear sample, the neighbours clamped at the edges), which
// routine each method draws with, the shortcuts to OperateRect and the
// resampler, clearing, the errors, degenerate points, and the same bytes at
// any thread count.

#include "core/base/SystemIntf.h"
#include "core/msg/MOXMessages.h"
#include "core/visual/MOXBaseBitmap.h"
#include "core/visual/Resampler.h"
#include "pixel/MOXPixelRoutines.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/visual/MOXBitmapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;

namespace {

using tFixed = std::int64_t;

tFixed Floor16(tFixed v)
{
    // C++ division truncates towards zero, so negative values are negated and rounded up first: -1
    // gives -1 and -65536 gives -1, where a plain division would turn -1 into 0. The model also
    // writes -Floor16(-v) for the ceiling.
    return v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
}

// ---- The model --------------------------------------------------------------

// The families a method draws with, as the Part's table lists them, at 255,
// 255 held, another opacity, another held; "" where there is no routine.
struct tFamilies
{
    zel_int Method;
    // Indexed by FormOf: 0 for opacity 255, 1 for 255 held, 2 for another opacity, 3 for another
    // held.
    const char* Nearest[4];
    // An empty name here does not mean that nothing is drawn; FamilyOf then falls back to the
    // nearest family of the same form.
    const char* Bilinear[4];
};
// Bilinear families exist just for bltCopy and bltAddAlpha without hold. A method absent from the
// table, such as bltAdd, has no routine at all and leaves the target's colours alone.
const tFamilies kFamilies[] = {
        {bltCopy,
         {"Copy", "ColorCopy", "ConstAlphaBlend", "ConstAlphaBlend_HDA"},
         {"Copy", "", "ConstAlphaBlend", ""}},
        {bltCopyOnAlpha,
         {"CopyOpaqueImage", "CopyOpaqueImage", "ConstAlphaBlend_d", "ConstAlphaBlend_d"},
         {"", "", "", ""}},
        {bltAlpha,
         {"AlphaBlend", "AlphaBlend_HDA", "AlphaBlend_o", "AlphaBlend_HDA_o"},
         {"", "", "", ""}},
        {bltAlphaOnAlpha,
         {"AlphaBlend_d", "AlphaBlend_d", "AlphaBlend_do", "AlphaBlend_do"},
         {"", "", "", ""}},
        {bltAddAlpha,
         {"AdditiveAlphaBlend", "AdditiveAlphaBlend_HDA", "AdditiveAlphaBlend_o",
          "AdditiveAlphaBlend_HDA_o"},
         {"AdditiveAlphaBlend", "", "AdditiveAlphaBlend_o", ""}},
        {bltAddAlphaOnAddAlpha,
         {"AdditiveAlphaBlend_a", "AdditiveAlphaBlend_a", "AdditiveAlphaBlend_ao",
          "AdditiveAlphaBlend_ao"},
         {"", "", "", ""}},
        {bltAlphaOnAddAlpha,
         {"AlphaBlend_a", "AlphaBlend_a", "AlphaBlend_ao", "AlphaBlend_ao"},
         {"", "", "", ""}},
        {bltCopyOnAddAlpha,
         {"CopyOpaqueImage", "CopyOpaqueImage", "ConstAlphaBlend_a", "ConstAlphaBlend_a"},
         {"", "", "", ""}},
};

// The family of a method and form, and whether it samples bilinearly; ""
// for none.
std::string FamilyOf(zel_int method, int form, bool bilinearType, bool* bilinear = nullptr)
{
    // Cleared first, so that the fallback to nearest and the unknown method both report false.
    if (bilinear) *bilinear = false;
    for (const tFamilies& f : kFamilies) {
        if (f.Method != method) continue;
        // The caller's wish for bilinear sampling holds only where the table has such a family.
        // For bltAddAlpha at 255 held, Bilinear[1] is empty, so the result is
        // AdditiveAlphaBlend_HDA with bilinear left false.
        if (bilinearType && *f.Bilinear[form]) {
            if (bilinear) *bilinear = true;
            return f.Bilinear[form];
        }
        return f.Nearest[form];
    }
    return "";
}

int FormOf(zel_int opacity, bool hold)
{
    // Opacity 100 with hold gives 2 + 1 = 3. Forms 2 and 3 are the ones whose routines take an
    // opacity argument, which callers test as form >= 2.
    return (opacity == 255 ? 0 : 2) + (hold ? 1 : 0);
}

struct tCall
{
    zel_int Method, Opacity;
    bool Hold;
    // The low four bits choose the sampling, with zero for nearest; stRefNoClip is a flag combined
    // with them.
    zel_int Type;
    bool Clear = false;
    // With Hold, the colour bits alone are used and the target keeps its own top byte.
    zel_uint32 ClearValue = 0;
};

// The routines of a method's family, looked up once.
struct tFamilyRoutines
{
    // The pointers stay null where no routine applies, so callers must skip drawing for an empty
    // family and use the two Interp pointers only after a bilinear lookup.
    tMOXAnyRoutine Trans = nullptr, Stretch = nullptr, InterpTrans = nullptr,
                   InterpStretch = nullptr;
    explicit tFamilyRoutines(const std::string& family, bool bilinear)
    {
        if (family.empty()) return;
        // The slot names are composed from a prefix for the kind of scan and the family:
        // "AlphaBlend_o" gives MOXLinTransAlphaBlend_o and MOXStretchAlphaBlend_o.
        Trans = SlotNamed("MOXLinTrans" + family);
        Stretch = SlotNamed("MOXStretch" + family);
        if (!bilinear) return;
        InterpTrans = SlotNamed("MOXInterpLinTrans" + family);
        InterpStretch = SlotNamed("MOXInterpStretch" + family);
    }
};

using tTrans = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int, zel_int,
                        zel_int);
using tTransO = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int,
                         zel_int, zel_int, zel_int);
using tStretch = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int);
using tStretchO = void (*)(zel_uint32*, zel_int, const zel_uint32*, zel_int, zel_int, zel_int);
using tInterp = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*, zel_int,
                         zel_int, zel_int);
using tInterpO = void (*)(zel_uint32*, zel_int, const zel_uint32*, const zel_uint32*, zel_int,
                          zel_int, zel_int, zel_int);

// One target pixel drawn through the method's routine at a source position:
// the routines draw pixel i from its own position alone, so one pixel at a
// time gives what a whole span gives.
void DrawPixel(zel_uint32* dest, const tMOXBaseBitmap& src, const tMOXRect& reference,
               const tFamilyRoutines& r, bool opa, zel_int o, tFixed sx, tFixed sy, tFixed stepy,
               bool bilinear)
{
    // Row 0 is the base for both kinds of scan: the transform routines get it with the pitch and
    // find the rows themselves, while the stretch routines need a pointer to one row.
    const auto* origin = static_cast<const zel_uint32*>(src.GetScanLine(0));
    const zel_int pitch = src.GetPitch();
    const auto row = [&](tFixed y) {
        // The pitch counts bytes, so the step is made on a byte pointer and widened first to keep
        // the product from overflowing.
        return reinterpret_cast<const zel_uint32*>(reinterpret_cast<const zel_uint8*>(origin) +
                                                   std::ptrdiff_t(pitch) * y);
    };
    if (!bilinear) {
        // Positions refer to pixel centres, so adding a half before the floor picks the nearest
        // pixel: 3.6 becomes 4.1 and selects pixel 4, while 3.4 becomes 3.9 and selects 3.
        sx += 32768;
        sy += 32768;
        // A span whose source row changes needs the transform routine. With stepy zero the whole
        // span stays on one source row, and the stretch routine gets just that row. The steps are
        // passed as 0 because one pixel is drawn.
        if (stepy != 0) {
            // The slots are untyped, so the cast has to match the routine's true signature; the
            // families with an opacity take one more argument at the end.
            if (opa)
                reinterpret_cast<tTransO>(r.Trans)(dest, 1, origin, zel_int(sx), zel_int(sy), 0, 0,
                                                   pitch, o);
            else
                reinterpret_cast<tTrans>(r.Trans)(dest, 1, origin, zel_int(sx), zel_int(sy), 0, 0,
                                                  pitch);
        } else if (opa) {
            reinterpret_cast<tStretchO>(r.Stretch)(dest, 1, row(Floor16(sy)), zel_int(sx), 0, o);
        } else {
            reinterpret_cast<tStretch>(r.Stretch)(dest, 1, row(Floor16(sy)), zel_int(sx), 0);
        }
        return;
    }
    // The floor gives the upper left of the four neighbours, and the rest of the position gives
    // the weights.
    const tFixed x0 = Floor16(sx), y0 = Floor16(sy);
    // Both neighbours each way must lie in the reference rectangle. For columns 3 to 16, a
    // position of 16.25 fails, since its right neighbour would be column 17.
    const bool fits = x0 >= reference.left && x0 + 1 < reference.right && y0 >= reference.top &&
                      y0 + 1 < reference.bottom;
    if (!fits) {
        // The neighbours clamped into the reference rectangle.
        const auto cx = [&](tFixed x) {
            // At position 16.25 in columns 3 to 16, both neighbours become column 16, so the edge
            // pixel is blended with itself instead of reading beyond the rectangle.
            return std::clamp<tFixed>(x, reference.left, reference.right - 1);
        };
        const auto cy = [&](tFixed y) {
            return std::clamp<tFixed>(y, reference.top, reference.bottom - 1);
        };
        // The clamped neighbours are laid out as a bitmap of 2 x 2 pixels, so the ordinary
        // transform routine can blend them. Its pitch is 8 bytes, two pixels of four bytes.
        const zel_uint32 block[4] = {row(cy(y0))[cx(x0)], row(cy(y0))[cx(x0 + 1)],
                                     row(cy(y0 + 1))[cx(x0)], row(cy(y0 + 1))[cx(x0 + 1)]};
        // What remains is the position within the block, from 0 up to just below one pixel. For
        // -0.25 the floor is -1, and the fraction becomes 0.75.
        const zel_int fx = zel_int(sx - x0 * 65536), fy = zel_int(sy - y0 * 65536);
        if (opa)
            reinterpret_cast<tTransO>(r.InterpTrans)(dest, 1, block, fx, fy, 0, 0, 8, o);
        else
            reinterpret_cast<tTrans>(r.InterpTrans)(dest, 1, block, fx, fy, 0, 0, 8);
        return;
    }
    if (stepy != 0) {
        if (opa)
            reinterpret_cast<tTransO>(r.InterpTrans)(dest, 1, origin, zel_int(sx), zel_int(sy), 0,
                                                     0, pitch, o);
        else
            reinterpret_cast<tTrans>(r.InterpTrans)(dest, 1, origin, zel_int(sx), zel_int(sy), 0, 0,
                                                    pitch);
        return;
    }
    // The stretch routine takes the vertical weight as 8 bits, the upper half of the 16-bit
    // fraction: a position halfway between two rows gives 128. The horizontal position keeps its
    // 16 bits.
    const zel_int by = zel_int((sy >> 8) & 0xFF);
    if (opa)
        reinterpret_cast<tInterpO>(r.InterpStretch)(dest, 1, row(y0), row(y0 + 1), by, zel_int(sx),
                                                    0, o);
    else
        reinterpret_cast<tInterp>(r.InterpStretch)(dest, 1, row(y0), row(y0 + 1), by, zel_int(sx),
                                                   0);
}

struct tModelOutcome
{
    // The value OperateAffine should return.
    bool Result;
    // Whether Rect is meaningful; ExpectModel compares the rectangle just in that case.
    bool Updated;
    tMOXRect Rect;
};

// The affine blend, target pixel by target pixel: the points form's steps
// for well-formed points and a source inside its bitmap.
tModelOutcome ModelAffine(tMOXBaseBitmap& t, const tMOXBaseBitmap& src, const tMOXRect& rect,
                          const tMOXPointD (&p)[3], const tCall& call, tMOXRect clip)
{
    // One pixel and half a pixel in 16.16 fixed point, the unit of the positions below.
    const tFixed one = 65536, half = 32768;
    // The clip is cut to the target first, so the loops below can write through row pointers
    // without further bounds checks.
    clip = {std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, t.GetWidth()),
            std::min(clip.bottom, t.GetHeight())};
    const auto fillClip = [&] {
        for (zel_int y = clip.top; y < clip.bottom; ++y)
            for (zel_int x = clip.left; x < clip.right; ++x) {
                zel_uint32& q = static_cast<zel_uint32*>(t.GetScanLineForWrite(y))[x];
                q = call.Hold ? (q & 0xFF000000) | (call.ClearValue & 0xFFFFFF) : call.ClearValue;
            }
    };
    // The corners go round the parallelogram: point 0, point 1, the one opposite point 0, then
    // point 2. Edge i therefore runs from corner i to corner (i + 1) % 4, which the crossings rely
    // on. The missing corner is p1 + p2 - p0, added after conversion so that it carries the same
    // rounding as the others.
    const tFixed px[4] = {tFixed(p[0].x * 65536), tFixed(p[1].x * 65536),
                          tFixed(p[1].x * 65536) + tFixed(p[2].x * 65536) - tFixed(p[0].x * 65536),
                          tFixed(p[2].x * 65536)};
    const tFixed py[4] = {tFixed(p[0].y * 65536), tFixed(p[1].y * 65536),
                          tFixed(p[1].y * 65536) + tFixed(p[2].y * 65536) - tFixed(p[0].y * 65536),
                          tFixed(p[2].y * 65536)};
    // Pixel centres sit at whole numbers, so a source rectangle from 3 to 17 covers 2.5 to 16.5.
    const tFixed l = rect.left * one - half, r = rect.right * one - half,
                 tp = rect.top * one - half, b = rect.bottom * one - half;
    // Same corner order as px and py, so that one fraction along an edge gives the target and the
    // source position together.
    const tFixed su[4] = {l, r, r, l}, sv[4] = {tp, tp, b, b};
    const tFixed minX = *std::min_element(px, px + 4), maxX = *std::max_element(px, px + 4);
    const tFixed minY = *std::min_element(py, py + 4), maxY = *std::max_element(py, py + 4);
    // A bounding box that misses the clip ends the work here: without clear nothing happened and
    // the result is false; with clear the whole clip is filled and reported.
    if (Floor16(minX) >= clip.right || Floor16(maxX) < clip.left || Floor16(minY) >= clip.bottom ||
        Floor16(maxY) < clip.top) {
        if (call.Clear) fillClip();
        return {call.Clear, call.Clear, clip};
    }
    // The two sides of the parallelogram in target pixels: 01 follows the source's width, 02 its
    // height.
    const double dx01 = double(px[1] - px[0]) / 65536, dy01 = double(py[1] - py[0]) / 65536,
                 dx02 = double(px[3] - px[0]) / 65536, dy02 = double(py[3] - py[0]) / 65536;
    double fsx, fsy;
    if (py[0] == py[1]) {
        // The first side is level, so moving right changes the source column alone. Stretching 10
        // pixels to 20 gives 655360 / 20 = 32768, half a source pixel for each target pixel.
        fsx = double(r - l) / dx01;
        fsy = 0;
    } else if (py[0] == py[3]) {
        fsx = 0;
        // The second side is level, as after a quarter turn: moving right in the target walks down
        // or up a source column.
        fsy = double(b - tp) / dx02;
    } else {
        // Neither side is level here, so both divisors are nonzero. The formulas solve for the
        // source movement that belongs to one target pixel to the right with no change of row. For
        // a turn of 30 degrees at scale 1 they give cos 30 and -sin 30, about 0.866 and -0.5
        // source pixels; tp - b instead of b - tp supplies the minus sign.
        const double e = dx01 / dy01 - dx02 / dy02;
        fsx = (double(r - l) / dy01) / e;
        fsy = (double(tp - b) / dy02) / e;
    }
    // The steps are truncated once and then multiplied by the column, so the truncation error
    // grows along a row. Keep the rounding as it is, or the positions stop matching the scan.
    const tFixed stepx = tFixed(fsx), stepy = tFixed(fsy);
    // This limits the bilinear neighbours alone. With stRefNoClip they may come from the whole
    // source, otherwise the edges of rect are repeated. Which target pixels get drawn still
    // depends on rect.
    const tMOXRect reference =
            call.Type & stRefNoClip ? tMOXRect{0, 0, src.GetWidth(), src.GetHeight()} : rect;
    const int form = FormOf(call.Opacity, call.Hold);
    bool bilinear = false;
    const std::string family = FamilyOf(call.Method, form, (call.Type & 15) != 0, &bilinear);
    const tFamilyRoutines routines(family, bilinear);

    bool drawn = false;
    tFixed left = 0, right = 0;
    zel_int top = 0, bottom = 0;
    // The first and last rows are rounded to nearest and kept inside the clip; the exact extent is
    // tested again for each row below.
    const tFixed firstRow = std::max<tFixed>((minY + half) / one, clip.top);
    const tFixed lastRow = std::min<tFixed>((maxY + half) / one, clip.bottom - 1);
    for (zel_int y = clip.top; y < clip.bottom; ++y) {
        zel_uint32* row = static_cast<zel_uint32*>(t.GetScanLineForWrite(y));
        const tFixed Y = y * one;
        // The crossings: an edge on the row by itself, else the first two
        // edges whose half-open extent holds the row.
        tFixed cx[2], cu[2], cv[2];
        int found = 0;
        const auto at = [&](int i, tFixed f) {
            const int j = (i + 1) % 4;
            // The target column and both source coordinates are interpolated with the same
            // fraction f of the edge, where 65536 would be its far end.
            cx[found] = px[i] + (px[j] - px[i]) * f / one;
            cu[found] = su[i] + (su[j] - su[i]) * f / one;
            cv[found] = sv[i] + (sv[j] - sv[i]) * f / one;
            ++found;
        };
        // The extent is half-open: a row exactly at minY is drawn and one exactly at maxY is not,
        // so two pictures that share an edge do not both draw it.
        if (y >= firstRow && y <= lastRow && Y >= minY && Y < maxY) {
            for (int i = 0; i < 4 && found == 0; ++i)
                if (py[i] == Y && py[(i + 1) % 4] == Y) {
                    at(i, 0);
                    // The far end is taken at 0xFFFF, just short of the whole edge. Both crossings
                    // are then found, and the search over the sloped edges is skipped.
                    at(i, 0xFFFF);
                }
            for (int i = 0; i < 4 && found < 2; ++i) {
                const tFixed a = py[i], c = py[(i + 1) % 4];
                // Taking the lower end as inside and the upper as outside counts a corner once
                // where an edge continues in the same direction. A level edge meets neither
                // condition, so c - a is never zero. An edge from row 2 to row 6 crosses row 3 at
                // 16384, a quarter of the way; the same edge walked upwards crosses it at three
                // quarters.
                if ((Y >= a && Y < c) || (Y >= c && Y < a)) at(i, (Y - a) * one / (c - a));
            }
        }
        tFixed begin = 0, end = 0, sx0 = 0, sy0 = 0;
        if (found == 2) {
            // The crossings come in edge order, so they are sorted by column; a mirrored picture
            // often has them the other way round.
            const int lft = cx[0] <= cx[1] ? 0 : 1, rgt = 1 - lft;
            // Both limits are rounded up, with end exclusive: crossings at -0.5 and 19.5 give
            // pixels 0 to 19.
            begin = -Floor16(-cx[lft]);
            end = std::min<tFixed>(-Floor16(-cx[rgt]), clip.right);
            // The crossing seldom lies on a pixel centre; lead is the distance from it to the
            // first pixel drawn.
            const tFixed lead = begin * one - cx[lft];
            // The source position is carried back to column 0, so each pixel uses sx0 + x * stepx
            // whatever the clip. From 10 to 20 pixels, with a crossing at -0.5, source position
            // -0.5 and step 0.5, sx0 is -0.5 + 0.25 = -0.25. Columns 0 and 1 then sit at -0.25 and
            // 0.25, both nearest to source pixel 0.
            sx0 = cu[lft] + stepx * lead / one - begin * stepx;
            sy0 = cv[lft] + stepy * lead / one - begin * stepy;
            // The left clip is applied after the source position is fixed, so cutting a span does
            // not shift the picture.
            begin = std::max<tFixed>(begin, clip.left);
        }
        if (begin >= end) {
            if (call.Clear)
                for (zel_int x = clip.left; x < clip.right; ++x)
                    row[x] = call.Hold ? (row[x] & 0xFF000000) | (call.ClearValue & 0xFFFFFF)
                                       : call.ClearValue;
            continue;
        }
        // A row counts as drawn as soon as it has a span, even if the method has no routine or its
        // pixels fall outside the source. The returned rectangle depends on the geometry alone.
        if (!drawn) {
            drawn = true;
            left = begin;
            right = end;
            top = y;
        }
        left = std::min(left, begin);
        right = std::max(right, end);
        bottom = y;
        for (zel_int x = clip.left; x < clip.right; ++x) {
            const auto clearPixel = [&] {
                row[x] = call.Hold ? (row[x] & 0xFF000000) | (call.ClearValue & 0xFFFFFF)
                                   : call.ClearValue;
            };
            // With clear, the pixels beside the span are filled, while the span itself is left for
            // drawing.
            if (x < begin || x >= end) {
                if (call.Clear) clearPixel();
                continue;
            }
            // The span's first and last pixels are cleared before drawing.
            if (call.Clear && (x == begin || x == end - 1)) clearPixel();
            if (family.empty()) continue;
            const tFixed sx = sx0 + x * stepx, sy = sy0 + x * stepy;
            // Rounding in the steps can carry the ends of a span slightly beyond the source. The
            // test uses the nearest pixel for bilinear sampling too, and it compares with rect
            // even under stRefNoClip.
            const bool inside = Floor16(sx + half) >= rect.left &&
                                Floor16(sx + half) < rect.right && Floor16(sy + half) >= rect.top &&
                                Floor16(sy + half) < rect.bottom;
            if (!inside) {
                // A skipped pixel counts as background, so with clear no old target pixel shows
                // through at the border.
                if (call.Clear) clearPixel();
                continue;
            }
            DrawPixel(row + x, src, reference, routines, form >= 2, call.Opacity, sx, sy, stepy,
                      bilinear);
        }
    }
    // Clearing touches the whole clip, so the result is true and the rectangle is the clip even if
    // no row had a span.
    if (call.Clear) return {true, true, clip};
    if (!drawn) return {false, false, {}};
    // bottom is the last row drawn and becomes exclusive with + 1. right is exclusive already, so
    // its + 1 reports one column more than was drawn, as OperateAffine does.
    return {true, true, {zel_int(left), top, zel_int(right) + 1, bottom + 1}};
}

// ---- Cases ------------------------------------------------------------------

// The points of a turn by degrees about the centre of a target area, of a
// source rectangle w x h.
struct tTurn
{
    tMOXPointD Points[3];
};
tTurn Turn(double degrees, double cx, double cy, double w, double h, double scale = 1)
{
    // The scale is folded into the sine and cosine, so the picture grows about its own centre
    // while that centre stays on (cx, cy).
    const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a) * scale,
                 s = std::sin(a) * scale;
    const auto map = [&](double u, double v) {
        const double du = u - w / 2, dv = v - h / 2;
        return tMOXPointD{cx + du * c - dv * s, cy + du * s + dv * c};
    };
    // These are corners, not pixel centres. A 7 x 5 source turned by 90 degrees about (20, 20) has
    // its first corner at about (22.5, 16.5), which puts the pixel centres on whole numbers.
    return {{map(0, 0), map(w, 0), map(0, h)}};
}

void ExpectModel(const tMOXBaseBitmap& source, const tMOXRect& rect, const tMOXPointD (&points)[3],
                 const tCall& call, const tMOXRect& clip, zel_uint32 seed)
{
    tMOXBaseBitmap target(48, 40, 32);
    FillRandom(target, seed);
    // Both bitmaps start from the same random pixels, so blending with the target and leaving it
    // alone are both visible in the comparison.
    tMOXBaseBitmap expected(Copy(target));
    tMOXRect updated{-1, -1, -1, -1};
    const bool result =
            target.OperateAffine(source, rect, points, call.Method, call.Opacity, clip, call.Hold,
                                 call.Type, call.Clear, call.ClearValue, &updated);
    const tModelOutcome model = ModelAffine(expected, source, rect, points, call, clip);
    EXPECT_EQ(result, model.Result);
    // Without an update the model has no rectangle to compare, and the result and the pixels
    // decide.
    if (model.Updated) {
        EXPECT_EQ(updated.left, model.Rect.left);
        EXPECT_EQ(updated.top, model.Rect.top);
        EXPECT_EQ(updated.right, model.Rect.right);
        EXPECT_EQ(updated.bottom, model.Rect.bottom);
    }
    // The pixels outside the clip are compared as well, which catches writes beyond it.
    for (zel_int y = 0; y < target.GetHeight(); ++y)
        for (zel_int x = 0; x < target.GetWidth(); ++x)
            ASSERT_EQ(target.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
}

TEST(tBitmapGeometryTest, AffineBlendsFollowTheModel)
{
    tMOXBaseBitmap source(24, 20, 32);
    FillRandom(source, 21);
    // The random pixels around this rectangle make the difference between clamping to it and
    // reading past it under stRefNoClip visible.
    const tMOXRect rect{3, 2, 17, 14}; // 14 x 12 inside the source
    // The shapes aim at different branches of the scan: level sides, a negative step for the
    // mirror, sloped sides, spans cut by the target, and in the last one an edge at exactly y = 5,
    // which lies on a row by itself.
    const struct
    {
        const char* Name;
        tTurn Turn;
    } shapes[] = {
            {"0 degrees 10 to 20", {{{-0.5, -0.5}, {19.5, -0.5}, {-0.5, 19.5}}}},
            {"mirrored", {{{30.5, 2.5}, {2.5, 2.5}, {30.5, 26.5}}}},
            {"90 degrees", Turn(90, 24, 20, 14, 12)},
            {"180 degrees", Turn(180, 24, 20, 14, 12)},
            {"30 degrees", Turn(30, 24, 20, 14, 12, 1.7)},
            {"-30 degrees, smaller", Turn(-30, 20, 15, 14, 12, 0.6)},
            {"sheared", {{{5.25, 3.75}, {40.5, 9.125}, {-2.0, 33.0}}}},
            {"partly outside", Turn(30, 4, 36, 14, 12, 2.5)},
            {"horizontal edge on a row", {{{4.0, 5.0}, {30.0, 5.0}, {10.0, 31.0}}}},
    };
    // The first clip is the whole target, the second cuts all four sides.
    const tMOXRect clips[] = {{0, 0, 48, 40}, {5, 4, 41, 33}};
    for (const auto& shape : shapes)
        for (const tMOXRect& clip : clips)
            for (zel_int method : {bltCopy, bltAlpha, bltAddAlpha, bltAdd})
                for (zel_int type :
                     {zel_int(stNearest), zel_int(stFastLinear), stLinear | stRefNoClip})
                    for (zel_int opacity : {255, 100})
                        for (bool hold : {false, true})
                            for (bool clear : {false, true}) {
                                SCOPED_TRACE(std::string(shape.Name) + " clip " +
                                             std::to_string(clip.left) + " method " +
                                             std::to_string(method) + " type " +
                                             std::to_string(type) + " opacity " +
                                             std::to_string(opacity) + (hold ? " held" : "") +
                                             (clear ? " clear" : ""));
                                // The clear value has a top byte of its own, so a held clear,
                                // which keeps the target's byte, differs from one that writes
                                // 0x80.
                                ExpectModel(source, rect, shape.Turn.Points,
                                            {method, opacity, hold, type, clear, 0x80112233}, clip,
                                            22);
                            }
}

// Source pixel (u, v) of the rectangle for target pixel (x, y), or none.
using tMap = std::function<bool(zel_int x, zel_int y, zel_int& u, zel_int& v)>;

void ExpectPicture(const tMOXBaseBitmap& target, const tMOXBaseBitmap& before,
                   const tMOXBaseBitmap& source, const tMap& map)
{
    for (zel_int y = 0; y < target.GetHeight(); ++y)
        for (zel_int x = 0; x < target.GetWidth(); ++x) {
            zel_int u, v;
            // Where map returns false, the target pixel must still have the value it had before
            // the call; u and v are not used then.
            const zel_uint32 expected =
                    map(x, y, u, v) ? source.GetPixel(u, v) : before.GetPixel(x, y);
            ASSERT_EQ(target.GetPixel(x, y), expected) << x << "," << y;
        }
}

TEST(tBitmapGeometryTest, KnownPictures)
{
    tMOXBaseBitmap source(10, 10, 32);
    FillRandom(source, 23);
    const tMOXRect all{0, 0, 40, 40};
    {
        SCOPED_TRACE("10 to 20 takes each source pixel twice each way");
        tMOXBaseBitmap target(40, 40, 32);
        FillRandom(target, 24);
        const tMOXBaseBitmap before(Copy(target));
        EXPECT_TRUE(target.OperateStretch(all, {5, 5, 25, 25}, source, {0, 0, 10, 10}, bltCopy, 255,
                                          false, stNearest));
        ExpectPicture(target, before, source, [](zel_int x, zel_int y, zel_int& u, zel_int& v) {
            // Target columns 5 and 6 take source column 0, and 23 and 24 take column 9. Outside
            // the area the division means nothing, but the returned condition rules those pixels
            // out.
            u = (x - 5) / 2;
            v = (y - 5) / 2;
            return x >= 5 && x < 25 && y >= 5 && y < 25;
        });
    }
    {
        SCOPED_TRACE("a reversed destination mirrors");
        tMOXBaseBitmap target(40, 40, 32);
        FillRandom(target, 25);
        const tMOXBaseBitmap before(Copy(target));
        EXPECT_TRUE(target.OperateStretch(all, {25, 35, 5, 15}, source, {0, 0, 10, 10}, bltCopy,
                                          255, false, stNearest));
        ExpectPicture(target, before, source, [](zel_int x, zel_int y, zel_int& u, zel_int& v) {
            // A destination with left above right covers the same columns 5 to 24, read backwards:
            // column 24 takes source column 0, and column 5 takes (24 - 5) / 2 = 9.
            u = (24 - x) / 2;
            v = (34 - y) / 2;
            return x >= 5 && x < 25 && y >= 15 && y < 35;
        });
    }
    for (const double degrees : {90.0, 180.0, 270.0}) {
        SCOPED_TRACE(std::to_string(degrees) + " degrees");
        // A 7 x 5 rectangle turned about (20, 20): its pixel centres land on
        // pixel centres.
        const tMOXRect rect{1, 2, 8, 7};
        const tTurn turn = Turn(degrees, 20, 20, 7, 5);
        tMOXBaseBitmap target(40, 40, 32);
        FillRandom(target, 26);
        const tMOXBaseBitmap before(Copy(target));
        tMOXRect updated{};
        EXPECT_TRUE(target.OperateAffine(source, rect, turn.Points, bltCopy, 255, all, false,
                                         stNearest, false, 0, &updated));
        const double a = degrees * 3.14159265358979323846 / 180;
        // The cosine of a quarter turn comes out as a tiny number, not zero; rounding gives exact
        // whole numbers for the inverse turn.
        const zel_int c = zel_int(std::lround(std::cos(a))), s = zel_int(std::lround(std::sin(a)));
        ExpectPicture(target, before, source, [&](zel_int x, zel_int y, zel_int& u, zel_int& v) {
            // The inverse turn about pixel (20, 20), which the source
            // rectangle's centre pixel (3, 2) lands on.
            const zel_int dx = x - 20, dy = y - 20;
            // At 90 degrees c is 0 and s is 1, so target pixel (20, 17) has dy = -3 and gives du =
            // -3, dv = 0: the leftmost source column, middle row.
            const zel_int du = dx * c + dy * s, dv = -dx * s + dy * c;
            u = rect.left + 3 + du;
            v = rect.top + 2 + dv;
            return du >= -3 && du <= 3 && dv >= -2 && dv <= 2;
        });
        // A quarter turn swaps the sides, so the picture is 5 columns wide instead of 7. The
        // updated rectangle adds its extra column in both cases.
        EXPECT_EQ(updated.right - updated.left, (s == 0 ? 7 : 5) + 1);
    }
}

TEST(tBitmapGeometryTest, UpdatedRectangleIsOneColumnWiderOnTheRight)
{
    tMOXBaseBitmap source(10, 10, 32), target(40, 40, 32);
    // Corners at 4.5 and 24.5 cover pixels 5 to 24, so an exact rectangle would end at 25 both
    // ways. The bottom does; the right is reported as 26.
    const tMOXPointD points[3] = {{4.5, 4.5}, {24.5, 4.5}, {4.5, 24.5}};
    tMOXRect updated{};
    EXPECT_TRUE(target.OperateAffine(source, {0, 0, 10, 10}, points, bltCopy, 255, {0, 0, 40, 40},
                                     false, stNearest, false, 0, &updated));
    EXPECT_EQ(updated.left, 5);
    EXPECT_EQ(updated.top, 5);
    EXPECT_EQ(updated.right, 26);
    EXPECT_EQ(updated.bottom, 25);
    // With clear, the clip as far as it lies in the target.
    EXPECT_TRUE(target.OperateAffine(source, {0, 0, 10, 10}, points, bltCopy, 255, {-3, 2, 30, 90},
                                     false, stNearest, true, 0, &updated));
    EXPECT_EQ(updated.left, 0);
    EXPECT_EQ(updated.top, 2);
    // The clip's right side of 30 comes back as it is: the extra column belongs to the drawn
    // extent, not to a cleared clip.
    EXPECT_EQ(updated.right, 30);
    EXPECT_EQ(updated.bottom, 40);
}

TEST(tBitmapGeometryTest, EachMethodDrawsWithItsRoutines)
{
    tMOXBaseBitmap source(10, 10, 32), target(40, 40, 32);
    const tMOXRect all{0, 0, 40, 40};
    const tTurn turn = Turn(30, 20, 20, 10, 10, 2);
    tSpies spies;
    using tNames = std::set<std::string>;
    // Reduces the calls recorded by the spies to a set of names, so that a test does not depend on
    // how many rows or spans were drawn. It has to be read after each operation, or the next check
    // would see the earlier calls too.
    const auto names = [&] {
        tNames n;
        for (const auto& [name, count] : spies.Take())
            n.insert(name);
        return n;
    };
    for (zel_int method = 0; method < kMOXBltMethodCount; ++method)
        for (int form = 0; form < 4; ++form)
            for (zel_int type : {stNearest, stFastLinear}) {
                SCOPED_TRACE("method " + std::to_string(method) + " form " + std::to_string(form) +
                             " type " + std::to_string(type));
                // 128 stands for an opacity other than 255. Together with hold it matches the
                // order that FormOf gives.
                const zel_int opacity = form < 2 ? 255 : 128;
                const bool hold = form % 2 == 1;
                bool bilinear = false;
                const std::string family = FamilyOf(method, form, type != stNearest, &bilinear);
                // Both sets stay empty for a method without a routine, yet the calls below must
                // still return true.
                tNames stretch, turned;
                if (!family.empty() && bilinear) {
                    // The edges one by one through the transform routine.
                    stretch = {"MOXInterpStretch" + family, "MOXInterpLinTrans" + family};
                    turned = {"MOXInterpLinTrans" + family};
                } else if (!family.empty()) {
                    // A nearest stretch has no neighbours to clamp, so one routine does the whole
                    // span.
                    stretch = {"MOXStretch" + family};
                    turned = {"MOXLinTrans" + family};
                }
                EXPECT_TRUE(target.OperateStretch(all, {0, 0, 20, 20}, source, {0, 0, 10, 10},
                                                  method, opacity, hold, type));
                EXPECT_EQ(names(), stretch);
                EXPECT_TRUE(target.OperateAffine(source, {0, 0, 10, 10}, turn.Points, method,
                                                 opacity, all, hold, type));
                EXPECT_EQ(names(), turned);
                // Clearing whatever the method.
                EXPECT_TRUE(target.OperateAffine(source, {0, 0, 10, 10}, turn.Points, method,
                                                 opacity, all, hold, type, true, 0));
                // Held clearing must keep the target's top byte and so uses another fill routine
                // than plain clearing.
                turned.insert(hold ? "MOXFillColor" : "MOXFillARGB");
                EXPECT_EQ(names(), turned);
            }
    // A method number out of range is refused before anything else: the result is false and not
    // even the clear is done.
    for (zel_int method : {-1, 32}) {
        EXPECT_FALSE(target.OperateAffine(source, {0, 0, 10, 10}, turn.Points, method, 255, all,
                                          false, stNearest, true, 0));
        EXPECT_EQ(names(), tNames{});
    }
}

TEST(tBitmapGeometryTest, ShortcutsAndTheResampler)
{
    tMOXBaseBitmap source(30, 20, 32), twin(60, 50, 32);
    FillRandom(source, 27);
    FillRandom(twin, 28);
    const tMOXRect from{2, 3, 22, 18};
    {
        SCOPED_TRACE("equal sizes inside the clip are OperateRect");
        tMOXBaseBitmap a(Copy(twin)), b(Copy(twin));
        // The destination is 20 x 15 like the source rectangle, so there is nothing to scale, and
        // stCubic must have no effect. Opacity and hold still have to be passed on.
        EXPECT_TRUE(a.OperateStretch({0, 0, 60, 50}, {5, 6, 25, 21}, source, from, bltAlpha, 200,
                                     true, stCubic));
        EXPECT_TRUE(b.OperateRect(5, 6, source, from, bltAlpha, 200, true));
        EXPECT_EQ(Bytes(a), Bytes(b));
    }
    for (zel_int type : {stLinear, stCubic}) {
        SCOPED_TRACE("type " + std::to_string(type) + " inside the clip resamples");
        tMOXBaseBitmap a(Copy(twin)), b(Copy(twin));
        // The whole destination lies in the clip and the method is a plain copy at 255, so the
        // picture must equal a direct call of the resampler, with 1 for linear and 2 for cubic.
        EXPECT_TRUE(a.OperateStretch({0, 0, 60, 50}, {5, 6, 50, 40}, source, from, bltCopy, 255,
                                     false, type));
        MOXResampleImage(b, {5, 6, 50, 40}, source, from, type == stLinear ? 1 : 2);
        EXPECT_EQ(Bytes(a), Bytes(b));
    }
    {
        SCOPED_TRACE("partly outside the clip, the bilinear transform draws");
        tMOXBaseBitmap a(Copy(twin)), b(Copy(twin));
        // The clip starts at column 10 and the destination at column 5. The resampler is then left
        // out, and stLinear must give the same bytes as stFastLinear.
        EXPECT_TRUE(a.OperateStretch({10, 0, 60, 50}, {5, 6, 50, 40}, source, from, bltCopy, 255,
                                     false, stLinear));
        EXPECT_TRUE(b.OperateStretch({10, 0, 60, 50}, {5, 6, 50, 40}, source, from, bltCopy, 255,
                                     false, stFastLinear));
        EXPECT_EQ(Bytes(a), Bytes(b));
        tMOXBaseBitmap c(Copy(twin));
        MOXResampleImage(c, {5, 6, 50, 40}, source, from, 1);
        EXPECT_NE(Bytes(a), Bytes(c));
    }
    {
        SCOPED_TRACE("opacities beyond 255 draw as 255, below 0 as 0");
        tMOXBaseBitmap a(Copy(twin)), b(Copy(twin)), c(Copy(twin));
        EXPECT_TRUE(a.OperateStretch({0, 0, 60, 50}, {5, 6, 50, 40}, source, from, bltAlpha, 300,
                                     false, stNearest));
        EXPECT_TRUE(b.OperateStretch({0, 0, 60, 50}, {5, 6, 50, 40}, source, from, bltAlpha, 255,
                                     false, stNearest));
        EXPECT_EQ(Bytes(a), Bytes(b));
        // -9 counts as opacity 0, and a copy at opacity 0 leaves the bytes of the target
        // unchanged.
        EXPECT_TRUE(c.OperateStretch({0, 0, 60, 50}, {5, 6, 50, 40}, source, from, bltCopy, -9,
                                     false, stFastLinear));
        EXPECT_EQ(Bytes(c), Bytes(twin));
    }
}

TEST(tBitmapGeometryTest, ErrorsAndNothingToDo)
{
    tMOXBaseBitmap source(10, 10, 32), grey(10, 10, 8), twin(40, 40, 32);
    FillRandom(source, 29);
    FillRandom(twin, 30);
    const tMOXRect all{0, 0, 40, 40};
    const tMOXPointD points[3] = {{2, 2}, {22, 2}, {2, 22}};
    // An empty Error means that the call returns Result without throwing. In either case the
    // target must keep sharing its pixels with twin. The cases also fix the order of the checks,
    // since some of them combine a wrong depth with nothing to draw.
    const struct
    {
        const char* Name;
        std::function<bool(tMOXBaseBitmap& t)> Run;
        std::string Error;
        bool Result;
    } cases[] = {
            {"affine source at -1",
             [&](auto& t) {
                 return t.OperateAffine(source, {-1, 0, 5, 5}, points, bltCopy, 255, all, false,
                                        stNearest);
             },
             Outside(), false},
            {"stretch source at -1",
             [&](auto& t) {
                 return t.OperateStretch(all, {0, 0, 20, 20}, source, {-1, 0, 5, 5}, bltCopy, 255,
                                         false, stNearest);
             },
             Outside(), false},
            {"resampled source at -1",
             [&](auto& t) {
                 // With stCubic and a destination inside the clip the call takes the resampler's
                 // path, which has to refuse a bad source rectangle in the same way.
                 return t.OperateStretch(all, {0, 0, 20, 20}, source, {-1, 0, 5, 5}, bltCopy, 255,
                                         false, stCubic);
             },
             Outside(), false},
            {"resampled source past the right",
             [&](auto& t) {
                 return t.OperateStretch(all, {0, 0, 20, 20}, source, {5, 0, 11, 5}, bltCopy, 255,
                                         false, stLinear);
             },
             Outside(), false},
            {"stretch from 8 bits",
             [&](auto& t) {
                 return t.OperateStretch(all, {0, 0, 20, 20}, grey, {0, 0, 5, 5}, bltCopy, 255,
                                         false, stLinear);
             },
             For8BPP(), false},
            {"affine from 8 bits",
             [&](auto& t) {
                 return t.OperateAffine(grey, {0, 0, 5, 5}, points, bltAlpha, 255, all, false,
                                        stNearest);
             },
             For8BPP(), false},
            {"zero width",
             [&](auto& t) {
                 // The source has 8 bits, but an empty destination returns false before the depth
                 // is looked at.
                 return t.OperateStretch(all, {3, 0, 3, 20}, grey, {0, 0, 5, 5}, bltCopy, 255,
                                         false, stNearest);
             },
             "", false},
            {"8 bits outside the clip",
             [&](auto& t) {
                 // The clip lies wholly beyond the 40 columns of the target, so it is empty after
                 // cutting. That returns true, and comes before the depth check.
                 return t.OperateAffine(grey, {0, 0, 5, 5}, points, bltAlpha, 255, {50, 0, 60, 10},
                                        false, stNearest);
             },
             "", true},
            {"wholly left of the clip",
             [&](auto& t) {
                 // Unlike the case above, this clip is valid and just missed by the picture, which
                 // ends near column 22. The result is false.
                 return t.OperateAffine(source, {0, 0, 5, 5}, points, bltCopy, 255, {30, 0, 40, 40},
                                        false, stFastLinear);
             },
             "", false},
            {"empty source",
             [&](auto& t) {
                 // Columns 4 to 4 hold no pixels. An empty source rectangle counts as done, with
                 // the result true.
                 return t.OperateAffine(source, {4, 4, 4, 9}, points, bltCopy, 255, all, false,
                                        stNearest);
             },
             "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        tMOXBaseBitmap target(twin);
        // Starting from the opposite value makes the comparison fail if the call leaves result
        // unset.
        bool result = !c.Result;
        EXPECT_EQ(ErrorOf([&] { result = c.Run(target); }), c.Error);
        if (c.Error.empty()) {
            EXPECT_EQ(result, c.Result);
        }
        EXPECT_TRUE(Shared(target, twin));
    }
    // Here the target has 8 bits and the source 32; the target's depth must be refused too.
    tMOXBaseBitmap grey32(40, 40, 8);
    EXPECT_EQ(ErrorOf([&] {
                  grey32.OperateStretch(all, {0, 0, 20, 20}, source, {0, 0, 5, 5}, bltCopy, 255,
                                        false, stNearest);
              }),
              For8BPP());
}

TEST(tBitmapGeometryTest, OutsideAndDegeneratePoints)
{
    tMOXBaseBitmap source(10, 10, 32), twin(40, 40, 32);
    FillRandom(source, 31);
    FillRandom(twin, 32);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // The points range from shapes without area to values that do not fit 16.16 arithmetic. In the
    // last case 1e-5 of a pixel is 0.66 of a fixed-point unit, so the slope vanishes when
    // truncated to 16.16. In the one before it, two corners end up a single unit apart.
    const struct
    {
        const char* Name;
        tMOXPointD Points[3];
    } cases[] = {
            {"wholly left", {{-30, 2}, {-20, 2}, {-30, 12}}},
            {"coincident", {{5, 5}, {5, 5}, {5, 5}}},
            {"two coincident", {{5, 5}, {25, 5}, {5, 5}}},
            {"collinear", {{1, 1}, {21, 21}, {11, 11}}},
            {"collinear, fractions", {{1.3, 1.7}, {21.9, 22.3}, {11.6, 12}}},
            {"flat", {{1, 7}, {30, 7}, {40, 7}}},
            {"not a number", {{nan, 1}, {20, 1}, {1, 20}}},
            {"infinite", {{1, 1}, {inf, 1}, {1, 20}}},
            {"minus infinity", {{1, 1}, {20, 1}, {1, -inf}}},
            {"huge", {{1, 1}, {1e300, 1}, {1, 20}}},
            {"beyond 2^22", {{1, 1}, {4194305, 1}, {1, 20}}},
            {"almost collinear, far", {{-4e6, -4e6}, {4e6, 4e6}, {-4e6, -3999999.99999}}},
            {"a hair of a slope", {{0, 0}, {4e6, 1e-5}, {0, 1e-5}}},
    };
    for (const auto& c : cases) {
        for (zel_int type : {stNearest, stFastLinear}) {
            SCOPED_TRACE(std::string(c.Name) + " type " + std::to_string(type));
            tMOXBaseBitmap target(twin);
            // The marker of -1 shows below whether the call wrote to the rectangle.
            tMOXRect updated{-1, -1, -1, -1};
            const bool drew = target.OperateAffine(source, {0, 0, 10, 10}, c.Points, bltCopy, 255,
                                                   {0, 0, 40, 40}, false, type, false, 0, &updated);
            // Apart from the first four cases, the test does not settle whether such points draw.
            // It asks that a call returning false has changed neither the pixels nor the
            // rectangle.
            if (!drew) {
                EXPECT_TRUE(Shared(target, twin));
                EXPECT_EQ(updated.left, -1);
            }
            // With clear, the whole clip where nothing was drawn.
            tMOXBaseBitmap cleared(twin);
            // Clearing does not depend on the points: the result is true and the rectangle is the
            // clip, even for points that are not numbers.
            EXPECT_TRUE(cleared.OperateAffine(source, {0, 0, 10, 10}, c.Points, bltCopy, 255,
                                              {2, 3, 30, 35}, true, type, true, 0x11223344,
                                              &updated));
            EXPECT_EQ(updated.left, 2);
            EXPECT_EQ(updated.bottom, 35);
            if (!drew) {
                for (zel_int y = 0; y < 40; ++y)
                    for (zel_int x = 0; x < 40; ++x) {
                        const bool in = x >= 2 && x < 30 && y >= 3 && y < 35;
                        const zel_uint32 before = twin.GetPixel(x, y);
                        // The clear is held, so 0x223344 replaces the colour and the top byte
                        // stays; the 0x11 of the clear value must not appear.
                        ASSERT_EQ(cleared.GetPixel(x, y),
                                  in ? (before & 0xFF000000) | 0x223344 : before)
                                << x << "," << y;
                    }
            }
        }
    }
    // The first four cannot be drawn at all.
    for (int i = 0; i < 4; ++i) {
        tMOXBaseBitmap target(twin);
        EXPECT_FALSE(target.OperateAffine(source, {0, 0, 10, 10}, cases[i].Points, bltCopy, 255,
                                          {0, 0, 40, 40}, false, stNearest))
                << cases[i].Name;
    }
    // A matrix of no size, or of a value that is not a number.
    tMOXBaseBitmap target(twin);
    // A matrix of zeros maps the whole source onto the point (5, 5), so there is no area to draw.
    EXPECT_FALSE(target.OperateAffine(source, {0, 0, 10, 10}, tMOXAffineMatrix{0, 0, 0, 0, 5, 5},
                                      bltCopy, 255, {0, 0, 40, 40}, false, stNearest));
    EXPECT_FALSE(target.OperateAffine(source, {0, 0, 10, 10}, tMOXAffineMatrix{1, 0, 0, nan, 5, 5},
                                      bltCopy, 255, {0, 0, 40, 40}, false, stNearest));
    EXPECT_TRUE(Shared(target, twin));
}

TEST(tBitmapGeometryTest, MatrixFormMapsTheSourcePixels)
{
    // (u, v) from the source rectangle's top-left pixel goes to
    // (a u + c v + tx, b u + d v + ty).
    tMOXBaseBitmap source(16, 16, 32);
    FillRandom(source, 33);
    // The rectangle does not start at the source's origin, so a mapping counted from the bitmap's
    // corner instead of the rectangle's would fail.
    const tMOXRect rect{2, 3, 14, 11};
    const struct
    {
        const char* Name;
        tMOXAffineMatrix Matrix;
        std::function<bool(zel_int u, zel_int v, zel_int& x, zel_int& y)> To;
    } cases[] = {
            {"moved",
             {1, 0, 0, 1, 5, 7},
             [](zel_int u, zel_int v, zel_int& x, zel_int& y) {
                 x = u + 5;
                 y = v + 7;
                 return true;
             }},
            {"axes exchanged",
             {0, 1, 1, 0, 20, 4},
             [](zel_int u, zel_int v, zel_int& x, zel_int& y) {
                 // Source offset (3, 1) goes to x = 1 + 20 = 21 and y = 3 + 4 = 7.
                 x = v + 20;
                 y = u + 4;
                 return true;
             }},
            {"doubled and turned back",
             {-2, 0, 0, 2, 30, 1},
             [](zel_int u, zel_int v, zel_int& x, zel_int& y) {
                 // u from 0 to 11 gives x from 30 down to 8. Doubling covers two columns for each
                 // source pixel, and the test checks the one whose centre the matrix hits exactly.
                 x = 30 - 2 * u;
                 y = 1 + 2 * v;
                 return true;
             }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        tMOXBaseBitmap target(40, 30, 32);
        FillRandom(target, 34);
        EXPECT_TRUE(target.OperateAffine(source, rect, c.Matrix, bltCopy, 255, {0, 0, 40, 30},
                                         false, stNearest));
        for (zel_int v = 0; v < rect.GetHeight(); ++v)
            for (zel_int u = 0; u < rect.GetWidth(); ++u) {
                zel_int x, y;
                // Each mapping here stays inside the 40 x 30 target, so its return value needs no
                // check.
                c.To(u, v, x, y);
                ASSERT_EQ(target.GetPixel(x, y), source.GetPixel(rect.left + u, rect.top + v))
                        << u << "," << v;
            }
    }
}

TEST(tBitmapGeometryTest, BandsGiveTheSameBytesAtAnyThreadCount)
{
    // 200 x 100 target pixels: above every method's cost x 13/59 x 1000.
    struct tOp
    {
        std::string Name;
        std::function<void(tMOXBaseBitmap& t, const tMOXBaseBitmap& s)> Run;
    };
    // The operations are collected first and then run as a whole for each thread count, so that
    // position i means the same operation in each round.
    std::vector<tOp> ops;
    const tMOXRect all{0, 0, 200, 100};
    const tTurn turn = Turn(30, 100, 50, 60, 40, 2.2);
    for (zel_int m = 0; m < kMOXBltMethodCount; ++m)
        for (zel_int opacity : {255, 77})
            for (bool hold : {false, true})
                for (zel_int type : {zel_int(stNearest), stFastLinear | stRefNoClip}) {
                    const std::string name = std::to_string(m) + " " + std::to_string(opacity) +
                                             (hold ? " held " : " ") + std::to_string(type);
                    // The lambdas copy what they use, because they run after the loop variables
                    // are gone.
                    ops.push_back({"stretch " + name, [=](auto& t, auto& s) {
                                       // The destination reaches beyond the target at the left and
                                       // right, so the bands also work with clipped spans.
                                       t.OperateStretch(all, {-3, 2, 230, 97}, s, {5, 5, 70, 60}, m,
                                                        opacity, hold, type);
                                   }});
                    ops.push_back({"turned " + name, [=](auto& t, auto& s) {
                                       // Clearing goes along with opacity 77, so the bands are
                                       // tested with and without it.
                                       t.OperateAffine(s, {5, 5, 65, 45}, turn.Points, m, opacity,
                                                       {3, 1, 197, 99}, hold, type, opacity == 77,
                                                       0x40506070);
                                   }});
                }
    // Source and target are the same bitmap here. A band must not see pixels that another band has
    // already drawn, or the result would depend on the number of threads.
    ops.push_back({"turned onto itself", [=](auto& t, auto&) {
                       t.OperateAffine(t, {5, 5, 65, 45}, turn.Points, bltCopy, 255, all, false,
                                       stFastLinear);
                   }});
    std::vector<zel_uint64> first;
    // 1 has to come first: that round stores the digests which the later ones are compared with.
    for (zel_int threads : {1, 2, 3, 8}) {
        // Lives for one round of the loop, so the thread count applies to all operations of that
        // round.
        tThreads count(threads);
        for (size_t i = 0; i < ops.size(); ++i) {
            SCOPED_TRACE(ops[i].Name + " at " + std::to_string(threads) + " threads");
            // New bitmaps from the same seeds for each operation, so no result depends on the one
            // before it.
            tMOXBaseBitmap target(200, 100, 32), source(80, 70, 32);
            FillRandom(target, 35);
            FillRandom(source, 36);
            ops[i].Run(target, source);
            if (threads == 1)
                first.push_back(Digest(target));
            else
                EXPECT_EQ(Digest(target), first[i]);
        }
    }
}

} // namespace
