/*
 * Turns message texts into finished strings and raises them as eZELError. The public overloads
 * differ in how many arguments they take and pass those on to one scanner, Format, so the
 * placeholder rules live in a single place. The throwing forms build the whole message first and
 * then throw, and keep no state between calls.
 */
#include "core/msg/MOXThrowers.h"

#include "script/runtime/ZELError.h"

#include <string>

namespace MOX {

using ZEL::tZELString;

namespace {

// Builds the result in one pass. With the arguments "a" and "b", the text "%1/%2 100%%" gives "a/b
// 100%". A null text ends the loop at once and gives an empty string.
tZELString Format(const zel_char* text, const tZELString* args, int count)
{
    std::u16string out;
    for (const zel_char* p = text; p && *p; ++p) {
        if (*p == u'%') {
            // Looking at p[1] stays within the text even for a percent sign at the very end, where
            // it reads the terminating zero. The doubled sign is tested first and both characters
            // are consumed, so "%%1" gives "%1" and not a percent sign followed by the argument.
            if (p[1] == u'%') {
                out += u'%';
                ++p;
                continue;
            }
            // One character is the whole index: "%12" is the first argument followed by "2". A
            // letter, "0" or the terminator gives a number outside 1 to count, and so does "%2"
            // when count is 1; then the percent sign is copied below and the next character is
            // read as ordinary text.
            const int n = p[1] - u'0';
            if (n >= 1 && n <= count) {
                out.append(args[n - 1].c_str(), static_cast<size_t>(args[n - 1].GetLen()));
                ++p;
                continue;
            }
        }
        out += *p;
    }
    return tZELString(out.c_str(), static_cast<int>(out.size()));
}

} // namespace

tZELString MOXFormatMessage(const zel_char* text, const tZELString& p1)
{
    return Format(text, &p1, 1);
}

tZELString MOXFormatMessage(const zel_char* text, const tZELString& p1, const tZELString& p2)
{
    // Format indexes its arguments as an array, so the two separate references are copied into one
    // here; the one-argument form can simply pass the address of its parameter.
    const tZELString args[] = {p1, p2};
    return Format(text, args, 2);
}

void MOXThrowExceptionMessage(const zel_char* text)
{
    // The text skips Format, so a "%%" in it stays doubled and a "%1" stays visible. Messages with
    // placeholders need one of the other overloads.
    throw ZEL::eZELError(tZELString(text));
}

void MOXThrowExceptionMessage(const zel_char* text, const tZELString& p1)
{
    throw ZEL::eZELError(MOXFormatMessage(text, p1));
}

void MOXThrowExceptionMessage(const zel_char* text, const tZELString& p1, zel_int number)
{
    throw ZEL::eZELError(MOXFormatMessage(text, p1, tZELString(number)));
}

void MOXThrowExceptionMessage(const zel_char* text, const tZELString& p1, const tZELString& p2)
{
    throw ZEL::eZELError(MOXFormatMessage(text, p1, p2));
}

} // namespace MOX
