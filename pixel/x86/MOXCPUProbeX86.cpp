// The processor itself, as the detection's probe sees it. The x87 probe and
// the division test need instructions that have no intrinsic; everything
// else goes through the compiler's builtins.

#include "pixel/MOXCPU.h"

#include <cpuid.h>
#include <x86intrin.h>

namespace MOX {

namespace {

class tMOXX86Probe final : public iMOXCPUProbe
{
public:
    // Not inlined, so that no x87 value of a caller can be live across the
    // FNINIT, which empties the register stack.
    __attribute__((noinline)) void ReadFPUWords(zel_uint16& status, zel_uint16& control) override
    {
        zel_uint16 saved, s, c;
        __asm__ volatile("fnstcw %0" : "=m"(saved));
        __asm__ volatile("fninit\n\t"
                         "fnstsw %0\n\t"
                         "fnstcw %1"
                         : "=m"(s), "=m"(c)
                         :
                         : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
        // The caller's precision, rounding and exception masks come back.
        __asm__ volatile("fldcw %0" : : "m"(saved));
        status = s;
        control = c;
    }

    bool CanSetIDFlag() override
    {
        constexpr unsigned kID = 0x00200000;
#if defined(__x86_64__)
        const unsigned long long flags = __builtin_ia32_readeflags_u64();
        __builtin_ia32_writeeflags_u64(flags | kID);
        const bool set = (__builtin_ia32_readeflags_u64() & kID) != 0;
        __builtin_ia32_writeeflags_u64(flags);
#else
        const unsigned flags = __builtin_ia32_readeflags_u32();
        __builtin_ia32_writeeflags_u32(flags | kID);
        const bool set = (__builtin_ia32_readeflags_u32() & kID) != 0;
        __builtin_ia32_writeeflags_u32(flags);
#endif
        return set;
    }

    zel_uint8 DivisionFlags() override
    {
        // SAHF with AH = 0 clears SF, ZF, AF, PF and CF; LAHF reads them back
        // with the always-set bit 1.
        zel_uint16 ax;
        __asm__ volatile("xorw %%ax, %%ax\n\t"
                         "sahf\n\t"
                         "movw $5, %%ax\n\t"
                         "divb %%cl\n\t"
                         "lahf"
                         : "=&a"(ax)
                         : "c"(2)
                         : "cc");
        return static_cast<zel_uint8>(ax >> 8);
    }

    tMOXCPUIDResult CPUID(zel_uint32 leaf, zel_uint32 subleaf) override
    {
        unsigned a, b, c, d;
        __cpuid_count(leaf, subleaf, a, b, c, d);
        return {a, b, c, d};
    }

    zel_uint64 ReadTimeStampCounter() override
    {
        return __rdtsc();
    }

    __attribute__((target("xsave"))) zel_uint64 ReadXCR0() override
    {
        return _xgetbv(0);
    }
};

} // namespace

iMOXCPUProbe& MOXHardwareCPUProbe()
{
    static tMOXX86Probe probe;
    return probe;
}

} // namespace MOX
