// libFuzzer target: the object hash map's log processing over any bytes. The
// log reaches the receiving process from outside, so whatever it holds must
// end in the report or a clear error, never a crash or a huge allocation.

#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELObjectHashMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class tBytes : public ZEL::tZELBinaryStream
{
public:
    tBytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    zel_uint64 Seek(zel_int64, zel_int) override { return Position; }
    zel_uint Read(void* buffer, zel_uint size) override
    {
        const size_t n = std::min<size_t>(size, Size - Position);
        if (n) std::memcpy(buffer, Data + Position, n);
        Position += n;
        return static_cast<zel_uint>(n);
    }
    zel_uint Write(const void*, zel_uint) override { return 0; }
    zel_uint64 GetSize() override { return Size; }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Position = 0;
};

class tDiscard : public ZEL::iZELConsoleOutput
{
public:
    void Write(const zel_char*) override {}
    void WriteLine(const zel_char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tBytes log(data, size);
    tDiscard out;
    (void)ZEL::ZELObjectMapProcessLog(&log, &out);
    return 0;
}
