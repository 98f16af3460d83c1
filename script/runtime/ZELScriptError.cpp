// The errors that carry a script block: the block holder of eZELScriptError,
// the throwers at source positions and their console report, and the script
// Exception object made from an error.

#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELScriptBlock.h"

namespace ZEL {

eZELScriptError::tScriptBlockHolder::tScriptBlockHolder(tZELScriptBlock* block) : Block(block)
{
    // Each holder keeps one reference of its own, so the block stays alive while the error travels
    // up the stack, even when other holders let go. A null block is allowed and counts nothing.
    if (Block) Block->AddRef();
}

// Copying an error copies its holder; going through the pointer constructor gives the copy its own
// reference, so that two destructors do not release the same one.
eZELScriptError::tScriptBlockHolder::tScriptBlockHolder(const tScriptBlockHolder& other)
    : tScriptBlockHolder(other.Block)
{}

eZELScriptError::tScriptBlockHolder::~tScriptBlockHolder()
{
    if (Block) Block->Release();
}

void ZELOutputErrorToConsole(const tZELString& message, tZELScriptBlock* block, zel_int position)
{
    // The block supplies both the console, through its owner, and the line text, so without one
    // there is nothing to write to. The throwers may therefore pass a null block.
    if (!ZELEngineConfig.Debug || !block) return;
    block->GetOwner()->WriteToConsole(
            (message + u" at " + block->GetLineDescription(position)).c_str());
}

void ZELThrowScriptError(const tZELString& message, tZELScriptBlock* block, zel_int position)
{
    // The report has to come before the throw, which leaves the function. A handler that later
    // swallows the error does not take the console line back.
    ZELOutputErrorToConsole(message, block, position);
    throw eZELScriptError(message, block, position);
}

void ZELThrowScriptError(const zel_char* message, tZELScriptBlock* block, zel_int position)
{
    ZELThrowScriptError(tZELString(message), block, position);
}

void ZELThrowCompileError(const zel_char* message, tZELScriptBlock* block, zel_int position)
{
    const tZELString text(message);
    ZELOutputErrorToConsole(text, block, position);
    throw eZELCompileError(text, block, position);
}

void ZELCreateExceptionObject(tZEL* engine, tZELVariant* result, const tZELVariant* message,
                              const tZELVariant* trace)
{
    // Without a place for the result nothing is looked up or constructed, so no error is raised
    // either, even for a null engine.
    if (!result) return;
    static const tZELString exceptionName(u"Exception");
    static const tZELString traceName(u"trace");

    iZELDispatch2* global = engine ? engine->GetGlobalNoAddRef() : nullptr;
    if (!global) ZELThrowError(ZELExceptionNotFound);
    tZELVariant cls;
    if (global->GetMember(0, exceptionName.c_str(), exceptionName.GetHint(), &cls, global) < 0)
        ZELThrowError(ZELExceptionNotFound);
    if (cls.Type() != vtObject) ZELThrowVariantConvertError(cls, vtObject);
    const tZELVariantClosure& closure = cls.AsObjectClosureNoAddRef();
    if (!closure.Object) ZELThrowNullAccess();

    iZELDispatch2* instance = nullptr;
    // NewInstance takes pointers to changeable variants, so the constant message is copied; a null
    // message is passed as a default variant.
    tZELVariant messageValue = message ? *message : tZELVariant();
    tZELVariant* params[] = {&messageValue};
    if (closure.Object->NewInstance(0, nullptr, nullptr, &instance, 1, params,
                                    closure.ObjThis ? closure.ObjThis : closure.Object) < 0 ||
        !instance)
        ZELThrowError(ZELExceptionNotFound);
    // The variant now holds the instance, so the creation reference can go at once, and a throw
    // while the trace is set still frees the object.
    const tZELVariant object(instance, instance);
    instance->Release();
    // The result is written only after this step: a failed trace assignment throws and leaves the
    // caller's variant as it was.
    if (trace)
        ZELThrowFromResultCode(instance->SetMember(ZEL_F_CREATE, traceName.c_str(),
                                                   traceName.GetHint(), trace, instance),
                               traceName.c_str());
    *result = object;
}

} // namespace ZEL
