// The version form: the about text and the important log, which holds the
// environment information, in a modal window.

#pragma once

namespace MOX {

// Shows the version form modally and returns when it is closed.
void MOXShowVersionForm();

} // namespace MOX
