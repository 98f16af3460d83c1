// The PNG reader of ".png", on libpng. Rows come as 32-bit blue-green-red-
// alpha pixels (mode 0), palette indices (mode 1, palette and grey files of
// at most 8 bits) or grey bytes (mode 2); 16-bit samples are cut to 8. The
// chunks oFFs, pHYs and vpAg become meta pairs. Every failure, a damaged
// file included, is MOXPNGLoadError with the library's text, or the stream's
// read error for a file cut short.

#pragma once

#include "core/visual/MOXImageReader.h"

namespace MOX {

void MOXLoadPNG(void* formatdata, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                tMOXGraphicScanLineCallback scanlinecallback,
                tMOXGraphicMetaInfoPushCallback metainfopushcallback, ZEL::tZELBinaryStream* src,
                zel_int keyidx, tMOXGraphicLoadMode mode);

} // namespace MOX
