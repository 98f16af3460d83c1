// tZELScriptBlock: one script text on its way through the engine. It keeps the
// text and its line tables (for error positions, traces and dumps), runs the
// lexical analyzer and the parser over it, holds the stack of code contexts
// while they are being compiled, runs the top-level code, and records the
// first compile error.
//
// Positions are code-unit offsets into the text; lines are counted from 0 and
// reported with the block's line offset added (a script named with an offset
// is a part of a larger file). A line ends at CR, LF or CR LF; a text ending
// with a line break has no empty last line.
//
// After the run the block lives as long as anything compiled from it: every
// code context other than the top-level one holds a reference to its block
// (functions and classes keep their source and line tables for error
// reports), the script cache holds the blocks of cached expressions, and a
// script error holds its block. The block holds its engine.
//
// Compiling: Parse runs one compilation (tZELCompilation, script/compiler),
// which holds the lexer, the builders of the contexts being written and the
// compile errors for as long as it runs, and names itself to the block
// meanwhile (GetCompilation). What it leaves in the block is the result: the
// code contexts, which enter the block's list when they are made
// (AddContext) and leave it when they are finalized (RemoveContext), the
// top-level context among them.
//
// The block belongs to the runtime, which never includes the layers above
// it: Parse is defined by the compiler (script/compiler), the members that
// hold, run or show the code contexts (the top-level context, ExecuteTopLevel,
// the sizes, Dump and the detaching of contexts) by the virtual machine
// (script/vm).

#pragma once

#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"

#include <vector>

namespace ZEL {

class tZEL;
class tZELCompilation;
class tZELInterCodeContext;

class tZELScriptBlock
{
public:
    // Reference 1 (the creator's), a reference on the engine, and an entry in
    // the engine's list of blocks.
    explicit tZELScriptBlock(tZEL* owner);
    tZELScriptBlock(const tZELScriptBlock&) = delete;
    tZELScriptBlock& operator=(const tZELScriptBlock&) = delete;

    void AddRef() { ++RefCount; }
    // The last reference deletes the block.
    void Release();

    tZEL* GetOwner() const { return Owner; }

    // A null name removes the name; the line offset is kept only with a name.
    void SetName(const zel_char* name, zel_int lineOffset);
    const zel_char* GetName() const { return Named ? Name.c_str() : nullptr; }
    zel_int GetLineOffset() const { return LineOffset; }

    // Compiles and runs a text (nothing for a null or empty one): line tables,
    // Parse, ExecuteTopLevel. Afterwards, unless the top-level context is the
    // block's only context, the top-level code is dropped; what the script
    // defined lives on in the objects it was bound to. The same happens when
    // compiling or running fails, before the failure passes on.
    void SetText(tZELVariant* result, const zel_char* text, iZELDispatch2* context,
                 bool expressionMode);
    // Copies the text and builds its line tables: what SetText does before it
    // compiles (for tools that read the text without running it).
    void LoadText(const zel_char* text);
    // Runs the lexer and the parser over the text; raises the first compile
    // error as a script error when any was reported.
    void Parse(const zel_char* text, bool expressionMode, bool resultWanted);
    // Runs the top-level code with the context object as this (null: the
    // global object); nothing when there is no top-level context.
    void ExecuteTopLevel(tZELVariant* result, iZELDispatch2* context);
    const zel_char* GetText() const { return Text.c_str(); }

    // ----- compilation
    // The compilation under way, or null (see tZELCompilation).
    tZELCompilation* GetCompilation() const { return Compilation; }
    void SetCompilation(tZELCompilation* compilation) { Compilation = compilation; }
    // Counts a parse (GetParseCount).
    static void CountParse() { ++ParseCount; }
    tZELInterCodeContext* GetTopLevelContext() const { return TopLevelContext; }
    // Holds the context (a reference added) as the top-level one.
    void SetTopLevelContext(tZELInterCodeContext* context);
    void AddContext(tZELInterCodeContext* context);
    void RemoveContext(tZELInterCodeContext* context);
    // The contexts in the order they were made.
    std::vector<tZELInterCodeContext*> GetContexts() const;
    // Drops the top-level context. The contexts the top level holds go with
    // it unless something else holds them. For tools that compile a text
    // without running it: until then the top level and its functions, which
    // hold the block, keep one another.
    void ReleaseContexts();
    zel_int GetContextCount() const { return static_cast<zel_int>(Contexts.size()) - ContextHoles; }

    // Set by the lexer at a conditional-compilation directive: such a block's
    // meaning depends on values that change, so it is never cached.
    void SetUsesConditionalCompilation() { UsesConditionalCompilation = true; }
    bool GetUsesConditionalCompilation() const { return UsesConditionalCompilation; }

    // ----- positions and lines
    // Lines recorded (without the line offset).
    zel_int GetLineCount() const { return static_cast<zel_int>(LineStarts.size()); }
    // The line of a position, line offset included.
    zel_int PositionToLine(zel_int position) const;
    // The position where a line (line offset included) starts; -1 for a line
    // outside the text.
    zel_int LineToPosition(zel_int line) const;
    // The text of a line (line offset included) without its break, and its
    // length; null (length 0) for a line outside the text.
    const zel_char* GetLineText(zel_int line, zel_int* length = nullptr) const;
    // "name(line)" with the 1-based line, or "anonymous@0x...(line)".
    tZELString GetLineDescription(zel_int position) const;
    // The name, and "(line +n)" when the line offset n is not 0.
    tZELString GetNameDescription() const;

    // ----- sizes and dumps
    zel_int GetTotalCodeSize() const;
    zel_int GetTotalDataCount() const;
    // The disassembly of every compiled context to the engine's console.
    void Dump() const;
    // Output callback of the disassembler: one console line (data is the block).
    static void ConsoleOutputCallback(const zel_char* line, void* data);

    // Parses run by all blocks of the process (a count for tests).
    static zel_int GetParseCount() { return ParseCount; }

private:
    ~tZELScriptBlock();

    void BuildLineTables();
    // Drops the top-level code unless it is the block's only context.
    void Trim();
    // The contexts that outlive the block forget it.
    void DetachContexts();

    zel_int RefCount = 1;
    tZEL* Owner;
    tZELString Text;
    tZELString Name;
    bool Named = false;
    zel_int LineOffset = 0;
    // In the order they were made; a context that leaves the block leaves a
    // null slot (each knows its slot), squeezed out once they are half, so
    // that the contexts of a large script leave in linear time.
    std::vector<tZELInterCodeContext*> Contexts;
    zel_int ContextHoles = 0;
    // Borrowed: the compilation that names itself while it runs.
    tZELCompilation* Compilation = nullptr;
    std::vector<zel_int> LineStarts;
    std::vector<zel_int> LineLengths;
    tZELInterCodeContext* TopLevelContext = nullptr;
    bool UsesConditionalCompilation = false;

    static inline zel_int ParseCount = 0;
};

} // namespace ZEL
