/*
 * Turns a program of text lines into code in the contexts of a script block, and turns finished or
 * half-built code back into text for comparison. Assemble cuts the program into statements;
 * Statement carries out the directives itself and hands the rest to Instruction, which reads
 * operands by following the pattern in ZELOpcodeTable. Frames is the stack of open contexts, and
 * code goes to the builder on top of it. A jump to a label is emitted with a placeholder and
 * patched when End closes its frame, so labels belong to one context and may be used before they
 * are defined.
 */
#include "tests/script/compiler/ZELTestAssembler.h"

#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELDisassembler.h"
#include "tests/script/common/ZELTestTables.h"

#include <cctype>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace ZEL;

namespace ZELTest {

namespace {

// The result is a view into the caller's characters and lives no longer than they do. The casts
// matter because std::isspace is undefined for negative char values.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The line without its comment; "//" inside double quotes is kept.
std::string_view StripComment(std::string_view s)
{
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The quote is counted before the slashes are looked for, so in: data "a//b" // c only the
        // second pair, met with quoted back at false, ends the line.
        if (s[i] == '"') quoted = !quoted;
        if (!quoted && s.compare(i, 2, "//") == 0) return s.substr(0, i);
    }
    return s;
}

const std::map<std::string, zel_int, std::less<>> kKinds = {
        {"top", ZEL_CTX_TOP_LEVEL},
        {"function", ZEL_CTX_FUNCTION},
        {"expression", ZEL_CTX_FUNCTION_EXPRESSION},
        {"property", ZEL_CTX_PROPERTY},
        {"setter", ZEL_CTX_PROPERTY_SETTER},
        {"getter", ZEL_CTX_PROPERTY_GETTER},
        {"class", ZEL_CTX_CLASS}};

// Reads the operands of one instruction.
class tCursor
{
public:
    // Keeps a view and a position, not a copy, so the text must outlive the cursor.
    explicit tCursor(std::string_view text) : Text(text) {}

    void SkipBlanks()
    {
        while (At < Text.size() && std::isspace(static_cast<unsigned char>(Text[At])))
            ++At;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return At == Text.size();
    }
    // Gives '\0' at the end of the text, so a Take of an ordinary character fails there without a
    // test of its own.
    char Peek()
    {
        SkipBlanks();
        return At < Text.size() ? Text[At] : '\0';
    }
    // A mismatch consumes nothing but blanks, which lets callers try one spelling after another,
    // as the argument list does with "%" and then "*".
    bool Take(char c)
    {
        if (Peek() != c) return false;
        ++At;
        return true;
    }
    bool TakeText(std::string_view s)
    {
        SkipBlanks();
        if (Text.substr(At, s.size()) != s) return false;
        At += s.size();
        return true;
    }
    // Reads an optional sign and digits and stops at the first other character: "12:5" gives 12
    // and leaves ":5". Without a digit, value is untouched and a lone sign is not consumed, so the
    // caller can still read the text another way.
    bool Number(zel_int& value)
    {
        SkipBlanks();
        size_t end = At;
        if (end < Text.size() && (Text[end] == '-' || Text[end] == '+')) ++end;
        const size_t digits = end;
        while (end < Text.size() && std::isdigit(static_cast<unsigned char>(Text[end])))
            ++end;
        if (end == digits) return false;
        value = std::stoi(std::string(Text.substr(At, end - At)));
        At = end;
        return true;
    }
    // Empty when the next character cannot belong to a word; a jump target is tested for that.
    std::string Word()
    {
        SkipBlanks();
        const size_t start = At;
        while (At < Text.size() &&
               (std::isalnum(static_cast<unsigned char>(Text[At])) || Text[At] == '_'))
            ++At;
        return std::string(Text.substr(start, At - start));
    }
    // A value in the table notation: a quoted string, or a word that ends at
    // a blank, a comma or a closing parenthesis.
    tField Value()
    {
        SkipBlanks();
        tField field;
        if (At < Text.size() && Text[At] == '"') {
            const size_t close = Text.find('"', At + 1);
            if (close == std::string_view::npos) throw std::runtime_error("unclosed string");
            // The string ends at the next quote, as there are no escapes. Quoted keeps "7"
            // distinguishable from a bare 7, whose Text is the same.
            field.Text = std::string(Text.substr(At + 1, close - At - 1));
            field.Quoted = true;
            At = close + 1;
            return field;
        }
        const size_t start = At;
        while (At < Text.size() && !std::isspace(static_cast<unsigned char>(Text[At])) &&
               Text[At] != ',' && Text[At] != ')')
            ++At;
        field.Text = std::string(Text.substr(start, At - start));
        return field;
    }

private:
    std::string_view Text;
    size_t At = 0;
};

} // namespace

// Line counts from 1 within the program being assembled. End sets it back to an earlier line when
// the mistake was made there.
void tZELTestAssembler::Fail(const std::string& message) const
{
    throw std::runtime_error("assembler line " + std::to_string(Line) + ": " + message);
}

tZELCodeBuilder* tZELTestAssembler::Current()
{
    // back() on an empty vector is undefined, so a statement that needs a context is stopped here
    // when none is open.
    if (Frames.empty()) Fail("no context is open");
    return Frames.back().Context;
}

void tZELTestAssembler::Assemble(std::string_view program)
{
    Line = 0;
    std::istringstream in{std::string(program)};
    for (std::string line; std::getline(in, line);) {
        ++Line;
        // The comment goes first and the blanks after it, because Statement expects text without
        // blanks at either end: it looks at the first and last characters. The view points into
        // line and is valid for this round of the loop.
        const std::string_view text = Trim(StripComment(line));
        if (!text.empty()) Statement(text);
    }
    if (!Frames.empty()) Fail("a context is still open at the end");
}

// The order of the tests decides the meaning: a position, then a label, then the directives, and
// last an instruction. A line "data:" is therefore a label, and a mnemonic spelled like a
// directive could be written only after a position.
void tZELTestAssembler::Statement(std::string_view text)
{
    tCursor cursor(text);
    if (text.front() == '@') {
        cursor.Take('@');
        zel_int line = 0, column = 1;
        if (!cursor.Number(line)) Fail("a line number must follow @");
        if (cursor.Take(':') && !cursor.Number(column)) Fail("a column must follow :");
        // Lines count from 1 in the program, while the block is asked with its own line offset
        // added: @3 in a block with offset 10 asks for 12. If that line starts at position 40,
        // @3:5 gives 40 + 5 - 1 = 44.
        const zel_int start = Block->LineToPosition(line - 1 + Block->GetLineOffset());
        if (start < 0) Fail("no such source line");
        const size_t space = text.find(' ');
        if (space == std::string_view::npos) Fail("an instruction must follow the position");
        Instruction(Trim(text.substr(space)), start + column - 1);
        return;
    }
    if (text.back() == ':' && text.find(' ') == std::string_view::npos) {
        const std::string label(text.substr(0, text.size() - 1));
        // Current also makes sure that a frame is open before Frames.back() is used below.
        const zel_int position = Current()->GetCodePosition();
        // emplace leaves an existing label alone and reports false, which is how a second
        // definition is noticed.
        if (!Frames.back().Labels.emplace(label, position).second)
            Fail("label " + label + " defined twice");
        return;
    }
    const std::string word = cursor.Word();
    // The text has no leading blanks, so the word started at index 0 and its length is also the
    // index where the rest begins.
    const std::string_view rest = Trim(text.substr(word.size()));
    if (word == "context") {
        tCursor args(rest);
        const std::string kind = args.Word();
        const auto found = kKinds.find(kind);
        if (found == kKinds.end()) Fail("unknown context kind " + kind);
        const std::u16string name = Decode(Trim(rest.substr(kind.size())));
        // A missing name is passed as a null pointer and not as an empty string. The name is all
        // that follows the kind, blanks inside it included.
        const bool named = !Trim(rest.substr(kind.size())).empty();
        Compilation.PushContext(named ? name.c_str() : nullptr, found->second);
        // The builder is fetched after PushContext, when the new context is the current one.
        Frames.push_back({Compilation.GetCurrentBuilder(), false, {}, {}});
    } else if (word == "proxy") {
        if (Current()->GetKind() != ZEL_CTX_CLASS) Fail("proxy outside a class");
        // The proxy's builder comes from the class and not from PushContext. The frame is marked
        // so that End does not pop the class's context in its place.
        Frames.push_back({Current()->EnsureSuperClassGetterProxy(), true, {}, {}});
    } else if (word == "end") {
        End();
    } else if (word == "entrypoint") {
        Current()->AddSuperClassEntryPoint();
    } else if (word == "bind") {
        Current()->MarkBindingPoint();
    } else if (word == "scope") {
        Current()->OpenScope();
    } else if (word == "endscope") {
        Current()->CloseScope();
    } else if (word == "var") {
        tCursor args(rest);
        const std::string name = args.Word();
        zel_int reg = 0;
        if (args.Take('%') && !args.Number(reg)) Fail("a register must follow %");
        Current()->DeclareVariable(Decode(name).c_str(), reg);
    } else if (word == "data") {
        tCursor args(rest);
        (void)Current()->AddConstant(ParseValue(args.Value()));
    } else if (word == "registers") {
        tCursor args(rest);
        zel_int reg = 0;
        if (!args.Number(reg)) Fail("a number must follow registers");
        Current()->UseRegister(reg);
    } else if (word == "word") {
        tCursor args(rest);
        // Each number becomes one code word without a source position (-1): "word 5 -1 7" appends
        // three.
        for (zel_int value = 0; !args.AtEnd();) {
            if (!args.Number(value)) Fail("words are numbers");
            Current()->AppendCode(value, -1);
        }
    } else if (word == "warn") {
        Current()->EmitCompileWarning(Decode(rest).c_str(), -1);
    } else if (word == "show") {
        Shown.push_back(u"-- show " + Units(Current()->GetContext()->GetQualifiedContextLabel()));
        // The lambda captures nothing, so it can serve as a plain function pointer, and the vector
        // reaches it through the data argument. Jumps to labels, even those already defined, still
        // hold the placeholder 0 here, since patching waits for End.
        Current()->Disassemble(
                [](const zel_char* line, void* data) {
                    static_cast<std::vector<std::u16string>*>(data)->push_back(line);
                },
                &Shown, 0, 0);
    } else {
        Instruction(text, -1);
    }
}

// Patches the pending jumps before the context is completed, then closes the frame. By now the
// frame's labels are all known, so forward and backward jumps are treated alike.
void tZELTestAssembler::End()
{
    if (Frames.empty()) Fail("end without a context");
    tFrame& frame = Frames.back();
    for (const tFrame::tJump& jump : frame.Jumps) {
        const auto found = frame.Labels.find(jump.Label);
        if (found == frame.Labels.end()) {
            // The error should name the line of the jump and not that of "end".
            Line = jump.Line;
            Fail("no label " + jump.Label);
        }
        frame.Context->PatchJump(jump.Position, found->second);
    }
    // Copied first, because frame refers to an element that pop_back destroys.
    const bool proxy = frame.IsProxy;
    Frames.pop_back();
    if (!proxy) Compilation.PopContext();
}

// Works in two stages: the operands are all read and checked, then the instruction is emitted, so
// a mistake in the text leaves no partial instruction behind. Constants written as "*=VALUE" are
// the exception, being added while reading.
void tZELTestAssembler::Instruction(std::string_view text, zel_int sourcePosition)
{
    tCursor cursor(text);
    const std::string mnemonic = cursor.Word();
    const std::u16string wanted = Decode(mnemonic);
    zel_int opcode = -1;
    for (zel_int i = 0; i < ZEL_VM_COUNT; ++i) {
        if (wanted == ZELOpcodeTable[i].Mnemonic) opcode = i;
    }
    if (opcode < 0) Fail("unknown mnemonic " + mnemonic);
    const tZELOpcodeInfo& info = ZELOpcodeTable[opcode];
    tZELCodeBuilder* context = Current();
    // Where the opcode will stand. Jump distances are measured from here, so it is taken before
    // anything is emitted.
    const zel_int position = context->GetCodePosition();

    std::vector<zel_int> operands;
    std::vector<zel_int32> arguments;
    std::string label;
    zel_int lastRegister = 0;
    // In the pattern r, d, j, c and A stand for operands, a blank is skipped, and any other
    // character must appear in the text as it is.
    for (const char* p = info.Operands; *p; ++p) {
        zel_int value = 0;
        switch (*p) {
        case 'r':
            if (!cursor.Take('%') || !cursor.Number(value)) Fail("a register was expected");
            lastRegister = value;
            operands.push_back(value);
            break;
        case 'd':
            if (!cursor.Take('*')) Fail("a constant was expected");
            if (cursor.Take('=')) {
                // "*=7" adds the constant and uses the index it gets, while "*3" uses index 3 as
                // written.
                value = context->AddConstant(ParseValue(cursor.Value()));
            } else if (!cursor.Number(value)) {
                Fail("a constant index was expected");
            }
            operands.push_back(value);
            break;
        case 'j':
            if (cursor.Number(value)) {
                // An absolute target becomes a distance: target 25 in an instruction at 10 gives
                // 15. Numbers are tried before labels, so a label starting with a digit cannot be
                // a target.
                operands.push_back(value - position);
            } else {
                label = cursor.Word();
                if (label.empty()) Fail("a jump target was expected");
                // Keeps the operand's place until End patches it.
                operands.push_back(0);
            }
            break;
        case 'c':
            if (!cursor.Take('%') || !cursor.Number(value)) Fail("a register was expected");
            // Turns the last register of a range into a count, both ends included: for %1-%3 it is
            // 3 - 1 + 1 = 3. The pattern must have an r before the c to set lastRegister.
            operands.push_back(value - lastRegister + 1);
            break;
        case 'A': {
            if (cursor.TakeText("...")) {
                arguments.push_back(ZEL_VM_ARGS_OMITTED);
                // Leaves the switch and not the loop, so the rest of the pattern is still matched.
                break;
            }
            // Collected before encoding, because one expanded or rest argument changes the form of
            // the whole list.
            std::vector<std::pair<zel_int32, zel_int>> items;
            bool grouped = false;
            // Stops in front of the parenthesis without taking it. The test for the end keeps an
            // unclosed list from being read further.
            while (cursor.Peek() != ')' && !cursor.AtEnd()) {
                if (!items.empty() && !cursor.Take(',')) Fail("arguments are separated by commas");
                if (cursor.Take('%')) {
                    if (!cursor.Number(value)) Fail("a register was expected");
                    const bool expand = cursor.Take('*');
                    items.emplace_back(expand ? ZEL_VM_ARG_EXPAND : ZEL_VM_ARG_PLAIN, value);
                    grouped = grouped || expand;
                } else if (cursor.Take('*')) {
                    items.emplace_back(ZEL_VM_ARG_REST, 0);
                    grouped = true;
                } else {
                    Fail("an argument was expected");
                }
            }
            // "(%3, %4*, *)" becomes the groups mark, the count 3, then a kind and a register for
            // each: plain 3, expand 4, rest 0. "(%3, %4)" is just the count 2 and the two
            // registers.
            if (grouped) {
                arguments.push_back(ZEL_VM_ARGS_GROUPS);
                arguments.push_back(static_cast<zel_int32>(items.size()));
                for (const auto& [kind, reg] : items) {
                    arguments.push_back(kind);
                    arguments.push_back(ZELRegisterOperand(reg));
                }
            } else {
                arguments.push_back(static_cast<zel_int32>(items.size()));
                for (const auto& item : items)
                    arguments.push_back(ZELRegisterOperand(item.second));
            }
            break;
        }
        case ' ': break;
        default:
            if (!cursor.Take(*p)) Fail(std::string("'") + *p + "' was expected");
            break;
        }
    }
    if (!cursor.AtEnd()) Fail("unexpected text after the operands");

    const tZELOpcode code = static_cast<tZELOpcode>(opcode);
    const std::vector<zel_int>& o = operands;
    // Emit takes its operands as a braced list, whose length is fixed in the source, hence a case
    // for each count. The default writes four, the most that a pattern may have.
    switch (o.size()) {
    case 0: context->Emit(sourcePosition, code); break;
    case 1: context->Emit(sourcePosition, code, {o[0]}); break;
    case 2: context->Emit(sourcePosition, code, {o[0], o[1]}); break;
    case 3: context->Emit(sourcePosition, code, {o[0], o[1], o[2]}); break;
    default: context->Emit(sourcePosition, code, {o[0], o[1], o[2], o[3]}); break;
    }
    // The argument words follow the fixed operands. They are appended as raw words, which is why
    // their registers went through ZELRegisterOperand above.
    for (const zel_int32 argument : arguments)
        context->AppendCode(argument, sourcePosition);
    if (!label.empty()) Frames.back().Jumps.push_back({position, label, Line});
}

namespace {

// The builder of a context still being compiled: one of the open builders of
// the block (each the parent of the next) or the super class getter proxy of
// one of them.
const tZELCodeBuilder* FindBuilder(const tZELScriptBlock* block,
                                   const tZELInterCodeContext* context)
{
    const tZELCompilation* compilation = block->GetCompilation();
    // Walks from the innermost open builder outwards. A block without a compilation gives null at
    // once.
    for (const tZELCodeBuilder* b = compilation ? compilation->GetCurrentBuilder() : nullptr; b;
         b = b->GetParent()) {
        if (b->GetContext() == context) return b;
        const tZELCodeBuilder* proxy = b->GetSuperClassGetterProxyBuilder();
        if (proxy && proxy->GetContext() == context) return proxy;
    }
    return nullptr;
}

} // namespace

std::vector<std::u16string> DisassembleBlock(const tZELScriptBlock* block)
{
    std::vector<std::u16string> lines;
    const auto output = [](const zel_char* line, void* data) {
        static_cast<std::vector<std::u16string>*>(data)->push_back(line);
    };
    for (const tZELInterCodeContext* context : block->GetContexts()) {
        // An unfinished context (after a compile error) shows the code
        // written so far, without locals and constants.
        const tZELCodeBuilder* builder =
                context->IsCompleted() ? nullptr : FindBuilder(block, context);
        std::ostringstream header;
        header << " [locals " << context->GetLocalVariableCount() << ", registers "
               << (builder ? builder->GetHighestRegister() : context->GetHighestRegister())
               << ", data " << context->GetDataCount() << "]";
        // The header is built as narrow text and decoded to join the UTF-16 label.
        lines.push_back(u"== " + Units(context->GetQualifiedContextLabel()) + Decode(header.str()));
        if (builder)
            builder->Disassemble(output, &lines, 0, 0);
        else
            context->Disassemble(output, &lines, 0, 0);
    }
    return lines;
}

std::string MaskAddresses(std::string text)
{
    // Each search starts after the "0x" just handled, and the mask holds no "0x" itself, so the
    // loop moves on. "0x1F3a)" becomes "0x<address>)".
    for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
        size_t end = at + 2;
        while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])))
            ++end;
        text.replace(at + 2, end - at - 2, "<address>");
    }
    return text;
}

// Goes over the code twice: a forward jump can be judged only when the starts of the later
// instructions are known. A target equal to the code size is reported too, as no instruction
// starts there.
std::string CheckJumpTargets(const tZELInterCodeContext* context)
{
    const zel_int32* code = context->GetCodeArea();
    const zel_int32* end = code + context->GetCodeSize();
    std::set<zel_int> starts;
    std::vector<std::pair<zel_int, zel_int32>> jumps;
    for (zel_int at = 0; at < context->GetCodeSize();) {
        starts.insert(at);
        const tZELOpcodeInfo* info = ZELGetOpcodeInfo(code[at]);
        // The second test keeps a jump opcode in the very last word from reading beyond the code.
        if (info && info->IsJump && at + 1 < context->GetCodeSize())
            jumps.emplace_back(at, code[at + 1]);
        at += ZELGetInstructionLength(code + at, end);
    }
    std::ostringstream problems;
    for (const auto& [at, distance] : jumps) {
        // Tested before dividing, since the division would round an uneven distance to a target
        // that looks right. Negative distances, for backward jumps, pass through both tests the
        // same way.
        if (distance % ZEL_VM_JUMP_UNIT != 0) {
            problems << "the jump at " << at << " has the distance " << distance << "; ";
        } else if (!starts.count(at + distance / ZEL_VM_JUMP_UNIT)) {
            problems << "the jump at " << at << " lands inside an instruction; ";
        }
    }
    return problems.str();
}

} // namespace ZELTest
