// The one interface through which every script object is reached: plain
// script objects, classes, functions, properties, the built-in containers and
// the native classes of every subsystem and of plug-ins. The slot order is part
// of the binary interface that plug-ins see, so it never changes.
//
// Every operation answers a result code; a code below 0 is a failure that a
// caller passes on unchanged unless it handles it. A null name addresses the
// object itself; a hint is the address of a cached hash of the name (0 while
// not computed) that a callee may read and fill.

#pragma once

#include "script/runtime/ZELDispatchSlots.h"
#include "script/runtime/ZELTypes.h"

namespace ZEL {

class tZELVariant;
class tZELVariantString;
struct tZELVariantClosure;
class iZELNativeInstance;

// ----- result codes
inline constexpr zel_int ZEL_R_OK = 0;
inline constexpr zel_int ZEL_R_TRUE = 1;
inline constexpr zel_int ZEL_R_FALSE = 2;
inline constexpr zel_int ZEL_R_MEMBER_NOT_FOUND = -1001;
inline constexpr zel_int ZEL_R_NOT_IMPLEMENTED = -1002;
inline constexpr zel_int ZEL_R_INVALID_PARAM = -1003;
inline constexpr zel_int ZEL_R_BAD_PARAM_COUNT = -1004;
inline constexpr zel_int ZEL_R_INVALID_TYPE = -1005;
inline constexpr zel_int ZEL_R_INVALID_OBJECT = -1006;
inline constexpr zel_int ZEL_R_ACCESS_DENIED = -1007;
inline constexpr zel_int ZEL_R_NATIVE_CLASS_CRASH = -1008;

// ----- member flags
inline constexpr zel_uint32 ZEL_F_OPERATION_MASK = 0x1F; // DoOperation: operation number
inline constexpr zel_uint32 ZEL_F_CREATE = 0x200;
inline constexpr zel_uint32 ZEL_F_EXISTING_ONLY = 0x400;
inline constexpr zel_uint32 ZEL_F_IGNORE_PROPERTY = 0x800;
inline constexpr zel_uint32 ZEL_F_HIDDEN = 0x1000;
inline constexpr zel_uint32 ZEL_F_STATIC = 0x10000;
inline constexpr zel_uint32 ZEL_F_ENUM_NO_VALUE = 0x100000;

// ----- operation numbers of DoOperation (15 and 16 take no operand)
inline constexpr zel_uint32 ZEL_OP_AND_ASSIGN = 1;
inline constexpr zel_uint32 ZEL_OP_OR_ASSIGN = 2;
inline constexpr zel_uint32 ZEL_OP_XOR_ASSIGN = 3;
inline constexpr zel_uint32 ZEL_OP_SUB_ASSIGN = 4;
inline constexpr zel_uint32 ZEL_OP_ADD_ASSIGN = 5;
inline constexpr zel_uint32 ZEL_OP_MOD_ASSIGN = 6;
inline constexpr zel_uint32 ZEL_OP_DIV_ASSIGN = 7;
inline constexpr zel_uint32 ZEL_OP_IDIV_ASSIGN = 8;
inline constexpr zel_uint32 ZEL_OP_MUL_ASSIGN = 9;
inline constexpr zel_uint32 ZEL_OP_LOR_ASSIGN = 10;
inline constexpr zel_uint32 ZEL_OP_LAND_ASSIGN = 11;
inline constexpr zel_uint32 ZEL_OP_SAR_ASSIGN = 12;
inline constexpr zel_uint32 ZEL_OP_SAL_ASSIGN = 13;
inline constexpr zel_uint32 ZEL_OP_SHR_ASSIGN = 14;
inline constexpr zel_uint32 ZEL_OP_INC = 15;
inline constexpr zel_uint32 ZEL_OP_DEC = 16;

// The kind of a native class member (ZELNativeClassRegisterNCM).
enum tZELNativeInstanceType : zel_int
{
    ZEL_NCM_METHOD = 1,  // a method or constructor object
    ZEL_NCM_PROPERTY = 2 // a property object
};

// Objects end through Release, never through a pointer to the interface. The
// slots are generated from their table (ZELDispatchSlots.h), in its order.
// Every operation but the reference counting answers a result code that a
// caller must look at (or pass over with an explicit (void)).
#define ZEL_SLOT_PURE_REF(Name) virtual zel_int Name() = 0;
#define ZEL_SLOT_PURE_PAIR(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs)                  \
    [[nodiscard]] virtual zel_int Name ZEL_SLOT_NAME_PARAMS(Pre, Post) = 0;                        \
    [[nodiscard]] virtual zel_int NameByIndex ZEL_SLOT_INDEX_PARAMS(Pre, Post) = 0;
#define ZEL_SLOT_PURE_ONE(Name, Forward, Params, Args)                                             \
    [[nodiscard]] virtual zel_int Name Params = 0;

class iZELDispatch2
{
public:
    ZEL_DISPATCH_SLOTS(ZEL_SLOT_PURE_REF, ZEL_SLOT_PURE_PAIR, ZEL_SLOT_PURE_ONE)

protected:
    ~iZELDispatch2() = default;
};

#undef ZEL_SLOT_PURE_REF
#undef ZEL_SLOT_PURE_PAIR
#undef ZEL_SLOT_PURE_ONE

// Marks a generated slot's parameters as used where its answer needs none.
template <typename... ArgsT>
constexpr void ZELIgnoreSlotArgs(const ArgsT&...)
{}

// The interface is a bare table pointer; plug-ins of the 32-bit program call
// its slots by position (the order is checked by a test of every build).
static_assert(sizeof(iZELDispatch2) == sizeof(void*), "the interface has no data");
static_assert(ZEL_DISPATCH_SLOT_COUNT == 29, "plug-ins see 29 slots");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(iZELDispatch2) == 4, "plug-ins see a 4-byte interface pointer");
#endif

// The engine-side state of one object for one native class.
class iZELNativeInstance
{
public:
    virtual zel_int Construct(zel_int numparams, tZELVariant** params, iZELDispatch2* objthis) = 0;
    // The object it belongs to is being invalidated.
    virtual void Invalidate() = 0;
    // Deletes the instance (the object is being deleted).
    virtual void Destroy() = 0;
    virtual ~iZELNativeInstance() = default;
};

// AccessNativeInstance requests.
inline constexpr zel_int ZEL_NIR_REGISTER = 1; // attach an instance for a class ID
inline constexpr zel_int ZEL_NIR_GET = 2;      // look up the instance of a class ID

// AccessInstanceInfo requests.
inline constexpr zel_int ZEL_III_GET_CLASS_NAME = 0;
inline constexpr zel_int ZEL_III_ADD_CLASS_NAME = 1;
inline constexpr zel_int ZEL_III_SET_FINALIZE_NAME = 2;
inline constexpr zel_int ZEL_III_SET_MISSING_NAME = 3;

} // namespace ZEL
