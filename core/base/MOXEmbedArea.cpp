/*
 * Finds a marked area near the start of an executable and reads one of the NUL-separated texts
 * stored in it. MOXFindEmbedArea returns the marker's offset; MOXReadEmbedAreaString opens the
 * file again, seeks past the marker, reads a four-byte length and then the texts, and picks one by
 * index. File errors raise, while an index without a text gives an empty string.
 */
#include "core/base/MOXEmbedArea.h"

#include "core/base/MOXFile.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace MOX {

using ZEL::tZELString;

std::string MOXEmbedAreaMarker()
{
    std::string marker = " OPT_EMBED_AREA_";
    // The first letter is set separately, so the literal above cannot itself match in a search of
    // this program's image.
    marker[0] = 'X';
    return marker;
}

size_t MOXFindEmbedAreaMarker(const char* data, size_t size, size_t room)
{
    const std::string marker = MOXEmbedAreaMarker();
    // The bytes that must remain from a match onwards; at least the marker's length, which keeps
    // memcmp inside the data.
    room = std::max(room, kMOXEmbedAreaMarkerLength);
    // Only multiples of 16 are tried. Testing size >= room first keeps size - room from wrapping.
    // With size 64 and room 32, at takes 0, 16 and 32.
    for (size_t at = 0; size >= room && at <= size - room; at += 16)
        if (data[at] == 'X' &&
            std::memcmp(data + at, marker.data(), kMOXEmbedAreaMarkerLength) == 0)
            return at;
    return std::string::npos;
}

std::string MOXEmbedAreaText(const char* texts, size_t size, int index)
{
    if (size == 0) return {};
    size_t start = 0;
    // Each pass skips one text and its NUL. In the five bytes "a\0bc\0", index 1 starts at 2 and
    // ends at 4, giving "bc"; index 2 starts at 5, the size, and gives an empty string.
    for (int i = 0; i < index; ++i) {
        if (start == size) return {};
        const void* nul = std::memchr(texts + start, 0, size - start);
        if (!nul) return {};
        start = static_cast<size_t>(static_cast<const char*>(nul) - texts) + 1;
    }
    if (start == size) return {};
    const void* nul = std::memchr(texts + start, 0, size - start);
    // A last text without a NUL runs to the end of the area.
    const size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - texts) : size;
    return std::string(texts + start, end - start);
}

namespace {

void ReadExactly(tMOXFile& file, char* buffer, size_t count)
{
    // One Read may deliver less than asked, so the loop goes on until the count is reached; zero
    // bytes before that raises.
    for (size_t done = 0; done < count;) {
        const size_t n = file.Read(buffer + done, count - done);
        if (n == 0) MOXThrowExceptionMessage(MOXReadError);
        done += n;
    }
}

void OpenForReading(tMOXFile& file, const tZELString& exePath)
{
    if (!file.Open(exePath, tMOXFile::fmRead))
        MOXThrowExceptionMessage(MOXCannotOpenStorage, exePath);
}

} // namespace

zel_uint64 MOXFindEmbedArea(const tZELString& exePath)
{
    tMOXFile file;
    OpenForReading(file, exePath);
    const zel_int64 size = file.GetSize();
    if (size < 0) MOXThrowExceptionMessage(MOXReadError);
    std::vector<char> window(static_cast<size_t>(
            std::min<zel_uint64>(static_cast<zel_uint64>(size), kMOXEmbedAreaDialogWindow)));
    ReadExactly(file, window.data(), window.size());
    const size_t at =
            MOXFindEmbedAreaMarker(window.data(), window.size(), kMOXEmbedAreaMarkerLength);
    if (at == std::string::npos) {
        const std::string marker = MOXEmbedAreaMarker();
        ZEL::ZELThrowError(tZELString(std::u16string(marker.begin(), marker.end()).c_str()) +
                           u" not found in executable.");
    }
    return at;
}

tZELString MOXReadEmbedAreaString(const tZELString& exePath, int index)
{
    const zel_uint64 offset = MOXFindEmbedArea(exePath);
    tMOXFile file;
    OpenForReading(file, exePath);
    const zel_int64 size = file.GetSize();
    if (size < 0) MOXThrowExceptionMessage(MOXReadError);
    if (!file.Seek(offset + kMOXEmbedAreaMarkerLength)) MOXThrowExceptionMessage(MOXSeekError);
    unsigned char length[4];
    ReadExactly(file, reinterpret_cast<char*>(length), sizeof length);
    // Little-endian whatever the host's byte order: bytes 10 01 00 00 (hex) give 0x110, or 272.
    const zel_uint64 count = zel_uint64(length[0]) | zel_uint64(length[1]) << 8 |
                             zel_uint64(length[2]) << 16 | zel_uint64(length[3]) << 24;
    const zel_uint64 rest = static_cast<zel_uint64>(size) - offset - kMOXEmbedAreaTextOffset;
    if (count > rest) ZEL::ZELThrowError(u"埋め込みオプション領域の大きさが不正です");
    std::vector<char> texts(static_cast<size_t>(count));
    ReadExactly(file, texts.data(), texts.size());
    const std::string text = MOXEmbedAreaText(texts.data(), texts.size(), index);
    return tZELString(text.c_str());
}

} // namespace MOX
