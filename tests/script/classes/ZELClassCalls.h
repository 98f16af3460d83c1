// A runner of call tables: files of statements in a small subset of the
// script language, each with what it must give, run against script classes
// through the object interface. The rows are written so that each maps onto
// one script statement, and the same files can be run as scripts once the
// engine runs them.
//
// One statement a line; fields are separated by blanks ("text" in double
// quotes may hold blanks; "\u{XXXX}" is one UTF-16 code unit in it):
//
//   scope                     fresh globals (a new engine's classes) and names
//   zone TZ                   the local time zone from now on ("JST-9")
//   [NAME =] [discard] EXPR [=> EXPECT]
//                             runs EXPR (with no result wanted after
//                             "discard"), stores its value under NAME, and
//                             checks what it gives; without "=>" it must
//                             succeed
//
// EXPR is one of
//   new PATH ARG...           `new PATH(ARG, ...)`
//   PATH( ARG... ) [@NAME]    a call; the "(" is part of the path field and
//                             ")" a field of its own
//   PATH [@NAME]              a property read
//   set PATH VALUE [@NAME]    a property write `PATH = VALUE`
// where PATH is a name followed by ".member" parts ("re.test",
// "Math.RandomGenerator") and "@NAME" calls with that object as this. The
// globals are RegExp, Date and Math (holding RandomGenerator), and the
// functions made for replacement tests:
//   tag      answers "<" + its Array argument's elements joined by "," + ">"
//            and keeps the this it was called with as its member "calledWith"
//   none     answers nothing (void)
//   failing  answers the failure code BAD_PARAM_COUNT
// An ARG or VALUE is a name, NAME@NAME2 (the object of the first with the
// second as this), or a value of the table notation (ZELTestTables.h).
//
// EXPECT is one of
//   a value, or a name       the result (a name: the same object)
//   [ VALUE... ]             an Array with exactly these elements
//   OK                       success, the result not looked at
//   !CODE                    the result code (BAD_PARAM_COUNT, -1 ...)
//   !ZELMessageName          an error whose text is that message's
//   !error                   any engine error;  !conv  a conversion error

#pragma once

#include <string_view>

namespace ZELTest {

// Runs the embedded table file; every mismatch is a test failure naming its
// line. Array and Dictionary results are read through the object interface,
// so any container that answers by index works.
void RunClassCallTable(std::string_view name);

} // namespace ZELTest
