// The table from code positions to source positions of one unit of code:
// pairs (code position, source position) appended in code order while the
// code is written, one whenever the source position of a word differs from
// the one recorded before. The builder fills it; the finished code context
// keeps it for error positions, traces and the disassembler.
//
// A look-up sorts the table once (code inserted at the binding point moves
// pairs) and then searches it binarily.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <utility>
#include <vector>

namespace ZEL {

class tZELScriptBlock;

struct tZELSourcePosition
{
    zel_int CodePosition;
    zel_int SourcePosition;
};

class tZELPositionTable
{
public:
    [[nodiscard]] bool IsEmpty() const { return Pairs.empty(); }
    [[nodiscard]] size_t GetCount() const { return Pairs.size(); }
    // Room for the next pair (raises std::bad_alloc); the first reservation
    // is told apart because its failure is a compile error of its own.
    [[nodiscard]] bool HasReserved() const { return Pairs.capacity() != 0; }
    void Reserve(size_t count) { Pairs.reserve(count); }
    [[nodiscard]] size_t GetCapacity() const { return Pairs.capacity(); }
    void Append(zel_int codePosition, zel_int sourcePosition)
    {
        Pairs.push_back({codePosition, sourcePosition});
        Sorted = false;
    }
    // Pairs at or after the code position move up by count words.
    void ShiftFrom(zel_int codePosition, zel_int count)
    {
        for (tZELSourcePosition& pair : Pairs)
            if (pair.CodePosition >= codePosition) pair.CodePosition += count;
    }
    // Empty again, keeping the room.
    void Clear()
    {
        Pairs.clear();
        Sorted = true;
    }
    void SwapRoom(tZELPositionTable& other)
    {
        Pairs.swap(other.Pairs);
        std::swap(Sorted, other.Sorted);
    }

    // The pairs sorted by code position.
    [[nodiscard]] const std::vector<tZELSourcePosition>& GetPairs() const;
    // The source position of the last pair at or before the code position
    // (the first pair's before all of them); 0 without pairs.
    [[nodiscard]] zel_int GetSourcePosOfCode(zel_int codePosition) const;
    // The smallest code position whose source lies at or after the start of
    // the line holding the code position's source; 0 without pairs or block.
    [[nodiscard]] zel_int GetLineStartCodePos(zel_int codePosition,
                                              const tZELScriptBlock* block) const;

private:
    void Sort() const;

    mutable std::vector<tZELSourcePosition> Pairs;
    mutable bool Sorted = true;
};

} // namespace ZEL
