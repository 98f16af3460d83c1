// The bytecode executor: one run of a code context on a frame of registers.
// Execute prepares the frame (this, the this proxy, the parameters, the rest
// Array), RunCode dispatches the instructions through one indexed jump per
// opcode, and the helpers below carry out the instructions that reach
// objects. Every object operation names its object and context by one rule:
// the value's own context, else this of the running code, else the object
// itself.

#include "script/vm/ZELExecutor.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELDebugger.h"
#include "script/runtime/ZELEngine.h"
#include "script/runtime/ZELEngineConfig.h"
#include "script/runtime/ZELItemList.h"
#include "script/runtime/ZELMemberValue.h"
#include "script/runtime/ZELNativeStack.h"
#include "script/runtime/ZELObjectHashMap.h"
#include "script/runtime/ZELObjectProxy.h"
#include "script/runtime/ZELRef.h"
#include "script/runtime/ZELScopeGuard.h"
#include "script/runtime/ZELScriptBlock.h"
#include "script/runtime/ZELStringMembers.h"
#include "script/vm/ZELStackTracer.h"
#include "script/vm/ZELVariantArrayStack.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace ZEL {

zel_int ZELMaxScriptCallDepth = 2000;
zel_int ZELScriptStackBudget = 640 * 1024;

// For the few helpers of the call path that the compiler would rather call:
// a call's set-up is most of its cost.
#if defined(__GNUC__)
#define ZEL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ZEL_ALWAYS_INLINE inline
#endif

namespace {

using A = tZELRegisterAccess;

zel_int CallDepth = 0;
const char* OutermostFrame = nullptr;

// Counts one run for its duration; refuses a run that would nest too deeply.
class tDepthGuard
{
public:
    tDepthGuard()
    {
        const char* frame = static_cast<const char*>(__builtin_frame_address(0));
        if (CallDepth == 0) {
            OutermostFrame = frame;
        } else {
            const auto used =
                    frame < OutermostFrame ? OutermostFrame - frame : frame - OutermostFrame;
            if (CallDepth >= ZELMaxScriptCallDepth || used > ZELScriptStackBudget)
                ZELThrowError(ZELCallDepthExceededText);
        }
        ++CallDepth;
    }
    tDepthGuard(const tDepthGuard&) = delete;
    tDepthGuard& operator=(const tDepthGuard&) = delete;
    ~tDepthGuard() { --CallDepth; }
};

// A run nested in native code here would pass the stack budget of the stack
// it runs on.
__attribute__((noinline)) bool IsStackBudgetUsed()
{
    if (CallDepth == 0) return false;
    const char* frame = static_cast<const char*>(__builtin_frame_address(0));
    const auto used = frame < OutermostFrame ? OutermostFrame - frame : frame - OutermostFrame;
    return used > ZELScriptStackBudget;
}

struct tTarget
{
    iZELDispatch2* Object;
    iZELDispatch2* Context;
    // Held already for the whole operation: by the this proxy's register,
    // which the code never writes and whose proxy holds this and the global
    // object, or by a register the operation does not write.
    bool HeldByRun;
};

using tRef = tZELRef<iZELDispatch2>;

// One reference on an object and on its context for the length of an
// operation, unless the run holds them already; the context goes first.
struct tHold
{
    explicit tHold(const tTarget& target)
        : Object(target.HeldByRun ? tRef() : tRef::Retain(target.Object)),
          Context(target.HeldByRun ? tRef() : tRef::Retain(target.Context))
    {}
    tRef Object;
    tRef Context;
};

// The slot of a member operation, run the way the object's own slot runs it
// but without a virtual call when the object is a plain script object or a
// this proxy whose objects are plain (the proxy's rule: this first, then the
// global object, each with the given context or else itself). op(object,
// context, plain) calls the slot; plain is the object as a plain script
// object, whose slot it calls by its qualified name, or null.
template <typename OpT>
zel_int OnMemberTarget(iZELDispatch2* object, iZELDispatch2* context, OpT op)
{
    if (tZELCustomObject* plain = tZELCustomObject::AsPlain(object))
        return op(object, context, plain);
    tZELObjectProxy* proxy = tZELObjectProxy::AsProxy(object);
    if (!proxy) return op(object, context, nullptr);
    iZELDispatch2* first = proxy->GetFirstNoAddRef();
    iZELDispatch2* second = proxy->GetSecondNoAddRef();
    if (first) {
        const zel_int hr = op(first, context ? context : first, tZELCustomObject::AsPlain(first));
        if (hr != ZEL_R_MEMBER_NOT_FOUND || second == first) return hr;
    }
    if (!second) return ZEL_R_MEMBER_NOT_FOUND;
    return op(second, context ? context : second, tZELCustomObject::AsPlain(second));
}

// The object of an object value and the context of the operation.
tTarget ResolveObject(const tZELVariant& value, const tZELVariant* base)
{
    if (A::TypeOf(value) != vtObject) ZELThrowVariantConvertError(value, vtObject);
    iZELDispatch2* object = A::Object(value);
    if (!object) ZELThrowNullAccess();
    iZELDispatch2* context = A::Context(value);
    if (!context) context = A::Object(base[-1]);
    if (!context) context = object;
    return {object, context, &value == base - 2};
}

// The object of a call. A callee writes no register of its caller's frame
// but the result, so an object in any other register stays held by that
// register for the whole call and needs no reference of its own.
tTarget ResolveCallee(const tZELVariant& value, const tZELVariant* base, const tZELVariant* result)
{
    tTarget target = ResolveObject(value, base);
    if (&value != result) target.HeldByRun = true;
    return target;
}

// The truth of a value; integers answer in place.
inline bool Truth(const tZELVariant& value)
{
    return A::TypeOf(value) == vtInteger ? A::Integer(value) != 0 : static_cast<bool>(value);
}

bool IsStringOrOctet(const tZELVariant& value)
{
    return A::TypeOf(value) == vtString || A::TypeOf(value) == vtOctet;
}

tZELString IndexText(zel_int index)
{
    return tZELString(index);
}

void ThrowWithIndex(zel_int hr, zel_int index)
{
    if (hr < 0) ZELThrowFromResultCode(hr, IndexText(index).c_str());
}

// The name of a member given in a register: its string form.
class tRegisterName
{
public:
    explicit tRegisterName(const tZELVariant& member) : Name(tZELString::Adopt(member.AsString()))
    {}
    const zel_char* Text() const { return Name.c_str(); }
    tZELVariantString* String() const { return Name.AsVariantStringNoAddRef(); }

private:
    tZELString Name;
};

// member := value by name: by the name's string object first, by its text
// when the object does not take strings.
zel_int SetByName(iZELDispatch2* object, zel_uint32 flags, tZELVariantString* name,
                  const zel_char* text, zel_uint32* hint, const tZELVariant* value,
                  iZELDispatch2* context)
{
    const zel_int hr = object->SetMemberByString(flags, name, value, context);
    if (hr != ZEL_R_NOT_IMPLEMENTED) return hr;
    return object->SetMember(flags, text, hint, value, context);
}

tZELVariant* OptionalRegister(tZELVariant* base, zel_int32 word)
{
    return word == 0 ? nullptr : ZELRegister(base, word);
}

// ----- member reads and writes of strings and octets

void GetBuiltinMember(tZELVariant* result, const tZELVariant& value, const tZELVariant& member)
{
    if (A::TypeOf(value) == vtString)
        ZELGetStringMember(result, value, member);
    else
        ZELGetOctetMember(result, value, member);
}

void SetBuiltinMember(const tZELVariant& param, const tZELVariant& value, const tZELVariant& member)
{
    if (A::TypeOf(value) == vtString)
        ZELSetStringMember(param, value, member);
    else
        ZELSetOctetMember(param, value, member);
}

void CallBuiltinMethod(const zel_char* name, const tZELVariant& value, tZELVariant* result,
                       zel_int numparams, tZELVariant** params)
{
    if (A::TypeOf(value) == vtString)
        ZELCallStringMethod(name, value, result, numparams, params);
    else
        ZELCallOctetMethod(name);
}

// The loop's current instruction, readable by the stack tracer while a
// tracer exists.
template <bool Traced>
struct tTraceScope
{
    tTraceScope(const zel_int32*, const zel_int32* const*) {}
};

template <>
struct tTraceScope<true> : tZELStackTracerCodeScope
{
    using tZELStackTracerCodeScope::tZELStackTracerCodeScope;
};

// ----- the indirect helpers

// The items of an Array reached by a number in its own context (the items
// the slots would reach), when the executor may read and write them in place.
inline tZELValueVector* ItemsInPlace(const tZELVariant& value, const tZELVariant& member)
{
    if (A::TypeOf(member) != vtInteger || A::TypeOf(value) != vtObject) return nullptr;
    tZELItemListObject* list = tZELItemListObject::AsItemList(A::Object(value));
    if (!list || A::Context(value) != A::Object(value)) return nullptr;
    return list->GetItemsInPlace();
}

// The item the slots would reach by the number, counted from the end when
// negative; -1 outside the items.
inline std::ptrdiff_t ItemIndex(const tZELValueVector& items, const tZELVariant& member)
{
    // The slots take the number as an int.
    std::int64_t i = static_cast<zel_int>(A::Integer(member));
    const auto count = static_cast<std::int64_t>(items.size());
    if (i < 0) i += count;
    return i >= 0 && i < count ? static_cast<std::ptrdiff_t>(i) : -1;
}

// An item read in place: a value that is no object (an object may be a
// property, whose getter the slot runs), or void outside the items.
inline bool GetItemInPlace(tZELVariant* result, const tZELVariant& value, const tZELVariant& member,
                           zel_uint32 flags)
{
    const tZELValueVector* items = ItemsInPlace(value, member);
    if (!items) return false;
    const std::ptrdiff_t i = ItemIndex(*items, member);
    if (i < 0) {
        if (flags & ZEL_F_EXISTING_ONLY) return false;
        result->Clear();
        return true;
    }
    const tZELVariant& item = (*items)[static_cast<size_t>(i)];
    if (A::TypeOf(item) == vtObject) return false;
    // Through a copy: the result may be the register that holds the array.
    const tZELVariant copy(item);
    A::Copy(*result, copy);
    return true;
}

// An item written in place: a value that is no object (an object may be
// self-bound) over an item that is none (it may be a property, whose setter
// the slot runs), or appended right after the last item.
inline bool SetItemInPlace(const tZELVariant& value, const tZELVariant& member,
                           const tZELVariant& param, zel_uint32 flags)
{
    if (A::TypeOf(param) == vtObject) return false;
    tZELValueVector* items = ItemsInPlace(value, member);
    if (!items) return false;
    const std::ptrdiff_t i = ItemIndex(*items, member);
    if (i >= 0) {
        tZELVariant& item = (*items)[static_cast<size_t>(i)];
        if (A::TypeOf(item) == vtObject) return false;
        A::Copy(item, param);
        return true;
    }
    if (A::Integer(member) != static_cast<zel_int64>(items->size()) ||
        (flags & ZEL_F_EXISTING_ONLY) || items->size() >= ZELArrayMaxItems)
        return false;
    items->push_back(param);
    return true;
}

void ZELGetMemberIndirect(tZELVariant* base, const zel_int32* code, zel_uint32 flags)
{
    tZELVariant* result = ZELRegister(base, code[1]);
    const tZELVariant& value = *ZELRegister(base, code[2]);
    const tZELVariant& member = *ZELRegister(base, code[3]);
    if (GetItemInPlace(result, value, member, flags)) return;
    if (IsStringOrOctet(value)) {
        GetBuiltinMember(result, value, member);
        return;
    }
    const tTarget target = ResolveObject(value, base);
    const tHold hold(target);
    if (A::TypeOf(member) == vtInteger) {
        const auto index = static_cast<zel_int>(A::Integer(member));
        ThrowWithIndex(target.Object->GetMemberByIndex(flags, index, result, target.Context),
                       index);
        return;
    }
    const tRegisterName name(member);
    const zel_int hr =
            target.Object->GetMember(flags, name.Text(), nullptr, result, target.Context);
    if (hr < 0) ZELThrowFromResultCode(hr, name.Text());
}

void ZELSetMemberIndirect(tZELVariant* base, const zel_int32* code, zel_uint32 flags)
{
    const tZELVariant& value = *ZELRegister(base, code[1]);
    const tZELVariant& member = *ZELRegister(base, code[2]);
    const tZELVariant* param = ZELRegister(base, code[3]);
    if (SetItemInPlace(value, member, *param, flags)) return;
    if (IsStringOrOctet(value)) {
        SetBuiltinMember(*param, value, member);
        return;
    }
    const tTarget target = ResolveObject(value, base);
    const tHold hold(target);
    if (A::TypeOf(member) == vtInteger) {
        const auto index = static_cast<zel_int>(A::Integer(member));
        ThrowWithIndex(target.Object->SetMemberByIndex(flags, index, param, target.Context), index);
        return;
    }
    const tRegisterName name(member);
    const zel_int hr = SetByName(target.Object, flags, name.String(), name.Text(), nullptr, param,
                                 target.Context);
    if (hr < 0) ZELThrowFromResultCode(hr, name.Text());
}

void ZELGetPropertyValue(tZELVariant* base, const zel_int32* code)
{
    const tTarget target = ResolveObject(*ZELRegister(base, code[2]), base);
    const tHold hold(target);
    ZELThrowFromResultCode(target.Object->GetMember(0, nullptr, nullptr, ZELRegister(base, code[1]),
                                                    target.Context));
}

void ZELSetPropertyValue(tZELVariant* base, const zel_int32* code)
{
    const tTarget target = ResolveObject(*ZELRegister(base, code[1]), base);
    const tHold hold(target);
    ZELThrowFromResultCode(target.Object->SetMember(0, nullptr, nullptr, ZELRegister(base, code[2]),
                                                    target.Context));
}

// The pi forms of the operator families and the steps: the member in
// register memberWord, the operand (null for the steps).
void OperateIndirect(tZELVariant* base, tZELVariant* result, const tZELVariant& value,
                     const tZELVariant& member, const tZELVariant* param, zel_uint32 op)
{
    const tTarget target = ResolveObject(value, base);
    const tHold hold(target);
    if (A::TypeOf(member) == vtInteger) {
        const auto index = static_cast<zel_int>(A::Integer(member));
        ThrowWithIndex(target.Object->DoOperationByIndex(op, index, result, param, target.Context),
                       index);
        return;
    }
    const tRegisterName name(member);
    const zel_int hr =
            target.Object->DoOperation(op, name.Text(), nullptr, result, param, target.Context);
    if (hr < 0) ZELThrowFromResultCode(hr, name.Text());
}

void ZELOperateMemberIndirect(tZELVariant* base, const zel_int32* code, zel_uint32 op)
{
    OperateIndirect(base, OptionalRegister(base, code[1]), *ZELRegister(base, code[2]),
                    *ZELRegister(base, code[3]), ZELRegister(base, code[4]), op);
}

void ZELStepMemberIndirect(tZELVariant* base, const zel_int32* code, zel_uint32 op)
{
    OperateIndirect(base, OptionalRegister(base, code[1]), *ZELRegister(base, code[2]),
                    *ZELRegister(base, code[3]), nullptr, op);
}

void OperateProperty(tZELVariant* base, tZELVariant* result, const tZELVariant& value,
                     const tZELVariant* param, zel_uint32 op)
{
    const tTarget target = ResolveObject(value, base);
    const tHold hold(target);
    ZELThrowFromResultCode(
            target.Object->DoOperation(op, nullptr, nullptr, result, param, target.Context));
}

void ZELOperateProperty(tZELVariant* base, const zel_int32* code, zel_uint32 op)
{
    OperateProperty(base, OptionalRegister(base, code[1]), *ZELRegister(base, code[2]),
                    ZELRegister(base, code[3]), op);
}

void ZELStepProperty(tZELVariant* base, const zel_int32* code, zel_uint32 op)
{
    OperateProperty(base, OptionalRegister(base, code[1]), *ZELRegister(base, code[2]), nullptr,
                    op);
}

void ZELDeleteMemberIndirect(tZELVariant* base, const zel_int32* code)
{
    tZELVariant* result = OptionalRegister(base, code[1]);
    const tTarget target = ResolveObject(*ZELRegister(base, code[2]), base);
    const tHold hold(target);
    const tRegisterName name(*ZELRegister(base, code[3]));
    const zel_int hr = target.Object->DeleteMember(0, name.Text(), nullptr, target.Context);
    if (result) A::SetInteger(*result, hr >= 0 ? 1 : 0);
}

// The answer of a type-of read: the type name of what was read, "undefined"
// for a missing member.
void FinishTypeOf(zel_int hr, tZELVariant* result, const zel_char* name)
{
    if (hr == ZEL_R_OK) {
        ZELTypeOfValue(*result);
    } else if (hr == ZEL_R_MEMBER_NOT_FOUND) {
        static const tZELString undefined(u"undefined");
        *result = undefined;
    } else if (hr < 0) {
        ZELThrowFromResultCode(hr, name);
    }
}

void ZELTypeOfMemberIndirect(tZELVariant* base, const zel_int32* code)
{
    tZELVariant* result = ZELRegister(base, code[1]);
    const tZELVariant& value = *ZELRegister(base, code[2]);
    const tZELVariant& member = *ZELRegister(base, code[3]);
    if (IsStringOrOctet(value)) {
        GetBuiltinMember(result, value, member);
        ZELTypeOfValue(*result);
        return;
    }
    const tTarget target = ResolveObject(value, base);
    const tHold hold(target);
    if (A::TypeOf(member) == vtInteger) {
        const auto index = static_cast<zel_int>(A::Integer(member));
        const zel_int hr =
                target.Object->GetMemberByIndex(ZEL_F_EXISTING_ONLY, index, result, target.Context);
        FinishTypeOf(hr, result, IndexText(index).c_str());
        return;
    }
    const tRegisterName name(member);
    const zel_int hr = target.Object->GetMember(ZEL_F_EXISTING_ONLY, name.Text(), nullptr, result,
                                                target.Context);
    FinishTypeOf(hr, result, name.Text());
}

void ZELClearRegisters(tZELVariant* base, const zel_int32* code)
{
    tZELVariant* first = ZELRegister(base, code[1]);
    for (zel_int32 i = 0; i < code[2]; ++i)
        first[i].Clear();
}

void ZELCheckInstanceOf(tZELVariant& value, const tZELVariant& className)
{
    const tZELString name = tZELString::Adopt(className.AsString());
    if (name.IsEmpty()) {
        value = static_cast<zel_int64>(0);
        return;
    }
    const zel_int hr = ZELIsInstanceOfValue(0, &value, name.c_str(), nullptr);
    ZELThrowFromResultCode(hr);
    value = static_cast<zel_int64>(hr == ZEL_R_TRUE ? 1 : 0);
}

void ZELCharCodeOf(tZELVariant& value)
{
    const tZELString text = tZELString::Adopt(value.AsString());
    value = static_cast<zel_int64>(text.IsEmpty() ? 0 : static_cast<zel_uint16>(text.c_str()[0]));
}

void ZELCharFromCode(tZELVariant& value)
{
    const zel_char unit[2] = {static_cast<zel_char>(value.AsInteger() & 0xFFFF), 0};
    value = tZELString(unit);
}

void ZELAddClassName(tZELVariant& value, const tZELVariant& className)
{
    if (A::TypeOf(value) != vtObject) ZELThrowVariantConvertError(value, vtObject);
    iZELDispatch2* object = A::Object(value);
    if (!object) return;
    tZELVariant name(className);
    (void)object->AccessInstanceInfo(ZEL_III_ADD_CLASS_NAME, 0, &name);
}

// ----- argument lists of the calls

// The arguments of one call: pointers to the caller's registers, to the
// elements of expanded Arrays, or to the running code's own arguments.
class tArguments
{
public:
    static constexpr zel_int FixedCount = 20;

    // args points at the argument word; words answers the words of the part.
    tArguments(tZELVariant* base, const zel_int32* args, zel_int numparams, tZELVariant** params,
               zel_int restBase)
    {
        const zel_int32 word = args[0];
        if (word >= 0) {
            Words = 1 + word;
            Count = word;
            Params = Allocate(Count);
            for (zel_int i = 0; i < Count; ++i)
                Params[i] = ZELRegister(base, args[1 + i]);
            return;
        }
        if (word == ZEL_VM_ARGS_OMITTED) {
            Words = 1;
            Count = numparams;
            Params = params;
            return;
        }
        // Groups: count, copy the Array elements, then fill in group order.
        const zel_int groups = args[1];
        Words = 2 + 2 * groups;
        const zel_int rest = numparams > restBase ? numparams - restBase : 0;
        zel_int total = 0;
        zel_int expanded = 0;
        for (zel_int g = 0; g < groups; ++g) {
            const zel_int32 kind = args[2 + 2 * g];
            if (kind == ZEL_VM_ARG_EXPAND) {
                const zel_int n = ZELGetArrayElementCount(ArrayOf(base, args[3 + 2 * g]));
                expanded += n;
                total += n;
            } else if (kind == ZEL_VM_ARG_REST) {
                total += rest;
            } else {
                total += 1;
            }
        }
        if (expanded > 0) Elements.reset(new tZELVariant[static_cast<size_t>(expanded)]);
        Count = total;
        Params = Allocate(total);
        zel_int at = 0;
        zel_int element = 0;
        for (zel_int g = 0; g < groups; ++g) {
            const zel_int32 kind = args[2 + 2 * g];
            if (kind == ZEL_VM_ARG_EXPAND) {
                const zel_int n = ZELCopyArrayElementTo(ArrayOf(base, args[3 + 2 * g]),
                                                        Elements.get() + element, 0, -1);
                for (zel_int i = 0; i < n && element < expanded; ++i)
                    Params[at++] = &Elements[static_cast<size_t>(element++)];
            } else if (kind == ZEL_VM_ARG_REST) {
                for (zel_int i = restBase; i < numparams; ++i)
                    Params[at++] = params[i];
            } else {
                Params[at++] = ZELRegister(base, args[3 + 2 * g]);
            }
        }
        Count = at;
    }
    tArguments(const tArguments&) = delete;
    tArguments& operator=(const tArguments&) = delete;

    zel_int Words = 1;
    zel_int Count = 0;
    tZELVariant** Params = nullptr;

private:
    static iZELDispatch2* ArrayOf(tZELVariant* base, zel_int32 word)
    {
        const tZELVariant& value = *ZELRegister(base, word);
        if (A::TypeOf(value) != vtObject) ZELThrowVariantConvertError(value, vtObject);
        return A::Object(value);
    }
    tZELVariant** Allocate(zel_int count)
    {
        if (count <= FixedCount) return Fixed;
        Heap.reset(new tZELVariant*[static_cast<size_t>(count)]);
        return Heap.get();
    }

    tZELVariant* Fixed[FixedCount];
    std::unique_ptr<tZELVariant*[]> Heap;
    std::unique_ptr<tZELVariant[]> Elements;
};

} // namespace

zel_int ZELGetScriptCallDepth()
{
    return CallDepth;
}

const tZELString& ZELGetTypeNameString(zel_uint32 type)
{
    static const tZELString names[6] = {tZELString(u"void"),    tZELString(u"Object"),
                                        tZELString(u"String"),  tZELString(u"Octet"),
                                        tZELString(u"Integer"), tZELString(u"Real")};
    return names[type <= vtReal ? type : vtVoid];
}

void ZELTypeOfValue(tZELVariant& value)
{
    value = ZELGetTypeNameString(A::TypeOf(value));
}

// ----- runs ----------------------------------------------------------------------

// One run of a code context on a frame of registers: what Execute prepares
// for a call from native code, and what the loop prepares itself for a call
// between scripts, which it then runs without leaving the loop (without
// native recursion). A run gives back what it took in this order: the this
// proxy's register, the stack record, the frame, the proxy's references. The
// frame goes back after the record is popped: giving a heap frame back can
// run finalizers that read the trace.
struct tZELRun
{
    tZELInterCodeContext* Context = nullptr;
    tZELRegisterFrame Frame{};
    tZELVariant* Base = nullptr;
    tZELObjectProxy Proxy;
    bool Traced = false;
    // The this proxy's register holds an object it took no reference on.
    bool ProxyInRegister = false;
    // The proxy holds this and the global object.
    bool UsesProxy = false;
    // The run took a reference and a run count on its context; a call of
    // the running context itself (a recursion) needs neither, since the
    // caller's run holds both until after this one has ended.
    bool HoldsContext = false;

    // A call that the loop runs: the callee's result register, and where
    // the caller goes on (the caller's context and frame are those of the
    // run below, or the loop's own).
    tZELVariant* Result = nullptr;
    const zel_int32* CallerCode = nullptr;
    zel_int CallLength = 0;
    bool CallerFlag = false;
    // A constructor's run: the instance that new makes (one reference) and
    // the register that receives it when the run returns.
    iZELDispatch2* Made = nullptr;
    tZELVariant* MadeInto = nullptr;

    // The runs that loops have entered, innermost last, as a list that
    // keeps its records for reuse: a record never moves, since its proxy is
    // reached through a register.
    tZELRun* Below = nullptr;
    tZELRun* Above = nullptr;
};

namespace {

// The bottom of the list of runs entered by loops; never a run itself.
tZELRun gRunsBottom;
// The innermost run a loop has entered, or the bottom.
tZELRun* gRunsTop = &gRunsBottom;

// The record above the innermost run, made on first use.
tZELRun* NextRun()
{
    tZELRun* top = gRunsTop;
    if (!top->Above) {
        tZELRun* run = new tZELRun;
        run->Below = top;
        top->Above = run;
    }
    return top->Above;
}

// Gives back what OpenRun took.
// A run the loop entered keeps its proxy's objects when it ends: the next
// run at that depth mostly has the same this and global object and then sets
// nothing (the frame's registers keep their leftovers the same way).
// Compacting drops them (ZELDropRunLeftovers).
inline void CloseRun(tZELRun& run, tZELVariantArrayStack* supply, bool keepProxy = false)
{
    tZELVariant* base = run.Base;
    if (run.ProxyInRegister)
        A::Forget(base[-2]);
    else
        base[-2].Clear();
    if (run.Traced) {
        run.Traced = false;
        ZELStackTracerPopRecord();
    }
    supply->GiveBackFrame(run.Frame);
    if (run.UsesProxy && !keepProxy) {
        run.UsesProxy = false;
        run.Proxy.SetObjects(nullptr, nullptr);
    }
}

// Register -2: the this proxy that asks this first and then the global
// object, or the global object alone when this is that or null.
inline void SetThisProxy(tZELRun& run, iZELDispatch2* objthis, iZELDispatch2* global)
{
    tZELVariant* base = run.Base;
    if (objthis && objthis != global) {
        // This's register, which the code never writes, holds this.
        if (!run.Proxy.HoldsFirstHeld(objthis, global))
            run.Proxy.SetObjectsFirstHeld(objthis, global);
        run.UsesProxy = true;
        A::SetUncounted(base[-2], &run.Proxy);
        run.ProxyInRegister = true;
    } else if (objthis) {
        // This is the global object itself (a global function called from
        // global code): the proxy would ask the same object twice. Without a
        // context of its own the register's operations take this as their
        // context, as the proxy's would; this's register, which the code
        // never writes, holds the object for the run.
        A::SetUncounted(base[-2], global);
        run.ProxyInRegister = true;
    } else {
        A::SetObject(base[-2], global, global);
        run.ProxyInRegister = false;
    }
}

// Takes the frame and sets the this proxy, the stack record, this and
// register 0. When it fails nothing stays taken.
void OpenRun(tZELRun& run, tZELVariantArrayStack* supply, tZELInterCodeContext* context,
             iZELDispatch2* objthis)
{
    run.Context = context;
    run.Frame = supply->TakeFrame(context->GetFrameSize());
    tZELVariant* base = run.Frame.Registers + context->GetFrameBase();
    run.Base = base;
    SetThisProxy(run, objthis, context->GetGlobalNoAddRef());
    try {
        if (ZELStackTracerExists()) {
            ZELStackTracerPushRecord(context, false);
            run.Traced = true;
        }
        tZEL* engine = context->GetEngine();
        if (ZELEngineConfig.WarnDeletingObject && ZELObjectMapExists() && engine &&
            engine->GetConsoleOutput())
            ZELObjectMapWarnIfDeleting(engine->GetConsoleOutput(), objthis);
    } catch (...) {
        CloseRun(run, supply);
        throw;
    }
    A::SetObject(base[-1], objthis, objthis);
    base[0].Clear();
}

} // namespace

void ZELDropRunLeftovers()
{
    for (tZELRun* run = gRunsTop->Above; run; run = run->Above) {
        if (!run->UsesProxy) continue;
        run->UsesProxy = false;
        run->Proxy.SetObjects(nullptr, nullptr);
    }
}

// ----- Execute -----------------------------------------------------------------------

void tZELInterCodeContext::Execute(iZELDispatch2* objthis, zel_int numparams, tZELVariant** params,
                                   tZELVariant* result, zel_int start)
{
    // A finalized context has nothing to run, even while its code stays for
    // a run under way.
    if (CodeWords.empty() || DropCodeAfterRuns) return;
    if (IsStackBudgetUsed() && CallDepth < ZELMaxScriptCallDepth) {
        // The run goes on a stack of its own, whose budget it measures from
        // there; the depth limit still counts every run.
        struct tCall
        {
            tZELInterCodeContext* Context;
            iZELDispatch2* This;
            zel_int NumParams;
            tZELVariant** Params;
            tZELVariant* Result;
            zel_int Start;
        } call{this, objthis, numparams, params, result, start};
        const tZELTemporaryChange<const char*> outermost(OutermostFrame, OutermostFrame);
        const auto body = [](void* data) {
            OutermostFrame = static_cast<const char*>(__builtin_frame_address(0));
            const tCall& c = *static_cast<tCall*>(data);
            c.Context->Execute(c.This, c.NumParams, c.Params, c.Result, c.Start);
        };
        if (!ZELRunOnStackOfItsOwn(body, &call)) ZELThrowError(ZELCallDepthExceededText);
        return;
    }
    ZELCheckRun();
    tDepthGuard depth;

    // The supply's reference goes last; the same supply until then.
    ZELVariantArrayStackAddRef();
    const tZELScopeGuard supplyHeld([] { ZELVariantArrayStackRelease(); });
    tZELVariantArrayStack* const supply = ZELGetVariantArrayStack();
    // The context and its code stay until the run has ended, whatever the
    // code does to the context meanwhile (drops its last reference,
    // invalidates it); the run ends before the reference goes.
    const tZELRef<tZELInterCodeContext> held = tZELRef<tZELInterCodeContext>::Retain(this);
    if (RunWordsPending) MakeRunWords(0);
    BeginRun();
    const tZELScopeGuard running([this] { EndRun(); });
    tZELRun run;
    OpenRun(run, supply, this, objthis);
    const tZELScopeGuard close([&run, supply] { CloseRun(run, supply); });

    tZELVariant* base = run.Base;
    const zel_int declared = ParamCount;
    const zel_int copied = numparams < declared ? numparams : declared;
    for (zel_int i = 0; i < copied; ++i)
        A::Copy(base[-(3 + i)], *params[i]);
    for (zel_int i = copied; i < declared; ++i)
        base[-(3 + i)].Clear();

    if (CollectArgBase >= 0) {
        const tRef array = tRef::Adopt(ZELCreateArrayObject());
        base[-(3 + CollectArgBase)].SetObject(array.Get(), array.Get());
        for (zel_int i = CollectArgBase; i < numparams; ++i)
            (void)array->SetMemberByIndex(0, i - CollectArgBase, params[i], array.Get());
    }

    (void)RunCode(base, start, result, numparams, params);
}

zel_int tZELInterCodeContext::RunCode(tZELVariant* base, zel_int start, tZELVariant* result,
                                      zel_int numparams, tZELVariant** params)
{
    if (ZELStackTracerExists())
        return RunLoop<true>(base, start, result, numparams, params, nullptr);
    return RunLoop<false>(base, start, result, numparams, params, nullptr);
}

// ----- calls between scripts that the loop runs itself -------------------------------

namespace {

// The member value that CallMember of the object by name would call, when
// that needs no virtual call to find out: the object is a plain script
// object, a this proxy of plain objects or a code context, and has the
// member. Null otherwise (the member is missing, a missing-member method may
// answer for it, the object is invalidated or of another class): the call
// then goes the general way, which finds out the same and more.
ZEL_ALWAYS_INLINE const tZELVariant* FindCalledMember(iZELDispatch2* object,
                                                      tZELVariantString* name)
{
    if (tZELCustomObject* plain = tZELCustomObject::AsPlain(object)) {
        if (plain->IsInvalidated()) return nullptr;
        tZELCustomObject::tMember* member = plain->FindMemberQuickly(name);
        return member ? &member->Value : nullptr;
    }
    if (tZELObjectProxy* proxy = tZELObjectProxy::AsProxy(object)) {
        // This first, then the global object.
        iZELDispatch2* first = proxy->GetFirstNoAddRef();
        iZELDispatch2* second = proxy->GetSecondNoAddRef();
        if (first) {
            tZELCustomObject* plain = tZELCustomObject::AsPlain(first);
            if (!plain || plain->IsInvalidated()) return nullptr;
            if (tZELCustomObject::tMember* member = plain->FindMemberQuickly(name))
                return &member->Value;
            if (plain->CallsMissing() || second == first) return nullptr;
        }
        tZELCustomObject* plain = tZELCustomObject::AsPlain(second);
        if (!plain || plain->IsInvalidated()) return nullptr;
        tZELCustomObject::tMember* member = plain->FindMemberQuickly(name);
        return member ? &member->Value : nullptr;
    }
    if (tZELInterCodeContext* context = tZELInterCodeContext::AsContext(object)) {
        // A class's own members; the super classes are the general way's.
        if (context->IsInvalidated()) return nullptr;
        tZELCustomObject::tMember* member = context->FindMemberQuickly(name);
        return member ? &member->Value : nullptr;
    }
    return nullptr;
}

} // namespace

ZEL_ALWAYS_INLINE tZELRun* tZELInterCodeContext::OpenDirectRun(tZELInterCodeContext* callee,
                                                               iZELDispatch2* objthis, bool traced,
                                                               bool heldByCaller)
{
    // What may fail comes first, while nothing is taken yet: the embedder's
    // run check as at every run, the depth limit, the frame, the record.
    ZELCheckRun();
    if (CallDepth >= ZELMaxScriptCallDepth) ZELThrowError(ZELCallDepthExceededText);
    tZELRun* run = NextRun();
    tZELVariantArrayStack* supply = ZELGetVariantArrayStack();
    run->Frame = supply->TakeFrame(callee->FrameSize);
    if (traced) {
        try {
            ZELStackTracerPushRecord(callee, false);
        } catch (...) {
            supply->GiveBackFrame(run->Frame);
            throw;
        }
        run->Traced = true;
    }
    ++CallDepth;
    gRunsTop = run;

    // The run holds its context and its code: the caller's member may drop
    // it meanwhile, the callee may invalidate itself.
    if (!heldByCaller) {
        callee->AddRef();
        callee->BeginRun();
    }
    run->HoldsContext = !heldByCaller;
    run->Context = callee;
    tZELVariant* calleeBase = run->Frame.Registers + callee->FrameBase;
    run->Base = calleeBase;
    SetThisProxy(*run, objthis, callee->GetGlobalNoAddRef());
    A::SetObject(calleeBase[-1], objthis, objthis);
    calleeBase[0].Clear();
    return run;
}

tZELRun* tZELInterCodeContext::EnterAccessor(tZELInterCodeContext* accessor, iZELDispatch2* objthis,
                                             const tZELVariant* param, tZELVariant* result,
                                             const zel_int32* code, zel_int length, bool flag)
{
    tZELRun* run = OpenDirectRun(accessor, objthis, false, false);
    tZELVariant* base = run->Base;
    // A setter's parameter gets the value, a getter has none.
    const zel_int declared = accessor->ParamCount;
    if (declared > 0) {
        if (param)
            A::Copy(base[-3], *param);
        else
            base[-3].Clear();
        for (zel_int i = 1; i < declared; ++i)
            base[-(3 + i)].Clear();
    }
    run->Result = result;
    run->CallerCode = code;
    run->CallLength = length;
    run->CallerFlag = flag;
    return run;
}

template <bool Member>
ZEL_ALWAYS_INLINE tZELRun* tZELInterCodeContext::EnterDirectCall(tZELVariant* base,
                                                                 const zel_int32* code, bool flag,
                                                                 bool traced)
{
    // The calls with plain argument lists; every slower feature (argument
    // arrays, the deleting-object warning, a tracer that came or went during
    // the run) takes the general way.
    constexpr zel_int argsAt = Member ? 4 : 3;
    const zel_int32 argCount = code[argsAt];
    if (argCount < 0 || traced != ZELStackTracerExists() ||
        (ZELEngineConfig.WarnDeletingObject && ZELObjectMapExists()))
        return nullptr;
    const tZELVariant& value = *ZELRegister(base, code[2]);
    if (A::TypeOf(value) != vtObject) return nullptr;
    iZELDispatch2* object = A::Object(value);
    if (!object) return nullptr;
    // The context rule of every object operation.
    iZELDispatch2* objthis = A::Context(value);
    if (!objthis) objthis = A::Object(base[-1]);
    if (!objthis) objthis = object;

    const tZELVariant* function = &value;
    if constexpr (Member) {
        const tZELVariant& name = *ZELConstant(ConstantArea.data(), code[3]);
        if (A::TypeOf(name) != vtString || !A::String(name)) return nullptr;
        function = FindCalledMember(object, A::String(name));
        if (!function || A::TypeOf(*function) != vtObject) return nullptr;
        // The member's own this wins over the caller's.
        if (A::Context(*function)) objthis = A::Context(*function);
    }
    tZELInterCodeContext* callee = AsContext(A::Object(*function));
    if (!callee || !callee->IsDirectlyCallable()) return nullptr;

    tZELRun* run = OpenDirectRun(callee, objthis, traced, callee == this);
    // Arguments go straight from the caller's registers into the
    // parameters; those beyond the declared ones reach nothing, the
    // parameters beyond the arguments are void.
    const zel_int32* arg = code + argsAt + 1;
    tZELVariant* param = run->Base - 3;
    const zel_int declared = callee->ParamCount;
    if (argCount == declared && declared > 0) {
        // The usual call: an argument for every parameter.
        A::Copy(*param, *ZELRegister(base, *arg));
        for (zel_int i = 1; i < declared; ++i)
            A::Copy(param[-i], *ZELRegister(base, arg[i]));
    } else {
        // One pointer walks down the parameters, one along the argument words.
        const zel_int32* const argsEnd = arg + argCount;
        tZELVariant* const paramsEnd = param - declared;
        for (; param != paramsEnd; --param) {
            if (arg != argsEnd)
                A::Copy(*param, *ZELRegister(base, *arg++));
            else
                param->Clear();
        }
    }

    run->Result = OptionalRegister(base, code[1]);
    run->CallerCode = code;
    run->CallLength = argsAt + 1 + argCount;
    run->CallerFlag = flag;
    return run;
}

ZEL_ALWAYS_INLINE void tZELInterCodeContext::LeaveReturnedCall(tZELRun& run)
{
    CloseRun(run, ZELGetVariantArrayStack(), true);
    gRunsTop = run.Below;
    --CallDepth;
    if (run.HoldsContext) {
        run.Context->EndRun();
        run.Context->Release();
    }
}

inline void tZELInterCodeContext::LeaveDirectCall(tZELRun& run)
{
    LeaveReturnedCall(run);
    // A constructor that did not return: its instance goes, as when the
    // instance's creation fails.
    if (__builtin_expect(run.Made != nullptr, 0)) std::exchange(run.Made, nullptr)->Release();
}

tZELRun* tZELInterCodeContext::EnterConstructor(tZELVariant* base, const zel_int32* code, bool flag,
                                                bool traced, bool& done)
{
    done = false;
    const zel_int32 argCount = code[3];
    if (argCount < 0 || traced != ZELStackTracerExists() ||
        (ZELEngineConfig.WarnDeletingObject && ZELObjectMapExists()))
        return nullptr;
    const tZELVariant& value = *ZELRegister(base, code[2]);
    if (A::TypeOf(value) != vtObject) return nullptr;
    tZELInterCodeContext* type = AsContext(A::Object(value));
    if (!type || type->Kind != ZEL_CTX_CLASS || type->IsInvalidated() || !type->GetName())
        return nullptr;

    // What NewInstance does: the instance and the class body on it, then the
    // member named like the class, called on the instance. The class stays
    // held by the caller's register, which the class body cannot write.
    auto instance = tZELRef<tZELCustomObject>::Adopt(new tZELCustomObject(3));
    type->Execute(instance.Get(), 0, nullptr, nullptr, 0);
    tZELVariant* result = OptionalRegister(base, code[1]);
    tZELCustomObject::tMember* member =
            type->IsInvalidated() ? nullptr : type->FindMember(type->GetName(), nullptr);
    const tZELVariant* function = member ? &member->Value : nullptr;
    tZELInterCodeContext* constructor = function && A::TypeOf(*function) == vtObject
                                                ? AsContext(A::Object(*function))
                                                : nullptr;
    if (!constructor || !constructor->IsDirectlyCallable() || traced != ZELStackTracerExists()) {
        tArguments args(base, code + 3, 0, nullptr, RestArgBase);
        const zel_int hr = type->CallMember(0, type->GetName(), nullptr, nullptr, args.Count,
                                            args.Params, instance.Get());
        if (hr < 0 && hr != ZEL_R_MEMBER_NOT_FOUND) ZELThrowFromResultCode(hr, u"");
        if (result) result->SetObject(instance.Get(), instance.Get());
        done = true;
        return nullptr;
    }

    iZELDispatch2* objthis = A::Context(*function) ? A::Context(*function) : instance.Get();
    tZELRun* run = OpenDirectRun(constructor, objthis, traced, false);
    tZELVariant* calleeBase = run->Base;
    const zel_int32* arg = code + 4;
    const zel_int32* const argsEnd = arg + argCount;
    tZELVariant* const paramsEnd = calleeBase - 3 - constructor->ParamCount;
    for (tZELVariant* param = calleeBase - 3; param != paramsEnd; --param) {
        if (arg != argsEnd)
            A::Copy(*param, *ZELRegister(base, *arg++));
        else
            param->Clear();
    }
    run->Result = nullptr;
    run->Made = instance.Leak();
    run->MadeInto = result;
    run->CallerCode = code;
    run->CallLength = 4 + argCount;
    run->CallerFlag = flag;
    return run;
}

std::exception_ptr tZELInterCodeContext::PassFailureOfRun(std::exception_ptr failure,
                                                          zel_int position, const tZELVariant* base)
{
    try {
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            RethrowFromRun(position, base);
        }
    } catch (...) {
        return std::current_exception();
    }
    return failure;
}

// ----- combined instructions -----------------------------------------------------

namespace {

// The combined opcode of a comparison and the conditional jump after it, with
// or without the integer constant before them.
zel_int32 CombinedCompareJump(zel_int32 compare, zel_int32 jump, bool withConstant)
{
#define ZEL_CASE(cmp, op, jmp)                                                                     \
    if (compare == ZEL_VM_##cmp && jump == ZEL_VM_##jmp)                                           \
        return withConstant ? ZEL_VMX_CONST_##cmp##_##jmp : ZEL_VMX_##cmp##_##jmp;
    ZEL_COMBINED_COMPARES(ZEL_COMBINED_JUMPS, ZEL_CASE)
#undef ZEL_CASE
    return 0;
}

} // namespace

bool ZELCombineInstructions(const std::vector<zel_int32>& code,
                            const std::vector<tZELVariant>& constants,
                            std::vector<zel_int32>& runWords)
{
    runWords.clear();
    const zel_int32* const begin = code.data();
    const zel_int32* const end = begin + code.size();
    // The opcode of a whole instruction at at; -1 past the end or for one
    // cut short.
    const auto opcodeAt = [end](const zel_int32* at) -> zel_int32 {
        if (at >= end) return -1;
        const tZELOpcodeInfo* info = ZELGetOpcodeInfo(*at);
        if (!info || info->HasArguments || end - at < info->Length) return -1;
        return *at;
    };
    const auto isIntegerConstant = [&constants](zel_int32 word) {
        if (word < 0 || word % ZEL_VM_OPERAND_UNIT != 0) return false;
        const auto index = static_cast<size_t>(word / ZEL_VM_OPERAND_UNIT);
        return index < constants.size() && constants[index].Type() == vtInteger;
    };
    const auto isCompare = [](zel_int32 op) {
        return op == ZEL_VM_CEQ || op == ZEL_VM_CDEQ || op == ZEL_VM_CLT || op == ZEL_VM_CGT;
    };
    const auto isConditionalJump = [](zel_int32 op) { return op == ZEL_VM_JF || op == ZEL_VM_JNF; };
    for (const zel_int32* at = begin; at < end;) {
        const zel_int length = ZELGetInstructionLength(at, end);
        if (length <= 0) break;
        const zel_int32 op = opcodeAt(at);
        zel_int32 combined = 0;
        if (isCompare(op) && isConditionalJump(opcodeAt(at + 3))) {
            combined = CombinedCompareJump(op, at[3], false);
        } else if (op == ZEL_VM_CONST && isIntegerConstant(at[2]) && isCompare(opcodeAt(at + 3)) &&
                   isConditionalJump(opcodeAt(at + 6))) {
            combined = CombinedCompareJump(at[3], at[6], true);
        } else if (op == ZEL_VM_CP && opcodeAt(at + 3) == ZEL_VM_CONST &&
                   isIntegerConstant(at[5]) &&
                   (opcodeAt(at + 6) == ZEL_VM_ADD || opcodeAt(at + 6) == ZEL_VM_SUB) &&
                   at[7] == at[1] && at[8] == at[4] && at[1] != at[4]) {
            combined = at[6] == ZEL_VM_ADD ? ZEL_VMX_CP_CONST_ADD : ZEL_VMX_CP_CONST_SUB;
        } else if (op == ZEL_VM_SRV && opcodeAt(at + 2) == ZEL_VM_RET) {
            combined = ZEL_VMX_SRV_RET;
        }
        if (combined) {
            if (runWords.empty()) runWords = code;
            runWords[static_cast<size_t>(at - begin)] = combined;
        }
        at += length;
    }
    return !runWords.empty();
}

const zel_int32* tZELInterCodeContext::StartSlowly()
{
    if (HasUnknownOpcode) ZELThrowError(ZELInvalidOpecode);
    // The run entered is the only one: the words are made before it reads
    // any.
    MakeRunWords(1);
    return RunStart;
}

// ----- the dispatch loop ---------------------------------------------------------

static_assert(ZEL_VM_JUMP_UNIT == sizeof(zel_int32), "jump distances count the bytes of words");

template <bool Traced>
zel_int tZELInterCodeContext::RunLoop(tZELVariant* base, zel_int start, tZELVariant* result,
                                      zel_int numparams, tZELVariant** params, tZELCaught* caught)
{
    // The table's opcodes, the combined ones, and the rest of the words
    // that the mask lets through, which no finished code has.
    // clang-format off
#define ZEL_OPCODE_LABEL(name, text, operands, flags) &&op_##name,
#define ZEL_COMBINED_LABEL(cmp, op, jump) &&op_X_##cmp##_##jump, &&op_X_CONST_##cmp##_##jump,
#define ZEL_UNKNOWN_1 &&op_UNKNOWN,
#define ZEL_UNKNOWN_4 ZEL_UNKNOWN_1 ZEL_UNKNOWN_1 ZEL_UNKNOWN_1 ZEL_UNKNOWN_1
#define ZEL_UNKNOWN_16 ZEL_UNKNOWN_4 ZEL_UNKNOWN_4 ZEL_UNKNOWN_4 ZEL_UNKNOWN_4
    static_assert(ZEL_VMX_END == 147, "109 words of the dispatch table are unknown opcodes");
    static const void* const labels[ZEL_VMX_DISPATCH_COUNT] = {
        ZEL_OPCODES(ZEL_OPCODE_LABEL)
        ZEL_COMBINED_COMPARES(ZEL_COMBINED_JUMPS, ZEL_COMBINED_LABEL)
        &&op_X_CP_CONST_ADD, &&op_X_CP_CONST_SUB, &&op_X_SRV_RET,
        ZEL_UNKNOWN_16 ZEL_UNKNOWN_16 ZEL_UNKNOWN_16 ZEL_UNKNOWN_16 ZEL_UNKNOWN_16 ZEL_UNKNOWN_16
        ZEL_UNKNOWN_4 ZEL_UNKNOWN_4 ZEL_UNKNOWN_4 ZEL_UNKNOWN_1
    };
    // clang-format on
#undef ZEL_UNKNOWN_16
#undef ZEL_UNKNOWN_4
#undef ZEL_UNKNOWN_1
#undef ZEL_COMBINED_LABEL
#undef ZEL_OPCODE_LABEL

    // The running context and its frame change as the loop enters and
    // leaves the calls it runs itself; entry counts those of outer loops.
    tZELInterCodeContext* context = this;
    // The running context's first code word as the loop runs it (RunWords);
    // read again when needed rather than kept, since every call and return
    // would have to set it.
#define ZEL_CODE_START (context->RunStart)
    const tZELVariant* data = ConstantArea.data();
    const zel_int32* code = ZEL_CODE_START + start;
    bool flag = false;
    tZELRun* const entry = gRunsTop;
    // The state of the run the loop was started for, to go back to.
    // The arguments and the catch stay those of this run: a run the loop
    // enters itself uses no argument array (it would not be directly
    // callable) and is no try body.
    const struct
    {
        tZELVariant* Base;
        tZELVariant* Result;
    } entryState{base, result};
    const tTraceScope<Traced> traced(ZEL_CODE_START, &code);

#define REG(n) (*ZELRegister(base, code[n]))
// Every instruction ends in its own indexed jump to the next one, which
// predicts better than one shared jump. Code with an opcode outside the
// table never starts (HasUnknownOpcode), so the index needs no test; the
// mask keeps it inside the table whatever the word.
#define DISPATCH()                                                                                 \
    do {                                                                                           \
        goto* labels[*code & (ZEL_VMX_DISPATCH_COUNT - 1)];                                        \
    } while (0)
// Switches the loop to the run of a call, and back to its caller at the
// call instruction; the stack record follows the loop's position.
#define ZEL_SWITCH_CODE(newContext)                                                                \
    do {                                                                                           \
        context = (newContext);                                                                    \
        data = context->ConstantArea.data();                                                       \
    } while (0)
#define ZEL_ENTER_RUN(run)                                                                         \
    do {                                                                                           \
        ZEL_SWITCH_CODE((run)->Context);                                                           \
        code = ZEL_CODE_START;                                                                     \
        base = (run)->Base;                                                                        \
        result = (run)->Result;                                                                    \
        flag = false;                                                                              \
        if (__builtin_expect(context->StartsSlowly, 0)) {                                          \
            /* The position of an unknown opcode's error is the start. */                          \
            if (Traced) ZELStackTracerSetCodePosition(ZEL_CODE_START, &code);                      \
            code = context->StartSlowly();                                                         \
        }                                                                                          \
        if (Traced) ZELStackTracerSetCodePosition(ZEL_CODE_START, &code);                          \
    } while (0)
#define ZEL_RESUME_CALLER(run)                                                                     \
    do {                                                                                           \
        code = (run).CallerCode;                                                                   \
        flag = (run).CallerFlag;                                                                   \
        if (gRunsTop == entry) {                                                                   \
            ZEL_SWITCH_CODE(this);                                                                 \
            base = entryState.Base;                                                                \
            result = entryState.Result;                                                            \
        } else {                                                                                   \
            const tZELRun& caller = *gRunsTop;                                                     \
            ZEL_SWITCH_CODE(caller.Context);                                                       \
            base = caller.Base;                                                                    \
            result = caller.Result;                                                                \
        }                                                                                          \
        if (Traced) ZELStackTracerSetCodePosition(ZEL_CODE_START, &code);                          \
    } while (0)
// A member access whose property accessor the loop runs itself.
#define ZEL_ACCESS(call)                                                                           \
    do {                                                                                           \
        if (tZELRun* run = (call)) {                                                               \
            ZEL_ENTER_RUN(run);                                                                    \
            DISPATCH();                                                                            \
        }                                                                                          \
        NEXT(4);                                                                                   \
    } while (0)
#define NEXT(length)                                                                               \
    do {                                                                                           \
        code += (length);                                                                          \
        DISPATCH();                                                                                \
    } while (0)
// Every loop passes a backward jump: the embedder's run check sits there.
// A distance is in bytes, a whole number of words: it moves the code pointer
// as it stands.
// A failure leaving the loop: each run from the innermost adds its trace
// entry, the position description in (position), with append and is left,
// then the loop's own run adds its entry.
#define ZEL_LEAVE_RUNS_TRACING(append)                                                             \
    do {                                                                                           \
        for (;;) {                                                                                 \
            {                                                                                      \
                const tZELString position = context->GetPositionDescription(                       \
                        static_cast<zel_int>(code - ZEL_CODE_START));                              \
                append;                                                                            \
            }                                                                                      \
            if (gRunsTop == entry) break;                                                          \
            tZELRun& run = *gRunsTop;                                                              \
            context->LeaveDirectCall(run);                                                         \
            ZEL_RESUME_CALLER(run);                                                                \
        }                                                                                          \
    } while (0)
#define JUMP()                                                                                     \
    do {                                                                                           \
        if (code[1] <= 0) ZELCheckRun();                                                           \
        code = reinterpret_cast<const zel_int32*>(reinterpret_cast<const char*>(code) + code[1]);  \
        DISPATCH();                                                                                \
    } while (0)

    // What leaves an instruction and is no script error: the exception to
    // pass on, or else the message of an engine or native failure.
    std::exception_ptr failure;
    tZELString message;
    try {
        if (HasUnknownOpcode) ZELThrowError(ZELInvalidOpecode);
        DISPATCH();

    op_NOP:
        NEXT(1);
    op_CONST:
        A::Copy(REG(1), *ZELConstant(data, code[2]));
        NEXT(3);
    op_CP:
        A::Copy(REG(1), REG(2));
        NEXT(3);
    op_CL:
        REG(1).Clear();
        NEXT(2);
    op_CCL:
        ZELClearRegisters(base, code);
        NEXT(3);
    op_TT:
        flag = Truth(REG(1));
        NEXT(2);
    op_TF:
        flag = !Truth(REG(1));
        NEXT(2);

        // Comparisons: integers compare in place, everything else through the
        // value's own comparison.
#define ZEL_COMPARE_FORM(name, integerOp, compare)                                                 \
    op_##name:                                                                                     \
    {                                                                                              \
        const tZELVariant& a = REG(1);                                                             \
        const tZELVariant& b = REG(2);                                                             \
        flag = A::TypeOf(a) == vtInteger && A::TypeOf(b) == vtInteger                              \
                       ? A::Integer(a) integerOp A::Integer(b)                                     \
                       : a.compare(b);                                                             \
    }                                                                                              \
    NEXT(3);

        ZEL_COMPARE_FORM(CEQ, ==, NormalCompare)
        ZEL_COMPARE_FORM(CDEQ, ==, DiscernCompare)
        ZEL_COMPARE_FORM(CLT, <, GreaterThan)
        ZEL_COMPARE_FORM(CGT, >, LittlerThan)
#undef ZEL_COMPARE_FORM
    op_SETF:
        A::SetInteger(REG(1), flag ? 1 : 0);
        NEXT(2);
    op_SETNF:
        A::SetInteger(REG(1), flag ? 0 : 1);
        NEXT(2);
    op_LNOT:
        REG(1).logicalnot();
        NEXT(2);
    op_NF:
        flag = !flag;
        NEXT(1);
    op_JF:
        if (flag) JUMP();
        NEXT(2);
    op_JNF:
        if (!flag) JUMP();
        NEXT(2);
    op_JMP:
        JUMP();
    op_INC : {
        tZELVariant& r = REG(1);
        if (A::TypeOf(r) == vtInteger)
            A::SetInteger(r, A::WrapAdd(A::Integer(r), 1));
        else
            r.increment();
        NEXT(2);
    }
    op_DEC : {
        tZELVariant& r = REG(1);
        if (A::TypeOf(r) == vtInteger)
            A::SetInteger(r, A::WrapSub(A::Integer(r), 1));
        else
            r.decrement();
        NEXT(2);
    }
    op_INCPD:
        context->OperateMemberDirect(base, code, ZEL_OP_INC);
        NEXT(4);
    op_INCPI:
        ZELStepMemberIndirect(base, code, ZEL_OP_INC);
        NEXT(4);
    op_INCP:
        ZELStepProperty(base, code, ZEL_OP_INC);
        NEXT(3);
    op_DECPD:
        context->OperateMemberDirect(base, code, ZEL_OP_DEC);
        NEXT(4);
    op_DECPI:
        ZELStepMemberIndirect(base, code, ZEL_OP_DEC);
        NEXT(4);
    op_DECP:
        ZELStepProperty(base, code, ZEL_OP_DEC);
        NEXT(3);

        // The member forms of the operator families are the same for all.
#define ZEL_MEMBER_FORMS(name, operation)                                                          \
    op_##name##PD : context->OperateMemberDirect(base, code, operation);                           \
    NEXT(5);                                                                                       \
    op_##name##PI : ZELOperateMemberIndirect(base, code, operation);                               \
    NEXT(5);                                                                                       \
    op_##name##P : ZELOperateProperty(base, code, operation);                                      \
    NEXT(4);
#define ZEL_REGISTER_FORM(name, operation, ...)                                                    \
    op_##name:                                                                                     \
    {                                                                                              \
        tZELVariant& a = REG(1);                                                                   \
        const tZELVariant& b = REG(2);                                                             \
        __VA_ARGS__;                                                                               \
    }                                                                                              \
    NEXT(3);                                                                                       \
    ZEL_MEMBER_FORMS(name, operation)

        ZEL_REGISTER_FORM(LOR, ZEL_OP_LOR_ASSIGN, a.logicalorequal(b))
        ZEL_REGISTER_FORM(LAND, ZEL_OP_LAND_ASSIGN, a.logicalandequal(b))
        ZEL_REGISTER_FORM(BOR, ZEL_OP_OR_ASSIGN, a |= b)
        ZEL_REGISTER_FORM(BXOR, ZEL_OP_XOR_ASSIGN, a ^= b)
        ZEL_REGISTER_FORM(BAND, ZEL_OP_AND_ASSIGN, a &= b)
        ZEL_REGISTER_FORM(SAR, ZEL_OP_SAR_ASSIGN, a >>= b)
        ZEL_REGISTER_FORM(SAL, ZEL_OP_SAL_ASSIGN, a <<= b)
        ZEL_REGISTER_FORM(SR, ZEL_OP_SHR_ASSIGN, a.rbitshiftequal(b))
        ZEL_REGISTER_FORM(ADD, ZEL_OP_ADD_ASSIGN,
                          if (A::TypeOf(a) == vtInteger && A::TypeOf(b) == vtInteger)
                                  A::SetInteger(a, A::WrapAdd(A::Integer(a), A::Integer(b)));
                          else if (A::AreMixedNumbers(a, b))
                                  A::SetReal(a, A::NumberAsReal(a) + A::NumberAsReal(b));
                          else a += b)
        ZEL_REGISTER_FORM(SUB, ZEL_OP_SUB_ASSIGN,
                          if (A::TypeOf(a) == vtInteger && A::TypeOf(b) == vtInteger)
                                  A::SetInteger(a, A::WrapSub(A::Integer(a), A::Integer(b)));
                          else if (A::AreMixedNumbers(a, b))
                                  A::SetReal(a, A::NumberAsReal(a) - A::NumberAsReal(b));
                          else a -= b)
        ZEL_REGISTER_FORM(
                MOD, ZEL_OP_MOD_ASSIGN,
                if (A::TypeOf(a) == vtInteger && A::TypeOf(b) == vtInteger && A::Integer(b) != 0)
                        A::SetInteger(a, A::Integer(b) == -1 ? 0 : A::Integer(a) % A::Integer(b));
                else a %= b)
        // The floating-point exceptions are masked for the whole run, so
        // dividing numbers needs no masking of its own.
        ZEL_REGISTER_FORM(DIV, ZEL_OP_DIV_ASSIGN,
                          if (A::TypeOf(a) >= vtInteger && A::TypeOf(b) >= vtInteger)
                                  A::SetReal(a, A::NumberAsReal(a) / A::NumberAsReal(b));
                          else a /= b)
        ZEL_REGISTER_FORM(IDIV, ZEL_OP_IDIV_ASSIGN, a.idivequal(b))
        ZEL_REGISTER_FORM(MUL, ZEL_OP_MUL_ASSIGN,
                          if (A::TypeOf(a) == vtInteger && A::TypeOf(b) == vtInteger)
                                  A::SetInteger(a, A::WrapMul(A::Integer(a), A::Integer(b)));
                          else if (A::AreMixedNumbers(a, b))
                                  A::SetReal(a, A::NumberAsReal(a) * A::NumberAsReal(b));
                          else a *= b)
#undef ZEL_REGISTER_FORM
#undef ZEL_MEMBER_FORMS

    op_BNOT:
        REG(1).bitnot();
        NEXT(2);
    op_TYPEOF:
        ZELTypeOfValue(REG(1));
        NEXT(2);
    op_TYPEOFD:
        context->TypeOfMemberDirect(base, code);
        NEXT(4);
    op_TYPEOFI:
        ZELTypeOfMemberIndirect(base, code);
        NEXT(4);
    op_EVAL:
        context->EvalExpression(base, code, true);
        NEXT(2);
    op_EEXP:
        context->EvalExpression(base, code, false);
        NEXT(2);
    op_CHKINS:
        ZELCheckInstanceOf(REG(1), REG(2));
        NEXT(3);
    op_ASC:
        ZELCharCodeOf(REG(1));
        NEXT(2);
    op_CHR:
        ZELCharFromCode(REG(1));
        NEXT(2);
    op_NUM:
        REG(1).tonumber();
        NEXT(2);
    op_CHS : {
        tZELVariant& r = REG(1);
        if (A::TypeOf(r) == vtInteger)
            A::SetInteger(r, A::WrapSub(0, A::Integer(r)));
        else
            r.changesign();
        NEXT(2);
    }
    op_INV : {
        tZELVariant& r = REG(1);
        zel_int answer = 0;
        if (A::TypeOf(r) == vtObject) {
            const tTarget target = ResolveObject(r, base);
            const tHold hold(target);
            answer = target.Object->Invalidate(0, nullptr, nullptr, target.Context) == ZEL_R_TRUE;
        }
        A::SetInteger(r, answer);
        NEXT(2);
    }
    op_CHKINV : {
        tZELVariant& r = REG(1);
        zel_int answer = 1;
        if (A::TypeOf(r) == vtObject) {
            const tTarget target = ResolveObject(r, base);
            const tHold hold(target);
            const zel_int hr = target.Object->IsValid(0, nullptr, nullptr, target.Context);
            answer = hr == ZEL_R_TRUE || hr == ZEL_R_NOT_IMPLEMENTED;
        }
        A::SetInteger(r, answer);
        NEXT(2);
    }
    op_INT:
        REG(1).ToInteger();
        NEXT(2);
    op_REAL:
        REG(1).ToReal();
        NEXT(2);
    op_STR:
        REG(1).ToString();
        NEXT(2);
    op_OCTET:
        REG(1).ToOctet();
        NEXT(2);
        // A script function with a plain argument list runs in this loop.
        // The caller's stack record keeps the position of the call.
    op_CALL:
        if (Traced) ZELStackTracerLeaveCode();
        if (tZELRun* run = context->EnterDirectCall<false>(base, code, flag, Traced)) {
            ZEL_ENTER_RUN(run);
            DISPATCH();
        }
        if (Traced) ZELStackTracerSetCodePosition(ZEL_CODE_START, &code);
        NEXT(context->CallFunction(base, code, numparams, params));
    op_CALLD:
        if (Traced) ZELStackTracerLeaveCode();
        if (tZELRun* run = context->EnterDirectCall<true>(base, code, flag, Traced)) {
            ZEL_ENTER_RUN(run);
            DISPATCH();
        }
        if (Traced) ZELStackTracerSetCodePosition(ZEL_CODE_START, &code);
        NEXT(context->CallMemberDirect(base, code, numparams, params));
    op_NEW : {
        // A script class's constructor runs in this loop.
        if (Traced) ZELStackTracerLeaveCode();
        bool done = false;
        if (tZELRun* run = context->EnterConstructor(base, code, flag, Traced, done)) {
            ZEL_ENTER_RUN(run);
            DISPATCH();
        }
        if (Traced) ZELStackTracerSetCodePosition(ZEL_CODE_START, &code);
        if (done) NEXT(4 + code[3]);
        NEXT(context->CallFunction(base, code, numparams, params));
    }
    op_CALLI:
        NEXT(context->CallMemberIndirect(base, code, numparams, params));
    op_GPD:
        ZEL_ACCESS(context->GetMemberDirect(base, code, 0, flag, !Traced));
    op_SPD:
        ZEL_ACCESS(context->SetMemberDirect(base, code, 0, flag, !Traced));
    op_SPDE:
        ZEL_ACCESS(context->SetMemberDirect(base, code, ZEL_F_CREATE, flag, !Traced));
    op_SPDEH:
        ZEL_ACCESS(
                context->SetMemberDirect(base, code, ZEL_F_CREATE | ZEL_F_HIDDEN, flag, !Traced));
    op_GPI:
        ZELGetMemberIndirect(base, code, 0);
        NEXT(4);
    op_SPI:
        ZELSetMemberIndirect(base, code, 0);
        NEXT(4);
    op_SPIE:
        ZELSetMemberIndirect(base, code, ZEL_F_CREATE);
        NEXT(4);
    op_GPDS:
        ZEL_ACCESS(context->GetMemberDirect(base, code, ZEL_F_IGNORE_PROPERTY, flag, !Traced));
    op_SPDS:
        ZEL_ACCESS(context->SetMemberDirect(base, code, ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY, flag,
                                            !Traced));
    op_GPIS:
        ZELGetMemberIndirect(base, code, ZEL_F_IGNORE_PROPERTY);
        NEXT(4);
    op_SPIS:
        ZELSetMemberIndirect(base, code, ZEL_F_CREATE | ZEL_F_IGNORE_PROPERTY);
        NEXT(4);
    op_SETP:
        ZELSetPropertyValue(base, code);
        NEXT(3);
    op_GETP:
        ZELGetPropertyValue(base, code);
        NEXT(3);
    op_DELD:
        context->DeleteMemberDirect(base, code);
        NEXT(4);
    op_DELI:
        ZELDeleteMemberIndirect(base, code);
        NEXT(4);
    op_SRV:
        if (result) A::Copy(*result, REG(1));
        NEXT(2);
    op_RET:
    op_EXTRY:
        if (gRunsTop == entry) return static_cast<zel_int>(code - ZEL_CODE_START) + 1;
        {
            // The end of a call that the loop ran: back to the caller. A
            // constructor's instance is the result of its new.
            tZELRun& run = *gRunsTop;
            if (__builtin_expect(run.Made != nullptr, 0)) {
                iZELDispatch2* made = std::exchange(run.Made, nullptr);
                tZELVariant* into = run.MadeInto;
                context->LeaveReturnedCall(run);
                ZEL_RESUME_CALLER(run);
                if (into) into->SetObject(made, made);
                made->Release();
                NEXT(run.CallLength);
            }
            context->LeaveReturnedCall(run);
            ZEL_RESUME_CALLER(run);
            NEXT(run.CallLength);
        }
    op_ENTRY : {
        const auto position = static_cast<zel_int>(code - ZEL_CODE_START);
        const zel_int next = context->RunTryBody(base, position + 3, code[2],
                                                 position + code[1] / ZEL_VM_JUMP_UNIT, result,
                                                 numparams, params);
        // A catch that leads straight back (a loop around a try with an empty
        // catch) is a backward jump too.
        if (next <= position) ZELCheckRun();
        code = ZEL_CODE_START + next;
        DISPATCH();
    }
    op_THROW:
        // In a try body the value goes straight to the catch: the runs the
        // loop entered since are left as a return leaves them. A thrown
        // value's trace is read by no one who catches it.
        if (caught) {
            // A value that is no object has no message to read; only
            // debugging writes the line of the throw.
            if (A::TypeOf(REG(1)) == vtObject || ZELEngineConfig.Debug)
                (void)context->ReportScriptValue(REG(1),
                                                 static_cast<zel_int>(code - ZEL_CODE_START));
            A::Copy(caught->Value, REG(1));
            while (gRunsTop != entry) {
                tZELRun& run = *gRunsTop;
                context->LeaveDirectCall(run);
                ZEL_RESUME_CALLER(run);
            }
            return ZEL_RUN_THROWN;
        }
        context->ThrowScriptValue(REG(1), static_cast<zel_int>(code - ZEL_CODE_START));
    op_CHGTHIS : {
        tZELVariant& target = REG(1);
        const tZELVariant& source = REG(2);
        if (A::TypeOf(source) != vtObject) ZELThrowVariantConvertError(source, vtObject);
        target.ChangeClosureObjThis(A::Object(source));
        NEXT(3);
    }
    op_GLOBAL : {
        tZELScriptBlock* block = context->GetBlock();
        tZEL* engine = block ? block->GetOwner() : nullptr;
        iZELDispatch2* global = engine ? engine->GetGlobalNoAddRef() : nullptr;
        if (!global) ZELThrowNullAccess();
        REG(1).SetObject(global, nullptr);
        NEXT(2);
    }
    op_ADDCI:
        ZELAddClassName(REG(1), REG(2));
        NEXT(3);
    op_REGMEMBER:
        context->CopyMembersToThis(base);
        NEXT(1);
    op_DEBUGGER:
        ZELNativeDebuggerBreak(context->GetBlock() ? context->GetBlock()->GetOwner() : nullptr);
        NEXT(1);
    op_UNKNOWN:
        ZELThrowError(ZELInvalidOpecode);

        // The combined instructions (ZELExecutor.h). A part whose operands
        // are not plain numbers goes to its own instruction's label, with the
        // parts before it done and code at it.
#define ZEL_TAKEN_JF flag
#define ZEL_TAKEN_JNF !flag
#define ZEL_COMBINED_COMPARE_JUMP(cmp, integerOp, jump)                                            \
    op_X_##cmp##_##jump:                                                                           \
    {                                                                                              \
        const tZELVariant& a = REG(1);                                                             \
        const tZELVariant& b = REG(2);                                                             \
        if (A::TypeOf(a) != vtInteger || A::TypeOf(b) != vtInteger) goto op_##cmp;                 \
        flag = A::Integer(a) integerOp A::Integer(b);                                              \
        code += 3;                                                                                 \
        if (ZEL_TAKEN_##jump) JUMP();                                                              \
        NEXT(2);                                                                                   \
    }                                                                                              \
    op_X_CONST_##cmp##_##jump:                                                                     \
    {                                                                                              \
        /* The constant is an integer. */                                                          \
        tZELVariant& r = REG(1);                                                                   \
        if (!A::IsPlain(A::TypeOf(r))) goto op_CONST;                                              \
        A::SetInteger(r, A::Integer(*ZELConstant(data, code[2])));                                 \
        code += 3;                                                                                 \
        goto op_X_##cmp##_##jump;                                                                  \
    }
        ZEL_COMBINED_COMPARES(ZEL_COMBINED_JUMPS, ZEL_COMBINED_COMPARE_JUMP)
#undef ZEL_COMBINED_COMPARE_JUMP
#undef ZEL_TAKEN_JNF
#undef ZEL_TAKEN_JF
        // cp t, x; const u, (integer); add or sub t, u; t and u differ.
#define ZEL_COMBINED_STEP(name, wrap)                                                              \
    op_X_CP_CONST_##name:                                                                          \
    {                                                                                              \
        tZELVariant& t = REG(1);                                                                   \
        const tZELVariant& x = REG(2);                                                             \
        tZELVariant& u = REG(4);                                                                   \
        if (A::TypeOf(x) != vtInteger || !A::IsPlain(A::TypeOf(t)) || !A::IsPlain(A::TypeOf(u)))   \
            goto op_CP;                                                                            \
        const zel_int64 value = A::Integer(x);                                                     \
        const zel_int64 constant = A::Integer(*ZELConstant(data, code[5]));                        \
        A::SetInteger(u, constant);                                                                \
        A::SetInteger(t, A::wrap(value, constant));                                                \
        NEXT(9);                                                                                   \
    }
        ZEL_COMBINED_STEP(ADD, WrapAdd)
        ZEL_COMBINED_STEP(SUB, WrapSub)
#undef ZEL_COMBINED_STEP
    op_X_SRV_RET:
        if (result) A::Copy(*result, REG(1));
        code += 2;
        goto op_RET;
    } catch (const eZELSilent&) {
        failure = std::current_exception();
    } catch (eZELScriptError& e) {
        // Thrown values and script errors: every run they leave adds its
        // trace entry. In a try body they end here; otherwise the one
        // exception goes on. Should adding an entry fail, that failure goes
        // on instead, the general way, from the run it failed in.
        try {
            if (!caught) {
                ZEL_LEAVE_RUNS_TRACING((void)e.AppendTrace(position));
            } else if (const auto* exception = dynamic_cast<const eZELScriptException*>(&e)) {
                ZEL_LEAVE_RUNS_TRACING((void)0);
                caught->Value = exception->GetValue();
            } else {
                tZELString trace = e.GetTrace();
                ZEL_LEAVE_RUNS_TRACING((void)ZELAppendTrace(trace, position));
                caught->IsError = true;
                caught->Message = e.GetMessage();
                caught->Trace = trace;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            if (!caught) throw;
            return ZEL_RUN_THROWN;
        }
    } catch (const eZEL& e) {
        message = e.GetMessage();
    } catch (const std::exception& e) {
        message = tZELString(e.what());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // An engine or native failure: the innermost run reports it, and it
        // goes on as a script error with the trace entries of the runs (or
        // what failed on the way, the general way).
        std::unique_ptr<eZELScriptError> error;
        try {
            const auto position = static_cast<zel_int>(code - ZEL_CODE_START);
            context->ReportFailure(message, position, base);
            if (caught) {
                ZEL_LEAVE_RUNS_TRACING((void)ZELAppendTrace(caught->Trace, position));
                caught->IsError = true;
                caught->Message = message;
                return ZEL_RUN_THROWN;
            }
            error = std::make_unique<eZELScriptError>(message, context->GetBlock(),
                                                      context->GetSourcePosOfCode(position));
            ZEL_LEAVE_RUNS_TRACING((void)error->AppendTrace(position));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) throw eZELScriptError(*error);
    }
    {
        // The failure passes every run this loop entered, the innermost first,
        // each adding its trace entry and giving its frame back.
        while (gRunsTop != entry) {
            failure = context->PassFailureOfRun(failure,
                                                static_cast<zel_int>(code - ZEL_CODE_START), base);
            tZELRun& run = *gRunsTop;
            context->LeaveDirectCall(run);
            ZEL_RESUME_CALLER(run);
        }
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            context->RethrowFromRun(static_cast<zel_int>(code - ZEL_CODE_START), base);
        }
    }
#undef REG
#undef JUMP
#undef NEXT
#undef DISPATCH
#undef ZEL_ENTER_RUN
#undef ZEL_ACCESS
#undef ZEL_RESUME_CALLER
#undef ZEL_LEAVE_RUNS_TRACING
#undef ZEL_CODE_START
}

// ----- member helpers with the name in the constant area ------------------------

namespace {

// What reading a member value without the slots came to.
enum class tDirectRead
{
    Done,   // the value is in the result
    Getter, // a property whose getter runs in the loop
    Slot    // the slot must read it
};

// Reads a member value the way ZELGetMemberValue does, where that runs no
// script: the value itself, or an object value whose object has no getter (a
// function, a class, a plain object: their nameless GetMember only rebuilds
// their table when a rehash was requested and answers that they are no
// property). A property whose getter can run in the loop gives the getter
// and its this.
tDirectRead ReadMemberValue(zel_uint32 flags, const tZELVariant& value, tZELVariant* result,
                            iZELDispatch2* objthis, tZELInterCodeContext** getter,
                            iZELDispatch2** getterThis)
{
    if ((flags & ZEL_F_IGNORE_PROPERTY) || A::TypeOf(value) != vtObject) {
        A::Copy(*result, value);
        return tDirectRead::Done;
    }
    iZELDispatch2* object = A::Object(value);
    if (!object) return tDirectRead::Slot;
    if (tZELInterCodeContext* context = tZELInterCodeContext::AsContext(object)) {
        if (context->GetKind() == ZEL_CTX_PROPERTY && !context->IsInvalidated()) {
            tZELInterCodeContext* accessor = context->GetGetterContext();
            if (!getter || !accessor || !accessor->IsDirectlyCallable()) return tDirectRead::Slot;
            *getter = accessor;
            *getterThis = A::Context(value) ? A::Context(value) : objthis;
            return tDirectRead::Getter;
        }
        if (!context->IsInvalidated()) context->RebuildIfRequested();
        A::Copy(*result, value);
        return tDirectRead::Done;
    }
    if (tZELCustomObject* plain = tZELCustomObject::AsPlain(object)) {
        plain->RebuildIfRequested();
        A::Copy(*result, value);
        return tDirectRead::Done;
    }
    return tDirectRead::Slot;
}

// SetByName on a plain script object, by the slots' qualified names.
zel_int SetPlainByName(tZELCustomObject* object, zel_uint32 flags, tZELVariantString* name,
                       const zel_char* text, zel_uint32* hint, const tZELVariant* value,
                       iZELDispatch2* context)
{
    const zel_int hr = object->tZELCustomObject::SetMemberByString(flags, name, value, context);
    if (hr != ZEL_R_NOT_IMPLEMENTED) return hr;
    return object->tZELCustomObject::SetMember(flags, text, hint, value, context);
}

} // namespace

tZELRun* tZELInterCodeContext::GetMemberDirect(tZELVariant* base, const zel_int32* code,
                                               zel_uint32 flags, bool flag, bool direct)
{
    tZELVariant* result = ZELRegister(base, code[1]);
    const tZELVariant& value = *ZELRegister(base, code[2]);
    const tZELVariant& name = *ZELConstant(ConstantArea.data(), code[3]);
    if (IsStringOrOctet(value)) {
        GetBuiltinMember(result, value, name);
        return nullptr;
    }
    const tTarget target = ResolveObject(value, base);
    tZELInterCodeContext* getter = nullptr;
    iZELDispatch2* getterThis = nullptr;
    {
        const tHold hold(target);
        const zel_char* text = A::NameText(name);
        zel_uint32* hint = A::NameHint(name);
        tZELVariantString* string = A::TypeOf(name) == vtString ? A::String(name) : nullptr;
        const zel_int hr = OnMemberTarget(
                target.Object, target.Context,
                [&](iZELDispatch2* object, iZELDispatch2* context, tZELCustomObject* plain) {
                    if (!plain) return object->GetMember(flags, text, hint, result, context);
                    // The plain object's GetMember for a member it has.
                    plain->RebuildIfRequested();
                    if (string && !plain->IsInvalidated()) {
                        if (tZELCustomObject::tMember* member = plain->FindMemberQuickly(string)) {
                            switch (ReadMemberValue(flags, member->Value, result, context,
                                                    direct ? &getter : nullptr, &getterThis)) {
                            case tDirectRead::Done:
                            case tDirectRead::Getter: return ZEL_R_OK;
                            case tDirectRead::Slot: break;
                            }
                        }
                    }
                    return plain->tZELCustomObject::GetMember(flags, text, hint, result, context);
                });
        if (hr < 0) ZELThrowFromResultCode(hr, text);
    }
    if (!getter) return nullptr;
    // The getter's result is the instruction's.
    return EnterAccessor(getter, getterThis, nullptr, result, code, 4, flag);
}

tZELRun* tZELInterCodeContext::SetMemberDirect(tZELVariant* base, const zel_int32* code,
                                               zel_uint32 flags, bool flag, bool direct)
{
    const tZELVariant& value = *ZELRegister(base, code[1]);
    const tZELVariant& name = *ZELConstant(ConstantArea.data(), code[2]);
    const tZELVariant* param = ZELRegister(base, code[3]);
    if (IsStringOrOctet(value)) {
        SetBuiltinMember(*param, value, name);
        return nullptr;
    }
    const tTarget target = ResolveObject(value, base);
    tZELInterCodeContext* setter = nullptr;
    iZELDispatch2* setterThis = nullptr;
    {
        const tHold hold(target);
        const zel_char* text = A::NameText(name);
        zel_uint32* hint = A::NameHint(name);
        tZELVariantString* string = name.AsStringNoAddRef();
        const zel_int hr = OnMemberTarget(
                target.Object, target.Context,
                [&](iZELDispatch2* object, iZELDispatch2* context, tZELCustomObject* plain) {
                    if (!plain) return SetByName(object, flags, string, text, hint, param, context);
                    // A property whose setter runs in the loop: what the
                    // plain object's write does up to the setter's call.
                    if (direct && string && !plain->IsInvalidated() && !plain->CallsMissing() &&
                        !(flags & ZEL_F_IGNORE_PROPERTY)) {
                        tZELCustomObject::tMember* member = plain->FindMemberQuickly(string);
                        const tZELVariant* stored = member ? &member->Value : nullptr;
                        tZELInterCodeContext* property = stored && A::TypeOf(*stored) == vtObject
                                                                 ? AsContext(A::Object(*stored))
                                                                 : nullptr;
                        if (property && property->GetKind() == ZEL_CTX_PROPERTY &&
                            !property->IsInvalidated() && property->GetSetterContext() &&
                            property->GetSetterContext()->IsDirectlyCallable()) {
                            tZELCustomObject::SetAttributes(member, flags);
                            setter = property->GetSetterContext();
                            setterThis = A::Context(*stored) ? A::Context(*stored) : context;
                            return ZEL_R_OK;
                        }
                    }
                    return SetPlainByName(plain, flags, string, text, hint, param, context);
                });
        if (hr < 0) ZELThrowFromResultCode(hr, text);
    }
    if (!setter) return nullptr;
    return EnterAccessor(setter, setterThis, param, nullptr, code, 4, flag);
}

void tZELInterCodeContext::OperateMemberDirect(tZELVariant* base, const zel_int32* code,
                                               zel_uint32 op)
{
    tZELVariant* result = OptionalRegister(base, code[1]);
    const tTarget target = ResolveObject(*ZELRegister(base, code[2]), base);
    const tZELVariant& name = *ZELConstant(ConstantArea.data(), code[3]);
    const tZELVariant* param =
            op == ZEL_OP_INC || op == ZEL_OP_DEC ? nullptr : ZELRegister(base, code[4]);
    const tHold hold(target);
    const zel_char* text = A::NameText(name);
    zel_uint32* hint = A::NameHint(name);
    const zel_int hr = OnMemberTarget(
            target.Object, target.Context,
            [&](iZELDispatch2* object, iZELDispatch2* context, tZELCustomObject* plain) {
                if (plain)
                    return plain->tZELCustomObject::DoOperation(op, text, hint, result, param,
                                                                context);
                return object->DoOperation(op, text, hint, result, param, context);
            });
    if (hr < 0) ZELThrowFromResultCode(hr, text);
}

void tZELInterCodeContext::DeleteMemberDirect(tZELVariant* base, const zel_int32* code)
{
    tZELVariant* result = OptionalRegister(base, code[1]);
    const tTarget target = ResolveObject(*ZELRegister(base, code[2]), base);
    const tZELVariant& name = *ZELConstant(ConstantArea.data(), code[3]);
    const tHold hold(target);
    const zel_int hr =
            target.Object->DeleteMember(0, A::NameText(name), A::NameHint(name), target.Context);
    if (result) A::SetInteger(*result, hr >= 0 ? 1 : 0);
}

void tZELInterCodeContext::TypeOfMemberDirect(tZELVariant* base, const zel_int32* code)
{
    tZELVariant* result = ZELRegister(base, code[1]);
    const tZELVariant& value = *ZELRegister(base, code[2]);
    const tZELVariant& name = *ZELConstant(ConstantArea.data(), code[3]);
    if (IsStringOrOctet(value)) {
        GetBuiltinMember(result, value, name);
        ZELTypeOfValue(*result);
        return;
    }
    const tTarget target = ResolveObject(value, base);
    const tHold hold(target);
    const zel_char* text = A::NameText(name);
    const zel_int hr = target.Object->GetMember(ZEL_F_EXISTING_ONLY, text, A::NameHint(name),
                                                result, target.Context);
    FinishTypeOf(hr, result, text);
}

// ----- calls ---------------------------------------------------------------------

zel_int tZELInterCodeContext::CallFunction(tZELVariant* base, const zel_int32* code,
                                           zel_int numparams, tZELVariant** params)
{
    tArguments args(base, code + 3, numparams, params, RestArgBase);
    tZELVariant* result = OptionalRegister(base, code[1]);
    const tTarget target = ResolveCallee(*ZELRegister(base, code[2]), base, result);
    const tHold hold(target);
    if (code[0] == ZEL_VM_CALL) {
        const zel_int hr = target.Object->CallMember(0, nullptr, nullptr, result, args.Count,
                                                     args.Params, target.Context);
        if (hr < 0) ZELThrowFromResultCode(hr, u"");
    } else {
        iZELDispatch2* created = nullptr;
        const zel_int hr = target.Object->NewInstance(0, nullptr, nullptr, &created, args.Count,
                                                      args.Params, target.Context);
        const tRef instance = tRef::Adopt(created);
        if (hr < 0) ZELThrowFromResultCode(hr, u"");
        if (instance && result) result->SetObject(instance.Get(), instance.Get());
    }
    return 3 + args.Words;
}

zel_int tZELInterCodeContext::CallMemberDirect(tZELVariant* base, const zel_int32* code,
                                               zel_int numparams, tZELVariant** params)
{
    tArguments args(base, code + 4, numparams, params, RestArgBase);
    tZELVariant* result = OptionalRegister(base, code[1]);
    const tZELVariant& value = *ZELRegister(base, code[2]);
    const tZELVariant& name = *ZELConstant(ConstantArea.data(), code[3]);
    const zel_char* text = A::NameText(name);
    if (IsStringOrOctet(value)) {
        CallBuiltinMethod(text, value, result, args.Count, args.Params);
        return 4 + args.Words;
    }
    const tTarget target = ResolveCallee(value, base, result);
    const tHold hold(target);
    zel_uint32* hint = A::NameHint(name);
    const zel_int hr = OnMemberTarget(
            target.Object, target.Context,
            [&](iZELDispatch2* object, iZELDispatch2* context, tZELCustomObject* plain) {
                if (plain)
                    return plain->tZELCustomObject::CallMember(0, text, hint, result, args.Count,
                                                               args.Params, context);
                return object->CallMember(0, text, hint, result, args.Count, args.Params, context);
            });
    if (hr < 0) ZELThrowFromResultCode(hr, text);
    return 4 + args.Words;
}

zel_int tZELInterCodeContext::CallMemberIndirect(tZELVariant* base, const zel_int32* code,
                                                 zel_int numparams, tZELVariant** params)
{
    tArguments args(base, code + 4, numparams, params, RestArgBase);
    tZELVariant* result = OptionalRegister(base, code[1]);
    const tZELVariant& value = *ZELRegister(base, code[2]);
    const tZELString name = tZELString::Adopt(ZELRegister(base, code[3])->AsString());
    const zel_char* text = name.IsEmpty() ? u"" : name.c_str();
    if (IsStringOrOctet(value)) {
        CallBuiltinMethod(text, value, result, args.Count, args.Params);
        return 4 + args.Words;
    }
    const tTarget target = ResolveCallee(value, base, result);
    const tHold hold(target);
    const zel_int hr = target.Object->CallMember(0, text, name.GetHint(), result, args.Count,
                                                 args.Params, target.Context);
    if (hr < 0) ZELThrowFromResultCode(hr, text);
    return 4 + args.Words;
}

// ----- eval ----------------------------------------------------------------------

void tZELInterCodeContext::EvalExpression(tZELVariant* base, const zel_int32* code, bool wantResult)
{
    tZELVariant& reg = *ZELRegister(base, code[1]);
    iZELDispatch2* context = nullptr;
    if (!ZELEngineConfig.GlobalEvalContext) {
        if (A::TypeOf(base[-1]) != vtObject) ZELThrowVariantConvertError(base[-1], vtObject);
        context = A::Object(base[-1]);
    }
    const tRef hold = tRef::Retain(context);
    const tZELString text = tZELString::Adopt(reg.AsString());
    tZELVariant value;
    if (!text.IsEmpty()) {
        tZEL* engine = Block ? Block->GetOwner() : nullptr;
        if (engine)
            engine->ExecuteExpression(text, wantResult ? &value : nullptr, context, nullptr, 0);
    }
    if (wantResult) reg = value;
}

template zel_int tZELInterCodeContext::RunLoop<false>(tZELVariant*, zel_int, tZELVariant*, zel_int,
                                                      tZELVariant**, tZELCaught*);
template zel_int tZELInterCodeContext::RunLoop<true>(tZELVariant*, zel_int, tZELVariant*, zel_int,
                                                     tZELVariant**, tZELCaught*);

} // namespace ZEL
