// Loop-information files (a wave's name + ".sli"): the links and labels of
// the loop manager, in 8-bit text.
//
// The item form begins with a version line "#2.00" or lower; then, apart
// from "#" lines in the first column (comments), Link and Label items:
//
//   Link { From=441000; To=88200; Smooth=True; Condition=eq; RefValue=1; CondVar=0; }
//   Label { Position=22050; Name='A B;C'; }
//
// Keywords, keys and words in any case; every pair ends with ";" (only a
// quoted value may have blanks before it); a quoted value runs to the next
// "'". The older form is any text not beginning with "#" that holds
// "LoopStart=" and "LoopLength=" (exact case): one link back to LoopStart.
//
// Numbers wrap in their width as stored files expect, without overflowing
// the arithmetic; a negative position and a flag index that names no flag
// make a file malformed, since the decoder and the flags cannot take them.

#include "core/base/MOXPlacedPath.h"
#include "core/base/MOXStorageOpen.h"
#include "core/base/MOXUtf8.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "core/sound/MOXWaveLoopManager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace MOX {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (Lower(text[i]) != Lower(word[i])) return false;
    return true;
}

void SkipSpace(const char*& p, const char* end)
{
    while (p < end && IsSpace(*p))
        ++p;
}

// The keyword at p, in any case and not followed by a letter.
bool AtKeyword(const char* p, const char* end, std::string_view word)
{
    if (static_cast<size_t>(end - p) < word.size()) return false;
    if (!EqualsNoCase(std::string_view(p, word.size()), word)) return false;
    return p + word.size() == end || !IsLetter(p[word.size()]);
}

// A decimal number: blanks, an optional "-" and blanks, then digits up to
// the first other character (none reads as 0). Accumulated in the unsigned
// type of the width, so that long digit runs wrap instead of overflowing.
template <class tUnsigned>
bool ParseNumber(std::string_view value, tUnsigned& result)
{
    const char* p = value.data();
    const char* end = p + value.size();
    SkipSpace(p, end);
    if (p == end) return false;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
        SkipSpace(p, end);
        if (p == end) return false;
    }
    tUnsigned n = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        n = static_cast<tUnsigned>(n * 10u + (*p - '0'));
    result = negative ? static_cast<tUnsigned>(0u - n) : n;
    return true;
}

bool ParseInt64(std::string_view value, zel_int64& result)
{
    zel_uint64 n;
    if (!ParseNumber(value, n)) return false;
    result = static_cast<zel_int64>(n);
    return true;
}

bool ParseInt32(std::string_view value, zel_int32& result)
{
    zel_uint32 n;
    if (!ParseNumber(value, n)) return false;
    result = static_cast<zel_int32>(n);
    return true;
}

bool ParseBool(std::string_view value, bool& result)
{
    if (EqualsNoCase(value, "true") || EqualsNoCase(value, "yes")) return result = true, true;
    if (EqualsNoCase(value, "false") || EqualsNoCase(value, "no")) return result = false, true;
    return false;
}

bool ParseCondition(std::string_view value, tMOXWaveLoopCondition& result)
{
    static constexpr std::string_view kWords[] = {"no", "eq", "ne", "gt", "ge", "lt", "le"};
    for (size_t i = 0; i < std::size(kWords); ++i) {
        if (EqualsNoCase(value, kWords[i])) {
            result = static_cast<tMOXWaveLoopCondition>(i);
            return true;
        }
    }
    return false;
}

bool ParseUtf8Name(std::string_view value, tMOXWaveLabelName& result)
{
    const std::string text(value);
    const zel_int units = MOXUtf8ToWideCharString(text.c_str(), nullptr);
    if (units < 0) return false;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    if (units > 0) MOXUtf8ToWideCharString(text.c_str(), wide.data());
    result = tMOXWaveLabelName(wide);
    return true;
}

// The next "key = value" of a block, the value's quotes removed; p then
// stands after the value, past the blanks that may follow a quoted one.
bool NextKeyValue(const char*& p, const char* end, std::string_view& key, std::string_view& value)
{
    SkipSpace(p, end);
    if (p == end) return false;
    const char* keyStart = p;
    while (p < end && !IsSpace(*p) && *p != '=')
        ++p;
    key = std::string_view(keyStart, static_cast<size_t>(p - keyStart));
    SkipSpace(p, end);
    if (p == end || *p != '=') return false;
    ++p;
    SkipSpace(p, end);
    if (p == end) return false;
    if (*p == '\'') {
        const char* valueStart = ++p;
        while (p < end && *p != '\'')
            ++p;
        if (p == end) return false;
        value = std::string_view(valueStart, static_cast<size_t>(p - valueStart));
        ++p;
        SkipSpace(p, end);
    } else {
        const char* valueStart = p;
        while (p < end && !IsSpace(*p) && *p != ';')
            ++p;
        value = std::string_view(valueStart, static_cast<size_t>(p - valueStart));
    }
    return true;
}

// The pairs of a block, each handed to apply; p stands at "{" and ends after
// "}".
template <class tApply>
bool ParseBlock(const char*& p, const char* end, const tApply& apply)
{
    if (p == end || *p != '{') return false;
    ++p;
    if (p == end) return false;
    for (;;) {
        std::string_view key, value;
        if (!NextKeyValue(p, end, key, value) || !apply(key, value)) return false;
        if (p == end || *p != ';') return false;
        ++p;
        SkipSpace(p, end);
        if (p == end) return false;
        if (*p == '}') {
            ++p;
            return true;
        }
    }
}

bool ValidLink(const tMOXWaveLoopLink& link)
{
    return link.From >= 0 && link.To >= 0 && link.CondVar >= -1 &&
           link.CondVar < tMOXWaveLoopManager::kFlagCount;
}

// The number after the first "key" in the text (the older form).
bool FindOldNumber(std::string_view text, std::string_view key, zel_int64& result)
{
    const size_t at = text.find(key);
    return at != std::string_view::npos && ParseInt64(text.substr(at + key.size()), result);
}

} // namespace

bool tMOXWaveLoopManager::ParseLinkBlock(const char*& p, const char* end)
{
    tMOXWaveLoopLink link;
    const bool parsed = ParseBlock(p, end, [&](std::string_view key, std::string_view value) {
        if (EqualsNoCase(key, "from")) return ParseInt64(value, link.From);
        if (EqualsNoCase(key, "to")) return ParseInt64(value, link.To);
        if (EqualsNoCase(key, "smooth")) return ParseBool(value, link.Smooth);
        if (EqualsNoCase(key, "condition")) return ParseCondition(value, link.Condition);
        if (EqualsNoCase(key, "refvalue")) return ParseInt32(value, link.RefValue);
        if (EqualsNoCase(key, "condvar")) return ParseInt32(value, link.CondVar);
        return false;
    });
    if (!parsed || !ValidLink(link)) return false;
    Links.push_back(link);
    return true;
}

bool tMOXWaveLoopManager::ParseLabelBlock(const char*& p, const char* end)
{
    tMOXWaveLabel label;
    const bool parsed = ParseBlock(p, end, [&](std::string_view key, std::string_view value) {
        if (EqualsNoCase(key, "position")) return ParseInt64(value, label.Position);
        if (EqualsNoCase(key, "name")) return ParseUtf8Name(value, label.Name);
        return false;
    });
    if (!parsed || label.Position < 0) return false;
    Labels.push_back(std::move(label));
    return true;
}

bool tMOXWaveLoopManager::LoadLoopInformation(std::string_view text)
{
    tMOXSoundLockHolder hold(FlagLock);
    Links.clear();
    Labels.clear();
    LinksSorted = LabelsSorted = false;
    text = text.substr(0, text.find('\0'));

    if (text.empty() || text[0] != '#') {
        zel_int64 start = 0, length = 0;
        if (!FindOldNumber(text, "LoopLength=", length) ||
            !FindOldNumber(text, "LoopStart=", start))
            return false;
        tMOXWaveLoopLink link;
        link.From = static_cast<zel_int64>(static_cast<zel_uint64>(start) +
                                           static_cast<zel_uint64>(length));
        link.To = start;
        if (!ValidLink(link)) return false;
        Links.push_back(link);
        return true;
    }

    static constexpr char kVersion[] = "#2.00";
    for (size_t i = 0; i < 5; ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        const unsigned char v = static_cast<unsigned char>(kVersion[i]);
        if (c != v) {
            if (c > v) return false;
            break;
        }
    }

    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        if ((p == begin || p[-1] == '\n') && *p == '#') {
            while (p < end && *p != '\n')
                ++p;
            continue;
        }
        if (IsSpace(*p)) {
            ++p;
            continue;
        }
        const bool link = AtKeyword(p, end, "link");
        if (!link && !AtKeyword(p, end, "label")) return false;
        p += link ? 4 : 5;
        SkipSpace(p, end);
        if (p == end) return false;
        if (!(link ? ParseLinkBlock(p, end) : ParseLabelBlock(p, end))) return false;
    }
    return true;
}

void MOXLoadLoopInformationOf(tMOXWaveLoopManager& manager, const ZEL::tZELString& waveStorage)
{
    const ZEL::tZELString name = waveStorage + ZEL::tZELString(u".sli");
    if (!MOXIsExistentStorage(name)) return;
    const std::unique_ptr<ZEL::tZELBinaryStream> stream(MOXCreateStream(name, MOX_BS_READ));
    const zel_uint64 size = stream->GetSize();
    if (size > tMOXWaveLoopManager::kMaxLoopInformationBytes)
        MOXThrowExceptionMessage(MOXInvalidLoopInformation, name);
    std::string text(static_cast<size_t>(size), '\0');
    if (size) stream->ReadExact(text.data(), static_cast<zel_uint>(size));
    if (!manager.LoadLoopInformation(text))
        MOXThrowExceptionMessage(MOXInvalidLoopInformation, name);
}

} // namespace MOX
