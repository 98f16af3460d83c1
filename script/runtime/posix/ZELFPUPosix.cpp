#include "script/runtime/ZELFPU.h"

#include <cfenv>

namespace ZEL {

namespace {

struct tFPUWords
{
    std::fenv_t Saved;
    std::fenv_t Masked;

    tFPUWords()
    {
        std::fegetenv(&Saved);
#if defined(__GLIBC__)
        fedisableexcept(FE_ALL_EXCEPT);
#endif
        std::fegetenv(&Masked);
    }
};

} // namespace

void ZELMaskFPUExceptions()
{
    // Computed by the first call, once for the process.
    static const tFPUWords words;
    std::fesetenv(&words.Masked);
}

} // namespace ZEL
