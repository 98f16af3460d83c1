// Compiling: a generated script of state.range(0) functions (statements,
// expressions with locals and members, calls, inline arrays and a regular
// expression each) parsed and compiled into code contexts, beside the lexer
// alone reading the same text (the share of compiling that is not parsing
// and code generation).

#include "script/compiler/ZELCompilation.h"
#include "script/compiler/ZELLexicalAnalyzer.h"
#include "script/compiler/ZELTokens.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELScriptBlock.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace ZEL;

namespace {

std::u16string MakeScript(int functions)
{
    std::u16string text;
    for (int i = 0; i < functions; ++i) {
        const std::u16string n = tZELString(zel_int(i)).c_str();
        text += u"function f" + n + u"(a, b, c = 1) {\n";
        text += u"  var x = a + b * c - (a \\ 2), y = [a, b, c];\n";
        text += u"  if (x < 10 && b != void) x += o.count; else x = g(x, y[1]);\n";
        text += u"  for (var i = 0; i < 10; i++) y.add(i * " + n + u");\n";
        text += u"  return x ? /ab+c/g.test(\"abc\" + x) : %[k: x, n: \"" + n + u"\"];\n";
        text += u"}\n";
    }
    return text;
}

void SetLines(benchmark::State& state, const std::u16string& text)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(state.range(0)) * 6);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

} // namespace

// Items are source lines.
static void BM_ZELCompileScript(benchmark::State& state)
{
    tZEL* engine = new tZEL;
    const std::u16string text = MakeScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tZELScriptBlock* block = new tZELScriptBlock(engine);
        block->LoadText(text.c_str());
        block->Parse(text.c_str(), false, false);
        benchmark::DoNotOptimize(block->GetTotalCodeSize());
        block->ReleaseContexts();
        block->Release();
    }
    SetLines(state, text);
    engine->Shutdown();
    engine->Release();
}
BENCHMARK(BM_ZELCompileScript)->Arg(100)->Arg(1000);

static void BM_ZELLexScriptOnly(benchmark::State& state)
{
    tZEL* engine = new tZEL;
    const std::u16string text = MakeScript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tZELScriptBlock* block = new tZELScriptBlock(engine);
        block->LoadText(text.c_str());
        {
            tZELCompilation compilation(block);
            tZELLexicalAnalyzer lexer(&compilation, text.c_str(), false, false);
            zel_int value = 0, count = 0, previous = 0;
            for (zel_int token; (token = lexer.NextToken(value)) != 0; previous = token) {
                // The parser's answer after a member dot.
                if (token == ZEL_T_DOT) lexer.ExpectMemberName();
                // A slash after "return x ?" starts the regular expression.
                if (token == ZEL_T_SLASH && previous == ZEL_T_QUESTION) lexer.ExpectRegExp();
                ++count;
            }
            benchmark::DoNotOptimize(count);
        }
        block->Release();
    }
    SetLines(state, text);
    engine->Shutdown();
    engine->Release();
}
BENCHMARK(BM_ZELLexScriptOnly)->Arg(100)->Arg(1000);
