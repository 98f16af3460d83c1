// Processors other than x86: no detection. The probe reports no
// floating-point unit, so the detected word is 0 and only the portable pixel
// routines run.

#include "pixel/MOXCPU.h"

namespace MOX {

namespace {

class tMOXNoProbe final : public iMOXCPUProbe
{
public:
    void ReadFPUWords(zel_uint16& status, zel_uint16& control) override
    {
        status = 0xFF;
        control = 0;
    }
    bool CanSetIDFlag() override { return false; }
    zel_uint8 DivisionFlags() override { return 0; }
    tMOXCPUIDResult CPUID(zel_uint32, zel_uint32) override { return {0, 0, 0, 0}; }
    zel_uint64 ReadTimeStampCounter() override { return 0; }
    zel_uint64 ReadXCR0() override { return 0; }
};

} // namespace

iMOXCPUProbe& MOXHardwareCPUProbe()
{
    static tMOXNoProbe probe;
    return probe;
}

} // namespace MOX
