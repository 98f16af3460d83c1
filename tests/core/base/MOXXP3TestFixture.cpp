/*
 * Puts the XP3 reader's global state back after each test and makes the tests' input: member
 * descriptions, hand-built archives and repeatable byte patterns.
 */
#include "tests/core/base/MOXXP3TestFixture.h"

#include "core/base/MOXXP3ArchiveStream.h"
#include "core/msg/MOXThrowers.h"
#include "tests/core/MOXTestSupport.h"

namespace MOXTest {

using namespace MOX;

void tXP3Test::TearDown()
{
    MOXSetXP3ArchiveExtractionFilter(nullptr);
    MOXSegmentCacheLimit = 1048576;
    tStorageTest::TearDown();
    MOXFlushArchiveFileStreams();
    MOXClearSegmentCache();
}

tXP3Member Member(std::u16string_view name, std::string bytes, bool compress,
                  std::vector<uint64_t> segments)
{
    tXP3Member m;
    m.Name = name;
    m.Bytes = std::move(bytes);
    m.Compress = compress;
    m.Segments = std::move(segments);
    return m;
}

std::string Raw(std::string_view indexData, std::string_view body)
{
    // The header takes 19 bytes, the mark and an 8-byte index offset, so the index starts right
    // after the body: with a body of 100 bytes, at 119.
    return tXP3Builder::Mark() + tXP3Builder::U64(19 + body.size()) + std::string(body) +
           tXP3Builder::IndexBlock(0, indexData);
}

std::string Pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    zel_uint32 x = 2463534242u + static_cast<zel_uint32>(seed) * 7919u;
    for (size_t i = 0; i < size; ++i) {
        // The xorshift state moves on once every 16 bytes, and shifting it by i % 16 gives each
        // byte between other bits. Values run from 0 to 10, and the same size and seed always give
        // the same bytes.
        if (i % 16 == 0) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
        }
        // Runs of a few values: zlib packs them, and every position differs
        // from its neighbours often enough to catch a misplaced byte.
        bytes[i] = static_cast<char>((x >> (i % 16)) % 7 + i % 5);
    }
    return bytes;
}

MOX::tMOXXP3Archive* Open(std::u16string_view name)
{
    return static_cast<tMOXXP3Archive*>(MOXOpenXP3Archive(Z(name)));
}

std::string Formatted(const zel_char* text, const ZEL::tZELString& p1)
{
    return U8(MOXFormatMessage(text, p1));
}

std::string Text(const zel_char* text)
{
    return U8(ZEL::tZELString(text));
}

} // namespace MOXTest
