/*
 * Turns a captured processor exception into readable log lines, and builds the header for
 * exception log files. MOXWriteHardwareExceptionLog takes the pending flag, formats the global
 * record and sends each line to the log. Records of both widths pass through one template,
 * FormatReport, which gets the address width, register names and context printer from tTraits. The
 * context printers read raw bytes by fixed offsets, so they depend on the exact record layout.
 * Call trace lines name modules only if MOXSetModuleAtAddress has supplied a lookup before the
 * report is formatted.
 */
#include "core/base/MOXHardwareException.h"

#include "core/base/MOXLog.h"
#include "core/msg/MOXMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace MOX {

using ZEL::tZELString;

// Plain data without a lock of its own: it must be filled completely before the pending flag is
// set, since the log writer reads it as soon as it sees the flag.
tMOXHardwareExceptionRecord MOXHardwareExceptionRecord{};
std::atomic<bool> MOXHardwareExceptionPending{false};

// An unlisted kind gives an empty name instead of null, so the result can be appended to a string
// unchecked.
const char* MOXHardwareExceptionKindName(zel_uint32 kind)
{
    for (const tMOXHardwareExceptionKind& k : kMOXHardwareExceptionKinds)
        if (k.Kind == kind) return k.Name;
    return "";
}

// ----- the file entry

void MOXFillHardwareExceptionFileHeader(zel_uint8 (&header)[kMOXHardwareExceptionHeaderSize],
                                        const zel_uint32 (&version)[4])
{
    static const char notice[] = "THIS IS A HARDWARE EXCEPTION LOG FILE OF PLAVENO. PLEASE SEND "
                                 "THIS FILE TO THE AUTHOR WITH *.console.log FILE. ";
    // The terminating zero is not copied, hence the 1 taken off here and in the copy. A longer
    // notice stops the build instead of running over the version fields.
    static_assert(sizeof notice - 1 <= kMOXHardwareExceptionNoticeSize);
    zel_uint8* p = header;
    // The header is 16 dashes, the notice padded with blanks to its fixed size, 16 dashes again,
    // then 16 bytes of version. These parts must fit kMOXHardwareExceptionHeaderSize, as the
    // writes through p are not checked against it.
    std::memset(p, '-', 16);
    p += 16;
    std::memset(p, ' ', kMOXHardwareExceptionNoticeSize);
    std::memcpy(p, notice, sizeof notice - 1);
    p += kMOXHardwareExceptionNoticeSize;
    std::memset(p, '-', 16);
    p += 16;
    // Lowest byte first on every machine: 0x01020304 is stored as 04 03 02 01.
    for (zel_uint32 v : version)
        for (int b = 0; b < 4; ++b)
            *p++ = static_cast<zel_uint8>(v >> (8 * b));
}

// ----- the log lines

namespace {

// The static inside the function is built on first use, so a lookup can be set even while other
// globals are still being constructed. Until then it is empty, which FormatReport checks before
// calling it.
tMOXModuleAtAddress& ModuleAt()
{
    static tMOXModuleAtAddress moduleAt;
    return moduleAt;
}

// The C library's own formats (with "%Lg" for the x87 registers), which
// MinGW's standard-conforming printf gives too.
#if defined(__MINGW32__)
std::string FormatNarrow(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
// The attribute lets the compiler check the arguments against the format.
std::string FormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
std::string FormatNarrow(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    // vsnprintf answers the length the full text would have had, so a result of 600 must be
    // limited to the 511 characters the buffer really holds. Lines that may grow longer are
    // therefore put together from several calls.
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Little-endian fields of a CONTEXT record, read by offset, so that either
// record formats on any machine.
zel_uint16 U16At(const zel_uint8* p, size_t at)
{
    return static_cast<zel_uint16>(p[at] | (p[at + 1] << 8));
}
zel_uint32 U32At(const zel_uint8* p, size_t at)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<zel_uint32>(p[at]) | static_cast<zel_uint32>(p[at + 1]) << 8 |
           static_cast<zel_uint32>(p[at + 2]) << 16 | static_cast<zel_uint32>(p[at + 3]) << 24;
}
zel_uint64 U64At(const zel_uint8* p, size_t at)
{
    return U32At(p, at) | static_cast<zel_uint64>(U32At(p, at + 4)) << 32;
}

void AddBytes(std::string& line, const zel_uint8* bytes, zel_uint32 count, zel_uint32 limit)
{
    // A count beyond its field (a damaged record) shows the field only.
    if (count > limit) count = limit;
    // Each byte leaves a blank behind it, so a line can be continued without a separator.
    for (zel_uint32 i = 0; i < count; ++i)
        line += FormatNarrow("0x%02X ", bytes[i]);
}

// The names of the context flags contained in the flags, with their values.
struct tFlagName
{
    const char* Name;
    zel_uint32 Value;
};

// The values passed share a high bit that marks the processor, so a test for any common bit would
// list every name. Comparing with the whole value avoids this: 0x10007 lists segments, integer and
// control, but not 0x10008, of which it has only the high bit.
std::string FlagsLine(zel_uint32 flags, std::initializer_list<tFlagName> names)
{
    std::string line = FormatNarrow("Context Flags : 0x%08X [ ", flags);
    for (const tFlagName& f : names)
        if ((flags & f.Value) == f.Value) line += std::string(f.Name) + " ";
    return line + "]";
}

// A plus marks a set flag and a minus a clear one; the two-bit privilege level prints as a number
// from 0 to 3. For 0x00000246 the line shows PF+, ZF+ and IF+, the other flags with a minus, and
// IO0.
std::string EFlagsLine(zel_uint32 e)
{
    std::string line = FormatNarrow("Flag Register     : 0x%08X [ ", e);
    const auto bit = [&](const char* name, zel_uint32 value) {
        line += std::string(name) + ((e & value) ? "+ " : "- ");
    };
    bit("CF", 0x1);
    bit("PF", 0x4);
    bit("AF", 0x10);
    bit("ZF", 0x40);
    bit("SF", 0x80);
    bit("TF", 0x100);
    bit("IF", 0x200);
    bit("DF", 0x400);
    bit("OF", 0x800);
    line += FormatNarrow("IO%d ", static_cast<int>((e >> 12) & 3));
    bit("NF", 0x4000);
    bit("RF", 0x10000);
    bit("VM", 0x20000);
    bit("AC", 0x40000);
    bit("VF", 0x80000);
    bit("VP", 0x100000);
    bit("ID", 0x200000);
    return line + "]";
}

// An x87 register of 10 bytes: its value, its sign-and-exponent word and
// its mantissa.
std::string FPRegisterLine(int index, const zel_uint8* reg)
{
    const zel_uint64 mantissa = U64At(reg, 0);
    const zel_uint16 exponent = U16At(reg, 8);
    long double value = 0;
    // The machine's extended type is the x87 format where it has 80 bits;
    // elsewhere the value is worked out from its parts.
    if constexpr (sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64) {
        // A long double may take 12 or 16 bytes, of which only 10 come from the record; zeroing
        // the buffer gives the padding a defined value and keeps the copy from reading into the
        // next register.
        zel_uint8 bytes[sizeof(long double)] = {};
        std::memcpy(bytes, reg, 10);
        std::memcpy(&value, bytes, sizeof value);
    } else {
        const int e = exponent & 0x7FFF;
        // The exponent is biased by 16383, and the mantissa is an integer whose top bit stands for
        // 1, hence the further 63. For 1.0 the exponent word is 0x3FFF and the mantissa 2^63, so
        // the scale is 2^-63 and the product 1.
        value = std::ldexp(static_cast<long double>(mantissa), e - 16383 - 63);
        if (exponent & 0x8000) value = -value;
    }
    // The raw bits follow the decimal value, sign and exponent first, so the exact content
    // survives the rounding.
    return FormatNarrow("FP ST(%d) : %28.20Lg 0x%04X%016llX", index, value, exponent,
                        static_cast<unsigned long long>(mantissa));
}

// The XMM lines from a save area of the processor's layout (MXCSR at byte
// 24, register i at byte 160 + 16 i).
void XMMLines(const zel_uint8* area, int count, std::vector<tZELString>& lines)
{
    for (int i = 0; i < count; ++i) {
        const zel_uint8* r = area + 160 + 16 * i;
        float f[4];
        double d[2];
        // Copied instead of cast, as the area lies at a byte offset that need not suit float or
        // double. The same 16 bytes are shown as four floats, two doubles and hexadecimal.
        std::memcpy(f, r, sizeof f);
        std::memcpy(d, r, sizeof d);
        // Lanes print from the highest down, so that they line up with the hexadecimal form, which
        // reads as one 128-bit number.
        lines.emplace_back(
                FormatNarrow("XMM %d : [ %15.8g %15.8g %15.8g %15.8g ] [ %24.16g %24.16g ] [ "
                             "0x%016llX-0x%016llX ]",
                             i, f[3], f[2], f[1], f[0], d[1], d[0],
                             static_cast<unsigned long long>(U64At(r, 8)),
                             static_cast<unsigned long long>(U64At(r, 0)))
                        .c_str());
    }
    lines.emplace_back(FormatNarrow("MXCSR : 0x%08X", U32At(area, 24)).c_str());
}

// ----- the report, for either record

template <typename tRecord>
struct tTraits;

// What differs between the reports: the digits of an address, the names of the instruction and
// stack pointers, and the context printer. A further record type needs its own specialisation,
// since the general template is only declared.
template <>
struct tTraits<tMOXHardwareExceptionRecord32>
{
    static constexpr int Digits = 8;
    static constexpr const char* IP = "EIP";
    static constexpr const char* SP = "ESP";
    static void Context(const tMOXHardwareExceptionRecord32& r, std::vector<tZELString>& lines)
    {
        MOXLogProcessorContext32(r.Context, lines);
    }
};

template <>
struct tTraits<tMOXHardwareExceptionRecord64>
{
    static constexpr int Digits = 16;
    static constexpr const char* IP = "RIP";
    static constexpr const char* SP = "RSP";
    static void Context(const tMOXHardwareExceptionRecord64& r, std::vector<tZELString>& lines)
    {
        MOXLogProcessorContext64(r.Context, lines);
    }
};

// Builds the report in a fixed order: headline, processor context, code bytes, stack words, call
// trace. Counts stored in the record are limited to their arrays before use, so a damaged record
// gives a shorter or odd report but no read past a field.
template <typename tRecord>
std::vector<tZELString> FormatReport(const tRecord& r, const tMOXModuleAtAddress& moduleAt)
{
    using tT = tTraits<tRecord>;
    const auto addr = [](zel_uint64 v) {
        // The width comes from the traits: 0x401000 prints as 00401000 in a 32-bit report and as
        // 0000000000401000 in a 64-bit one.
        return FormatNarrow("%0*llX", tT::Digits, static_cast<unsigned long long>(v));
    };
    std::vector<tZELString> lines;

    std::string line = std::string("Exception : ") + MOXHardwareExceptionKindName(r.Kind);
    // Only this kind prints the access and its address, as in "(read access to 0x00000000)". The
    // codes 0, 1 and 8 are those Windows reports for access violations.
    if (r.Kind == kMOXAccessViolationKind) {
        const char* access = r.AccessKind == 0   ? "read"
                             : r.AccessKind == 1 ? "write"
                             : r.AccessKind == 8 ? "execute"
                                                 : "unknown";
        line += FormatNarrow("(%s access to 0x", access) + addr(r.InaccessibleAddress) + ")";
    }
    line += FormatNarrow("  at  %s = 0x", tT::IP) + addr(r.ExceptionAddress) +
            FormatNarrow("   %s = 0x", tT::SP) + addr(r.StackPointer);
    // One byte longer than the field and zero-filled, so a path that fills the field without a
    // terminator still ends.
    char module[kMOXRecordModulePathSize + 1] = {};
    std::memcpy(module, r.ModulePath, kMOXRecordModulePathSize);
    tZELString first(line.c_str());
    if (module[0]) first += tZELString(u"   in ") + tZELString(module);
    lines.push_back(first);

    tT::Context(r, lines);

    line = FormatNarrow("Codes at %s : ", tT::IP);
    AddBytes(line, r.Code, r.CodeCount, kMOXRecordCodeBytes);
    lines.emplace_back(line.c_str());

    lines.emplace_back("Stack data and data pointed by each stack data :");
    // The record's own address size, not that of the running program: 4 or 8 bytes. In a 32-bit
    // report the word with index 3 is labelled "ESP+ 12" and its address is the stack pointer plus
    // 12.
    constexpr zel_uint64 word = sizeof(typename tRecord::tAddressType);
    const zel_uint32 stackCount = std::min<zel_uint32>(r.StackCount, kMOXRecordStackWords);
    for (zel_uint32 i = 0; i < stackCount; ++i) {
        line = "0x" + addr(r.StackPointer + word * i) +
               FormatNarrow(" (%s+%3d) : 0x", tT::SP, static_cast<int>(word * i)) +
               addr(r.Stack[i]) + " : ";
        // These are the bytes found where the stack word points, not the word itself; a count of 0
        // leaves the line ending after the colon.
        AddBytes(line, r.StackData[i], r.StackDataCount[i], kMOXRecordStackDataBytes);
        lines.emplace_back(line.c_str());
    }

    lines.emplace_back("Call Trace :");
    const zel_uint32 traceCount = std::min<zel_uint32>(r.TraceCount, kMOXRecordTraceCount);
    for (zel_uint32 i = 0; i < traceCount; ++i) {
        line = "0x" + addr(r.Trace[i]) + " : ";
        AddBytes(line, r.TraceCode[i], r.TraceCodeCount[i], kMOXRecordTraceCodeBytes);
        tZELString text(line.c_str());
        tZELString name;
        zel_uint64 base = 0;
        // Without a lookup, or when it finds no module, the line keeps just the address and the
        // code bytes.
        if (moduleAt && moduleAt(r.Trace[i], name, base))
            text += name + tZELString((" base 0x" + addr(base)).c_str());
        lines.push_back(text);
    }
    return lines;
}

} // namespace

std::vector<tZELString>
MOXFormatHardwareExceptionReport(const tMOXHardwareExceptionRecord32& record,
                                 const tMOXModuleAtAddress& moduleAt)
{
    return FormatReport(record, moduleAt);
}

std::vector<tZELString>
MOXFormatHardwareExceptionReport(const tMOXHardwareExceptionRecord64& record,
                                 const tMOXModuleAtAddress& moduleAt)
{
    return FormatReport(record, moduleAt);
}

void MOXLogProcessorContext32(const zel_uint8 (&context)[kMOXX86ContextSize],
                              std::vector<tZELString>& lines)
{
    const zel_uint8* c = context;
    // The flags decide which names are listed and whether the XMM lines appear. The other groups
    // print regardless, so a group whose name is missing from the flags line shows whatever the
    // record's bytes hold.
    const zel_uint32 flags = U32At(c, 0);
    const auto add = [&](const std::string& s) { lines.emplace_back(s.c_str()); };
    add(FlagsLine(flags, {{"CONTEXT_DEBUG_REGISTERS", 0x10010},
                          {"CONTEXT_FLOATING_POINT", 0x10008},
                          {"CONTEXT_SEGMENTS", 0x10004},
                          {"CONTEXT_INTEGER", 0x10002},
                          {"CONTEXT_CONTROL", 0x10001},
                          {"CONTEXT_EXTENDED_REGISTERS", 0x10020}}));
    // Registers 4 and 5 have no place in the record, so 6 follows 3 directly, at byte 20.
    add(FormatNarrow(
            "Debug Registers   : 0:0x%08X  1:0x%08X  2:0x%08X  3:0x%08X  6:0x%08X  7:0x%08X  ",
            U32At(c, 4), U32At(c, 8), U32At(c, 12), U32At(c, 16), U32At(c, 20), U32At(c, 24)));
    // CS and SS lie apart from the other segments, among the control registers, which is why their
    // offsets jump to 188 and 200.
    add(FormatNarrow("Segment Registers : GS:0x%04X  FS:0x%04X  ES:0x%04X  DS:0x%04X  CS:0x%04X  "
                     "SS:0x%04X",
                     U32At(c, 140), U32At(c, 144), U32At(c, 148), U32At(c, 152), U32At(c, 188),
                     U32At(c, 200)));
    // The record stores EDI, ESI, EBX, EDX, ECX and EAX upward from byte 156, so the offsets here
    // follow the printed names and not the layout.
    add(FormatNarrow("Integer Registers : EAX:0x%08X  EBX:0x%08X  ECX:0x%08X  EDX:0x%08X",
                     U32At(c, 176), U32At(c, 164), U32At(c, 172), U32At(c, 168)));
    add(FormatNarrow("Index Registers   : ESI:0x%08X  EDI:0x%08X", U32At(c, 160), U32At(c, 156)));
    add(FormatNarrow("Pointer Registers : EBP:0x%08X  ESP:0x%08X  EIP:0x%08X", U32At(c, 180),
                     U32At(c, 196), U32At(c, 184)));
    add(EFlagsLine(U32At(c, 192)));
    // The legacy floating-point save area at byte 28.
    add(FormatNarrow("FP Control Word : 0x%08X   FP Status Word : 0x%08X   FP Tag Word : 0x%08X",
                     U32At(c, 28), U32At(c, 32), U32At(c, 36)));
    add(FormatNarrow("FP Error Offset : 0x%08X   FP Error Selector : 0x%08X", U32At(c, 40),
                     U32At(c, 44)));
    add(FormatNarrow("FP Data Offset  : 0x%08X   FP Data Selector  : 0x%08X", U32At(c, 48),
                     U32At(c, 52)));
    // The registers are packed without gaps: ST(7) starts at byte 126 and ends at 136, where the
    // next field begins.
    for (int i = 0; i < 8; ++i)
        add(FPRegisterLine(i, c + 56 + 10 * i));
    add(FormatNarrow("FP CR0 NPX State  : 0x%08X", U32At(c, 136)));
    // Both bits must be set, as the high one alone is common to every group. The save area begins
    // at byte 204, which puts XMM 0 at 364.
    if ((flags & 0x10020) == 0x10020) XMMLines(c + 204, 8, lines);
}

void MOXLogProcessorContext64(const zel_uint8 (&context)[kMOXX64ContextSize],
                              std::vector<tZELString>& lines)
{
    const zel_uint8* c = context;
    // Six 8-byte home slots for parameters come first in this record, so the flags are at byte 48
    // and not at 0.
    const zel_uint32 flags = U32At(c, 48);
    const auto add = [&](const std::string& s) { lines.emplace_back(s.c_str()); };
    // The cast gives the exact type that "%llX" expects, whatever type zel_uint64 stands for.
    const auto q = [&](size_t at) { return static_cast<unsigned long long>(U64At(c, at)); };
    add(FlagsLine(flags, {{"CONTEXT_DEBUG_REGISTERS", 0x100010},
                          {"CONTEXT_FLOATING_POINT", 0x100008},
                          {"CONTEXT_SEGMENTS", 0x100004},
                          {"CONTEXT_INTEGER", 0x100002},
                          {"CONTEXT_CONTROL", 0x100001}}));
    add(FormatNarrow("Debug Registers   : 0:0x%016llX  1:0x%016llX  2:0x%016llX  3:0x%016llX  "
                     "6:0x%016llX  7:0x%016llX  ",
                     q(72), q(80), q(88), q(96), q(104), q(112)));
    // Segments are 2-byte fields here, in the order CS, DS, ES, FS, GS, SS from byte 56; a 4-byte
    // read would mix in the neighbour.
    add(FormatNarrow("Segment Registers : GS:0x%04X  FS:0x%04X  ES:0x%04X  DS:0x%04X  CS:0x%04X  "
                     "SS:0x%04X",
                     U16At(c, 64), U16At(c, 62), U16At(c, 60), U16At(c, 58), U16At(c, 56),
                     U16At(c, 66)));
    // Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi, R8 to R15 from byte 120; Rip
    // at 248.
    add(FormatNarrow(
            "Integer Registers : RAX:0x%016llX  RBX:0x%016llX  RCX:0x%016llX  RDX:0x%016llX",
            q(120), q(144), q(128), q(136)));
    add(FormatNarrow("Index Registers   : RSI:0x%016llX  RDI:0x%016llX", q(168), q(176)));
    add(FormatNarrow("Pointer Registers : RBP:0x%016llX  RSP:0x%016llX  RIP:0x%016llX", q(160),
                     q(152), q(248)));
    add(FormatNarrow("More Registers    : R8:0x%016llX  R9:0x%016llX  R10:0x%016llX  R11:0x%016llX",
                     q(184), q(192), q(200), q(208)));
    add(FormatNarrow(
            "More Registers    : R12:0x%016llX  R13:0x%016llX  R14:0x%016llX  R15:0x%016llX",
            q(216), q(224), q(232), q(240)));
    add(EFlagsLine(U32At(c, 68)));
    // The processor's save area at byte 256: control, status and tag words,
    // error and data places, the x87 registers from byte 32 in 16-byte slots.
    const zel_uint8* f = c + 256;
    // The tag field in this layout is a single byte with one bit for each register, unlike the two
    // bits each of the 32-bit record, so the two reports' tag values cannot be compared directly.
    add(FormatNarrow("FP Control Word : 0x%08X   FP Status Word : 0x%08X   FP Tag Word : 0x%08X",
                     U16At(f, 0), U16At(f, 2), static_cast<zel_uint32>(f[4])));
    add(FormatNarrow("FP Error Offset : 0x%08X   FP Error Selector : 0x%08X", U32At(f, 8),
                     U16At(f, 12)));
    add(FormatNarrow("FP Data Offset  : 0x%08X   FP Data Selector  : 0x%08X", U32At(f, 16),
                     U16At(f, 20)));
    // Each slot is 16 bytes wide but the register fills only the first 10, which is all that
    // FPRegisterLine reads.
    for (int i = 0; i < 8; ++i)
        add(FPRegisterLine(i, f + 32 + 16 * i));
    // In this record the floating-point flag covers the XMM registers too. They share the area at
    // byte 256, so XMM 0 is at 416.
    if ((flags & 0x100008) == 0x100008) XMMLines(f, 16, lines);
}

// Replaces any earlier lookup, and an empty one turns module names off. Nothing guards the
// exchange, so it must not run while a report is being formatted.
void MOXSetModuleAtAddress(tMOXModuleAtAddress moduleAt)
{
    ModuleAt() = std::move(moduleAt);
}

void MOXWriteHardwareExceptionLog()
{
    // Tests and clears the flag in one step, so two callers cannot both report the same exception.
    // As it is cleared before the formatting, an exception flagged meanwhile stays pending for the
    // next call.
    if (!MOXHardwareExceptionPending.exchange(false)) return;
    MOXOnError();
    MOXAddLog(tZELString(MOXHardwareExceptionRaised));
    // The type of the global record picks the 32-bit or the 64-bit formatter. All lines are built
    // before the first is logged.
    for (const tZELString& line :
         MOXFormatHardwareExceptionReport(MOXHardwareExceptionRecord, ModuleAt()))
        MOXAddLog(line);
}

} // namespace MOX
