/*
 * Runs tables of script-like statements against the engine and reports each mismatch as a test
 * failure. A run puts text streams in memory behind the engine's hooks, joins table lines into
 * statements and starts a new engine at each scenario heading. A statement passes through the
 * lexer and the parser into a tree, which the runner evaluates by calling dispatch objects
 * directly; the outcome is compared as rendered text or as an expected error. The streams and some
 * native functions share one storage through a pointer that is set only during a run. At the end
 * of a scenario the count of live objects must be back at its starting value.
 */
#include "tests/script/common/ZELCallTable.h"

#include "script/classes/ZELArray.h"
#include "script/classes/ZELDictionary.h"
#include "script/classes/ZELLocalTime.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELLiteralParse.h"
#include "script/runtime/ZELMessageMapper.h"
#include "script/runtime/ZELTextStream.h"
#include "script/runtime/ZELVariantOctet.h"
#include "tests/common/MoxTestData.h"
#include "tests/script/common/ZELTestKit.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ZEL;

namespace ZELTest {

namespace {

// Reports a mistake in the table itself. The type differs from the engine's errors, so a statement
// that expects an error cannot take such a mistake for it.
[[noreturn]] void TableError(const std::string& what)
{
    throw std::runtime_error(what);
}

std::u16string Text(const tZELString& s)
{
    // The length comes from the string object, so a NUL inside the text is kept.
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

std::string Utf8(const std::u16string& s)
{
    return ToUTF8(s);
}

// ----- text storages in memory, reached through the engine's hooks

struct tStorage
{
    // Whole texts by name. A writer puts its text here when it is closed, not while it is written.
    std::map<std::u16string, std::u16string> Files;
    // Readers and writers that were opened and not yet destructed; the end of a scenario expects
    // 0.
    zel_int OpenStreams = 0;
    // The mode text of the latest open, recorded for failed opens too.
    std::u16string LastMode;
};

// Streams, hooks and native functions use this without a null check, so they may run only while
// RunCallTable has set it.
tStorage* gStorage = nullptr;

class tMemoryReader final : public iZELTextReadStream
{
public:
    explicit tMemoryReader(std::u16string text) : Content(std::move(text))
    {
        ++gStorage->OpenStreams;
    }
    // Hands out the next part of the text, where a count of 0 asks for all that is left. With
    // "abcde" and a count of 2 the calls return 2, 2, 1 and then 0 with an empty text.
    zel_uint Read(tZELString& target, zel_uint count) override
    {
        size_t n = Content.size() - Position;
        if (count && count < n) n = count;
        target = tZELString::Adopt(ZELAllocVariantStringUnits(Content.data() + Position, n));
        Position += n;
        return static_cast<zel_uint>(n);
    }
    // A stream is created with `new` and ends itself here, so this must be the last call on it.
    // The count goes down first, as no member may be touched after the delete.
    void Destruct() override
    {
        --gStorage->OpenStreams;
        delete this;
    }

private:
    std::u16string Content;
    size_t Position = 0;
};

class tMemoryWriter final : public iZELTextWriteStream
{
public:
    tMemoryWriter(std::u16string name, bool failing) : Name(std::move(name)), Failing(failing)
    {
        ++gStorage->OpenStreams;
    }
    void Write(const tZELString& text) override
    {
        // Raised before anything is added, so a write through a failing stream leaves no trace.
        if (Failing) ZELThrowError(ZELWriteError);
        Content += Text(text);
    }
    void Destruct() override
    {
        --gStorage->OpenStreams;
        // The gathered text replaces the stored one as a whole, whatever the mode said. A failing
        // writer skips this, and an earlier text of that name survives.
        if (!Failing) gStorage->Files[Name] = Content;
        delete this;
    }

private:
    std::u16string Name;
    std::u16string Content;
    bool Failing;
};

// Offers the engine three outcomes: a name beginning with "fail" answers null, an unknown name
// raises the read error, and a known one gets a reader.
iZELTextReadStream* OpenForRead(const tZELString& name, const tZELString& mode)
{
    const std::u16string key = Text(name);
    // Recorded before the checks, so a table can ask for the mode after a failed open as well.
    gStorage->LastMode = Text(mode);
    if (key.starts_with(u"fail")) return nullptr;
    const auto found = gStorage->Files.find(key);
    if (found == gStorage->Files.end()) ZELThrowError(ZELReadError);
    // The reader takes a copy, so writing the same name later does not change what an open reader
    // returns.
    return new tMemoryReader(found->second);
}

iZELTextWriteStream* OpenForWrite(const tZELString& name, const tZELString& mode)
{
    const std::u16string key = Text(name);
    gStorage->LastMode = Text(mode);
    if (key.starts_with(u"fail")) return nullptr;
    // A name beginning with "badwrite" opens normally and fails at the first write, which tests
    // errors in the middle of saving.
    return new tMemoryWriter(key, key.starts_with(u"badwrite"));
}

// ----- native objects of the tables

using tNativeFunc = std::function<void(tZELVariant* result, zel_int n, tZELVariant** params)>;

// Makes a C++ function callable from a table. A call without a name runs the function; a call by
// name is left to the base class.
class tNativeFunction : public tZELDispatch
{
public:
    explicit tNativeFunction(tNativeFunc func) : Func(std::move(func)) {}
    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        if (name)
            return tZELDispatch::CallMember(flags, name, hint, result, numparams, params, objthis);
        // The function writes to this local, so it needs no null check and still runs when the
        // caller wants no result.
        tZELVariant r;
        Func(&r, numparams, params);
        if (result) *result = r;
        return ZEL_R_OK;
    }

private:
    tNativeFunc Func;
};

// The comparator of the tables: counts and logs its calls.
class tRecorder : public tZELDispatch
{
public:
    // The target depends on the kind: "clear", "add" and "invalidate" take the object to change
    // during the call, while "throw" and "fail" take the number of the call at which to stop. The
    // other kinds ignore it.
    tRecorder(std::string kind, const tZELVariant& target) : Kind(std::move(kind)), Target(target)
    {}

    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        if (name)
            return tZELDispatch::CallMember(flags, name, hint, result, numparams, params, objthis);
        if (numparams < 2) return ZEL_R_BAD_PARAM_COUNT;
        const tZELVariant& x = *params[0];
        const tZELVariant& y = *params[1];
        // Counting and logging come before the answer, so a call that raises or fails is recorded
        // too. Comparing 3 with 1 adds "3,1;" to the log.
        ++Calls;
        Log += LogText(x) + u"," + LogText(y) + u";";
        bool answer = false;
        // These kinds change the target while the caller is still comparing, as a script
        // comparator may do to the array being sorted. Result codes of the changes are ignored.
        if (Kind == "clear" || Kind == "add" || Kind == "invalidate") {
            iZELDispatch2* target =
                    Target.Type() == vtObject ? Target.AsObjectClosureNoAddRef().Object : nullptr;
            if (target && Kind == "clear")
                (void)target->CallMember(0, u"clear", nullptr, nullptr, 0, nullptr, target);
            if (target && Kind == "add") {
                tZELVariant zero(0);
                tZELVariant* args[] = {&zero};
                (void)target->CallMember(0, u"add", nullptr, nullptr, 1, args, target);
            }
            if (target && Kind == "invalidate")
                (void)target->Invalidate(0, nullptr, nullptr, target);
            // Objects are not compared with each other here; a pair that holds one answers false.
            answer = x.Type() != vtObject && y.Type() != vtObject && x.GreaterThan(y);
        } else if (Kind == "lt") {
            answer = x.GreaterThan(y);
        } else if (Kind == "gt") {
            answer = x.LittlerThan(y);
        } else if (Kind == "key") {
            answer = Key(x).GreaterThan(Key(y));
        } else if (Kind == "true") {
            // Answering true for equal items too breaks the rules of an ordering, so the caller
            // must cope with a comparator that contradicts itself.
            answer = true;
        } else if (Kind == "random") {
            // A fixed first seed and unsigned wrap-around repeat the same answers on each run.
            // From seed 1 the first step gives 1103527590, whose bit 16 is 0, so the first answer
            // is false.
            Seed = Seed * 1103515245u + 12345u;
            answer = (Seed >> 16) & 1;
        } else if (Kind == "throw") {
            // With a target of 3, two calls answer and the third raises.
            if (Calls >= Target.AsInteger()) ZELThrowDivideByZero();
            answer = x.GreaterThan(y);
        } else if (Kind == "fail") {
            // Like "throw", but the failure comes back as a result code and the result stays
            // unwritten.
            if (Calls >= Target.AsInteger()) return -1;
            answer = x.GreaterThan(y);
        } else {
            // An unknown kind shows up at the first call, not when the comparator is made.
            TableError("unknown comparator " + Kind);
        }
        if (result) *result = answer;
        return ZEL_R_OK;
    }

    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override
    {
        // "calls" and "log" are served below; a read without a name or without a place for the
        // result goes to the base class.
        if (!name || !result) return tZELDispatch::GetMember(flags, name, hint, result, objthis);
        const std::u16string_view n(name);
        if (n == u"calls") {
            *result = Calls;
        } else if (n == u"log") {
            *result = tZELString(Log.c_str());
        } else {
            return ZEL_R_MEMBER_NOT_FOUND;
        }
        return ZEL_R_OK;
    }

private:
    // Stands for an item by its first element if it is a non-empty array, so records like [2, "x"]
    // can be sorted and logged by their 2. Other values, and empty arrays, stand for themselves.
    static tZELVariant Key(const tZELVariant& value)
    {
        if (value.Type() == vtObject) {
            const tZELArrayNI* ni = ZELGetArrayInstance(value.AsObjectClosureNoAddRef().Object);
            if (ni && !ni->Items.empty()) return ni->Items[0];
        }
        return value;
    }
    static std::u16string LogText(const tZELVariant& value)
    {
        const tZELVariant key = Key(value);
        // Objects and octets get fixed words instead of being converted to text.
        if (key.Type() == vtObject) return u"o";
        if (key.Type() == vtOctet) return u"octet";
        return Text(tZELString(key));
    }

    std::string Kind;
    tZELVariant Target;
    zel_int Calls = 0;
    std::u16string Log;
    zel_uint32 Seed = 1;
};

// A property object: reading and writing it without a name reach its value.
class tBox : public tZELDispatch
{
public:
    explicit tBox(const tZELVariant& value) : Value(value) {}
    zel_int GetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint, tZELVariant* result,
                      iZELDispatch2* objthis) override
    {
        if (name) return tZELDispatch::GetMember(flags, name, hint, result, objthis);
        if (result) *result = Value;
        return ZEL_R_OK;
    }
    zel_int SetMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                      const tZELVariant* param, iZELDispatch2* objthis) override
    {
        if (name) return tZELDispatch::SetMember(flags, name, hint, param, objthis);
        // A write without a value still succeeds and leaves the held value as it was.
        if (param) Value = *param;
        return ZEL_R_OK;
    }

private:
    tZELVariant Value;
};

// The functions of the replacement tests.
class tTableFunction : public tZELCustomObject
{
public:
    // Tag answers a text built from its argument, None succeeds with a void result, and Failing
    // answers a failure code.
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
        if (name)
            return tZELCustomObject::CallMember(flags, name, hint, result, numparams, params,
                                                objthis);
        // Cleared first, so None leaves a void result and not whatever the caller's variable held.
        if (result) result->Clear();
        if (Kind == Failing) return ZEL_R_BAD_PARAM_COUNT;
        if (Kind == None) return ZEL_R_OK;
        // Stored as a member of the function itself, so a table can read afterwards which `this`
        // the call received.
        const tZELVariant calledWith(objthis);
        (void)SetMember(ZEL_F_CREATE, u"calledWith", nullptr, &calledWith, this);
        // The items of the Array argument, read by index up to the first
        // missing one.
        std::u16string text = u"<";
        if (numparams >= 1 && params[0]->Type() == vtObject) {
            iZELDispatch2* array = params[0]->AsObjectNoAddRef();
            tZELVariant item;
            for (zel_int i = 0; array->GetMemberByIndex(ZEL_F_EXISTING_ONLY, i, &item, array) >= 0;
                 ++i) {
                if (i) text += u",";
                text += Text(tZELString(item));
            }
        }
        // An array of "a1", "a" and "1" gives "<a1,a,1>"; a first argument that is not an object
        // gives "<>".
        text += u">";
        if (result)
            *result = tZELString::Adopt(ZELAllocVariantStringUnits(text.data(), text.size()));
        return ZEL_R_OK;
    }

private:
    tKind Kind;
};

// ----- the language

enum class tTok
{
    End,
    Number,
    String,
    Ident,
    Punct,
    Octet,
};

struct tToken
{
    // A fresh token means the end of the text, so the lexer has nothing to set when it reaches the
    // NUL.
    tTok Kind = tTok::End;
    std::u16string Text; // identifier or punctuation
    tZELVariant Value;   // number, string, octet
};

// Splits one statement into tokens and holds one of them ahead. The parser decides from that token
// alone and takes it only when it fits.
class tLexer
{
public:
    explicit tLexer(const std::u16string& text) : Source(text), P(Source.c_str()) { Next(); }

    const tToken& Peek() const { return Current; }
    // The copy is made before moving on, because reading the next token overwrites the current
    // one.
    tToken Take()
    {
        tToken t = Current;
        Next();
        return t;
    }
    bool IsPunct(std::u16string_view p) const
    {
        return Current.Kind == tTok::Punct && Current.Text == p;
    }
    bool IsIdent(std::u16string_view p) const
    {
        return Current.Kind == tTok::Ident && Current.Text == p;
    }
    // Moves on only if the token fits, so the parser can try one operator after another without
    // losing its place.
    bool Accept(std::u16string_view p)
    {
        if (!IsPunct(p)) return false;
        Next();
        return true;
    }
    void Expect(std::u16string_view p)
    {
        if (!Accept(p)) TableError("expected " + Utf8(std::u16string(p)));
    }

private:
    void Next()
    {
        ZELSkipBlanks(P);
        // Clears the text and value of the previous token, so an identifier cannot carry an old
        // number along.
        Current = tToken();
        const zel_char c = *P;
        // The position stays on the NUL, so asking again keeps giving the end token.
        if (!c) return;
        if (c >= u'0' && c <= u'9') {
            Current.Kind = tTok::Number;
            // The engine's own reader parses the number and moves the position past it. A sign is
            // not part of the token; the parser handles it as an operator.
            if (!ZELReadUnsignedNumber(Current.Value, &P)) TableError("bad number");
            return;
        }
        if (c == u'"' || c == u'\'') {
            Current.Kind = tTok::String;
            if (!ZELParseString(Current.Value, &P)) TableError("bad string");
            return;
        }
        if (c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            const zel_char* start = P;
            while (*P == u'_' || (*P >= u'a' && *P <= u'z') || (*P >= u'A' && *P <= u'Z') ||
                   (*P >= u'0' && *P <= u'9'))
                ++P;
            Current.Kind = tTok::Ident;
            Current.Text.assign(start, P);
            return;
        }
        // Reads an octet literal such as `<% 0A ff %>` into the bytes 10 and 255. Blanks may stand
        // between bytes but not inside a pair of digits.
        if (c == u'<' && P[1] == u'%') {
            P += 2;
            std::vector<zel_uint8> bytes;
            for (;;) {
                ZELSkipBlanks(P);
                if (P[0] == u'%' && P[1] == u'>') break;
                const zel_int hi = ZELHexDigitToNum(P[0]);
                // The second digit is looked at only after a valid first one, so a literal without
                // its end stops at the NUL and does not read past it.
                const zel_int lo = hi < 0 ? -1 : ZELHexDigitToNum(P[1]);
                if (lo < 0) TableError("bad octet");
                bytes.push_back(static_cast<zel_uint8>(hi * 16 + lo));
                P += 2;
            }
            P += 2;
            Current.Kind = tTok::Octet;
            Current.Value = tZELVariant(bytes.data(), static_cast<zel_uint>(bytes.size()));
            return;
        }
        // Longer marks must come before the shorter ones they begin with. If "=" were tried first,
        // "===" would become three tokens and "=>" would look like an assignment.
        static const std::u16string_view kPuncts[] = {u"===", u"=>", u"+=", u"%[", u"=", u".",
                                                      u",",   u"(",  u")",  u"[",  u"]", u"+",
                                                      u"-",   u"!",  u";",  u"@",  u"|"};
        for (const std::u16string_view p : kPuncts) {
            if (std::u16string_view(P).starts_with(p)) {
                Current.Kind = tTok::Punct;
                Current.Text = p;
                P += p.size();
                return;
            }
        }
        TableError("unexpected character");
    }

    std::u16string Source;
    // Points into Source, which is declared before it and so is ready when the constructor sets
    // it. Source must not change or move while the lexer is in use.
    const zel_char* P;
    tToken Current;
};

struct tNode
{
    enum tKind
    {
        Literal,
        ArrayLiteral,
        DictionaryLiteral,
        Name,
        Member,
        Index,
        Call,
        New,
        Delete,
        Invalidate,
        InContextOf,
        StrictEqual,
        Add,
        Subtract,
        Negate,
        Assign,
        AddAssign,
    } Kind;
    // Set for literals only.
    tZELVariant Value;
    // The variable name of a Name node or the member name of a Member node.
    std::u16string Text;
    // The order carries meaning: a call or `new` has the callee first and then the arguments, an
    // index has the object and then the key, an assignment has the target and then the value, and
    // a dictionary literal alternates keys and values.
    std::vector<std::unique_ptr<tNode>> Kids;

    explicit tNode(tKind kind) : Kind(kind) {}
};

using tNodePtr = std::unique_ptr<tNode>;

// Null children are left out, so the number of kids shows what was given.
tNodePtr Make(tNode::tKind kind, tNodePtr a = nullptr, tNodePtr b = nullptr)
{
    auto n = std::make_unique<tNode>(kind);
    if (a) n->Kids.push_back(std::move(a));
    if (b) n->Kids.push_back(std::move(b));
    return n;
}

// A recursive descent parser with one method for each level of binding, from assignment down to
// single values. It shares the lexer by reference, so the caller can go on reading after the
// expression, for example at "=>".
class tParser
{
public:
    explicit tParser(tLexer& lexer) : L(lexer) {}

    // Assignment groups to the right, so `a = b = 1` stores into b first. Any expression is
    // accepted on the left here; Store refuses those that cannot be assigned.
    tNodePtr Expression()
    {
        tNodePtr left = InContext();
        if (L.Accept(u"=")) return Make(tNode::Assign, std::move(left), Expression());
        if (L.Accept(u"+=")) return Make(tNode::AddAssign, std::move(left), Expression());
        return left;
    }

private:
    tNodePtr InContext()
    {
        tNodePtr left = Equality();
        while (L.IsIdent(u"incontextof")) {
            L.Take();
            left = Make(tNode::InContextOf, std::move(left), Equality());
        }
        return left;
    }

    tNodePtr Equality()
    {
        tNodePtr left = Additive();
        while (L.Accept(u"==="))
            left = Make(tNode::StrictEqual, std::move(left), Additive());
        return left;
    }

    tNodePtr Additive()
    {
        // Collecting from the left makes `5 - 2 - 1` mean (5 - 2) - 1, which is 2.
        tNodePtr left = Unary();
        for (;;) {
            if (L.Accept(u"+"))
                left = Make(tNode::Add, std::move(left), Unary());
            else if (L.Accept(u"-"))
                left = Make(tNode::Subtract, std::move(left), Unary());
            else
                return left;
        }
    }

    // A prefix binds more loosely than member access and more tightly than `+`: `-a.b + c` negates
    // a.b and then adds c.
    tNodePtr Unary()
    {
        if (L.Accept(u"-")) return Make(tNode::Negate, Unary());
        if (L.IsIdent(u"delete")) {
            L.Take();
            return Make(tNode::Delete, Unary());
        }
        if (L.IsIdent(u"invalidate")) {
            L.Take();
            return Make(tNode::Invalidate, Unary());
        }
        if (L.IsIdent(u"new")) {
            L.Take();
            // The callee is read without calls, so in `new A.B(1)` the parentheses belong to `new`
            // and do not become a call of A.B. They may also be left out.
            tNodePtr n = Make(tNode::New, Postfix(false));
            if (L.Accept(u"(")) Arguments(*n);
            return n;
        }
        return Postfix(true);
    }

    // The opening parenthesis has been taken already. Arguments are added behind the callee, which
    // is the node's first kid.
    void Arguments(tNode& call)
    {
        if (L.Accept(u")")) return;
        do {
            call.Kids.push_back(Expression());
        } while (L.Accept(u","));
        L.Expect(u")");
    }

    // Wraps the value read so far in one node after another, so `a.b[0](1)` becomes a call of an
    // index of a member.
    tNodePtr Postfix(bool calls)
    {
        tNodePtr n = Primary();
        for (;;) {
            if (L.Accept(u".")) {
                // Words such as `delete` and `new` are plain identifiers to the lexer, so they
                // work as member names after a dot.
                if (L.Peek().Kind != tTok::Ident) TableError("member name expected");
                auto m = Make(tNode::Member, std::move(n));
                m->Text = L.Take().Text;
                n = std::move(m);
            } else if (L.Accept(u"[")) {
                n = Make(tNode::Index, std::move(n), Expression());
                L.Expect(u"]");
            } else if (calls && L.Accept(u"(")) {
                n = Make(tNode::Call, std::move(n));
                Arguments(*n);
            } else {
                return n;
            }
        }
    }

    tNodePtr Primary()
    {
        // This refers to the lexer's current token and changes with Take, which is why the name is
        // copied before it is used below.
        const tToken& t = L.Peek();
        if (t.Kind == tTok::Number || t.Kind == tTok::String || t.Kind == tTok::Octet) {
            auto n = Make(tNode::Literal);
            n->Value = L.Take().Value;
            return n;
        }
        if (t.Kind == tTok::Ident) {
            const std::u16string name = L.Take().Text;
            auto n = Make(tNode::Literal);
            // A literal node starts with an empty variant, which serves as void.
            if (name == u"void") return n;
            if (name == u"null") {
                // Null is an object value without an object, unlike void, so using it raises a
                // null access and not a conversion error.
                n->Value.SetObject(nullptr, nullptr);
                return n;
            }
            // The engine's own number parser turns these words into values, so they have the same
            // types as in a script.
            if (name == u"true" || name == u"false" || name == u"NaN" || name == u"Infinity") {
                const zel_char* p = name.c_str();
                if (!ZELParseNumber(n->Value, &p)) TableError("bad constant");
                return n;
            }
            n->Kind = tNode::Name;
            n->Text = name;
            return n;
        }
        if (L.Accept(u"(")) {
            tNodePtr n = Expression();
            L.Expect(u")");
            return n;
        }
        if (L.Accept(u"[")) {
            auto n = Make(tNode::ArrayLiteral);
            // An empty list is checked first, as the loop needs at least one item. A comma before
            // the closing bracket is an error.
            if (!L.Accept(u"]")) {
                do {
                    n->Kids.push_back(Expression());
                } while (L.Accept(u","));
                L.Expect(u"]");
            }
            return n;
        }
        // Keys are full expressions. The lexer gives "=>" as one mark, so a key is not mistaken
        // for the left side of an assignment.
        if (L.Accept(u"%[")) {
            auto n = Make(tNode::DictionaryLiteral);
            if (!L.Accept(u"]")) {
                do {
                    n->Kids.push_back(Expression());
                    L.Expect(u"=>");
                    n->Kids.push_back(Expression());
                } while (L.Accept(u","));
                L.Expect(u"]");
            }
            return n;
        }
        TableError("expression expected");
    }

    tLexer& L;
};

// ----- evaluation

iZELDispatch2* ObjectOf(const tZELVariant& value)
{
    // Uses the engine's own errors, so a table can expect them just as a script would meet them.
    // The returned pointer is borrowed and lasts only as long as something holds the object.
    if (value.Type() != vtObject) ZELThrowVariantConvertError(value, vtObject);
    iZELDispatch2* object = value.AsObjectClosureNoAddRef().Object;
    if (!object) ZELThrowNullAccess();
    return object;
}

iZELDispatch2* ThisOf(const tZELVariant& value)
{
    // A function bound with `incontextof` brings its own `this`; otherwise the object itself
    // serves. The value must hold an object.
    const tZELVariantClosure& c = value.AsObjectClosureNoAddRef();
    return c.ObjThis ? c.ObjThis : c.Object;
}

std::u16string IndexName(zel_int64 index)
{
    const std::string digits = std::to_string(index);
    return std::u16string(digits.begin(), digits.end());
}

// What a statement expects after "=>!".
struct tExpectedError
{
    enum tKind
    {
        Message, // raises a text ("%1".."%4" match any text)
        Any,     // raises any engine error
        Convert, // raises a conversion error
        Code,    // the outermost operation answers a failure code
    } Kind = Message;
    // The expected text for Message; the other kinds leave it empty.
    std::u16string Pattern;
    zel_int ResultCode = 0;
};

class tRunner
{
public:
    // Releases the engine if an exception leaves Run in the middle of a scenario; after a normal
    // end there is nothing left to do.
    ~tRunner() { EndEngine(); }

    void Run(std::string_view table)
    {
        const std::u16string text = Decode(MoxTestData(table));
        std::vector<std::pair<int, std::u16string>> statements;
        int number = 0;
        size_t start = 0;
        // The `<=` lets the last line through even when no newline follows it. For "a\nb", three
        // characters long, start goes 0, 2, 4 and the loop ends.
        while (start <= text.size()) {
            size_t end = text.find(u'\n', start);
            if (end == std::u16string::npos) end = text.size();
            std::u16string line = text.substr(start, end - start);
            start = end + 1;
            ++number;
            if (!line.empty() && line.back() == u'\r') line.pop_back();
            const size_t first = line.find_first_not_of(u" \t");
            if (first == std::u16string::npos || line[first] == u'#') continue;
            // An indented line continues the statement before it, and comments or blank lines in
            // between do not break it. The statement keeps the number of its first line.
            if (first > 0 && !statements.empty())
                statements.back().second += u" " + line.substr(first);
            else
                statements.emplace_back(number, line);
        }

        // Statements above the first heading run in a scenario of their own, without a name.
        StartScenario();
        for (const auto& [line, statement] : statements) {
            Where = std::string(table) + ":" + std::to_string(line);
            // A line beginning with `===` is a heading; as an operator the mark never begins a
            // statement.
            if (statement.starts_with(u"===")) {
                EndScenario();
                Scenario = Utf8(statement);
                StartScenario();
                continue;
            }
            RunStatement(statement);
        }
        EndScenario();
    }

private:
    static tZELVariant NewArray(const std::vector<tZELVariant>& items)
    {
        iZELDispatch2* array = ZELCreateArrayObject();
        tZELArrayNI* ni = ZELGetArrayInstance(array);
        for (const tZELVariant& item : items)
            ni->Append(item);
        tZELVariant value(array, array);
        // The variant holds its own references, so the one from creation must be given up or the
        // array would outlive the scenario.
        array->Release();
        return value;
    }

    // ----- scenarios

    void StartScenario()
    {
        // Taken before the engine exists, so the objects that the engine makes for itself must be
        // gone at the end as well.
        Baseline = ZELGetDispatchObjectCount();
        Engine = new tZEL;
        AddGlobal(u"A", tZELVariant(&ObjectA));
        AddGlobal(u"B", tZELVariant(&ObjectB));
        for (const auto& [name, kind] :
             {std::pair{u"tag", tTableFunction::Tag}, std::pair{u"none", tTableFunction::None},
              std::pair{u"failing", tTableFunction::Failing}}) {
            auto* f = new tTableFunction(kind);
            AddGlobal(name, tZELVariant(static_cast<iZELDispatch2*>(f)));
            f->Release();
        }
        AddNative(u"writeText", [](tZELVariant*, zel_int n, tZELVariant** p) {
            if (n < 2) TableError("writeText(name, text)");
            // Writes straight into the storage without a stream, so preparing a text does not
            // touch the stream count or the last mode.
            gStorage->Files[Text(tZELString(*p[0]))] = Text(tZELString(*p[1]));
        });
        AddNative(u"readText", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 1) TableError("readText(name)");
            const auto found = gStorage->Files.find(Text(tZELString(*p[0])));
            if (found == gStorage->Files.end()) TableError("no such text");
            *r = tZELString::Adopt(
                    ZELAllocVariantStringUnits(found->second.data(), found->second.size()));
        });
        AddNative(u"lastMode", [](tZELVariant* r, zel_int, tZELVariant**) {
            *r = tZELString(gStorage->LastMode.c_str());
        });
        AddNative(u"openStreams",
                  [](tZELVariant* r, zel_int, tZELVariant**) { *r = gStorage->OpenStreams; });
        AddNative(u"objects",
                  [](tZELVariant* r, zel_int, tZELVariant**) { *r = ZELGetDispatchObjectCount(); });
        AddNative(u"refcount", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 1) TableError("refcount(x)");
            iZELDispatch2* object = ObjectOf(*p[0]);
            // The added reference is given back at once; it is there because Release answers the
            // count, and the object's state stays the same.
            object->AddRef();
            *r = object->Release();
        });
        AddNative(u"range", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 1) TableError("range(n)");
            std::vector<tZELVariant> items;
            // Gives 0 to n - 1, and an empty array for zero or a negative n.
            for (zel_int64 i = 0; i < p[0]->AsInteger(); ++i)
                items.emplace_back(i);
            *r = NewArray(items);
        });
        AddNative(u"shuffled", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 2) TableError("shuffled(n, seed)");
            std::vector<tZELVariant> items;
            for (zel_int64 i = 0; i < p[0]->AsInteger(); ++i)
                items.emplace_back(i);
            auto seed = static_cast<zel_uint32>(p[1]->AsInteger());
            // Walks from the last place down and swaps each item with one at or before it. The
            // fixed generator gives the same order for the same n and seed: shuffled(2, 1) steps
            // to 1103527590, picks place 0 and answers [1, 0].
            for (size_t i = items.size(); i > 1; --i) {
                seed = seed * 1103515245u + 12345u;
                const size_t j = (seed >> 8) % i;
                const tZELVariant t(items[i - 1]);
                items[i - 1] = items[j];
                items[j] = t;
            }
            *r = NewArray(items);
        });
        AddNative(u"repeat", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 2) TableError("repeat(value, n)");
            // The count is cast to an unsigned size and must not be negative. An object is
            // repeated as the same object, not as separate copies.
            std::vector<tZELVariant> items(static_cast<size_t>(p[1]->AsInteger()), *p[0]);
            *r = NewArray(items);
        });
        AddNative(u"comparator", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 1) TableError("comparator(kind)");
            auto* f = new tRecorder(Utf8(Text(tZELString(*p[0]))), n >= 2 ? *p[1] : tZELVariant());
            *r = tZELVariant(static_cast<iZELDispatch2*>(f));
            f->Release();
        });
        AddNative(u"string", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 1) TableError("string(x)");
            *r = tZELString(*p[0]);
        });
        AddNative(u"nest", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            if (n < 1) TableError("nest(depth)");
            tZELVariant inner = NewArray({});
            // Depth 1 is an empty array and depth 3 is [[[]]]; anything below 1 gives the same as
            // 1.
            for (zel_int64 depth = p[0]->AsInteger(); depth > 1; --depth)
                inner = NewArray({inner});
            *r = inner;
        });
        AddNative(u"box", [](tZELVariant* r, zel_int n, tZELVariant** p) {
            auto* b = new tBox(n >= 1 ? *p[0] : tZELVariant());
            *r = tZELVariant(static_cast<iZELDispatch2*>(b));
            b->Release();
        });
        AddNative(u"setTimeZone", [](tZELVariant*, zel_int n, tZELVariant** p) {
            if (n < 1) TableError("setTimeZone(tz)");
            ZELSetLocalTimeZone(Utf8(Text(tZELString(*p[0]))).c_str());
        });
    }

    void AddGlobal(const zel_char* name, const tZELVariant& value)
    {
        iZELDispatch2* global = Engine->GetGlobalNoAddRef();
        // No node is passed, so a failure here is raised without counting as the answer of a
        // statement.
        Check(nullptr, global->SetMember(ZEL_F_CREATE, name, nullptr, &value, global));
    }

    void AddNative(const zel_char* name, tNativeFunc func)
    {
        auto* f = new tNativeFunction(std::move(func));
        AddGlobal(name, tZELVariant(static_cast<iZELDispatch2*>(f)));
        f->Release();
    }

    void EndEngine()
    {
        // Variables go first, so the objects they hold are released while the engine still exists.
        // The identities are bare pointers and would be stale after this.
        Variables.clear();
        Identities.clear();
        if (!Engine) return;
        Engine->Shutdown();
        Engine->Release();
        Engine = nullptr;
    }

    void EndScenario()
    {
        EndEngine();
        // Anything above zero is an object that something still holds after the engine has gone,
        // for example through a missing Release.
        const zel_int alive = ZELGetDispatchObjectCount() - Baseline;
        if (alive != 0)
            ADD_FAILURE() << Where << ": " << alive << " objects outlived the scenario "
                          << Scenario;
        if (gStorage->OpenStreams != 0)
            ADD_FAILURE() << Where << ": " << gStorage->OpenStreams << " text streams left open by "
                          << Scenario;
        // Reset so that a stream left open is charged to this scenario and not to the next one
        // too.
        gStorage->OpenStreams = 0;
    }

    // ----- statements

    void RunStatement(const std::u16string& statement)
    {
        // State of the previous statement must not leak in: an old failure code would make the
        // next error look like an answered code.
        Outermost = nullptr;
        Flags = 0;
        Discard = false;
        OuterCode = 0;
        try {
            tLexer lexer(statement);
            // A statement may begin with `@` and words joined by `|`. The word "discard" belongs
            // to this runner and is kept out; the rest are joined again and parsed as flags.
            if (lexer.Accept(u"@")) {
                std::string words;
                do {
                    const std::string word = Utf8(lexer.Take().Text);
                    if (word == "discard") {
                        Discard = true;
                    } else {
                        if (!words.empty()) words += '|';
                        words += word;
                    }
                } while (lexer.Accept(u"|"));
                if (!words.empty()) Flags = ParseFlags(words);
            }
            // The word `var` changes nothing, as storing to a new name creates the variable
            // anyway.
            if (lexer.IsIdent(u"var")) lexer.Take();
            tParser parser(lexer);
            const tNodePtr expression = parser.Expression();
            Outermost = expression.get();
            // In `x = a.b()` storing into x is no member operation, so the flags and the failure
            // code belong to the call on the right. In `a.b = x` the assignment itself stays the
            // outermost one.
            if (expression->Kind == tNode::Assign && expression->Kids[0]->Kind == tNode::Name)
                Outermost = expression->Kids[1].get();
            if (Discard && Outermost->Kind != tNode::Call)
                TableError("only a call can discard its result");
            lexer.Accept(u";");
            if (lexer.Accept(u"=>")) {
                // The expectation is read before the statement runs, so a misspelt one is reported
                // without side effects.
                if (lexer.Accept(u"!")) {
                    const tExpectedError expected = ReadExpectedError(lexer);
                    ExpectError(*expression, expected);
                } else {
                    const tNodePtr want = parser.Expression();
                    ExpectValue(*expression, *want);
                }
            } else {
                // Without an expectation the statement only has to finish without an error.
                Evaluate(*expression);
            }
            if (lexer.Peek().Kind != tTok::End) TableError("text after the statement");
        } catch (const eZEL& e) {
            // The failure is recorded and the next statement still runs, so one run shows the
            // problems of the whole table.
            ADD_FAILURE() << Where << ": " << Failure(e);
        } catch (const std::exception& e) {
            ADD_FAILURE() << Where << ": " << e.what();
        }
    }

    // How an error ended the statement, for failure messages.
    std::string Failure(const eZEL& e) const
    {
        // Check stores the code before raising, so a negative value here means that the operation
        // answered a failure and the exception was made from it.
        if (OuterCode < 0) return "answered " + ResultCodeName(OuterCode);
        return "raised " + Utf8(Text(e.GetMessage()));
    }

    // Accepts a quoted text, a negative number, `error`, `conv`, a message name beginning with
    // "ZEL", or the name of a result code. The last is the fallback, so it must stay behind the
    // others.
    static tExpectedError ReadExpectedError(tLexer& lexer)
    {
        tExpectedError expected;
        const tToken token = lexer.Take();
        if (token.Kind == tTok::String) {
            expected.Pattern = Text(tZELString(token.Value));
        } else if (token.Kind == tTok::Punct && token.Text == u"-" &&
                   lexer.Peek().Kind == tTok::Number) {
            expected.Kind = tExpectedError::Code;
            // The lexer gives the minus sign and the digits as two tokens, so the number is
            // negated here.
            expected.ResultCode = static_cast<zel_int>(-lexer.Take().Value.AsInteger());
        } else if (token.Kind != tTok::Ident) {
            TableError("an error expected after =>!");
        } else if (token.Text == u"error") {
            expected.Kind = tExpectedError::Any;
        } else if (token.Text == u"conv") {
            expected.Kind = tExpectedError::Convert;
        } else if (token.Text.starts_with(u"ZEL")) {
            expected.Pattern = Text(ZELGetMessageMapMessage(token.Text.c_str()));
            // An empty pattern from an unknown name would otherwise be compared with the error
            // text and hide the typing mistake.
            if (expected.Pattern.empty()) TableError("no message named " + Utf8(token.Text));
        } else {
            expected.Kind = tExpectedError::Code;
            expected.ResultCode = ParseResultCode(Utf8(token.Text));
        }
        return expected;
    }

    void ExpectValue(const tNode& expression, const tNode& want)
    {
        // Numbers for unnamed objects start again at 0 for each comparison. Both sides share them,
        // so the same object gets the same text and another object a different one.
        Identities.clear();
        const tZELVariant got = Evaluate(expression);
        // Evaluated after the statement, so the expected side sees its side effects.
        const tZELVariant expected = Evaluate(want);
        const std::string a = Render(got), b = Render(expected);
        if (a != b) ADD_FAILURE() << Where << ": got " << a << ", expected " << b;
    }

    void ExpectError(const tNode& expression, const tExpectedError& expected)
    {
        const std::string wanted = expected.Kind == tExpectedError::Code
                                           ? "the code " + ResultCodeName(expected.ResultCode)
                                           : "an error " + Utf8(expected.Pattern);
        try {
            const tZELVariant got = Evaluate(expression);
            ADD_FAILURE() << Where << ": got " << Render(got) << ", expected " << wanted;
        } catch (const eZEL& e) {
            // Only engine errors are caught here; table mistakes go on to RunStatement and are
            // reported there.
            bool matches = false;
            switch (expected.Kind) {
            case tExpectedError::Message:
                // The code must be 0, because a failure code is also turned into an exception with
                // a text. Without this a raised error and an answered code could not be told
                // apart.
                matches = OuterCode == 0 && Matches(Text(e.GetMessage()), expected.Pattern);
                break;
            case tExpectedError::Any: matches = OuterCode == 0; break;
            case tExpectedError::Convert:
                matches = OuterCode == 0 && dynamic_cast<const eZELVariantError*>(&e);
                break;
            // The reverse case: the outermost operation must have answered exactly this code,
            // whatever the text says.
            case tExpectedError::Code: matches = OuterCode == expected.ResultCode; break;
            }
            if (!matches) ADD_FAILURE() << Where << ": " << Failure(e) << ", expected " << wanted;
        }
    }

    // "%1" to "%4" in the pattern match any text.
    static bool Matches(std::u16string_view text, std::u16string_view pattern)
    {
        const size_t mark = [&] {
            for (size_t i = 0; i + 1 < pattern.size(); ++i)
                if (pattern[i] == u'%' && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'4')
                    return i;
            return std::u16string_view::npos;
        }();
        if (mark == std::u16string_view::npos) return text == pattern;
        if (!text.starts_with(pattern.substr(0, mark))) return false;
        const std::u16string_view rest = pattern.substr(mark + 2);
        // Tries each possible length for the mark, beginning with the empty text. For "a xy b" and
        // "a %1 b" the rest " b" fits after two tries that fail. The same mark used twice may
        // match two different texts.
        for (size_t skip = mark; skip <= text.size(); ++skip)
            if (Matches(text.substr(skip), rest)) return true;
        return false;
    }

    // A failure code of a member operation raised as the engine raises it;
    // the outermost operation's code is remembered for the expectation.
    void Check(const tNode* n, zel_int hr, const std::u16string& name = std::u16string())
    {
        // Codes of zero and above count as success, so variants of success pass too.
        if (hr >= 0) return;
        // Must be set before the throw below, as the handlers read it. Failures deeper in the
        // expression leave it at 0 and count as raised errors.
        if (n && n == Outermost) OuterCode = hr;
        ZELThrowFromResultCode(hr, name.empty() ? nullptr : name.c_str());
    }

    // ----- the evaluator

    tZELVariant Evaluate(const tNode& n)
    {
        // The statement's flags go to its outermost member operation only.
        const zel_uint32 flags = &n == Outermost ? Flags : 0;
        switch (n.Kind) {
        case tNode::Literal: return n.Value;
        case tNode::Name: return Lookup(n.Text);
        case tNode::ArrayLiteral: {
            // Built through the script class, so literals go through the same construction as `new
            // Array()`.
            tZELVariant array = Construct(u"Array");
            iZELDispatch2* object = ObjectOf(array);
            for (size_t i = 0; i < n.Kids.size(); ++i) {
                const tZELVariant item = Evaluate(*n.Kids[i]);
                Check(nullptr, object->SetMemberByIndex(ZEL_F_CREATE, static_cast<zel_int>(i),
                                                        &item, object));
            }
            return array;
        }
        case tNode::DictionaryLiteral: {
            tZELVariant dictionary = Construct(u"Dictionary");
            iZELDispatch2* object = ObjectOf(dictionary);
            for (size_t i = 0; i + 1 < n.Kids.size(); i += 2) {
                // Keys become text, so an integer key 1 is stored under "1".
                const tZELString key(Evaluate(*n.Kids[i]));
                const tZELVariant value = Evaluate(*n.Kids[i + 1]);
                Check(nullptr,
                      object->SetMember(ZEL_F_CREATE, key.c_str(), nullptr, &value, object));
            }
            return dictionary;
        }
        case tNode::Member:
        case tNode::Index: {
            // This variant keeps the object alive until the operation ends; the pointer taken from
            // it is only borrowed.
            const tZELVariant base = Evaluate(*n.Kids[0]);
            iZELDispatch2* object = ObjectOf(base);
            tZELVariant result;
            if (n.Kind == tNode::Index) {
                const tZELVariant key = Evaluate(*n.Kids[1]);
                // Integers use the operations by index and other keys go by name, so `a[1]` and
                // `a["1"]` take different paths into the object.
                if (key.Type() == vtInteger) {
                    Check(&n,
                          object->GetMemberByIndex(flags, static_cast<zel_int>(key.AsInteger()),
                                                   &result, ThisOf(base)),
                          IndexName(key.AsInteger()));
                    return result;
                }
                const std::u16string name = Text(tZELString(key));
                Check(&n, object->GetMember(flags, name.c_str(), nullptr, &result, ThisOf(base)),
                      name);
                return result;
            }
            Check(&n, object->GetMember(flags, n.Text.c_str(), nullptr, &result, ThisOf(base)),
                  n.Text);
            return result;
        }
        case tNode::Call:
        case tNode::New: return CallOrNew(n, flags);
        case tNode::Delete: {
            const tNode& target = *n.Kids[0];
            if (target.Kind != tNode::Member && target.Kind != tNode::Index)
                TableError("delete needs a member");
            const tZELVariant base = Evaluate(*target.Kids[0]);
            iZELDispatch2* object = ObjectOf(base);
            const auto [index, name] = Key(target);
            // An empty name marks a deletion by index, as arranged in Key.
            if (name.empty())
                Check(&n, object->DeleteMemberByIndex(flags, index, ThisOf(base)),
                      IndexName(index));
            else
                Check(&n, object->DeleteMember(flags, name.c_str(), nullptr, ThisOf(base)), name);
            return tZELVariant();
        }
        case tNode::Invalidate: {
            const tZELVariant value = Evaluate(*n.Kids[0]);
            Check(&n, ObjectOf(value)->Invalidate(flags, nullptr, nullptr, ThisOf(value)));
            return tZELVariant();
        }
        case tNode::InContextOf: {
            const tZELVariant function = Evaluate(*n.Kids[0]);
            const tZELVariant context = Evaluate(*n.Kids[1]);
            tZELVariant bound;
            // Pairs the function with the context as its `this`, replacing an earlier binding.
            // Null on either side raises before anything is bound.
            bound.SetObject(ObjectOf(function), ObjectOf(context));
            return bound;
        }
        case tNode::StrictEqual: return Evaluate(*n.Kids[0]).DiscernCompare(Evaluate(*n.Kids[1]));
        // C++ does not fix which operand of `+` or `-` is evaluated first, so a table should not
        // rely on the order of side effects.
        case tNode::Add: return Evaluate(*n.Kids[0]) + Evaluate(*n.Kids[1]);
        case tNode::Subtract: return Evaluate(*n.Kids[0]) - Evaluate(*n.Kids[1]);
        case tNode::Negate: return -Evaluate(*n.Kids[0]);
        case tNode::Assign:
        case tNode::AddAssign: return Store(n, flags);
        }
        TableError("bad node");
    }

    // The index (by-index operations) or name of a member node; an index is
    // named by its decimal text in messages.
    std::pair<zel_int, std::u16string> Key(const tNode& target)
    {
        if (target.Kind == tNode::Member) return {0, target.Text};
        // The key expression runs here, so call this once for each operation or its side effects
        // repeat.
        const tZELVariant key = Evaluate(*target.Kids[1]);
        if (key.Type() == vtInteger) return {static_cast<zel_int>(key.AsInteger()), {}};
        const std::u16string name = Text(tZELString(key));
        // An empty name means "by index" to the callers, so such a key would silently act on index
        // 0.
        if (name.empty()) TableError("empty member name");
        return {0, name};
    }

    // A variable, else a member of the global object.
    tZELVariant Lookup(const std::u16string& name)
    {
        // A variable hides a global of the same name. An unknown name is a table mistake and not
        // void, so typing errors show up.
        if (const auto v = Variables.find(name); v != Variables.end()) return v->second;
        iZELDispatch2* global = Engine->GetGlobalNoAddRef();
        tZELVariant value;
        if (global->GetMember(ZEL_F_EXISTING_ONLY, name.c_str(), nullptr, &value, global) < 0)
            TableError("unknown name " + Utf8(name));
        return value;
    }

    tZELVariant Construct(const std::u16string& className)
    {
        iZELDispatch2* created = nullptr;
        Check(nullptr, ObjectOf(Lookup(className))
                               ->NewInstance(0, nullptr, nullptr, &created, 0, nullptr, nullptr));
        tZELVariant value(created, created);
        // The variant has its own references; giving up the one from creation leaves it as the
        // owner.
        created->Release();
        return value;
    }

    tZELVariant CallOrNew(const tNode& n, zel_uint32 flags)
    {
        std::vector<tZELVariant> args;
        // Kid 0 is the callee. The arguments are evaluated before the callee's object.
        for (size_t i = 1; i < n.Kids.size(); ++i)
            args.push_back(Evaluate(*n.Kids[i]));
        // Pointers are gathered only after all arguments are in place, because a growing vector
        // may move its elements.
        std::vector<tZELVariant*> params;
        for (tZELVariant& a : args)
            params.push_back(&a);
        const auto count = static_cast<zel_int>(params.size());
        tZELVariant** p = params.data();
        const bool isNew = n.Kind == tNode::New;

        tZELVariant value;
        // With "discard" the callee gets a null result pointer, which tests that it copes with a
        // caller who wants no value.
        tZELVariant* result = Discard && &n == Outermost ? nullptr : &value;
        iZELDispatch2* created = nullptr;
        const tNode& callee = *n.Kids[0];
        zel_int hr = 0;
        std::u16string name;
        // A member is called through its object instead of being fetched first, so the object's
        // own call handling is used and it becomes `this`.
        if (callee.Kind == tNode::Member || callee.Kind == tNode::Index) {
            const tZELVariant base = Evaluate(*callee.Kids[0]);
            iZELDispatch2* object = ObjectOf(base);
            const auto [index, key] = Key(callee);
            name = key.empty() ? IndexName(index) : key;
            if (isNew) {
                hr = key.empty() ? object->NewInstanceByIndex(flags, index, &created, count, p,
                                                              ThisOf(base))
                                 : object->NewInstance(flags, key.c_str(), nullptr, &created, count,
                                                       p, ThisOf(base));
            } else {
                hr = key.empty() ? object->CallMemberByIndex(flags, index, result, count, p,
                                                             ThisOf(base))
                                 : object->CallMember(flags, key.c_str(), nullptr, result, count, p,
                                                      ThisOf(base));
            }
        } else {
            const tZELVariant function = Evaluate(callee);
            iZELDispatch2* object = ObjectOf(function);
            hr = isNew ? object->NewInstance(flags, nullptr, nullptr, &created, count, p,
                                             ThisOf(function))
                       : object->CallMember(flags, nullptr, nullptr, result, count, p,
                                            ThisOf(function));
        }
        // Check throws on a failure, so an object handed out together with a failure code must be
        // released before it.
        if (created && hr < 0) created->Release();
        Check(&n, hr, name);
        if (isNew) {
            // A success without an object gives a null value.
            value.SetObject(created, created);
            if (created) created->Release();
        }
        return value;
    }

    tZELVariant Store(const tNode& n, zel_uint32 flags)
    {
        const tNode& target = *n.Kids[0];
        // The value is evaluated before the target's object and key.
        const tZELVariant value = Evaluate(*n.Kids[1]);
        const bool add = n.Kind == tNode::AddAssign;
        if (target.Kind == tNode::Name) {
            // A new name starts as void, and `+=` then adds to that. Writing to the name of a
            // global creates a variable and leaves the global as it is.
            tZELVariant& slot = Variables[target.Text];
            if (add)
                ZELDoVariantOperation(ZEL_OP_ADD_ASSIGN, slot, &value);
            else
                slot = value;
            return slot;
        }
        if (target.Kind != tNode::Member && target.Kind != tNode::Index)
            TableError("cannot assign to this");
        const tZELVariant base = Evaluate(*target.Kids[0]);
        iZELDispatch2* object = ObjectOf(base);
        const auto [index, name] = Key(target);
        // A plain assignment yields the stored value, so assignments can be chained; for `+=` the
        // operation below writes its result here.
        tZELVariant result = value;
        if (add) {
            const zel_uint32 op = flags | ZEL_OP_ADD_ASSIGN;
            Check(&n,
                  name.empty()
                          ? object->DoOperationByIndex(op, index, &result, &value, ThisOf(base))
                          : object->DoOperation(op, name.c_str(), nullptr, &result, &value,
                                                ThisOf(base)),
                  name.empty() ? IndexName(index) : name);
        } else {
            // The create flag lets an assignment add a member that does not exist yet.
            const zel_uint32 f = flags | ZEL_F_CREATE;
            Check(&n,
                  name.empty() ? object->SetMemberByIndex(f, index, &value, ThisOf(base))
                               : object->SetMember(f, name.c_str(), nullptr, &value, ThisOf(base)),
                  name.empty() ? IndexName(index) : name);
        }
        return result;
    }

    // ----- rendering for comparisons

    std::string Render(const tZELVariant& value)
    {
        std::vector<const iZELDispatch2*> stack;
        return Render(value, stack);
    }

    // Turns a value into text that is equal for equal contents. The stack holds the containers
    // that are being rendered at the moment.
    std::string Render(const tZELVariant& value, std::vector<const iZELDispatch2*>& stack)
    {
        // A fixed word lets NaN compare equal to NaN, which a comparison of the numbers would not.
        if (value.Type() == vtReal && std::isnan(value.AsReal())) return "NaN";
        if (value.Type() != vtObject) return Describe(value);
        iZELDispatch2* object = value.AsObjectClosureNoAddRef().Object;
        if (!object) return "null";
        // Only a container inside itself ends here, so an array that holds itself gives
        // "[<cycle>]". One that occurs twice side by side is rendered twice, as it leaves the
        // stack after the first time.
        if (std::find(stack.begin(), stack.end(), object) != stack.end()) return "<cycle>";
        if (const tZELArrayNI* array = ZELGetArrayInstance(object)) {
            stack.push_back(object);
            std::string text = "[";
            for (size_t i = 0; i < array->Items.size(); ++i)
                text += (i ? ", " : "") + Render(array->Items[i], stack);
            stack.pop_back();
            return text + "]";
        }
        if (ZELGetDictionaryInstance(object)) {
            stack.push_back(object);
            std::vector<std::string> entries;
            (void)ZELEnumerateMembers(
                    object, ZEL_F_IGNORE_PROPERTY,
                    [&](const tZELVariant& name, zel_uint32 memberFlags, tZELVariant* v) {
                        // Hidden members are left out, so they cannot make two dictionaries
                        // differ.
                        if (!(memberFlags & ZEL_F_HIDDEN))
                            entries.push_back(Utf8(Text(tZELString(name))) + "=>" +
                                              Render(v ? *v : tZELVariant(), stack));
                        return true;
                    },
                    object);
            stack.pop_back();
            // Sorted because the order of enumeration must not decide whether two dictionaries are
            // equal.
            std::sort(entries.begin(), entries.end());
            std::string text = "%[";
            for (size_t i = 0; i < entries.size(); ++i)
                text += (i ? ", " : "") + entries[i];
            return text + "]";
        }
        // Other objects have no contents to show and are compared by identity.
        return "(object #" + std::to_string(Identity(object)) + ")";
    }

    // Numbers objects in the order they are met, so the first is 0 and meeting it again gives 0
    // again.
    size_t Identity(const iZELDispatch2* object)
    {
        const auto found = std::find(Identities.begin(), Identities.end(), object);
        if (found != Identities.end()) return static_cast<size_t>(found - Identities.begin());
        Identities.push_back(object);
        return Identities.size() - 1;
    }

    tZEL* Engine = nullptr;
    std::map<std::u16string, tZELVariant> Variables;
    // Bare pointers without references, valid while the compared values are held.
    std::vector<const iZELDispatch2*> Identities;
    zel_int Baseline = 0;
    std::string Where;
    std::string Scenario;
    // The statement's outermost member operation and what it asks of it.
    const tNode* Outermost = nullptr;
    zel_uint32 Flags = 0;
    bool Discard = false;
    // The failure code that the outermost operation answered, or 0.
    zel_int OuterCode = 0;
};

} // namespace

void RunCallTable(std::string_view name)
{
    tStorage storage;
    // One storage serves the whole table, so texts written in one scenario can be read in a later
    // one, but not in another run.
    gStorage = &storage;
    // Kept so that other tests in the same program find the hooks as they were.
    const tZELTextReadStreamHook oldRead = ZELTextReadStreamHook;
    const tZELTextWriteStreamHook oldWrite = ZELTextWriteStreamHook;
    ZELTextReadStreamHook = OpenForRead;
    ZELTextWriteStreamHook = OpenForWrite;
    try {
        // The runner lives inside the block, so its destructor, which shuts the engine down, still
        // finds the storage and the hooks in place.
        tRunner runner;
        runner.Run(name);
    } catch (const std::exception& e) {
        // Catches errors outside a single statement, such as a table that cannot be loaded, and
        // lets the hooks be restored below.
        ADD_FAILURE() << name << ": " << e.what();
    }
    ZELTextReadStreamHook = oldRead;
    ZELTextWriteStreamHook = oldWrite;
    // The storage ends with this function, so the pointer must not outlast it.
    gStorage = nullptr;
}

} // namespace ZELTest
