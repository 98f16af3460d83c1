// The fixed security text. Packagers change its digits in the program file
// itself, so the text must be read from there at run time: it lives in a unit
// of its own and is reached through a volatile pointer, so that no compiler
// folds its digits into the code that reads them.

#include "core/base/MOXOptions.h"

namespace MOX {

extern const char MOXSystemSecurityOptions[];
const char MOXSystemSecurityOptions[] =
        "-- MOXSystemSecurityOptions disablemsgmap(1):forcedataxp3(1):acceptfilenameargument(0) --";

namespace {

const char* volatile gSecurityText = MOXSystemSecurityOptions;

} // namespace

const char* MOXGetSystemSecurityOptions()
{
    return gSecurityText;
}

} // namespace MOX
