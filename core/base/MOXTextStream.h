// Text files: scripts, scenarios, message maps and the arrays and dictionaries
// that scripts save. The reader recognises the forms by their first bytes, in
// this order (after the start offset of the mode string, 0 by default):
//
//   FF FE                 UTF-16LE code units to the end of the storage
//   FE FE 00 FF FE        scrambled form 0: UTF-16LE units that step 0 turns
//                         into the text (read only)
//   FE FE 01 FF FE        scrambled form 1: units that step 1 turns into the
//                         text; step 1 undoes itself, so the writer applies it
//   FE FE 02 FF FE        compressed form: u64 compressed size, u64
//                         uncompressed size (little-endian), then a zlib
//                         stream of the compressed size that inflates to the
//                         uncompressed size in bytes of UTF-16LE units
//   anything else         narrow text in the system's ANSI code page, a
//                         UTF-8 byte-order mark included
//
// Scrambling only hides text from a casual look; it protects nothing. Its
// constants are this engine's own, so scrambled files written with other
// constants do not read back.
//
// The UTF-16LE and scrambled forms are read from the storage at every call;
// the compressed and narrow forms are loaded whole when the reader opens. A
// zero code unit ends the string that a read returns, while the position
// moves past the units after it.
//
// Mode strings: only the first of each letter counts.
//   "o" and decimal digits (at most 255): the byte offset where the text
//       starts; for a writer, the storage is updated in place from there and
//       the bytes after what is written stay.
//   "c": the writer's scrambled form 1; a digit right after it picks the form
//       by number instead (1 or 2).
//   "z": the writer's compressed form; a digit right after it is the zlib
//       level. "z" decides the form when "c" is there too.

#pragma once

#include "script/runtime/ZELBinaryStream.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELTextStream.h"

#include <memory>

namespace MOX {

// ----- the format's parts

// Step 0 turns a stored unit of form 0 into text; step 1 goes both ways.
[[nodiscard]] zel_char MOXTextScrambleStep0(zel_char unit);
[[nodiscard]] zel_char MOXTextScrambleStep1(zel_char unit);

// A mode string's letters, each as its first occurrence gives it.
struct tMOXTextMode
{
    bool HasOffset = false;
    // Saturated at the largest value when the digits say more.
    zel_uint64 Offset = 0;
    bool HasScramble = false;
    zel_int ScrambleDigit = -1; // the digit right after "c", or -1
    bool HasCompress = false;
    zel_int LevelDigit = -1; // the digit right after "z", or -1
};
[[nodiscard]] tMOXTextMode MOXParseTextMode(const ZEL::tZELString& modestr);

// What a writer makes of its mode string.
struct tMOXTextWriteMode
{
    zel_int ScrambleMode = -1;     // -1 plain UTF-16LE, 1 scrambled form 1, 2 compressed
    zel_int CompressionLevel = -1; // the zlib level; -1 for zlib's default
    bool HasOffset = false;        // update in place from Offset
    zel_uint64 Offset = 0;
};
// Raises MOXUnsupportedModeString for a form other than 1 or 2 after "c".
[[nodiscard]] tMOXTextWriteMode MOXParseTextWriteMode(const ZEL::tZELString& modestr);

// ----- the reader

// Logged (important) before the narrow-text conversion error: the storage,
// the line of the first character the code page cannot convert, and how to
// save a text the program reads.
inline constexpr const zel_char* kMOXNarrowTextHint =
        u"(注意) テキストファイル %1 の %2 行目に現在のコードページで解釈できない文字があります。"
        u"UTF-8 などで保存されたテキストは読めません。UTF-16LE (バイトオーダーマーク付き) か "
        u"Shift-JIS で保存してください";

class tMOXTextReadStream final : public ZEL::iZELTextReadStream
{
public:
    // Takes over the stream, which it deletes also when it raises; the name
    // is the storage name its messages show. Raises MOXUnsupportedCipherMode
    // for a form it does not know or a compressed text that does not inflate
    // to its size, ZELSeekError for an offset past the end, ZELReadError for
    // a short read, and the narrow-text conversion error.
    tMOXTextReadStream(ZEL::tZELBinaryStream* stream, const ZEL::tZELString& name,
                       const ZEL::tZELString& modestr);

    // At most count units (0: all that is left; more than is left counts as
    // all); answers the units the position moved, 0 at the end.
    zel_uint Read(ZEL::tZELString& target, zel_uint count) override;
    void Destruct() override;

private:
    ~tMOXTextReadStream() = default;

    void LoadCompressed(const ZEL::tZELString& name);
    void LoadNarrow(zel_uint64 start, const ZEL::tZELString& name);
    zel_uint ReadDirectly(ZEL::tZELString& target, zel_uint count);

    std::unique_ptr<ZEL::tZELBinaryStream> Stream;
    bool ReadsDirectly = false;
    zel_int ScrambleMode = -1;
    // Direct reading: the storage's size and the position in it.
    zel_uint64 Size = 0;
    zel_uint64 Position = 0;
    // Buffered reading: the whole text, the next unit and the units after it.
    ZEL::tZELString Text;
    zel_uint TextCursor = 0;
    zel_uint TextRemaining = 0;
};

// ----- the writer

class tMOXTextWriteStream final : public ZEL::iZELTextWriteStream
{
public:
    // Takes over the stream, which it deletes also when it raises, and
    // writes the head of the form. Raises MOXCompressionFailed when zlib
    // cannot be set up.
    tMOXTextWriteStream(ZEL::tZELBinaryStream* stream, const tMOXTextWriteMode& mode);

    void Write(const ZEL::tZELString& text) override;
    // Finishes the compressed form and fills in its sizes, then frees
    // everything, closing the storage; an error of the finishing step
    // passes to the caller after that. A destructor could not raise it.
    void Destruct() override;

    // zlib's output goes to the storage in blocks of this size.
    static constexpr zel_uint OutputBlockSize = 1048576;

private:
    struct tDeflater;

    ~tMOXTextWriteStream();

    void WriteBytes(const void* bytes, zel_uint size);
    void WriteOutputBlock();
    void Finish();
    [[noreturn]] void FailCompression();

    std::unique_ptr<ZEL::tZELBinaryStream> Stream;
    zel_int ScrambleMode;
    zel_int CompressionLevel;
    std::unique_ptr<tDeflater> Deflater;
    std::unique_ptr<zel_uint8[]> OutputBlock;
    zel_uint64 SizeFieldPosition = 0;
    // zlib counts in 32 bits on Windows; texts may be longer.
    zel_uint64 TotalIn = 0;
    zel_uint64 TotalOut = 0;
    bool CompressionFailed = false;
};

// ----- opening

// Over a stream already open (taken over, also when they raise).
[[nodiscard]] ZEL::iZELTextReadStream* MOXCreateTextReadStream(ZEL::tZELBinaryStream* stream,
                                                               const ZEL::tZELString& name,
                                                               const ZEL::tZELString& modestr);
[[nodiscard]] ZEL::iZELTextWriteStream* MOXCreateTextWriteStream(ZEL::tZELBinaryStream* stream,
                                                                 const tMOXTextWriteMode& mode);

// By storage name, through MOXCreateStream: the reader opens for reading, the
// writer for writing (a new, empty storage) or, with "o", for updating in
// place. They raise what opening raises and what the streams above raise;
// the engine's two text-stream hooks point here, and plug-ins get both.
[[nodiscard]] ZEL::iZELTextReadStream* MOXCreateTextStreamForRead(const ZEL::tZELString& name,
                                                                  const ZEL::tZELString& modestr);
[[nodiscard]] ZEL::iZELTextWriteStream* MOXCreateTextStreamForWrite(const ZEL::tZELString& name,
                                                                    const ZEL::tZELString& modestr);

} // namespace MOX
