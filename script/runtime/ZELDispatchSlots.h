// The slots of iZELDispatch2 as one table. The order of the rows is the order
// of the virtual table through which plug-ins call by position, so a row never
// moves. The interface, the defaults of tZELDispatch, the forwarding of
// tZELObjectProxy, the by-name redirects of objects with items
// (tZELItemMembers) and the override lists of the classes that answer whole
// groups of slots are all generated from it.
//
// ZEL_DISPATCH_SLOTS(REF, PAIR, ONE) names each slot by one of three kinds of
// row:
//
//   REF(Name)
//       reference counting: zel_int Name(), the new or remaining count.
//   PAIR(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs)
//       two neighbouring slots that address a member by name and by index:
//           Name(Pre const zel_char* name, zel_uint32* hint, Post iZELDispatch2* objthis)
//           NameByIndex(Pre zel_int index, Post iZELDispatch2* objthis)
//       Pre and Post are parenthesised parameter lists in which every
//       parameter ends in a comma, so that either may be empty; PreArgs and
//       PostArgs are the same names as arguments. Item is ITEM when an object
//       with items reads a name written as an index as that item, NO_ITEM
//       when the name keeps its ordinary meaning there.
//   ONE(Name, Forward, Params, Args)
//       a slot without a twin. Forward is FORWARD when a proxy passes it on,
//       LOCAL when a proxy answers it itself ("not implemented").

#pragma once

// clang-format off
#define ZEL_DISPATCH_SLOTS(REF, PAIR, ONE) \
    /*  0 */ REF(AddRef) \
    /*  1 */ REF(Release) \
    /*  2 */ PAIR(CallMember, CallMemberByIndex, ITEM, \
    /*  3 */      (zel_uint32 flags,), (flags,), \
                  (tZELVariant* result, zel_int numparams, tZELVariant** params,), \
                  (result, numparams, params,)) \
    /*  4 */ PAIR(GetMember, GetMemberByIndex, ITEM, \
    /*  5 */      (zel_uint32 flags,), (flags,), (tZELVariant* result,), (result,)) \
    /*  6 */ PAIR(SetMember, SetMemberByIndex, ITEM, \
    /*  7 */      (zel_uint32 flags,), (flags,), (const tZELVariant* param,), (param,)) \
    /*  8 */ PAIR(CountMembers, CountMembersByIndex, NO_ITEM, \
    /*  9 */      (zel_int* result,), (result,), (), ()) \
    /* 10 */ ONE(SetMemberByString, FORWARD, \
                 (zel_uint32 flags, tZELVariantString* name, const tZELVariant* param, \
                  iZELDispatch2* objthis), \
                 (flags, name, param, objthis)) \
    /* 11 */ ONE(EnumerateMembers, LOCAL, \
                 (zel_uint32 flags, tZELVariantClosure* callback, iZELDispatch2* objthis), \
                 (flags, callback, objthis)) \
    /* 12 */ PAIR(DeleteMember, DeleteMemberByIndex, ITEM, \
    /* 13 */      (zel_uint32 flags,), (flags,), (), ()) \
    /* 14 */ PAIR(Invalidate, InvalidateByIndex, ITEM, \
    /* 15 */      (zel_uint32 flags,), (flags,), (), ()) \
    /* 16 */ PAIR(IsValid, IsValidByIndex, ITEM, \
    /* 17 */      (zel_uint32 flags,), (flags,), (), ()) \
    /* 18 */ PAIR(NewInstance, NewInstanceByIndex, ITEM, \
    /* 19 */      (zel_uint32 flags,), (flags,), \
                  (iZELDispatch2** result, zel_int numparams, tZELVariant** params,), \
                  (result, numparams, params,)) \
    /* 20 */ ONE(ReservedA, LOCAL, (), ()) \
    /* 21 */ PAIR(IsInstanceOf, IsInstanceOfByIndex, ITEM, \
    /* 22 */      (zel_uint32 flags,), (flags,), (const zel_char* className,), (className,)) \
    /* 23 */ PAIR(DoOperation, DoOperationByIndex, ITEM, \
    /* 24 */      (zel_uint32 flags,), (flags,), \
                  (tZELVariant* result, const tZELVariant* param,), (result, param,)) \
    /* 25 */ ONE(AccessNativeInstance, LOCAL, \
                 (zel_int request, zel_int32 classId, iZELNativeInstance** instance), \
                 (request, classId, instance)) \
    /* 26 */ ONE(AccessInstanceInfo, LOCAL, \
                 (zel_int request, zel_uint index, tZELVariant* value), \
                 (request, index, value)) \
    /* 27 */ ONE(ReservedB, LOCAL, (), ()) \
    /* 28 */ ONE(ReservedC, LOCAL, (), ())

// The number of slots, and so of entries in every object's table that
// plug-ins may call.
#define ZEL_SLOT_COUNT_REF(Name) + 1
#define ZEL_SLOT_COUNT_PAIR(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs) + 2
#define ZEL_SLOT_COUNT_ONE(Name, Forward, Params, Args) + 1
#define ZEL_DISPATCH_SLOT_COUNT \
    (0 ZEL_DISPATCH_SLOTS(ZEL_SLOT_COUNT_REF, ZEL_SLOT_COUNT_PAIR, ZEL_SLOT_COUNT_ONE))

// ----- helpers of the generated views
#define ZEL_SLOT_UNPAREN(...) __VA_ARGS__
#define ZEL_SLOT_IGNORE(...)
// The parameter lists of a pair's two slots.
#define ZEL_SLOT_NAME_PARAMS(Pre, Post) \
    (ZEL_SLOT_UNPAREN Pre const zel_char* name, zel_uint32* hint, \
     ZEL_SLOT_UNPAREN Post iZELDispatch2* objthis)
#define ZEL_SLOT_INDEX_PARAMS(Pre, Post) \
    (ZEL_SLOT_UNPAREN Pre zel_int index, ZEL_SLOT_UNPAREN Post iZELDispatch2* objthis)
// The argument lists that pass a pair's parameters on.
#define ZEL_SLOT_NAME_ARGS(PreArgs, PostArgs) \
    (ZEL_SLOT_UNPAREN PreArgs name, hint, ZEL_SLOT_UNPAREN PostArgs objthis)
#define ZEL_SLOT_INDEX_ARGS(PreArgs, PostArgs) \
    (ZEL_SLOT_UNPAREN PreArgs index, ZEL_SLOT_UNPAREN PostArgs objthis)

// ----- override lists
// Every slot but the reference counting, declared as an override: for the
// classes that answer all of them (the base and the proxy).
#define ZEL_SLOT_OVERRIDE_PAIR(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs) \
    zel_int Name ZEL_SLOT_NAME_PARAMS(Pre, Post) override; \
    zel_int NameByIndex ZEL_SLOT_INDEX_PARAMS(Pre, Post) override;
#define ZEL_SLOT_OVERRIDE_ONE(Name, Forward, Params, Args) zel_int Name Params override;
#define ZEL_DISPATCH_OVERRIDE_ALL_BUT_REFS \
    ZEL_DISPATCH_SLOTS(ZEL_SLOT_IGNORE, ZEL_SLOT_OVERRIDE_PAIR, ZEL_SLOT_OVERRIDE_ONE)

// The by-index slots that address items, declared as overrides: for the
// classes with items (see tZELItemMembers).
#define ZEL_SLOT_OVERRIDE_ITEM_ITEM(Name, NameByIndex, Pre, Post) \
    zel_int NameByIndex ZEL_SLOT_INDEX_PARAMS(Pre, Post) override;
#define ZEL_SLOT_OVERRIDE_ITEM_NO_ITEM(Name, NameByIndex, Pre, Post)
#define ZEL_SLOT_OVERRIDE_ITEM_PAIR(Name, NameByIndex, Item, Pre, PreArgs, Post, PostArgs) \
    ZEL_SLOT_OVERRIDE_ITEM_##Item(Name, NameByIndex, Pre, Post)
#define ZEL_DISPATCH_OVERRIDE_ITEM_SLOTS \
    ZEL_DISPATCH_SLOTS(ZEL_SLOT_IGNORE, ZEL_SLOT_OVERRIDE_ITEM_PAIR, ZEL_SLOT_IGNORE)
// clang-format on
