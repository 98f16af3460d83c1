// The reader of the engine's own lossless format QIM, for ".qim", ".qim5"
// and ".qim6": a bare version 5 or 6 image, or a wrapper that holds one
// followed by chunks, whose "tags" chunk becomes meta pairs. QIM images load
// only as 32-bit pixels (mode 0).
//
// Version 5 stores each channel of a band of rows LZSS-compressed or raw;
// version 6 codes 8 x 8 blocks with a filter each and adaptive Golomb codes
// (pixel/MOXQIM.h). File data reaches the decoders only through their
// bounded forms, and every size the file states is checked against the
// stream and the buffers before anything is allocated or decoded: a file
// that does not fit raises MOXQIMLoadError with an English text, a file cut
// short the stream's read error.

#pragma once

#include "core/visual/MOXImageReader.h"

namespace MOX {

// The reader (tMOXImageReader).
void MOXLoadQIM(void* formatdata, void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                tMOXGraphicScanLineCallback scanlinecallback,
                tMOXGraphicMetaInfoPushCallback metainfopushcallback, ZEL::tZELBinaryStream* src,
                zel_int keyidx, tMOXGraphicLoadMode mode);

// A bare image from the stream's position: its magic picks the version.
void MOXLoadQIMInner(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                     tMOXGraphicScanLineCallback scanlinecallback, ZEL::tZELBinaryStream* src,
                     tMOXGraphicLoadMode mode);

// The two versions, from the byte after their magic.
void MOXLoadQIM5(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                 tMOXGraphicScanLineCallback scanlinecallback, ZEL::tZELBinaryStream* src,
                 tMOXGraphicLoadMode mode);
void MOXLoadQIM6(void* callbackdata, tMOXGraphicSizeCallback sizecallback,
                 tMOXGraphicScanLineCallback scanlinecallback, ZEL::tZELBinaryStream* src,
                 tMOXGraphicLoadMode mode);

} // namespace MOX
