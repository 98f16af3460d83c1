// The text storages of the built-in classes (line files, structure texts):
// opened through the engine's text-stream hooks and always closed, also when
// an error passes.

#pragma once

#include "script/runtime/ZELTextStream.h"

namespace ZEL {

class tZELTextFileReader
{
public:
    tZELTextFileReader(const tZELString& name, const tZELString& mode);
    ~tZELTextFileReader();
    tZELTextFileReader(const tZELTextFileReader&) = delete;
    tZELTextFileReader& operator=(const tZELTextFileReader&) = delete;

    // The whole rest of the text.
    tZELString ReadAll();

private:
    iZELTextReadStream* Stream;
};

// Collects the pieces written to it and hands them to the storage's writer in
// large blocks: the text that reaches the storage is the same, with far fewer
// calls. Close finishes the text and lets the writer's errors pass; a writer
// not closed (an error passing) is closed without them.
class tZELTextFileWriter final : public iZELTextWriteStream
{
public:
    tZELTextFileWriter(const tZELString& name, const tZELString& mode);
    ~tZELTextFileWriter();
    tZELTextFileWriter(const tZELTextFileWriter&) = delete;
    tZELTextFileWriter& operator=(const tZELTextFileWriter&) = delete;

    void Write(const tZELString& text) override;
    void Write(const zel_char* text);
    // The same as Close.
    void Destruct() override;
    void Close();

private:
    void Flush();

    iZELTextWriteStream* Stream;
    tZELString Pending;
};

// The mode argument of a member: the string form of the argument at index
// when it is given and not void, else the empty text.
tZELString ZELOptionalModeArgument(zel_int numparams, tZELVariant** params, zel_int index);

} // namespace ZEL
