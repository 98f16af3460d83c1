/*
 * Turns failures into the exceptions of the eZEL family. A thrower picks a message text,
 * ZELFillPlaceholders puts the arguments into it, and eZELError or eZELVariantError carries it
 * out. ZELThrowFromResultCode maps negative result codes to the same throwers, while
 * ZELAppendTrace holds the rule by which script errors collect their trace.
 */
#include "script/runtime/ZELError.h"

#include "script/runtime/ZELVariantDiagnostics.h"

#include <string>

namespace ZEL {

eZEL::~eZEL() = default;

const tZELString& eZEL::GetMessage() const
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const tZELString noName(u"No-named exception");
    return noName;
}

namespace {

constexpr zel_int kTraceLimit = 1500;
constexpr zel_int kReadableLimit = 512;

} // namespace

bool ZELAppendTrace(tZELString& trace, const tZELString& entry)
{
    // The limit is tested before appending, so the last entry may pass it: a trace of 1499 units
    // still takes a 40-unit entry and ends at 1544, and the next call is refused.
    if (trace.GetLen() >= kTraceLimit) return false;
    if (!trace.IsEmpty()) trace += u" <-- ";
    trace += entry;
    return true;
}

bool eZELScriptError::AppendTrace(const tZELString& entry)
{
    return ZELAppendTrace(Trace, entry);
}

tZELString ZELFillPlaceholders(const zel_char* text, const tZELString* args, zel_int count)
{
    std::u16string out;
    for (const zel_char* p = text; p && *p; ++p) {
        // Reading p[1] stays within the text, since *p is not the terminator. With two arguments
        // "%2" gives n = 2 and is replaced, "%3" is copied, and "%12" is the first argument
        // followed by "2".
        const zel_int n = p[1] - u'0';
        if (*p == u'%' && n >= 1 && n <= count && n <= 4) {
            out.append(args[n - 1].c_str(), static_cast<size_t>(args[n - 1].GetLen()));
            ++p;
        } else {
            out += *p;
        }
    }
    return tZELString::Adopt(ZELAllocVariantStringUnits(out.data(), out.size()));
}

tZELString ZELFillPlaceholders(const zel_char* text, const tZELString& p1)
{
    return ZELFillPlaceholders(text, &p1, 1);
}

tZELString ZELFillPlaceholders(const zel_char* text, const tZELString& p1, const tZELString& p2)
{
    const tZELString args[] = {p1, p2};
    return ZELFillPlaceholders(text, args, 2);
}

void ZELThrowError(const tZELString& message)
{
    throw eZELError(message);
}

void ZELThrowError(const zel_char* message)
{
    throw eZELError(message);
}

void ZELThrowVariantError(const tZELString& message)
{
    throw eZELVariantError(message);
}

void ZELThrowVariantError(const zel_char* message)
{
    throw eZELVariantError(message);
}

void ZELThrowNullAccess()
{
    ZELThrowError(ZELNullAccess);
}

void ZELThrowDivideByZero()
{
    ZELThrowVariantError(ZELDivideByZero);
}

void ZELThrowVariantConvertError(const tZELVariant& value, tZELVariantType to)
{
    const tZELString readable = ZELVariantToReadableString(value, kReadableLimit);
    if (to == vtObject)
        ZELThrowVariantError(ZELFillPlaceholders(ZELVariantConvertErrorToObject, readable));
    // Reached only for other types, because the thrower above does not return.
    ZELThrowVariantError(
            ZELFillPlaceholders(ZELVariantConvertError, readable, ZELVariantTypeToTypeString(to)));
}

void ZELThrowVariantConvertError(const tZELVariant& value, tZELVariantType to1, tZELVariantType to2)
{
    tZELString types(ZELVariantTypeToTypeString(to1));
    types += u"/";
    types += ZELVariantTypeToTypeString(to2);
    ZELThrowVariantError(ZELFillPlaceholders(
            ZELVariantConvertError, ZELVariantToReadableString(value, kReadableLimit), types));
}

void ZELThrowFromResultCode(zel_int result, const zel_char* name)
{
    if (result >= 0) return;
    // The cases need no break: every thrower called here is noreturn.
    switch (result) {
    case ZEL_R_MEMBER_NOT_FOUND:
        if (!name) ZELThrowError(ZELMemberNotFoundNoNameGiven);
        ZELThrowError(ZELFillPlaceholders(ZELMemberNotFound, tZELString(name)));
    case ZEL_R_NOT_IMPLEMENTED: ZELThrowError(ZELNotImplemented);
    case ZEL_R_INVALID_PARAM: ZELThrowError(ZELInvalidParam);
    case ZEL_R_BAD_PARAM_COUNT: ZELThrowError(ZELBadParamCount);
    case ZEL_R_INVALID_TYPE: ZELThrowError(ZELInvalidType);
    case ZEL_R_INVALID_OBJECT: ZELThrowError(ZELInvalidObject);
    case ZEL_R_ACCESS_DENIED: ZELThrowError(ZELAccessDenyed);
    case ZEL_R_NATIVE_CLASS_CRASH: ZELThrowError(ZELNativeClassCrash);
    default:
        ZELThrowError(u"Unknown failure : " + ZELInt32ToHex(static_cast<zel_uint32>(result), 8));
    }
}

} // namespace ZEL
