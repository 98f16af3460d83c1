// The recorder under the system: real faults of this program, each recorded
// on the faulting thread into the record and appended to the report file in
// the data folder (the test program's "savedata").

#include "core/base/MOXHardwareException.h"

#include "core/base/MOXOptions.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

// A division by zero at a known instruction (idiv %ecx, two bytes).
extern "C" int MOXTestDivideByZero() asm("mox_test_divide_by_zero");
extern "C" char MOXTestDivideFault[] asm("mox_test_divide_fault");
asm(".text\n"
    ".globl mox_test_divide_by_zero\n"
    "mox_test_divide_by_zero:\n"
    "  xorl %ecx, %ecx\n"
    "  movl $1, %eax\n"
    "  cltd\n"
    ".globl mox_test_divide_fault\n"
    "mox_test_divide_fault:\n"
    "  idivl %ecx\n"
    "  ret\n");

// A write to address 0 that nothing handles.
extern "C" void MOXTestUnhandledWrite() asm("mox_test_unhandled_write");
asm(".text\n"
    ".globl mox_test_unhandled_write\n"
    "mox_test_unhandled_write:\n"
    "  movl %eax, 0\n"
    "  ret\n");

namespace {

using namespace MOX;

// Called after the recorder: steps over the test's division.
LONG CALLBACK SkipDivision(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionAddress != MOXTestDivideFault)
        return EXCEPTION_CONTINUE_SEARCH;
#if defined(__i386__)
    info->ContextRecord->Eip += 2;
#else
    info->ContextRecord->Rip += 2;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

constexpr std::uintmax_t kEntrySize =
        kMOXHardwareExceptionHeaderSize + sizeof(tMOXHardwareExceptionRecord);

class HardwareExceptionRecorder : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        MOXEnsureDataFolder();
        const auto* folder = reinterpret_cast<const wchar_t*>(MOXGetNativeDataPath().c_str());
        File = new std::filesystem::path(std::filesystem::path(folder) / L"hwexcept.log");
        // A child of the tests below adds to its parent's file.
        if (!GetEnvironmentVariableW(L"MOX_TEST_UNHANDLED_FAULT", nullptr, 0))
            std::filesystem::remove(*File);
        MOXInstallHardwareExceptionRecorder();
        AddVectoredExceptionHandler(0, SkipDivision);
    }
    static std::uintmax_t FileSize()
    {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(*File, error);
        return error ? 0 : size;
    }
    static std::string ModuleName()
    {
        const std::string path(MOXHardwareExceptionRecord.ModulePath);
        return path.substr(path.find_last_of('\\') + 1);
    }
    static inline std::filesystem::path* File = nullptr;
};

TEST_F(HardwareExceptionRecorder, ReadOfAddressZero)
{
    const std::uintmax_t before = FileSize();
    MOXHardwareExceptionPending = false;
    EXPECT_TRUE(MOXProbeNullAddress());
    const tMOXHardwareExceptionRecord& r = MOXHardwareExceptionRecord;
    EXPECT_TRUE(MOXHardwareExceptionPending);
    EXPECT_EQ(r.Kind, 11u);
    EXPECT_EQ(r.AccessKind, 0u);
    EXPECT_EQ(r.InaccessibleAddress, 0u);
    // mov 0, %eax: 8B 04 25 and a displacement of 0 (the 32-bit form: A1).
    ASSERT_GE(r.CodeCount, 5u);
    EXPECT_TRUE(r.Code[0] == 0x8B || r.Code[0] == 0xA1) << int(r.Code[0]);
    EXPECT_EQ(ModuleName(), "mox_hardware_exception.exe");
    EXPECT_EQ(r.StackCount, kMOXRecordStackWords);
    EXPECT_GT(r.TraceCount, 0u);
    EXPECT_EQ(FileSize(), before + kEntrySize);
}

TEST_F(HardwareExceptionRecorder, DivisionByZeroThenAnotherEntry)
{
    const std::uintmax_t before = FileSize();
    (void)MOXTestDivideByZero();
    const tMOXHardwareExceptionRecord& r = MOXHardwareExceptionRecord;
    EXPECT_EQ(r.Kind, 3u);
    EXPECT_EQ(reinterpret_cast<void*>(static_cast<uintptr_t>(r.ExceptionAddress)),
              static_cast<void*>(MOXTestDivideFault));
    EXPECT_EQ(r.Code[0], 0xF7);
    EXPECT_EQ(r.Code[1], 0xF9);
    EXPECT_EQ(FileSize(), before + kEntrySize);

    // The log report of the pending record, once.
    MOXTest::tLogCapture log;
    MOXWriteHardwareExceptionLog();
    EXPECT_TRUE(log.HasPrefix("Exception : Divide By Zero  at  "));
    EXPECT_FALSE(MOXHardwareExceptionPending);
}

// A C++ exception passes the recorder without a record.
TEST_F(HardwareExceptionRecorder, LanguageExceptionsAreNotRecorded)
{
    MOXHardwareExceptionPending = false;
    const std::uintmax_t before = FileSize();
    try {
        throw std::runtime_error("not hardware");
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(MOXHardwareExceptionPending);
    EXPECT_EQ(FileSize(), before);
}

// Endless recursion that the compiler cannot turn into a loop, with frames of
// about the size given: where the overflow strikes, and so how much stack the
// handlers have left, depends on it. Endless on purpose, hence the pragma.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
template <int Bytes>
int Recurse(int n)
{
    volatile char frame[Bytes];
    frame[0] = static_cast<char>(n);
    return Recurse<Bytes>(n + 1) + frame[0];
}
#pragma GCC diagnostic pop

// Runs this program's test of the name given as a child whose fault (of the
// mode given) nothing handles; answers what the child added to the log
// file.
std::string LogOfFaultingChild(const wchar_t* test, const wchar_t* mode)
{
    const auto* folder = reinterpret_cast<const wchar_t*>(MOXGetNativeDataPath().c_str());
    const std::filesystem::path logFile = std::filesystem::path(folder) / L"plvn.console.log";
    // This process may have the file open (an earlier report started it):
    // only what the child adds counts.
    const size_t before = MOXTest::FileExists(logFile) ? MOXTest::ReadFile(logFile).size() : 0;

    wchar_t self[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine =
            std::wstring(L"\"") + self + L"\" --gtest_filter=HardwareExceptionRecorder." + test;
    SetEnvironmentVariableW(L"MOX_TEST_UNHANDLED_FAULT", mode);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"MOX_TEST_UNHANDLED_FAULT", nullptr);
    if (!started) return "(not started)";
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const std::string bytes = MOXTest::ReadFile(logFile).substr(before);
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return MOXTest::U8(MOXTest::Z(text));
}

// A fault that nothing handles ends the process, but its report reaches the
// log file first: this program runs itself for that test.
TEST_F(HardwareExceptionRecorder, UnhandledFaultReportedBeforeTheEnd)
{
    wchar_t mode[16] = {};
    if (GetEnvironmentVariableW(L"MOX_TEST_UNHANDLED_FAULT", mode, 16)) {
        // The child: no error box, no debugger; the process just ends.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        if (std::wstring(mode) == L"overflow64") Recurse<64>(1);
        if (std::wstring(mode) == L"overflow512") Recurse<512>(1);
        // Above a page: the frame's probe faults, below the stack pointer.
        if (std::wstring(mode) == L"overflow5000") Recurse<5000>(1);
        MOXTestUnhandledWrite();
        FAIL() << "the fault was handled";
        return;
    }
    const std::string log = LogOfFaultingChild(L"UnhandledFault*", L"write");
    EXPECT_NE(log.find("Exception : Access Violation(write access to 0x"), std::string::npos)
            << log;
}

// A stack overflow: only the least is recorded on the exhausted stack, the
// file and the log written by a helper thread; whatever the overflowing
// frames' size.
TEST_F(HardwareExceptionRecorder, StackOverflowReportedBeforeTheEnd)
{
    for (const std::wstring mode : {L"overflow64", L"overflow512", L"overflow5000"}) {
        SCOPED_TRACE(std::string(mode.begin(), mode.end()));
        const std::uintmax_t before = FileSize();
        const std::string log = LogOfFaultingChild(L"UnhandledFault*", mode.c_str());
        EXPECT_NE(log.find("Exception : Stack Overflow  at  "), std::string::npos) << log;
        // No stack words: the call trace's heading follows the stack's at once.
        const size_t stack = log.find("Stack data and data pointed by each stack data :\r\n");
        ASSERT_NE(stack, std::string::npos);
        const size_t next = log.find("\r\n", stack) + 2;
        EXPECT_TRUE(log.substr(next, log.find("\r\n", next) - next).ends_with("Call Trace :"));
        EXPECT_EQ(FileSize(), before + kEntrySize);
    }
}

} // namespace
