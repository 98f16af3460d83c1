// The engine's exceptions and the throwers that raise them. Every failure of
// the engine travels as an exception of the family rooted at `eZEL`; engine
// code never builds one by hand but calls a thrower with the text of a message
// holder, whose placeholders the thrower fills first.
//
//   eZEL                  the root; its message is "No-named exception"
//     eZELError           an engine error with its message
//       eZELVariantError  a value that cannot be converted, division by zero
//       eZELScriptError   an error at a position of a script block, with the
//                         trace of the runs it passed on its way out
//         eZELCompileError
//         eZELScriptException  carries the value a script threw
//   eZELSilent            carries nothing; every handler passes it on untouched

#pragma once

#include "script/runtime/ZELMessages.h"
#include "script/runtime/ZELString.h"
#include "script/runtime/ZELVariant.h"

namespace ZEL {

class tZEL;
class tZELScriptBlock;
class tZELInterCodeContext;

class eZEL
{
public:
    eZEL() = default;
    eZEL(const eZEL&) = default;
    eZEL& operator=(const eZEL&) = default;
    virtual ~eZEL();
    virtual const tZELString& GetMessage() const;
};

class eZELError : public eZEL
{
public:
    explicit eZELError(const tZELString& message) : Message(message) {}
    explicit eZELError(const zel_char* message) : Message(message) {}
    const tZELString& GetMessage() const override { return Message; }
    // Handlers that add to an error before passing it on replace its text.
    void SetMessage(const tZELString& message) { Message = message; }

protected:
    tZELString Message;
};

class eZELVariantError : public eZELError
{
public:
    using eZELError::eZELError;
};

class eZELScriptError : public eZELError
{
public:
    // One reference to the script block, for as long as the exception lives.
    // Defined with the script block.
    class tScriptBlockHolder
    {
    public:
        explicit tScriptBlockHolder(tZELScriptBlock* block);
        tScriptBlockHolder(const tScriptBlockHolder& other);
        tScriptBlockHolder& operator=(const tScriptBlockHolder&) = delete;
        ~tScriptBlockHolder();
        tZELScriptBlock* GetBlock() const { return Block; }

    private:
        tZELScriptBlock* Block;
    };

    eZELScriptError(const tZELString& message, tZELScriptBlock* block, zel_int position)
        : eZELError(message), Block(block), Position(position)
    {}

    tZELScriptBlock* GetBlockNoAddRef() const { return Block.GetBlock(); }
    zel_int GetPosition() const { return Position; }
    const tZELString& GetTrace() const { return Trace; }

    // Appends one entry to the trace, after " <-- " when the trace is not
    // empty; answers false, adding nothing, once the trace has reached 1500
    // code units. An entry is never cut.
    bool AppendTrace(const tZELString& entry);
    // The entry is the context's description of the code position. Defined
    // with the code contexts.
    bool AppendTrace(tZELInterCodeContext* context, zel_int codePosition);

private:
    tScriptBlockHolder Block;
    zel_int Position;
    tZELString Trace;
};

class eZELCompileError : public eZELScriptError
{
public:
    using eZELScriptError::eZELScriptError;
};

class eZELScriptException : public eZELScriptError
{
public:
    eZELScriptException(const tZELString& message, tZELScriptBlock* block, zel_int position,
                        const tZELVariant& value)
        : eZELScriptError(message, block, position), Value(value)
    {}
    const tZELVariant& GetValue() const { return Value; }

private:
    tZELVariant Value;
};

class eZELSilent
{};

// The trace rule of eZELScriptError::AppendTrace on a trace text.
bool ZELAppendTrace(tZELString& trace, const tZELString& entry);

// A message text with its placeholders "%1" to "%n" filled by the arguments
// (n up to 4), in one pass from left to right: an argument's own text is never
// searched again, so an argument holding "%1" or "%2" stays as it is. Any other
// percent sign is copied.
tZELString ZELFillPlaceholders(const zel_char* text, const tZELString* args, zel_int count);
tZELString ZELFillPlaceholders(const zel_char* text, const tZELString& p1);
tZELString ZELFillPlaceholders(const zel_char* text, const tZELString& p1, const tZELString& p2);

[[noreturn]] void ZELThrowError(const tZELString& message);
[[noreturn]] void ZELThrowError(const zel_char* message);
[[noreturn]] void ZELThrowVariantError(const tZELString& message);
[[noreturn]] void ZELThrowVariantError(const zel_char* message);
[[noreturn]] void ZELThrowNullAccess();
[[noreturn]] void ZELThrowDivideByZero();
// The value cannot be converted to the type: ZELVariantConvertErrorToObject
// for objects, else ZELVariantConvertError with the readable value (cut to 512
// code units) and the type's name.
[[noreturn]] void ZELThrowVariantConvertError(const tZELVariant& value, tZELVariantType to);
// The same with two types named ("int/real").
[[noreturn]] void ZELThrowVariantConvertError(const tZELVariant& value, tZELVariantType to1,
                                              tZELVariantType to2);
// ----- errors at a position of a script block
// With the debug switch on (ZELEngineConfig.Debug), the message, " at " and the
// block's description of the position, as one line on the console of the
// block's engine; nothing otherwise.
void ZELOutputErrorToConsole(const tZELString& message, tZELScriptBlock* block, zel_int position);
// An eZELScriptError at a source position, reported on the console first.
[[noreturn]] void ZELThrowScriptError(const tZELString& message, tZELScriptBlock* block,
                                      zel_int position);
[[noreturn]] void ZELThrowScriptError(const zel_char* message, tZELScriptBlock* block,
                                      zel_int position);
// The same as an eZELCompileError.
[[noreturn]] void ZELThrowCompileError(const zel_char* message, tZELScriptBlock* block,
                                       zel_int position);

// A new script Exception object (the class is the global object's current
// member "Exception") made with the message, its "trace" set when a trace is
// given, stored into result; nothing at all for a null result. Raises
// ZELExceptionNotFound when there is no usable "Exception" class.
void ZELCreateExceptionObject(tZEL* engine, tZELVariant* result, const tZELVariant* message,
                              const tZELVariant* trace);

// Nothing for a code of 0 or more; otherwise the eZELError of the code, the
// member name filling ZELMemberNotFound ("Unknown failure : %08X" for codes
// that have no message).
void ZELThrowFromResultCode(zel_int result, const zel_char* name = nullptr);

// Not a replaceable message: raised when a text that must convert exactly
// (a file name, say) has characters outside the narrow code page. The text
// itself follows.
inline constexpr const zel_char* ZELWideToNarrowConversionErrorText =
        u"The text cannot be converted exactly to the current code page: ";

} // namespace ZEL
