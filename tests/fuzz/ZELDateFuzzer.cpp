// libFuzzer target: the date-text parser of Date. Any text must end in a
// moment or in one of the parser's errors.
//
// Input: the text as UTF-8.

#include "tests/fuzz/ZELFuzzSupport.h"

#include "script/classes/ZELDateParser.h"

using namespace ZEL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string text = ZELFuzz::FromUtf8(ZELFuzz::Bytes(data, size));
    const tZELDateParser parser(text);
    zel_int32 seconds = 0;
    const tZELDateError error = ZELParseDateText(text, seconds);
    // The moment in seconds only adds the failure of one beyond 32 bits.
    if (error != parser.GetError() && (parser.GetError() != tZELDateError::None ||
                                       error != tZELDateError::InvalidValueForTimestamp))
        ZELFuzz::Fail("the date parser answers the same text in two ways");
    return 0;
}
