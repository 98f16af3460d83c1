#include "script/runtime/ZELDispatch.h"

#include "script/runtime/ZELCharUtils.h"
#include "script/runtime/ZELConsoleOutput.h"
#include "script/runtime/ZELError.h"
#include "script/runtime/ZELObjectTracking.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

namespace ZEL {

zel_int ZELRehashCounter = 0;
iZELObjectTracker* ZELObjectTracker = nullptr;

namespace {

zel_int gObjectCount = 0;
iZELConsoleOutput* gUnhandledErrorOutput = nullptr;

// Room for the decimal text of any 32-bit integer and its terminator.
struct tIndexName
{
    explicit tIndexName(zel_int index) { ZEL_int_to_str(index, Text); }
    zel_char Text[12];
};

zel_int NameOrNotImplemented(const zel_char* name)
{
    return name ? ZEL_R_MEMBER_NOT_FOUND : ZEL_R_NOT_IMPLEMENTED;
}

// A chain of objects each holding the next (a list a script built) ends one
// destruction inside the other. Past this many nested destructions, an
// object whose last reference goes is put off, and the outermost destruction
// finishes the put-off objects one after the other, so that a long chain
// cannot exhaust the native stack.
constexpr zel_int kMaxNestedDestructions = 128;
zel_int gNestedDestructions = 0;

std::vector<tZELDispatch*>& PutOffObjects()
{
    static std::vector<tZELDispatch*>* const objects = new std::vector<tZELDispatch*>;
    return *objects;
}

// Keeps the object (and its last reference) for later; false when there is no
// room to, and the object must go at once after all.
bool PutOff(tZELDispatch* object)
{
    try {
        PutOffObjects().push_back(object);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void FinishPutOffObjects()
{
    static bool finishing = false;
    if (finishing) return;
    finishing = true;
    std::vector<tZELDispatch*>& objects = PutOffObjects();
    while (!objects.empty()) {
        tZELDispatch* object = objects.back();
        objects.pop_back();
        object->Release();
    }
    finishing = false;
}

} // namespace

// ----- reference counting ------------------------------------------------------

tZELDispatch::tZELDispatch()
{
    ++gObjectCount;
}

tZELDispatch::~tZELDispatch()
{
    // Only the base's own (empty) hook would be reachable here.
    BeforeDestructionCalled = true;
    --gObjectCount;
}

zel_int tZELDispatch::ReleaseLast()
{
    if (RefCount != 1) return --RefCount;
    if (gNestedDestructions >= kMaxNestedDestructions && PutOff(this)) return 0;
    zel_int left = 0;
    {
        struct tNested
        {
            tNested() { ++gNestedDestructions; }
            ~tNested() { --gNestedDestructions; }
            tNested(const tNested&) = delete;
            tNested& operator=(const tNested&) = delete;
        } nested;
        if (!BeforeDestructionCalled) {
            BeforeDestructionCalled = true;
            try {
                PrepareDestruction();
            } catch (...) {
                ZELReportUnhandledException();
            }
        }
        if (RefCount == 1)
            delete this;
        else
            left = --RefCount;
    }
    if (gNestedDestructions == 0) FinishPutOffObjects();
    return left;
}

zel_int ZELGetDispatchObjectCount()
{
    return gObjectCount;
}

// ----- default answers -----------------------------------------------------------

zel_int tZELDispatch::CallMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant*,
                                 zel_int, tZELVariant**, iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

zel_int tZELDispatch::GetMember(zel_uint32, const zel_char* name, zel_uint32*, tZELVariant*,
                                iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

zel_int tZELDispatch::SetMember(zel_uint32, const zel_char* name, zel_uint32*, const tZELVariant*,
                                iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

zel_int tZELDispatch::CountMembers(zel_int*, const zel_char*, zel_uint32*, iZELDispatch2*)
{
    return ZEL_R_NOT_IMPLEMENTED;
}

zel_int tZELDispatch::DeleteMember(zel_uint32, const zel_char* name, zel_uint32*, iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

zel_int tZELDispatch::Invalidate(zel_uint32, const zel_char* name, zel_uint32*, iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

zel_int tZELDispatch::IsValid(zel_uint32, const zel_char* name, zel_uint32*, iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

zel_int tZELDispatch::NewInstance(zel_uint32, const zel_char* name, zel_uint32*, iZELDispatch2**,
                                  zel_int, tZELVariant**, iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

zel_int tZELDispatch::IsInstanceOf(zel_uint32, const zel_char* name, zel_uint32*, const zel_char*,
                                   iZELDispatch2*)
{
    return NameOrNotImplemented(name);
}

// Both steps go through this object's own slots, so missing-member handling and
// property objects of a derived class take part. The caller's flags are not
// passed on.
zel_int tZELDispatch::DoOperation(zel_uint32 flags, const zel_char* name, zel_uint32* hint,
                                  tZELVariant* result, const tZELVariant* param,
                                  iZELDispatch2* objthis)
{
    const zel_uint32 op = flags & ZEL_F_OPERATION_MASK;
    if (!ZELIsValidOperation(op, param)) return ZEL_R_INVALID_PARAM;
    tZELVariant value;
    zel_int hr = GetMember(0, name, hint, &value, objthis);
    if (hr < 0) return hr;
    ZELDoVariantOperation(op, value, param);
    hr = SetMember(0, name, hint, &value, objthis);
    if (hr < 0) return hr;
    if (result) *result = value;
    return ZEL_R_OK;
}

// The by-index slots on the decimal text of the index, so that a class that
// answers names answers indexes too.
#define ZEL_BASE_BY_INDEX(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs)                   \
    zel_int tZELDispatch::NameByIndex ZEL_SLOT_INDEX_PARAMS(Pre, Post)                             \
    {                                                                                              \
        const tIndexName indexName(index);                                                         \
        const zel_char* const name = indexName.Text;                                               \
        zel_uint32* const hint = nullptr;                                                          \
        return Name ZEL_SLOT_NAME_ARGS(PreArgs, PostArgs);                                         \
    }
// The slots without a twin are not offered.
#define ZEL_BASE_NOT_IMPLEMENTED(Name, Forward, Params, Args)                                      \
    zel_int tZELDispatch::Name Params                                                              \
    {                                                                                              \
        ZELIgnoreSlotArgs Args;                                                                    \
        return ZEL_R_NOT_IMPLEMENTED;                                                              \
    }
ZEL_DISPATCH_SLOTS(ZEL_SLOT_IGNORE, ZEL_BASE_BY_INDEX, ZEL_BASE_NOT_IMPLEMENTED)
#undef ZEL_BASE_BY_INDEX
#undef ZEL_BASE_NOT_IMPLEMENTED

// ----- operations on values -----------------------------------------------------

void ZELDoVariantOperation(zel_uint32 op, tZELVariant& target, const tZELVariant* operand)
{
    if (op == ZEL_OP_INC) return target.increment();
    if (op == ZEL_OP_DEC) return target.decrement();
    if (!operand) return;
    const tZELVariant& x = *operand;
    // Integer subtraction and multiplication wrap in 64 bits without the
    // general operator's type dispatch.
    if ((op == ZEL_OP_SUB_ASSIGN || op == ZEL_OP_MUL_ASSIGN) && target.Type() == vtInteger &&
        x.Type() == vtInteger) {
        const auto a = static_cast<zel_uint64>(target.AsInteger());
        const auto b = static_cast<zel_uint64>(x.AsInteger());
        target = static_cast<zel_int64>(op == ZEL_OP_SUB_ASSIGN ? a - b : a * b);
        return;
    }
    switch (op) {
    case ZEL_OP_AND_ASSIGN: target &= x; break;
    case ZEL_OP_OR_ASSIGN: target |= x; break;
    case ZEL_OP_XOR_ASSIGN: target ^= x; break;
    case ZEL_OP_SUB_ASSIGN: target -= x; break;
    case ZEL_OP_ADD_ASSIGN: target += x; break;
    case ZEL_OP_MOD_ASSIGN: target %= x; break;
    case ZEL_OP_DIV_ASSIGN: target /= x; break;
    case ZEL_OP_IDIV_ASSIGN: target.idivequal(x); break;
    case ZEL_OP_MUL_ASSIGN: target *= x; break;
    case ZEL_OP_LOR_ASSIGN: target.logicalorequal(x); break;
    case ZEL_OP_LAND_ASSIGN: target.logicalandequal(x); break;
    case ZEL_OP_SAR_ASSIGN: target >>= x; break;
    case ZEL_OP_SAL_ASSIGN: target <<= x; break;
    case ZEL_OP_SHR_ASSIGN: target.rbitshiftequal(x); break;
    default: break;
    }
}

void ZELDoRehash()
{
    ++ZELRehashCounter;
}

// ----- failures without a caller ---------------------------------------------------

void ZELSetUnhandledErrorOutput(iZELConsoleOutput* output)
{
    gUnhandledErrorOutput = output;
}

iZELConsoleOutput* ZELGetUnhandledErrorOutput()
{
    return gUnhandledErrorOutput;
}

void ZELReportUnhandledException() noexcept
{
    try {
        try {
            throw;
        } catch (const eZELSilent&) {
            return;
        } catch (const eZEL& e) {
            if (gUnhandledErrorOutput)
                gUnhandledErrorOutput->WriteLine((ZELWarning + e.GetMessage()).c_str());
        } catch (const std::exception& e) {
            if (gUnhandledErrorOutput)
                gUnhandledErrorOutput->WriteLine((ZELWarning + tZELString(e.what())).c_str());
        } catch (...) {
            if (gUnhandledErrorOutput)
                gUnhandledErrorOutput->WriteLine(
                        (ZELWarning + tZELString(u"unknown exception")).c_str());
        }
    } catch (...) {
        // Making the line failed (no memory); the failure is dropped.
    }
}

} // namespace ZEL
