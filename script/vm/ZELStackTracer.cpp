/*
 * Keeps one process-wide stack of the code contexts being run and turns it into a text trace. A
 * run pushes a record, the bytecode loop lends it the address of its instruction pointer, and the
 * record is popped when the run is over. While the loop is active the position is read live
 * through that address; afterwards a saved number takes its place. Each record owns a reference to
 * its context, and contexts are released only after their record is off the stack.
 */
#include "script/vm/ZELStackTracer.h"

#include "script/vm/ZELInterCodeContext.h"

#include <cassert>
#include <vector>

namespace ZEL {

struct tZELStackRecord
{
    tZELInterCodeContext* Context = nullptr;
    const zel_int32* CodeBase = nullptr;
    // The running loop's current-instruction variable; null once the loop has
    // ended (then LastPosition holds where it was).
    const zel_int32* const* CodePosition = nullptr;
    zel_int LastPosition = 0;
    bool Nested = false;

    // The word index of the running (or last run) instruction.
    zel_int GetPosition() const
    {
        // Without a loop variable the saved position counts. Otherwise the distance from the code
        // base is the index in words: a pointer 7 words past it gives 7, and a null instruction
        // pointer gives 0.
        if (!CodeBase || !CodePosition) return LastPosition;
        const zel_int32* at = *CodePosition;
        return at ? static_cast<zel_int>(at - CodeBase) : 0;
    }
};

class tZELStackTracer
{
public:
    // Starts at 1 for the caller whose ZELStackTracerAddRef created the tracer.
    zel_int RefCount = 1;
    std::vector<tZELStackRecord> Records;
};

tZELStackTracer* ZELStackTracerInstance = nullptr;

void ZELStackTracerAddRef()
{
    if (ZELStackTracerInstance)
        ++ZELStackTracerInstance->RefCount;
    else
        ZELStackTracerInstance = new tZELStackTracer;
}

void ZELStackTracerRelease()
{
    tZELStackTracer* tracer = ZELStackTracerInstance;
    if (!tracer || --tracer->RefCount > 0) return;
    // Detached first: releasing a context can run code that asks for a trace.
    ZELStackTracerInstance = nullptr;
    // The records move to a local list, so a tracer created during the releases starts empty and
    // cannot disturb this loop. Contexts go from the top of the stack down.
    std::vector<tZELStackRecord> records;
    records.swap(tracer->Records);
    delete tracer;
    while (!records.empty()) {
        tZELInterCodeContext* context = records.back().Context;
        records.pop_back();
        context->Release();
    }
}

void ZELStackTracerPushRecord(tZELInterCodeContext* context, bool nested)
{
    if (!ZELStackTracerInstance) return;
    tZELStackRecord record;
    record.Context = context;
    record.Nested = nested;
    ZELStackTracerInstance->Records.push_back(record);
    // Added after the push, so a push that throws leaves no extra reference behind.
    context->AddRef();
}

void ZELStackTracerSetCodePosition(const zel_int32* codeBase, const zel_int32* const* codePosition)
{
    if (!ZELStackTracerInstance || ZELStackTracerInstance->Records.empty()) return;
    tZELStackRecord& top = ZELStackTracerInstance->Records.back();
    top.CodeBase = codeBase;
    top.CodePosition = codePosition;
    // A record can be given code more than once, so the position left by an earlier loop is reset.
    top.LastPosition = 0;
}

void ZELStackTracerLeaveCode()
{
    if (!ZELStackTracerInstance || ZELStackTracerInstance->Records.empty()) return;
    tZELStackRecord& top = ZELStackTracerInstance->Records.back();
    // The position must be saved before the pointer is cleared, since GetPosition reads through
    // it.
    top.LastPosition = top.GetPosition();
    top.CodePosition = nullptr;
}

void ZELStackTracerPopRecord()
{
    if (!ZELStackTracerInstance) return;
    std::vector<tZELStackRecord>& records = ZELStackTracerInstance->Records;
    assert(!records.empty() && "popping a record that was never pushed");
    if (records.empty()) return;
    // Off the stack before the release, which may run code that reads it.
    tZELInterCodeContext* context = records.back().Context;
    records.pop_back();
    context->Release();
}

zel_int ZELStackTracerGetDepth()
{
    return ZELStackTracerInstance ? static_cast<zel_int>(ZELStackTracerInstance->Records.size())
                                  : 0;
}

tZELString ZELStackTracerGetTrace(zel_int limit, const zel_char* delimiter)
{
    tZELString trace;
    if (!ZELStackTracerInstance) return trace;
    if (!delimiter) delimiter = u" <-- ";
    const std::vector<tZELStackRecord>& records = ZELStackTracerInstance->Records;
    for (zel_int i = static_cast<zel_int>(records.size()) - 1; i >= 0; --i) {
        const tZELStackRecord& record = records[static_cast<size_t>(i)];
        // The delimiter is added only once the trace has text, so it never begins with one.
        if (!trace.IsEmpty()) trace += delimiter;
        const tZELString description = record.Context->GetPositionDescription(record.GetPosition());
        if (!description.IsEmpty()) trace += description;
        // A nested run continues the frame below it: skip down to that frame,
        // which the loop's step then passes over.
        if (record.Nested)
            while (i >= 0 && records[static_cast<size_t>(i)].Nested)
                --i;
        // A limit of 2 falls to 1 and then 0, stopping after two entries; a negative one stops
        // after the first, and 0 never stops the loop.
        if (limit != 0 && --limit <= 0) break;
    }
    return trace;
}

tZELStackTracerCodeScope::tZELStackTracerCodeScope(const zel_int32* codeBase,
                                                   const zel_int32* const* codePosition)
    : CodePosition(codePosition), Depth(ZELStackTracerGetDepth() - 1)
{
    ZELStackTracerSetCodePosition(codeBase, codePosition);
}

tZELStackTracerCodeScope::~tZELStackTracerCodeScope()
{
    // The record is found by index, not by a stored pointer, because pushes can move the vector's
    // contents. The stack may also have become shorter since, or the tracer gone.
    if (Depth < 0 || Depth >= ZELStackTracerGetDepth()) return;
    tZELStackRecord& record = ZELStackTracerInstance->Records[static_cast<size_t>(Depth)];
    // Another address here means the record was handed to a different loop or has already left its
    // code, so its position is not this scope's to change.
    if (record.CodePosition != CodePosition) return;
    record.LastPosition = record.GetPosition();
    record.CodePosition = nullptr;
}

} // namespace ZEL
