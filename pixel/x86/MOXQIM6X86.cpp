// The Golomb decoders of the x86 versions: a bit scan finds each one bit,
// the field masks come from MOXQIM6LowBitMasks, zero runs are one counted
// store. Plain code: it runs on every processor.

#include "pixel/MOXQIMKernels.h"
#include "pixel/x86/MOXDecodeX86.h"

namespace MOX {

void MOXQIM6DecodeGolombValuesForFirst_x86(zel_int8* band, zel_int count, zel_uint8* stream)
{
    (void)MOXDecodeGolomb<tMOXBitScan, tMOXNoPrefetch, false, tMOXWordStore>(band, count, stream,
                                                                             0);
}

void MOXQIM6DecodeGolombValues_x86(zel_int8* channel, zel_int count, zel_uint8* stream)
{
    (void)MOXDecodeGolomb<tMOXBitScan, tMOXNoPrefetch, false, tMOXByteStore>(channel, count, stream,
                                                                             0);
}

tMOXQIMStatus MOXQIM6DecodeGolombValuesForFirstBounded_x86(zel_int8* band, zel_int count,
                                                           const zel_uint8* stream, size_t size)
{
    return MOXDecodeGolomb<tMOXBitScan, tMOXNoPrefetch, true, tMOXWordStore>(band, count, stream,
                                                                             size);
}

tMOXQIMStatus MOXQIM6DecodeGolombValuesBounded_x86(zel_int8* channel, zel_int count,
                                                   const zel_uint8* stream, size_t size)
{
    return MOXDecodeGolomb<tMOXBitScan, tMOXNoPrefetch, true, tMOXByteStore>(channel, count, stream,
                                                                             size);
}

} // namespace MOX
