// libFuzzer target: the text reader over any bytes. Text files come from
// game folders, archives and save data; whatever they hold, opening either
// raises the engine's error or gives a reader whose reads stay within what
// they were asked for.
//
// The input: one byte whose low four bits give the length of the mode string
// and whose high four bits the number of reads; the mode string (a byte below
// 0x80 is that character, others stand for 0x3000 plus the byte); a
// little-endian 16-bit count per read (0xFFFF asks for the largest count);
// then the bytes of the file, which a media in memory serves.

#include "core/base/MOXStorageMedia.h"
#include "core/base/MOXTextStream.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

MOXTest::tMOXMemoryMedia& Media()
{
    static MOXTest::tMOXMemoryMedia* media = MOXTest::tMOXMemoryMedia::Create(u"mem");
    return *media;
}

void Check(bool condition)
{
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t modeLength = data[0] & 0x0F;
    const size_t reads = data[0] >> 4;
    size_t at = 1;
    std::u16string mode;
    for (; at < size && mode.size() < modeLength; ++at)
        if (data[at]) mode += static_cast<char16_t>(data[at] < 0x80 ? data[at] : 0x3000 + data[at]);
    std::vector<zel_uint> counts;
    for (; at + 1 < size && counts.size() < reads; at += 2) {
        const zel_uint count = data[at] | (data[at + 1] << 8);
        counts.push_back(count == 0xFFFF ? ~zel_uint(0) : count);
    }
    Media().Put(u"f/t.txt", std::string(reinterpret_cast<const char*>(data + at), size - at));

    const ZEL::tZELString name(u"f/t.txt");
    ZEL::iZELTextReadStream* reader = nullptr;
    try {
        reader = MOX::MOXCreateTextReadStream(Media().Open(name, MOX::MOX_BS_READ), name,
                                              ZEL::tZELString(mode.c_str()));
    } catch (const ZEL::eZEL&) {
        return 0;
    }
    for (zel_uint count : counts) {
        ZEL::tZELString text(u"old");
        zel_uint n = 0;
        try {
            n = reader->Read(text, count);
        } catch (const ZEL::eZEL&) {
            break;
        }
        // A read never moves further than asked, and a zero unit only
        // shortens the string.
        Check(count == 0 || n <= count);
        Check(static_cast<zel_uint>(text.GetLen()) <= n);
        Check(n != 0 || text.IsEmpty());
    }
    reader->Destruct();
    return 0;
}
