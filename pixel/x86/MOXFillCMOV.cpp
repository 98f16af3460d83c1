// The colour key of the CMOV version: only the key's low 24 bits take part,
// and the choice of alpha is a conditional move, no branch. Plain code: the
// i686 build's baseline already has conditional moves.

#include "pixel/MOXPixelMath.h"
#include "pixel/x86/MOXPixelX86.h"

namespace MOX {

void MOXMakeAlphaFromKey_cmov(zel_uint32* dest, zel_int len, zel_uint32 key)
{
    const zel_uint32 k = key & kMOXColorMask;
    for (zel_int i = 0; i < len; ++i) {
        const zel_uint32 c = dest[i] & kMOXColorMask;
        const zel_uint32 alpha = c == k ? 0 : kMOXAlphaMask;
        dest[i] = c | alpha;
    }
}

} // namespace MOX
