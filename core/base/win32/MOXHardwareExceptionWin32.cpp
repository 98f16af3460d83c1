// The recorder of the hardware-exception report: a vectored exception
// handler that sees every processor exception of the process first, on the
// faulting thread, takes the snapshot and appends it to the report file. It
// handles nothing itself (the fault goes on as it would have), with one
// exception: the fault of MOXProbeNullAddress resumes after its instruction.
//
// The recorder runs inside a faulting context: it probes every foreign read
// with VirtualQuery (never by faulting), allocates nothing, and keeps a
// re-entry guard of its own per thread (a thread-local slot taken at
// installation, which, unlike the compiler's thread-local storage, never
// allocates). When two threads fault at the same moment the first keeps the
// record and the second is not recorded, so neither report is a mixture. A
// stack overflow leaves the thread almost no stack: only the fields that need
// no calls are recorded there, and a helper thread writes the file and the
// log.

#include "core/base/MOXHardwareException.h"

#include "core/base/MOXOptions.h"
#include "core/base/MOXProgramVersion.h"

#include <windows.h>

#include <cstring>
#include <string>

// The probe's instructions, at addresses the recorder knows: the read of
// address 0 and the instruction after it.
extern "C" int MOXNullProbeEntry() asm("mox_null_probe_entry");
extern "C" char MOXNullProbeFault[] asm("mox_null_probe_fault");
extern "C" char MOXNullProbeResume[] asm("mox_null_probe_resume");
asm(".text\n"
    ".globl mox_null_probe_entry\n"
    "mox_null_probe_entry:\n"
    "  xorl %eax, %eax\n"
    ".globl mox_null_probe_fault\n"
    "mox_null_probe_fault:\n"
    "  movl 0, %eax\n"
    ".globl mox_null_probe_resume\n"
    "mox_null_probe_resume:\n"
    "  ret\n");

namespace MOX {

namespace {

#if defined(__i386__)
static_assert(sizeof(CONTEXT) == kMOXX86ContextSize);
static_assert(offsetof(CONTEXT, Eip) == 184 && offsetof(CONTEXT, Esp) == 196 &&
              offsetof(CONTEXT, ExtendedRegisters) == 204);
DWORD_PTR StackPointerOf(const CONTEXT& c)
{
    return c.Esp;
}
DWORD_PTR& InstructionPointerOf(CONTEXT& c)
{
    return c.Eip;
}
#else
static_assert(sizeof(CONTEXT) == kMOXX64ContextSize);
static_assert(offsetof(CONTEXT, Rip) == 248 && offsetof(CONTEXT, Rsp) == 152 &&
              offsetof(CONTEXT, FltSave) == 256 && offsetof(CONTEXT, ContextFlags) == 48);
DWORD_PTR StackPointerOf(const CONTEXT& c)
{
    return c.Rsp;
}
DWORD_PTR& InstructionPointerOf(CONTEXT& c)
{
    return c.Rip;
}
#endif

using tAddress = tMOXHardwareExceptionRecord::tAddressType;
static_assert(sizeof(tAddress) == sizeof(void*));

// Kinds by exception code; other codes (the compiler's C++ exceptions, debug
// output, breakpoints) are not hardware faults of the program.
struct tCodeKind
{
    DWORD Code;
    zel_uint32 Kind;
};
constexpr tCodeKind kCodeKinds[] = {
        {EXCEPTION_INT_DIVIDE_BY_ZERO, 3}, {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, 4},
        {EXCEPTION_INT_OVERFLOW, 5},       {EXCEPTION_FLT_INVALID_OPERATION, 6},
        {EXCEPTION_FLT_STACK_CHECK, 6},    {EXCEPTION_FLT_DENORMAL_OPERAND, 6},
        {EXCEPTION_FLT_DIVIDE_BY_ZERO, 7}, {EXCEPTION_FLT_OVERFLOW, 8},
        {EXCEPTION_FLT_UNDERFLOW, 9},      {EXCEPTION_FLT_INEXACT_RESULT, 9},
        {EXCEPTION_ACCESS_VIOLATION, 11},  {EXCEPTION_PRIV_INSTRUCTION, 12},
        {STATUS_CONTROL_C_EXIT, 13},       {EXCEPTION_STACK_OVERFLOW, 14},
};

zel_uint32 KindOf(DWORD code)
{
    for (const tCodeKind& k : kCodeKinds)
        if (k.Code == code) return k.Kind;
    return 0;
}

// Set at installation, read by the recorder.
DWORD gGuardSlot = TLS_OUT_OF_INDEXES;
std::atomic<bool> gRecording{false};
const std::wstring* gFilePath = nullptr;
const std::wstring* gFolderPath = nullptr;
zel_uint32 gVersion[4] = {};
LPTOP_LEVEL_EXCEPTION_FILTER gPreviousFilter = nullptr;
zel_uint8 gHeader[kMOXHardwareExceptionHeaderSize];

// ----- probes

bool Readable(const void* p, size_t n)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + n;
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info)) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            (info.Protect & 0xFF) == PAGE_EXECUTE)
            return false;
        at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// Copies the most bytes, max down to 1, readable from the address; answers
// how many (0 when none is).
zel_uint32 CopyReadable(void* to, uintptr_t from, zel_uint32 max)
{
    for (zel_uint32 n = max; n > 0; --n) {
        if (Readable(reinterpret_cast<const void*>(from), n)) {
            std::memcpy(to, reinterpret_cast<const void*>(from), n);
            return n;
        }
    }
    return 0;
}

// The loaded module whose image starts at the allocation base of the
// committed region holding the address.
HMODULE ModuleAt(uintptr_t address)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info)) return nullptr;
    if (info.State != MEM_COMMIT || !info.AllocationBase) return nullptr;
    auto module = static_cast<HMODULE>(info.AllocationBase);
    char name[8];
    return GetModuleFileNameA(module, name, sizeof name) ? module : nullptr;
}

// A direct call (E8 rel32) ending at v, or an indirect one (FF /2) among the
// 16 bytes before it.
bool IsReturnAddress(uintptr_t v)
{
    if (v < 16 || !Readable(reinterpret_cast<const void*>(v), 4) || !ModuleAt(v) ||
        !Readable(reinterpret_cast<const void*>(v - 16), 16))
        return false;
    const auto* before = reinterpret_cast<const zel_uint8*>(v - 16);
    if (before[16 - 5] == 0xE8) return true;
    for (int i = 0; i < 15; ++i)
        if (before[i] == 0xFF && ((before[i + 1] >> 3) & 7) == 2) return true;
    return false;
}

} // namespace

// ----- the file

void MOXWriteHardwareExceptionFile()
{
    if (!gFilePath) return;
    CreateDirectoryW(gFolderPath->c_str(), nullptr);
    HANDLE file = CreateFileW(gFilePath->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    MOXFillHardwareExceptionFileHeader(gHeader, gVersion);
    DWORD written = 0;
    WriteFile(file, gHeader, sizeof gHeader, &written, nullptr);
    WriteFile(file, &MOXHardwareExceptionRecord, sizeof MOXHardwareExceptionRecord, &written,
              nullptr);
    CloseHandle(file);
}

namespace {

DWORD WINAPI WriteEntryThread(void*)
{
    MOXWriteHardwareExceptionFile();
    return 0;
}

DWORD WINAPI WriteLogThread(void*)
{
    try {
        MOXWriteHardwareExceptionLog();
    } catch (...) {
    }
    return 0;
}

// The writer of a stack overflow's report, made at installation. What is
// left of an overflowed stack can be too little to make a thread, or even
// for the system to reach the last-chance filter (how little depends on how
// the overflowing code lays out its frames), and a fault there ends the
// thread with no report. So the overflowing thread only wakes this one,
// which writes the entry and, as the process will hardly reach a safe
// point, the log report at once. It serves one overflow and ends, so that
// it never keeps a process alive whose threads are gone.
HANDLE gOverflowRequest = nullptr;
HANDLE gOverflowDone = nullptr;
std::atomic<bool> gOverflowWriterWaiting{false};

DWORD WINAPI OverflowWriterThread(void*)
{
    WaitForSingleObject(gOverflowRequest, INFINITE);
    MOXWriteHardwareExceptionFile();
    WriteLogThread(nullptr);
    SetEvent(gOverflowDone);
    return 0;
}

void StartOverflowWriter()
{
    gOverflowRequest = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    gOverflowDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!gOverflowRequest || !gOverflowDone) return;
    if (HANDLE t = CreateThread(nullptr, 0, OverflowWriterThread, nullptr, 0, nullptr)) {
        CloseHandle(t);
        gOverflowWriterWaiting = true;
    }
}

} // namespace

// ----- the recorder

void MOXRecordHardwareException(zel_uint32 kind, const void* exceptionRecord,
                                uintptr_t stackPointer, const void*, const void* contextRecord)
{
    const EXCEPTION_RECORD& exception = *static_cast<const EXCEPTION_RECORD*>(exceptionRecord);
    const auto* context = static_cast<const CONTEXT*>(contextRecord);
    const uintptr_t sp = stackPointer;
    tMOXHardwareExceptionRecord& r = MOXHardwareExceptionRecord;
    const auto ip = reinterpret_cast<uintptr_t>(exception.ExceptionAddress);
    r.Kind = kind;
    if (kind == kMOXAccessViolationKind && exception.NumberParameters >= 2) {
        r.AccessKind = static_cast<zel_uint32>(exception.ExceptionInformation[0]);
        r.InaccessibleAddress = static_cast<tAddress>(exception.ExceptionInformation[1]);
    }
    if (context && Readable(context, sizeof(CONTEXT)))
        std::memcpy(r.Context, context, sizeof(CONTEXT));
    else
        std::memset(r.Context, 0, sizeof r.Context);
    r.ExceptionAddress = static_cast<tAddress>(ip);
    r.StackPointer = static_cast<tAddress>(sp);
    // Counts that cannot be filled are zero, never left from an earlier
    // exception.
    r.ModulePath[0] = 0;
    r.CodeCount = r.StackCount = r.TraceCount = 0;

    if (kind == kMOXStackOverflowKind) {
        // No stack to spare: the file is written by a helper thread.
        MOXHardwareExceptionPending = true;
        if (gOverflowWriterWaiting.exchange(false)) {
            SetEvent(gOverflowRequest);
            WaitForSingleObject(gOverflowDone, 10000);
        } else if (HANDLE t =
                           CreateThread(nullptr, 0x10000, WriteEntryThread, nullptr, 0, nullptr)) {
            WaitForSingleObject(t, 10000);
            CloseHandle(t);
        }
        return;
    }

    r.CodeCount = CopyReadable(r.Code, ip, kMOXRecordCodeBytes);
    if (HMODULE module = ModuleAt(ip)) {
        if (!GetModuleFileNameA(module, r.ModulePath, sizeof r.ModulePath)) r.ModulePath[0] = 0;
        r.ModulePath[sizeof r.ModulePath - 1] = 0;
    }

    zel_uint32 words = 0;
    for (zel_uint32 n = kMOXRecordStackWords; n > 0; --n) {
        if (Readable(reinterpret_cast<const void*>(sp), n * sizeof(tAddress))) {
            words = n;
            break;
        }
    }
    std::memcpy(r.Stack, reinterpret_cast<const void*>(sp), words * sizeof(tAddress));
    r.StackCount = words;
    for (zel_uint32 i = 0; i < words; ++i)
        r.StackDataCount[i] = CopyReadable(r.StackData[i], r.Stack[i], kMOXRecordStackDataBytes);
    for (zel_uint32 i = words; i < kMOXRecordStackWords; ++i)
        r.StackDataCount[i] = 0;

    // The call trace walks on past the copied words.
    for (uintptr_t at = sp; r.TraceCount < kMOXRecordTraceCount; at += sizeof(tAddress)) {
        if (!Readable(reinterpret_cast<const void*>(at), sizeof(tAddress))) break;
        const uintptr_t v = *reinterpret_cast<const uintptr_t*>(at);
        if (IsReturnAddress(v)) r.Trace[r.TraceCount++] = static_cast<tAddress>(v);
    }
    for (zel_uint32 i = 0; i < kMOXRecordTraceCount; ++i)
        r.TraceCodeCount[i] = i < r.TraceCount ? CopyReadable(r.TraceCode[i], r.Trace[i],
                                                              kMOXRecordTraceCodeBytes)
                                               : 0;

    MOXHardwareExceptionPending = true;
    MOXWriteHardwareExceptionFile();
}

namespace {

LONG CALLBACK Recorder(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD& exception = *info->ExceptionRecord;
    const zel_uint32 kind = KindOf(exception.ExceptionCode);
    if (!kind || TlsGetValue(gGuardSlot)) return EXCEPTION_CONTINUE_SEARCH;
    TlsSetValue(gGuardSlot, reinterpret_cast<void*>(1));
    bool idle = false;
    if (gRecording.compare_exchange_strong(idle, true)) {
        MOXRecordHardwareException(kind, &exception, StackPointerOf(*info->ContextRecord), nullptr,
                                   info->ContextRecord);
        gRecording = false;
    }
    TlsSetValue(gGuardSlot, nullptr);

    if (exception.ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
        exception.ExceptionAddress == MOXNullProbeFault) {
        InstructionPointerOf(*info->ContextRecord) =
                reinterpret_cast<DWORD_PTR>(MOXNullProbeResume);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The last chance before an unhandled fault ends the process: the pending
// report reaches the log (and the log file). A helper thread writes it, as
// the faulting thread may have no stack left.
LONG WINAPI LastChance(EXCEPTION_POINTERS* info)
{
    if (MOXHardwareExceptionPending) {
        if (HANDLE t = CreateThread(nullptr, 0, WriteLogThread, nullptr, 0, nullptr)) {
            WaitForSingleObject(t, 10000);
            CloseHandle(t);
        }
    }
    return gPreviousFilter ? gPreviousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

bool SystemModuleAt(zel_uint64 address, ZEL::tZELString& fileName, zel_uint64& base)
{
    HMODULE module = ModuleAt(static_cast<uintptr_t>(address));
    if (!module) return false;
    wchar_t path[MAX_PATH + 1] = {};
    if (!GetModuleFileNameW(module, path, MAX_PATH)) return false;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    fileName = ZEL::tZELString(reinterpret_cast<const zel_char*>(name));
    base = reinterpret_cast<uintptr_t>(module);
    return true;
}

} // namespace

void MOXInstallHardwareExceptionRecorder()
{
    static bool installed = false;
    if (installed) return;
    installed = true;

    const ZEL::tZELString folder = MOXGetNativeDataPath();
    const auto* text = reinterpret_cast<const wchar_t*>(folder.c_str());
    gFolderPath = new std::wstring(text ? text : L"");
    gFilePath = new std::wstring(*gFolderPath + L"hwexcept.log");
    zel_int v[4] = {};
    MOXGetSystemVersion(v[0], v[1], v[2], v[3]);
    for (int i = 0; i < 4; ++i)
        gVersion[i] = static_cast<zel_uint32>(v[i]);
    MOXSetModuleAtAddress(SystemModuleAt);

    gGuardSlot = TlsAlloc();
    if (gGuardSlot == TLS_OUT_OF_INDEXES) return;
    StartOverflowWriter();
    AddVectoredExceptionHandler(1, Recorder);
    gPreviousFilter = SetUnhandledExceptionFilter(LastChance);
}

bool MOXProbeNullAddress()
{
    if (gGuardSlot == TLS_OUT_OF_INDEXES) return false;
    (void)MOXNullProbeEntry();
    return true;
}

} // namespace MOX
