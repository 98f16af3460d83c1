// Native stacks of their own for calls from native code back into script
// code. Calls between scripts run in the executor's loop and take no native
// stack, but a native frame between two runs (a sort calling its comparator,
// a replace calling its callback, a getter reached from native code) nests a
// run of the executor in the native stack. When such nesting has used the
// stack budget of the stack it runs on, the next run moves to a stack of its
// own of ZELNativeStackBytes, so that the depth of these recursions is
// limited by the count of script frames, as that of plain calls is. The
// stacks nest strictly: a run on a stack of its own ends before the code that
// started it goes on.

#pragma once

#include <cstddef>

namespace ZEL {

// The size of each stack of its own: the budget of the executor plus the
// room that native code past the last check may take, like a program's main
// thread.
inline constexpr std::size_t ZELNativeStackBytes = std::size_t{1} << 20;

// Runs body(data) on a stack of its own and answers true, or answers false
// without running it when no such stack can be had. An exception of body
// goes on from the caller of this function.
[[nodiscard]] bool ZELRunOnStackOfItsOwn(void (*body)(void*), void* data);

} // namespace ZEL
