#include "core/base/win32/MOXObjectMapPipe.h"

#include "core/base/DebugIntf.h"
#include "core/base/MOXAtExit.h"
#include "core/base/MOXLog.h"
#include "core/base/MOXOptionTable.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXPlatform.h"
#include "core/base/MOXStartupList.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELMessages.h"
#include "script/runtime/ZELObjectHashMap.h"

#include <new>
#include <vector>

namespace MOX {

using namespace ZEL;

// ----- the stream

tMOXPipeStream::~tMOXPipeStream()
{
    if (Handle && Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
}

zel_uint64 tMOXPipeStream::Seek(zel_int64, zel_int)
{
    return 0;
}

zel_uint tMOXPipeStream::Read(void* buffer, zel_uint size)
{
    DWORD read = 0;
    if (!ReadFile(Handle, buffer, size, &read, nullptr)) return 0;
    return read;
}

zel_uint tMOXPipeStream::Write(const void* buffer, zel_uint size)
{
    DWORD written = 0;
    if (!WriteFile(Handle, buffer, size, &written, nullptr)) written = 0;
    FlushFileBuffers(Handle);
    return written;
}

void tMOXPipeStream::Truncate() {}

zel_uint64 tMOXPipeStream::GetSize()
{
    return 0;
}

namespace {

// ----- sending

// The sender's stream, made in place when the pipe opens and never
// destroyed: the pipe stays open until the process ends, and its end is the
// end of the record for the receiver.
alignas(tMOXPipeStream) unsigned char gSenderStorage[sizeof(tMOXPipeStream)];

void StartReceiver(HANDLE readEnd)
{
    const tZELString exe = MOXGetExecutablePath();
    const auto* path = reinterpret_cast<const wchar_t*>(exe.c_str());
    std::wstring line = L"\"" + std::wstring(path ? path : L"") + L"\" -@processohmlog";
    std::vector<wchar_t> commandLine(line.begin(), line.end());
    commandLine.push_back(0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_SHOWNORMAL;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(path, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // A copy that cannot be started reports nothing; the writes into the
    // pipe then fail without effect.
}

// The records end at the end of the pipe; a damaged one stops the replay
// with the report of what was read.
class tReportOutput final : public iZELConsoleOutput
{
public:
    void Write(const zel_char* text) override
    {
        Begin();
        MOXGetConsoleOutput()->Write(text);
    }
    void WriteLine(const zel_char* line) override
    {
        Begin();
        MOXGetConsoleOutput()->WriteLine(line);
    }

private:
    // The first line of a report starts the log file when so configured.
    void Begin()
    {
        if (Begun) return;
        Begun = true;
        MOXOnError();
    }
    bool Begun = false;
};

struct tRegisterSender
{
    tRegisterSender()
    {
        MOXAddAtExitHandler(tMOXAtExitRow::ObjectMapLogProcess, MOXStartObjectHashMapLogProcess);
    }
};
ZEL_STARTUP_ORDER(MOX_STARTUP_OBJECT_MAP_SENDER) tRegisterSender RegisterSender;

} // namespace

void MOXStartObjectHashMapLogProcess()
{
    if (!ZELObjectMapExists() && !ZELObjectMapEnabled()) return;

    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    // The second copy holds only the read end.
    HANDLE ownWriteEnd = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), writeEnd, GetCurrentProcess(), &ownWriteEnd, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return;
    }
    CloseHandle(writeEnd);
    StartReceiver(readEnd);
    CloseHandle(readEnd);

    auto* stream = new (gSenderStorage) tMOXPipeStream(ownWriteEnd);
    ZELObjectMapAttachLog(stream);
    ZELObjectMapWriteAllToLog();
    if (ZELObjectMapExists()) ZELObjectMapRelease();
}

bool MOXReceiveObjectHashMapLog()
{
    if (MOXFindRawArgument(tMOXOption::ProcessOHMLog) < 0) return false;
    MOXLoadOptions();
    tMOXPipeStream input(GetStdHandle(STD_INPUT_HANDLE));
    tReportOutput output;
    try {
        (void)ZELObjectMapProcessLog(&input, &output);
    } catch (const eZEL& e) {
        output.WriteLine(e.GetMessage().c_str());
    }
    SetStdHandle(STD_INPUT_HANDLE, nullptr);
    return true;
}

} // namespace MOX
