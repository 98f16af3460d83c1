#include "script/runtime/ZELFPU.h"

#include <cfenv>

namespace ZEL {

void ZELMaskFPUExceptions()
{
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

} // namespace ZEL
