/*
 * Numbers the local variables of nested scopes, recounting slots on demand instead of keeping a
 * running total. Searches go from the innermost level outwards, so an inner name hides an outer
 * one. Declaring leaves the high-water mark alone; it rises when a level closes or RaiseHighWater
 * is called.
 */
#include "script/compiler/ZELLocalNamespace.h"

#include <string_view>

namespace ZEL {

// ----- one level -------------------------------------------------------------------

void tZELLocalSymbolList::Declare(const zel_char* name)
{
    if (IndexOf(name) != -1) return;
    // With slots a, empty, c, declaring d gives it index 1 and c stays at 2.
    for (std::optional<tZELLocalSymbol>& slot : Slots) {
        if (!slot) {
            slot.emplace(name);
            return;
        }
    }
    Slots.emplace_back(std::in_place, name);
}

zel_int tZELLocalSymbolList::IndexOf(const zel_char* name) const
{
    const std::u16string_view wanted(name);
    for (size_t i = 0; i < Slots.size(); ++i) {
        if (Slots[i] && Slots[i]->GetName() == wanted) return static_cast<zel_int>(i);
    }
    return -1;
}

void tZELLocalSymbolList::Forget(const zel_char* name)
{
    const zel_int index = IndexOf(name);
    // Erasing the element instead would shift later names to other numbers.
    if (index != -1) Slots[static_cast<size_t>(index)].reset();
}

// ----- the stack of levels ---------------------------------------------------------

void tZELLocalNamespace::OpenLevel()
{
    // Taken before OpenLevels grows, so stale names in a reused level are not counted.
    const zel_int first = TotalSlots();
    if (OpenLevels < Levels.size()) {
        Levels[OpenLevels].Reset(first);
    } else {
        Levels.emplace_back(first);
    }
    ++OpenLevels;
}

void tZELLocalNamespace::CloseLevel()
{
    RaiseHighWater();
    if (OpenLevels) --OpenLevels;
}

void tZELLocalNamespace::CloseAllLevels()
{
    while (OpenLevels)
        CloseLevel();
}

void tZELLocalNamespace::Declare(const zel_char* name)
{
    if (tZELLocalSymbolList* level = Innermost()) level->Declare(name);
}

zel_int tZELLocalNamespace::LookUp(const zel_char* name) const
{
    for (size_t i = OpenLevels; i-- > 0;) {
        const zel_int index = Levels[i].IndexOf(name);
        // With a and b outside and x inside, x is 2 + 0 = 2.
        if (index != -1) return Levels[i].GetFirstNumber() + index;
    }
    return -1;
}

void tZELLocalNamespace::Forget(const zel_char* name)
{
    for (size_t i = OpenLevels; i-- > 0;) {
        if (Levels[i].IndexOf(name) != -1) {
            Levels[i].Forget(name);
            // An outer variable of the same name survives and LookUp finds it again.
            return;
        }
    }
}

zel_int tZELLocalNamespace::TotalSlots() const
{
    zel_int total = 0;
    for (size_t i = 0; i < OpenLevels; ++i)
        total += Levels[i].GetCount();
    return total;
}

void tZELLocalNamespace::RaiseHighWater()
{
    const zel_int total = TotalSlots();
    if (total > MaxTotal) MaxTotal = total;
}

} // namespace ZEL
