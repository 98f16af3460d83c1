// The reserved words of ZEL: one process-wide table, a script object whose
// members are the 55 words with their token codes as integer values. The
// engine object holds a reference to it for its whole life; the first lexer
// fills it, and every lexer reads it without a lock (all compilation runs on
// the thread that runs scripts).

#pragma once

#include "script/runtime/ZELEngineServices.h"
#include "script/runtime/ZELTypes.h"

namespace ZEL {

// ZELReservedWordsAddRef creates the table (not yet filled) when no reference
// exists, else counts one; ZELReservedWordsRelease drops a reference, the last
// one releases the table (declared for the engine in ZELEngineServices.h).
// Fills the table with the words of the token table the first time after it
// was created; does nothing afterwards or while no table exists.
void ZELRegisterReservedWords();
void ZELAddReservedWord(const zel_char* word, zel_int token);
// The word's token code, or -1 when it is not reserved (or no table exists).
zel_int ZELFindReservedWord(const zel_char* word);

} // namespace ZEL
