#include "core/base/MOXLayeredOption.h"

#include "core/base/MOXFile.h"
#include "core/base/MOXOptionText.h"
#include "core/base/MOXOptions.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELCodePage.h"

#include <algorithm>
#include <cstring>

namespace MOX {

using ZEL::tZELString;

const char kMOXOptionFileHeader[] =
        "; ============================================================================\n"
        "; *DO NOT EDIT* this file unless you are understanding what you are doing.\n"
        "; FYI:\n"
        ";  Each line consists of NAME=\"VALUE\" pair, VALUE is a series of\n"
        ";  \\xNN, where NN is hexadecimal representation of UNICODE codepoint.\n"
        ";  For example, opt=\"\\x61\\x62\\x63\\x3042\\x3044\\x3046\" means that the\n"
        ";  value of options \"opt\" is alphabets a, b, and c followed by Japanese\n"
        ";  Hiraganas A, I, and U.\n"
        ";  DO NOT PUT non-escaped value like opt=\"abc\". This doesn't work and should\n"
        ";  be like opt=\"\\x61\\x62\\x63\".\n"
        "; ============================================================================\n";

namespace {

char16_t FoldToLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool LessIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](char16_t x, char16_t y) { return FoldToLower(x) < FoldToLower(y); });
}

std::u16string_view LineValue(std::u16string_view line)
{
    const size_t eq = line.find(u'=');
    return eq == std::u16string_view::npos ? std::u16string_view() : line.substr(eq + 1);
}

// Narrow text in the system's code page; a character without a narrow form
// becomes the code page's substitute.
std::string ToNarrow(const std::u16string& text)
{
    if (text.empty()) return {};
    const zel_uint codePage = ZEL::ZELGetNarrowCodePage();
    const ZEL::tZELCodePageResult measured =
            ZEL::ZELCodePageFromWide(codePage, text.data(), text.size(), nullptr, 0, false);
    if (measured.Status != ZEL::tZELCodePageStatus::Ok) return {};
    std::string out(measured.Count, '\0');
    const ZEL::tZELCodePageResult done = ZEL::ZELCodePageFromWide(
            codePage, text.data(), text.size(), out.data(), out.size(), false);
    if (done.Status != ZEL::tZELCodePageStatus::Ok) return {};
    out.resize(done.Count);
    return out;
}

} // namespace

std::u16string_view MOXOptionLineName(std::u16string_view line)
{
    const size_t eq = line.find(u'=');
    return eq == std::u16string_view::npos ? std::u16string_view() : line.substr(0, eq);
}

bool MOXSameOptionName(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldToLower(x) == FoldToLower(y); });
}

void tMOXLayeredOption::SetText(std::u16string_view text)
{
    Lines = MOXSplitTextLines(text);
}

void tMOXLayeredOption::LoadFromFile(const tZELString& path)
{
    std::string bytes;
    if (!MOXReadWholeFile(path, bytes)) MOXThrowExceptionMessage(MOXCannotOpenStorage, path);
    LoadFromFileText(MOXDecodeOptionFileText(bytes));
}

void tMOXLayeredOption::LoadFromFileText(std::u16string_view text)
{
    SetText(text);
    Lines.erase(std::remove_if(Lines.begin(), Lines.end(),
                               [](const std::u16string& line) {
                                   return !line.empty() && line[0] == u';';
                               }),
                Lines.end());
}

void tMOXLayeredOption::SaveToFile(const tZELString& path) const
{
    const std::string entries = ToNarrow(GetWriteText());
    tMOXFile file;
    if (!file.Open(path, tMOXFile::fmWrite))
        MOXThrowExceptionMessage(MOXCannotOpenStorageForWrite, path);
    const size_t headerLength = std::strlen(kMOXOptionFileHeader);
    if (file.Write(kMOXOptionFileHeader, headerLength) != headerLength ||
        file.Write(entries.data(), entries.size()) != entries.size())
        MOXThrowExceptionMessage(MOXWriteError);
}

std::u16string tMOXLayeredOption::GetWriteText() const
{
    std::u16string text;
    for (const std::u16string& line : Lines) {
        const std::u16string_view name = MOXOptionLineName(line);
        std::u16string below;
        if (Parent && Parent->GetValue(name, below) &&
            below == MOXUnescapeOptionValue(LineValue(line)))
            continue;
        text += line;
        text += u"\r\n";
    }
    return text;
}

bool tMOXLayeredOption::GetValue(std::u16string_view name, std::u16string& value) const
{
    for (const tMOXLayeredOption* layer = this; layer; layer = layer->Parent)
        for (const std::u16string& line : layer->Lines)
            if (line.find(u'=') != std::u16string::npos && MOXOptionLineName(line) == name) {
                value = MOXUnescapeOptionValue(LineValue(line));
                return true;
            }
    return false;
}

void tMOXLayeredOption::SetValue(std::u16string_view name, std::u16string_view value)
{
    std::u16string line(name);
    line += u'=';
    line += MOXEscapeOptionValue(value);
    for (std::u16string& existing : Lines)
        if (existing.find(u'=') != std::u16string::npos &&
            MOXSameOptionName(MOXOptionLineName(existing), name)) {
            existing = std::move(line);
            return;
        }
    Lines.push_back(std::move(line));
}

void tMOXLayeredOption::AddNamesTo(std::vector<std::u16string>& names) const
{
    for (const std::u16string& line : Lines) {
        const std::u16string_view name = MOXOptionLineName(line);
        const auto at = std::lower_bound(names.begin(), names.end(), name,
                                         [](const std::u16string& a, std::u16string_view b) {
                                             return LessIgnoringCase(a, b);
                                         });
        if (at == names.end() || !MOXSameOptionName(*at, name)) names.emplace(at, name);
    }
}

void tMOXLayeredOption::GetNames(std::vector<std::u16string>& names) const
{
    names.clear();
    for (const tMOXLayeredOption* layer = this; layer; layer = layer->Parent)
        layer->AddNamesTo(names);
}

} // namespace MOX
