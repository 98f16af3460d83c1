// The members of string and octet values: string_members.txt, and replace and
// split through the real RegExp and Array classes.

#include "script/runtime/ZELStringMembers.h"
#include "script/classes/ZELArray.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessageMapper.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

class tZELStringMembersTest : public tZELObjectTest
{};

// What an operation raised, in the table's words: "!conv", "!Name" with its
// filled text compared by the caller, or "" when nothing was raised.
struct tRaised
{
    // Conversion is never set without Any, so a check of Any alone covers both kinds of error.
    bool Any = false;
    bool Conversion = false;
    std::u16string Message;
};

// The eZELVariantError handler stands first so that such an error sets Conversion as well as Any;
// another eZELError sets Any alone. Exceptions of other types pass through to the test framework.
// The text is copied out of the exception because the exception object ends with its handler.
template <typename F>
tRaised Catch(F&& f)
{
    tRaised r;
    try {
        f();
    } catch (const eZELVariantError& e) {
        r.Any = r.Conversion = true;
        r.Message = Units(e.GetMessage());
    } catch (const eZELError& e) {
        r.Any = true;
        r.Message = Units(e.GetMessage());
    }
    return r;
}

// A record reads as receiver, operation, operands, an unquoted =>, the outcome and, for a named
// message, an optional text for its placeholder. With three fields before the arrow, the third is
// the single operand. The operation runs inside Catch, so a raised error becomes data to compare
// with the outcome.
void RunRecord(const tRecord& record)
{
    const auto& f = record.Fields;
    size_t arrow = 0;
    // Only an unquoted => separates operands from the outcome; a quoted one is an ordinary string
    // operand.
    while (arrow < f.size() && !(f[arrow].Text == "=>" && !f[arrow].Quoted))
        ++arrow;
    // At least two fields must precede the arrow, since f[0] and f[1] are read next. Without an
    // arrow the search ends at f.size() and the second assertion fails.
    ASSERT_GE(arrow, 2u);
    ASSERT_LT(arrow + 1, f.size());
    const tZELVariant self = ParseValue(f[0]);
    const std::string op = f[1].Text;
    std::vector<tZELVariant> operands;
    for (size_t i = 2; i < arrow; ++i)
        operands.push_back(ParseValue(f[i]));

    tZELVariant result;
    // A failed ASSERT or a FAIL in the lambda leaves the lambda alone, so RunRecord still goes on
    // to compare the outcome.
    const tRaised raised = Catch([&] {
        // A receiver that is not a string goes to the octet functions, so the table should hold no
        // other kinds of receiver.
        const bool isString = self.Type() == vtString;
        if (op == "get") {
            ASSERT_EQ(operands.size(), 1u);
            if (isString)
                ZELGetStringMember(&result, self, operands[0]);
            else
                ZELGetOctetMember(&result, self, operands[0]);
        } else if (op == "set") {
            ASSERT_EQ(operands.size(), 2u);
            if (isString)
                ZELSetStringMember(operands[1], self, operands[0]);
            else
                ZELSetOctetMember(operands[1], self, operands[0]);
        } else if (op == "call" || op == "discard") {
            ASSERT_GE(operands.size(), 1u);
            // The first operand is the method's name and the rest are its arguments.
            const tZELString name(operands[0]);
            std::vector<tZELVariant*> args;
            // The pointers refer to the items of operands, which must not grow from here on, as
            // growth would move the items.
            for (size_t i = 1; i < operands.size(); ++i)
                args.push_back(&operands[i]);
            // For "discard" the method gets a null result pointer. The variable result then keeps
            // its default value, and that is what the outcome in the table is compared with.
            tZELVariant* out = op == "call" ? &result : nullptr;
            if (isString)
                ZELCallStringMethod(name.c_str(), self, out, static_cast<zel_int>(args.size()),
                                    args.data());
            else
                ZELCallOctetMethod(name.c_str());
        } else {
            FAIL() << "unknown operation " << op;
        }
    });

    const tField& outcome = f[arrow + 1];
    // An unquoted outcome that starts with ! names an error; a quoted "!x" is an expected string
    // value.
    if (!outcome.Quoted && outcome.Text.starts_with("!")) {
        const std::string name = outcome.Text.substr(1);
        ASSERT_TRUE(raised.Any) << "nothing raised, result " << Describe(result);
        // For "conv" the kind of the error is enough and its text is not compared.
        if (name == "conv") {
            EXPECT_TRUE(raised.Conversion) << ToUTF8(raised.Message);
            return;
        }
        // The table holds the message's name, not its text, so rewording a message needs no change
        // there. An unknown name must fail here, otherwise an empty text would be compared.
        const tZELString text = ZELGetMessageMapMessage(Decode(name).c_str());
        ASSERT_FALSE(text.IsEmpty()) << "no message " << name;
        // The field after the outcome fills the placeholder; where it is absent, the placeholder
        // is filled with an empty text.
        const tZELString arg(arrow + 2 < f.size() ? Decode(f[arrow + 2].Text).c_str() : u"");
        EXPECT_EQ(ToUTF8(raised.Message), ToUTF8(Units(ZELFillPlaceholders(text.c_str(), arg))));
        return;
    }
    ASSERT_FALSE(raised.Any) << ToUTF8(raised.Message);
    const tZELVariant expected = ParseValue(outcome);
    EXPECT_TRUE(SameValue(result, expected))
            << Describe(result) << " instead of " << Describe(expected);
}

TEST_F(tZELStringMembersTest, Table)
{
    for (const tRecord& r : ReadTable("string_members.txt")) {
        SCOPED_TRACE("string_members.txt:" + std::to_string(r.Line));
        RunRecord(r);
    }
}

TEST_F(tZELStringMembersTest, ResultsAreNewStrings)
{
    const tZELVariant self(u"abc");
    tZELVariant r;
    // The text is lower case already, so the result has the same contents, and a method that
    // returned its receiver would be noticed by the pointers alone.
    ZELCallStringMethod(u"toLowerCase", self, &r, 0, nullptr);
    EXPECT_NE(r.AsStringNoAddRef(), self.AsStringNoAddRef());
    // A count of 0 means one holder, so the call left no extra reference on the receiver's string.
    EXPECT_EQ(self.AsStringNoAddRef()->GetRefCount(), 0);
}

TEST_F(tZELStringMembersTest, MethodNames)
{
    // The order matters as well as the names, because the index passed to ZELGetStringMethodName
    // is a position in this list.
    const std::vector<std::u16string> expected = {
            u"charAt", u"indexOf", u"toUpperCase", u"toLowerCase", u"substring",
            u"substr", u"sprintf", u"replace",     u"escape",      u"split",
            u"trim",   u"reverse", u"repeat"};
    std::vector<std::u16string> names;
    // The first null ends the list, so the loop also proves that the index after the last name is
    // answered with null.
    for (zel_int i = 0; ZELGetStringMethodName(i); ++i)
        names.push_back(ZELGetStringMethodName(i));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ZELGetStringMethodName(-1), nullptr);
}

TEST_F(tZELStringMembersTest, NullMethodName)
{
    const tZELVariant self(u"abc");
    // A null name must be reported like an unknown member with an empty name, not followed as a
    // pointer. The octet call has to give the very same text.
    const tRaised r = Catch([&] { ZELCallStringMethod(nullptr, self, nullptr, 0, nullptr); });
    EXPECT_EQ(ToUTF8(r.Message), ToUTF8(Units(ZELFillPlaceholders(ZELMemberNotFound, u""))));
    const tRaised o = Catch([&] { ZELCallOctetMethod(nullptr); });
    EXPECT_EQ(o.Message, r.Message);
}

class tZELStringObjectMethodsTest : public tZELEngineTest
{
protected:
    // The class is looked up by name on the engine's global object and then instantiated with the
    // pattern and flags. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    tObjectRef NewRegExp(const zel_char* pattern, const zel_char* flags)
    {
        tZELVariant cls;
        EXPECT_EQ(Engine->GetGlobalNoAddRef()->GetMember(0, u"RegExp", nullptr, &cls, nullptr),
                  ZEL_R_OK);
        return NewObject(cls.AsObjectNoAddRef(), {tZELVariant(pattern), tZELVariant(flags)});
    }
};

TEST_F(tZELStringObjectMethodsTest, ReplaceCallsTheRegExp)
{
    tObjectRef re = NewRegExp(u"b", u"g");
    const tZELVariant self(u"abcb");
    tZELVariant regexp = re.Value(), by(u"X"), r;
    tZELVariant* args[] = {&regexp, &by};
    ZELCallStringMethod(u"replace", self, &r, 2, args);
    // With the g flag both b's of "abcb" are replaced, giving "aXcX".
    EXPECT_EQ(Units(tZELString(r)), u"aXcX");
    // Extra arguments are not passed on.
    tZELVariant extra(1);
    tZELVariant* three[] = {&regexp, &by, &extra};
    ZELCallStringMethod(u"replace", self, &r, 3, three);
    EXPECT_EQ(Units(tZELString(r)), u"aXcX");
    // Also made when no result is wanted (the RegExp keeps its last match).
    ZELCallStringMethod(u"replace", self, nullptr, 2, args);
}

TEST_F(tZELStringObjectMethodsTest, SplitFillsANewArray)
{
    const tZELVariant self(u"a,b,,c");
    tZELVariant pattern(u","), r;
    tZELVariant* args[] = {&pattern};
    ZELCallStringMethod(u"split", self, &r, 1, args);
    ASSERT_EQ(r.Type(), vtObject);
    // The object part and the this part of the result must both be the new array, so that a later
    // call through the value acts on that array.
    EXPECT_EQ(r.AsObjectNoAddRef(), r.AsObjectThisNoAddRef());
    // "a,b,,c" splits into "a", "b", an empty text and "c", hence 4 items.
    EXPECT_EQ(ZELGetArrayElementCount(r.AsObjectNoAddRef()), 4);

    // The third argument (purge empty items) is passed on.
    tZELVariant reserved, purge(1);
    // The reserved value merely holds the second position so that purge comes third. With the
    // empty item dropped, 3 of the 4 remain.
    tZELVariant* more[] = {&pattern, &reserved, &purge};
    ZELCallStringMethod(u"split", self, &r, 3, more);
    EXPECT_EQ(ZELGetArrayElementCount(r.AsObjectNoAddRef()), 3);
    // A null result pointer must be accepted here too; the test has nothing further to compare.
    ZELCallStringMethod(u"split", self, nullptr, 1, args);
}

} // namespace
