// An ini file held in memory: read whole when it is made, written whole on
// request. Section lines ("[name]") followed by "key=value" lines; section
// and key names compare without regard to ASCII case, as the system's own ini
// files do; values are narrow text (the system code page), kept as bytes.

#pragma once

#include "script/runtime/ZELString.h"

#include <string>
#include <utility>
#include <vector>

namespace MOX {

class tMOXMemIniFile
{
public:
    // Reads the file when it exists. Raises std::runtime_error when it exists
    // but cannot be read.
    explicit tMOXMemIniFile(const ZEL::tZELString& fileName);
    virtual ~tMOXMemIniFile() = default;

    const ZEL::tZELString& GetFileName() const { return FileName; }

    [[nodiscard]] std::string ReadString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // A decimal value; a missing or malformed one gives the default.
    [[nodiscard]] zel_int ReadInteger(const std::string& section, const std::string& key,
                                      zel_int defaultValue) const;
    void WriteInteger(const std::string& section, const std::string& key, zel_int value);

    // The whole content in the file's form.
    [[nodiscard]] std::string GetText() const;
    void SetText(const std::string& text);
    // Writes the file; false when it cannot be written.
    bool UpdateFile() const;

private:
    struct tSection
    {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    const tSection* Find(const std::string& section) const;
    tSection& Get(const std::string& section);

    ZEL::tZELString FileName;
    std::vector<tSection> Sections;
};

} // namespace MOX
