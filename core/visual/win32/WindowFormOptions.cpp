// The window forms' process-wide options ("-wheel", "-joypad",
// "-controlime"), read from the command line once.

#include "core/visual/win32/WindowFormUnit.h"

#include "core/base/MOXOptions.h"

#include <utility>

namespace MOX {

using ZEL::tZELString;

namespace {

// The options together with the flag that they were read, so that both are swapped as one.
tMOXWindowOptionsState gOptions;

} // namespace

void MOXInitWindowOptions()
{
    if (gOptions.Read) return;
    gOptions.Read = true;
    tMOXWindowOptions& options = gOptions.Options;
    options = tMOXWindowOptions();
    tZELString value;
    // An option that is absent keeps its default, while a given but unknown value sets 0.
    if (MOXGetCommandLine(tMOXOption::Wheel, &value))
        options.WheelMode = value == u"dinput" ? 1 : value == u"message" ? 2 : 0;
    if (MOXGetCommandLine(tMOXOption::JoyPad, &value)) options.PadMode = value == u"dinput" ? 1 : 0;
    if (MOXGetCommandLine(tMOXOption::ControlIME, &value) && value == u"no")
        options.ControlIme = false;
}

// Does not read the command line itself, so MOXInitWindowOptions must have run for its values to
// count.
const tMOXWindowOptions& MOXGetWindowOptions()
{
    return gOptions.Options;
}

tMOXWindowOptionsState MOXExchangeOverrides(tMOXWindowOptionsState state)
{
    // A state whose Read is false makes the next MOXInitWindowOptions read again.
    return std::exchange(gOptions, std::move(state));
}

void MOXGetOverrides(tMOXWindowOptionsState& record)
{
    record = gOptions;
}

} // namespace MOX
