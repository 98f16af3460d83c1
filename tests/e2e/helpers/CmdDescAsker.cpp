// Asks a program for its options description as the settings dialog does:
// starts it with "-@cmddesc", a window handle, a file name and an event
// name, waits for the event, then checks the file's bytes against the
// description this helper is built with: UTF-16LE code units, no byte-order
// mark, no terminator.
//   mox_cmddesc_asker <program> <answer file>
// Exit code 0 when the answer is right, 1 otherwise (the reason on stderr).

#include "core/base/MOXOptionTable.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mox_cmddesc_asker <program> <answer file>\n");
        return 1;
    }
    const std::wstring program = argv[1];
    const std::wstring answer = argv[2];
    const std::wstring eventName = L"MOXCmdDescAsker" + std::to_wstring(GetCurrentProcessId());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    std::wstring command = L"\"" + program + L"\" -@cmddesc 0 \"" + answer + L"\" " + eventName;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &pi)) {
        std::fprintf(stderr, "cannot start the program\n");
        return 1;
    }
    // The settings dialog gives up after 10 seconds; a loaded machine gets more.
    const DWORD waited = WaitForSingleObject(event, 60000);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (waited != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the event was not set\n");
        return 1;
    }

    std::ifstream in(answer.c_str(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ZEL::tZELString desc = MOX::MOXGetOptionsDesc();
    std::string expected;
    for (zel_int i = 0; i < desc.GetLen(); ++i) {
        expected += static_cast<char>(desc[i] & 0xFF);
        expected += static_cast<char>(desc[i] >> 8);
    }
    if (bytes != expected) {
        std::fprintf(stderr, "the answer differs: %zu bytes, %zu expected\n", bytes.size(),
                     expected.size());
        return 1;
    }
    std::printf("the options description arrived: %zu bytes\n", bytes.size());
    return 0;
}
