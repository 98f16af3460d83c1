/*
 * Binds the regular-expression core to a script class whose objects each own an expression, a
 * match state and a result Array. The registered methods find the native instance, turn their
 * arguments into strings, call the core and hand the outcome back as variants. `test` and `exec`
 * record the match state and make their object the process-wide last one, while `match`, `replace`
 * and `split` leave that state alone. Compile errors come back from the core as a status and are
 * raised here; exceptions thrown during a search are translated on their way out.
 */
#include "script/classes/ZELRegExpClass.h"

#include "script/classes/ZELArray.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMemberValue.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace ZEL {

namespace {

// Never destroyed: the object it may hold belongs to an engine that is gone
// by the time static objects are (see the header).
tZELVariant& LastRegExp()
{
    static tZELVariant* const last = new tZELVariant;
    return *last;
}

// The library's search-effort limit (its text is ASCII) as an engine error;
// the search has changed nothing.
template <typename FuncT>
auto Guarded(FuncT&& func) -> decltype(func())
{
    // Only std::runtime_error is translated. An exception of an unrelated type, such as one raised
    // for a failed replacement function, is not caught here.
    try {
        return func();
    } catch (const std::runtime_error& error) {
        std::u16string text;
        // Going through unsigned char keeps a byte above 127 from being sign-extended: 0xE9 would
        // become U+00E9, not U+FFE9.
        for (const char* c = error.what(); *c; ++c)
            text += static_cast<zel_char>(static_cast<unsigned char>(*c));
        ZELThrowError(tZELString(text.c_str(), static_cast<int>(text.size())));
    }
}

// The Array of a match: the whole match and the groups (a group that took no
// part gives the empty string); empty when nothing matched.
tZELVariant ResultArray(const tZELRegExpMatch& match, std::u16string_view text)
{
    iZELDispatch2* array = ZELCreateArrayObject();
    const tZELVariant value(array, array);
    // The variant keeps the Array alive from here on, also if an Append throws.
    array->Release();
    tZELArrayNI* items = ZELGetArrayInstance(array);
    for (const tZELString& part : match.PartTexts(text))
        items->Append(tZELVariant(part));
    return value;
}

// Raises library errors only. A malformed literal passes through, because `_compile` answers that
// status with a result code and not with an exception.
void RaiseOnLibraryError(const tZELRegExpCompileResult& result)
{
    if (result.Status == tZELRegExpCompileStatus::LibraryError) ZELThrowError(result.Message);
}

// The constructor with arguments and `compile`.
void Compile(tZELNI_RegExp* ni, zel_int numparams, tZELVariant** params)
{
    const tZELString pattern(*params[0]);
    zel_uint32 flags = ZELRegExpDefaultFlags;
    // Both temporaries live until the flags are parsed, so the view stays valid. Without a second
    // argument the default flags apply, not those of the previous compile.
    if (numparams >= 2) flags = ZELRegExpFlagsFromString(ZELView(tZELString(*params[1])));
    // A failed compile leaves the object without an expression, since the core drops the old one
    // before it tries the new one.
    RaiseOnLibraryError(ni->Core.Compile(ZELView(pattern), flags));
}

// `test` and `exec`: the search recorded as the match state, and the object
// as `RegExp.last`.
bool Exec(tZELNI_RegExp* ni, const tZELString& text, iZELDispatch2* objthis)
{
    // The search comes first because it may throw; the Array and `RegExp.last` are changed only
    // after it has succeeded. A search without a match still replaces both, with an empty Array
    // and this object.
    const tZELRegExpMatch match = Guarded([&] { return ni->Core.Exec(text); });
    ni->Array = ResultArray(match, ZELView(text));
    LastRegExp().SetObject(objthis, objthis);
    return match.Matched;
}

// A replacement that is no object is turned into a string once and inserted as it stands. An
// object is called once per match, with the match's Array as its only argument, and its result
// becomes the inserted text.
tZELString ReplaceMatches(tZELNI_RegExp* ni, const tZELString& target,
                          const tZELVariant& replacement, iZELDispatch2* objthis)
{
    if (replacement.Type() != vtObject) {
        const tZELString text(replacement);
        return Guarded([&] { return ni->Core.Replace(ZELView(target), ZELView(text)); });
    }
    // The function runs with its own this, else with this RegExp. Every
    // failure of the call is raised, so that the walk ends there.
    const tZELHeldClosure function(replacement);
    iZELDispatch2* const functionThis = function.This(objthis);
    return Guarded([&] {
        return ni->Core.Replace(ZELView(target), [&](const tZELRegExpMatch& match) {
            // Checked only when a match is found: a null function object with no match in the
            // target returns the target without an error.
            if (!function.Object) ZELThrowNullAccess();
            tZELVariant argument = ResultArray(match, ZELView(target));
            tZELVariant* arguments[] = {&argument};
            tZELVariant result;
            ZELThrowFromResultCode(function.Object->CallMember(0, nullptr, nullptr, &result, 1,
                                                               arguments, functionThis));
            // Converted in place first, so that a function returning a number, for example 12,
            // inserts the text "12".
            result.ToString();
            return tZELString(result);
        });
    });
}

template <typename FuncT>
zel_int WithRegExp(iZELDispatch2* objthis, FuncT&& func)
{
    return ZELWithNativeInstance<tZELNI_RegExp>(objthis, tZELNC_RegExp::ClassID, func);
}

// The getter of a property of the match state: its value is Get(instance).
template <auto Get>
zel_int ReadState(tZELVariant* result, iZELDispatch2* objthis)
{
    return WithRegExp(objthis, [&](tZELNI_RegExp* ni) {
        *result = Get(ni);
        return ZEL_R_OK;
    });
}

} // namespace

void tZELNI_RegExp::Split(iZELDispatch2*& array, const tZELString& text, bool dropEmpty) const
{
    // All pieces are computed before the array is made or written, so a failing search leaves the
    // caller's array and pointer as they were.
    const std::vector<tZELString> pieces =
            Guarded([&] { return Core.Split(ZELView(text), dropEmpty); });
    const bool made = !array;
    if (made) array = ZELCreateArrayObject();
    try {
        for (size_t i = 0; i < pieces.size(); ++i) {
            const tZELVariant piece(pieces[i]);
            ZELThrowFromResultCode(
                    array->SetMemberByIndex(ZEL_F_CREATE, static_cast<zel_int>(i), &piece, array));
        }
    } catch (...) {
        // Only an Array made here is released, and the pointer is reset so that the caller does
        // not release it again. A passed Array stays with its owner and keeps the elements stored
        // so far.
        if (made) {
            array->Release();
            array = nullptr;
        }
        throw;
    }
}

tZELNC_RegExp::tZELNC_RegExp() : tZELNativeClass(u"RegExp")
{
    if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"RegExp");
    SetClassID(ClassID);

    RegisterMethod(u"finalize",
                   [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; });
    RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        if (const zel_int hr = ZELConstructNativeInstance(ClassID, n, p, o); hr < 0) return hr;
        // Without arguments the object exists but has no expression; `compile` or `_compile` can
        // supply one later.
        if (n < 1) return ZEL_R_OK;
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            Compile(ni, n, p);
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"compile", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
            Compile(ni, n, p);
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"_compile", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            if (n != 1) return ZEL_R_BAD_PARAM_COUNT;
            const tZELRegExpCompileResult result =
                    ni->Core.CompileLiteral(ZELView(tZELString(*p[0])));
            // A text that is not of the form //flags/pattern, for example "/a+/g", ends with the
            // result code -1. The previous expression is kept in that case, because the core
            // rejects the text before compiling.
            if (result.Status == tZELRegExpCompileStatus::MalformedLiteral) return -1;
            RaiseOnLibraryError(result);
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"test", [](tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
            const bool matched = Exec(ni, tZELString(*p[0]), o);
            if (r) *r = matched;
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"match", [](tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
            // The search records nothing, so without a receiver for the result there is no reason
            // to run it.
            if (!r) return ZEL_R_OK;
            const tZELString text(*p[0]);
            const tZELRegExpMatch match = Guarded([&] { return ni->Core.Search(ZELView(text)); });
            *r = ResultArray(match, ZELView(text));
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"exec", [](tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
            // Runs even when the result is discarded, because the recorded match state and an
            // advanced `start` are effects of their own.
            Exec(ni, tZELString(*p[0]), o);
            // The same Array that `matches` returns until the next `test` or `exec` replaces it.
            if (r) *r = ni->Array;
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"replace", [](tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            if (n < 2) return ZEL_R_BAD_PARAM_COUNT;
            // The walk begins at position 0, whatever `start` holds, and goes past the first match
            // only when the expression has the global flag.
            const tZELString output = ReplaceMatches(ni, tZELString(*p[0]), *p[1], o);
            if (r) *r = output;
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"split", [](tZELVariant* r, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithRegExp(o, [&](tZELNI_RegExp* ni) {
            if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
            // The switch is the third argument; the second is not read. With fewer than three
            // arguments empty pieces are kept.
            const bool dropEmpty = n >= 3 && static_cast<bool>(*p[2]);
            iZELDispatch2* array = nullptr;
            ni->Split(array, tZELString(*p[0]), dropEmpty);
            // The variant adds its own reference and the one handed out by Split is released, so
            // the Array is freed here if nobody takes the result.
            const tZELVariant value(array, array);
            array->Release();
            if (r) *r = value;
            return ZEL_R_OK;
        });
    });

    RegisterProperty(u"matches", ReadState<[](tZELNI_RegExp* ni) { return ni->Array; }>, nullptr);
    RegisterProperty(u"start",
                     ReadState<[](tZELNI_RegExp* ni) { return zel_int64(ni->Core.Start); }>,
                     [](const tZELVariant* v, iZELDispatch2* o) {
                         return WithRegExp(o, [&](tZELNI_RegExp* ni) {
                             // Keeps the low 32 bits: -1 becomes 4294967295, which lies beyond any
                             // shorter text, so the next search finds nothing.
                             ni->Core.Start = static_cast<zel_uint32>(v->AsInteger());
                             return ZEL_R_OK;
                         });
                     });
    RegisterProperty(u"index",
                     ReadState<[](tZELNI_RegExp* ni) { return zel_int64(ni->Core.GetIndex()); }>,
                     nullptr);
    RegisterProperty(
            u"lastIndex",
            ReadState<[](tZELNI_RegExp* ni) { return zel_int64(ni->Core.GetLastIndex()); }>,
            nullptr);
    RegisterProperty(u"input", ReadState<[](tZELNI_RegExp* ni) { return ni->Core.GetInput(); }>,
                     nullptr);
    RegisterProperty(u"lastMatch",
                     ReadState<[](tZELNI_RegExp* ni) { return ni->Core.GetLastMatch(); }>, nullptr);
    RegisterProperty(u"lastParen",
                     ReadState<[](tZELNI_RegExp* ni) { return ni->Core.GetLastParen(); }>, nullptr);
    RegisterProperty(u"leftContext",
                     ReadState<[](tZELNI_RegExp* ni) { return ni->Core.GetLeftContext(); }>,
                     nullptr);
    RegisterProperty(u"rightContext",
                     ReadState<[](tZELNI_RegExp* ni) { return ni->Core.GetRightContext(); }>,
                     nullptr);
    // Registered as static because its value belongs to the class and not to one object; the
    // getter never looks at the object it is called on.
    RegisterProperty(
            u"last",
            [](tZELVariant* r, iZELDispatch2*) {
                *r = LastRegExp();
                return ZEL_R_OK;
            },
            nullptr, ZEL_F_STATIC);
}

iZELDispatch2* ZELCreateRegExpClass()
{
    return new tZELNC_RegExp;
}

tZELNI_RegExp* ZELGetRegExpInstance(const tZELVariant& value)
{
    // A negative ID means that no class object has been made yet, so no value can hold an
    // instance.
    if (value.Type() != vtObject || tZELNC_RegExp::ClassID < 0) return nullptr;
    // No reference is added, so the returned instance is valid only while the value, or another
    // owner, keeps the object alive.
    iZELDispatch2* object = value.AsObjectClosureNoAddRef().Object;
    tZELNI_RegExp* ni = nullptr;
    if (!object || ZELGetNativeInstance(object, tZELNC_RegExp::ClassID, ni) < 0) return nullptr;
    return ni;
}

void ZELRegExpClearLast()
{
    // Gives up the counted reference but keeps the variant itself, so a later `test` or `exec` can
    // fill it again.
    LastRegExp().Clear();
}

} // namespace ZEL
