// A writer of XP3 archives, outside the product (the engine only reads them):
// the tests, the benchmarks and the fuzzer's seeds make their archives with
// it, and mox_xp3pack packs project folders with it. Besides whole archives
// it makes the single pieces of the format (chunks, "info", "segm" entries,
// index blocks), so that tests can put together damaged archives byte by
// byte. Only the standard library and zlib.
//
// Layout of Build(): the prefix, the mark, the first index offset, the
// segments' bytes in member order, then the index blocks one after another.
// Every offset is counted from the mark (the base).

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MOXTools {

class tMOXXP3Builder
{
public:
    struct tMember
    {
        std::u16string Name;
        std::string Bytes;
        // Unpacked sizes of the segments, adding up to the bytes; empty: one
        // segment of all the bytes.
        std::vector<uint64_t> Segments;
        // Per segment (missing entries take Compress).
        std::vector<bool> CompressedSegments;
        bool Compress = false;
        // The sub-chunks of "File" in this order; any other name becomes a
        // chunk of 4 filler bytes.
        std::vector<std::string> ChunkOrder{"info", "segm", "adlr"};
        // The size "info" states instead of the real one.
        std::optional<uint64_t> InfoSize;
    };

    // The 11 bytes that begin an archive.
    static std::string Mark();

    // Members go into the current index block; a raw chunk too, between them.
    void AddMember(tMember member);
    void AddRawChunk(std::string_view name, std::string_view data);
    // Later members go into a new index block, chained behind the current one.
    void NextBlock();
    // 0 stored, 1 zlib.
    void SetIndexEncoding(int encoding) { IndexEncoding = encoding; }
    // Bytes before the archive, such as an executable; padded with zeros to a
    // multiple of 16 when align is set.
    void SetPrefix(std::string_view prefix, bool align = true);

    std::string Build() const;

    // The pieces, little-endian.
    static std::string U16(uint16_t v);
    static std::string U32(uint32_t v);
    static std::string U64(uint64_t v);
    static std::string Chunk(std::string_view name, std::string_view data);
    static std::string Info(uint64_t unpacked, uint64_t archived, std::u16string_view name,
                            uint32_t flags = 0);
    static std::string Segment(uint32_t flags, uint64_t start, uint64_t unpacked,
                               uint64_t archived);
    // A block of index data: flags, the sizes, the data as stored, and the
    // next block's offset when there is one.
    static std::string IndexBlock(int encoding, std::string_view data,
                                  std::optional<uint64_t> next = std::nullopt);
    static std::string Deflate(std::string_view bytes, int level = 6);
    static uint32_t Adler32(std::string_view bytes);
    // UTF-8 to UTF-16 (for names given as narrow text).
    static std::u16string Utf16(std::string_view utf8);

private:
    struct tItem
    {
        bool IsMember;
        tMember Member;
        std::string RawName, RawData;
    };

    std::vector<std::vector<tItem>> Blocks{1};
    int IndexEncoding = 1;
    std::string Prefix;
};

} // namespace MOXTools
