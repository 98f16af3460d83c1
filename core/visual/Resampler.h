// The image resampler: scales a rectangle of one 32-bit bitmap into a
// rectangle of another with a separable filter, in floating point, writing
// every pixel of the destination rectangle. It serves the better stretch
// qualities of the bitmap's stretched blend (a plain copy at full opacity
// that leaves nothing of the destination); the fast ones go through the
// stretched row routines of the pixel library.
//
// Filter 1 is the tent of support 1, filter 2 the quadratic B-spline of
// support 1.5. Rows are filtered first (for a block of destination columns,
// along every source row into a temporary block), then columns. Destination
// pixel
// i is centred on source position i / scale, with no half-pixel shift; taps
// outside the source mirror about pixel 0 on the left (-1 reads 1) and about
// the outer edge on the right (n reads n - 1). All four bytes of a pixel are
// filtered alike, alpha included (not premultiplied); a tap line of one
// value gives exactly that value.

#pragma once

#include "core/visual/MOXRect.h"
#include "core/visual/MOXScanLines.h"
#include "pixel/MOXResample.h"

namespace MOX {

// Raises MOXInternalError (this module, line 465) for a filter other than 1
// or 2, before anything else; MOXSrcRectOutOfBitmap for a source rectangle
// that is empty or leaves its bitmap; MOXInsufficientMemory when the lists
// and the temporary column cannot be had, before any pixel is written. An
// empty destination rectangle writes nothing; one that leaves its bitmap is
// the caller's fault (the stretched blend clips it to the bitmap first).
// Source and destination may share pixels: the source rectangle is then
// read from a copy.
void MOXResampleImage(iMOXScanLines& dest, const tMOXRect& destRect, iMOXScanLines& src,
                      const tMOXRect& srcRect, zel_int filter);

// The same with a given version of the inner loop (MOXResample.h); the
// versions give the same bytes. MOXResampleImage takes the one in use.
void MOXResampleImageWith(iMOXScanLines& dest, const tMOXRect& destRect, iMOXScanLines& src,
                          const tMOXRect& srcRect, zel_int filter, tMOXResampleLines lines);

} // namespace MOX
