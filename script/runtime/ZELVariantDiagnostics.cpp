/*
 * Turns a value into text in two forms, one for people and one that is script source. Both switch
 * on the type tag and share the helpers that quote strings and list octet bytes. String, octet and
 * object payloads are borrowed without a reference, while strings newly made for the text are
 * adopted. Only the readable form is cut to a length.
 */
#include "script/runtime/ZELVariantDiagnostics.h"

#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELVariantOctet.h"

namespace ZEL {

namespace {

tZELString Quoted(const tZELString& text)
{
    tZELString escaped;
    text.EscapeC(escaped);
    return u"\"" + escaped + u"\"";
}

tZELString OctetText(const tZELVariant& value)
{
    // The empty octet lists as a null string, so it comes out as "<%  %>" with two blanks.
    return u"<% " + tZELString::Adopt(ZELOctetToListString(value.AsOctetNoAddRef())) + u" %>";
}

} // namespace

const zel_char* ZELVariantTypeToTypeString(tZELVariantType type)
{
    switch (type) {
    case vtVoid: return u"void";
    case vtObject: return u"object";
    case vtString: return u"string";
    case vtOctet: return u"octet";
    case vtInteger: return u"int";
    case vtReal: return u"real";
    }
    return u"unknown";
}

tZELString ZELVariantToReadableString(const tZELVariant& value, zel_int maxLength)
{
    tZELString s;
    switch (value.Type()) {
    case vtVoid: s = u"(void)"; break;
    case vtInteger: s = u"(int)" + tZELString(value); break;
    case vtReal: s = u"(real)" + tZELString(value); break;
    case vtString: s = u"(string)" + Quoted(tZELString(value.AsStringNoAddRef())); break;
    case vtOctet: s = u"(octet)" + OctetText(value); break;
    case vtObject:
        s = u"(object)" + tZELString::Adopt(ZELObjectToString(value.AsObjectClosureNoAddRef()));
        break;
    }
    // The type prefix counts toward the length: with maxLength 12, (string)"abcdef" becomes
    // (string)"... and loses its closing quote.
    ZELTruncateString(s, maxLength);
    return s;
}

tZELString ZELVariantToExpressionString(const tZELVariant& value)
{
    switch (value.Type()) {
    case vtVoid: return u"void";
    case vtString: return Quoted(tZELString(value.AsStringNoAddRef()));
    case vtOctet: return OctetText(value);
    case vtInteger: return tZELString(value);
    case vtReal: {
        const zel_real r = value.AsReal();
        return tZELString::Adopt(ZELRealToHexString(r)) + u" /* " +
               tZELString::Adopt(ZELRealToString(r)) + u" */";
    }
    case vtObject: break;
    }
    return tZELString();
}

void ZELTruncateString(tZELString& s, zel_int maxLength)
{
    if (s.GetLen() <= maxLength) return;
    if (maxLength <= 0) {
        s.Clear();
        return;
    }
    tZELString cut = tZELString::Adopt(ZELAllocVariantStringUnits(s.c_str(), maxLength));
    // Limits of 1 and 2 have no room for the dots; the first index would be negative.
    if (maxLength >= 3) {
        zel_char* p = cut.Independ();
        p[maxLength - 3] = p[maxLength - 2] = p[maxLength - 1] = u'.';
    }
    s = cut;
}

} // namespace ZEL
