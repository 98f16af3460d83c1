// Text streams over storages in memory: the reader's forms, offsets and read
// counts, damaged heads, the writer's forms byte for byte, round trips of
// random UTF-16 through every form, and the scramble steps.

#include "core/base/MOXTextStream.h"
#include "core/base/MOXStorageMedia.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessages.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/common/MOXMemoryMedia.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#undef GetMessage
#endif

using namespace MOX;
using namespace MOXTest;
using ZEL::iZELTextReadStream;
using ZEL::iZELTextWriteStream;
using ZEL::tZELString;

// Declared here so that FuzzerInputsReplay can call the fuzz target as a plain function; its
// definition has to be linked into the same test program.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// ----- bytes of text files

std::string Bytes(std::initializer_list<int> bytes)
{
    // Taking int lets callers list values above 0x7F without a cast, which a braced list of char
    // could refuse as narrowing.
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

// Writes the low byte first by shifting, so the result is the same on any host: U+3042 becomes 42
// 30.
std::string LE16(std::u16string_view units)
{
    std::string out;
    for (char16_t c : units) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string LE64(zel_uint64 v)
{
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>(v >> (8 * i));
    return out;
}

std::string Deflated(std::string_view bytes, int level = Z_DEFAULT_COMPRESSION)
{
    // compressBound gives the worst case for the buffer. compress2 then replaces size with the
    // length really used, and the string is cut to it.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(bytes.data()),
                        static_cast<uLong>(bytes.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

const std::string kUtf16 = Bytes({0xFF, 0xFE});
// The five bytes at the head of a scrambled file: FE FE, the form, then FF FE. Forms the reader
// does not know can be passed as well, to build damaged heads.
std::string Scrambled(int form)
{
    return Bytes({0xFE, 0xFE, form, 0xFF, 0xFE});
}

// The compressed form with the sizes given (kAsIs: the true ones).
constexpr zel_uint64 kAsIs = ~zel_uint64(0);
// After the five-byte head come the packed size and the unpacked size, 8 bytes each, so the zlib
// data starts at byte 21. Giving a size puts a false value in the head while the data stays sound,
// which is how the table tests each check of the sizes.
std::string Compressed(std::string_view text, zel_uint64 packedSize = kAsIs,
                       zel_uint64 size = kAsIs)
{
    const std::string packed = Deflated(text);
    return Scrambled(2) + LE64(packedSize == kAsIs ? packed.size() : packedSize) +
           LE64(size == kAsIs ? text.size() : size) + packed;
}

// ----- streams over a media in memory

struct tReaderDone
{
    // Streams end through Destruct, so the default deleter of unique_ptr would not do.
    void operator()(iZELTextReadStream* r) const { r->Destruct(); }
};
using tReader = std::unique_ptr<iZELTextReadStream, tReaderDone>;

// Files and streams on a media made for this object alone, so tests using it share no files. The
// destructor gives up the media, and copying is barred because two copies would release the same
// one.
class tTextFiles
{
public:
    tTextFiles() : Media(tMOXMemoryMedia::Create(u"mem")) {}
    ~tTextFiles() { Media->Release(); }
    tTextFiles(const tTextFiles&) = delete;
    tTextFiles& operator=(const tTextFiles&) = delete;

    void Put(std::u16string_view name, std::string_view bytes) { Media->Put(name, bytes); }
    // A missing file answers "?", which keeps it apart from a file that exists but is empty.
    std::string Get(std::u16string_view name) const { return Media->Get(name).value_or("?"); }

    tReader OpenRead(std::u16string_view name, std::u16string_view mode = u"")
    {
        return tReader(
                MOXCreateTextReadStream(Media->Open(Z(name), MOX_BS_READ), Z(name), Z(mode)));
    }

    // Writes the pieces and closes the writer.
    void Write(std::u16string_view name, std::u16string_view mode,
               const std::vector<tZELString>& pieces)
    {
        // The mode is parsed before the storage is opened because the offset decides how to open
        // it: an update keeps the bytes around the new text, a plain write starts afresh.
        const tMOXTextWriteMode m = MOXParseTextWriteMode(Z(mode));
        iZELTextWriteStream* w = MOXCreateTextWriteStream(
                Media->Open(Z(name), m.HasOffset ? MOX_BS_UPDATE : MOX_BS_WRITE), m);
        try {
            for (const tZELString& piece : pieces)
                w->Write(piece);
        } catch (...) {
            w->Destruct();
            throw;
        }
        w->Destruct();
    }

    // Reads with each count in turn: the answer and the text of each read.
    std::vector<std::pair<zel_uint, std::u16string>>
    Reads(std::u16string_view name, std::u16string_view mode, const std::vector<zel_uint>& counts)
    {
        tReader r = OpenRead(name, mode);
        std::vector<std::pair<zel_uint, std::u16string>> out;
        for (zel_uint count : counts) {
            // The string starts with content so that a read which finds nothing is seen to empty
            // it, not just to leave it alone.
            tZELString text(u"old");
            const zel_uint n = r->Read(text, count);
            out.emplace_back(n, Units(text));
        }
        return out;
    }

    // The whole text, read at once.
    std::u16string ReadAll(std::u16string_view name, std::u16string_view mode = u"")
    {
        tReader r = OpenRead(name, mode);
        tZELString text;
        (void)r->Read(text, 0);
        return Units(text);
    }

private:
    tMOXMemoryMedia* Media;
};

// The narrow code page for one test.
class tCodePage
{
public:
    // Sets the code page for narrow text while the object lives. The destructor sets 0 and not the
    // earlier value, so two of these must not be nested.
    explicit tCodePage(zel_uint cp) { ZEL::ZELSetNarrowCodePage(cp); }
    ~tCodePage() { ZEL::ZELSetNarrowCodePage(0); }
    tCodePage(const tCodePage&) = delete;
    tCodePage& operator=(const tCodePage&) = delete;
};

enum class tFailure
{
    None,
    Form,   // MOXUnsupportedCipherMode with the name
    Seek,   // ZELSeekError
    Read,   // ZELReadError
    Narrow, // the narrow-text conversion error
};

// The message a failure must give, empty for none, so that one comparison serves good and bad
// cases. The name matters only to Form; callers may pass an empty one for the others.
std::string Expected(tFailure f, std::u16string_view name)
{
    switch (f) {
    case tFailure::None: return "";
    case tFailure::Form: return U8(MOXFormatMessage(MOXUnsupportedCipherMode, Z(name)));
    case tFailure::Seek: return U8(tZELString(ZEL::ZELSeekError));
    case tFailure::Read: return U8(tZELString(ZEL::ZELReadError));
    case tFailure::Narrow: return U8(tZELString(ZEL::ZELNarrowToWideConversionError));
    }
    return "?";
}

using tReads = std::vector<std::pair<zel_uint, std::u16string>>;

// One row of the reader table: the file's bytes, the mode, and the count for each read with the
// answer and text expected from it. Rows that fail have no expected reads, and the last two
// members have defaults so that most rows can leave them out.
struct tReadCase
{
    const char* Title;
    std::string File;
    const char16_t* Mode;
    std::vector<zel_uint> Counts;
    tReads Expect;
    tFailure Failure = tFailure::None;
    zel_uint CodePage = 932;
};

// Step 0 of stored units 0x41, 0x3042, 0x7F, 0x1F, 0x20.
const std::u16string kForm0Stored = u"\x0041\x3042\x007F\x001F\x0020";
// Not every unit changes in this step: 0x1F comes out as it was stored, while 0x20 next to it
// becomes 0x227D.
const std::u16string kForm0Text = u"\x2A1C\x1A1F\x2522\x001F\x227D";
// Step 1 of "a", "Z" and U+3042.
const std::u16string kForm1Stored = u"\x0094\x005A\xC018";

// Rows named "direct" read plain UTF-16LE and those named "buffered" a compressed text, since both
// must answer alike. A count of 0 takes all that is left, and a larger count than that gives just
// the rest. An odd last byte is dropped: 7 bytes give 3 units. Offsets are decimal, so "o010"
// skips ten bytes, not eight. An offset equal to the size is an empty text, and one byte further
// is a seek error.
const std::vector<tReadCase>& ReadCases()
{
    // A zero unit cuts the string but not the count. Reading 3 of a, 0, b, c, d answers 3 with the
    // text "a", and the next read goes on at "cd"; the b is passed over.
    const std::string kNul5 = LE16(std::u16string(u"a\0bcd", 5));
    // clang-format off
    static const std::vector<tReadCase> cases = {
        {"UTF-16LE", kUtf16 + LE16(u"ab\U0001F600"), u"", {0, 0}, {{4, u"ab\U0001F600"}, {0, u""}}},
        {"scrambled form 0", Scrambled(0) + LE16(kForm0Stored), u"", {0}, {{5, kForm0Text}}},
        {"scrambled form 1", Scrambled(1) + LE16(kForm1Stored), u"", {2, 0}, {{2, u"aZ"}, {1, u"\x3042"}}},
        {"compressed", Compressed(LE16(u"text\x3042")), u"", {0, 0}, {{5, u"text\x3042"}, {0, u""}}},
        {"narrow", "abc\x82\xa0", u"", {2, 0}, {{2, u"ab"}, {2, u"c\x3042"}}},
        {"UTF-8 mark as narrow text", "\xEF\xBB\xBF" "a", u"", {0}, {{4, u"\xEF\xBB\xBF" u"a"}},
         tFailure::None, 1252},
        {"empty storage", "", u"", {0}, {{0, u""}}},
        {"only FF FE", kUtf16, u"", {0, 3}, {{0, u""}, {0, u""}}},
        {"o100 UTF-16LE", std::string(100, 'x') + kUtf16 + LE16(u"yz"), u"o100", {0}, {{2, u"yz"}}},
        {"o100 narrow", std::string(100, '\xFF') + "narrow", u"o100", {0}, {{6, u"narrow"}}},
        {"o at the end", "abc", u"o3", {0}, {{0, u""}}},
        {"o without digits", "abc", u"o", {0}, {{3, u"abc"}}},
        {"o digits are decimal", "0123456789abc", u"o010", {0}, {{3, u"abc"}}},
        {"o past the end", "abc", u"o4", {}, {}, tFailure::Seek},
        {"o far past the end", "abc", u"o99999999999999999999999", {}, {}, tFailure::Seek},
        {"mode 3", Scrambled(3) + LE16(u"x"), u"", {}, {}, tFailure::Form},
        {"no FF FE after the mode", Bytes({0xFE, 0xFE, 1, 0xFE, 0xFF}), u"", {}, {}, tFailure::Form},
        {"no mode byte", Bytes({0xFE, 0xFE}), u"", {}, {}, tFailure::Form},
        {"7 uncompressed bytes", Compressed(std::string("a\0b\0c\0d", 7), kAsIs, 7), u"", {0},
         {{3, u"abc"}}},
        {"direct NUL truncation", kUtf16 + kNul5, u"", {3, 0}, {{3, u"a"}, {2, u"cd"}}},
        {"buffered NUL truncation", Compressed(kNul5), u"", {3, 0}, {{3, u"a"}, {2, u"cd"}}},
        {"direct read of 5 with 3 left", kUtf16 + LE16(u"abcde"), u"", {2, 5, 5},
         {{2, u"ab"}, {3, u"cde"}, {0, u""}}},
        {"direct odd last byte", kUtf16 + LE16(u"ab") + "c", u"", {0, 0}, {{2, u"ab"}, {0, u""}}},
        {"buffered count past the end", Compressed(LE16(u"abc")), u"", {2, 100, 100},
         {{2, u"ab"}, {1, u"c"}, {0, u""}}},
        {"narrow count past the end", "abc", u"", {1, 0xFFFFFFFF, 1}, {{1, u"a"}, {2, u"bc"}, {0, u""}}},
        {"direct count past the end", kUtf16 + LE16(u"abc"), u"", {0xFFFFFFFF}, {{3, u"abc"}}},
        {"compressed size at 2^32", Compressed(LE16(u"ab"), zel_uint64(1) << 32), u"", {}, {},
         tFailure::Form},
        {"uncompressed size at 2^32", Compressed(LE16(u"ab"), kAsIs, zel_uint64(1) << 32), u"", {}, {},
         tFailure::Form},
        {"uncompressed size past zlib's ratio", Compressed(LE16(u"ab"), kAsIs, 0xFFFFFF00), u"", {}, {},
         tFailure::Form},
        {"uncompressed size too large", Compressed(LE16(u"ab"), kAsIs, 6), u"", {}, {}, tFailure::Form},
        {"uncompressed size too small", Compressed(LE16(u"ab"), kAsIs, 2), u"", {}, {}, tFailure::Form},
        {"compressed bytes missing", Compressed(LE16(u"ab"), 4000), u"", {}, {}, tFailure::Read},
        {"sizes cut short", Scrambled(2) + LE64(5), u"", {}, {}, tFailure::Read},
        {"damaged zlib stream", Scrambled(2) + LE64(4) + LE64(4) + "\x78\x9c\xff\xff", u"", {}, {},
         tFailure::Form},
        {"narrow text outside the code page", "a\x82", u"", {}, {}, tFailure::Narrow},
    };
    // clang-format on
    return cases;
}

} // namespace

TEST(MOXTextStream, ReaderTable)
{
    for (const tReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.Title);
        // Set before the file is opened, since the conversion of narrow text depends on it.
        const tCodePage codePage(c.CodePage);
        tTextFiles files;
        files.Put(u"t/a.txt", c.File);
        tReads got;
        const std::string error = ErrorOf([&] { got = files.Reads(u"t/a.txt", c.Mode, c.Counts); });
        EXPECT_EQ(error, Expected(c.Failure, u"t/a.txt"));
        // After a failure only the message counts, as got was never assigned.
        if (c.Failure == tFailure::None) {
            EXPECT_EQ(got, c.Expect);
        }
    }
}

// Text the code page cannot read (UTF-8, say) is reported with a hint line
// before the error: the storage, the first line that does not convert, and
// the forms to save it in.
TEST(MOXTextStream, UnreadableNarrowTextNamesItsStorageAndLine)
{
    const tCodePage codePage(932);
    struct tCase
    {
        const char* File;
        int Line;
    };
    // In code page 932 the byte 0x82 begins a two-byte character, so "a\x82" ends in the middle of
    // one. In the second case each CR LF pair must count as one line end, or the line reported
    // would not be 3.
    const tCase cases[] = {
            {"a\x82", 1},
            // "// 日本語" in UTF-8 on the third line, after Shift-JIS on the second
            {"var a;\r\n// \x93\xfa\r\n// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\r\nvar b;", 3},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.File);
        tTextFiles files;
        files.Put(u"t/startup.zel", c.File);
        // The capture has to exist before the read, because the hint is logged on the way to the
        // error.
        tLogCapture log;
        EXPECT_EQ(ErrorOf([&] { (void)files.Reads(u"t/startup.zel", u"", {0}); }),
                  Expected(tFailure::Narrow, u""));
        // Built from the engine's own message format, so a change of wording does not break the
        // test, but a wrong name or line does.
        const std::string hint =
                U8(MOXFormatMessage(kMOXNarrowTextHint, u"t/startup.zel", tZELString(c.Line)));
        EXPECT_TRUE(log.Has(hint)) << (log.Lines.empty() ? "" : log.Lines.back());
    }
}

TEST(MOXTextStream, WholeTextIsSharedAndStaysIntact)
{
    tTextFiles files;
    // The 26 units are all taken by the first read. Appending to that string must not reach the
    // reader, whose second read still has to answer 0 and an empty text.
    files.Put(u"t/a.txt", Compressed(LE16(u"shared text of some length")));
    tReader r = files.OpenRead(u"t/a.txt");
    tZELString first;
    ASSERT_EQ(r->Read(first, 0), 26u);
    // A change to the caller's string stays with the caller.
    first += u"!";
    EXPECT_EQ(Units(first), u"shared text of some length!");
    tZELString second;
    EXPECT_EQ(r->Read(second, 0), 0u);
    EXPECT_TRUE(second.IsEmpty());
}

TEST(MOXTextStream, WriterTable)
{
    const std::string abc = LE16(u"abc");
    // Expected bytes come from the zlib linked into the test, so the comparison does not depend on
    // what a given zlib version produces.
    const std::string packedDefault = Deflated(abc);
    const std::string packed9 = Deflated(abc, 9);
    // The 6 is the unpacked size in bytes: three units of two bytes.
    const std::string compressedDefault =
            Scrambled(2) + LE64(packedDefault.size()) + LE64(6) + packedDefault;
    struct tCase
    {
        const char16_t* Mode;
        std::string File;
        const char* Error;
    };
    const std::string badMode =
            U8(MOXFormatMessage(MOXUnsupportedModeString, u"unsupported cipher mode"));
    // Form 1 swaps the two bit pairs in each nibble: "a" is 0x61, and 6 (01 10) becomes 9 (10 01)
    // while 1 becomes 4, giving 0x94. A "z" selects form 2 whatever stands after "c", which is why
    // "c5z" works and "c5" fails. In "c7c1" the first "c" decides, so the valid second one does
    // not help.
    const tCase cases[] = {
            {u"", kUtf16 + abc, ""},
            {u"z", compressedDefault, ""},
            {u"c2", compressedDefault, ""},
            {u"z9", Scrambled(2) + LE64(packed9.size()) + LE64(6) + packed9, ""},
            {u"c", Scrambled(1) + LE16(u"\x0094\x0098\x009C"), ""},
            {u"c1", Scrambled(1) + LE16(u"\x0094\x0098\x009C"), ""},
            {u"cz9", Scrambled(2) + LE64(packed9.size()) + LE64(6) + packed9, ""},
            {u"c5z", compressedDefault, ""},
            {u"c0", "", badMode.c_str()},
            {u"c5", "", badMode.c_str()},
            {u"c7c1", "", badMode.c_str()},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(U8(Z(c.Mode)));
        tTextFiles files;
        // The text is written in two pieces, yet the file must equal one made from "abc" at once,
        // so the compressed stream has to run on across calls.
        const std::string error = ErrorOf([&] { files.Write(u"t/w.txt", c.Mode, {u"a", u"bc"}); });
        EXPECT_EQ(error, c.Error);
        if (!*c.Error) {
            EXPECT_EQ(files.Get(u"t/w.txt"), c.File);
        }
    }
}

TEST(MOXTextStream, OffsetWriteKeepsTheTail)
{
    tTextFiles files;
    files.Put(u"t/w.txt", "0123456789");
    files.Write(u"t/w.txt", u"o2", {u"A"});
    EXPECT_EQ(files.Get(u"t/w.txt"), "01" + kUtf16 + LE16(u"A") + "6789");
    // Read back from offset 2, the old tail is taken for UTF-16 too: "67" is the bytes 36 37,
    // hence 0x3736, and "89" gives 0x3938.
    EXPECT_EQ(files.ReadAll(u"t/w.txt", u"o2"), u"A\x3736\x3938");
}

TEST(MOXTextStream, RoundTripsOfRandomUtf16ThroughEveryForm)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(20240611);
    // Units from the whole range but zero, surrogates paired and alone.
    const auto text = [&](size_t length) {
        std::u16string s;
        std::uniform_int_distribution<int> unit(1, 0xFFFF);
        while (s.size() < length) {
            const auto c = static_cast<char16_t>(unit(random));
            s += c;
            // Three of four high surrogates get a low one after them, the rest stand alone unless
            // chance supplies one. The added unit can make the text one longer than asked.
            if (c >= 0xD800 && c < 0xDC00 && random() % 4)
                s += static_cast<char16_t>(0xDC00 + random() % 0x400);
        }
        return s;
    };
    // Form 0 is absent because the writer refuses "c0"; the reader table covers it from stored
    // bytes.
    const char16_t* modes[] = {u"", u"c", u"z", u"z0", u"z1", u"z9", u"c2"};
    for (const char16_t* mode : modes) {
        SCOPED_TRACE(U8(Z(mode)));
        tTextFiles files;
        const std::u16string a = text(1000), b = text(1);
        // The empty piece at the end must add nothing to the file.
        files.Write(u"t/r.txt", mode, {Z(a), Z(b), tZELString()});
        // No mode is given for reading: the form has to be found from the head of the file.
        EXPECT_EQ(files.ReadAll(u"t/r.txt"), a + b);

        // Read in pieces of several sizes.
        tReader r = files.OpenRead(u"t/r.txt");
        std::u16string pieces;
        // Counts run 1, 4, 13, 40, 121, 107 and so on. The remainder is 0 to 256, so adding 1
        // keeps each count from 1 to 257 and never 0, which would take the whole rest at once.
        for (zel_uint count = 1;; count = count * 3 % 257 + 1) {
            tZELString piece;
            if (r->Read(piece, count) == 0) break;
            pieces += Units(piece);
        }
        EXPECT_EQ(pieces, a + b);
    }
}

TEST(MOXTextStream, CompressedTextsOverOneOutputBlock)
{
    std::mt19937 random(7);
    // Random units hardly compress: the output passes several blocks.
    std::u16string big(1500000, u'x');
    // The remainder is at most 0xFFFE, so units run from 1 to 0xFFFF. A zero unit would cut the
    // string that ReadAll compares.
    for (char16_t& c : big)
        c = static_cast<char16_t>(1 + random() % 0xFFFF);
    for (const char16_t* mode : {u"z", u"z1"}) {
        tTextFiles files;
        files.Write(u"t/big.txt", mode, {Z(big.substr(0, 700000)), Z(big.substr(700000))});
        const std::string file = files.Get(u"t/big.txt");
        // Makes sure the input is still large enough to fill more than two output blocks;
        // otherwise the test would pass without trying what it is for.
        ASSERT_GT(file.size(), 2u * tMOXTextWriteStream::OutputBlockSize);
        // Bytes 5 to 20 hold the two sizes. The packed one is the file less its 21 bytes of head,
        // the unpacked one 1500000 units times 2, or 3000000 bytes.
        EXPECT_EQ(file.substr(5, 16), LE64(file.size() - 21) + LE64(big.size() * 2));
        EXPECT_EQ(files.ReadAll(u"t/big.txt"), big);
    }
}

// Because the step is its own inverse, the same function can scramble and restore. All 65536 units
// are tried.
TEST(MOXTextStream, ScrambleStepOneUndoesItself)
{
    zel_uint fixed = 0;
    // The counter is wider than a unit, since a 16-bit one would wrap to 0 after 0xFFFF and the
    // loop would not end.
    for (zel_uint u = 0; u <= 0xFFFF; ++u) {
        const auto unit = static_cast<zel_char>(u);
        const zel_char once = MOXTextScrambleStep1(unit);
        ASSERT_EQ(MOXTextScrambleStep1(once), unit) << u;
        if (once == unit) ++fixed;
    }
    // Only units whose bit pairs repeat in every nibble stay as they are.
    EXPECT_EQ(fixed, 256u);
}

TEST(MOXTextStream, ScrambledForm1ReadsWhatItWrote)
{
    // Units after a zero unit are scrambled too, so they come back.
    tTextFiles files;
    // The length is passed here and to the allocation below, as a search for the end would stop at
    // the zero unit.
    const std::u16string units(u"ab\0cd", 5);
    const tZELString text =
            tZELString::Adopt(ZEL::ZELAllocVariantStringUnits(units.data(), units.size()));
    // If the string had been cut at the zero, "cd" would never be written and the reads below
    // would prove nothing.
    ASSERT_EQ(text.GetLen(), 5);
    files.Write(u"t/s.txt", u"c", {text});
    // The first read takes a, b and the zero: it answers 3 but shows "ab". The second finds "cd"
    // correctly restored.
    EXPECT_EQ(files.Reads(u"t/s.txt", u"", {3, 0}), (tReads{{3, u"ab"}, {2, u"cd"}}));
}

TEST(MOXTextStream, WriterModeLettersTakeTheirFirstOccurrence)
{
    struct tCase
    {
        const char16_t* Mode;
        zel_int Form, Level;
        bool HasOffset;
        zel_uint64 Offset;
    };
    // A value of -1 means that the letter is absent or has no digits. In "zz9" the first "z" is
    // followed by no digit, so the 9 is not used, and in "z9c" the "z" wins over the later "c".
    // Unknown letters are skipped. The last offset is 2^64, one more than fits, and stays at the
    // largest value instead of wrapping to 0.
    const tCase cases[] = {
            {u"", -1, -1, false, 0},
            {u"c", 1, -1, false, 0},
            {u"c2", 2, -1, false, 0},
            {u"z", 2, -1, false, 0},
            {u"z0", 2, 0, false, 0},
            {u"zz9", 2, -1, false, 0},
            {u"z9c", 2, 9, false, 0},
            {u"o12o34", -1, -1, true, 12},
            {u"o12z3", 2, 3, true, 12},
            {u"xo5y", -1, -1, true, 5},
            {u"o18446744073709551616", -1, -1, true, ~zel_uint64(0)},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(U8(Z(c.Mode)));
        const tMOXTextWriteMode m = MOXParseTextWriteMode(Z(c.Mode));
        EXPECT_EQ(m.ScrambleMode, c.Form);
        EXPECT_EQ(m.CompressionLevel, c.Level);
        EXPECT_EQ(m.HasOffset, c.HasOffset);
        EXPECT_EQ(m.Offset, c.Offset);
    }
    // At most 255 digits count.
    const tMOXTextMode m = MOXParseTextMode(Z(u"o" + std::u16string(255, u'0') + u"7"));
    // The 255 zeros use up the limit, so the 7 is not read; if it were, the offset would be 7.
    EXPECT_EQ(m.Offset, 0u);
}

TEST(MOXTextStream, FuzzerInputsReplay)
{
    int replayed = 0;
    for (std::string_view name : MoxTestDataNames()) {
        // Test data of other kinds shares the same list, so inputs for this target are picked by
        // their ending.
        if (!name.ends_with(".text")) continue;
        SCOPED_TRACE(std::string(name));
        const std::string_view bytes = MoxTestData(name);
        // A broken rule inside the target calls abort and ends the whole test program, so there is
        // no result to compare here.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    // Without a lower bound the test would pass even if no input had been found.
    EXPECT_GE(replayed, 7);
}
