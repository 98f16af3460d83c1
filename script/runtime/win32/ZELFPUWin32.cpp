#include "script/runtime/ZELFPU.h"

#include <float.h>

namespace ZEL {

void ZELMaskFPUExceptions()
{
    // The x87 word and, in 64-bit code, the SSE control register alike.
    _controlfp(_MCW_EM, _MCW_EM);
}

} // namespace ZEL
