// The parser's saved state: the dictionary a new parser stores, the two stack
// forms, a round trip taken in the middle of a label inside a call and a
// macro, assigning between parsers, and damaged save data, which is refused
// before it reaches the parser.

#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/utils/NOVScenarioTest.h"
#include "tests/core/utils/NOVTestActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

// Checks that a parser's state survives Store, Restore and Assign, and that Restore refuses
// inconsistent data with this message. Dict() makes save dictionaries from script expressions, and
// Dump(), Member() and Restorable() turn stored state into text that can be compared. ReadTo()
// then reads tags on, which shows whether two parsers really stand at the same place. Restore goes
// back to the start of the current label, while Assign keeps the exact position within the line.
const std::string kMalformed = "栞データが異常です。データが破損している可能性があります";

// A value with its objects written out: arrays as [a, b], dictionaries as
// {key: value, ...} with their keys sorted, strings as NOVDumpValue does.
std::string Dump(const tZELVariant& value)
{
    // Only objects are written out here. Nested ones are followed without a check for cycles, so a
    // value must not contain itself.
    if (value.Type() != vtObject) return NOVDumpValue(value);
    iZELDispatch2* object = value.AsObjectNoAddRef();
    // A null object still has the object type, so the type test above does not catch it.
    if (!object) return "null";
    if (object->IsInstanceOf(0, nullptr, nullptr, u"Array", object) == ZEL_R_TRUE) {
        std::string out = "[";
        const zel_int count = ZELGetArrayElementCount(object);
        for (zel_int i = 0; i < count; ++i) {
            tZELVariant item;
            (void)object->GetMemberByIndex(0, i, &item, object);
            out += (i ? ", " : "") + Dump(item);
        }
        return out + "]";
    }
    // Members are collected and sorted first, so that the text does not depend on the order of
    // enumeration.
    std::vector<std::string> members;
    (void)ZELEnumerateMembers(
            object, ZEL_F_IGNORE_PROPERTY,
            [&](const tZELVariant& key, zel_uint32, tZELVariant* v) {
                members.push_back(U8(tZELString(key)) + ": " + Dump(v ? *v : tZELVariant()));
                return true;
            },
            object);
    std::sort(members.begin(), members.end());
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i)
        out += (i ? ", " : "") + members[i];
    return out + "}";
}

// The result of the lookup is ignored: a missing member is dumped as a void value and fails the
// comparison. Strings come back with their quotes, so expected texts need them too.
std::string Member(iZELDispatch2* dict, const char16_t* key)
{
    tZELVariant value;
    (void)dict->GetMember(0, key, nullptr, &value, dict);
    return Dump(value);
}

// The saved state without the members a restore does not read.
std::string Restorable(const tZELRef<iZELDispatch2>& saved)
{
    // The members are deleted from the dictionary passed in, not from a copy, so pass a fresh
    // Store() result. These four describe the place within the label, where a parser that was read
    // on and one just restored rightly differ.
    for (const char16_t* key : {u"curLine", u"curPos", u"lineBuffer", u"lineBufferUsing"})
        (void)saved->DeleteMember(0, key, nullptr, saved.Get());
    return Dump(tZELVariant(saved.Get(), saved.Get()));
}

class tParserStateTest : public tScenarioTest
{
protected:
    tNOVParser NewParser()
    {
        tNOVParser parser(new tZELNI_NOVParser);
        (void)parser->Construct(0, nullptr, nullptr);
        parser->DebugLevel = 0;
        return parser;
    }
    // A dictionary from a script expression.
    tZELRef<iZELDispatch2> Dict(const std::u16string& expression)
    {
        const tZELVariant value = Eval(expression);
        // The local variant gives up its reference on return, so the result takes one of its own.
        return tZELRef<iZELDispatch2>::Retain(value.AsObjectNoAddRef());
    }
    // The tags read up to the end or the first tag named stop (excluded).
    static std::vector<std::string> ReadTo(tZELNI_NOVParser& parser, const std::string& stop = "")
    {
        std::vector<std::string> tags;
        while (iZELDispatch2* tag = parser.GetNextTag()) {
            const std::string line = NOVDumpTag(tag);
            // The stop tag is already consumed when the loop ends, so the next read begins right
            // behind it.
            if (!stop.empty() && line == stop) break;
            tags.push_back(line);
        }
        return tags;
    }
};

TEST_F(tParserStateTest, ANewParserStoresEmptyValues)
{
    auto parser = NewParser();
    const auto saved = parser->Store();
    // ExcludeLevel starts at -1 and not at 0; with no if open, 0 is refused as damaged data.
    EXPECT_EQ(Dump(tZELVariant(saved.Get(), saved.Get())),
              "{ExcludeLevel: -1, ExcludeLevelStack: \"\", IfLevel: 0, IfLevelExecutedStack: \"\", "
              "callStack: [], curLabel: \"\", curLine: 0, curPos: 0, lineBuffer: \"\", "
              "lineBufferUsing: 0, macroArgStackBase: 0, macroArgStackDepth: 0, macroArgs: [], "
              "macros: {}, storageName: \"\", storageShortName: \"\"}");
}

TEST_F(tParserStateTest, StacksAsText)
{
    Put("s.nov", "*a\ntext");
    struct tCase
    {
        const char16_t* Excluded;
        const char16_t* Executed;
        int IfLevel;
        std::string StoredExcluded, StoredExecuted;
    };
    // ExcludeLevelStack holds eight hex digits per level, so "ffffffff00000002" is -1 and 2, and a
    // ninth digit left over is dropped. IfLevelExecutedStack holds one character per level, and
    // "x" is stored back as 0. The upper-case result fits a digit taken as 'A' - 'a' + 10 = 65 -
    // 97 + 10 = -22, which is ffffffea in 32 bits.
    const tCase cases[] = {
            {u"ffffffff00000002", u"10", 2, "\"ffffffff00000002\"", "\"10\""},
            {u"ffffffff0", u"1", 1, "\"ffffffff\"", "\"1\""},
            {u"0000000a", u"x", 1, "\"0000000a\"", "\"0\""},
            // Upper-case digits give another value, without an error.
            {u"0000000A", u"1", 1, "\"ffffffea\"", "\"1\""},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(U8(tZELString(c.Excluded)));
        auto parser = NewParser();
        // IfLevel must equal the number of whole entries in both stacks or the restore is refused.
        // It is written as a single digit, so a case can use 0 to 9.
        const auto dict = Dict(u"%['storageName' => 's.nov', 'curLabel' => '*a', 'IfLevel' => " +
                               std::u16string(1, char16_t(u'0' + c.IfLevel)) +
                               u", 'ExcludeLevel' => -1, 'ExcludeLevelStack' => '" + c.Excluded +
                               u"', 'IfLevelExecutedStack' => '" + c.Executed + u"']");
        parser->Restore(dict.Get());
        const auto saved = parser->Store();
        EXPECT_EQ(Member(saved.Get(), u"ExcludeLevelStack"), c.StoredExcluded);
        EXPECT_EQ(Member(saved.Get(), u"IfLevelExecutedStack"), c.StoredExecuted);
    }
}

TEST_F(tParserStateTest, RoundTripResumesAtTheLabel)
{
    // The state is saved at [stop], inside macro mm, which is called below *sub2, inside an open
    // if, in a scenario called from main.nov. All of these levels have to survive the round trip.
    Put("main.nov", "*start\n[macro name=mm][x v=%v][stop][endmacro]\n"
                    "[call storage=sub.nov target=*sub]\nback");
    Put("sub.nov", "*sub\n[if exp=\"true\"]in\n*sub2|second\nab[mm v=1]cd\n[endif]end[return]");
    auto a = NewParser();
    a->LoadScenario(tZELString(u"main.nov"));
    (void)ReadTo(*a, "stop");
    const auto saved = a->Store();
    EXPECT_EQ(Member(saved.Get(), u"IfLevel"), "1");
    EXPECT_EQ(Member(saved.Get(), u"macroArgs"), "[{tagname: \"mm\", v: \"1\"}]");
    EXPECT_EQ(Member(saved.Get(), u"curLabel"), "\"*sub2\"");
    // The frame tells where to go on after the return: the call stands two lines below *start, and
    // pos 34 is the length of the call tag, so reading resumes just behind it.
    EXPECT_EQ(Member(saved.Get(), u"callStack"),
              "[{ExcludeLevel: -1, ExcludeLevelStack: \"\", IfLevel: 0, IfLevelExecutedStack: "
              "\"\", label: \"*start\", lineBuffer: \"\", lineBufferUsing: 0, "
              "macroArgStackBase: 0, macroArgStackDepth: 0, offset: 2, orgLineStr: "
              "\"[call storage=sub.nov target=*sub]\", pos: 34, storage: \"main.nov\"}]");

    auto b = NewParser();
    b->Restore(saved.Get());
    EXPECT_EQ(Restorable(b->Store()), Restorable(a->Store()));
    EXPECT_EQ(b->CurLine, 2) << "on the label line";
    // The restored parser begins the label again, so it repeats "a", "b" and the macro's first
    // tag, which parser a has already read. After [stop] both stand at the same place.
    EXPECT_EQ(ReadTo(*b, "stop"),
              (std::vector<std::string>{"ch text=\"a\"", "ch text=\"b\"", "x v=\"1\""}));
    const std::vector<std::string> rest = ReadTo(*a);
    // The rest runs out of the macro, through [endif] and [return], and back into main.nov, so
    // equal tags show that the call stack and the macro arguments were restored as well.
    EXPECT_EQ(ReadTo(*b), rest);
    EXPECT_EQ(rest.back(), "r eol=\"true\"");
    EXPECT_EQ(a->StorageName, tZELString(u"main.nov"));
}

TEST_F(tParserStateTest, AssignCopiesThePosition)
{
    Put("a.nov", "*a\nxy[m k=1]z\nw");
    auto a = NewParser();
    // The body is put straight into the macro dictionary without a [macro] tag, so it brings its
    // own closing [macropop].
    const tZELVariant body(u"[q k=%k]1[macropop]");
    ASSERT_GE(a->Macros->SetMember(ZEL_F_CREATE, u"m", nullptr, &body, a->Macros.Get()), 0);
    a->LoadScenario(tZELString(u"a.nov"));
    (void)ReadTo(*a, "q k=\"1\"");
    auto b = NewParser();
    b->Assign(*a);
    // b starts with "1" and not with "x", so the position inside the expanded macro was copied,
    // not just the label.
    const std::vector<std::string> fromB = ReadTo(*b);
    EXPECT_EQ(fromB, (std::vector<std::string>{"ch text=\"1\"", "ch text=\"z\"", "r eol=\"true\"",
                                               "ch text=\"w\"", "r eol=\"true\""}));
    EXPECT_EQ(ReadTo(*a), fromB) << "reading b did not move a";

    // Assigning a parser to itself must not clear the macros before they are copied.
    a->Assign(*a);
    EXPECT_EQ(Dump(tZELVariant(a->Macros.Get(), a->Macros.Get())), "{m: \"[q k=%k]1[macropop]\"}");
}

TEST_F(tParserStateTest, DamagedSaveDataIsRefused)
{
    Put("d.nov", "*a\n[call target=*b]x\n*b\ny[return]");
    // The engine's own messages are obtained by raising each error once, so the test does not
    // depend on their wording.
    const std::string nullAccess = MOXTest::ErrorOf([] { ZELThrowNullAccess(); });
    const std::string toObject =
            MOXTest::ErrorOf([] { (void)tZELVariant(u"x").AsObjectNoAddRef(); });
    const std::string intToObject =
            MOXTest::ErrorOf([] { (void)tZELVariant(zel_int64(1)).AsObjectNoAddRef(); });
    // A frame that is valid by itself: pos 17 is the length of "[call target=*b]x", the end of
    // that line. The cases add members behind it, and a key given twice takes the later value, so
    // 'offset' => -1 replaces the 1.
    const std::u16string frame =
            u"'storage' => 'd.nov', 'label' => '*a', 'offset' => 1, 'orgLineStr' => '[call "
            u"target=*b]x', 'pos' => 17, 'ExcludeLevel' => -1";
    // Up to the last five, each case breaks one rule between members that look fine alone. One
    // macro argument with a depth of 2 claims more than the array holds, and a base of 2 lies
    // above a depth of 1. An ExcludeLevel of 2 lies beyond a single open if. Frames are held to
    // the same rules, and their depth is checked against the same argument array. The last five
    // hold values of the wrong kind, which fail with the engine's conversion or null error instead
    // of the parser's message.
    const std::pair<std::u16string, std::string> cases[] = {
            {u"'macroArgs' => [%[]], 'macroArgStackDepth' => 2", kMalformed},
            {u"'macroArgs' => [%[], %[]], 'macroArgStackDepth' => 1", kMalformed},
            {u"'macroArgStackBase' => 1", kMalformed},
            {u"'macroArgs' => [%[]], 'macroArgStackDepth' => 1, 'macroArgStackBase' => 2",
             kMalformed},
            {u"'IfLevel' => -1", kMalformed},
            {u"'IfLevel' => 1, 'ExcludeLevel' => 2, 'ExcludeLevelStack' => 'ffffffff', "
             u"'IfLevelExecutedStack' => '1'",
             kMalformed},
            {u"'ExcludeLevel' => -2", kMalformed},
            {u"'ExcludeLevel' => 0", kMalformed},
            {u"'IfLevel' => 2, 'ExcludeLevelStack' => 'ffffffff', 'IfLevelExecutedStack' => '11'",
             kMalformed},
            {u"'IfLevel' => 1, 'ExcludeLevelStack' => 'ffffffff'", kMalformed},
            {u"'callStack' => [%[" + frame + u", 'offset' => -1]]", kMalformed},
            {u"'callStack' => [%[" + frame + u", 'macroArgStackDepth' => 1]]", kMalformed},
            {u"'macroArgs' => [%[]], 'macroArgStackDepth' => 1, 'callStack' => [%[" + frame +
                     u", 'macroArgStackBase' => 1, 'macroArgStackDepth' => 0]]",
             kMalformed},
            {u"'callStack' => [%[" + frame + u", 'IfLevel' => 1]]", kMalformed},
            {u"'callStack' => [%[" + frame + u", 'ExcludeLevel' => 1]]", kMalformed},
            {u"'macroArgs' => ['x'], 'macroArgStackDepth' => 1", toObject},
            {u"'macroArgs' => [null], 'macroArgStackDepth' => 1", nullAccess},
            {u"'macroArgs' => 'x'", toObject},
            {u"'callStack' => [1]", intToObject},
            {u"'callStack' => [null]", nullAccess},
    };
    for (const auto& [members, error] : cases) {
        SCOPED_TRACE(U8(tZELString(members.c_str())));
        // Each case gets a new parser, since a refused restore may already have taken some
        // members.
        auto parser = NewParser();
        const auto dict = Dict(u"%['storageName' => 'd.nov', " + members + u"]");
        EXPECT_EQ(MOXTest::ErrorOf([&] { parser->Restore(dict.Get()); }), error);
        // Whatever was taken, reading on stays safe.
        (void)MOXTest::ErrorOf([&] { (void)ReadTo(*parser); });
    }
    auto parser = NewParser();
    // A null dictionary must raise the engine's error and not be read through.
    EXPECT_EQ(MOXTest::ErrorOf([&] { parser->Restore(nullptr); }), nullAccess);

    // A frame's position past its line is put back on the line at the return.
    const auto far = Dict(u"%['storageName' => 'd.nov', 'curLabel' => '*b', 'callStack' => [%[" +
                          frame + u", 'pos' => 1000000]]]");
    parser->Restore(far.Get());
    std::vector<std::string> tags;
    // The loop is ended by the error and not by a null tag, so tags is declared outside to keep
    // what was read before it. The first [return] uses up the only frame. Reading then runs on
    // from the calling line into *b, and the second [return] finds no call left.
    EXPECT_EQ(MOXTest::ErrorOf([&] {
                  while (iZELDispatch2* tag = parser->GetNextTag())
                      tags.push_back(NOVDumpTag(tag));
              }),
              "return タグが call タグと対応していません ( return タグが多い )");
    EXPECT_EQ(tags, (std::vector<std::string>{"ch text=\"y\"", "r eol=\"true\"", "ch text=\"y\""}))
            << "back at the end of the calling line, then through *b again";
}

} // namespace
