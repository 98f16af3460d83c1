// Helpers of the host's tests: temporary folders with files, and text in the
// forms the tests compare.

#pragma once

#include "core/base/MOXLog.h"
#include "script/runtime/ZELString.h"
#include "tests/common/MOXOverrideScope.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace MOXTest {

// A fresh folder under the system's temporary folder, removed with its
// content at the end of the test.
class tTempFolder
{
public:
    tTempFolder();
    ~tTempFolder();
    tTempFolder(const tTempFolder&) = delete;
    tTempFolder& operator=(const tTempFolder&) = delete;

    const std::filesystem::path& Path() const { return Root; }
    // The path of a name inside the folder, as the code under test takes it.
    ZEL::tZELString Native(std::string_view name = {}) const;

private:
    std::filesystem::path Root;
};

ZEL::tZELString ToZEL(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);
bool FileExists(const std::filesystem::path& path);

std::u16string Units(const ZEL::tZELString& s);
ZEL::tZELString Z(std::u16string_view units);
// UTF-8 to a string.
ZEL::tZELString Z8(std::string_view utf8);
std::string U8(const ZEL::tZELString& s);
// Also for the system's messages, which convert to their text.
std::string U8(const zel_char* s);

// The texts of the log lines added while it lives (time stamps cut off).
// Any thread may log; read the lines once no other thread logs.
class tLogCapture
{
public:
    tLogCapture();

    std::vector<std::string> Lines;
    // Whether a line equals the text, or begins with it.
    bool Has(const std::string& line) const;
    bool HasPrefix(const std::string& prefix) const;

private:
    std::mutex Adding;
    const MOX::tMOXOverrideScope<MOX::tMOXLogOverrides> Sink;
};

// The message (UTF-8) of the engine error an action raises; "" when it
// raises none.
std::string ErrorOf(const std::function<void()>& action);

} // namespace MOXTest
