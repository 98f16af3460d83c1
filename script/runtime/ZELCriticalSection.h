// The engine's lock: a critical section that the owning thread may enter
// again, taken through a scoped holder so that a failure leaves it released.

#pragma once

#include <mutex>

namespace ZEL {

class tZELCriticalSection
{
public:
    void Enter() { Mutex.lock(); }
    void Leave() { Mutex.unlock(); }

private:
    std::recursive_mutex Mutex;
};

class tZELCriticalSectionHolder
{
public:
    explicit tZELCriticalSectionHolder(tZELCriticalSection& cs) : Section(cs) { Section.Enter(); }
    ~tZELCriticalSectionHolder() { Section.Leave(); }
    tZELCriticalSectionHolder(const tZELCriticalSectionHolder&) = delete;
    tZELCriticalSectionHolder& operator=(const tZELCriticalSectionHolder&) = delete;

private:
    tZELCriticalSection& Section;
};

} // namespace ZEL
