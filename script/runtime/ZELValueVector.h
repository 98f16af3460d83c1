// A growable row of values that grows by reallocating its block.
//
// An array filled one item at a time doubles its storage now and then. A
// vector that allocates a new block and copies into it touches fresh pages
// at every doubling, and for large arrays each of those is a page fault that
// costs more than the writes themselves; realloc extends the block in place
// where the heap allows it and moves large blocks by remapping their pages,
// so the items already written are neither copied nor faulted in again.
//
// This is sound for values because a tZELVariant is a type tag and a payload
// with nothing pointing into itself: moved bitwise, it is the same value in
// its new place (its move constructor does the same and voids the source).
//
// The interface is the part of std::vector the engine uses; iterators are
// plain pointers.

#pragma once

#include "script/runtime/ZELVariant.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace ZEL {

class tZELValueVector
{
public:
    using value_type = tZELVariant;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = tZELVariant&;
    using const_reference = const tZELVariant&;
    using iterator = tZELVariant*;
    using const_iterator = const tZELVariant*;

    tZELValueVector() = default;
    tZELValueVector(const tZELValueVector& other) { Append(other.begin(), other.end()); }
    tZELValueVector(tZELValueVector&& other) noexcept { swap(other); }
    template <typename IteratorT>
    tZELValueVector(IteratorT first, IteratorT last)
    {
        Append(first, last);
    }
    ~tZELValueVector()
    {
        clear();
        std::free(Data);
    }
    tZELValueVector& operator=(const tZELValueVector& other)
    {
        if (this != &other) {
            tZELValueVector copy(other);
            swap(copy);
        }
        return *this;
    }
    tZELValueVector& operator=(tZELValueVector&& other) noexcept
    {
        tZELValueVector taken(std::move(other));
        swap(taken);
        return *this;
    }
    template <typename IteratorT>
    void assign(IteratorT first, IteratorT last)
    {
        tZELValueVector copy(first, last);
        swap(copy);
    }

    size_t size() const { return Size; }
    bool empty() const { return Size == 0; }
    size_t capacity() const { return Capacity; }
    tZELVariant* data() { return Data; }
    const tZELVariant* data() const { return Data; }
    iterator begin() { return Data; }
    iterator end() { return Data + Size; }
    const_iterator begin() const { return Data; }
    const_iterator end() const { return Data + Size; }
    tZELVariant& operator[](size_t i) { return Data[i]; }
    const tZELVariant& operator[](size_t i) const { return Data[i]; }
    tZELVariant& front() { return Data[0]; }
    tZELVariant& back() { return Data[Size - 1]; }
    const tZELVariant& back() const { return Data[Size - 1]; }

    void swap(tZELValueVector& other) noexcept
    {
        std::swap(Data, other.Data);
        std::swap(Size, other.Size);
        std::swap(Capacity, other.Capacity);
    }

    void reserve(size_t count)
    {
        if (count > Capacity) Reallocate(count);
    }

    void clear()
    {
        // The count drops first: what a released value's finalizer reads of
        // this vector finds no half-released items.
        const size_t count = Size;
        Size = 0;
        for (size_t i = count; i-- > 0;)
            Data[i].~tZELVariant();
    }

    // Void items are added, or the last ones go.
    void resize(size_t count)
    {
        if (count <= Size) {
            const size_t old = Size;
            Size = count;
            for (size_t i = old; i-- > count;)
                Data[i].~tZELVariant();
            return;
        }
        Grow(count);
        for (size_t i = Size; i < count; ++i)
            new (Data + i) tZELVariant();
        Size = count;
    }

    void push_back(const tZELVariant& value)
    {
        if (Size < Capacity) {
            new (Data + Size) tZELVariant(value);
        } else {
            // The value may be one of the items, which the growth moves.
            tZELVariant copy(value);
            Grow(Size + 1);
            new (Data + Size) tZELVariant(std::move(copy));
        }
        ++Size;
    }
    void push_back(tZELVariant&& value)
    {
        tZELVariant taken(std::move(value));
        Grow(Size + 1);
        new (Data + Size) tZELVariant(std::move(taken));
        ++Size;
    }
    template <typename... ArgsT>
    tZELVariant& emplace_back(ArgsT&&... args)
    {
        tZELVariant made(std::forward<ArgsT>(args)...);
        push_back(std::move(made));
        return back();
    }
    void pop_back()
    {
        --Size;
        Data[Size].~tZELVariant();
    }

    iterator insert(const_iterator position, const tZELVariant& value)
    {
        return insert(position, size_t{1}, value);
    }
    iterator insert(const_iterator position, size_t count, const tZELVariant& value)
    {
        const size_t at = Offset(position);
        const tZELVariant copy(value);
        OpenGap(at, count);
        for (size_t i = 0; i < count; ++i)
            new (Data + at + i) tZELVariant(copy);
        return Data + at;
    }

    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        const size_t from = Offset(first);
        const size_t count = Offset(last) - from;
        if (count == 0) return Data + from;
        // The erased values leave before they are released.
        tZELValueVector gone;
        gone.Reallocate(count);
        std::memcpy(static_cast<void*>(gone.Data), Data + from, count * sizeof(tZELVariant));
        gone.Size = count;
        std::memmove(static_cast<void*>(Data + from), Data + from + count,
                     (Size - from - count) * sizeof(tZELVariant));
        Size -= count;
        return Data + from;
    }

private:
    size_t Offset(const_iterator position) const
    {
        return static_cast<size_t>(position - static_cast<const tZELVariant*>(Data));
    }

    template <typename IteratorT>
    void Append(IteratorT first, IteratorT last)
    {
        if constexpr (std::is_base_of_v<
                              std::forward_iterator_tag,
                              typename std::iterator_traits<IteratorT>::iterator_category>)
            reserve(Size + static_cast<size_t>(std::distance(first, last)));
        for (; first != last; ++first)
            push_back(*first);
    }

    // Room for count items, doubling the storage when it must grow.
    void Grow(size_t count)
    {
        if (count <= Capacity) return;
        size_t target = Capacity < 8 ? 8 : Capacity * 2;
        if (target < count) target = count;
        Reallocate(target);
    }

    void Reallocate(size_t count)
    {
        if (count > static_cast<size_t>(-1) / sizeof(tZELVariant)) throw std::bad_alloc();
        void* block = std::realloc(static_cast<void*>(Data), count * sizeof(tZELVariant));
        if (!block) throw std::bad_alloc();
        Data = static_cast<tZELVariant*>(block);
        Capacity = count;
    }

    // Moves the items from at on by count places; the gap holds no values.
    void OpenGap(size_t at, size_t count)
    {
        Grow(Size + count);
        std::memmove(static_cast<void*>(Data + at + count), Data + at,
                     (Size - at) * sizeof(tZELVariant));
        Size += count;
    }

    tZELVariant* Data = nullptr;
    size_t Size = 0;
    size_t Capacity = 0;
};

inline void swap(tZELValueVector& a, tZELValueVector& b) noexcept
{
    a.swap(b);
}

} // namespace ZEL
