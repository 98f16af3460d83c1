// Bytecode and frames: register frames from the supply beside frames made on
// the heap each time (what the supply saves every call), and a large code
// context written instruction by instruction and completed with its jumps
// and top-level bindings (the code generator's share of compiling a long
// script).

#include "script/compiler/ZELCodeBuilder.h"
#include "script/compiler/ZELCompilation.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/vm/ZELInterCodeContext.h"
#include "script/vm/ZELVariantArrayStack.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace ZEL;

namespace {

// A frame of a small function: a few locals, this, the proxy and temporaries.
constexpr zel_int kFrameSize = 12;
// Calls nested this deep per iteration.
constexpr int kDepth = 16;

} // namespace

static void BM_ZELFramesFromTheSupply(benchmark::State& state)
{
    ZELVariantArrayStackAddRef();
    tZELVariantArrayStack* supply = ZELGetVariantArrayStack();
    tZELRegisterFrame frames[kDepth];
    for (auto _ : state) {
        for (tZELRegisterFrame& frame : frames)
            frame = supply->TakeFrame(kFrameSize);
        benchmark::DoNotOptimize(frames);
        for (int i = kDepth - 1; i >= 0; --i)
            supply->GiveBackFrame(frames[i]);
    }
    ZELVariantArrayStackRelease();
}
BENCHMARK(BM_ZELFramesFromTheSupply);

static void BM_ReferenceFramesFromTheHeap(benchmark::State& state)
{
    tZELVariant* frames[kDepth];
    for (auto _ : state) {
        for (tZELVariant*& frame : frames)
            frame = new tZELVariant[kFrameSize];
        benchmark::DoNotOptimize(frames);
        for (int i = kDepth - 1; i >= 0; --i)
            delete[] frames[i];
    }
}
BENCHMARK(BM_ReferenceFramesFromTheHeap);

// A top-level context of state.range(0) loops (a test, a conditional jump
// out, a body and a jump back each) and one declared function per 100 loops,
// written and completed.
static void BM_ZELWriteAndCompleteCode(benchmark::State& state)
{
    tZEL* engine = new tZEL;
    const int loops = static_cast<int>(state.range(0));
    for (auto _ : state) {
        tZELScriptBlock* block = new tZELScriptBlock(engine);
        auto compilation = std::make_unique<tZELCompilation>(block);
        compilation->PushContext(u"global", ZEL_CTX_TOP_LEVEL);
        tZELCodeBuilder* top = compilation->GetCurrentBuilder();
        for (int i = 0; i < loops; ++i) {
            const zel_int start = top->GetCodePosition();
            const zel_int name = top->AddConstant(tZELVariant(u"counter"));
            top->Emit(i, ZEL_VM_GPD, {1, -2, name});
            top->Emit(i, ZEL_VM_CONST, {2, top->AddConstant(tZELVariant(zel_int64(i % 50)))});
            top->Emit(i, ZEL_VM_CLT, {1, 2});
            const zel_int exit = top->Emit(i, ZEL_VM_JNF, {0});
            top->Emit(i, ZEL_VM_INCPD, {0, -2, name});
            top->Emit(i, ZEL_VM_JMP, {start - top->GetCodePosition()});
            top->PatchJumpToHere(exit);
            if (i % 100 == 0) {
                compilation->PushContext(u"f", ZEL_CTX_FUNCTION);
                compilation->PopContext();
            }
        }
        compilation->PopContext();
        compilation.reset();
        benchmark::DoNotOptimize(block->GetTopLevelContext()->GetCodeSize());
        block->ReleaseContexts();
        block->Release();
    }
    state.SetItemsProcessed(state.iterations() * loops);
    engine->Shutdown();
    engine->Release();
}
BENCHMARK(BM_ZELWriteAndCompleteCode)->Arg(1000)->Arg(20000);
