/*
 * Connects script calls on dates to the date core. Each callback that needs a moment reaches the
 * native instance through WithDate, checks its argument count, converts the arguments, calls the
 * core and passes the core's error to ZELRaiseDateError, which throws. A missing argument is
 * reported by a result code instead. The field getters and setters are stamped out from templates,
 * one pair per enumerator, and registered by the class constructor.
 */
#include "script/classes/ZELDateClass.h"

#include "script/runtime/ZELError.h"

#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace ZEL {

namespace {

template <typename FuncT>
zel_int WithDate(iZELDispatch2* objthis, FuncT&& func)
{
    return ZELWithNativeInstance<tZELNI_Date>(objthis, tZELNC_Date::ClassID, func);
}

// Numbers as 32-bit fields: the low 32 bits of the integer value.
zel_int32 Field(const tZELVariant& value)
{
    // Wider integers wrap instead of raising an error: 4294967298 becomes 2. The step through the
    // unsigned type keeps exactly the low 32 bits.
    return static_cast<zel_int32>(static_cast<zel_uint32>(value.AsInteger()));
}

// An optional field argument: absent or void gives the default.
zel_int32 FieldOr(zel_int numparams, tZELVariant** params, zel_int i, zel_int32 otherwise)
{
    // The count is tested first, so that params[i] is read only when the caller passed it.
    if (numparams <= i || params[i]->Type() == vtVoid) return otherwise;
    return Field(*params[i]);
}

// The type of the first argument alone picks the form, and after a string the other arguments are
// ignored. With numbers, Date(2020) passes 2020, 0, 1, 0, 0, 0 to the core: the day is the one
// field whose default is 1.
zel_int Construct(tZELNI_Date* ni, zel_int n, tZELVariant** p)
{
    if (n == 0) {
        ZELRaiseDateError(ni->Date.SetNow());
    } else if (p[0]->Type() == vtString) {
        ZELRaiseDateError(ni->Date.Parse(ZELView(tZELString(*p[0]))));
    } else {
        ZELRaiseDateError(ni->Date.SetFields(Field(*p[0]), FieldOr(n, p, 1, 0), FieldOr(n, p, 2, 1),
                                             FieldOr(n, p, 3, 0), FieldOr(n, p, 4, 0),
                                             FieldOr(n, p, 5, 0)));
    }
    return ZEL_R_OK;
}

// The field setters and getters share one body each; the field is the
// template argument, since callbacks are plain functions.
template <tZELDateField F>
zel_int SetField(tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o)
{
    return WithDate(o, [&](tZELNI_Date* ni) {
        if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
        ZELRaiseDateError(ni->Date.SetField(F, Field(*p[0])));
        return ZEL_R_OK;
    });
}

template <tZELDateField F>
zel_int GetField(tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o)
{
    return WithDate(o, [&](tZELNI_Date* ni) {
        // A caller that wants no result passes a null r; the fields are then not computed, so no
        // date error can be raised either.
        if (!r) return ZEL_R_OK;
        zel_int32 value = 0;
        ZELRaiseDateError(ni->Date.GetField(F, value));
        *r = value;
        return ZEL_R_OK;
    });
}

// The fields' names in their members "getYear", "setYear" ... in the order
// of tZELDateField; the weekday has no setter.
constexpr std::u16string_view kFieldNames[] = {u"Year",    u"Month",   u"Date", u"Hours",
                                               u"Minutes", u"Seconds", u"Day"};

// The enumerator's value is the index into kFieldNames, so Month registers "getMonth" and
// "setMonth". A new enumerator needs its name at the same position in that array.
template <tZELDateField F>
void RegisterFieldMethods(tZELNativeClass* cls)
{
    const std::u16string name(kFieldNames[static_cast<size_t>(F)]);
    cls->RegisterMethod((u"get" + name).c_str(), GetField<F>);
    // The compile-time test also keeps SetField from being instantiated for the weekday.
    if constexpr (F != tZELDateField::Day)
        cls->RegisterMethod((u"set" + name).c_str(), SetField<F>);
}

// Turns the indices 0, 1, 2 and so on into enumerators and registers them in that order. The
// sequence is made from the size of kFieldNames, so the names decide how many fields are
// registered.
template <size_t... I>
void RegisterFieldMethods(tZELNativeClass* cls, std::index_sequence<I...>)
{
    (RegisterFieldMethods<static_cast<tZELDateField>(I)>(cls), ...);
}

} // namespace

// The throwing cases have no break, which relies on ZELThrowError not returning.
void ZELRaiseDateError(tZELDateError error)
{
    switch (error) {
    case tZELDateError::None: return;
    case tZELDateError::CannotParseDate: ZELThrowError(ZELCannotParseDate);
    case tZELDateError::InvalidValueForTimestamp: ZELThrowError(ZELInvalidValueForTimestamp);
    }
}

tZELNC_Date::tZELNC_Date() : tZELNativeClass(u"Date")
{
    // The ID is static and shared by all class objects, so only the first one registers it. The
    // callbacks capture nothing and read it from there.
    if (ClassID < 0) ClassID = ZELRegisterNativeClass(u"Date");
    SetClassID(ClassID);

    RegisterMethod(u"finalize",
                   [](tZELVariant*, zel_int, tZELVariant**, iZELDispatch2*) { return ZEL_R_OK; });
    RegisterConstructor([](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        // The native instance has to be attached before WithDate can find it; a negative code ends
        // construction before any argument is read as a date.
        if (const zel_int hr = ZELConstructNativeInstance(ClassID, n, p, o); hr < 0) return hr;
        return WithDate(o, [&](tZELNI_Date* ni) { return Construct(ni, n, p); });
    });
    RegisterFieldMethods(this, std::make_index_sequence<std::size(kFieldNames)>());
    RegisterMethod(u"setTime", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithDate(o, [&](tZELNI_Date* ni) {
            if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
            // Takes the full integer and not Field, since a count of milliseconds soon exceeds 32
            // bits.
            ZELRaiseDateError(ni->Date.SetTime(p[0]->AsInteger()));
            return ZEL_R_OK;
        });
    });
    RegisterMethod(u"getTime", [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2* o) {
        return WithDate(o, [&](tZELNI_Date* ni) {
            if (r) *r = ni->Date.GetTime();
            return ZEL_R_OK;
        });
    });
    // Needs no moment, so it ignores the object it is called on.
    RegisterMethod(u"getTimezoneOffset",
                   [](tZELVariant* r, zel_int, tZELVariant**, iZELDispatch2*) {
                       if (r) *r = tZELDateCore::GetTimezoneOffset();
                       return ZEL_R_OK;
                   });
    RegisterMethod(u"parse", [](tZELVariant*, zel_int n, tZELVariant** p, iZELDispatch2* o) {
        return WithDate(o, [&](tZELNI_Date* ni) {
            if (n < 1) return ZEL_R_BAD_PARAM_COUNT;
            // Stricter than the constructor, which would read a value that is not a string as a
            // year.
            if (p[0]->Type() != vtString) ZELThrowVariantConvertError(*p[0], vtString);
            ZELRaiseDateError(ni->Date.Parse(ZELView(tZELString(*p[0]))));
            return ZEL_R_OK;
        });
    });
}

iZELDispatch2* ZELCreateDateClass()
{
    return new tZELNC_Date;
}

} // namespace ZEL
