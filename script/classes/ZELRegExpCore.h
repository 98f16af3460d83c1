// The engine-independent core of the script class `RegExp`: a compiled
// expression with its flags word, the search position `Start`, the state of
// the last `test`/`exec`, and the walks of `replace` and `split`.
//
// Flags word: bit 31 is the global flag (g); the low 24 bits are syntax
// options in the numbering scripts have always seen (0x4507 = escapes in
// brackets, named classes, bounded repeats, back-references, errors raised,
// no locale collation); i adds 0x2000 (ignore case), l clears 0x4000. The
// library is given the Perl-like syntax with the options those bits stand
// for, and every search runs with '.' not matching NUL.
//
// Positions are code units of the whole text. A search of `test`, `exec` and
// `match` covers the text from `Start` to the first NUL after it, and sees
// `Start` as the beginning of a text ('^' and '\b' match there). The walks
// of `replace` and `split` cover the text from 0 to its first NUL: after an
// empty match the library tries a non-empty match at the same place and
// otherwise moves one code unit on.
//
// Errors and the messages they become in the script class:
// - a pattern the library rejects: `Compile` answers `LibraryError` with the
//   library's text, which becomes `eZELError` with that text;
// - a malformed literal text for `_compile`: `MalformedLiteral`, the failure
//   code -1 of the member;
// - a search that exceeds the library's effort limit throws the library's
//   `std::runtime_error`, which the core lets through (the bytecode executor
//   turns it into a script error with its text);
// - exceptions thrown by the replacement callback pass through unchanged.
//   The callback of a script function raises every failure of the call (a
//   failure code included), so a failed call never leaves the match in the
//   output silently; a null function object raises the null-access error at
//   the first match.

#pragma once

#include "script/runtime/ZELString.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace ZEL {

inline constexpr zel_uint32 ZELRegExpDefaultFlags = 0x4507;
inline constexpr zel_uint32 ZELRegExpFlagGlobal = 0x80000000;
inline constexpr zel_uint32 ZELRegExpFlagICase = 0x2000;
inline constexpr zel_uint32 ZELRegExpFlagNoCollate = 0x4000;
inline constexpr zel_uint32 ZELRegExpFlagUseExcept = 0x400;

// One flag letter applied to a flags word: g, i and l; other letters
// (upper-case ones too) change nothing.
zel_uint32 ZELRegExpFlagFromChar(zel_char c, zel_uint32 flags);
// The flags word of a flag text: 0x4507 with the letters up to the end of the
// text or its first '/'.
zel_uint32 ZELRegExpFlagsFromString(std::u16string_view text);

enum class tZELRegExpCompileStatus
{
    Compiled,
    // The library refused the pattern; the message is its text.
    LibraryError,
    // `_compile` was given a text that is not "//flags/pattern".
    MalformedLiteral,
};

struct tZELRegExpCompileResult
{
    tZELRegExpCompileStatus Status = tZELRegExpCompileStatus::Compiled;
    tZELString Message;
    bool Ok() const { return Status == tZELRegExpCompileStatus::Compiled; }
};

// One marked part of a match: the whole match (part 0) or a group. A group
// that took no part has Matched false and an empty range.
struct tZELRegExpPart
{
    zel_uint Begin = 0;
    zel_uint End = 0;
    bool Matched = false;
};

struct tZELRegExpMatch
{
    bool Matched = false;
    // Empty when nothing matched. A match of an object without a compiled
    // expression has one empty part at `Start`.
    std::vector<tZELRegExpPart> Parts;

    // The elements of the result Array: the text of each part (the empty
    // string for a group that took no part); none when nothing matched.
    std::vector<tZELString> PartTexts(std::u16string_view text) const;
};

class tZELRegExpCore
{
public:
    using tReplacer = std::function<tZELString(const tZELRegExpMatch&)>;

    tZELRegExpCore();
    ~tZELRegExpCore();
    tZELRegExpCore(const tZELRegExpCore&) = delete;
    tZELRegExpCore& operator=(const tZELRegExpCore&) = delete;

    // The constructor with arguments and `compile`: an empty pattern stands
    // for "(?:)". On success the flags word (bit 31 included) is taken; on
    // failure the object holds no compiled expression and keeps its flags.
    // `Start`, the match state and `RegExp.last` are never touched.
    [[nodiscard]] tZELRegExpCompileResult Compile(std::u16string_view pattern,
                                                  zel_uint32 flags = ZELRegExpDefaultFlags);
    // `_compile`: "//" + flag letters + "/" + pattern, the pattern taken as it
    // is (also when empty).
    [[nodiscard]] tZELRegExpCompileResult CompileLiteral(std::u16string_view literal);
    bool IsCompiled() const { return static_cast<bool>(RegEx); }
    zel_uint32 GetFlags() const { return Flags; }
    bool IsGlobal() const { return (Flags & ZELRegExpFlagGlobal) != 0; }

    // The `start` property.
    zel_uint32 Start = 0;

    // `match`: one search from `Start`; changes nothing.
    tZELRegExpMatch Search(std::u16string_view text) const;
    // `test` and `exec`: the search, recorded as the match state; with the
    // global flag a match moves `Start` to its end.
    tZELRegExpMatch Exec(const tZELString& text);

    // `replace` with a text, inserted as it is (no '$' escapes).
    tZELString Replace(std::u16string_view target, std::u16string_view replacement) const;
    // `replace` with a function: the replacer gives the text for each match.
    tZELString Replace(std::u16string_view target, const tReplacer& replacer) const;
    // `split` (and `Array.split` by a `RegExp`): the pieces in order.
    std::vector<tZELString> Split(std::u16string_view text, bool dropEmpty) const;

    // The match state of the last `Exec`.
    zel_uint32 GetIndex() const { return Index; }
    zel_uint32 GetLastIndex() const { return LastIndex; }
    const tZELString& GetInput() const { return Input; }
    tZELString GetLastMatch() const;
    tZELString GetLastParen() const;
    tZELString GetLeftContext() const;
    tZELString GetRightContext() const;

private:
    struct tCompiled;

    tZELRegExpCompileResult CompileExpression(std::u16string_view pattern, zel_uint32 flags);
    // The search of `Search` over text up to nulEnd, the position of the
    // text's first NUL (or its length).
    tZELRegExpMatch SearchTo(std::u16string_view text, size_t nulEnd) const;
    // Calls onMatch for every match of the walk until it answers false.
    void Walk(std::u16string_view text,
              const std::function<bool(const tZELRegExpMatch&)>& onMatch) const;
    tZELString Slice(zel_uint32 begin, zel_uint32 end) const;

    std::shared_ptr<const tCompiled> RegEx;
    zel_uint32 Flags = ZELRegExpDefaultFlags;

    // The texts of the match state are read from the input when asked for,
    // so that a walk of `exec` calls costs no copies of the text around
    // each match.
    tZELString Input;
    // The first NUL of the input or its length, found once per input so
    // that a walk of `exec` calls over one text reads it only once.
    size_t InputEnd = 0;
    zel_uint32 Index = 0;
    zel_uint32 LastIndex = 0;
    zel_uint32 LastParenBegin = 0;
    zel_uint32 LastParenEnd = 0;
};

} // namespace ZEL
