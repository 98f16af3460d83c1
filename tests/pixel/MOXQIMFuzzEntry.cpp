// The entry of one QIM fuzz target; MOX_QIM_FUZZ_TARGET names its function.

#include "tests/pixel/MOXQIMFuzzers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return MOXTest::MOX_QIM_FUZZ_TARGET(data, size);
}
