/*
 * Reads a text to its end, or writes one in large blocks, over a stream got from the engine's open
 * hooks. Written pieces gather in Pending until kFlushLength code units are there and then go out
 * in one Write; Close sends the remainder and ends the stream. Both destructors report an error of
 * the stream instead of passing it on, since an exception leaving a destructor would end the
 * process.
 */
#include "script/classes/ZELTextFile.h"

#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"

namespace ZEL {

namespace {

// Pieces are handed on once this many code units have gathered.
constexpr zel_int kFlushLength = 32768;

} // namespace

tZELTextFileReader::tZELTextFileReader(const tZELString& name, const tZELString& mode)
    : Stream(ZELOpenTextReadStream(name, mode))
{}

tZELTextFileReader::~tZELTextFileReader()
{
    try {
        Stream->Destruct();
    } catch (...) {
        ZELReportUnhandledException();
    }
}

tZELString tZELTextFileReader::ReadAll()
{
    tZELString text;
    (void)Stream->Read(text, 0);
    return text;
}

tZELTextFileWriter::tZELTextFileWriter(const tZELString& name, const tZELString& mode)
    : Stream(ZELOpenTextWriteStream(name, mode))
{}

tZELTextFileWriter::~tZELTextFileWriter()
{
    if (!Stream) return;
    try {
        Stream->Destruct();
    } catch (...) {
        ZELReportUnhandledException();
    }
}

void tZELTextFileWriter::Flush()
{
    if (Pending.IsEmpty()) return;
    const tZELString text = Pending;
    // Emptied before the Write, so that a Write that throws does not leave the same text to be
    // sent again.
    Pending.Clear();
    Stream->Write(text);
}

void tZELTextFileWriter::Write(const tZELString& text)
{
    Pending += text;
    if (Pending.GetLen() >= kFlushLength) Flush();
}

void tZELTextFileWriter::Write(const zel_char* text)
{
    Pending += text;
    if (Pending.GetLen() >= kFlushLength) Flush();
}

void tZELTextFileWriter::Close()
{
    if (!Stream) return;
    Flush();
    iZELTextWriteStream* stream = Stream;
    // Cleared before Destruct, so that the destructor does not end the stream a second time when
    // this call throws.
    Stream = nullptr;
    stream->Destruct();
}

void tZELTextFileWriter::Destruct()
{
    Close();
}

tZELString ZELOptionalModeArgument(zel_int numparams, tZELVariant** params, zel_int index)
{
    if (numparams <= index || params[index]->Type() == vtVoid) return tZELString();
    return tZELString(*params[index]);
}

} // namespace ZEL
