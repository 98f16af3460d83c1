// Tables of calls on script objects, written in a small subset of ZEL so that
// the same files can later run as scripts (with the statement's expectation
// turned into a check):
//
//   === title                 a new scenario, run as by a new engine: its
//                             variables start empty, the globals are those of
//                             a new engine, and every object made in it must
//                             be gone once that engine has shut down
//   var a = [10, 20, 30];     a statement that must not raise ("var" and ";"
//                             are optional)
//   a[-1] => 30               the value, compared by content: arrays item by
//                             item, dictionaries entry by entry, other objects
//                             by identity, reals exactly (any NaN is NaN)
//   a.erase(5) => !ZELRangeError
//                             raises the engine message of that name (its
//                             "%1".."%4" match any text); !"text" raises that
//                             text, !error any engine error, !conv a
//                             conversion error
//   new Array(1) => !BAD_PARAM_COUNT
//                             the outermost member operation answers that
//                             failure code (a ZEL_R_ name without the prefix,
//                             or a number: !-1) instead of raising; a script
//                             sees the code raised as ZELThrowFromResultCode
//                             does
//   @existing a[3] => !MEMBER_NOT_FOUND
//                             driver only: flags (as ZELTestKit.h's ParseFlags
//                             reads them) for the outermost member operation;
//                             the word "discard" calls it with no result
//                             wanted, as a statement whose value is unused
//
// The outermost member operation is that of the whole expression, or of the
// value of an assignment to a variable. A line that starts with a blank
// continues the statement before it; "#" starts a comment line.
//
// Expressions: numbers and strings as ZEL literals, void, null, NaN, Infinity,
// true, false, octets <% 01 02 %>, arrays [a, b], dictionaries
// %["k" => v], variables, member reads a.b and a[i] (an integer index goes to
// the by-index operations, a string to the by-name ones), calls f(x) and
// a.m(x), new C(x), delete a.b, invalidate a, x incontextof y, x === y, x + y,
// x - y, -x, assignments = and +=, and parentheses. A member operation on
// (a incontextof t) reaches a's member with t as this. new a.b(x) is a's
// NewInstance by the name b (a class object makes its own instance whatever
// the name, so a class held by another is named by a variable first).
//
// The globals are those of the engine (Array, Dictionary, Date, Math holding
// RandomGenerator, Exception, RegExp) and these natives, which a script run
// would supply from the test kit:
//   writeText(name, text)     a text storage in memory, read by the engine's
//   readText(name)            text-stream hooks (installed while the table
//                             runs); names starting "fail" cannot be opened,
//                             "badwrite" opens but every write raises
//   lastMode()                the mode text of the last stream opened
//   openStreams()             text streams opened and not yet destructed
//   objects()                 script objects alive now
//   refcount(x)               the reference count of x's object
//   range(n), shuffled(n, seed), repeat(value, n)
//                             arrays of numbers for sorting
//   comparator(kind [, target])
//                             a function recording its calls (members calls
//                             and log): "lt" and "gt" compare as < and >,
//                             "key" compares item 0 of two arrays, "true"
//                             answers true, "random" answers at random;
//                             "clear", "add" (an item 0) and "invalidate" do
//                             that to the target array first and then compare
//                             as "lt" (objects come before nothing); "throw"
//                             raises division by zero and "fail" answers -1
//                             from the call numbered by the target on
//   box(value)                a property object holding a value
//   string(x)                 the string form of a value
//   nest(depth)               depth arrays, each holding the next
//   setTimeZone(tz)           the local time zone from now on ("JST-9")
//   tag                       a function answering "<" + its Array argument's
//                             items joined by "," + ">"; it keeps the this it
//                             was called with as its member "calledWith"
//   none                      a function answering nothing (void)
//   failing                   a function answering ZEL_R_BAD_PARAM_COUNT
//   A, B                      the test objects of ZELTestTables.h

#pragma once

#include <string_view>

namespace ZELTest {

// Runs the table embedded in the test under that name; every failing
// statement is reported as a test failure with its line.
void RunCallTable(std::string_view name);

} // namespace ZELTest
