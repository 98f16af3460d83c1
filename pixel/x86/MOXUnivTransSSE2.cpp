// The universal transition of the MMX arithmetic, with SSE2, and its table.

#include "pixel/x86/MOXBlendModesX86.h"
#include "pixel/x86/MOXUnivTransKernels.h"

namespace MOX {

MOX_DEFINE_UNIV_TRANS_X86(tMOXBlendVector128, sse2)

void MOXInitUnivTransBlendTable_mmx(zel_uint32* table, zel_int phase, zel_int vague)
{
    // 64 bits: phase and vague come from scripts unchecked.
    const zel_int64 lo = zel_int64(phase) - vague, hi = zel_int64(phase) + vague;
    for (zel_int r = 0; r < 256; ++r) {
        zel_uint16 entry;
        if (r < lo) {
            entry = 0;
        } else if (r >= hi) {
            entry = 0x7F80;
        } else {
            // Here lo <= r < hi, so vague > 0.
            const zel_int64 w = (r - lo) * 255 / vague;
            entry = zel_uint16((w < 0 ? 0 : w > 255 ? 255 : w) * 128);
        }
        std::memcpy(reinterpret_cast<char*>(table) + 2 * r, &entry, 2);
    }
}

} // namespace MOX
