/*
 * Carries out requests to the desktop and the system: message boxes, launching programs, reading
 * the registry, a named lock, screen measures and key states. The registry read takes the most
 * steps: the path is split into root, key and value, the root becomes a predefined handle, and the
 * data is queried for its size, then fetched and converted. The result is cleared first, so each
 * early return leaves it cleared.
 */
#include "core/base/MOXSystemPlatform.h"

#include "core/base/SystemPlatformIntf.h"
#include "core/base/win32/MOXDialogOwner.h"
#include "core/base/win32/MOXModal.h"
#include "core/base/win32/MOXWideText.h"

#include <windows.h>

#include <shellapi.h>

#include <process.h>

#include <algorithm>
#include <vector>

namespace MOX {

using ZEL::tZELString;

namespace {

HKEY RootKey(tMOXRegistryRoot root)
{
    switch (root) {
    case tMOXRegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case tMOXRegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case tMOXRegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
    case tMOXRegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case tMOXRegistryRoot::Users: return HKEY_USERS;
    case tMOXRegistryRoot::PerformanceData: return HKEY_PERFORMANCE_DATA;
    case tMOXRegistryRoot::DynData: return HKEY_DYN_DATA;
    }
    return HKEY_CURRENT_USER;
}

// Closes the key on whichever return leaves the function; copying is barred because two holders
// would close it twice.
class tKeyHold
{
public:
    explicit tKeyHold(HKEY key) : Key(key) {}
    ~tKeyHold() { RegCloseKey(Key); }
    tKeyHold(const tKeyHold&) = delete;
    tKeyHold& operator=(const tKeyHold&) = delete;

private:
    HKEY Key;
};

} // namespace

void MOXInform(const tZELString& text, const tZELString& caption)
{
    // The wide box: the text reaches the user as the script wrote it.
    (void)MOXMessageBox(MOXGetDialogOwnerWindowHandle(), text, caption, MB_OK | MB_ICONINFORMATION);
}

bool MOXShellExecute(const tZELString& target, const tZELString& parameters)
{
    const HINSTANCE result =
            ShellExecuteW(nullptr, nullptr, MOXWide(target),
                          parameters.IsEmpty() ? nullptr : MOXWide(parameters), L"", SW_SHOWNORMAL);
    // The handle is really a status number: above 32 means success, while 2, for example, means
    // the file was not found.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

zel_int MOXRunCommandLine(const tZELString& commandLine)
{
    // Runs through the command interpreter and blocks until it ends.
    return _wsystem(MOXWide(commandLine));
}

void MOXReadRegValue(ZEL::tZELVariant& result, const tZELString& path)
{
    result.Clear();
    tMOXRegistryPath parts;
    if (!MOXSplitRegistryPath(path, parts)) return;

    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKey(parts.Root), MOXWide(parts.Key), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const tKeyHold hold(key);
    const wchar_t* name = MOXWide(parts.Value);

    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer the call reports type and size alone, so other types are turned away before
    // anything is read.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_DWORD &&
        type != REG_DWORD_BIG_ENDIAN)
        return;

    // The value may change between the calls: grow and read again. The
    // buffer has zeroed room beyond what the system reports, and the reading
    // below stops at the reported size, as a stored text need not end in a
    // terminator.
    std::vector<BYTE> buffer;
    DWORD got = 0;
    for (;;) {
        // The four spare zero bytes let the number case copy four bytes even when the stored value
        // is shorter.
        buffer.assign(static_cast<size_t>(size) + 4, 0);
        got = size;
        const LONG rc = RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &got);
        if (rc == ERROR_MORE_DATA) {
            size += 1024;
            continue;
        }
        if (rc != ERROR_SUCCESS) return;
        break;
    }
    got = std::min(got, size);

    // The second query wrote type again, so a value that changed its type in between can reach the
    // default case and leave the result cleared.
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const auto* text = reinterpret_cast<const zel_char*>(buffer.data());
        // Bytes to code units: 10 bytes holding "abcd" and its terminator give count 5 and length
        // 4.
        const size_t count = got / sizeof(zel_char);
        const size_t length = std::find(text, text + count, u'\0') - text;
        result = tZELString(text, static_cast<int>(length));
        break;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        DWORD value = 0;
        std::copy(buffer.begin(), buffer.begin() + 4, reinterpret_cast<BYTE*>(&value));
        // Stored bytes 12 34 56 78 load as 0x78563412 and are swapped to 0x12345678.
        if (type == REG_DWORD_BIG_ENDIAN)
            value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) |
                    (value << 24);
        // Widened from unsigned, so 0xFFFFFFFF becomes 4294967295, not -1.
        result = static_cast<zel_int64>(value);
        break;
    }
    default: break;
    }
}

bool MOXCreateAppLock(const tZELString& key)
{
    // The handle stays open until the process ends: that is the lock.
    SetLastError(0);
    // Opening a mutex that already exists also gives a handle; only the last error,
    // ERROR_ALREADY_EXISTS, tells it apart, hence the reset before the call.
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, MOXWide(key));
    return mutex && GetLastError() == 0;
}

tMOXScreenMetrics MOXGetSystemScreenMetrics()
{
    tMOXScreenMetrics m;
    m.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    m.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    m.WorkLeft = work.left;
    m.WorkTop = work.top;
    m.WorkRight = work.right;
    m.WorkBottom = work.bottom;
    m.SwapButtons = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    return m;
}

zel_uint16 MOXGetSystemKeyState(zel_uint key)
{
    // The top bit, 0x8000, says the key is down now.
    return static_cast<zel_uint16>(GetAsyncKeyState(static_cast<int>(key)));
}

} // namespace MOX
