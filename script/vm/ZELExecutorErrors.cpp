// Failures in the executor. A failure that leaves an instruction either is a
// script error already (a thrown value, or an error converted by a run
// nearer the failure), to which each run it passes adds its position to the
// trace, or it is an engine error or a native exception, which the innermost
// run converts into a script error after writing the exception dump of its
// code and registers to the console. A try block runs its body as a nested
// run on the same frame and turns what escapes it into a script value.
//
// Native failures that are not exceptions of the engine or of the standard
// library (a processor fault, say) are never converted or caught here: a
// script must not be able to swallow them and run on.

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELScopeGuard.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELVariantDiagnostics.h"
#include "script/vm/ZELExecutor.h"
#include "script/vm/ZELStackTracer.h"

#include <exception>

namespace ZEL {

namespace {

using A = tZELRegisterAccess;

tZEL* EngineOf(tZELScriptBlock* block)
{
    return block ? block->GetOwner() : nullptr;
}

} // namespace

void ZELThrowScriptError(const tZELString& message, tZELInterCodeContext* context,
                         zel_int codePosition)
{
    tZELScriptBlock* block = context->GetBlock();
    const zel_int position = context->GetSourcePosOfCode(codePosition);
    ZELOutputErrorToConsole(message, block, position);
    throw eZELScriptError(message, block, position);
}

void ZELThrowScriptException(const tZELString& message, tZELInterCodeContext* context,
                             zel_int codePosition, const tZELVariant& value)
{
    tZELScriptBlock* block = context->GetBlock();
    const zel_int position = context->GetSourcePosOfCode(codePosition);
    ZELOutputErrorToConsole(message, block, position);
    throw eZELScriptException(message, block, position, value);
}

void tZELInterCodeContext::RethrowFromRun(zel_int position, const tZELVariant* base)
{
    // The converted error carries this run's trace entry like every other
    // script error that leaves a run.
    auto convert = [&](const tZELString& message) {
        ReportFailure(message, position, base);
        eZELScriptError error(message, Block, GetSourcePosOfCode(position));
        error.AppendTrace(this, position);
        throw error;
    };
    try {
        throw;
    } catch (const eZELSilent&) {
        throw;
    } catch (eZELScriptError& e) {
        e.AppendTrace(this, position);
        throw;
    } catch (const eZEL& e) {
        convert(e.GetMessage());
    } catch (const std::exception& e) {
        convert(tZELString(e.what()));
    } catch (const zel_char* text) {
        convert(tZELString(text));
    } catch (const zel_nchar* text) {
        convert(tZELString(text));
    }
    // Any other failure passes through unchanged.
    throw;
}

void tZELInterCodeContext::ReportFailure(const tZELString& message, zel_int position,
                                         const tZELVariant* base) const
{
    DumpOnException(position, base);
    ZELOutputErrorToConsole(message, Block, GetSourcePosOfCode(position));
}

zel_int tZELInterCodeContext::RunTryBody(tZELVariant* base, zel_int start,
                                         zel_int exceptionRegister, zel_int catchPosition,
                                         tZELVariant* result, zel_int numparams,
                                         tZELVariant** params)
{
    tZELVariant* target = exceptionRegister == 0 ? nullptr : ZELRegister(base, exceptionRegister);
    tZEL* engine = EngineOf(Block);
    // What ends inside the body's loop comes back without an exception; it
    // reaches the exception register after the body's stack record is gone,
    // as a caught exception does.
    tZELCaught caught;
    zel_int next;
    try {
        const bool pushed = ZELStackTracerExists();
        if (pushed) ZELStackTracerPushRecord(this, true);
        const tZELScopeGuard record([pushed] {
            if (pushed) ZELStackTracerPopRecord();
        });
        next = ZELStackTracerExists()
                       ? RunLoop<true>(base, start, result, numparams, params, &caught)
                       : RunLoop<false>(base, start, result, numparams, params, &caught);
    } catch (const eZELSilent&) {
        throw;
    } catch (const eZELScriptException& e) {
        if (target) *target = e.GetValue();
        return catchPosition;
    } catch (const eZELScriptError& e) {
        if (target) {
            const tZELVariant message(e.GetMessage());
            const tZELVariant trace(e.GetTrace());
            ZELCreateExceptionObject(engine, target, &message, &trace);
        }
        return catchPosition;
    } catch (const eZEL& e) {
        if (target) {
            const tZELVariant message(e.GetMessage());
            ZELCreateExceptionObject(engine, target, &message, nullptr);
        }
        return catchPosition;
    } catch (const std::exception& e) {
        if (target) {
            const tZELVariant message(tZELString(e.what()));
            ZELCreateExceptionObject(engine, target, &message, nullptr);
        }
        return catchPosition;
    }
    if (next != ZEL_RUN_THROWN) return next;
    if (target) {
        if (caught.IsError) {
            const tZELVariant message(caught.Message);
            const tZELVariant trace(caught.Trace);
            ZELCreateExceptionObject(engine, target, &message, &trace);
        } else {
            *target = caught.Value;
        }
    }
    return catchPosition;
}

void tZELInterCodeContext::ThrowScriptValue(const tZELVariant& value, zel_int position)
{
    const tZELString message = ReportScriptValue(value, position);
    throw eZELScriptException(message, Block, GetSourcePosOfCode(position), value);
}

tZELString tZELInterCodeContext::ReportScriptValue(const tZELVariant& value, zel_int position)
{
    static const tZELString messageName(u"message");
    tZELString message;
    if (A::TypeOf(value) == vtObject && A::Object(value)) {
        iZELDispatch2* object = A::Object(value);
        iZELDispatch2* context = A::Context(value) ? A::Context(value) : object;
        tZELVariant text;
        try {
            if (object->GetMember(0, messageName.c_str(), messageName.GetHint(), &text, context) >=
                0)
                message = tZELString(u"script exception : ") + tZELString(text);
        } catch (const eZEL&) {
            // A message that cannot be read is no message.
            message = tZELString();
        }
    }
    static const tZELString plain(u"script exception");
    if (message.IsEmpty()) message = plain;
    if (ZELEngineConfig.Debug)
        ZELOutputErrorToConsole(message, Block, GetSourcePosOfCode(position));
    return message;
}

void tZELInterCodeContext::DumpOnException(zel_int position, const tZELVariant* base) const
{
    tZEL* engine = EngineOf(Block);
    if (!engine || !engine->GetConsoleOutput()) return;
    try {
        const tZELString header = tZELString(u"==== An exception occured at ") +
                                  GetPositionDescription(position) + u", VM ip = " +
                                  tZELString(position) + u" ====";
        const zel_int width = header.GetLen();
        engine->WriteToConsole(header.c_str());
        engine->WriteToConsole(u"-- Disassembled VM code --");
        DisassembleLineUpTo(position);
        engine->WriteToConsole(u"-- Register dump --");
        tZELString line;
        for (zel_int reg = -(LocalVariableCount + ReservedRegisterCount); reg <= HighestRegister;
             ++reg) {
            const tZELString entry = tZELString(u"%") + tZELString(reg) + u"=" +
                                     ZELVariantToReadableString(base[reg], 512);
            if (line.GetLen() + entry.GetLen() + 2 > width) {
                engine->WriteToConsole(line.IsEmpty() ? u"" : line.c_str());
                line = entry;
            } else {
                if (!line.IsEmpty()) line += u"  ";
                line += entry;
            }
        }
        if (!line.IsEmpty()) engine->WriteToConsole(line.c_str());
        engine->WriteSeparatorToConsole(u"-", width);
    } catch (const eZEL&) {
        // The dump never takes the place of the failure it reports.
    } catch (const std::exception&) {
    }
}

} // namespace ZEL
