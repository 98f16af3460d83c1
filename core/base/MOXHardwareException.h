// The hardware-exception report: when a processor exception (an access
// violation, a division by zero, a stack overflow) happens anywhere in the
// process, the faulting thread takes a snapshot of the machine (the recorder,
// core/base/win32) and appends it at once to "hwexcept.log" in the data
// folder; later, on the GUI thread, the same snapshot becomes log lines.
//
// The snapshot is one static record. The 32-bit program keeps the record of
// 4112 bytes that report readers know (all numbers little-endian):
//
//   offset size  field
//        0    4  kind (kMOXHardwareExceptionKinds)
//        4    4  exception address (the faulting instruction)
//        8    4  stack pointer at the fault
//       12    4  access kind: 0 read, 1 write, 8 execute (kind 11 only)
//       16    4  inaccessible address (kind 11 only)
//       20  716  the x86 CONTEXT record; zeros when it cannot be read
//      736  260  narrow path of the module holding the exception address
//      996   96  code bytes from the exception address
//     1092    4  number of those code bytes
//     1096  320  80 stack words from the stack pointer up
//     1416    4  number of those words
//     1420 1280  80 slots of 16 bytes: the bytes each stack word points to
//     2700  320  80 counts of those slots
//     3020  128  32 return addresses (the call trace), in stack order
//     3148    4  number of return addresses
//     3152  832  32 slots of 26 bytes, the first up to 16 the code bytes at
//                each return address
//     3984  128  32 counts of those slots
//
// The 64-bit program keeps the same fields in the same order with 64-bit
// addresses and the x64 CONTEXT record (1232 bytes), each field at its
// natural alignment (the gaps are zero), 5104 bytes in all:
//
//   0 kind, 8 exception address, 16 stack pointer, 24 access kind,
//   32 inaccessible address, 40 CONTEXT, 1272 module path, 1532 code bytes,
//   1628 their count, 1632 80 stack words of 8 bytes, 2272 their count,
//   2276 the 80 pointed-to slots, 3556 their counts, 3880 32 return
//   addresses of 8 bytes, 4136 their count, 4140 the 32 code slots, 4972
//   their counts.
//
// Its log lines print addresses with 16 digits, name the registers RIP and
// RSP, add R8 to R15 in two "More Registers" lines, take the x87 registers
// and XMM0 to XMM15 from the context's save area, and have no CR0 line.
//
// A file entry is 16 '-', the notice of 112 bytes, 16 '-', the engine's four
// version numbers (u32 each), then the record.
//
// The report keeps the raw stack words and 16 bytes at each address they
// point to, so it may hold whatever the program had in memory there (texts,
// keys); users are asked to send it in, and that is what it is for.

#pragma once

#include "script/runtime/ZELString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace MOX {

// ----- kinds

struct tMOXHardwareExceptionKind
{
    zel_uint32 Kind;
    const char* Name;
};
inline constexpr tMOXHardwareExceptionKind kMOXHardwareExceptionKinds[] = {
        {3, "Divide By Zero"},    {4, "Range Error"},
        {5, "Integer Overflow"},  {6, "Invalid Operation"},
        {7, "Zero Divide"},       {8, "Overflow"},
        {9, "Underflow"},         {10, "Invalid Cast"},
        {11, "Access Violation"}, {12, "Privilege Violation"},
        {13, "Control C"},        {14, "Stack Overflow"},
};
inline constexpr zel_uint32 kMOXAccessViolationKind = 11;
inline constexpr zel_uint32 kMOXStackOverflowKind = 14;

// The kind's name; empty for a kind without one.
const char* MOXHardwareExceptionKindName(zel_uint32 kind);

// ----- the record

inline constexpr size_t kMOXX86ContextSize = 716;
inline constexpr size_t kMOXX64ContextSize = 1232;
inline constexpr size_t kMOXRecordModulePathSize = 260;
inline constexpr size_t kMOXRecordCodeBytes = 96;
inline constexpr size_t kMOXRecordStackWords = 80;
inline constexpr size_t kMOXRecordStackDataBytes = 16;
inline constexpr size_t kMOXRecordTraceCount = 32;
inline constexpr size_t kMOXRecordTraceSlotBytes = 26;
inline constexpr size_t kMOXRecordTraceCodeBytes = 16;

template <typename tAddress, size_t kContextSize>
struct tMOXHardwareExceptionRecordOf
{
    using tAddressType = tAddress;
    static constexpr size_t ContextSize = kContextSize;

    zel_uint32 Kind;
    tAddress ExceptionAddress;
    tAddress StackPointer;
    zel_uint32 AccessKind;
    tAddress InaccessibleAddress;
    zel_uint8 Context[kContextSize];
    char ModulePath[kMOXRecordModulePathSize];
    zel_uint8 Code[kMOXRecordCodeBytes];
    zel_uint32 CodeCount;
    tAddress Stack[kMOXRecordStackWords];
    zel_uint32 StackCount;
    zel_uint8 StackData[kMOXRecordStackWords][kMOXRecordStackDataBytes];
    zel_uint32 StackDataCount[kMOXRecordStackWords];
    tAddress Trace[kMOXRecordTraceCount];
    zel_uint32 TraceCount;
    zel_uint8 TraceCode[kMOXRecordTraceCount][kMOXRecordTraceSlotBytes];
    zel_uint32 TraceCodeCount[kMOXRecordTraceCount];
};

using tMOXHardwareExceptionRecord32 = tMOXHardwareExceptionRecordOf<zel_uint32, kMOXX86ContextSize>;
using tMOXHardwareExceptionRecord64 = tMOXHardwareExceptionRecordOf<zel_uint64, kMOXX64ContextSize>;

static_assert(sizeof(tMOXHardwareExceptionRecord32) == 4112);
static_assert(offsetof(tMOXHardwareExceptionRecord32, Context) == 20);
static_assert(offsetof(tMOXHardwareExceptionRecord32, ModulePath) == 736);
static_assert(offsetof(tMOXHardwareExceptionRecord32, CodeCount) == 1092);
static_assert(offsetof(tMOXHardwareExceptionRecord32, Stack) == 1096);
static_assert(offsetof(tMOXHardwareExceptionRecord32, StackData) == 1420);
static_assert(offsetof(tMOXHardwareExceptionRecord32, StackDataCount) == 2700);
static_assert(offsetof(tMOXHardwareExceptionRecord32, Trace) == 3020);
static_assert(offsetof(tMOXHardwareExceptionRecord32, TraceCount) == 3148);
static_assert(offsetof(tMOXHardwareExceptionRecord32, TraceCode) == 3152);
static_assert(offsetof(tMOXHardwareExceptionRecord32, TraceCodeCount) == 3984);

static_assert(sizeof(tMOXHardwareExceptionRecord64) == 5104);
static_assert(offsetof(tMOXHardwareExceptionRecord64, Context) == 40);
static_assert(offsetof(tMOXHardwareExceptionRecord64, ModulePath) == 1272);
static_assert(offsetof(tMOXHardwareExceptionRecord64, Stack) == 1632);
static_assert(offsetof(tMOXHardwareExceptionRecord64, StackData) == 2276);
static_assert(offsetof(tMOXHardwareExceptionRecord64, Trace) == 3880);
static_assert(offsetof(tMOXHardwareExceptionRecord64, TraceCode) == 4140);
static_assert(offsetof(tMOXHardwareExceptionRecord64, TraceCodeCount) == 4972);

// The record of this program: the 32-bit layout in the 32-bit program.
#if defined(__i386__) || defined(_M_IX86)
using tMOXHardwareExceptionRecord = tMOXHardwareExceptionRecord32;
#else
using tMOXHardwareExceptionRecord = tMOXHardwareExceptionRecord64;
#endif

// The one record of the process: zero at start, overwritten by each
// recorded exception.
extern tMOXHardwareExceptionRecord MOXHardwareExceptionRecord;
// Set by the recorder, cleared by the log report.
extern std::atomic<bool> MOXHardwareExceptionPending;

// ----- the file entry

inline constexpr size_t kMOXHardwareExceptionNoticeSize = 112;
inline constexpr size_t kMOXHardwareExceptionHeaderSize =
        16 + kMOXHardwareExceptionNoticeSize + 16 + 16;
// The entry's bytes before the record: the dashes, the notice and the
// version numbers. Allocates nothing (the recorder calls it).
void MOXFillHardwareExceptionFileHeader(zel_uint8 (&header)[kMOXHardwareExceptionHeaderSize],
                                        const zel_uint32 (&version)[4]);

// ----- the log lines

// Where the log report finds the module holding an address now: its file
// name without folder and its base; false when the address is in none.
using tMOXModuleAtAddress =
        std::function<bool(zel_uint64 address, ZEL::tZELString& fileName, zel_uint64& base)>;

// The lines of a report after the message line: the exception, the
// registers, the code bytes, the stack and the call trace.
std::vector<ZEL::tZELString>
MOXFormatHardwareExceptionReport(const tMOXHardwareExceptionRecord32& record,
                                 const tMOXModuleAtAddress& moduleAt);
std::vector<ZEL::tZELString>
MOXFormatHardwareExceptionReport(const tMOXHardwareExceptionRecord64& record,
                                 const tMOXModuleAtAddress& moduleAt);

// The register lines of a CONTEXT record, x86 and x64.
void MOXLogProcessorContext32(const zel_uint8 (&context)[kMOXX86ContextSize],
                              std::vector<ZEL::tZELString>& lines);
void MOXLogProcessorContext64(const zel_uint8 (&context)[kMOXX64ContextSize],
                              std::vector<ZEL::tZELString>& lines);

// The program's module lookup (the Windows build sets the system's).
void MOXSetModuleAtAddress(tMOXModuleAtAddress moduleAt);

// Writes the pending report to the log (GUI thread): the error hook, the
// message MOXHardwareExceptionRaised, then the report's lines. Nothing when
// none is pending.
void MOXWriteHardwareExceptionLog();

// ----- the platform's part (core/base/win32; a no-op elsewhere)

#if defined(_WIN32)
// The recorder, on the faulting thread: the kind, the system's exception
// record, the stack pointer at the fault, an argument it ignores, and the
// CONTEXT record. Fills the record, sets the pending switch and appends the
// file entry.
void MOXRecordHardwareException(zel_uint32 kind, const void* exceptionRecord,
                                uintptr_t stackPointer, const void* reserved,
                                const void* contextRecord);
// Appends one entry (the record as it stands) to data folder +
// "hwexcept.log"; nothing when the file cannot be opened.
void MOXWriteHardwareExceptionFile();
#endif

// Installs the recorder for every thread of the process, with the file's
// place taken from the data path as it now stands, and the last-chance
// handler that logs a pending report before an unhandled fault ends the
// process.
void MOXInstallHardwareExceptionRecorder();
// Reads address 0 at a known instruction. With the recorder installed the
// fault is recorded and the program resumes after that instruction; answers
// whether the fault happened (false where the platform has no recorder).
bool MOXProbeNullAddress();

} // namespace MOX
