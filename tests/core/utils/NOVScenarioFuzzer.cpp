// libFuzzer target: the tag reader over any scenario text. Scenario files
// come from game folders and archives; whatever they hold, reading them to
// the end raises at most the engine's errors, and no script object outlives
// the reader.
//
// The input: one byte of switches, then the file's bytes, which a media in
// memory serves. The switches: 0x01 the text is UTF-16LE (a byte-order mark
// is put before it), else narrow; 0x02 IgnoreCR; 0x04 ProcessSpecialTags off;
// 0x08 a few macros are defined, one of which calls itself; 0x10 macro,
// endmacro and macropop take the test's actions (the program's otherwise, as
// do the conditional blocks, emb and navigation). Expressions answer their
// own text, so every condition and value stays on the reader.
//
// The reader's limits are lowered: a scenario reaches each of them (a macro
// or label calling itself, a line that keeps growing, a label that jumps to
// itself) in a few hundred steps instead of a million, and an input costs
// milliseconds instead of seconds. The program's limits have tests of their
// own.

#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELDispatch.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/utils/NOVTestActions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace MOX;
using namespace ZEL;

MOXTest::tMOXMemoryMedia& Media()
{
    return MOXTest::tMOXMemoryMedia::Registered(u"fuzz");
}

void Check(bool condition)
{
    if (!condition) std::abort();
}

// Records nothing, has no methods: every event call answers "member not
// found", as an owner without the method does.
class tSilentOwner final : public tZELDispatch
{
public:
    zel_int CallMember(zel_uint32, const zel_char*, zel_uint32*, tZELVariant*, zel_int,
                       tZELVariant**, iZELDispatch2*) override
    {
        return ZEL_R_MEMBER_NOT_FOUND;
    }
};

void AnswerText(const tZELString& expression, tZELVariant* result)
{
    if (result) *result = expression;
}

const char16_t* const kMacros[][2] = {
        {u"m", u"a[x p=%a q=%b|9 *]b[macropop]"},
        {u"self", u"[self]"},
        {u"e", u"[emb exp=x]@x\n[y"},
};

// Lowered limits (see the top).
tMOXNOVLimits FuzzLimits()
{
    tMOXNOVLimits limits;
    limits.MacroArgDepth = 40;
    limits.MacroCallsPerLine = 40;
    limits.LineBuffer = 64 * 1024;
    limits.CallDepth = 40;
    limits.MovesPerTag = 200;
    return limits;
}

// Tags handed out before an input that keeps looping is left.
constexpr int kMaxTags = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t switches = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (switches & 0x01) bytes.insert(0, "\xFF\xFE");
    Media().Put(u"./s.nov", bytes);

    // The class objects behind the dictionaries live as long as the process.
    ZELCreateDictionaryObject()->Release();
    const zel_int objects = ZELGetDispatchObjectCount();

    tMOXNOVHooks hooks = MOXTest::NOVHooksWithMacroActions();
    if (!(switches & 0x10)) hooks = MOXGetNOVHooks();
    hooks.Evaluate = AnswerText;
    const tMOXNOVHooks previous = MOXExchangeOverrides(hooks);
    {
        const auto owner = tZELRef<iZELDispatch2>::Adopt(new tSilentOwner);
        MOXTest::tNOVParser parser(new tZELNI_NOVParser);
        (void)parser->Construct(0, nullptr, owner.Get());
        parser->DebugLevel = 0;
        parser->Limits = FuzzLimits();
        parser->IgnoreCR = switches & 0x02;
        parser->ProcessSpecialTags = !(switches & 0x04);
        try {
            if (switches & 0x08) {
                for (const auto& [name, body] : kMacros) {
                    const tZELVariant value{tZELString(body)};
                    iZELDispatch2* macros = parser->Macros.Get();
                    Check(macros->SetMember(ZEL_F_CREATE, name, nullptr, &value, macros) >= 0);
                }
            }
            parser->LoadScenario(tZELString(u"fuzz://./s.nov"));
            // A scenario may loop for ever, handing out tags.
            for (int tags = 0; tags < kMaxTags && parser->GetNextTag(); ++tags) {
                // The position never leaves the line.
                Check(parser->CurPos >= 0 && parser->CurPos <= parser->CurLineLength);
                Check(parser->MacroArgStackDepth <= parser->Limits.MacroArgDepth);
                Check(parser->CallStack.size() <= parser->Limits.CallDepth);
            }
        } catch (const eZEL&) {
        }
        Check(parser->CurLineLength <= parser->Limits.LineBuffer);
    }
    (void)MOXExchangeOverrides(previous);
    MOXClearScenarioCache();
    Check(ZELGetDispatchObjectCount() == objects);
    return 0;
}
