// The object hash map: tracking through the objects' hooks, the log written
// in log mode and replayed, the report of unfreed objects (object_map.golden),
// the deleting-object warning, and replays of damaged logs.

#include "script/runtime/ZELObjectHashMap.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELGlobalStringMap.h"
#include "script/runtime/ZELMessages.h"
#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELInterCodeContext.h"
#include "script/vm/ZELStackTracer.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"
#include "tests/script/compiler/ZELTestAssembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

// A log built byte by byte, as the format describes it.
class tLogBytes
{
public:
    // Returns the builder itself, as the other methods do, so that a whole log can be written as
    // one chain.
    tLogBytes& Byte(zel_uint8 b)
    {
        Bytes.push_back(b);
        return *this;
    }
    tLogBytes& U32(zel_uint32 v)
    {
        // Low byte first: 0x0204001B becomes 1B 00 04 02, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(static_cast<zel_uint8>(v >> (8 * i)));
        return *this;
    }
    tLogBytes& Address(std::uintptr_t a)
    {
        // The address is widened to 64 bits before the shift, because shifting a 32-bit value by
        // 32 or more is undefined.
        for (zel_uint32 i = 0; i < ZEL_OHMLOG_ADDRESS_SIZE; ++i)
            Bytes.push_back(static_cast<zel_uint8>(static_cast<zel_uint64>(a) >> (8 * i)));
        return *this;
    }
    tLogBytes& String(std::u16string_view s)
    {
        // The length counts UTF-16 units, not bytes, and no terminator follows: "t" becomes 01 00
        // 00 00 74 00.
        U32(static_cast<zel_uint32>(s.size()));
        for (const char16_t c : s) {
            Bytes.push_back(static_cast<zel_uint8>(c));
            Bytes.push_back(static_cast<zel_uint8>(c >> 8));
        }
        return *this;
    }
    // One tag byte and four version bytes, so a log that holds nothing else is 5 bytes long.
    tLogBytes& Version(zel_uint32 v = ZEL_OHMLOG_FORMAT_VERSION)
    {
        return Byte(ZEL_OHMLOG_VERSION).U32(v);
    }
    // The order of the fields is part of the format: address, history, where, type, flags.
    tLogBytes& Add(std::uintptr_t a, std::u16string_view history, std::u16string_view where,
                   std::u16string_view type, zel_uint32 flags = ZEL_OHMF_CREATED)
    {
        return Byte(ZEL_OHMLOG_ADD)
                .Address(a)
                .String(history)
                .String(where)
                .String(type)
                .U32(flags);
    }
    tLogBytes& Remove(std::uintptr_t a) { return Byte(ZEL_OHMLOG_REMOVE).Address(a); }
    tLogBytes& SetType(std::uintptr_t a, std::u16string_view type)
    {
        return Byte(ZEL_OHMLOG_SET_TYPE).Address(a).String(type);
    }
    // The mask goes before the value, and both are written as given; they are applied only when
    // the log is replayed.
    tLogBytes& SetFlags(std::uintptr_t a, zel_uint32 mask, zel_uint32 value)
    {
        return Byte(ZEL_OHMLOG_SET_FLAGS).Address(a).U32(mask).U32(value);
    }

    std::vector<zel_uint8> Bytes;
};

// An object address as the log carries it; never dereferenced.
void* Key(std::uintptr_t a)
{
    return reinterpret_cast<void*>(a);
}

std::u16string Text(const tZELString& s)
{
    return Units(s);
}

std::string Address(std::uintptr_t a)
{
    return ToUTF8(u"0x" + Units(ZELPointerToHexString(Key(a))));
}

class tZELObjectHashMapTest : public tZELObjectTest
{
protected:
    void TearDown() override
    {
        ZELObjectMapDetachLog();
        // The map is reference counted, and a test stopped by a failed ASSERT leaves its
        // references behind. The loop gives back however many there are, so the next test starts
        // without a map.
        while (ZELObjectMapExists())
            ZELObjectMapRelease();
        tZELObjectTest::TearDown();
    }

    // Replays the bytes into the map through an attached log.
    void Replay(const std::vector<zel_uint8>& bytes)
    {
        // The stream starts with the bytes, but attaching writes a version record into it, so the
        // data is put back and the position rewound before the replay.
        tMemoryStream stream(bytes);
        ZELObjectMapAttachLog(&stream);
        stream.Data = bytes; // the version record written by attaching goes
        stream.Position = 0;
        try {
            ZELObjectMapReplayLog();
        } catch (...) {
            // The stream is local to this function, so the log must be detached before the error
            // leaves it.
            ZELObjectMapDetachLog();
            throw;
        }
        ZELObjectMapDetachLog();
    }

    // The error text a replay raises, empty when none.
    std::u16string ReplayError(const std::vector<zel_uint8>& bytes)
    {
        // Only eZELError is turned into text. Records replayed before the error stay in the map,
        // and some tests count on that.
        try {
            Replay(bytes);
        } catch (const eZELError& e) {
            return Units(e.GetMessage());
        }
        return {};
    }

    std::vector<std::u16string> Report()
    {
        tTestConsole console;
        ZELObjectMapReportUnfreed(&console);
        return console.Lines;
    }
};

TEST_F(tZELObjectHashMapTest, AddingTwiceKeepsTheSecondRecordAsTheNewest)
{
    ZELObjectMapAddRef();
    ZELObjectMapAdd(Key(1));
    ZELObjectMapAdd(Key(2));
    ZELObjectMapSetTypeName(Key(1), u"first");
    ZELObjectMapAdd(Key(1));
    // The adds 1, 2, 1 leave two records. The second add of 1 replaced the first one, so the name
    // set in between is gone and 1 is ahead of 2 in the report.
    EXPECT_EQ(ZELObjectMapGetCount(), 2u);
    EXPECT_EQ(Text(ZELObjectMapGetType(Key(1))), u"unknown type");
    // The report lists the newest first.
    const std::vector<std::u16string> lines = Report();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find(Units(ZELPointerToHexString(Key(1)))), std::u16string::npos);
    EXPECT_NE(lines[2].find(Units(ZELPointerToHexString(Key(2)))), std::u16string::npos);
}

TEST_F(tZELObjectHashMapTest, ARecordOfAnObjectMadeOutsideScripts)
{
    ZELObjectMapAddRef();
    // The object reports itself to the map while it is constructed; the test never adds it.
    tObjectRef object(new tZELCustomObject);
    const tZELObjectHashMapRecord* record = ZELObjectMapFind(object.Get());
    ASSERT_NE(record, nullptr);
    // No script code is running, so there is no call trace, and a fixed message takes its place in
    // both fields.
    EXPECT_EQ(Text(record->History), ZELCallHistoryIsFromOutOfZEL2Script.GetText());
    EXPECT_EQ(Text(record->Where), ZELCallHistoryIsFromOutOfZEL2Script.GetText());
    // Compares the string pointers, not the text: the two fields share one string.
    EXPECT_EQ(record->History.AsVariantStringNoAddRef(), record->Where.AsVariantStringNoAddRef());
    EXPECT_EQ(Text(record->Type), u"unknown type");
    EXPECT_EQ(record->Flags, ZEL_OHMF_CREATED);
    // The value has every bit set, but the mask lets only the deleting bit through, so the flags
    // go from 1 to 5. The record is changed in place, and the pointer found earlier sees it.
    ZELObjectMapSetFlags(object.Get(), ZEL_OHMF_DELETING, 0xFFFFFFFFu);
    EXPECT_EQ(record->Flags, ZEL_OHMF_CREATED | ZEL_OHMF_DELETING);
    // A set mask bit with a zero value clears the flag: 5 becomes 4.
    ZELObjectMapSetFlags(object.Get(), ZEL_OHMF_CREATED, 0);
    EXPECT_EQ(record->Flags, ZEL_OHMF_DELETING);
    // The text of an object value names its type.
    tZELVariant value(object.Get());
    value.ToString();
    // The type stands in brackets between the object's address and the context's, as it does with
    // any type name hook.
    EXPECT_NE(Text(tZELString(value)).find(u"[unknown type]:0x"), std::u16string::npos);
    // Kept for the lookup after the release, where it serves only as a key.
    void* address = object.Get();
    object.Reset();
    EXPECT_EQ(ZELObjectMapFind(address), nullptr);
    EXPECT_FALSE(ZELObjectMapHasRecords());
}

TEST_F(tZELObjectHashMapTest, UnknownAddressesChangeNothing)
{
    // These three run before a map exists and have to answer as an empty map would.
    EXPECT_TRUE(ZELObjectMapGetType(Key(1)).IsEmpty());
    EXPECT_FALSE(ZELObjectMapHasRecords());
    EXPECT_TRUE(Report().empty());
    ZELObjectMapAddRef();
    // From here on a map exists but does not hold the address, and none of the calls may create a
    // record for it.
    ZELObjectMapRemove(Key(3));
    ZELObjectMapSetTypeName(Key(3), u"x");
    ZELObjectMapSetFlags(Key(3), 4, 4);
    tTestConsole console;
    ZELObjectMapWarnIfDeleting(&console, Key(3));
    EXPECT_TRUE(console.Lines.empty());
    EXPECT_TRUE(ZELObjectMapGetType(Key(3)).IsEmpty());
    EXPECT_EQ(ZELObjectMapGetCount(), 0u);
}

TEST_F(tZELObjectHashMapTest, WithAMapTheLogGetsOnlyItsVersion)
{
    ZELObjectMapAddRef();
    tMemoryStream log;
    // The map was there first, so the changes below go to it; the version record written by
    // attaching is all that reaches the stream.
    ZELObjectMapAttachLog(&log);
    ZELObjectMapAdd(Key(1));
    ZELObjectMapSetTypeName(Key(1), u"t");
    ZELObjectMapSetFlags(Key(1), 4, 4);
    ZELObjectMapRemove(Key(1));
    EXPECT_EQ(log.Data, tLogBytes().Version().Bytes);
}

TEST_F(tZELObjectHashMapTest, TheLogRoundTrip)
{
    // Log mode: the changes become records.
    tMemoryStream log;
    ZELObjectMapAttachLog(&log);
    // An attached log is enough to switch tracking on, even though no map exists.
    EXPECT_TRUE(ZELObjectMapEnabled());
    ZELObjectMapAdd(Key(1));
    ZELObjectMapAdd(Key(2));
    ZELObjectMapSetTypeName(Key(2), u"the type");
    // In log mode the value is recorded without the mask being applied, as the expected bytes
    // show; the replay applies it later.
    ZELObjectMapSetFlags(Key(2), ZEL_OHMF_DELETING, 0xFFFFFFFFu);
    ZELObjectMapRemove(Key(1));
    const std::u16string outside = ZELCallHistoryIsFromOutOfZEL2Script.GetText();
    // The whole log is compared byte by byte, which fixes the order of the records as well as
    // their layout.
    EXPECT_EQ(log.Data, tLogBytes()
                                .Version()
                                .Add(1, outside, outside, u"unknown type")
                                .Add(2, outside, outside, u"unknown type")
                                .SetType(2, u"the type")
                                .SetFlags(2, 4, 0xFFFFFFFFu)
                                .Remove(1)
                                .Bytes);
    ZELObjectMapDetachLog();
    EXPECT_FALSE(ZELObjectMapEnabled());

    // Replayed into a map: B alone, with its type and flags.
    ZELObjectMapAddRef();
    Replay(log.Data);
    EXPECT_EQ(ZELObjectMapGetCount(), 1u);
    const tZELObjectHashMapRecord* record = ZELObjectMapFind(Key(2));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->Type), u"the type");
    EXPECT_EQ(Text(record->History), outside);
    EXPECT_EQ(record->Flags, ZEL_OHMF_CREATED | ZEL_OHMF_DELETING);

    // A map written to a log and replayed into a new one.
    tMemoryStream again;
    // Added after the replay, so 3 is newer than 2 and comes first when the map is written out.
    // Record 2 is written with its current type and flags, 1 | 4 = 5.
    ZELObjectMapAdd(Key(3));
    ZELObjectMapAttachLog(&again);
    ZELObjectMapWriteAllToLog();
    ZELObjectMapDetachLog();
    // This was the only reference, so the map and its records are gone, and the AddRef below
    // starts an empty one.
    ZELObjectMapRelease();
    EXPECT_EQ(again.Data, tLogBytes()
                                  .Version()
                                  .Add(3, outside, outside, u"unknown type")
                                  .Add(2, outside, outside, u"the type", 5)
                                  .Bytes);
    ZELObjectMapAddRef();
    // The log holds 3 and then 2, so 2 is added last and becomes the newest.
    Replay(again.Data);
    EXPECT_EQ(ZELObjectMapGetCount(), 2u);
    // Replayed adds become the newest in turn: the order is reversed.
    const std::vector<std::u16string> lines = Report();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[1].find(Units(ZELPointerToHexString(Key(2)))), std::u16string::npos);
}

TEST_F(tZELObjectHashMapTest, RealObjectsInLogMode)
{
    tMemoryStream log;
    ZELObjectMapAttachLog(&log);
    tObjectRef object(new tZELCustomObject);
    object.Reset();
    ZELObjectMapDetachLog();
    ZELObjectMapAddRef();
    Replay(log.Data);
    // The replayed add and remove cancel out. An empty log would also leave no records, so the
    // size is checked too: a version record alone takes 5 bytes, and more means that the object
    // was logged.
    EXPECT_FALSE(ZELObjectMapHasRecords());
    EXPECT_GT(log.Data.size(), 5u);
}

TEST_F(tZELObjectHashMapTest, ReplayedTypeNamesAreInterned)
{
    // Strings are shared only while the global string map exists, so it is held from before the
    // replay until after the map is released.
    ZELGlobalStringMapAddRef();
    ZELObjectMapAddRef();
    Replay(tLogBytes()
                   .Add(1, u"h", u"w", u"t")
                   .Add(2, u"h", u"w", u"t")
                   .SetType(1, u"shared")
                   .SetType(2, u"shared")
                   .Bytes);
    const tZELObjectHashMapRecord* one = ZELObjectMapFind(Key(1));
    const tZELObjectHashMapRecord* two = ZELObjectMapFind(Key(2));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(Text(one->Type), u"shared");
    // Equal pointers mean one shared string; without interning, each replayed record would have
    // brought its own copy.
    EXPECT_EQ(one->Type.AsVariantStringNoAddRef(), two->Type.AsVariantStringNoAddRef());
    ZELObjectMapRelease();
    ZELGlobalStringMapRelease();
}

TEST_F(tZELObjectHashMapTest, ReplayErrors)
{
    ZELObjectMapAddRef();
    const std::u16string mismatch = ZELObjectHashMapLogVersionMismatch;
    const std::u16string corrupted = ZELObjectHashMapLogCorrupted;
    EXPECT_EQ(ReplayError(tLogBytes().Version().Bytes), u"");
    EXPECT_EQ(ZELObjectMapGetCount(), 0u);
    // A well-formed version record with another number has its own error, distinct from that of a
    // damaged log.
    EXPECT_EQ(ReplayError(tLogBytes().Version(0x0204001B).Bytes), mismatch);
    EXPECT_EQ(ReplayError(tLogBytes().Byte(6).Bytes), corrupted);
    EXPECT_EQ(ReplayError(tLogBytes().Byte(0xFF).Bytes), corrupted);
    // A tag 0 ends the log.
    EXPECT_EQ(ReplayError(tLogBytes().Add(1, u"h", u"w", u"t").Byte(0).Byte(6).Bytes), u"");
    EXPECT_EQ(ZELObjectMapGetCount(), 1u);
    // Records before the error stay.
    EXPECT_EQ(ReplayError(tLogBytes().Add(2, u"h", u"w", u"t").Byte(9).Bytes), corrupted);
    // Key 1 from the replay before and key 2 from this one: the map is kept across the replays of
    // this test.
    EXPECT_EQ(ZELObjectMapGetCount(), 2u);
    // Short records.
    EXPECT_EQ(ReplayError(tLogBytes().Byte(ZEL_OHMLOG_VERSION).Byte(0x1C).Bytes), corrupted);
    EXPECT_EQ(ReplayError(tLogBytes().Byte(ZEL_OHMLOG_REMOVE).Byte(1).Bytes), corrupted);
    EXPECT_EQ(ReplayError(tLogBytes().Byte(ZEL_OHMLOG_ADD).Address(3).U32(4).Byte('a').Bytes),
              corrupted);
    // An absurd length is refused before anything is allocated for it, and a
    // large one that the data does not hold fails at the end of the data.
    EXPECT_EQ(ReplayError(tLogBytes().Byte(ZEL_OHMLOG_SET_TYPE).Address(1).U32(0xFFFFFFFFu).Bytes),
              corrupted);
    // One unit above the limit is refused because of the length alone.
    EXPECT_EQ(ReplayError(tLogBytes()
                                  .Byte(ZEL_OHMLOG_SET_TYPE)
                                  .Address(1)
                                  .U32(ZEL_OHMLOG_MAX_STRING_LENGTH + 1)
                                  .Bytes),
              corrupted);
    // The length is the largest allowed, but only 10 bytes follow: the 4 length bytes and 3 units
    // that String writes, all of them read as characters here.
    EXPECT_EQ(ReplayError(tLogBytes()
                                  .Byte(ZEL_OHMLOG_SET_TYPE)
                                  .Address(1)
                                  .U32(ZEL_OHMLOG_MAX_STRING_LENGTH)
                                  .String(u"abc")
                                  .Bytes),
              corrupted);
    // The damaged type records named key 1, and none of them changed its type.
    EXPECT_EQ(Text(ZELObjectMapGetType(Key(1))), u"t");
    // The longest string passes.
    const std::u16string longest(ZEL_OHMLOG_MAX_STRING_LENGTH, u'x');
    // Exactly the limit is accepted, so the bound is inclusive.
    EXPECT_EQ(ReplayError(tLogBytes().SetType(1, longest).Bytes), u"");
    EXPECT_EQ(ZELObjectMapGetType(Key(1)).GetLen(), static_cast<zel_int>(longest.size()));
}

TEST_F(tZELObjectHashMapTest, ReplayNeedsAMapAndALog)
{
    const std::vector<zel_uint8> bytes = tLogBytes().Add(1, u"h", u"w", u"t").Bytes;
    tMemoryStream stream(bytes);
    ZELObjectMapAttachLog(&stream);
    // Attaching has written its version record and moved the position, so it is set back to 0,
    // where the check below can see whether anything was read.
    stream.Position = 0;
    ZELObjectMapReplayLog(); // no map: nothing read
    EXPECT_EQ(stream.Position, 0u);
    ZELObjectMapDetachLog();
    ZELObjectMapAddRef();
    // The records in the stream must not turn up now: detaching has cut the connection, and the
    // map stays empty.
    ZELObjectMapReplayLog(); // no log
    EXPECT_EQ(ZELObjectMapGetCount(), 0u);
}

// Replays of damaged logs either apply or raise one of the two errors: a
// deterministic walk over every truncation of a valid log, and over random
// changes of its bytes (lengths and tags among them).
TEST_F(tZELObjectHashMapTest, DamagedLogs)
{
    tLogBytes valid;
    // Holds every kind of record, empty strings, and a string of 300 units, whose length 0x012C
    // needs a second byte, so cuts and changes reach each part of the format.
    valid.Version()
            .Add(1, u"history", u"where", u"type")
            .Add(2, u"", u"", u"")
            .SetType(1, u"renamed")
            .SetFlags(2, 4, 4)
            .Remove(1)
            .Add(3, std::u16string(300, u'h'), u"w", u"t");
    const std::u16string mismatch = ZELObjectHashMapLogVersionMismatch;
    const std::u16string corrupted = ZELObjectHashMapLogCorrupted;
    // Every input gets a map of its own, so records from one input cannot raise the count for the
    // next.
    auto check = [&](const std::vector<zel_uint8>& bytes) {
        ZELObjectMapAddRef();
        const std::u16string error = ReplayError(bytes);
        EXPECT_TRUE(error.empty() || error == mismatch || error == corrupted) << ToUTF8(error);
        // A record takes up more than one byte of the log, so the byte count is a generous upper
        // limit for the number of records.
        EXPECT_LE(ZELObjectMapGetCount(), bytes.size());
        ZELObjectMapRelease();
    };
    // The limit is inclusive: the walk begins with an empty log and ends with the complete one.
    for (size_t n = 0; n <= valid.Bytes.size(); ++n) {
        std::vector<zel_uint8> cut(valid.Bytes.begin(), valid.Bytes.begin() + n);
        SCOPED_TRACE("cut at " + std::to_string(n));
        check(cut);
    }
    // With a fixed seed this generator gives the same numbers on every run and platform, so a
    // failing round can be repeated from its trace.
    std::mt19937 random(20261214);
    for (int round = 0; round < 2000; ++round) {
        std::vector<zel_uint8> bytes = valid.Bytes;
        // Between 1 and 4 changes, each applied to the result of the one before.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<zel_uint8>(random()); break;
            case 1: bytes[at] ^= static_cast<zel_uint8>(1u << (random() % 8)); break;
            case 2: bytes.resize(at); break;
            default: // a huge or a slightly wrong 32-bit value
                // Stops at the end of the data, since the chosen place may have fewer than four
                // bytes left.
                for (size_t k = at; k < at + 4 && k < bytes.size(); ++k)
                    bytes[k] = random() % 2 ? 0xFF : bytes[k] + 1;
            }
            // Cutting at position 0 leaves nothing, and the next change would then compute a
            // remainder by zero.
            if (bytes.empty()) break;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        check(bytes);
    }
    // Short inputs of 0 to 63 bytes with values 0 to 7 only. Small values hit the record tags far
    // more often than bytes from the full range would.
    for (int round = 0; round < 200; ++round) {
        std::vector<zel_uint8> bytes(random() % 64);
        for (zel_uint8& b : bytes)
            b = static_cast<zel_uint8>(random() % 8);
        check(bytes);
    }
}

TEST_F(tZELObjectHashMapTest, ReportGolden)
{
    const std::vector<tGoldenCase> cases = ReadGoldenCases(MoxTestData("object_map.golden"), {});
    ASSERT_FALSE(cases.empty());
    for (const tGoldenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ZELObjectMapAddRef();
        // The golden file names the case, and the name selects the records; a name without a
        // branch here replays an empty log.
        tLogBytes log;
        if (c.Name == "three_records") {
            log.Add(0x14, u"f.zel(1)", u"f.zel(1)", u"instance of class A")
                    .Add(0x28, u"f.zel(1)", u"f.zel(1)", u"instance of class A")
                    .Add(0x3C, u"f.zel(1)", u"f.zel(1)", u"instance of class B");
        } else if (c.Name == "histories") {
            log.Add(0xABCDEF, u"b.zel(2)\r\n                     a.zel(1)", u"b.zel(2)", u"T")
                    .Add(0x50, u"a.zel(1)", u"a.zel(1)", u"T")
                    .Add(0x64, u"b.zel(2)\r\n                     a.zel(1)", u"b.zel(2)", u"T")
                    .Add(0x78, u"", u"", u"%1 %2 %3");
        }
        // None of these logs begins with a version record, and the replay accepts that.
        Replay(log.Bytes);
        std::string report;
        for (const std::u16string& line : Report())
            report += ToUTF8(line) + "\n";
        // Addresses print at the width of a pointer; line breaks inside
        // messages are CR LF.
        std::string expected = JoinLines(c.Sections.at(0), true);
        // The golden text has placeholders such as {14} for 0x14, because the printed width of an
        // address depends on the platform. This list has to name every address used in the logs
        // above.
        for (std::uintptr_t a : {0x14, 0x28, 0x3C, 0x50, 0x64, 0x78, 0xABCDEF}) {
            char name[16];
            std::snprintf(name, sizeof name, "{%X}", static_cast<unsigned>(a));
            // Searches from the start each time and still ends, because the inserted address
            // contains no braces.
            for (size_t at; (at = expected.find(name)) != std::string::npos;)
                expected.replace(at, std::strlen(name), Address(a));
        }
        // Removes the CR and keeps the LF; at then stands on the LF, and the next search goes on
        // from there.
        for (size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos;)
            report.erase(at, 1);
        EXPECT_EQ(report, expected);
        ZELObjectMapRelease();
    }
}

TEST_F(tZELObjectHashMapTest, ProcessingALog)
{
    tTestConsole console;
    tMemoryStream empty;
    // The call makes a map for its own use and drops it again, so none exists before or after.
    EXPECT_TRUE(ZELObjectMapProcessLog(&empty, &console));
    EXPECT_TRUE(console.Lines.empty());
    EXPECT_FALSE(ZELObjectMapExists());

    tMemoryStream freed(tLogBytes().Version().Add(1, u"h", u"w", u"t").Remove(1).Bytes);
    EXPECT_TRUE(ZELObjectMapProcessLog(&freed, &console));
    EXPECT_TRUE(console.Lines.empty());

    tMemoryStream leaked(tLogBytes().Version().Add(1, u"h", u"w", u"t").Bytes);
    EXPECT_TRUE(ZELObjectMapProcessLog(&leaked, &console));
    // One unfreed record makes a report of 8 lines, and finding it does not count as a failure of
    // the call.
    EXPECT_EQ(console.Lines.size(), 8u);
    EXPECT_FALSE(ZELObjectMapExists());

    // Cleared so that the next count stands alone: 8 lines for the record read before the damage,
    // plus the error as the last line, make 9.
    console.Lines.clear();
    tMemoryStream damaged(tLogBytes().Add(1, u"h", u"w", u"t").Byte(ZEL_OHMLOG_ADD).Bytes);
    EXPECT_FALSE(ZELObjectMapProcessLog(&damaged, &console));
    ASSERT_EQ(console.Lines.size(), 9u);
    EXPECT_EQ(console.Lines.back(), ZELObjectHashMapLogCorrupted);
    EXPECT_FALSE(ZELObjectMapExists());
}

// Contexts with code on known lines, for records made while scripts run.
class tZELObjectHashMapTraceTest : public tZELScriptBlockTest
{
protected:
    void SetUp() override
    {
        tZELScriptBlockTest::SetUp();
        Block->LoadText(u"a\nb\nc\n");
        Block->SetName(u"m.zel", 0);
        tZELTestAssembler assembler(Block);
        assembler.Assemble("context top global\n"
                           "@1 nop\n"
                           "context function F\n"
                           "@2 nop\n"
                           "@3 nop\n"
                           "end\n"
                           "end\n");
        // A context can have a null name, which must not go into the string constructor.
        for (tZELInterCodeContext* c : Block->GetContexts())
            if (c->GetName() && std::u16string(c->GetName()) == u"F") F = c;
        ASSERT_NE(F, nullptr);
        // The map and the tracer come after the script block, so objects made while it was set up
        // have no records.
        ZELObjectMapAddRef();
        ZELStackTracerAddRef();
    }
    void TearDown() override
    {
        // Both are released before the contexts and the block, which the trace entries refer to.
        ZELStackTracerRelease();
        ZELObjectMapRelease();
        Block->ReleaseContexts();
        tZELScriptBlockTest::TearDown();
    }

    tZELInterCodeContext* F = nullptr;
};

TEST_F(tZELObjectHashMapTraceTest, RecordsKeepTheCallTrace)
{
    // One past the start is the second nop, hence m.zel(3) in the entries below.
    const zel_int32* pc = F->GetCodeArea() + 1;
    for (int depth = 0; depth < 5; ++depth) {
        ZELStackTracerPushRecord(F, false);
        // The tracer gets the address of pc rather than its value, so the variable has to stay in
        // scope while the records are on the stack.
        ZELStackTracerSetCodePosition(F->GetCodeArea(), &pc);
    }
    tObjectRef object(new tZELCustomObject);
    const tZELObjectHashMapRecord* record = ZELObjectMapFind(object.Get());
    ASSERT_NE(record, nullptr);
    const std::u16string entry = u"m.zel(3)[(function) F]";
    const std::u16string delimiter = ZELObjectCreationHistoryDelimiter.GetText();
    // Five calls are on the stack, but the history lists only four of them; Where holds just the
    // innermost.
    EXPECT_EQ(Text(record->History),
              entry + delimiter + entry + delimiter + entry + delimiter + entry);
    EXPECT_EQ(Text(record->Where), entry);

    // The warning names where the object was made and where code runs now.
    ZELObjectMapSetTypeName(object.Get(), u"instance of class F");
    tTestConsole console;
    // The object is not marked as deleting yet, so nothing is printed.
    ZELObjectMapWarnIfDeleting(&console, object.Get());
    EXPECT_TRUE(console.Lines.empty());
    ZELObjectMapSetFlags(object.Get(), ZEL_OHMF_DELETING, 0xFFFFFFFFu);
    const zel_int32* later = F->GetCodeArea();
    ZELStackTracerPushRecord(F, true);
    ZELStackTracerSetCodePosition(F->GetCodeArea(), &later);
    ZELObjectMapWarnIfDeleting(&console, object.Get());
    // A null console is accepted. The single expected line below also shows that this call did not
    // print through the earlier console.
    ZELObjectMapWarnIfDeleting(nullptr, object.Get());
    const std::u16string address = u"0x" + Units(ZELPointerToHexString(object.Get()));
    EXPECT_EQ(console.Lines, (std::vector<std::u16string>{
                                     std::u16string(ZELWarning.GetText()) +
                                     u"m.zel(2)[(function) F]: 削除中のオブジェクト " + address +
                                     u"[instance of class F] "
                                     u"上でコードが実行されています。このオブジェクトの作成時の呼び"
                                     u"出し履歴は以下の通りです:\r\n                     " +
                                     entry}));
    // Five records from the loop and one for the later position: each push needs its pop before
    // TearDown releases the tracer.
    for (int depth = 0; depth < 6; ++depth)
        ZELStackTracerPopRecord();
}

TEST(tZELObjectHashMapEngineTest, TheDebugSwitchMakesTheMapAndTheTracer)
{
    // The configuration is global. The engine reads Debug while it is being constructed, so the
    // old values can go back right after that.
    const tZELEngineConfig saved = ZELEngineConfig;
    ZELEngineConfig.Debug = true;
    tZEL* engine = new tZEL;
    ZELEngineConfig = saved;
    EXPECT_TRUE(ZELObjectMapExists());
    EXPECT_TRUE(ZELStackTracerExists());
    // The map's keys are addresses of the dispatch interface. Passing the derived pointer as a
    // void pointer could give another address, so it is converted to the interface first.
    EXPECT_EQ(Text(ZELObjectMapGetType(static_cast<iZELDispatch2*>(engine->GetGlobalNoAddRef()))),
              u"the global object");
    // Shutdown comes before the last release; only after both are the engine's map and tracer
    // expected to be gone.
    engine->Shutdown();
    engine->Release();
    EXPECT_FALSE(ZELObjectMapExists());
    EXPECT_FALSE(ZELStackTracerExists());
    EXPECT_FALSE(ZELObjectMapEnabled());
}

} // namespace
