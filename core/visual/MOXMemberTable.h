// The script classes of the layer node (Layer, Font) are registered from one
// table of members each, in the table's order: the constructor, methods,
// events (methods whose bodies count their own arguments), properties and
// read-only properties. A class gives its table through a wrapper type T:
//   T::Members[i]          entries with Name, Kind, and for properties the
//                          Get(node, result) and Set(node, value) bodies
//   T::With(o, func)       func(node) for the node the this object o gives,
//                          or the error when it gives none
//   T::CallMethod<i>       the method or event of entry i
//   T::CallConstructor     the constructor

#pragma once

#include "script/runtime/ZELNativeClass.h"

#include <cstddef>
#include <utility>

namespace MOX {

enum tMOXMemberKind : char
{
    mkMethod = 'M',
    mkConstructor = 'C',
    mkEvent = 'E',
    mkProperty = 'P',
    mkReadOnly = 'R',
};

// One entry of a class's table: a method's or event's body, or a property's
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
void MOXRegisterMember(ZEL::tZELNativeClass& cls)
{
    const auto& member = T::Members[I];
    switch (member.Kind) {
    case mkConstructor: cls.RegisterConstructor(T::CallConstructor); break;
    case mkMethod:
    case mkEvent: cls.RegisterMethod(member.Name, T::template CallMethod<I>); break;
    case mkProperty:
        cls.RegisterProperty(member.Name, MOXCallMemberGetter<T, I>, MOXCallMemberSetter<T, I>);
        break;
    case mkReadOnly: cls.RegisterProperty(member.Name, MOXCallMemberGetter<T, I>, nullptr); break;
    }
}

template <typename T, std::size_t... I>
void MOXRegisterMembers(ZEL::tZELNativeClass& cls, std::index_sequence<I...>)
{
    (MOXRegisterMember<T, I>(cls), ...);
}

// Every member of T's table, in order.
template <typename T, std::size_t Count>
void MOXRegisterMembers(ZEL::tZELNativeClass& cls)
{
    MOXRegisterMembers<T>(cls, std::make_index_sequence<Count>());
}

} // namespace MOX
