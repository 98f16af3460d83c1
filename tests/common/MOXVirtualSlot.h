// The table slot a virtual member function occupies, for the tests that pin
// an interface's order: a pointer to a virtual member holds 1 + the slot's
// byte offset in the table (the C++ ABI of every build, Windows ones
// included).

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MOXTest {

template <typename F>
size_t SlotOf(F f)
{
    struct
    {
        std::uintptr_t Ptr;
        std::ptrdiff_t Adjust;
    } rep;
    static_assert(sizeof f == sizeof rep);
    std::memcpy(&rep, &f, sizeof rep);
    return (rep.Ptr - 1) / sizeof(void*);
}

} // namespace MOXTest
