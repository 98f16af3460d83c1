// The member-value functions: one member operation on one stored value, with
// property objects, methods and plain values, against member_values.txt.

#include "script/runtime/ZELMemberValue.h"
#include "script/runtime/ZELCustomObject.h"
#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace ZEL;
using namespace ZELTest;

namespace {

// Runs one member operation at a time on a stored value and checks the result code, the result,
// the value left behind and the object passed as this. The table test builds each value from a
// record, calls the function the record names and compares what the record lists after its arrow.
// The native callbacks are plain functions without state of their own, so they report through the
// globals gCell and gLastThis, which have to be reset before each record. The remaining tests
// cover a property value that cannot be called and a method that clears its own holder.
tZELVariant gCell;
// Holds no reference; it is only compared with other pointers and never followed.
iZELDispatch2* gLastThis = nullptr;

zel_int CellGetter(tZELVariant* result, iZELDispatch2* objthis)
{
    gLastThis = objthis;
    *result = gCell;
    return ZEL_R_OK;
}

zel_int CellSetter(const tZELVariant* param, iZELDispatch2* objthis)
{
    gLastThis = objthis;
    gCell = *param;
    return ZEL_R_OK;
}

// Answers with the this object it was given, so a record can check it through the result as well
// as through gLastThis. A caller that wants no result passes null.
zel_int AnswerThis(tZELVariant* result, zel_int, tZELVariant**, iZELDispatch2* objthis)
{
    gLastThis = objthis;
    if (result) *result = tZELVariant(objthis);
    return ZEL_R_OK;
}

// Not callable itself; a property whose value is a function.
class tFunctionProperty : public tZELDispatch
{
public:
    explicit tFunctionProperty(const tZELVariant& function) : Function(function) {}
    zel_int CallMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant*, zel_int,
                       tZELVariant**, iZELDispatch2*) override
    {
        // A null name means a call of the object itself. Refusing it with ZEL_R_INVALID_TYPE makes
        // the member-value call read the property's value and call that instead.
        return name ? ZEL_R_MEMBER_NOT_FOUND : ZEL_R_INVALID_TYPE;
    }
    zel_int GetMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant* result,
                      iZELDispatch2*) override
    {
        // Only the object's own value, asked for with a null name, can be read; a named member is
        // not found.
        if (name) return ZEL_R_MEMBER_NOT_FOUND;
        if (result) *result = Function;
        return ZEL_R_OK;
    }

private:
    tZELVariant Function;
};

class ZELMemberValue : public tZELObjectTest
{};

TEST_F(ZELMemberValue, Table)
{
    tObjectRef T(ZELCreateCustomObject()), C(ZELCreateCustomObject());
    tObjectRef method(ZELCreateNativeClassMethod(AnswerThis));
    tObjectRef nprop(ZELCreateNativeClassProperty(CellGetter, CellSetter));
    tObjectRef ronly(ZELCreateNativeClassProperty(CellGetter, ZELNativeClassDenyWrite));
    tObjectRef sprop(new tZELSimpleGetSetProperty(gCell));
    tZELVariant dead;
    tObjectRef detached(new tZELSimpleGetSetProperty(dead));
    // The table needs a property that is already detached, so this is done once, before the first
    // record. Detach belongs to the concrete class, hence the cast. dead is declared before the
    // property and therefore outlives it.
    static_cast<tZELSimpleGetSetProperty*>(detached.Get())->Detach();
    tObjectRef fprop(new tFunctionProperty(method.Value()));
    // Holds the same method as fprop, but with C bound as its context, so records can tell a bound
    // this from the T passed in.
    tObjectRef fpropc(new tFunctionProperty(tZELVariant(method.Get(), C.Get())));

    // Turns a value field into the stored value. Known names select one of the objects above, and
    // custom is passed in because each record gets a new one. Everything else goes to ParseValue
    // with the field's full text.
    auto makeValue = [&](const tField& f, tObjectRef& custom) -> tZELVariant {
        std::string text = f.Text;
        iZELDispatch2* context = nullptr;
        // The suffix binds C as the context: "nmethod@C" becomes the object nmethod with context
        // C. Quoted text is left alone, so a string may end in "@C".
        if (!f.Quoted && text.ends_with("@C")) {
            context = C;
            text.resize(text.size() - 2);
        }
        iZELDispatch2* object = nullptr;
        if (f.Quoted) return ParseValue(f);
        if (text == "custom")
            object = custom.Get();
        else if (text == "nprop")
            object = nprop;
        else if (text == "ronly")
            object = ronly;
        else if (text == "nmethod")
            object = method;
        else if (text == "sprop")
            object = sprop;
        else if (text == "detached")
            object = detached;
        else if (text == "fprop")
            object = fprop;
        else if (text == "fpropc")
            object = fpropc;
        else
            return ParseValue(f);
        return tZELVariant(object, context);
    };
    // Resolves a name on the expected side. self is the value as it stood before the operation,
    // for records where the stored value must stay the same or come back as the result.
    auto objectNamed = [&](const std::string& name, const tZELVariant& self) -> tZELVariant {
        if (name == "T") return tZELVariant(T.Get());
        if (name == "C") return tZELVariant(C.Get());
        if (name == "self") return self;
        // In a field such as value="x" the quotes sit inside the text and the field itself is not
        // marked as quoted, so they are removed here. The size test keeps a single quote character
        // from counting as both ends.
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            return ParseValue({name.substr(1, name.size() - 2), true});
        return ParseValue({name, false});
    };

    for (const tRecord& r : ReadTable("member_values.txt")) {
        const auto& f = r.Fields;
        SCOPED_TRACE("member_values.txt:" + std::to_string(r.Line));
        // A record reads: function, flags, value, an optional operand, the arrow, the result code,
        // then the expectations. The arrow is at index 3 without an operand and at 4 with one.
        const auto arrow = std::find_if(
                f.begin(), f.end(), [](const tField& x) { return !x.Quoted && x.Text == "=>"; });
        ASSERT_NE(arrow, f.end());
        const size_t a = static_cast<size_t>(arrow - f.begin());
        const std::string& fn = f[0].Text;
        const zel_uint32 flags = ParseFlags(f[1].Text);
        // The custom object, the cell and the last this are renewed so that no record sees what an
        // earlier one left. T, C and the property objects are shared by the whole table.
        tObjectRef custom(ZELCreateCustomObject());
        gCell = 1;
        gLastThis = nullptr;
        tZELVariant value = makeValue(f[2], custom);
        // Copied before the call, because the operation may overwrite value.
        const tZELVariant original = value;
        const bool hasOperand = a > 3;
        // Without an operand, index 3 is the arrow and must not be parsed. For instanceof it is a
        // class name, decoded further down, and an unquoted - asks for a null operand pointer,
        // which is not the same as passing a void value.
        const bool noOperand =
                !hasOperand || fn == "instanceof" || (!f[3].Quoted && f[3].Text == "-");
        const tZELVariant operand = noOperand ? tZELVariant() : ParseValue(f[3]);
        const tZELVariant* param = noOperand ? nullptr : &operand;

        tZELVariant result;
        zel_int hr = 0;
        if (fn == "get")
            hr = ZELGetMemberValue(flags, &value, &result, T);
        else if (fn == "getnull")
            hr = ZELGetMemberValue(flags, &value, nullptr, T);
        else if (fn == "set")
            hr = ZELSetMemberValue(flags, &value, param, T);
        else if (fn == "call")
            hr = ZELCallMemberValue(flags, &value, &result, 0, nullptr, T);
        else if (fn == "invalidate")
            hr = ZELInvalidateMemberValue(flags, &value, T);
        else if (fn == "isvalid")
            hr = ZELIsValidMemberValue(flags, &value, T);
        else if (fn == "new") {
            iZELDispatch2* made = nullptr;
            hr = ZELNewInstanceOfMemberValue(flags, &value, &made, 0, nullptr, T);
            // The new instance comes with a reference that belongs to the caller. The pointer
            // stays null when nothing was made.
            if (made) made->Release();
        } else if (fn == "instanceof") {
            const std::u16string cls = Decode(f[3].Text);
            hr = ZELIsInstanceOfValue(flags, &value, cls.c_str(), T);
        } else if (fn == "op")
            hr = ZELDoOperationOnMemberValue(flags, &value, &result, T, param);
        else
            FAIL() << "unknown function " << fn;

        // Comparing names instead of numbers lets a failure say which code was returned.
        EXPECT_EQ(ResultCodeName(hr), ResultCodeName(ParseResultCode(f[a + 1].Text)));
        // What follows the result code is either a bare value, compared with the result, or a key
        // and a value joined by =. A record may list several, and an unquoted - expects nothing in
        // particular.
        for (size_t i = a + 2; i < f.size(); ++i) {
            const std::string& t = f[i].Text;
            // Quoted text is not split, so an expected string may itself contain an equals sign.
            const size_t eq = f[i].Quoted ? std::string::npos : t.find('=');
            if (eq == std::string::npos) {
                if (t == "-" && !f[i].Quoted) continue;
                const tZELVariant want = f[i].Quoted ? ParseValue(f[i]) : objectNamed(t, original);
                EXPECT_TRUE(SameValue(result, want))
                        << "result " << Describe(result) << " for " << Describe(want);
                continue;
            }
            const std::string key = t.substr(0, eq), rest = t.substr(eq + 1);
            if (key == "this") {
                // For "this=C" the key is this and the rest is C, so the callback must have been
                // given C. Any rest other than T is taken as C.
                EXPECT_EQ(gLastThis, rest == "T" ? T.Get() : C.Get()) << "this";
            } else {
                const tZELVariant want = objectNamed(rest, original);
                // The key cell checks what the property's setter left in gCell; any other key
                // checks the stored value itself.
                const tZELVariant& got = key == "cell" ? gCell : value;
                EXPECT_TRUE(SameValue(got, want))
                        << key << " " << Describe(got) << " for " << Describe(want);
            }
        }
    }
    // The cell is a global and outlives the test, so an object left in it by the last record would
    // otherwise stay alive.
    gCell.Clear();
}

TEST_F(ZELMemberValue, ACallOfANonObjectPropertyValueIsAConversionError)
{
    tObjectRef T(ZELCreateCustomObject());
    // The property's value is the number 3. The object refuses the direct call, its value is read
    // instead, and a number cannot be turned into an object to call, so the failure arrives as an
    // exception and not as a result code.
    tFunctionProperty* p = new tFunctionProperty(tZELVariant(3));
    tObjectRef holder(p);
    const tZELVariant value(p);
    tZELVariant result;
    EXPECT_THROW(ZELCallMemberValue(0, &value, &result, 0, nullptr, T), eZELVariantError);
}

TEST_F(ZELMemberValue, TheCalleeCannotPullTheValueAway)
{
    // The stored value is the only holder of the method; the callee clears it.
    static tZELVariant* slot = nullptr;
    // The temporary reference ends with this declaration, which leaves stored as the only holder.
    // The lambda captures nothing, as it must to serve as a plain function pointer, and so reaches
    // the value through the static slot.
    tZELVariant stored(
            tObjectRef(ZELCreateNativeClassMethod([](tZELVariant* result, zel_int, tZELVariant**,
                                                     iZELDispatch2* objthis) -> zel_int {
                // Drops the last outside reference while the method is still running. The call
                // only works if ZELCallMemberValue holds a reference of its own until the method
                // returns.
                slot->Clear();
                if (result) *result = tZELVariant(objthis);
                return ZEL_R_OK;
            })).Value());
    slot = &stored;
    tObjectRef T(ZELCreateCustomObject());
    tZELVariant result;
    EXPECT_EQ(ZELCallMemberValue(0, &stored, &result, 0, nullptr, T), ZEL_R_OK);
    // A void value shows that the method really ran and cleared its holder.
    EXPECT_EQ(stored.Type(), vtVoid);
}

} // namespace
