// tZELScopeGuard and tZELTemporaryChange: work undone when a scope ends,
// however it ends (normally or by an exception), in place of local structs
// with hand-written destructors and of catch (...) { undo; throw; } blocks.
//
//   const tZELScopeGuard restore([&] { engine.SetConsoleOutput(console); });
//   const tZELTemporaryChange busy(Busy, true);   // Busy is false again after
//
// What a guard runs must not raise: it may run while an exception unwinds.

#pragma once

#include <utility>

namespace ZEL {

template <typename F>
class tZELScopeGuard
{
public:
    explicit tZELScopeGuard(F undo) : Undo(std::move(undo)) {}
    ~tZELScopeGuard()
    {
        if (Armed) Undo();
    }
    tZELScopeGuard(const tZELScopeGuard&) = delete;
    tZELScopeGuard& operator=(const tZELScopeGuard&) = delete;

    // The work went well and keeps its effect: nothing is undone.
    void Disarm() { Armed = false; }

private:
    F Undo;
    bool Armed = true;
};

template <typename F>
tZELScopeGuard(F) -> tZELScopeGuard<F>;

// Gives a variable a value for the length of a scope, then the one it had.
template <typename T>
class tZELTemporaryChange
{
public:
    tZELTemporaryChange(T& variable, T value)
        : Variable(variable), Old(std::exchange(variable, std::move(value)))
    {}
    ~tZELTemporaryChange() { Variable = std::move(Old); }
    tZELTemporaryChange(const tZELTemporaryChange&) = delete;
    tZELTemporaryChange& operator=(const tZELTemporaryChange&) = delete;

    const T& GetOldValue() const { return Old; }

private:
    T& Variable;
    T Old;
};

} // namespace ZEL
