// The function exporter's name table: exact matching, the query rules, the
// list made at build time, and a damaged list.

#include "core/plugins/MOXFunctionExporter.h"
#include "core/plugins/MOXFunctionStubs.h"
#include "script/runtime/ZELError.h"
#include "tests/core/plugins/MOXFunctionTableTexts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace MOX;
using namespace ZEL;
using MOXTest::kFunctionTableTexts;

namespace {

// Each char becomes one UTF-16 unit, which is right for ASCII texts such as those compared here.
std::u16string Wide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Builds the list as it looks unpacked: each text is followed by a zero, the last one too. The
// texts "ab" and "c" would give five bytes: a, b, 0, c, 0.
std::string JoinedTexts()
{
    std::string list;
    for (const char* text : kFunctionTableTexts) {
        list += text;
        list += '\0';
    }
    return list;
}

// The row number of a text, which is also the index of its stub. For an absent text it is -1, so a
// caller that indexes the stubs with it must pass a text from the table.
int IndexOf(const char* text)
{
    for (size_t i = 0; i < std::size(kFunctionTableTexts); i++)
        if (std::string(kFunctionTableTexts[i]) == text) return static_cast<int>(i);
    return -1;
}

// Each test starts with the table empty and the program's list in force, so
// that its first MOXGetFunctionExporter fills it.
class FunctionExporter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list in force is read first and then exchanged for itself; the exchange is what
        // empties the table, while the list stays the same.
        MOXGetOverrides(Program);
        (void)MOXExchangeOverrides(Program);
    }
    // The damaged lists live in vectors local to their test, so the program's list must be back in
    // force before another test asks for the exporter.
    void TearDown() override { (void)MOXExchangeOverrides(Program); }

    tMOXFunctionListOverrides Program;
};

// The packed list and the table of texts must agree byte for byte, because the row of a name
// decides which stub it gets.
TEST_F(FunctionExporter, TheListHoldsTheRowsTextsExactly)
{
    ASSERT_EQ(std::size(kFunctionTableTexts), kMOXExportedFunctionCount);
    const std::set<std::string> distinct(std::begin(kFunctionTableTexts),
                                         std::end(kFunctionTableTexts));
    // Equal sizes mean that no text occurs twice; a double one would make the row of a name
    // ambiguous.
    EXPECT_EQ(distinct.size(), kMOXExportedFunctionCount);

    const std::string expected = JoinedTexts();
    ASSERT_EQ(Program.UnpackedLength, expected.size());
    // The buffer has 16 spare bytes, so a list that is slightly too long still unpacks and then
    // shows up as a difference in the comparison.
    std::string unpacked(expected.size() + 16, '\x7f');
    uLongf got = static_cast<uLongf>(unpacked.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &got, Program.Packed,
                         static_cast<uLong>(Program.PackedSize)),
              Z_OK);
    // Cut to the bytes really written, so that the filler does not take part in the comparison.
    unpacked.resize(got);
    EXPECT_EQ(unpacked, expected);
}

TEST_F(FunctionExporter, EveryTextNamesItsOwnStubNarrowAndWide)
{
    // The exporter is fetched before the count is read, since the table is empty until this call
    // fills it.
    iMOXFunctionExporter* exporter = MOXGetFunctionExporter();
    EXPECT_EQ(MOXGetExportedNameCount(), kMOXExportedFunctionCount);
    void* const* stubs = MOXGetExportedStubs();
    std::set<void*> addresses;
    for (zel_uint i = 0; i < kMOXExportedFunctionCount; i++) {
        const std::u16string wide = Wide(kFunctionTableTexts[i]);
        const zel_char* wideName = wide.c_str();
        const zel_nchar* narrowName = kFunctionTableTexts[i];
        void* byWide = nullptr;
        void* byNarrow = nullptr;
        // The name is asked for in both widths, and both answers must be the stub in the same row
        // i.
        EXPECT_TRUE(exporter->QueryFunctions(&wideName, &byWide, 1)) << narrowName;
        EXPECT_TRUE(exporter->QueryFunctionsByNarrowName(&narrowName, &byNarrow, 1));
        EXPECT_EQ(byWide, stubs[i]) << narrowName;
        EXPECT_EQ(byNarrow, byWide) << narrowName;
        addresses.insert(byWide);
    }
    // As many addresses as rows: no two texts may share a stub, which the comparison row by row
    // would not notice.
    EXPECT_EQ(addresses.size(), kMOXExportedFunctionCount);
}

TEST_F(FunctionExporter, MatchesLetterForLetter)
{
    struct tCase
    {
        const char* Name;
        const char* Found; // the row's text it must name, or null
    };
    // Most names come in pairs, one as the table spells it and one nearly the same. Case, blanks,
    // the leading :: and odd spellings such as ToUppserCase are part of the key, and nothing is
    // normalised before the comparison.
    const tCase cases[] = {
            {"void tZELVariant::Clear()", "void tZELVariant::Clear()"},
            {"void tZELVariant::clear()", nullptr},
            {"void tZELVariant::Clear( )", nullptr},
            {"void  tZELVariant::Clear()", nullptr},
            {"tZELVariant::~ tZELVariant()", "tZELVariant::~ tZELVariant()"},
            {"tZELVariant::~tZELVariant()", nullptr},
            {"void ::MOXAddLog(const zelstr &)", "void ::MOXAddLog(const zelstr &)"},
            {"void MOXAddLog(const zelstr &)", nullptr},
            {"tZELVariant::tZELVariant(const zel_uint8 * *)",
             "tZELVariant::tZELVariant(const zel_uint8 * *)"},
            {"tZELVariant::tZELVariant(const zel_uint8 **)", nullptr},
            {"void ::MOXAlphaBlend(zel_uint32 *,const zel_uint32 *,zel_int)",
             "void ::MOXAlphaBlend(zel_uint32 *,const zel_uint32 *,zel_int)"},
            {"zel_int ::MOXQIM5DecompressSlide(zel_uint8 *,const zel_uint8 *,zel_int,zel_uint8 "
             "*,zel_int)",
             "zel_int ::MOXQIM5DecompressSlide(zel_uint8 *,const zel_uint8 *,zel_int,zel_uint8 "
             "*,zel_int)"},
            {"void tZELString::ToUppserCase()", "void tZELString::ToUppserCase()"},
            {"void tZELString::ToUpperCase()", nullptr},
            {"", nullptr},
    };
    iMOXFunctionExporter* exporter = MOXGetFunctionExporter();
    void* const* stubs = MOXGetExportedStubs();
    for (const tCase& c : cases) {
        const std::u16string wide = Wide(c.Name);
        const zel_char* name = wide.c_str();
        // The slot starts with its own address, a value that is not null, so a miss passes only if
        // the query really writes null.
        void* slot = &slot;
        EXPECT_EQ(exporter->QueryFunctions(&name, &slot, 1), c.Found != nullptr) << c.Name;
        EXPECT_EQ(slot, c.Found ? stubs[IndexOf(c.Found)] : nullptr) << c.Name;
    }
    // A null text is the empty one.
    const zel_char* none = nullptr;
    void* slot = &slot;
    EXPECT_FALSE(exporter->QueryFunctions(&none, &slot, 1));
    EXPECT_EQ(slot, nullptr);
}

TEST_F(FunctionExporter, CountsAndMisses)
{
    iMOXFunctionExporter* exporter = MOXGetFunctionExporter();
    void* untouched = &untouched;
    // With a count of 0 there is nothing that could be missing, so the answer is true, the null
    // names are not read and the slot is not written.
    EXPECT_TRUE(exporter->QueryFunctions(nullptr, &untouched, 0));
    EXPECT_TRUE(exporter->QueryFunctionsByNarrowName(nullptr, &untouched, 0));
    EXPECT_EQ(untouched, &untouched);

    // The unknown name stands in the middle, so the third slot shows whether the query goes on
    // after a miss.
    const zel_nchar* names[] = {"void tZELVariant::Clear()", "void tZELVariant::Nothing()",
                                "void ::MOXBreathe()"};
    void* slots[3] = {&slots, &slots, &slots};
    // One miss makes the whole answer false, yet the other slots are filled. A module therefore
    // has to look at its slots to learn which name is absent.
    EXPECT_FALSE(exporter->QueryFunctionsByNarrowName(names, slots, 3));
    EXPECT_EQ(slots[0], MOXGetExportedStubs()[IndexOf(names[0])]);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(slots[2], MOXGetExportedStubs()[IndexOf(names[2])]);
}

TEST_F(FunctionExporter, TwoCallsUnpackOnce)
{
    // Only the difference counts, because earlier tests in the same process may have unpacked the
    // list already.
    const zel_uint before = MOXGetFunctionListUnpackCount();
    iMOXFunctionExporter* first = MOXGetFunctionExporter();
    iMOXFunctionExporter* second = MOXGetFunctionExporter();
    EXPECT_EQ(first, second);
    EXPECT_EQ(MOXGetFunctionListUnpackCount(), before + 1);
}

// Each damaged list must raise on the first request and leave an empty but working exporter
// behind, with no half-filled table.
TEST_F(FunctionExporter, ADamagedListRaisesOnceAndLeavesNothing)
{
    const std::string list = JoinedTexts();
    const auto pack = [](const std::string& text) {
        // compressBound gives the largest size the packed text can need; the vector is cut to the
        // real size afterwards.
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        std::vector<zel_uint8> packed(size);
        compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                 static_cast<uLong>(text.size()));
        packed.resize(size);
        return packed;
    };
    std::vector<zel_uint8> good = pack(list);
    std::vector<zel_uint8> cut(good.begin(), good.begin() + good.size() / 2);
    std::vector<zel_uint8> garbage(good.size(), 0x5A);
    // The right length, but one text short: the last one's terminator is
    // a letter, so 633 texts end inside the buffer.
    std::string merged = list;
    // The total length stays right, so the check of the length alone would let this list through;
    // only the count of texts gives it away.
    merged[merged.size() - 1] = 'x';
    std::vector<zel_uint8> oneShort = pack(merged);
    struct tCase
    {
        const char* What;
        // A reference, so the vectors must outlive the table of cases; they are declared before it
        // in the same function.
        const std::vector<zel_uint8>& Packed;
        size_t Length;
    };
    // The first two cannot be unpacked. The next two unpack well but differ by one byte from the
    // length told, one in each direction.
    const tCase cases[] = {
            {"cut short", cut, list.size()},
            {"not zlib", garbage, list.size()},
            {"longer than told", good, list.size() - 1},
            {"shorter than told", good, list.size() + 1},
            {"a text without its end", oneShort, list.size()},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.What);
        (void)MOXExchangeOverrides({c.Packed.data(), c.Packed.size(), c.Length});
        try {
            (void)MOXGetFunctionExporter();
            // Reached only if the call before it returned, which means that the damage went
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const eZELError& e) {
            EXPECT_EQ(e.GetMessage(), tZELString(u"内部エラーが発生しました: at "
                                                 u"core/plugins/MOXFunctionStubs.cpp line 3576"));
        }
        // The failed attempt counts as done: a second request returns the exporter instead of
        // unpacking and raising again.
        iMOXFunctionExporter* exporter = MOXGetFunctionExporter(); // no second error
        EXPECT_EQ(MOXGetExportedNameCount(), 0u);
        const zel_nchar* name = "void tZELVariant::Clear()";
        void* slot = &slot;
        EXPECT_FALSE(exporter->QueryFunctionsByNarrowName(&name, &slot, 1));
        EXPECT_EQ(slot, nullptr);
    }
}

} // namespace
