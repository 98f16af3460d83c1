// The local variables of a code context while it is compiled: a stack of
// lexical scopes (levels), each a list of names in declaration order. A name's
// variable number is its slot in its level plus the number of slots of all
// enclosing levels when the level was opened; the number fixes the register
// the variable lives in at run time: -(n + R + 1), R being the context's
// reserved registers (this and the this proxy), so with R = 2 variable 0 is
// register -3 and parameter i, declared first, arrives in register -(i + 3).
//
// Names are added only to the innermost level. Closing a level forgets its
// names and frees their numbers for the next level or the next names of the
// enclosing one, so registers are reused; the high-water mark (MaxTotal)
// remembers how many were alive at most and becomes the context's count of
// local variable registers. A forgotten name (a local deleted by the script)
// leaves an empty slot that keeps its number and is taken by the next name
// declared in that level.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace ZEL {

// One declared name.
class tZELLocalSymbol
{
public:
    explicit tZELLocalSymbol(const zel_char* name) : Name(name) {}
    const std::u16string& GetName() const { return Name; }

private:
    std::u16string Name;
};

// The variables of one scope.
class tZELLocalSymbolList
{
public:
    explicit tZELLocalSymbolList(zel_int firstNumber) : FirstNumber(firstNumber) {}

    // Empties the level for reuse as a new one numbered from firstNumber.
    void Reset(zel_int firstNumber)
    {
        FirstNumber = firstNumber;
        Slots.clear();
    }

    // Nothing when the name is here; otherwise the first empty slot, or a new
    // one at the end.
    void Declare(const zel_char* name);
    // The slot of the name (exact, case-sensitive), or -1.
    zel_int IndexOf(const zel_char* name) const;
    // Empties the name's slot; nothing when absent.
    void Forget(const zel_char* name);

    zel_int GetFirstNumber() const { return FirstNumber; }
    // Slots, empty ones included.
    zel_int GetCount() const { return static_cast<zel_int>(Slots.size()); }

private:
    // An empty slot is a forgotten name.
    std::vector<std::optional<tZELLocalSymbol>> Slots;
    zel_int FirstNumber;
};

class tZELLocalNamespace
{
public:
    tZELLocalNamespace() = default;
    tZELLocalNamespace(const tZELLocalNamespace&) = delete;
    tZELLocalNamespace& operator=(const tZELLocalNamespace&) = delete;

    // A new innermost level numbered after all slots open now.
    void OpenLevel();
    // Raises the high-water mark (the closing level still counts), then
    // removes the innermost level. A level must be open.
    void CloseLevel();
    void CloseAllLevels();

    // Declares the name in the innermost level; nothing when none is open.
    void Declare(const zel_char* name);
    // The variable number of the name in the innermost level that holds it,
    // or -1.
    zel_int LookUp(const zel_char* name) const;
    // Forgets the name in the innermost level that holds it.
    void Forget(const zel_char* name);

    // Slots of all open levels, empty ones included.
    zel_int TotalSlots() const;
    zel_int LevelCount() const { return static_cast<zel_int>(OpenLevels); }
    void RaiseHighWater();
    zel_int GetMaxTotal() const { return MaxTotal; }
    // Exchanges the levels' room with another namespace; both start over
    // with no level open.
    void SwapRoom(tZELLocalNamespace& other)
    {
        Levels.swap(other.Levels);
        OpenLevels = other.OpenLevels = 0;
        MaxTotal = other.MaxTotal = 0;
    }
    // Null when no level is open.
    tZELLocalSymbolList* Innermost() { return OpenLevels ? &Levels[OpenLevels - 1] : nullptr; }
    const tZELLocalSymbolList* Innermost() const
    {
        return OpenLevels ? &Levels[OpenLevels - 1] : nullptr;
    }

private:
    // The first OpenLevels are open; closed ones past them keep their room
    // for the next levels opened, as scopes open and close all the time.
    std::vector<tZELLocalSymbolList> Levels;
    size_t OpenLevels = 0;
    zel_int MaxTotal = 0;
};

} // namespace ZEL
