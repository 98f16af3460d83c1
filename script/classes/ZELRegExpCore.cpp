/*
 * Compiles expressions with Boost.Regex and runs searches, replacements and splits on UTF-16 text,
 * storing matches as offsets so that they outlive the library's own results. Two paths lead to the
 * library: a single search that begins at Start, and a walk over successive matches from the
 * beginning of the text. Exec alone records a match: it keeps the input and the positions from
 * which the context getters later cut their strings, and in global mode moves Start on. Searching
 * stops at a NUL character, although the text around it is still copied. Compiling replaces the
 * expression, which a running walk shares and so keeps alive.
 */
#include "script/classes/ZELRegExpCore.h"

#include "script/classes/ZELRegExpTraits.h"

#include <algorithm>
#include <exception>
#include <string>

namespace ZEL {

// Held through a shared pointer, so that compiling anew swaps the pointer and leaves an expression
// still in use untouched.
struct tZELRegExpCore::tCompiled
{
    boost::basic_regex<zel_char, tZELRegExpTraits> Expression;
};

namespace {

using tMatchResults = boost::match_results<const zel_char*>;

// Keeps a dot in the expression from matching a NUL character.
constexpr boost::regex_constants::match_flag_type SearchFlags = boost::match_not_dot_null;

tZELString Text(std::u16string_view text)
{
    return tZELString(text.data(), static_cast<int>(text.size()));
}

// Makes exactly one character of each byte, so an offset found in the narrow text is valid in the
// widened one. LibraryErrorText relies on this.
std::u16string Widen(std::string_view bytes)
{
    std::u16string wide;
    wide.reserve(bytes.size());
    for (char c : bytes)
        wide += static_cast<zel_char>(static_cast<unsigned char>(c));
    return wide;
}

// The library's error text names the place in the pattern by a fragment of
// it, but builds that fragment by narrowing each character to one byte, so
// any character beyond ASCII comes out garbled. Each character still stands
// in one byte of the text, so the fragment is put back together from the
// pattern itself. A text of another layout is only widened.
tZELString LibraryErrorText(const std::exception& error, std::u16string_view pattern)
{
    const std::string what = error.what();
    const std::u16string widened = Widen(what);
    const auto* regexError = dynamic_cast<const boost::regex_error*>(&error);
    // Only the library's own error type carries a position in the pattern; without it the fragment
    // cannot be rebuilt.
    if (!regexError) return Text(widened);

    static constexpr std::string_view Phrase =
            "  The error occurred while parsing the regular expression";
    static constexpr std::string_view Marker = ">>>HERE>>>";
    const size_t at = what.find(Phrase);
    if (at == std::string::npos) return Text(widened);
    size_t quote = at + Phrase.size();
    if (what.compare(quote, 12, " fragment: '") == 0) {
        quote += 12;
    } else if (what.compare(quote, 3, ": '") == 0) {
        quote += 3;
    } else {
        return Text(widened);
    }
    const std::ptrdiff_t position = regexError->position();
    if (position < 0 || static_cast<size_t>(position) > pattern.size()) return Text(widened);
    const size_t pos = static_cast<size_t>(position);
    // The library shows at most ten characters after the error. For a pattern of 25 characters and
    // position 15 this is min(25, 25) - 15 = 10.
    const size_t after = std::min(pos + 10, pattern.size()) - pos;
    // Makes sure that the subtraction below cannot wrap around; the 2 stands for the closing quote
    // and full stop.
    if (what.size() < quote + Marker.size() + after + 2) return Text(widened);
    // Found by counting back from the end, not by searching, since the pattern may itself contain
    // the marker's text. With after = 10 it begins 22 characters before the end.
    const size_t marker = what.size() - 2 - after - Marker.size();
    if (marker < quote || what.compare(marker, Marker.size(), Marker) != 0 ||
        what.compare(what.size() - 2, 2, "'.") != 0)
        return Text(widened);
    const size_t before = marker - quote;
    // More characters before the marker than the pattern has before pos would make pos - before
    // wrap around.
    if (before > pos) return Text(widened);

    std::u16string text = widened.substr(0, quote);
    text += pattern.substr(pos - before, before);
    text += Widen(Marker);
    text += pattern.substr(pos, after);
    text += u"'.";
    return Text(text);
}

// The end of the searched range: the first NUL at or after first.
const zel_char* RangeEnd(const zel_char* first, const zel_char* end)
{
    // Yields end itself when there is no NUL, so the result is a valid range end either way.
    return std::find(first, end, zel_char(0));
}

// Offsets are counted from base, the start of the whole text, and not from where the search began.
// In a search from 4, a match two characters further on is stored with Begin 6. A group that took
// no part keeps its default offsets and must be told by its Matched flag.
void Fill(tZELRegExpMatch& match, const tMatchResults& results, const zel_char* base)
{
    match.Matched = true;
    match.Parts.resize(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        tZELRegExpPart& part = match.Parts[i];
        part.Matched = results[i].matched;
        if (part.Matched) {
            part.Begin = static_cast<zel_uint>(results[i].first - base);
            part.End = static_cast<zel_uint>(results[i].second - base);
        }
    }
}

std::u16string_view PartView(std::u16string_view text, const tZELRegExpPart& part)
{
    // An empty match at the very end has Begin equal to the text's size and gives an empty view as
    // well.
    if (!part.Matched || part.Begin >= text.size()) return {};
    return text.substr(part.Begin, part.End - part.Begin);
}

} // namespace

zel_uint32 ZELRegExpFlagFromChar(zel_char c, zel_uint32 flags)
{
    switch (c) {
    case u'g': return flags | ZELRegExpFlagGlobal;
    case u'i': return flags | ZELRegExpFlagICase;
    // The letter l works the other way round from g and i: it clears a bit, and so turns collation
    // on.
    case u'l': return flags & ~ZELRegExpFlagNoCollate;
    default: return flags;
    }
}

zel_uint32 ZELRegExpFlagsFromString(std::u16string_view text)
{
    zel_uint32 flags = ZELRegExpDefaultFlags;
    for (zel_char c : text) {
        // Letters after a slash are not read, so "g/i" sets only the global flag. Unknown letters
        // change nothing.
        if (c == u'/') break;
        flags = ZELRegExpFlagFromChar(c, flags);
    }
    return flags;
}

std::vector<tZELString> tZELRegExpMatch::PartTexts(std::u16string_view text) const
{
    std::vector<tZELString> texts;
    // No match gives no texts at all, which differs from a match of nothing: that gives one empty
    // text for the whole match.
    if (!Matched) return texts;
    texts.reserve(Parts.size());
    for (const tZELRegExpPart& part : Parts)
        texts.push_back(Text(PartView(text, part)));
    return texts;
}

tZELRegExpCore::tZELRegExpCore() = default;
tZELRegExpCore::~tZELRegExpCore() = default;

tZELRegExpCompileResult tZELRegExpCore::Compile(std::u16string_view pattern, zel_uint32 flags)
{
    // An empty pattern is compiled as an empty group, which matches the empty string.
    return CompileExpression(pattern.empty() ? std::u16string_view(u"(?:)") : pattern, flags);
}

tZELRegExpCompileResult tZELRegExpCore::CompileLiteral(std::u16string_view literal)
{
    if (literal.size() < 2 || literal[0] != u'/' || literal[1] != u'/')
        return {tZELRegExpCompileStatus::MalformedLiteral, {}};
    // The first slash after the flags ends them, so the pattern may contain slashes itself. In
    // "//gi/a+" it is found at 4: the flags are the 2 characters from 2, "gi", and the pattern is
    // "a+".
    const size_t slash = literal.find(u'/', 2);
    if (slash == std::u16string_view::npos) return {tZELRegExpCompileStatus::MalformedLiteral, {}};
    return CompileExpression(literal.substr(slash + 1),
                             ZELRegExpFlagsFromString(literal.substr(2, slash - 2)));
}

tZELRegExpCompileResult tZELRegExpCore::CompileExpression(std::u16string_view pattern,
                                                          zel_uint32 flags)
{
    // Of the syntax bits only i and l can differ from the default; the others
    // are what the Perl-like syntax always does.
    boost::regex_constants::syntax_option_type options = boost::regex_constants::perl;
    if (flags & ZELRegExpFlagICase) options |= boost::regex_constants::icase;
    if (!(flags & ZELRegExpFlagNoCollate)) options |= boost::regex_constants::collate;
    // Dropped before the attempt, so after an error the object has no expression and does not go
    // on with the old one. Flags are stored only on success, and Start is not touched.
    RegEx.reset();
    try {
        auto compiled = std::make_shared<tCompiled>();
        compiled->Expression.assign(pattern.data(), pattern.data() + pattern.size(), options);
        // Stored only when complete; an exception in assign leaves RegEx null.
        RegEx = std::move(compiled);
    } catch (const std::exception& error) {
        return {tZELRegExpCompileStatus::LibraryError, LibraryErrorText(error, pattern)};
    }
    Flags = flags;
    return {};
}

tZELRegExpMatch tZELRegExpCore::Search(std::u16string_view text) const
{
    // Without a NUL, find gives npos and the minimum turns it into the text's size.
    return SearchTo(text, std::min(text.find(u'\0'), text.size()));
}

// Expects nulEnd to be the first NUL of the whole text, or the text's size, counted from 0. It
// reads Start but changes no member, which lets Search and Exec share it.
tZELRegExpMatch tZELRegExpCore::SearchTo(std::u16string_view text, size_t nulEnd) const
{
    tZELRegExpMatch match;
    const zel_uint64 length = text.size();
    // With "abc" and Start 3 nothing is tried, so even an expression that can match the empty
    // string reports no match there.
    if (length == Start) {
        // Nothing is searched for at the very end; an object without an
        // expression answers this case with an empty match.
        if (!RegEx) {
            match.Matched = true;
            match.Parts.push_back({Start, Start, true});
        }
        return match;
    }
    if (length < Start || !RegEx) return match;
    const zel_char* base = text.data();
    // In a text of five characters with a NUL at 2, nulEnd is 2. Start 1 takes that end directly;
    // Start 3 lies behind it, so the rest is scanned again and the range ends at 5.
    const zel_char* first = base + Start;
    // The range ends at the first NUL from Start on.
    const zel_char* last = nulEnd >= Start ? base + nulEnd : RangeEnd(first, base + text.size());
    tMatchResults results;
    // The library sees first as the beginning of its input, so ^ can match at Start even in the
    // middle of the text.
    if (boost::regex_search(first, last, results, RegEx->Expression, SearchFlags))
        Fill(match, results, base);
    return match;
}

tZELRegExpMatch tZELRegExpCore::Exec(const tZELString& text)
{
    const std::u16string_view view(text.c_str(), static_cast<size_t>(text.GetLen()));
    // The same string object as the input is the same text: the input's
    // reference keeps it from changing or going away.
    const bool sameInput =
            !text.IsEmpty() && text.AsVariantStringNoAddRef() == Input.AsVariantStringNoAddRef();
    // Repeated calls with one string, as in a loop over global matches, reuse the stored end and
    // do not scan for the NUL each time.
    const size_t end = sameInput ? InputEnd : std::min(view.find(u'\0'), view.size());
    // A search that fails with an exception changes nothing.
    tZELRegExpMatch match = SearchTo(view, end);
    Input = text;
    InputEnd = end;
    if (!match.Matched || !RegEx) {
        // Both positions fall on Start, so the last match is empty and the two contexts divide the
        // input there. Start itself is not reset.
        Index = LastIndex = Start;
        LastParenBegin = LastParenEnd = 0;
    } else {
        Index = match.Parts.front().Begin;
        LastIndex = match.Parts.front().End;
        // Without groups the last part is the whole match, so GetLastParen then gives the same
        // text as GetLastMatch.
        const tZELRegExpPart& last = match.Parts.back();
        LastParenBegin = last.Matched ? last.Begin : 0;
        LastParenEnd = last.Matched ? last.End : 0;
        // The next call goes on behind this match. For a global "a" on "aba" the matches are 0 to
        // 1 and 2 to 3; then Start is 3, the text's length, and the third call finds nothing.
        if (IsGlobal()) Start = LastIndex;
    }
    return match;
}

// Calls onMatch for successive matches from the start of the text, ignoring Start, until it
// returns false or the range ends at the first NUL. Without an expression it makes no call, so
// Replace returns its target and Split treats the text as unmatched.
void tZELRegExpCore::Walk(std::u16string_view text,
                          const std::function<bool(const tZELRegExpMatch&)>& onMatch) const
{
    // A replacement function may compile the object anew while the walk
    // goes on; the walk keeps the expression it started with.
    const std::shared_ptr<const tCompiled> compiled = RegEx;
    if (!compiled) return;
    const zel_char* base = text.data();
    boost::regex_grep(
            [&](const tMatchResults& results) {
                tZELRegExpMatch match;
                Fill(match, results, base);
                return onMatch(match);
            },
            base, RangeEnd(base, base + text.size()), compiled->Expression, SearchFlags);
}

tZELString tZELRegExpCore::Replace(std::u16string_view target,
                                   std::u16string_view replacement) const
{
    // The replacement is inserted literally; group references in it are not expanded.
    return Replace(target, [&](const tZELRegExpMatch&) { return Text(replacement); });
}

// Copies the text between matches and puts the replacer's string in place of each match. For a
// global \d+ on "a1b22c" with "-", the matches 1 to 2 and 3 to 5 give "a-b-", and the tail from 5
// adds "c". Without the global flag the walk ends after the first match and the result is
// "a-b22c".
tZELString tZELRegExpCore::Replace(std::u16string_view target, const tReplacer& replacer) const
{
    std::u16string output;
    size_t last = 0;
    Walk(target, [&](const tZELRegExpMatch& match) {
        const tZELRegExpPart& whole = match.Parts.front();
        if (whole.Begin > last) output.append(target.substr(last, whole.Begin - last));
        const tZELString inserted = replacer(match);
        output.append(inserted.c_str(), static_cast<size_t>(inserted.GetLen()));
        last = whole.End;
        return IsGlobal();
    });
    // The tail runs to the real end of the target, so characters from a NUL on are kept although
    // they were never searched.
    if (last < target.size()) output.append(target.substr(last));
    return Text(output);
}

// Cuts the text at each match, whether or not the global flag is set. "a,,b" split at "," gives
// "a", an empty piece and "b"; with dropEmpty only "a" and "b".
std::vector<tZELString> tZELRegExpCore::Split(std::u16string_view text, bool dropEmpty) const
{
    std::vector<tZELString> pieces;
    size_t last = 0;
    size_t lastLength = 0;
    Walk(text, [&](const tZELRegExpMatch& match) {
        const size_t p = match.Parts.front().Begin;
        const size_t n = match.Parts.front().End - p;
        // No empty piece before an empty match at the very start, and with
        // dropEmpty none between two adjacent matches.
        if (p >= last && !(n == 0 && p == 0) && !(dropEmpty && p == last))
            pieces.push_back(Text(text.substr(last, p - last)));
        // Groups of the separator become pieces of their own: "a1b" split at (\d) gives "a", "1"
        // and "b". A group that took no part counts as empty.
        for (size_t i = 1; i < match.Parts.size(); ++i) {
            const std::u16string_view group = PartView(text, match.Parts[i]);
            if (!(dropEmpty && group.empty())) pieces.push_back(Text(group));
        }
        last = p + n;
        lastLength = n;
        return true;
    });
    // A non-empty separator at the very end leaves one empty last piece, so "a," gives "a" and an
    // empty text unless dropEmpty is set. An empty match at the end adds none, and an empty text
    // without a match gives no pieces.
    if ((lastLength != 0 || last != text.size()) && !(dropEmpty && last == text.size()))
        pieces.push_back(Text(text.substr(std::min(last, text.size()))));
    return pieces;
}

// Start can be set beyond the input, and Exec then copies it to Index and LastIndex, so both ends
// are limited to the length. With a length of 3 and Start 10, the right context becomes the range
// 3 to 3 and is empty.
tZELString tZELRegExpCore::Slice(zel_uint32 begin, zel_uint32 end) const
{
    const zel_uint32 length = static_cast<zel_uint32>(Input.GetLen());
    begin = std::min(begin, length);
    end = std::min(end, length);
    if (begin >= end) return {};
    return tZELString(Input.c_str() + begin, static_cast<int>(end - begin));
}

tZELString tZELRegExpCore::GetLastMatch() const
{
    return Slice(Index, LastIndex);
}

tZELString tZELRegExpCore::GetLastParen() const
{
    return Slice(LastParenBegin, LastParenEnd);
}

tZELString tZELRegExpCore::GetLeftContext() const
{
    // Reaches back to the beginning of the input, not just to where the search began.
    return Slice(0, Index);
}

tZELString tZELRegExpCore::GetRightContext() const
{
    // Runs to the input's full length, past a NUL that ended the search.
    return Slice(LastIndex, static_cast<zel_uint32>(Input.GetLen()));
}

} // namespace ZEL
