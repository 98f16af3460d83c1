/*
 * Gathers the text that describes a program's options from two sources, the program itself and the
 * modules near it, and joins both into one UTF-16 string. MOXReadExecutableOptionsDesc leads: it
 * starts the program hidden, waits for a named event, reads the reply file through
 * MOXReadOptionsDescReply and appends what MOXGetPluginOptionDescs finds in two folders. That
 * function filters names by their ending and asks MOXGetPluginOptionDesc about each match. The set
 * of overrides is the one thing kept between calls.
 */
#include "forms/win32/ConfOptionsDesc.h"

#include "core/base/MOXFile.h"
#include "core/base/MOXLayeredOption.h"
#include "core/base/MOXOptionDesc.h"
#include "core/base/MOXOptions.h"
#include "core/base/win32/MOXWideText.h"
#include "core/msg/MOXMessages.h"
#include "core/msg/MOXThrowers.h"
#include "script/runtime/ZELError.h"

#include <vector>

namespace MOX {

using ZEL::tZELString;

namespace {

constexpr DWORD kReplyWait = 10000;

std::u16string Units(const tZELString& s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

// Works because wchar_t is 16 bits wide on Windows. The pointer is s's own buffer, so s must
// outlive its use and stay unchanged meanwhile.
const wchar_t* W(const std::u16string& s)
{
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

std::u16string Decimal(long long n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

[[noreturn]] void NoReply(const tZELString& exePath)
{
    ZEL::ZELThrowError(u"The program \"" + exePath + u"\" did not reply!");
}

// Built on first use, so it does not depend on the order in which static objects of different
// sources are initialized.
tMOXOptionsDescOverrides& Overrides()
{
    static tMOXOptionsDescOverrides overrides;
    return overrides;
}

} // namespace

// The parameter holds the new set on entry and the previous one after the swap; passing the
// returned set back in restores the earlier state.
tMOXOptionsDescOverrides MOXExchangeOverrides(tMOXOptionsDescOverrides overrides)
{
    std::swap(overrides, Overrides());
    return overrides;
}

std::u16string MOXGetPluginOptionDescs(const std::u16string& folder, const zel_char* pattern)
{
    std::u16string text;
    MOXListNativeFiles(
            tZELString(folder.c_str(), static_cast<int>(folder.size())),
            [&](const tZELString& name) {
                const std::u16string n = Units(name);
                const std::u16string ext = pattern;
                // The length test drops a name that is nothing but the extension and keeps the
                // subtraction from wrapping below zero. For "a.dll" and ".dll" the sizes are 5 and
                // 4, so the part from index 1 is compared.
                if (n.size() <= ext.size() ||
                    !MOXSameOptionName(std::u16string_view(n).substr(n.size() - ext.size()), ext))
                    return;
                const std::u16string path = folder + n;
                text += MOXGetPluginOptionDesc(
                        tZELString(path.c_str(), static_cast<int>(path.size())));
            });
    return text;
}

std::u16string MOXReadOptionsDescReply(const tZELString& path)
{
    std::string bytes;
    {
        tMOXFile file;
        if (!file.Open(path, tMOXFile::fmRead)) return {};
        const zel_int64 size = file.GetSize();
        // Must come before the cast, which would turn a negative size into a huge one.
        if (size < 0) return {};
        bytes.resize(static_cast<size_t>(size));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return {};
    }
    std::u16string text;
    // Low byte first: 41 00 42 gives U+0041, and the loop ends at i = 2 because 3 < 3 fails. The
    // casts to unsigned char keep bytes from 0x80 up from being sign-extended into the other half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}

std::u16string MOXGetPluginOptionDesc(const tZELString& path)
{
    char head[kMOXHasOptionMarkerWindow] = {};
    size_t got = 0;
    {
        tMOXFile file;
        if (!file.Open(path, tMOXFile::fmRead))
            MOXThrowExceptionMessage(MOXCannotOpenStorage, path);
        got = file.Read(head, sizeof head);
    }
    // Tested on the raw bytes before loading, so a module without the marker never gets to run its
    // start-up code here.
    if (!MOXHasOptionMarker(head, got)) return {};
    // By its full path, so that no other folder's module of the name loads.
    HMODULE module = LoadLibraryExW(MOXWide(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return {};
    using tGetOptionDesc = const wchar_t* (*)();
    const auto get = reinterpret_cast<tGetOptionDesc>(
            reinterpret_cast<void*>(GetProcAddress(module, "GetOptionDesc")));
    std::u16string text;
    if (get)
        if (const wchar_t* desc = get()) text = reinterpret_cast<const char16_t*>(desc);
    // Only after the text is copied: desc may point into the module's own memory, which goes away
    // with it.
    FreeLibrary(module);
    return text;
}

std::u16string MOXReadExecutableOptionsDesc(const tZELString& exePath, HWND window)
{
    if (!MOXNativeFileExists(exePath)) return {};
    // One name serves both the event and the file; process id 4120 gives "plvnot4120", which keeps
    // dialogs in different processes apart.
    const std::u16string name = u"plvnot" + Decimal(GetCurrentProcessId());
    std::u16string temp = Units(MOXGetNativeTemporaryFolder());
    if (!temp.empty() && temp.back() != u'\\') temp += u'\\';
    temp += name;
    // A file left under the same name would otherwise be taken for the new reply.
    DeleteFileW(W(temp));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, W(name));
    if (!event) NoReply(exePath);

    std::u16string command = u"\"" + Units(exePath) + u"\" -@cmddesc " +
                             Decimal(reinterpret_cast<intptr_t>(window)) + u" \"" + temp +
                             u"\" \"" + name + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a modifiable copy with its own
    // terminator.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    // A program that cannot be started will not answer: no need to wait.
    if (!CreateProcessW(MOXWide(exePath), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        CloseHandle(event);
        NoReply(exePath);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const DWORD waited = Overrides().Wait ? Overrides().Wait(event, kReplyWait)
                                          : WaitForSingleObject(event, kReplyWait);
    CloseHandle(event);
    if (waited != WAIT_OBJECT_0) NoReply(exePath);

    std::u16string text = MOXReadOptionsDescReply(tZELString(temp.c_str()));
    DeleteFileW(W(temp));
    std::u16string folder = Units(MOXExtractFileDir(exePath)) + u"\\";
    for (const std::u16string& sub : {std::u16string(), std::u16string(u"plugin\\")})
        for (const zel_char* ext : {u".dll", u".mpx"})
            text += MOXGetPluginOptionDescs(folder + sub, ext);
    return text;
}

} // namespace MOX
