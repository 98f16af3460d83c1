/*
 * Runs script text in blocks that serve one run or are kept for more. Scripts and named
 * expressions take the path through Run; unnamed expressions are looked up first, and a hit goes
 * straight to ExecuteTopLevel without parsing. A missed expression is stored only after its first
 * run, so one that raises is never cached.
 */
#include "script/runtime/ZELScriptCache.h"

namespace ZEL {

namespace {

// The creator's reference to a new block, dropped when the scope ends (also
// when compiling or running fails).
class tNewBlock
{
public:
    explicit tNewBlock(tZEL* owner) : Block(new tZELScriptBlock(owner)) {}
    ~tNewBlock() { Block->Release(); }
    tNewBlock(const tNewBlock&) = delete;
    tNewBlock& operator=(const tNewBlock&) = delete;
    tZELScriptBlock* operator->() const { return Block; }
    tZELScriptBlock* Get() const { return Block; }

private:
    tZELScriptBlock* Block;
};

} // namespace

void tZELScriptCache::Run(const tZELString& text, tZELVariant* result, iZELDispatch2* context,
                          const tZELString* name, zel_int lineOffset, bool expressionMode)
{
    const tNewBlock block(Owner);
    if (name) block->SetName(name->c_str(), lineOffset);
    block->SetText(result, text.c_str(), context, expressionMode);
}

void tZELScriptCache::ExecuteScript(const tZELString& script, tZELVariant* result,
                                    iZELDispatch2* context, const tZELString* name,
                                    zel_int lineOffset)
{
    Run(script, result, context, name, lineOffset, false);
}

void tZELScriptCache::ExecuteExpression(const tZELString& expression, tZELVariant* result,
                                        iZELDispatch2* context, const tZELString* name,
                                        zel_int lineOffset)
{
    // The cache key has no name or line offset, so a shared block would report positions under
    // whichever name came first.
    if (name && !name->IsEmpty()) {
        Run(expression, result, context, name, lineOffset, true);
        return;
    }

    // The mode is always true here, so a wanted result leaves the text's hash unchanged (1 ^ 1 =
    // 0) and an unwanted one flips its lowest bit.
    const tScriptCacheData key{expression, true, result != nullptr};
    const zel_uint32 hash = tScriptCacheHashFunc::Make(key);
    if (tZELRefHolder<tZELScriptBlock>* cached = Cache.FindAndTouchWithHash(key, hash)) {
        // Held for the run: evaluating other expressions may drop the entry.
        const tZELRefHolder<tZELScriptBlock> block(*cached);
        block.GetObjectNoAddRef()->ExecuteTopLevel(result, context);
        return;
    }

    const tNewBlock block(Owner);
    block->SetText(result, expression.c_str(), context, true);
    // Tested after SetText, whose Trim has already dropped the top level of a block with other
    // contexts left.
    if (block->GetContextCount() == 1 && block->GetTopLevelContext() &&
        !block->GetUsesConditionalCompilation())
        Cache.InsertWithHash(key, hash, tZELRefHolder<tZELScriptBlock>(block.Get()));
}

} // namespace ZEL
