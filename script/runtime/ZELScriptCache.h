// tZELScriptCache: every script text and expression the engine runs goes
// through it. Scripts are compiled and run once. An expression without a name
// is looked up first: a compiled expression whose block can simply run again
// (one code context, its top-level code kept, no conditional compilation)
// stays cached, so the same text evaluated again is not compiled again. At
// most 64 are kept, the least recently used dropped first. An expression
// evaluated with and without a result wanted makes two entries (its code
// differs: with a result it is compiled as "return" expression).

#pragma once

#include "script/runtime/ZELHashTable.h"
#include "script/runtime/ZELScriptBlock.h"

namespace ZEL {

class tZEL;

class tZELScriptCache
{
public:
    struct tScriptCacheData
    {
        tZELString Script;
        bool ExpressionMode;
        bool ResultWanted;
        bool operator==(const tScriptCacheData& other) const
        {
            return ExpressionMode == other.ExpressionMode && ResultWanted == other.ResultWanted &&
                   Script == other.Script;
        }
    };

    struct tScriptCacheHashFunc
    {
        static zel_uint32 Make(const tScriptCacheData& key)
        {
            return ZELHashString(key.Script) ^ zel_uint32(key.ExpressionMode) ^
                   zel_uint32(key.ResultWanted);
        }
    };

    static constexpr zel_uint kLimit = 64;

    explicit tZELScriptCache(tZEL* owner) : Owner(owner) {}
    virtual ~tZELScriptCache() = default;
    tZELScriptCache(const tZELScriptCache&) = delete;
    tZELScriptCache& operator=(const tZELScriptCache&) = delete;

    void ExecuteScript(const tZELString& script, tZELVariant* result, iZELDispatch2* context,
                       const tZELString* name, zel_int lineOffset);
    void ExecuteExpression(const tZELString& expression, tZELVariant* result,
                           iZELDispatch2* context, const tZELString* name, zel_int lineOffset);

    zel_uint GetCount() const { return Cache.GetCount(); }

private:
    // A new block, named when a name is given, compiled and run; not cached.
    void Run(const tZELString& text, tZELVariant* result, iZELDispatch2* context,
             const tZELString* name, zel_int lineOffset, bool expressionMode);

    tZEL* Owner;
    tZELHashCache<tScriptCacheData, tZELRefHolder<tZELScriptBlock>, tScriptCacheHashFunc, 64> Cache{
            kLimit};
};

} // namespace ZEL
