/*
 * Maps a code position back to its source. GetSourcePosOfCode sorts the pairs when needed and
 * searches them; GetLineStartCodePos builds on it, has the block turn the result into a line
 * start, then scans the pairs.
 */
#include "script/vm/ZELPositionTable.h"

#include "script/runtime/ZELScriptBlock.h"

#include <algorithm>

namespace ZEL {

void tZELPositionTable::Sort() const
{
    if (Sorted) return;
    // Stable, so pairs with equal code positions keep their append order and the search ends on
    // the last one appended.
    std::stable_sort(Pairs.begin(), Pairs.end(),
                     [](const tZELSourcePosition& a, const tZELSourcePosition& b) {
                         return a.CodePosition < b.CodePosition;
                     });
    Sorted = true;
}

const std::vector<tZELSourcePosition>& tZELPositionTable::GetPairs() const
{
    Sort();
    return Pairs;
}

zel_int tZELPositionTable::GetSourcePosOfCode(zel_int codePosition) const
{
    if (Pairs.empty()) return 0;
    Sort();
    size_t lo = 0, hi = Pairs.size();
    // With code positions 0, 4 and 9, looking up 6 moves lo to 1, then hi to 2, and stops on the
    // pair at 4.
    while (lo != hi && hi - lo != 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (codePosition < Pairs[mid].CodePosition) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return Pairs[lo].SourcePosition;
}

zel_int tZELPositionTable::GetLineStartCodePos(zel_int codePosition,
                                               const tZELScriptBlock* block) const
{
    if (Pairs.empty() || !block) return 0;
    const zel_int line = block->PositionToLine(GetSourcePosOfCode(codePosition));
    const zel_int lineStart = block->LineToPosition(line);
    bool found = false;
    zel_int first = 0;
    // Every pair is checked, because source positions need not rise with code positions.
    for (const tZELSourcePosition& pair : Pairs) {
        if (pair.SourcePosition < lineStart) continue;
        if (!found || pair.CodePosition < first) first = pair.CodePosition;
        found = true;
    }
    return first;
}

} // namespace ZEL
