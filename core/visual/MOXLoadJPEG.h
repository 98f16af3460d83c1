// The JPEG reader of ".jpeg", ".jpg" and ".jif", on libjpeg. Rows come as
// 32-bit opaque pixels (mode 0; grey files give grey pixels) or grey bytes
// (mode 2); palette indices (mode 1) are refused. "-jpegdec" picks the
// decoder's precision. A file cut short decodes to its end as if it ended
// there; an empty file, a damaged one and files in other colour spaces (CMYK,
// YCCK) raise MOXJPEGLoadError with "error code : " and the library's code.

#pragma once

#include "core/visual/MOXImageReader.h"

namespace MOX {

void MOXLoadJPEG(void* formatdata, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                 tMOXGraphicScanLineCallback scanlinecallback,
                 tMOXGraphicMetaInfoPushCallback metainfopushcallback, ZEL::tZELBinaryStream* src,
                 zel_int keyidx, tMOXGraphicLoadMode mode);

} // namespace MOX
