// tZELDispatch: the reference-counted base of every object class of the
// system. It answers every slot of iZELDispatch2 that a derived class does not
// override: by-name operations answer "member not found" (or "not
// implemented" without a name), by-index operations become by-name ones on the
// decimal text of the index, and DoOperation reads, operates and writes back
// through the object's own GetMember and SetMember.
//
// An object starts with one reference held by its creator. When the last
// reference goes, PrepareDestruction runs exactly once before the object is
// deleted; a hook that takes new references keeps the object alive, and a
// later last Release deletes it without running the hook again. A last
// Release met deep inside other objects' destructions (a long chain of
// objects, each holding the next) puts the object off instead; the outermost
// destruction deletes the put-off objects before it returns, so that the
// chain never outgrows the native stack. Reference counts are plain
// counters: script objects live on one thread.
//
// The last Release never throws. It is reached from destructors of values and
// while other exceptions unwind, where an exception cannot go on; what the
// hook throws (a script finalizer, say) is written to the unhandled-error
// output instead (ZELSetUnhandledErrorOutput).

#pragma once

#include "script/runtime/ZELVariant.h"

#include <cstring>
#include <utility>

namespace ZEL {

class iZELConsoleOutput;

class tZELDispatch : public iZELDispatch2
{
public:
    tZELDispatch();
    tZELDispatch(const tZELDispatch&) = delete;
    tZELDispatch& operator=(const tZELDispatch&) = delete;

    zel_int AddRef() override { return ++RefCount; }
    zel_int Release() override
    {
        if (RefCount > 1) return --RefCount;
        return ReleaseLast();
    }
    // Every other slot: the by-name ones answer "member not found" ("not
    // implemented" for CountMembers and for a null name), DoOperation works
    // through GetMember and SetMember, the by-index ones go to their by-name
    // twins and the rest answer "not implemented".
    ZEL_DISPATCH_OVERRIDE_ALL_BUT_REFS

    // Slot 29: runs once before the object is deleted.
    virtual void PrepareDestruction() {}

    zel_int GetRefCount() const { return RefCount; }

protected:
    // Slot 30. Objects end through Release.
    virtual ~tZELDispatch();

    bool IsBeforeDestructionCalled() const { return BeforeDestructionCalled; }

private:
    // The last reference: the hook, then the deletion (unless the hook took
    // new references).
    zel_int ReleaseLast();

    bool BeforeDestructionCalled = false;
    zel_int RefCount = 1;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(tZELDispatch) == 12, "table pointer, flag, reference count");
#endif

// The classes that the executor recognises without a virtual call. Every
// object's first word is its class's table pointer (the word through which
// plug-ins call the interface's slots by position), so comparing it with the
// table of a known class tells that exact class apart from everything else:
// an object of a derived class or of a plug-in never passes for one. Each
// recognised class records its table when its constructor runs
// (ZELRecordClassTable); before the first such object exists nothing
// matches.
enum tZELClassTag : zel_uint8
{
    ZEL_CLASS_PLAIN_OBJECT, // tZELCustomObject itself
    ZEL_CLASS_OBJECT_PROXY, // tZELObjectProxy itself
    ZEL_CLASS_CODE_CONTEXT, // tZELInterCodeContext
    ZEL_CLASS_TAG_COUNT
};

inline const void* ZELClassTables[ZEL_CLASS_TAG_COUNT] = {};

// The table pointer of an object.
inline const void* ZELGetClassTable(const iZELDispatch2* object)
{
    const void* table;
    std::memcpy(&table, static_cast<const void*>(object), sizeof table);
    return table;
}

// Called from the constructor of the class itself, where the object's table
// is that class's whatever class is being constructed.
inline void ZELRecordClassTable(tZELClassTag tag, const iZELDispatch2* object)
{
    ZELClassTables[tag] = ZELGetClassTable(object);
}

// True when the object is exactly of the tagged class.
[[nodiscard]] inline bool ZELIsOfClass(const iZELDispatch2* object, tZELClassTag tag)
{
    return ZELGetClassTable(object) == ZELClassTables[tag];
}

// Applies operation number op (ZEL_OP_AND_ASSIGN .. ZEL_OP_DEC) to target in
// place, with operand as the right-hand value (ignored by ZEL_OP_INC and
// ZEL_OP_DEC). Any other number, or a missing operand, does nothing.
void ZELDoVariantOperation(zel_uint32 op, tZELVariant& target, const tZELVariant* operand);

// True when op is an operation number whose operand requirement param meets.
inline bool ZELIsValidOperation(zel_uint32 op, const tZELVariant* param)
{
    if (op == 0 || op > ZEL_OP_DEC) return false;
    return param || op == ZEL_OP_INC || op == ZEL_OP_DEC;
}

// The global rehash request: member tables are resized to their populations
// when next read after it. The host calls it periodically.
extern zel_int ZELRehashCounter;
void ZELDoRehash();

// Objects derived from tZELDispatch alive now; tests check that it returns to
// its starting value.
zel_int ZELGetDispatchObjectCount();

// Failures that no caller can receive (a finalizer that throws while its
// object is released) are written here, one line each; null drops them.
void ZELSetUnhandledErrorOutput(iZELConsoleOutput* output);
iZELConsoleOutput* ZELGetUnhandledErrorOutput();
// Called inside a catch handler: writes the exception being handled to the
// unhandled-error output. eZELSilent is dropped without a line.
void ZELReportUnhandledException() noexcept;

// An object whose references are counted by its owner's scope: AddRef and
// Release answer 1 and never delete it. For objects on the stack that are
// handed to interface operations for the duration of a call (enumeration
// callbacks).
template <typename BaseT = tZELDispatch>
class tZELScopedDispatch : public BaseT
{
public:
    using BaseT::BaseT;
    zel_int AddRef() override { return 1; }
    zel_int Release() override { return 1; }
    ~tZELScopedDispatch() override = default;
};

// The by-name half of an object with items (Array): a name that
// ParseIndexName reads as an index addresses that item, so each by-name slot
// of an ITEM pair hands it to its by-index twin; other names go to BaseT. The
// class then answers its items once, in the by-index slots
// (ZEL_DISPATCH_OVERRIDE_ITEM_SLOTS).
#define ZEL_ITEM_REDIRECT_ITEM(Name, NameByIndex, Pre, PreArgs, Post, PostArgs)                    \
    zel_int Name ZEL_SLOT_NAME_PARAMS(Pre, Post) override                                          \
    {                                                                                              \
        zel_int index;                                                                             \
        if (ParseIndexName(index, name))                                                           \
            return this->NameByIndex ZEL_SLOT_INDEX_ARGS(PreArgs, PostArgs);                       \
        return BaseT::Name ZEL_SLOT_NAME_ARGS(PreArgs, PostArgs);                                  \
    }
#define ZEL_ITEM_REDIRECT_NO_ITEM(Name, NameByIndex, Pre, PreArgs, Post, PostArgs)
#define ZEL_ITEM_REDIRECT(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs)                   \
    ZEL_ITEM_REDIRECT_##Item(Name, NameByIndex, Pre, PreArgs, Post, PostArgs)

template <typename BaseT, bool (*ParseIndexName)(zel_int& index, const zel_char* name)>
class tZELItemMembers : public BaseT
{
public:
    using BaseT::BaseT;
    ZEL_DISPATCH_SLOTS(ZEL_SLOT_IGNORE, ZEL_ITEM_REDIRECT, ZEL_SLOT_IGNORE)

protected:
    ~tZELItemMembers() override = default;
};

#undef ZEL_ITEM_REDIRECT_ITEM
#undef ZEL_ITEM_REDIRECT_NO_ITEM
#undef ZEL_ITEM_REDIRECT

// An enumeration callback made from a function: f(name, flags, value) is called
// once per member, value null under ZEL_F_ENUM_NO_VALUE, and answers whether to
// go on.
template <typename FuncT>
class tZELEnumCallback : public tZELScopedDispatch<>
{
public:
    explicit tZELEnumCallback(FuncT func) : Func(std::move(func)) {}

    zel_int CallMember(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                       tZELVariant* result, zel_int numparams, tZELVariant** params,
                       iZELDispatch2* objthis) override
    {
        if (name) return tZELDispatch::CallMember(flags, name, hint, result, 0, params, objthis);
        if (numparams < 2) return ZEL_R_BAD_PARAM_COUNT;
        const bool more = Func(*params[0], static_cast<zel_uint32>(params[1]->AsInteger()),
                               numparams >= 3 ? params[2] : nullptr);
        if (result) *result = more;
        return ZEL_R_OK;
    }

private:
    FuncT Func;
};

// Enumerates the object's members with a function as the callback (see
// tZELEnumCallback).
template <typename FuncT>
zel_int ZELEnumerateMembers(iZELDispatch2* object, zel_uint32 flags, FuncT func,
                            iZELDispatch2* objthis = nullptr)
{
    tZELEnumCallback<FuncT> callback(std::move(func));
    tZELVariantClosure closure{&callback, nullptr};
    return object->EnumerateMembers(flags, &closure, objthis);
}

} // namespace ZEL
