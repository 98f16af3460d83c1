// libFuzzer target: the parser's save data as a game keeps it. The input is
// read as a structure text (what saveStruct writes and Scripts.evalStorage
// reads back); its value is restored into a parser over two scenarios, which
// then reads up to 1000 tags. Whatever the save holds, restoring and reading
// raise at most the engine's errors, and no script object outlives the
// parser.
//
// Input: the structure text as UTF-8. The scenarios are fuzz://./a.nov and
// fuzz://./b.nov (see kScenarios); expressions in them answer their own text.

#include "core/utils/MOXScenarioCache.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELError.h"
#include "tests/core/common/MOXMemoryMedia.h"
#include "tests/core/utils/NOVTestActions.h"
#include "tests/fuzz/ZELFuzzSupport.h"

#include <cstdlib>
#include <new>

namespace {

using namespace MOX;
using namespace ZEL;

const char16_t* const kScenarios[][2] = {
        {u"./a.nov", u"*start|A\n[macro name=m][x v=%v][endmacro]a[m v=1]\n"
                     u"[if exp=1]b[call storage=\"fuzz://./b.nov\" target=*sub]c[endif]\n"
                     u"*a2\n[emb exp=\"[e]\"]d[jump target=*start]\n"},
        {u"./b.nov", u"*sub|B\n[ignore exp=0]s[elsif exp=1]t[else]u[endignore]\n"
                     u"*sub2\n[m v=2][return]\n"},
};

void Check(bool condition)
{
    if (!condition) std::abort();
}

void AnswerText(const tZELString& expression, tZELVariant* result)
{
    if (result) *result = expression;
}

void Read(iZELDispatch2* saved)
{
    MOXTest::tNOVParser parser(new tZELNI_NOVParser);
    (void)parser->Construct(0, nullptr, nullptr);
    parser->DebugLevel = 0;
    try {
        parser->Restore(saved);
        for (int tags = 0; tags < 1000 && parser->GetNextTag(); ++tags) {
            Check(parser->CurPos >= 0 && parser->CurPos <= parser->CurLineLength);
            Check(parser->MacroArgStackBase <= parser->MacroArgStackDepth);
            Check(parser->MacroArgStackDepth <= parser->MacroArgs.size());
            Check(parser->IfLevel >= 0 &&
                  parser->ExcludeLevelStack.size() == static_cast<size_t>(parser->IfLevel));
        }
    } catch (const eZEL&) {
    } catch (const std::bad_alloc&) {
        // The fuzzer's own allocation bound, not the program's.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool placed = [] {
        for (const auto& [name, text] : kScenarios) {
            std::string bytes = "\xFF\xFE";
            for (const char16_t* c = text; *c; ++c) {
                bytes += static_cast<char>(*c & 0xFF);
                bytes += static_cast<char>(*c >> 8);
            }
            MOXTest::tMOXMemoryMedia::Registered(u"fuzz").Put(name, bytes);
        }
        return true;
    }();
    (void)placed;

    const std::u16string text = ZELFuzz::FromUtf8(ZELFuzz::Bytes(data, size));
    ZELFuzz::tRunBounds bounds;
    ZELFuzz::tEngine engine(&bounds);
    tZELVariant value;
    if (!engine.Run(text, true, &value) || value.Type() != vtObject) return 0;

    tMOXNOVHooks hooks = MOXGetNOVHooks();
    hooks.Evaluate = AnswerText;
    const tMOXNOVHooks previous = MOXExchangeOverrides(hooks);
    Read(value.AsObjectNoAddRef());
    (void)MOXExchangeOverrides(previous);
    value.Clear();
    MOXClearScenarioCache();
    return 0;
}
