// The stack tracer: while the engine's debug switch is on, a stack of the code
// contexts that are running, from which the script call trace is read at any
// moment (the creation history of tracked objects, the deleting-object
// warning, the host's trace function).
//
// The executor pushes a record for every run of a code context, and one
// marked nested for the protected block of a try statement, which runs as a
// nested execution of the same context. Each record holds a reference to its
// context. The bytecode loop tells the top record where the code starts and
// where it keeps its current-instruction pointer, so the trace shows the
// instruction being run:
//
//   if (ZELStackTracerExists()) ZELStackTracerPushRecord(context, false);
//   ... in the bytecode loop:
//   const zel_int32* code = start;
//   tZELStackTracerCodeScope traced(context->GetCodeArea(), &code);
//   ... after the run, also when an exception leaves it:
//   if (ZELStackTracerExists()) ZELStackTracerPopRecord();
//
// The pointer to the loop's variable is only good while the loop runs, but a
// record stays on the stack until its run has given its frame back, which can
// free objects whose finalizers make new tracked objects and so read the
// trace. So when the loop ends (tZELStackTracerCodeScope's destructor) the
// record keeps the position it had reached and forgets the pointer.
//
// The trace names the running positions from the innermost outwards, joined
// by a delimiter (" <-- " by default). A nested record stands for the frame it
// continues: the records it continues are not listed again. A limit of 0
// gives every entry, n > 0 at most n entries, a negative limit one.
//
// Without a tracer every operation does nothing and the trace is empty.

#pragma once

#include "script/runtime/ZELEngineServices.h"
#include "script/runtime/ZELString.h"

namespace ZEL {

class tZELInterCodeContext;
class tZELStackTracer;

// The one tracer of the process, or null.
extern tZELStackTracer* ZELStackTracerInstance;

inline bool ZELStackTracerExists()
{
    return ZELStackTracerInstance != nullptr;
}

// ZELStackTracerAddRef creates the tracer with one reference, or adds one;
// ZELStackTracerRelease drops a reference, the last one deletes the tracer and
// releases the contexts of any records left on it (both declared in
// ZELEngineServices.h, with ZELStackTracerGetTrace).

// A record for a run of the context (one reference added to it).
void ZELStackTracerPushRecord(tZELInterCodeContext* context, bool nested);
// The top record's code area and the address of the variable in which the
// bytecode loop keeps its current instruction; nothing on an empty stack.
void ZELStackTracerSetCodePosition(const zel_int32* codeBase, const zel_int32* const* codePosition);
// The top record keeps the position its loop has reached and forgets the
// loop's variable (the loop goes on with the code of a call it runs itself).
void ZELStackTracerLeaveCode();
// Removes the top record (pushed by the caller) and releases its context.
void ZELStackTracerPopRecord();

// The records on the stack (0 without a tracer).
[[nodiscard]] zel_int ZELStackTracerGetDepth();

// Gives the top record the loop's code position for the scope's lifetime;
// at its end the record keeps the last position instead of the pointer.
class tZELStackTracerCodeScope
{
public:
    tZELStackTracerCodeScope(const zel_int32* codeBase, const zel_int32* const* codePosition);
    ~tZELStackTracerCodeScope();
    tZELStackTracerCodeScope(const tZELStackTracerCodeScope&) = delete;
    tZELStackTracerCodeScope& operator=(const tZELStackTracerCodeScope&) = delete;

private:
    const zel_int32* const* CodePosition;
    zel_int Depth; // the record given the position, -1 for none
};

} // namespace ZEL
