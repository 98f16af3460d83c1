// How the host raises its errors: a message text (the current text of a
// message holder) formatted with up to two arguments, raised as eZELError.
// Nothing is logged or shown here; the handler that catches the error does
// that.
//
// Formatting reads the text once from left to right: "%%" gives one percent
// sign, "%1" the first argument, "%2" the second (in the two-argument form
// only). An argument is copied as it is, never scanned again, so a "%1" inside
// it stays. Any other percent sign is copied.

#pragma once

#include "script/runtime/ZELString.h"

namespace MOX {

ZEL::tZELString MOXFormatMessage(const zel_char* text, const ZEL::tZELString& p1);
ZEL::tZELString MOXFormatMessage(const zel_char* text, const ZEL::tZELString& p1,
                                 const ZEL::tZELString& p2);

// The text unchanged, not formatted.
[[noreturn]] void MOXThrowExceptionMessage(const zel_char* text);
[[noreturn]] void MOXThrowExceptionMessage(const zel_char* text, const ZEL::tZELString& p1);
// %2 is the number in decimal.
[[noreturn]] void MOXThrowExceptionMessage(const zel_char* text, const ZEL::tZELString& p1,
                                           zel_int number);
[[noreturn]] void MOXThrowExceptionMessage(const zel_char* text, const ZEL::tZELString& p1,
                                           const ZEL::tZELString& p2);

} // namespace MOX
