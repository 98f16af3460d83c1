/*
 * Collects members and raw chunks in memory, grouped by index block, and turns them into one byte
 * string when Build() is called. Adding something only queues it; offsets, checksums and
 * compression are worked out in Build(), which leaves the queue as it was, so a second call gives
 * the same bytes. The static helpers nest: the integer writers feed the chunk and segment writers,
 * whose output becomes the data of an index block. Settings such as the prefix and the index
 * encoding may therefore come before or after the members.
 */
#include "tools/xp3pack/MOXXP3Builder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace MOXTools {

std::string tMOXXP3Builder::Mark()
{
    return std::string("XP3\r\n \n\x1a\x8b\x67\x01", 11);
}

void tMOXXP3Builder::AddMember(tMember member)
{
    // Blocks starts with one empty block, so back() is valid before any NextBlock().
    Blocks.back().push_back({true, std::move(member), {}, {}});
}

void tMOXXP3Builder::AddRawChunk(std::string_view name, std::string_view data)
{
    // Raw data lands in the index only; Build() writes no segment bytes for it.
    Blocks.back().push_back({false, {}, std::string(name), std::string(data)});
}

void tMOXXP3Builder::NextBlock()
{
    Blocks.emplace_back();
}

void tMOXXP3Builder::SetPrefix(std::string_view prefix, bool align)
{
    Prefix = prefix;
    // 5 bytes grow to 16, while 16 bytes or an empty prefix stay as they are.
    if (align)
        while (Prefix.size() % 16)
            Prefix += '\0';
}

std::string tMOXXP3Builder::U16(uint16_t v)
{
    // Low byte first: 0x1234 gives 34 12. The wider writers build on this order.
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string tMOXXP3Builder::U32(uint32_t v)
{
    return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
}

std::string tMOXXP3Builder::U64(uint64_t v)
{
    return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}

std::string tMOXXP3Builder::Chunk(std::string_view name, std::string_view data)
{
    // The name field is exactly four bytes: a longer name is cut, a shorter one filled with
    // spaces. With the 8-byte size the header takes 12 bytes.
    std::string chunk(name.substr(0, 4));
    chunk.resize(4, ' ');
    return chunk + U64(data.size()) + std::string(data);
}

std::string tMOXXP3Builder::Info(uint64_t unpacked, uint64_t archived, std::u16string_view name,
                                 uint32_t flags)
{
    // The length counts UTF-16 units, so a surrogate pair counts as two.
    std::string info =
            U32(flags) + U64(unpacked) + U64(archived) + U16(static_cast<uint16_t>(name.size()));
    for (char16_t c : name)
        info += U16(c);
    return info;
}

std::string tMOXXP3Builder::Segment(uint32_t flags, uint64_t start, uint64_t unpacked,
                                    uint64_t archived)
{
    return U32(flags) + U64(start) + U64(unpacked) + U64(archived);
}

std::string tMOXXP3Builder::IndexBlock(int encoding, std::string_view data,
                                       std::optional<uint64_t> next)
{
    // The low three bits hold the encoding and the top bit announces a next offset at the end:
    // zlib with a successor gives 0x81.
    std::string block(1, static_cast<char>((encoding & 7) | (next ? 0x80 : 0)));
    if (encoding == 1) {
        const std::string packed = Deflate(data);
        block += U64(packed.size()) + U64(data.size()) + packed;
    } else {
        block += U64(data.size()) + std::string(data);
    }
    if (next) block += U64(*next);
    return block;
}

std::string tMOXXP3Builder::Deflate(std::string_view bytes, int level)
{
    // compressBound gives the worst case; compress2 then overwrites size with the real length, to
    // which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

uint32_t tMOXXP3Builder::Adler32(std::string_view bytes)
{
    // The inner call yields the checksum's starting value, 1, which is also the result for empty
    // input.
    return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0),
                                         reinterpret_cast<const Bytef*>(bytes.data()),
                                         static_cast<uInt>(bytes.size())));
}

std::u16string tMOXXP3Builder::Utf16(std::string_view utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits: E3 81 82
        // starts with 3 and becomes 0x3042. A sequence cut off by the end of the text ends the
        // loop with the bits read so far.
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        uint32_t c = extra ? b & (0x3F >> extra) : b;
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        if (c >= 0x10000) {
            // Above the 16-bit range a pair is needed: 0x1F600 leaves 0xF600, giving D83D DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string tMOXXP3Builder::Build() const
{
    std::string out = Prefix;
    const uint64_t base = out.size();
    // The zero holds the place of the first index offset, unknown until the segments are written.
    out += Mark() + U64(0);

    // The segments' bytes first, noting each member's chunks on the way.
    std::vector<std::string> indexData;
    for (const std::vector<tItem>& block : Blocks) {
        std::string data;
        for (const tItem& item : block) {
            if (!item.IsMember) {
                data += Chunk(item.RawName, item.RawData);
                continue;
            }
            const tMember& m = item.Member;
            std::vector<uint64_t> sizes = m.Segments;
            // An empty member still gets one segment, of size 0.
            if (sizes.empty()) sizes.push_back(m.Bytes.size());
            std::string segm;
            uint64_t at = 0, archivedTotal = 0;
            for (size_t s = 0; s < sizes.size(); ++s) {
                const bool compressed =
                        s < m.CompressedSegments.size() ? m.CompressedSegments[s] : m.Compress;
                // The clamp keeps substr from throwing when the sizes run past the bytes: 10 bytes
                // with sizes 6 and 6 give pieces of 6 and 4, and a further segment is empty.
                const std::string_view piece = std::string_view(m.Bytes).substr(
                        std::min<uint64_t>(at, m.Bytes.size()), sizes[s]);
                at += sizes[s];
                const std::string stored = compressed ? Deflate(piece) : std::string(piece);
                // Must run before the bytes are appended, since the current end of the output is
                // the segment's start.
                segm += Segment(compressed ? 1 : 0, out.size() - base, piece.size(), stored.size());
                archivedTotal += stored.size();
                out += stored;
            }
            std::string file;
            // Comes after the segment loop because "info" needs the finished archived total. A
            // name left out of the order leaves its chunk out.
            for (const std::string& name : m.ChunkOrder) {
                if (name == "info")
                    file += Chunk("info",
                                  Info(m.InfoSize.value_or(m.Bytes.size()), archivedTotal, m.Name));
                else if (name == "segm")
                    file += Chunk("segm", segm);
                else if (name == "adlr")
                    file += Chunk("adlr", U32(Adler32(m.Bytes)));
                else
                    file += Chunk(name, "\0\0\0\0");
            }
            data += Chunk("File", file);
        }
        indexData.push_back(std::move(data));
    }

    // Then the index blocks, each pointing at the next.
    const std::string first = U64(out.size() - base);
    // Overwrites the placeholder right behind the 11-byte mark; the length stays 8, so offsets
    // already noted remain true.
    out.replace(base + 11, 8, first);
    for (size_t b = 0; b < indexData.size(); ++b) {
        const bool last = b + 1 == indexData.size();
        const uint64_t here = out.size() - base;
        // A trial build with a dummy offset measures the block; the offset field has a fixed
        // width, so the real block is as long. A stored block of 100 data bytes takes 1 + 8 + 100
        // + 8 = 117, so at 500 it points to 617.
        const size_t length = IndexBlock(IndexEncoding, indexData[b],
                                         last ? std::nullopt : std::optional<uint64_t>(0))
                                      .size();
        out += IndexBlock(IndexEncoding, indexData[b],
                          last ? std::nullopt : std::optional<uint64_t>(here + length));
    }
    return out;
}

} // namespace MOXTools
