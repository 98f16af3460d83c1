/*
 * Plays a table of script-like statements against the class objects and reports each mismatch as a
 * gtest failure with its table line. For each record tRunner calls Statement, which splits off the
 * target, "discard" and the expectation; Evaluate then makes the one call through the object
 * interface and keeps its code, value or error, and Expect judges that outcome. The rows are
 * linked by Names alone: a "scope" row fills it, assignments add to it, and arguments, paths and
 * expectations read it. A table therefore needs a "scope" row before its first row that uses a
 * class.
 */
#include "tests/script/classes/ZELClassCalls.h"

#include "script/classes/ZELLocalTime.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessageMapper.h"
#include "script/runtime/ZELVariantString.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEL;

namespace ZELTest {

namespace {

// Throws instead of recording a failure, so that a malformed row is given up at once; Run catches
// it and goes on with the next record.
[[noreturn]] void Bad(const tRecord& record, const std::string& what)
{
    throw std::runtime_error("line " + std::to_string(record.Line) + ": " + what);
}

tZELVariant Text(std::u16string_view text)
{
    // The length goes along with the pointer because a string_view need not end in a zero unit.
    return tZELVariant(tZELString::Adopt(ZELAllocVariantStringUnits(text.data(), text.size())));
}

// The elements of an Array read by index until the first missing one.
std::vector<tZELVariant> Elements(iZELDispatch2* array)
{
    std::vector<tZELVariant> items;
    for (zel_int i = 0;; ++i) {
        tZELVariant item;
        // With this flag a missing index answers a failure code, and that alone ends the loop. An
        // element that holds void is still collected, since the code is tested and not the value.
        if (array->GetMemberByIndex(ZEL_F_EXISTING_ONLY, i, &item, array) < 0) break;
        items.push_back(item);
    }
    return items;
}

// The replacement functions of the tables.
class tTableFunction : public tZELCustomObject
{
public:
    enum tKind
    {
        Tag,
        None,
        Failing
    };
    explicit tTableFunction(tKind kind) : Kind(kind) {}

    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        // A name means a call of one of this object's members, which the base class handles. A
        // null name is a call of the function itself.
        if (name)
            return tZELCustomObject::CallMember(flags, name, hint, result, numparams, params,
                                                objthis);
        // Cleared before the kind is looked at, so that "none" and "failing" leave void in the
        // caller's variable and not an earlier value.
        if (result) result->Clear();
        if (Kind == Failing) return ZEL_R_BAD_PARAM_COUNT;
        if (Kind == None) return ZEL_R_OK;
        // Kept on the function object itself, so that a later row can read tag.calledWith; the
        // next call overwrites it.
        const tZELVariant calledWith(objthis);
        (void)SetMember(ZEL_F_CREATE, u"calledWith", nullptr, &calledWith, this);
        std::u16string text = u"<";
        // The elements a and b give "<a,b>". Without an argument, or with one that is not an
        // object, the answer is "<>".
        if (numparams >= 1 && params[0]->Type() == vtObject) {
            const std::vector<tZELVariant> items = Elements(params[0]->AsObjectNoAddRef());
            for (size_t i = 0; i < items.size(); ++i) {
                if (i) text += u",";
                text += Units(tZELString(items[i]));
            }
        }
        text += u">";
        if (result) *result = Text(text);
        return ZEL_R_OK;
    }

private:
    tKind Kind;
};

// What one evaluation gave. When Threw is set, Code may still be the initial ZEL_R_OK, so Threw
// has to be looked at before Code.
struct tOutcomeOfCall
{
    zel_int Code = ZEL_R_OK;
    tZELVariant Value;
    bool Threw = false;
    bool ConvertError = false;
    std::u16string Message;
};

class tRunner
{
public:
    explicit tRunner(std::string_view name) : Name(name) {}

    void Run()
    {
        for (const tRecord& record : ReadTable(Name)) {
            // Inside the loop, so that one bad row does not end the table. A row given up here
            // assigns nothing: its target name keeps the value it had.
            try {
                Statement(record);
            } catch (const std::runtime_error& error) {
                ADD_FAILURE() << Name << ": " << error.what();
            } catch (const eZEL& error) {
                // Errors of the evaluated expression do not come here, as Evaluate stores them in
                // the outcome. This is for the steps around it, such as NewScope.
                ADD_FAILURE() << Name << ":" << record.Line << ": unexpected error "
                              << ToUTF8(Units(error.GetMessage()));
            }
        }
        Names.clear();
    }

private:
    void NewScope()
    {
        Names.clear();
        for (auto [name, index] :
             {std::pair{"RegExp", ZELBuiltinRegExp}, std::pair{"Date", ZELBuiltinDate},
              std::pair{"Math", ZELBuiltinMath}}) {
            // The reference in cls ends with this pass of the loop; the value stored in Names
            // keeps the class object alive after it.
            tObjectRef cls(ZELGetBuiltinClassFactory(index)());
            Names[name] = cls.Value();
        }
        // The engine stores RandomGenerator in the Math class object.
        tObjectRef generator(ZELGetBuiltinClassFactory(ZELBuiltinRandomGenerator)());
        // A borrowed pointer: the entry in Names keeps the Math class alive while the member is
        // set.
        iZELDispatch2* math = Names["Math"].AsObjectNoAddRef();
        const tZELVariant value = generator.Value();
        ZELThrowFromResultCode(
                math->SetMember(ZEL_F_CREATE, u"RandomGenerator", nullptr, &value, math));
        for (auto [name, kind] :
             {std::pair{"tag", tTableFunction::Tag}, std::pair{"none", tTableFunction::None},
              std::pair{"failing", tTableFunction::Failing}}) {
            tObjectRef function(new tTableFunction(kind));
            Names[name] = function.Value();
        }
    }

    // Takes the fields apart from left to right. For `r = discard re.test( "a" ) => OK` the target
    // is r and begin becomes 2, "discard" moves it to 3, end stops at 6 on "=>", and the
    // expectation starts at field 7. A record must have at least one field. Keywords count only
    // when unquoted, so a quoted "=>" stays an argument.
    void Statement(const tRecord& record)
    {
        const std::vector<tField>& f = record.Fields;
        if (f[0].Text == "scope" && !f[0].Quoted) return NewScope();
        // A lone `zone` falls through to Evaluate, where Resolve refuses it as a path without a
        // member.
        if (f[0].Text == "zone" && !f[0].Quoted && f.size() == 2)
            return ZELSetLocalTimeZone(f[1].Text.c_str());
        size_t begin = 0;
        std::string target;
        if (f.size() > 2 && f[1].Text == "=" && !f[1].Quoted) {
            target = f[0].Text;
            begin = 2;
        }
        bool discard = false;
        if (begin < f.size() && f[begin].Text == "discard" && !f[begin].Quoted) {
            discard = true;
            ++begin;
        }
        size_t end = begin;
        while (end < f.size() && !(f[end].Text == "=>" && !f[end].Quoted))
            ++end;
        const tOutcomeOfCall outcome = Evaluate(record, begin, end, !discard);
        if (end == f.size()) {
            Expect(record, {tField{"OK", false}}, outcome);
        } else {
            Expect(record, std::vector<tField>(f.begin() + end + 1, f.end()), outcome);
        }
        // Done after Expect, so a name in the expectation still means what it meant before this
        // row. It is also done when the expectation was not met.
        if (!target.empty()) Names[target] = outcome.Value;
    }

    // The order of the tests decides what a field means: quoted text first, then NAME@NAME2, then
    // a known name, and only then the table notation. An assigned name therefore hides a table
    // value spelled the same way.
    tZELVariant Argument(const tRecord& record, const tField& field)
    {
        if (field.Quoted) return Text(Decode(field.Text));
        const size_t at = field.Text.find('@');
        // Only a known name before the "@" makes this an object with a this; other fields go on to
        // ParseValue. An unknown name after the "@" makes the row malformed.
        if (at != std::string::npos && Names.count(field.Text.substr(0, at))) {
            const tZELVariant object = Lookup(record, field.Text.substr(0, at));
            const tZELVariant context = Lookup(record, field.Text.substr(at + 1));
            // Only the object of each value is used, so a this that the first one already carried
            // is replaced.
            return tZELVariant(object.AsObjectNoAddRef(), context.AsObjectNoAddRef());
        }
        if (Names.count(field.Text)) return Names[field.Text];
        return ParseValue(field);
    }

    tZELVariant Lookup(const tRecord& record, const std::string& name)
    {
        // Uses find because Names[name] would add an entry for a misspelt name, which Argument
        // would then take for a known one.
        const auto found = Names.find(name);
        if (found == Names.end()) Bad(record, "unknown name " + name);
        return found->second;
    }

    // The object that holds the last member of a path, and that member.
    std::pair<tZELVariant, std::u16string> Resolve(const tRecord& record, std::string path)
    {
        size_t dot = path.find('.');
        if (dot == std::string::npos) Bad(record, "no member in " + path);
        tZELVariant holder = Lookup(record, path.substr(0, dot));
        // Each pass reads one member and makes it the next holder, until the last member is left
        // unread. For "Math.RandomGenerator.random" dot is 4 and next is 20, so RandomGenerator is
        // read from Math; the second pass finds no further dot and answers that object with
        // "random". A failure on the way is thrown, so only the last member's result code can
        // reach the outcome.
        for (;;) {
            const size_t next = path.find('.', dot + 1);
            // For the last member next is npos, and the huge count that follows is cut by substr
            // to the rest of the path.
            const std::u16string member = Decode(path.substr(dot + 1, next - dot - 1));
            if (next == std::string::npos) return {holder, member};
            tZELVariant value;
            iZELDispatch2* object = holder.AsObjectNoAddRef();
            ZELThrowFromResultCode(
                    object->GetMember(0, member.c_str(), nullptr, &value, This(holder)));
            holder = value;
            dot = next;
        }
    }

    // The this for a call on a value: the one its closure carries or, if that is null, the object
    // itself.
    static iZELDispatch2* This(const tZELVariant& value)
    {
        const tZELVariantClosure& c = value.AsObjectClosureNoAddRef();
        return c.ObjThis ? c.ObjThis : c.Object;
    }

    // Evaluates the fields from begin up to but not including end. The form is told by the first
    // field: "new", "set", a path ending in "(", or else a property read.
    tOutcomeOfCall Evaluate(const tRecord& record, size_t begin, size_t end, bool wantResult)
    {
        const std::vector<tField>& f = record.Fields;
        if (begin == end) Bad(record, "no expression");
        tOutcomeOfCall outcome;
        std::vector<tZELVariant> args;
        std::vector<tZELVariant*> params;
        std::optional<tZELVariant> thisValue;
        // At least two fields are needed, so that an expression made of "@name" alone is not
        // emptied. With end moved back, the forms below never see this field.
        if (end - begin >= 2 && f[end - 1].Text.starts_with('@') && !f[end - 1].Quoted) {
            thisValue = Lookup(record, f[end - 1].Text.substr(1));
            --end;
        }
        // The pointers are taken in a second loop, once args is complete, because push_back may
        // move the elements. For the same reason collect may run only once per evaluation.
        auto collect = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                args.push_back(Argument(record, f[i]));
            for (tZELVariant& a : args)
                params.push_back(&a);
        };
        // Null tells the called member that no result is wanted. Only the call form passes it on;
        // a property read stores its value in any case.
        tZELVariant* result = wantResult ? &outcome.Value : nullptr;
        try {
            const std::string& head = f[begin].Text;
            if (head == "new") {
                const std::string& path = f[begin + 1].Text;
                tZELVariant cls;
                if (path.find('.') == std::string::npos) {
                    cls = Lookup(record, path);
                } else {
                    const auto [holder, member] = Resolve(record, path);
                    ZELThrowFromResultCode(holder.AsObjectNoAddRef()->GetMember(
                            0, member.c_str(), nullptr, &cls, This(holder)));
                }
                collect(begin + 2, end);
                iZELDispatch2* object = nullptr;
                outcome.Code = cls.AsObjectNoAddRef()->NewInstance(
                        0, nullptr, nullptr, &object, static_cast<zel_int>(params.size()),
                        params.data(), cls.AsObjectNoAddRef());
                // The variant takes its own reference, so the one that NewInstance gave is
                // released and outcome.Value becomes the holder. The object is stored as its own
                // this.
                if (object) {
                    outcome.Value = tZELVariant(object, object);
                    object->Release();
                }
            } else if (head == "set") {
                const auto [holder, member] = Resolve(record, f[begin + 1].Text);
                collect(begin + 2, end);
                if (args.size() != 1) Bad(record, "set takes one value");
                outcome.Code = holder.AsObjectNoAddRef()->SetMember(
                        0, member.c_str(), nullptr, &args[0],
                        thisValue ? thisValue->AsObjectNoAddRef() : This(holder));
            } else if (head.ends_with('(')) {
                // If the path field stands alone, f[end - 1] is that field itself, which ends in
                // "(", so the row is refused. `Math.random( )` passes and collects an empty range.
                if (f[end - 1].Text != ")" || f[end - 1].Quoted) Bad(record, "no closing )");
                const auto [holder, member] = Resolve(record, head.substr(0, head.size() - 1));
                collect(begin + 1, end - 1);
                outcome.Code = holder.AsObjectNoAddRef()->CallMember(
                        0, member.c_str(), nullptr, result, static_cast<zel_int>(params.size()),
                        params.data(), thisValue ? thisValue->AsObjectNoAddRef() : This(holder));
            } else {
                if (end - begin != 1) Bad(record, "unreadable expression " + head);
                const auto [holder, member] = Resolve(record, head);
                outcome.Code = holder.AsObjectNoAddRef()->GetMember(
                        0, member.c_str(), nullptr, &outcome.Value,
                        thisValue ? thisValue->AsObjectNoAddRef() : This(holder));
            }
        } catch (const eZEL& error) {
            // Only engine errors become an outcome. The runtime_error of Bad passes through to
            // Run, so a malformed row cannot satisfy "!error".
            outcome.Threw = true;
            outcome.ConvertError = dynamic_cast<const eZELVariantError*>(&error) != nullptr;
            outcome.Message = Units(error.GetMessage());
        }
        return outcome;
    }

    std::string Show(const tOutcomeOfCall& o)
    {
        if (o.Threw) {
            std::string text = "error \"";
            text += ToUTF8(o.Message);
            return text + "\"";
        }
        if (o.Code < 0) return std::string("code ") += ResultCodeName(o.Code);
        if (o.Value.Type() == vtObject && o.Value.AsObjectNoAddRef()) {
            std::string text = "object [";
            // An object that answers no index is shown as "object [ ]".
            for (const tZELVariant& item : Elements(o.Value.AsObjectNoAddRef())) {
                text += ' ';
                text += Describe(item);
            }
            return text + " ]";
        }
        return Describe(o.Value);
    }

    // The "!" forms come first because only they accept a failure. After them a thrown error or a
    // negative code ends the check, so the value forms below see successful outcomes only.
    void Expect(const tRecord& record, const std::vector<tField>& expect, const tOutcomeOfCall& o)
    {
        const std::string where = Name + ":" + std::to_string(record.Line);
        if (expect.empty()) Bad(record, "nothing after =>");
        const tField& first = expect[0];
        if (!first.Quoted && first.Text.starts_with('!')) {
            const std::string what = first.Text.substr(1);
            if (what == "error") {
                // Needs a thrown error; a failing result code does not meet it.
                EXPECT_TRUE(o.Threw) << where << ": got " << Show(o);
            } else if (what == "conv") {
                EXPECT_TRUE(o.Threw && o.ConvertError) << where << ": got " << Show(o);
            } else if (what.starts_with("ZEL")) {
                const std::u16string message = Units(ZELGetMessageMapMessage(Decode(what).c_str()));
                // An empty text would match an error without a message, so it is taken as a wrong
                // name in the table.
                if (message.empty()) Bad(record, "no message " + what);
                EXPECT_TRUE(o.Threw && o.Message == message)
                        << where << ": expected " << what << ", got " << Show(o);
            } else {
                const zel_int code = ParseResultCode(what);
                // Threw is tested too, since a thrown outcome may still hold the initial ZEL_R_OK.
                EXPECT_TRUE(!o.Threw && o.Code == code)
                        << where << ": expected code " << what << ", got " << Show(o);
            }
            return;
        }
        if (o.Threw || o.Code < 0) {
            ADD_FAILURE() << where << ": failed with " << Show(o);
            return;
        }
        if (!first.Quoted && first.Text == "OK") return;
        if (!first.Quoted && first.Text == "[") {
            if (expect.back().Text != "]") Bad(record, "no closing ]");
            if (o.Value.Type() != vtObject || !o.Value.AsObjectNoAddRef()) {
                ADD_FAILURE() << where << ": expected an Array, got " << Show(o);
                return;
            }
            std::vector<tZELVariant> wanted;
            // Leaves out the brackets: `[ 1 2 ]` has four fields, of which 1 and 2 are read. `[ ]`
            // expects no elements.
            for (size_t i = 1; i + 1 < expect.size(); ++i)
                wanted.push_back(Argument(record, expect[i]));
            const std::vector<tZELVariant> items = Elements(o.Value.AsObjectNoAddRef());
            // The sizes are compared first, which keeps wanted[i] within range in the loop.
            bool same = items.size() == wanted.size();
            for (size_t i = 0; same && i < items.size(); ++i)
                same = SameValue(items[i], wanted[i]);
            EXPECT_TRUE(same) << where << ": got " << Show(o);
            return;
        }
        if (expect.size() != 1) Bad(record, "one value expected after =>");
        const tZELVariant wanted = Argument(record, first);
        if (wanted.Type() == vtObject) {
            // Objects are compared by identity, and the this parts of the two closures are not
            // looked at.
            EXPECT_TRUE(o.Value.Type() == vtObject &&
                        o.Value.AsObjectNoAddRef() == wanted.AsObjectNoAddRef())
                    << where << ": got " << Show(o);
            return;
        }
        EXPECT_TRUE(SameValue(o.Value, wanted))
                << where << ": expected " << Describe(wanted) << ", got " << Show(o);
    }

    std::string Name;
    // The values hold references, so an object assigned by a row lives at least until its name is
    // reassigned, a "scope" row clears the map or the table ends.
    std::map<std::string, tZELVariant> Names;
};

} // namespace

void RunClassCallTable(std::string_view name)
{
    tRunner(name).Run();
}

} // namespace ZELTest
