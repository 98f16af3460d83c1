/*
 * Gives the host's tests temporary folders, files read and written byte for byte, text conversions
 * and a capture of the log. The conversions build on each other: Z8 decodes to UTF-16 and passes
 * through Z, and U8 goes by way of Units. ErrorOf and the log capture answer in UTF-8 through U8,
 * so tests can compare with plain literals.
 */
#include "tests/core/MOXTestSupport.h"

#include "core/base/MOXLog.h"
#include "script/runtime/ZELError.h"
#include "tests/script/common/ZELTestTables.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace MOXTest {

namespace {

// Keeps folders apart that are made at the same clock reading.
std::atomic<int> gFolderCount{0};

} // namespace

tTempFolder::tTempFolder()
{
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0;; ++attempt) {
        Root = std::filesystem::temp_directory_path() /
               ("mox-test-" + std::to_string(stamp) + "-" + std::to_string(gFolderCount++));
        // An existing folder answers false and the next number is tried; the 102nd such try
        // throws.
        if (std::filesystem::create_directory(Root)) break;
        if (attempt > 100) throw std::runtime_error("cannot make a temporary folder");
    }
}

tTempFolder::~tTempFolder()
{
    // The overload with an error code does not throw for a file system error, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
}

ZEL::tZELString tTempFolder::Native(std::string_view name) const
{
    return ToZEL(name.empty()
                         ? Root
                         : Root / std::filesystem::path(std::u8string(name.begin(), name.end())));
}

ZEL::tZELString ToZEL(const std::filesystem::path& path)
{
    return Z(path.u16string());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::filesystem::path& path)
{
    return std::filesystem::is_regular_file(path);
}

std::u16string Units(const ZEL::tZELString& s)
{
    return ZELTest::Units(s);
}

ZEL::tZELString Z(std::u16string_view units)
{
    // A view need not end in a zero, so the pointer comes from a copy.
    return ZEL::tZELString(std::u16string(units).c_str(), static_cast<int>(units.size()));
}

ZEL::tZELString Z8(std::string_view utf8)
{
    return Z(ZELTest::Decode(utf8));
}

std::string U8(const ZEL::tZELString& s)
{
    return ZELTest::ToUTF8(Units(s));
}

std::string U8(const zel_char* s)
{
    return U8(ZEL::tZELString(s));
}

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZEL::eZEL& e) {
        return U8(e.GetMessage());
    }
    return "";
}

// The sink holds this object's address. It is the last member, so it is withdrawn before the mutex
// and the lines it uses are destroyed.
tLogCapture::tLogCapture()
    : Sink(MOX::tMOXLogOverrides{[this](const ZEL::tZELString& line) {
          const std::string text = U8(line);
          // The time stamp and its blank.
          const size_t blank = text.find(' ');
          // The log calls its sink outside its own lock.
          std::lock_guard<std::mutex> hold(Adding);
          Lines.push_back(blank == std::string::npos ? text : text.substr(blank + 1));
      }})
{}

bool tLogCapture::Has(const std::string& line) const
{
    for (const std::string& l : Lines)
        if (l == line) return true;
    return false;
}

bool tLogCapture::HasPrefix(const std::string& prefix) const
{
    for (const std::string& l : Lines)
        if (l.starts_with(prefix)) return true;
    return false;
}

} // namespace MOXTest
