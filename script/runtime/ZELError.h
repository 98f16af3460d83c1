// The engine's exceptions and the throwers that raise them. Every failure of
// the engine travels as an `eZEL`; engine code never builds one by hand but
// calls a thrower with the message text.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

class eZEL
{
public:
    eZEL() = default;
    eZEL(const eZEL&) = default;
    eZEL& operator=(const eZEL&) = default;
    virtual ~eZEL();
    // "No-named exception" for the base class itself.
    virtual const tZELString& GetMessage() const;
};

class eZELError : public eZEL
{
public:
    explicit eZELError(const tZELString& message) : Message(message) {}
    explicit eZELError(const zel_char* message) : Message(message) {}
    const tZELString& GetMessage() const override { return Message; }

protected:
    tZELString Message;
};

class eZELVariantError : public eZELError
{
public:
    using eZELError::eZELError;
};

[[noreturn]] void ZELThrowError(const tZELString& message);
[[noreturn]] void ZELThrowError(const zel_char* message);
[[noreturn]] void ZELThrowVariantError(const tZELString& message);
[[noreturn]] void ZELThrowVariantError(const zel_char* message);

// Default texts of the messages raised by the string layer. The message
// table, which lets games replace them, takes their place under these names.
inline constexpr const zel_char* ZELNarrowToWideConversionError =
        u"ANSI 文字列を UNICODE "
        u"文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータ"
        u"が指定されているかを確認してください。データが破損している可能性もあります";
inline constexpr const zel_char* ZELStringDeallocError = u"文字列メモリブロックを解放できません";
inline constexpr const zel_char* ZELStringAllocError = u"文字列メモリブロックを確保できません";

// Not a replaceable message: raised when a text that must convert exactly
// (a file name, say) has characters outside the narrow code page. The text
// itself follows.
inline constexpr const zel_char* ZELWideToNarrowConversionErrorText =
        u"The text cannot be converted exactly to the current code page: ";

} // namespace ZEL
