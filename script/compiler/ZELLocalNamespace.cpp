#include "script/compiler/ZELLocalNamespace.h"

#include <string_view>

namespace ZEL {

// ----- one level -------------------------------------------------------------------

void tZELLocalSymbolList::Declare(const zel_char* name)
{
    if (IndexOf(name) != -1) return;
    auto symbol = std::make_unique<tZELLocalSymbol>(name);
    for (std::unique_ptr<tZELLocalSymbol>& slot : Slots) {
        if (!slot) {
            slot = std::move(symbol);
            return;
        }
    }
    Slots.push_back(std::move(symbol));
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
    if (index != -1) Slots[static_cast<size_t>(index)].reset();
}

// ----- the stack of levels ---------------------------------------------------------

void tZELLocalNamespace::OpenLevel()
{
    Levels.push_back(std::make_unique<tZELLocalSymbolList>(TotalSlots()));
}

void tZELLocalNamespace::CloseLevel()
{
    RaiseHighWater();
    Levels.pop_back();
}

void tZELLocalNamespace::CloseAllLevels()
{
    while (!Levels.empty())
        CloseLevel();
}

void tZELLocalNamespace::Declare(const zel_char* name)
{
    if (tZELLocalSymbolList* level = Innermost()) level->Declare(name);
}

zel_int tZELLocalNamespace::LookUp(const zel_char* name) const
{
    for (auto level = Levels.rbegin(); level != Levels.rend(); ++level) {
        const zel_int index = (*level)->IndexOf(name);
        if (index != -1) return (*level)->GetFirstNumber() + index;
    }
    return -1;
}

void tZELLocalNamespace::Forget(const zel_char* name)
{
    for (auto level = Levels.rbegin(); level != Levels.rend(); ++level) {
        if ((*level)->IndexOf(name) != -1) {
            (*level)->Forget(name);
            return;
        }
    }
}

zel_int tZELLocalNamespace::TotalSlots() const
{
    zel_int total = 0;
    for (const std::unique_ptr<tZELLocalSymbolList>& level : Levels)
        total += level->GetCount();
    return total;
}

void tZELLocalNamespace::RaiseHighWater()
{
    const zel_int total = TotalSlots();
    if (total > MaxTotal) MaxTotal = total;
}

} // namespace ZEL
