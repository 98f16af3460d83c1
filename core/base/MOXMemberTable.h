// How the host's script classes are bound: each class has one static table
// of rows, one row a member, registered in the table's order by
// MOXRegisterMembers. A row carries the member's name, its kind, its flags
// (ZEL_F_STATIC for class-level members), the fewest arguments a method
// takes, and its bodies as plain functions: a method's, event's or the
// constructor's call, a property's getter and setter (no setter: read-only).
//
//   constexpr tMOXMemberRow kMembers[] = {
//       MOXMethod(u"finalize", Finalize),
//       MOXConstructor(u"Timer", Construct),
//       MOXEvent(u"onTimer", OnTimer),
//       MOXProperty(u"interval", GetInterval, SetInterval),
//   };
//   MOXRegisterMembers(cls, kMembers);
//
// Classes whose members work on one native node (Layer, Font) write their
// rows over that node with tMOXMember below; MOXTypedMemberRows turns them
// into plain rows, so that every class registers the same way.

#pragma once

#include "script/runtime/ZELNativeClass.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace MOX {

enum tMOXMemberKind : char
{
    mkMethod = 'M',
    mkConstructor = 'C',
    mkEvent = 'E', // a default event method, which scripts may override
    mkProperty = 'P',
    mkReadOnly = 'R',
};

struct tMOXMemberRow
{
    const zel_char* Name; // the constructor's is the class name
    tMOXMemberKind Kind;
    zel_uint32 Flags;
    zel_int Minimum;
    ZEL::tZELNativeClassMethodCallback Call;
    ZEL::tZELNativeClassPropertyGetCallback Get;
    ZEL::tZELNativeClassPropertySetCallback Set;
};

constexpr tMOXMemberRow MOXMethod(const zel_char* name, ZEL::tZELNativeClassMethodCallback call,
                                  zel_uint32 flags = 0, zel_int minimum = 0)
{
    return {name, mkMethod, flags, minimum, call, nullptr, nullptr};
}

constexpr tMOXMemberRow MOXEvent(const zel_char* name, ZEL::tZELNativeClassMethodCallback call)
{
    return {name, mkEvent, 0, 0, call, nullptr, nullptr};
}

constexpr tMOXMemberRow MOXConstructor(const zel_char* className,
                                       ZEL::tZELNativeClassMethodCallback call, zel_int minimum = 0)
{
    return {className, mkConstructor, 0, minimum, call, nullptr, nullptr};
}

// A property; without a setter (nullptr) it is read-only.
constexpr tMOXMemberRow MOXProperty(const zel_char* name,
                                    ZEL::tZELNativeClassPropertyGetCallback get,
                                    ZEL::tZELNativeClassPropertySetCallback set,
                                    zel_uint32 flags = 0)
{
    return {name, mkProperty, flags, 0, nullptr, get, set};
}

constexpr tMOXMemberRow MOXProperty(const zel_char* name,
                                    ZEL::tZELNativeClassPropertyGetCallback get, std::nullptr_t,
                                    zel_uint32 flags = 0)
{
    return {name, mkReadOnly, flags, 0, nullptr, get, nullptr};
}

// A body's work on the native instance of class T that the this object
// carries: func(instance), then ZEL_R_OK; the error when it carries none.
template <typename T, typename Func>
zel_int MOXWithInstance(ZEL::iZELDispatch2* objthis, zel_int32 classId, Func&& func)
{
    return ZEL::ZELWithNativeInstance<T>(objthis, classId, [&](T* instance) {
        func(instance);
        return ZEL::ZEL_R_OK;
    });
}

// Registers the rows on the class in their order.
void MOXRegisterMembers(ZEL::tZELNativeClass& cls, const tMOXMemberRow* rows, std::size_t count);

template <std::size_t N>
void MOXRegisterMembers(ZEL::tZELNativeClass& cls, const tMOXMemberRow (&rows)[N])
{
    MOXRegisterMembers(cls, rows, N);
}

inline void MOXRegisterMembers(ZEL::tZELNativeClass& cls, const std::vector<tMOXMemberRow>& rows)
{
    MOXRegisterMembers(cls, rows.data(), rows.size());
}

// A member as the class tests and the reference see it: name, kind (M
// method, C constructor, E default event method, P property, R read-only
// property) and the fewest arguments a method or event method takes.
struct tMOXMemberInfo
{
    const zel_char* Name;
    char Kind;
    zel_int Minimum;
};

std::vector<tMOXMemberInfo> MOXDescribeMembers(const tMOXMemberRow* rows, std::size_t count);

template <std::size_t N>
std::vector<tMOXMemberInfo> MOXDescribeMembers(const tMOXMemberRow (&rows)[N])
{
    return MOXDescribeMembers(rows, N);
}

// ----- rows over one native node
//
// A class gives its table through a wrapper type T:
//   T::Members[i]          entries with Name, Kind, Minimum, and for
//                          properties the Get(node, result) and
//                          Set(node, value) bodies
//   T::With(o, func)       func(node) for the node the this object o gives,
//                          or the error when it gives none
//   T::CallMethod<i>       the method or event of entry i
//   T::CallConstructor     the constructor

// One entry of such a table: a method's or event's body, or a property's
// bodies on the node the this object gives (no setter: read-only).
template <typename Call, typename Node>
struct tMOXMember
{
    using tBody = zel_int (*)(Call& c);
    using tGetter = zel_int (*)(Node* node, ZEL::tZELVariant& r);
    using tSetter = zel_int (*)(Node* node, const ZEL::tZELVariant& v);

    const zel_char* Name;
    tMOXMemberKind Kind;
    zel_int Minimum;
    tBody Body;
    tGetter Get;
    tSetter Set;

    static constexpr tMOXMember Method(const zel_char* name, zel_int minimum, tBody body)
    {
        return {name, mkMethod, minimum, body, nullptr, nullptr};
    }
    static constexpr tMOXMember Property(const zel_char* name, tGetter get, tSetter set)
    {
        return {name, mkProperty, 0, nullptr, get, set};
    }
    static constexpr tMOXMember Property(const zel_char* name, tGetter get, std::nullptr_t)
    {
        return {name, mkReadOnly, 0, nullptr, get, nullptr};
    }
};

template <typename T, std::size_t I>
zel_int MOXCallMemberGetter(ZEL::tZELVariant* r, ZEL::iZELDispatch2* o)
{
    return T::With(o, [&](auto* node) {
        ZEL::tZELVariant unused;
        return T::Members[I].Get(node, r ? *r : unused);
    });
}

template <typename T, std::size_t I>
zel_int MOXCallMemberSetter(const ZEL::tZELVariant* v, ZEL::iZELDispatch2* o)
{
    return T::With(o, [&](auto* node) { return T::Members[I].Set(node, *v); });
}

template <typename T, std::size_t I>
tMOXMemberRow MOXTypedMemberRow()
{
    const auto& member = T::Members[I];
    tMOXMemberRow row{member.Name, member.Kind, 0, member.Minimum, nullptr, nullptr, nullptr};
    switch (member.Kind) {
    case mkConstructor: row.Call = T::CallConstructor; break;
    case mkMethod:
    case mkEvent: row.Call = T::template CallMethod<I>; break;
    case mkProperty:
        row.Get = MOXCallMemberGetter<T, I>;
        row.Set = MOXCallMemberSetter<T, I>;
        break;
    case mkReadOnly: row.Get = MOXCallMemberGetter<T, I>; break;
    }
    return row;
}

template <typename T, std::size_t... I>
std::vector<tMOXMemberRow> MOXTypedMemberRows(std::index_sequence<I...>)
{
    return {MOXTypedMemberRow<T, I>()...};
}

// The plain rows of T's table, in order.
template <typename T, std::size_t Count>
std::vector<tMOXMemberRow> MOXTypedMemberRows()
{
    return MOXTypedMemberRows<T>(std::make_index_sequence<Count>());
}

} // namespace MOX
