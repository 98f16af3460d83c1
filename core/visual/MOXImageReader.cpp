/*
 * Holds the one process-wide override record and tests image sizes against the bitmap limits and
 * that record's pixel limit.
 */
#include "core/visual/MOXImageReader.h"

#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/visual/MOXBitmapMemory.h"

#include <utility>

namespace MOX {

namespace {

tMOXImageLoadOverrides LoadOverrides;

} // namespace

void MOXCheckImageSize(zel_int64 width, zel_int64 height, zel_int bpp)
{
    if (width <= 0 || height <= 0)
        MOXThrowExceptionMessage(MOXImageLoadError, u"Invalid image size.");
    // Rows count as padded to 16 bytes: a width of 101 takes 112 bytes at 8 bits and 104 x 4 = 416
    // otherwise.
    const zel_int64 pitch =
            bpp == 8 ? ((width + 15) & ~zel_int64(15)) : ((width + 3) & ~zel_int64(3)) * 4;
    // The sides are tested first, so the products are formed only for sides within
    // MOXMaxBitmapSide.
    if (width > MOXMaxBitmapSide || height > MOXMaxBitmapSide ||
        pitch * height > MOXMaxBitmapBlock ||
        (LoadOverrides.PixelLimit > 0 && width * height > LoadOverrides.PixelLimit))
        MOXThrowExceptionMessage(MOXImageLoadError, u"Too large image");
}

tMOXImageLoadOverrides MOXExchangeOverrides(tMOXImageLoadOverrides overrides)
{
    return std::exchange(LoadOverrides, overrides);
}

void MOXGetOverrides(tMOXImageLoadOverrides& record)
{
    record = LoadOverrides;
}

} // namespace MOX
