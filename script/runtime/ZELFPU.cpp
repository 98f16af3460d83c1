#include "script/runtime/ZELFPU.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cstdint>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#else
#include <cfenv>
#endif

namespace ZEL {

namespace {

#if defined(__i386__) || defined(__x86_64__)
// On x86 the words are loaded directly: the C run time's environment calls
// (fesetenv) cost far more, and real division masks before every operation.

// The x87 control word; its low six bits mask the six exceptions. The run
// time's own reset (_fpreset) loads a word that masks them too.
constexpr std::uint16_t kX87ExceptionMasks = 0x3F;

#if defined(__x86_64__)
// The SSE control and status register, where the 64-bit program computes:
// bits 7-12 mask the six exceptions, bits 0-5 are the sticky status flags,
// which a load keeps as they stand.
constexpr unsigned kSSEExceptionMasks = 0x1F80;
constexpr unsigned kSSEStatusFlags = 0x3F;
#endif

struct tFPUWords
{
    std::uint16_t SavedX87;
    std::uint16_t MaskedX87;
#if defined(__x86_64__)
    unsigned SavedSSE;
    unsigned MaskedSSE;
#endif

    tFPUWords()
    {
        __asm__ volatile("fnstcw %0" : "=m"(SavedX87));
        MaskedX87 = SavedX87 | kX87ExceptionMasks;
#if defined(__x86_64__)
        // The x87 unit still computes long double there.
        SavedSSE = _mm_getcsr();
        MaskedSSE = (SavedSSE | kSSEExceptionMasks) & ~kSSEStatusFlags;
#endif
    }

    void Load() const
    {
        __asm__ volatile("fldcw %0" : : "m"(MaskedX87));
#if defined(__x86_64__)
        _mm_setcsr((_mm_getcsr() & kSSEStatusFlags) | MaskedSSE);
#endif
    }
};

#else

struct tFPUWords
{
    std::fenv_t Masked;

    tFPUWords()
    {
#if defined(__GLIBC__)
        fedisableexcept(FE_ALL_EXCEPT);
#endif
        std::fegetenv(&Masked);
    }

    void Load() const
    {
        std::fesetenv(&Masked);
    }
};
#endif

} // namespace

void ZELMaskFPUExceptions()
{
    // Computed by the first call, once for the process.
    static const tFPUWords words;
    words.Load();
}

} // namespace ZEL
