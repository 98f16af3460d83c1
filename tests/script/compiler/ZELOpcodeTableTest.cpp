// The opcode table against the instruction set (opcodes.txt): every opcode's
// mnemonic, length, flags and disassembly format, the format being made from
// the table's operand pattern the way the disassembler prints it; and the
// lengths of the calls' argument forms.

#include "script/vm/ZELDisassembler.h"
#include "script/vm/ZELOpcodes.h"
#include "tests/script/common/ZELTestTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEL;
using namespace ZELTest;

namespace {

// The format text of the pattern: "%%%d" a register, "*%d" a constant,
// "%09d" a jump target; for a call the text up to its argument list.
std::string FormatOf(const tZELOpcodeInfo& info)
{
    std::string text = ToUTF8(info.Mnemonic);
    if (*info.Operands) text += ' ';
    for (const char* p = info.Operands; *p && *p != 'A'; ++p) {
        switch (*p) {
        case 'r':
        case 'c': text += "%%%d"; break;
        case 'd': text += "*%d"; break;
        case 'j': text += "%09d"; break;
        default: text += *p; break;
        }
    }
    return text;
}

TEST(tOpcodeTableTest, EveryOpcodeAsTheInstructionSetHasIt)
{
    const std::vector<tRecord> records = ReadTable("opcodes.txt");
    ASSERT_EQ(records.size(), static_cast<size_t>(ZEL_VM_COUNT));
    for (const tRecord& r : records) {
        SCOPED_TRACE("opcodes.txt line " + std::to_string(r.Line));
        ASSERT_EQ(r.Fields.size(), 5u);
        const int opcode = std::stoi(r.Fields[0].Text);
        const tZELOpcodeInfo* info = ZELGetOpcodeInfo(opcode);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(ToUTF8(info->Mnemonic), r.Fields[1].Text);
        const std::string& length = r.Fields[2].Text;
        const bool call = length.ends_with("+A");
        EXPECT_EQ(info->HasArguments, call);
        EXPECT_EQ(info->Length, std::stoi(length));
        EXPECT_EQ(info->Flags, std::stoul(r.Fields[3].Text, nullptr, 16));
        EXPECT_EQ(FormatOf(*info), r.Fields[4].Text);
        EXPECT_EQ(info->IsJump, opcode == ZEL_VM_JF || opcode == ZEL_VM_JNF ||
                                        opcode == ZEL_VM_JMP || opcode == ZEL_VM_ENTRY);
    }
    EXPECT_EQ(ZELGetOpcodeInfo(128), nullptr);
    EXPECT_EQ(ZELGetOpcodeInfo(-1), nullptr);
}

TEST(tOpcodeTableTest, CallsAreAsLongAsTheirArgumentParts)
{
    struct tCase
    {
        std::vector<zel_int32> Words;
        zel_int Length;
        const char16_t* Text;
    };
    const zel_int32 r1 = ZELRegisterOperand(1), r2 = ZELRegisterOperand(2),
                    r3 = ZELRegisterOperand(3), r4 = ZELRegisterOperand(4);
    const tCase cases[] = {
            {{ZEL_VM_CALL, r1, r2, 0}, 4, u"call %1, %2()"},
            {{ZEL_VM_CALL, r1, r2, 2, r3, r4}, 6, u"call %1, %2(%3, %4)"},
            {{ZEL_VM_CALLD, r1, r2, ZELDataOperand(0), -1}, 5, u"calld %1, %2.*0(...)"},
            {{ZEL_VM_NEW, r1, r2, -2, 3, 0, r3, 1, r4, 2, 0}, 11, u"new %1, %2(%3, %4*, *)"},
            {{ZEL_VM_CALLI, 0, r2, r3, -2, 0}, 6, u"calli %0, %2.%3()"},
            // Forms the code generator never writes.
            {{ZEL_VM_CALL, r1, r2, -3}, 4, u"call %1, %2(?-3)"},
            {{ZEL_VM_CALL, r1, r2, -2, 1, 7, r3}, 7, u"call %1, %2(?7)"},
    };
    for (const tCase& c : cases) {
        const zel_int32* code = c.Words.data();
        const zel_int32* end = code + c.Words.size();
        EXPECT_EQ(ZELGetInstructionLength(code, end), c.Length) << ToUTF8(c.Text);
        zel_int size = 0;
        EXPECT_EQ(Units(ZELFormatInstruction(code, end, 0, &size)), c.Text);
        EXPECT_EQ(size, c.Length);
    }
    // An argument part cut short by the end of the code is read no further.
    const zel_int32 cut[] = {ZEL_VM_CALL, r1, r2, 5, r3};
    EXPECT_EQ(ZELGetInstructionLength(cut, cut + 5), 5);
    const zel_int32 huge[] = {ZEL_VM_NEW, r1, r2, -2, 0x40000000};
    EXPECT_EQ(ZELGetInstructionLength(huge, huge + 5), 5);
}

} // namespace
