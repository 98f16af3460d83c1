/*
 * Measures instructions in words, so that a walk over bytecode can step from opcode to opcode;
 * call opcodes add their argument part to the fixed length from the table.
 */
#include "script/vm/ZELOpcodes.h"

namespace ZEL {

zel_int ZELGetArgumentPartLength(const zel_int32* args, const zel_int32* end)
{
    if (args >= end) return 0;
    zel_int64 length = 1;
    if (*args >= 0) {
        length = 1 + static_cast<zel_int64>(*args);
    } else if (*args == ZEL_VM_ARGS_GROUPS) {
        // Two words per pair: m = 3 gives 2 + 6 = 8. The 64-bit arithmetic keeps a huge m from
        // overflowing.
        length = args + 1 < end ? 2 + 2 * static_cast<zel_int64>(args[1]) : 2;
        if (length < 2) length = 2;
    }
    const zel_int64 available = end - args;
    return static_cast<zel_int>(length < available ? length : available);
}

zel_int ZELGetInstructionLength(const zel_int32* code, const zel_int32* end)
{
    if (code >= end) return 0;
    const tZELOpcodeInfo* info = ZELGetOpcodeInfo(*code);
    if (!info) return 1;
    const zel_int64 available = end - code;
    if (info->Length >= available) return static_cast<zel_int>(available);
    if (!info->HasArguments) return info->Length;
    return info->Length + ZELGetArgumentPartLength(code + info->Length, end);
}

} // namespace ZEL
