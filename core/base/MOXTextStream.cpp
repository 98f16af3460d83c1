#include "core/base/MOXTextStream.h"

#include "core/base/MOXInflateLimit.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXStorageOpen.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessages.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>

namespace MOX {

using namespace ZEL;

// The stored units are read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(zel_char) == 2);

namespace {

// ----- the format's constants

constexpr zel_uint8 kUtf16Mark[2] = {0xFF, 0xFE};
constexpr zel_uint8 kScrambledMark[2] = {0xFE, 0xFE};
constexpr zel_int kFormCompressed = 2;
constexpr zel_int kLastReadableForm = 2;

// Step 0: units above the threshold are mixed with their masked bits moved up
// (onto bits the mask leaves alone) and with a constant.
constexpr zel_char kStep0Threshold = 0x001F;
constexpr zel_char kStep0Mask = 0x003C;
constexpr int kStep0Shift = 6;
constexpr zel_char kStep0Xor = 0x2A5D;
// Step 1 swaps the two bit pairs of every nibble, so that it undoes itself.
constexpr zel_char kStep1Mask = 0x3333;
constexpr int kStep1Shift = 2;

// The sizes of the compressed form are below 2^32.
constexpr zel_uint64 kSizeLimit = zel_uint64(1) << 32;
// "o" takes at most this many digits.
constexpr int kMaxOffsetDigits = 255;
// Scrambled text is written in pieces of this many units.
constexpr zel_uint kScrambleChunk = 16384;

bool IsDigit(zel_char c)
{
    return c >= u'0' && c <= u'9';
}

// The units before the first zero unit among the first count (count when
// there is none). Four units at a time: a word holds a zero unit exactly when
// taking one from every lane borrows into the top bit of a lane whose unit
// lacks it.
zel_uint CountToZeroUnit(const zel_char* text, zel_uint count)
{
    constexpr zel_uint64 kOnes = 0x0001000100010001;
    constexpr zel_uint64 kHighs = 0x8000800080008000;
    const auto hasZero = [](zel_uint64 w) { return ((w - kOnes) & ~w & kHighs) != 0; };
    zel_uint i = 0;
    for (; count - i >= 16; i += 16) {
        zel_uint64 w[4];
        std::memcpy(w, text + i, sizeof w);
        if (hasZero(w[0]) || hasZero(w[1]) || hasZero(w[2]) || hasZero(w[3])) break;
    }
    while (i < count && text[i])
        ++i;
    return i;
}

[[noreturn]] void ThrowUnsupportedForm(const tZELString& name)
{
    MOXThrowExceptionMessage(MOXUnsupportedCipherMode, name);
}

} // namespace

// ----- the format's parts

zel_char MOXTextScrambleStep0(zel_char unit)
{
    if (unit <= kStep0Threshold) return unit;
    return static_cast<zel_char>(unit ^ ((unit & kStep0Mask) << kStep0Shift) ^ kStep0Xor);
}

zel_char MOXTextScrambleStep1(zel_char unit)
{
    return static_cast<zel_char>(((unit & kStep1Mask) << kStep1Shift) |
                                 ((unit >> kStep1Shift) & kStep1Mask));
}

tMOXTextMode MOXParseTextMode(const tZELString& modestr)
{
    tMOXTextMode mode;
    const zel_char* p = modestr.c_str();
    // The digit right after a letter, or -1.
    const auto digitAfter = [](const zel_char* at) { return IsDigit(*at) ? *at - u'0' : -1; };
    for (; *p; ++p) {
        switch (*p) {
        case u'c':
            if (mode.HasScramble) break;
            mode.HasScramble = true;
            mode.ScrambleDigit = digitAfter(p + 1);
            break;
        case u'z':
            if (mode.HasCompress) break;
            mode.HasCompress = true;
            mode.LevelDigit = digitAfter(p + 1);
            break;
        case u'o': {
            if (mode.HasOffset) break;
            mode.HasOffset = true;
            // Decimal, whatever zeros lead; a value past 64 bits saturates
            // and so lies past the end of any storage.
            constexpr zel_uint64 kMax = std::numeric_limits<zel_uint64>::max();
            zel_uint64 value = 0;
            for (int n = 0; n < kMaxOffsetDigits && IsDigit(p[1]); ++n, ++p) {
                const zel_uint64 digit = static_cast<zel_uint64>(p[1] - u'0');
                value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
            }
            mode.Offset = value;
            break;
        }
        default: break;
        }
    }
    return mode;
}

tMOXTextWriteMode MOXParseTextWriteMode(const tZELString& modestr)
{
    const tMOXTextMode mode = MOXParseTextMode(modestr);
    tMOXTextWriteMode out;
    if (mode.HasScramble) out.ScrambleMode = mode.ScrambleDigit >= 0 ? mode.ScrambleDigit : 1;
    if (mode.HasCompress) {
        out.ScrambleMode = kFormCompressed;
        out.CompressionLevel = mode.LevelDigit;
    }
    if (out.ScrambleMode != -1 && out.ScrambleMode != 1 && out.ScrambleMode != kFormCompressed)
        MOXThrowExceptionMessage(MOXUnsupportedModeString, u"unsupported cipher mode");
    out.HasOffset = mode.HasOffset;
    out.Offset = mode.Offset;
    return out;
}

// ----- the reader

tMOXTextReadStream::tMOXTextReadStream(tZELBinaryStream* stream, const tZELString& name,
                                       const tZELString& modestr)
    : Stream(stream)
{
    const tMOXTextMode mode = MOXParseTextMode(modestr);
    Size = Stream->GetSize();
    zel_uint64 start = 0;
    if (mode.HasOffset) {
        // Many streams seek past their end without complaint; nothing lies
        // there to read, and the narrow form's size would go negative.
        if (mode.Offset > Size) ZELThrowError(ZELSeekError);
        Stream->SetPosition(mode.Offset);
        start = mode.Offset;
    }

    zel_uint8 mark[2] = {0, 0};
    (void)Stream->Read(mark, sizeof mark);
    if (std::memcmp(mark, kUtf16Mark, sizeof mark) == 0) {
        ReadsDirectly = true;
    } else if (std::memcmp(mark, kScrambledMark, sizeof mark) == 0) {
        zel_uint8 form = 0;
        if (Stream->Read(&form, 1) != 1 || form > kLastReadableForm) ThrowUnsupportedForm(name);
        ScrambleMode = form;
        ReadsDirectly = form != kFormCompressed;
        mark[0] = mark[1] = 0;
        (void)Stream->Read(mark, sizeof mark);
        if (std::memcmp(mark, kUtf16Mark, sizeof mark) != 0) ThrowUnsupportedForm(name);
        if (!ReadsDirectly) LoadCompressed(name);
    } else {
        LoadNarrow(start, name);
    }
    if (ReadsDirectly) Position = Stream->GetPosition();
}

void tMOXTextReadStream::LoadCompressed(const tZELString& name)
{
    const zel_uint64 packed = Stream->ReadInt64LE();
    const zel_uint64 unpacked = Stream->ReadInt64LE();
    if (packed >= kSizeLimit || unpacked >= kSizeLimit) ThrowUnsupportedForm(name);
    if (unpacked > packed * kMOXMaxInflateRatio) ThrowUnsupportedForm(name);
    // Bytes that are not there make a short read; nothing is allocated for them.
    const zel_uint64 position = Stream->GetPosition();
    if (position > Size || packed > Size - position) ZELThrowError(ZELReadError);

    std::unique_ptr<zel_uint8[]> packedBytes(new (std::nothrow) zel_uint8[packed ? packed : 1]);
    if (!packedBytes) ThrowUnsupportedForm(name);
    Stream->ReadExact(packedBytes.get(), static_cast<zel_uint>(packed));

    const zel_uint64 units = unpacked / 2;
    if (units > ZELMaxStringLength) ThrowUnsupportedForm(name);
    // An odd last byte lands on the terminator's place and is dropped.
    zel_char spare[2] = {0, 0};
    zel_char* out = spare;
    if (units) {
        try {
            out = Text.AllocBuffer(static_cast<zel_uint>(units));
        } catch (const eZEL&) {
            ThrowUnsupportedForm(name);
        }
    }
    uLongf outBytes = static_cast<uLongf>(unpacked);
    const int result = uncompress(reinterpret_cast<Bytef*>(out), &outBytes, packedBytes.get(),
                                  static_cast<uLong>(packed));
    if (result != Z_OK || outBytes != unpacked) ThrowUnsupportedForm(name);
    out[units] = 0;
    TextRemaining = static_cast<zel_uint>(units);
}

namespace {

// The line (from 1) of a narrow text that holds the first character the
// code page cannot convert; no code page uses the byte LF inside a
// character, so each line converts alone.
zel_int FirstUnreadableLine(const zel_nchar* text)
{
    zel_int line = 1;
    std::string part;
    for (const zel_nchar* p = text;; ++line) {
        const zel_nchar* end = std::strchr(p, '\n');
        part.assign(p, end ? end : p + std::strlen(p));
        if (ZEL_mbstowcs(nullptr, part.c_str(), 0) < 0 || !end) return line;
        p = end + 1;
    }
}

} // namespace

void tMOXTextReadStream::LoadNarrow(zel_uint64 start, const tZELString& name)
{
    Stream->SetPosition(start);
    const zel_uint64 bytes = Size - start;
    if (bytes == 0) return;
    // Every byte gives at most one code unit, and a string holds at most
    // this many.
    if (bytes > ZELMaxStringLength) ZELThrowVariantError(ZELStringAllocError);
    const auto length = static_cast<zel_uint>(bytes);
    std::unique_ptr<zel_nchar[]> narrow(new zel_nchar[length + 1]);
    Stream->ReadExact(narrow.get(), length);
    narrow[length] = 0;

    // No code page turns one byte into more than one UTF-16 unit, so the
    // text converts in one pass into room of that many units.
    zel_char* out = Text.AllocBuffer(length);
    const zel_int converted = ZEL_mbstowcs(out, narrow.get(), static_cast<zel_int>(length + 1));
    if (converted < 0) {
        MOXAddImportantLog(MOXFormatMessage(kMOXNarrowTextHint, name,
                                            tZELString(FirstUnreadableLine(narrow.get()))));
        MOXThrowExceptionMessage(ZELNarrowToWideConversionError);
    }
    out[converted] = 0;
    Text.FixLen();
    TextRemaining = static_cast<zel_uint>(converted);
}

zel_uint tMOXTextReadStream::Read(tZELString& target, zel_uint count)
{
    if (ReadsDirectly) return ReadDirectly(target, count);

    if (count == 0 || count > TextRemaining) count = TextRemaining;
    if (count == 0) {
        target.Clear();
        return 0;
    }
    const zel_char* from = Text.c_str() + TextCursor;
    const zel_uint kept = CountToZeroUnit(from, count);
    if (kept == static_cast<zel_uint>(Text.GetLen()))
        target = Text; // the whole text at once: shared, not copied
    else
        target = tZELString(from, static_cast<int>(kept));
    TextCursor += count;
    TextRemaining -= count;
    return count;
}

zel_uint tMOXTextReadStream::ReadDirectly(tZELString& target, zel_uint count)
{
    // An odd last byte still counts: it is read and dropped.
    const zel_uint64 left = Position < Size ? Size - Position : 0;
    const zel_uint64 unitsLeft = left / 2 + left % 2;
    const zel_uint64 want = count == 0 ? unitsLeft : std::min<zel_uint64>(count, unitsLeft);
    if (want == 0) {
        target.Clear();
        return 0;
    }
    if (want > ZELMaxStringLength) ZELThrowVariantError(ZELStringAllocError);

    zel_char* out = target.AllocBuffer(static_cast<zel_uint>(want));
    const zel_uint got = Stream->Read(out, static_cast<zel_uint>(want * 2));
    Position += got;
    const zel_uint units = std::min<zel_uint>(got, static_cast<zel_uint>(want * 2)) / 2;
    if (ScrambleMode == 0) {
        for (zel_uint i = 0; i < units; ++i)
            out[i] = MOXTextScrambleStep0(out[i]);
    } else if (ScrambleMode == 1) {
        for (zel_uint i = 0; i < units; ++i)
            out[i] = MOXTextScrambleStep1(out[i]);
    }
    out[units] = 0;
    target.FixLen();
    return units;
}

void tMOXTextReadStream::Destruct()
{
    delete this;
}

// ----- the writer

struct tMOXTextWriteStream::tDeflater
{
    tDeflater() = default;
    tDeflater(const tDeflater&) = delete;
    tDeflater& operator=(const tDeflater&) = delete;
    ~tDeflater()
    {
        if (Ready) (void)deflateEnd(&Z);
    }

    z_stream Z{};
    bool Ready = false;
};

tMOXTextWriteStream::tMOXTextWriteStream(tZELBinaryStream* stream, const tMOXTextWriteMode& mode)
    : Stream(stream), ScrambleMode(mode.ScrambleMode), CompressionLevel(mode.CompressionLevel)
{
    if (mode.HasOffset) Stream->SetPosition(mode.Offset);
    if (ScrambleMode != -1) {
        const zel_uint8 head[3] = {kScrambledMark[0], kScrambledMark[1],
                                   static_cast<zel_uint8>(ScrambleMode)};
        Stream->WriteExact(head, sizeof head);
    }
    Stream->WriteExact(kUtf16Mark, sizeof kUtf16Mark);
    if (ScrambleMode != kFormCompressed) return;

    Deflater = std::make_unique<tDeflater>();
    // The linked zlib's own macro passes its own version and record size.
    if (deflateInit(&Deflater->Z, CompressionLevel) != Z_OK) FailCompression();
    Deflater->Ready = true;
    OutputBlock.reset(new zel_uint8[OutputBlockSize]);
    Deflater->Z.next_out = OutputBlock.get();
    Deflater->Z.avail_out = OutputBlockSize;
    SizeFieldPosition = Stream->GetPosition();
    const zel_uint8 sizes[16] = {};
    Stream->WriteExact(sizes, sizeof sizes);
}

tMOXTextWriteStream::~tMOXTextWriteStream() = default;

void tMOXTextWriteStream::FailCompression()
{
    CompressionFailed = true;
    MOXThrowExceptionMessage(MOXCompressionFailed);
}

void tMOXTextWriteStream::Write(const tZELString& text)
{
    const auto length = static_cast<zel_uint>(text.GetLen());
    const zel_char* units = text.c_str();
    if (ScrambleMode != 1) {
        WriteBytes(units, length * 2);
        return;
    }
    // Every unit is scrambled, those after a zero unit too, so that the
    // reader gets them back.
    zel_char piece[kScrambleChunk];
    for (zel_uint done = 0; done < length;) {
        const zel_uint n = std::min(kScrambleChunk, length - done);
        for (zel_uint i = 0; i < n; ++i)
            piece[i] = MOXTextScrambleStep1(units[done + i]);
        WriteBytes(piece, n * 2);
        done += n;
    }
}

void tMOXTextWriteStream::WriteBytes(const void* bytes, zel_uint size)
{
    if (size == 0) return;
    if (ScrambleMode != kFormCompressed) {
        Stream->WriteExact(bytes, size);
        return;
    }
    z_stream& z = Deflater->Z;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    z.avail_in = size;
    while (z.avail_in) {
        if (z.avail_out == 0) WriteOutputBlock();
        if (deflate(&z, Z_NO_FLUSH) != Z_OK) FailCompression();
    }
    TotalIn += size;
    if (z.avail_out == 0) WriteOutputBlock();
}

void tMOXTextWriteStream::WriteOutputBlock()
{
    z_stream& z = Deflater->Z;
    const zel_uint used = OutputBlockSize - z.avail_out;
    if (used) Stream->WriteExact(OutputBlock.get(), used);
    TotalOut += used;
    z.next_out = OutputBlock.get();
    z.avail_out = OutputBlockSize;
}

void tMOXTextWriteStream::Finish()
{
    if (ScrambleMode != kFormCompressed || CompressionFailed) return;
    z_stream& z = Deflater->Z;
    for (;;) {
        const int result = deflate(&z, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END) FailCompression();
        WriteOutputBlock();
        if (result == Z_STREAM_END) break;
    }
    Stream->SetPosition(SizeFieldPosition);
    zel_uint8 sizes[16];
    for (int i = 0; i < 8; ++i) {
        sizes[i] = static_cast<zel_uint8>(TotalOut >> (8 * i));
        sizes[8 + i] = static_cast<zel_uint8>(TotalIn >> (8 * i));
    }
    Stream->WriteExact(sizes, sizeof sizes);
}

void tMOXTextWriteStream::Destruct()
{
    std::exception_ptr error;
    try {
        Finish();
    } catch (...) {
        error = std::current_exception();
    }
    delete this;
    if (error) std::rethrow_exception(error);
}

// ----- opening

iZELTextReadStream* MOXCreateTextReadStream(tZELBinaryStream* stream, const tZELString& name,
                                            const tZELString& modestr)
{
    return new tMOXTextReadStream(stream, name, modestr);
}

iZELTextWriteStream* MOXCreateTextWriteStream(tZELBinaryStream* stream,
                                              const tMOXTextWriteMode& mode)
{
    return new tMOXTextWriteStream(stream, mode);
}

iZELTextReadStream* MOXCreateTextStreamForRead(const tZELString& name, const tZELString& modestr)
{
    return MOXCreateTextReadStream(MOXCreateStream(name, MOX_BS_READ), name, modestr);
}

iZELTextWriteStream* MOXCreateTextStreamForWrite(const tZELString& name, const tZELString& modestr)
{
    // The mode is checked before the storage is opened, so a bad mode string
    // leaves an existing file alone.
    const tMOXTextWriteMode mode = MOXParseTextWriteMode(modestr);
    return MOXCreateTextWriteStream(
            MOXCreateStream(name, mode.HasOffset ? MOX_BS_UPDATE : MOX_BS_WRITE), mode);
}

} // namespace MOX
