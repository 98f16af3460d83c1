// What the runtime needs of the layers above it. The virtual machine
// (script/vm) keeps the supply of register frames and the stack tracer and
// runs code contexts; the compiler (script/compiler) keeps the table of
// reserved words and turns a script block's text into code contexts. The
// runtime never includes their headers: it reaches them only through the
// functions declared here and the script block's members that they define
// (ZELScriptBlock.h), as it reaches the built-in classes only through their
// factory table (ZELBuiltinClasses.h). Those layers include this header where
// they define the functions, so that one declaration serves both sides.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

// ----- defined by the virtual machine

// The one supply of register frames (ZELVariantArrayStack.h): made by the
// first reference, freed by the last. The engine holds one for its life.
void ZELVariantArrayStackAddRef();
void ZELVariantArrayStackRelease();
// Frees the supply's unused blocks when it exists.
void ZELVariantArrayStackCompact();

// The stack tracer (ZELStackTracer.h), which exists while the engine's debug
// switch is on: created by the first reference, deleted by the last.
void ZELStackTracerAddRef();
void ZELStackTracerRelease();
// The trace text of the running code; a null delimiter means " <-- ". Empty
// without a tracer.
[[nodiscard]] tZELString ZELStackTracerGetTrace(zel_int limit, const zel_char* delimiter = nullptr);

// ----- defined by the compiler

// The table of reserved words (ZELReservedWords.h): created by the first
// reference, released by the last. The engine holds one for its life.
void ZELReservedWordsAddRef();
void ZELReservedWordsRelease();

} // namespace ZEL
