// Every operator and conversion of values against the table variant_ops.txt,
// written from the value rules: grids of operand kinds and the edge cases.
// Each binary operator runs in both its forms (in place and giving a new
// value); both must give the expected outcome, the new-value form must leave
// its operands alone, and a failing in-place operator its left operand.

#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace ZEL;
using namespace ZELTest;

namespace {

using tValueForm = std::function<tZELVariant(const tZELVariant&, const tZELVariant&)>;
using tInPlaceForm = std::function<void(tZELVariant&, const tZELVariant&)>;
using tAnswerForm = std::function<bool(const tZELVariant&, const tZELVariant&)>;

// An empty function means that the operation has no such form, and RunCase runs the forms that are
// present. Operations with one operand keep the two-parameter signatures and ignore the second, so
// one runner serves both kinds.
struct tOperation
{
    bool Binary = true;
    tValueForm Value;     // may be empty
    tInPlaceForm InPlace; // may be empty
    tAnswerForm Answer;   // operations that answer bool
};

// The string object comes with a reference of its own. Adopt takes that reference over, where an
// ordinary construction would add another and leak the first.
tZELVariant Adopted(tZELVariantString* s)
{
    return tZELVariant(tZELString::Adopt(s));
}

// The keys are the words used in variant_ops.txt, so a new operation needs an entry here before
// the table can name it. The map is built on the first call and then shared.
const std::map<std::string, tOperation>& Operations()
{
    using V = const tZELVariant&;
    // The parts of an entry are, in order, Binary, the value form, the in-place form and the bool
    // form; {} leaves a form out.
    static const std::map<std::string, tOperation> ops = {
            {"||",
             {true,
              [](V a, V b) { return a || b; },
              [](tZELVariant& a, V b) { a.logicalorequal(b); },
              {}}},
            {"&&",
             {true,
              [](V a, V b) { return a && b; },
              [](tZELVariant& a, V b) { a.logicalandequal(b); },
              {}}},
            {"|", {true, [](V a, V b) { return a | b; }, [](tZELVariant& a, V b) { a |= b; }, {}}},
            {"^", {true, [](V a, V b) { return a ^ b; }, [](tZELVariant& a, V b) { a ^= b; }, {}}},
            {"&", {true, [](V a, V b) { return a & b; }, [](tZELVariant& a, V b) { a &= b; }, {}}},
            {"==", {true, [](V a, V b) { return a == b; }, {}, {}}},
            {"!=", {true, [](V a, V b) { return a != b; }, {}, {}}},
            {"<", {true, [](V a, V b) { return a < b; }, {}, {}}},
            {">", {true, [](V a, V b) { return a > b; }, {}, {}}},
            {"<=", {true, [](V a, V b) { return a <= b; }, {}, {}}},
            {">=", {true, [](V a, V b) { return a >= b; }, {}, {}}},
            {">>",
             {true, [](V a, V b) { return a >> b; }, [](tZELVariant& a, V b) { a >>= b; }, {}}},
            {">>>", {true, {}, [](tZELVariant& a, V b) { a.rbitshiftequal(b); }, {}}},
            // The value form of >>> takes its count as a plain integer.
            {"rbitshift",
             {true,
              [](V a, V b) { return a.rbitshift(static_cast<zel_int>(b.AsInteger())); },
              {},
              {}}},
            {"<<",
             {true, [](V a, V b) { return a << b; }, [](tZELVariant& a, V b) { a <<= b; }, {}}},
            {"%", {true, [](V a, V b) { return a % b; }, [](tZELVariant& a, V b) { a %= b; }, {}}},
            {"/", {true, [](V a, V b) { return a / b; }, [](tZELVariant& a, V b) { a /= b; }, {}}},
            {"\\",
             {true,
              [](V a, V b) { return a.idiv(b); },
              [](tZELVariant& a, V b) { a.idivequal(b); },
              {}}},
            {"*", {true, [](V a, V b) { return a * b; }, [](tZELVariant& a, V b) { a *= b; }, {}}},
            {"-", {true, [](V a, V b) { return a - b; }, [](tZELVariant& a, V b) { a -= b; }, {}}},
            {"+", {true, [](V a, V b) { return a + b; }, [](tZELVariant& a, V b) { a += b; }, {}}},
            {"NormalCompare", {true, {}, {}, [](V a, V b) { return a.NormalCompare(b); }}},
            {"===", {true, {}, {}, [](V a, V b) { return a.DiscernCompare(b); }}},
            {"strict", {true, {}, {}, [](V a, V b) { return a.DiscernCompareStrictReal(b); }}},
            {"GreaterThan", {true, {}, {}, [](V a, V b) { return a.GreaterThan(b); }}},
            {"LittlerThan", {true, {}, {}, [](V a, V b) { return a.LittlerThan(b); }}},
            // one operand
            {"!",
             {false, [](V a, V) { return !a; }, [](tZELVariant& a, V) { a.logicalnot(); }, {}}},
            {"~", {false, [](V a, V) { return ~a; }, [](tZELVariant& a, V) { a.bitnot(); }, {}}},
            {"+x", {false, [](V a, V) { return +a; }, [](tZELVariant& a, V) { a.tonumber(); }, {}}},
            {"-x",
             {false, [](V a, V) { return -a; }, [](tZELVariant& a, V) { a.changesign(); }, {}}},
            {"++", {false, {}, [](tZELVariant& a, V) { a.increment(); }, {}}},
            {"--", {false, {}, [](tZELVariant& a, V) { a.decrement(); }, {}}},
            {"bool", {false, {}, {}, [](V a, V) { return static_cast<bool>(a); }}},
            {"AsInteger",
             {false,
              [](V a, V) { return tZELVariant(a.AsInteger()); },
              [](tZELVariant& a, V) { a.ToInteger(); },
              {}}},
            {"AsReal",
             {false,
              [](V a, V) { return tZELVariant(a.AsReal()); },
              [](tZELVariant& a, V) { a.ToReal(); },
              {}}},
            {"AsString",
             {false,
              [](V a, V) { return Adopted(a.AsString()); },
              [](tZELVariant& a, V) { a.ToString(); },
              {}}},
            {"AsStringNoAddRef",
             {false, [](V a, V) { return tZELVariant(a.AsStringNoAddRef()); }, {}, {}}},
            {"AsNumber",
             {false,
              [](V a, V) {
                  // AsNumber writes to a variable it is given, so the lambda turns that into a
                  // returned value.
                  tZELVariant n;
                  a.AsNumber(n);
                  return n;
              },
              {},
              {}}},
            {"ToOctet",
             {false,
              [](V a, V) { return tZELVariant(a.AsOctetNoAddRef()); },
              [](tZELVariant& a, V) { a.ToOctet(); },
              {}}},
            {"ToObject",
             {false,
              [](V a, V) {
                  // The value is rebuilt from both the object and its this part, so a conversion
                  // that lost one of them would show up in the comparison.
                  return tZELVariant(a.AsObjectClosureNoAddRef().Object, a.AsObjectThisNoAddRef());
              },
              [](tZELVariant& a, V) { a.ToObject(); },
              {}}},
    };
    return ops;
}

// One operand pair with its expected outcome; a grid row is spread over several of these, which
// share its line number.
struct tCase
{
    int Line;
    std::string Op;
    tField Left, Right;
    bool SelfOperand = false; // the right operand is the left one itself
    tField Expected;
};

// Builds the text that leads from a failure to the table, such as "variant_ops.txt:12: 1 + self".
// The operation must be known, because at() throws for a missing key.
std::string Where(const tCase& c)
{
    return "variant_ops.txt:" + std::to_string(c.Line) + ": " + c.Left.Text + " " + c.Op +
           (Operations().at(c.Op).Binary
                    ? " " + (c.SelfOperand ? std::string("self") : c.Right.Text)
                    : std::string());
}

// Runs one form and checks the outcome; answers what it left for the caller's
// further checks.
void CheckOutcome(const tCase& c, const char* form, const tOutcome& expected,
                  const std::function<tZELVariant()>& run, const tZELVariant& left,
                  const tZELVariant& right)
{
    SCOPED_TRACE(Where(c) + " (" + form + ")");
    // The expected kind is checked on both paths: a result where an error was due fails in the try
    // block, and an error where a value was due ends in ADD_FAILURE. An exception of another type
    // is not caught here.
    try {
        tZELVariant result = run();
        ASSERT_EQ(expected.Kind, tOutcome::Value) << "got " << Describe(result);
        EXPECT_TRUE(SameValue(result, expected.Result))
                << "got " << Describe(result) << ", expected " << Describe(expected.Result);
    } catch (const eZELVariantError& e) {
        const std::u16string message = Units(e.GetMessage());
        if (expected.Kind == tOutcome::DivideByZero) {
            EXPECT_EQ(message, std::u16string(ZELDivideByZero.GetDefaultText()));
        } else if (expected.Kind == tOutcome::ConvertError) {
            // The message names the value that could not be converted, so the table has to say
            // which operand that is. The text is built from the operands passed in, not from the
            // changed target.
            const tZELVariant& culprit = expected.LeftOperand ? left : right;
            EXPECT_EQ(ToUTF8(message), ToUTF8(ConvertMessage(culprit, expected.Types)));
        } else {
            ADD_FAILURE() << "unexpected error: " << ToUTF8(message);
        }
    }
}

// Runs one case through each form its operation has, against the same parsed outcome. Operands are
// parsed inside an inner block, so they are gone by the time the reference counts are compared.
void RunCase(const tCase& c)
{
    const tOperation& op = Operations().at(c.Op);
    const tOutcome expected = ParseOutcome(c.Expected);
    // The counts are taken before the operands are parsed, as an operand may itself hold ObjectA
    // or ObjectB.
    const zel_int refA = ObjectA.GetRefCount(), refB = ObjectB.GetRefCount();
    {
        const tZELVariant left = ParseValue(c.Left);
        // For one operand, or when the left one is used twice, the right value is a default one
        // that the operation does not see.
        const tZELVariant right = op.Binary && !c.SelfOperand ? ParseValue(c.Right) : tZELVariant();
        bool ran = false;

        if (op.Answer) {
            ran = true;
            SCOPED_TRACE(Where(c));
            try {
                // In a self case the same variable is passed twice, not a copy, so the operation
                // meets two references to one value.
                const bool answer = op.Answer(left, c.SelfOperand ? left : right);
                ASSERT_EQ(expected.Kind, tOutcome::Bool) << "got " << answer;
                EXPECT_EQ(answer, expected.Answer);
            } catch (const eZELVariantError& e) {
                // Among errors, operations that answer bool may only expect a conversion error.
                ASSERT_EQ(expected.Kind, tOutcome::ConvertError) << ToUTF8(Units(e.GetMessage()));
                const tZELVariant& culprit = expected.LeftOperand ? left : right;
                EXPECT_EQ(ToUTF8(Units(e.GetMessage())),
                          ToUTF8(ConvertMessage(culprit, expected.Types)));
            }
        }
        if (op.Value) {
            ran = true;
            // The copies are taken before the operation runs and are compared strictly afterwards,
            // so a change of type is noticed as well as a change of value. This holds after a
            // failed operation too.
            const tZELVariant leftBefore = left, rightBefore = right;
            CheckOutcome(
                    c, "value", expected,
                    [&] { return op.Value(left, c.SelfOperand ? left : right); }, left, right);
            EXPECT_TRUE(left.DiscernCompareStrictReal(leftBefore)) << Where(c) << ": left changed";
            EXPECT_TRUE(right.DiscernCompareStrictReal(rightBefore))
                    << Where(c) << ": right changed";
        }
        if (op.InPlace) {
            ran = true;
            // The in-place form works on a copy, so left remains as the starting value for the
            // error text and for the check after a failure.
            tZELVariant target = left;
            CheckOutcome(
                    c, "in place", expected,
                    [&] {
                        // In a self case the target is both the operand being written and the one
                        // being read, as in a += a. An operator that overwrites its left side too
                        // early would then read a spoiled right side.
                        op.InPlace(target, c.SelfOperand ? target : right);
                        return target;
                    },
                    left, right);
            // An operator that fails has to finish its conversions before it writes, so the target
            // must still equal the starting value.
            if (expected.Kind != tOutcome::Value) {
                EXPECT_TRUE(target.DiscernCompareStrictReal(left))
                        << Where(c) << ": a failed operator changed its left operand";
            }
        }
        // An entry of the map with no form at all would otherwise pass without testing anything.
        ASSERT_TRUE(ran);
    }
    // The operands, results and copies have ended with the block, so a higher count is a leaked
    // reference and a lower one a release too many.
    EXPECT_EQ(ObjectA.GetRefCount(), refA) << Where(c) << ": references of A";
    EXPECT_EQ(ObjectB.GetRefCount(), refB) << Where(c) << ": references of B";
}

// The cases of the table: grids ("matrix <op>" with a row of right operands,
// then rows of a left operand and one outcome per column; "unary <ops...>"
// with rows of an operand and one outcome per operation) and single cases
// ("case <op> <left> [<right>|self] <outcome>").
std::vector<tCase> LoadCases()
{
    // Records are read in order, and the index i is moved on inside the grid branches. A grid ends
    // with a record "end"; if that is missing, at() throws at the end of the table instead of
    // reading beyond it.
    const std::vector<tRecord> records = ReadTable("variant_ops.txt");
    std::vector<tCase> cases;
    for (size_t i = 0; i < records.size(); ++i) {
        const tRecord& r = records[i];
        const std::string& kind = r.Fields[0].Text;
        if (kind == "matrix") {
            const std::string op = r.Fields.at(1).Text;
            // The record after "matrix" is the row of right operands. With columns x and y, a row
            // "a r s" becomes the cases a op x giving r and a op y giving s.
            const std::vector<tField>& columns = records.at(++i).Fields;
            for (++i; records.at(i).Fields[0].Text != "end"; ++i) {
                const tRecord& row = records[i];
                EXPECT_EQ(row.Fields.size(), columns.size() + 1) << "line " << row.Line;
                // Column k of the row belongs to operand k - 1, as the row starts with its left
                // operand. Both limits are tested so that a row of the wrong length is reported
                // without reading out of range.
                for (size_t k = 1; k < row.Fields.size() && k <= columns.size(); ++k)
                    cases.push_back(
                            {row.Line, op, row.Fields[0], columns[k - 1], false, row.Fields[k]});
            }
        } else if (kind == "unary") {
            // In this kind of grid the columns are operations, named on the opening record itself,
            // so no header row follows.
            const std::vector<tField> ops(r.Fields.begin() + 1, r.Fields.end());
            for (++i; records.at(i).Fields[0].Text != "end"; ++i) {
                const tRecord& row = records[i];
                EXPECT_EQ(row.Fields.size(), ops.size() + 1) << "line " << row.Line;
                for (size_t k = 1; k < row.Fields.size() && k <= ops.size(); ++k)
                    cases.push_back({row.Line, ops[k - 1].Text, row.Fields[0], tField(), false,
                                     row.Fields[k]});
            }
        } else if (kind == "case") {
            tCase c{r.Line, r.Fields.at(1).Text, r.Fields.at(2), {}, false, {}};
            // The number of operands decides where the outcome stands: field 4 for two operands,
            // field 3 for one. An unknown operation therefore throws here already.
            const bool binary = Operations().at(c.Op).Binary;
            if (binary) {
                c.Right = r.Fields.at(3);
                // A quoted "self" is an ordinary string operand; the bare word asks for the left
                // operand again.
                c.SelfOperand = !c.Right.Quoted && c.Right.Text == "self";
            }
            c.Expected = r.Fields.at(binary ? 4 : 3);
            cases.push_back(c);
        } else {
            ADD_FAILURE() << "variant_ops.txt:" << r.Line << ": unknown record " << kind;
        }
    }
    return cases;
}

TEST(ZELVariantOperators, Table)
{
    const std::vector<tCase> cases = LoadCases();
    // An empty table would otherwise count as a success.
    EXPECT_FALSE(cases.empty());
    for (const tCase& c : cases) {
        // This has to come before RunCase, which looks the operation up with at() and would throw
        // without giving the line.
        ASSERT_TRUE(Operations().count(c.Op))
                << "line " << c.Line << ": unknown operation " << c.Op;
        RunCase(c);
    }
}

} // namespace
