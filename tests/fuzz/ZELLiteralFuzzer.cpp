// libFuzzer target: the readers of number and string literals, which also
// convert every text a script turns into a number, and the text forms they
// read back. Beyond never failing, a value's expression form and a string's
// escaped form must read back to the same value: reals bit for bit, strings
// code unit for code unit.
//
// Input: the text as UTF-8 (U+FFFF marks and surrogates pass as units).

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/runtime/ZELError.h"
#include "script/runtime/ZELLiteralParse.h"
#include "script/runtime/ZELNumberText.h"
#include "script/runtime/ZELVariantDiagnostics.h"

#include <cmath>
#include <cstring>

using namespace ZEL;

namespace {

bool SameValue(const tZELVariant& a, const tZELVariant& b)
{
    if (a.Type() != b.Type()) return false;
    if (a.Type() == vtInteger) return a.AsInteger() == b.AsInteger();
    if (a.Type() != vtReal) return false;
    const zel_real x = a.AsReal(), y = b.AsReal();
    if (std::isnan(x)) return std::isnan(y);
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// A number's expression form reads back as the same number.
void CheckNumberText(const tZELVariant& value)
{
    const tZELString text = ZELVariantToExpressionString(value);
    const zel_char* p = text.c_str();
    tZELVariant back;
    if (!ZELParseNumber(back, &p) || !SameValue(value, back))
        ZELFuzz::Fail("a number's expression form reads back as another value");
}

bool SameText(const tZELString& a, const tZELString& b)
{
    return a.GetLen() == b.GetLen() &&
           std::char_traits<zel_char>::compare(a.c_str(), b.c_str(),
                                               static_cast<size_t>(a.GetLen())) == 0;
}

// A string's escaped form, quoted, is a literal of the same string, and
// UnescapeC undoes EscapeC.
void CheckStringText(const tZELString& s)
{
    tZELString escaped;
    s.EscapeC(escaped);
    const tZELString literal = u"\"" + escaped + u"\"";
    const zel_char* p = literal.c_str();
    tZELVariant back;
    if (!ZELParseString(back, &p) || *p || !SameText(s, tZELString(back)))
        ZELFuzz::Fail("a string's escaped form reads back as another string");
    tZELString unescaped;
    escaped.UnescapeC(unescaped);
    if (!SameText(s, unescaped)) ZELFuzz::Fail("UnescapeC does not undo EscapeC");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string units = ZELFuzz::FromUtf8(ZELFuzz::Bytes(data, size));
    if (units.empty()) return 0;
    const tZELString text(units.c_str());

    tZELVariant number;
    const zel_char* p = text.c_str();
    if (ZELParseNumber(number, &p)) CheckNumberText(number);
    (void)ZELStringToInteger(text.c_str());
    (void)ZELStringToReal(text.c_str());
    CheckNumberText(tZELVariant(ZELStringToReal(text.c_str())));

    // A literal from its opening quote, or a body up to a closing '"' (a
    // text without one would only end in the error of an unended literal).
    const bool quoted = units[0] == u'"' || units[0] == u'\'';
    for (const bool embeddable : {false, true}) {
        if (quoted ? embeddable : units.find(u'"') == units.npos) continue;
        try {
            tZELVariant value;
            p = text.c_str();
            if (quoted) {
                if (ZELParseString(value, &p)) CheckStringText(tZELString(value));
            } else {
                (void)ZELReadStringBody(value, &p, u'"', embeddable);
                CheckStringText(tZELString(value));
            }
        } catch (const eZEL&) {
            // An unended literal is an error, not a value.
        }
    }
    CheckStringText(text);
    return 0;
}
