/*
 * Parses ini text into an ordered list of sections, each an ordered list of name and value pairs,
 * and turns that list back into text. The constructor loads through SetText, the integer calls go
 * through the string calls, and UpdateFile writes what GetText builds. Lookups scan from the front
 * and take the first match, so order decides between duplicates. Changes stay in memory until
 * UpdateFile is called.
 */
#include "forms/MOXMemIniFile.h"

#include "core/base/MOXFile.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace MOX {

namespace {

// Folds only A to Z, whatever the locale; bytes above 127 must match exactly.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& s)
{
    const size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

} // namespace

tMOXMemIniFile::tMOXMemIniFile(const ZEL::tZELString& fileName) : FileName(fileName)
{
    // Something that is no file (a folder) cannot be read either.
    if (MOXNativeFolderExists(fileName)) throw std::runtime_error("the ini file is a folder");
    if (!MOXNativeFileExists(fileName)) return;
    std::string content;
    if (!MOXReadWholeFile(fileName, content))
        throw std::runtime_error("the ini file cannot be read");
    SetText(content);
}

const tMOXMemIniFile::tSection* tMOXMemIniFile::Find(const std::string& section) const
{
    for (const tSection& s : Sections)
        if (SameName(s.Name, section)) return &s;
    return nullptr;
}

// Appends a missing section, which may move the others: a reference or pointer obtained earlier,
// from here or from Find, may then be invalid.
tMOXMemIniFile::tSection& tMOXMemIniFile::Get(const std::string& section)
{
    for (tSection& s : Sections)
        if (SameName(s.Name, section)) return s;
    Sections.push_back({section, {}});
    return Sections.back();
}

std::string tMOXMemIniFile::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const
{
    if (const tSection* s = Find(section))
        for (const auto& [name, value] : s->Values)
            if (SameName(name, key)) return value;
    return defaultValue;
}

void tMOXMemIniFile::WriteString(const std::string& section, const std::string& key,
                                 const std::string& value)
{
    tSection& s = Get(section);
    for (auto& [name, old] : s.Values)
        if (SameName(name, key)) {
            old = value;
            return;
        }
    s.Values.emplace_back(key, value);
}

zel_int tMOXMemIniFile::ReadInteger(const std::string& section, const std::string& key,
                                    zel_int defaultValue) const
{
    // SetText keeps the spaces after '=', so "n = 5" is stored as " 5" and trimmed here.
    const std::string text = Trim(ReadString(section, key, {}));
    if (text.empty()) return defaultValue;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // A leftover character, as in "12x", gives the default. On overflow strtoll returns the
    // nearest long long limit, which the range check rejects too.
    if (*end != 0 || value < INT32_MIN || value > INT32_MAX) return defaultValue;
    return static_cast<zel_int>(value);
}

void tMOXMemIniFile::WriteInteger(const std::string& section, const std::string& key, zel_int value)
{
    WriteString(section, key, std::to_string(value));
}

std::string tMOXMemIniFile::GetText() const
{
    std::string text;
    for (const tSection& s : Sections) {
        if (!text.empty()) text += "\r\n";
        text += "[" + s.Name + "]\r\n";
        for (const auto& [name, value] : s.Values)
            text += name + "=" + value + "\r\n";
    }
    return text;
}

// Replaces the whole content. Comment lines, lines without '=' and entries ahead of the first
// section are dropped, so a later UpdateFile does not write them back.
void tMOXMemIniFile::SetText(const std::string& text)
{
    Sections.clear();
    tSection* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(pos, end - pos);
        const std::string line = Trim(raw);
        pos = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') pos++;
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            // Repeated headers lead to the same section, so their entries merge. The pointer stays
            // good until the next header, because Sections grows only here during the loop.
            current = &Get(line.substr(1, line.size() - 2));
            continue;
        }
        // The value as it stands: its spaces may be the text's own.
        const size_t eq = raw.find('=');
        if (eq == std::string::npos || !current) continue;
        // A repeated key is appended too, but ReadString and WriteString reach only the first one.
        // The line " key = a" gives the name "key" and the value " a".
        current->Values.emplace_back(Trim(raw.substr(0, eq)), raw.substr(eq + 1));
    }
}

bool tMOXMemIniFile::UpdateFile() const
{
    tMOXFile file;
    if (!file.Open(FileName, tMOXFile::fmWrite)) return false;
    const std::string text = GetText();
    // A short write counts as failure.
    return file.Write(text.data(), text.size()) == text.size();
}

} // namespace MOX
