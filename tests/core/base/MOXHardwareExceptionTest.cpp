// The hardware-exception report's lines and file entry on synthetic records
// of both layouts (no fault needed): each case's lines against its golden,
// the file header byte by byte, and the log report's pending switch.

#include "core/base/MOXHardwareException.h"

#include "core/base/MOXLog.h"
#include "core/msg/MOXMessages.h"
#include "tests/common/MoxTestData.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace MOX;
using ZEL::tZELString;

template <typename T>
void Put(zel_uint8* bytes, size_t at, T value)
{
    std::memcpy(bytes + at, &value, sizeof value);
}

// An x87 register of 10 bytes holding 1.5 (sign and exponent 0x3FFF,
// mantissa 0xC000000000000000).
void PutOnePointFive(zel_uint8* at)
{
    Put<zel_uint64>(at, 0, 0xC000000000000000ull);
    Put<zel_uint16>(at, 8, 0x3FFF);
}

template <typename tRecord>
std::unique_ptr<tRecord> Zeroed()
{
    auto r = std::make_unique<tRecord>();
    std::memset(r.get(), 0, sizeof(tRecord));
    return r;
}

// A module lookup that knows one module.
bool KnownModule(zel_uint64 address, tZELString& name, zel_uint64& base)
{
    if (address < 0x00400000 || address >= 0x00500000) return false;
    name = u"moxwin32.exe";
    base = 0x00400000;
    return true;
}

std::string Join(const std::vector<tZELString>& lines)
{
    std::string text;
    for (const tZELString& line : lines)
        text += MOXTest::U8(line) + "\n";
    return text;
}

// x86: a read of address 0 in the program's module, every context area
// filled, two stack words (one pointing at readable bytes), one return
// address in the module.
std::unique_ptr<tMOXHardwareExceptionRecord32> ReadViolationAtZero32()
{
    auto r = Zeroed<tMOXHardwareExceptionRecord32>();
    r->Kind = 11;
    r->AccessKind = 0;
    r->InaccessibleAddress = 0;
    r->ExceptionAddress = 0x00401234;
    r->StackPointer = 0x0022FF40;
    zel_uint8* c = r->Context;
    Put<zel_uint32>(c, 0, 0x1003F);
    Put<zel_uint32>(c, 4, 0x11);    // Dr0
    Put<zel_uint32>(c, 24, 0x400);  // Dr7
    Put<zel_uint32>(c, 28, 0x27F);  // FP control word
    Put<zel_uint32>(c, 36, 0xFFFF); // FP tag word
    PutOnePointFive(c + 56);        // ST(0)
    Put<zel_uint32>(c, 140, 0x2B);  // GS
    Put<zel_uint32>(c, 144, 0x53);  // FS
    Put<zel_uint32>(c, 156, 0xD1);  // Edi
    Put<zel_uint32>(c, 160, 0x51);  // Esi
    Put<zel_uint32>(c, 164, 0xB1);  // Ebx
    Put<zel_uint32>(c, 168, 0xD2);  // Edx
    Put<zel_uint32>(c, 172, 0xC1);  // Ecx
    Put<zel_uint32>(c, 176, 0);     // Eax
    Put<zel_uint32>(c, 180, 0x0022FF60);
    Put<zel_uint32>(c, 184, 0x00401234);
    Put<zel_uint32>(c, 188, 0x23);   // CS
    Put<zel_uint32>(c, 192, 0x3246); // EFlags: PF ZF IF, IOPL 3
    Put<zel_uint32>(c, 196, 0x0022FF40);
    Put<zel_uint32>(c, 200, 0x2B); // SS
    Put<zel_uint32>(c, 204 + 24, 0x1F80);
    Put<float>(c, 204 + 160, 1.0f); // XMM0 lowest lane
    Put<double>(c, 204 + 160 + 8, -2.5);
    std::strcpy(r->ModulePath, "C:\\Game\\moxwin32.exe");
    const zel_uint8 code[] = {0xA1, 0x00, 0x00, 0x00, 0x00, 0xC3};
    std::memcpy(r->Code, code, sizeof code);
    r->CodeCount = sizeof code;
    r->StackCount = 2;
    r->Stack[0] = 0x00404000;
    r->Stack[1] = 0x00401300;
    r->StackDataCount[0] = 4;
    std::memcpy(r->StackData[0], "ABCD", 4);
    r->StackDataCount[1] = 0;
    r->TraceCount = 1;
    r->Trace[0] = 0x00401300;
    const zel_uint8 after[] = {0x83, 0xC4, 0x04};
    std::memcpy(r->TraceCode[0], after, sizeof after);
    r->TraceCodeCount[0] = sizeof after;
    return r;
}

// x86: an integer division by zero; no extended registers in the context.
std::unique_ptr<tMOXHardwareExceptionRecord32> DivideByZero32()
{
    auto r = Zeroed<tMOXHardwareExceptionRecord32>();
    r->Kind = 3;
    r->AccessKind = 1; // left from nothing: not shown for this kind
    r->ExceptionAddress = 0x00402000;
    r->StackPointer = 0x0022FE00;
    Put<zel_uint32>(r->Context, 0, 0x10007);
    std::strcpy(r->ModulePath, "C:\\Game\\moxwin32.exe");
    r->Code[0] = 0xF7;
    r->Code[1] = 0xF1;
    r->CodeCount = 2;
    r->StackCount = 1;
    r->Stack[0] = 7;
    return r;
}

// x86: a write fault in code outside every module; the return address is
// in none either.
std::unique_ptr<tMOXHardwareExceptionRecord32> NoModule32()
{
    auto r = Zeroed<tMOXHardwareExceptionRecord32>();
    r->Kind = 11;
    r->AccessKind = 1;
    r->InaccessibleAddress = 0x12345678;
    r->ExceptionAddress = 0x7F000010;
    r->StackPointer = 0x0022FE00;
    r->TraceCount = 1;
    r->Trace[0] = 0x7F000100;
    r->TraceCode[0][0] = 0x90;
    r->TraceCodeCount[0] = 1;
    return r;
}

// x86: the stack pointer could not be read, an unnamed kind, a damaged count
// beyond its field.
std::unique_ptr<tMOXHardwareExceptionRecord32> UnreadableStack32()
{
    auto r = Zeroed<tMOXHardwareExceptionRecord32>();
    r->Kind = 14;
    r->ExceptionAddress = 0x00401000;
    r->StackPointer = 0x00030000;
    r->CodeCount = 0;
    r->StackCount = 0;
    r->TraceCount = 0;
    return r;
}

std::unique_ptr<tMOXHardwareExceptionRecord32> UnnamedKind32()
{
    auto r = Zeroed<tMOXHardwareExceptionRecord32>();
    r->Kind = 42;
    r->AccessKind = 8;
    r->ExceptionAddress = 0x00401000;
    r->StackPointer = 0x0022FE00;
    r->CodeCount = 1000; // damaged: at most the field is shown
    r->Code[95] = 0xCC;
    return r;
}

// x64: a read of address 0 with the integer, control and floating-point
// areas filled.
std::unique_ptr<tMOXHardwareExceptionRecord64> ReadViolationAtZero64()
{
    auto r = Zeroed<tMOXHardwareExceptionRecord64>();
    r->Kind = 11;
    r->AccessKind = 0;
    r->InaccessibleAddress = 0;
    r->ExceptionAddress = 0x0000000140001234ull;
    r->StackPointer = 0x000000000022FE40ull;
    zel_uint8* c = r->Context;
    Put<zel_uint32>(c, 48, 0x10001F);
    Put<zel_uint16>(c, 56, 0x33); // CS
    Put<zel_uint16>(c, 66, 0x2B); // SS
    Put<zel_uint32>(c, 68, 0x10246);
    Put<zel_uint64>(c, 120, 0);    // Rax
    Put<zel_uint64>(c, 128, 0xC1); // Rcx
    Put<zel_uint64>(c, 152, 0x22FE40);
    Put<zel_uint64>(c, 160, 0x22FE80);
    Put<zel_uint64>(c, 184, 0x8888888888888888ull); // R8
    Put<zel_uint64>(c, 240, 0xF15);                 // R15
    Put<zel_uint64>(c, 248, 0x140001234ull);
    zel_uint8* f = c + 256;
    Put<zel_uint16>(f, 0, 0x27F);
    Put<zel_uint32>(f, 24, 0x1F80);
    PutOnePointFive(f + 32 + 16 * 7);        // ST(7)
    Put<float>(f, 160 + 16 * 15 + 12, 3.0f); // XMM15 highest lane
    std::strcpy(r->ModulePath, "C:\\Game\\moxwin32.exe");
    const zel_uint8 code[] = {0x8B, 0x04, 0x25, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(r->Code, code, sizeof code);
    r->CodeCount = sizeof code;
    r->StackCount = 1;
    r->Stack[0] = 0x0000000140001500ull;
    r->StackDataCount[0] = 2;
    r->StackData[0][0] = 0x48;
    r->StackData[0][1] = 0x89;
    r->TraceCount = 1;
    r->Trace[0] = 0x0000000140001500ull;
    r->TraceCode[0][0] = 0x90;
    r->TraceCodeCount[0] = 1;
    return r;
}

bool KnownModule64(zel_uint64 address, tZELString& name, zel_uint64& base)
{
    if (address < 0x140000000ull || address >= 0x140100000ull) return false;
    name = u"moxwin32.exe";
    base = 0x140000000ull;
    return true;
}

// The golden's text; with MOX_WRITE_GOLDEN naming a folder the actual text
// is written there under the golden's name, so that a deliberate change can
// be reviewed and taken over.
void ExpectGolden(const std::string& actual, const char* golden)
{
    if (const char* folder = std::getenv("MOX_WRITE_GOLDEN"))
        MOXTest::WriteFile(std::filesystem::path(folder) / golden, actual);
    EXPECT_EQ(actual, std::string(MoxTestData(golden))) << golden;
}

TEST(HardwareExceptionReport, LinesOfTheX86Record)
{
    struct tCase
    {
        const char* Golden;
        std::unique_ptr<tMOXHardwareExceptionRecord32> (*Make)();
    };
    const tCase cases[] = {
            {"hwexcept_read_at_zero_x86.golden", ReadViolationAtZero32},
            {"hwexcept_divide_by_zero_x86.golden", DivideByZero32},
            {"hwexcept_no_module_x86.golden", NoModule32},
            {"hwexcept_unreadable_stack_x86.golden", UnreadableStack32},
            {"hwexcept_unnamed_kind_x86.golden", UnnamedKind32},
    };
    for (const tCase& c : cases)
        ExpectGolden(Join(MOXFormatHardwareExceptionReport(*c.Make(), KnownModule)), c.Golden);
}

TEST(HardwareExceptionReport, FirstLineOfAReadAtZero)
{
    // The access part follows the kind's name without a blank.
    const std::vector<tZELString> lines =
            MOXFormatHardwareExceptionReport(*ReadViolationAtZero32(), nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Join({lines[0]}),
              "Exception : Access Violation(read access to 0x00000000)  at  EIP = "
              "0x00401234   ESP = 0x0022FF40   in C:\\Game\\moxwin32.exe\n");
}

TEST(HardwareExceptionReport, LinesOfTheX64Record)
{
    ExpectGolden(Join(MOXFormatHardwareExceptionReport(*ReadViolationAtZero64(), KnownModule64)),
                 "hwexcept_read_at_zero_x64.golden");
}

TEST(HardwareExceptionReport, FileHeader)
{
    zel_uint8 header[kMOXHardwareExceptionHeaderSize];
    MOXFillHardwareExceptionFileHeader(header, {1, 2, 0x0304, 0x05060708});
    const std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    const std::string notice = "THIS IS A HARDWARE EXCEPTION LOG FILE OF PLAVENO. PLEASE SEND THIS "
                               "FILE TO THE AUTHOR WITH *.console.log FILE. ";
    EXPECT_EQ(bytes.substr(0, 16), std::string(16, '-'));
    EXPECT_EQ(bytes.substr(16, 112), notice + std::string(112 - notice.size(), ' '));
    EXPECT_EQ(bytes.substr(128, 16), std::string(16, '-'));
    EXPECT_EQ(bytes.substr(144),
              std::string("\x01\0\0\0\x02\0\0\0\x04\x03\0\0\x08\x07\x06\x05", 16));
}

TEST(HardwareExceptionReport, LogReportOnlyWhenPending)
{
    {
        MOXTest::tLogCapture log;
        MOXHardwareExceptionPending = false;
        MOXWriteHardwareExceptionLog();
        EXPECT_TRUE(log.Lines.empty());
    }
    std::memset(&MOXHardwareExceptionRecord, 0, sizeof MOXHardwareExceptionRecord);
    MOXHardwareExceptionRecord.Kind = 3;
    MOXHardwareExceptionPending = true;
    {
        MOXTest::tLogCapture log;
        MOXWriteHardwareExceptionLog();
        EXPECT_FALSE(MOXHardwareExceptionPending);
        ASSERT_GE(log.Lines.size(), 2u);
        EXPECT_EQ(log.Lines[0], MOXTest::U8(tZELString(MOXHardwareExceptionRaised)));
        EXPECT_TRUE(log.HasPrefix("Exception : Divide By Zero  at  "));
    }
    {
        // Reported once.
        MOXTest::tLogCapture log;
        MOXWriteHardwareExceptionLog();
        EXPECT_TRUE(log.Lines.empty());
    }
}

} // namespace
