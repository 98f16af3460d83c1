// The order in which the processor versions of the fills visit a row: single
// pixels until the destination address is a multiple of 64, then 64-byte
// blocks (16 pixels, aligned) while more than 15 pixels remain, then single
// pixels. A destination that is not 4-byte aligned never reaches a boundary
// and is filled pixel by pixel. Internal linkage: see MOXAlphaBlendKernels.h.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <cstdint>

namespace MOX {
namespace {

template <class tSingle, class tBlock>
void MOXFillInBlocks(zel_uint32* dest, zel_int len, const tSingle& single, const tBlock& block)
{
    for (; len > 0 && (reinterpret_cast<std::uintptr_t>(dest) & 63) != 0; --len, ++dest)
        *dest = single(*dest);
    for (; len > 15; len -= 16, dest += 16)
        block(dest);
    for (; len > 0; --len, ++dest)
        *dest = single(*dest);
}

} // namespace
} // namespace MOX
