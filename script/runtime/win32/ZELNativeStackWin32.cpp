#include "script/runtime/ZELNativeStack.h"

#include <windows.h>

#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace ZEL {

namespace {

// A fiber that runs one body after the other: it is made once and kept for
// the next deep recursion, since making one reserves its whole stack.
struct tFiber
{
    void* Handle = nullptr;
    void* Caller = nullptr;
    void (*Body)(void*) = nullptr;
    void* Data = nullptr;
    std::exception_ptr Error;
};

constexpr std::size_t kKeptFibers = 4;
std::vector<tFiber*> gFreeFibers;

void WINAPI FiberMain(void* parameter)
{
    tFiber* fiber = static_cast<tFiber*>(parameter);
    for (;;) {
        try {
            fiber->Body(fiber->Data);
        } catch (...) {
            fiber->Error = std::current_exception();
        }
        SwitchToFiber(fiber->Caller);
    }
}

tFiber* TakeFiber()
{
    if (!gFreeFibers.empty()) {
        tFiber* fiber = gFreeFibers.back();
        gFreeFibers.pop_back();
        return fiber;
    }
    tFiber* fiber = new (std::nothrow) tFiber;
    if (!fiber) return nullptr;
    fiber->Handle = CreateFiberEx(64 * 1024, ZELNativeStackBytes, 0, FiberMain, fiber);
    if (!fiber->Handle) {
        delete fiber;
        return nullptr;
    }
    return fiber;
}

void GiveBackFiber(tFiber* fiber)
{
    if (gFreeFibers.size() < kKeptFibers) {
        try {
            gFreeFibers.push_back(fiber);
            return;
        } catch (...) {
        }
    }
    DeleteFiber(fiber->Handle);
    delete fiber;
}

} // namespace

bool ZELRunOnStackOfItsOwn(void (*body)(void*), void* data)
{
    // The thread becomes a fiber for the call, and a thread again after it
    // when it was none before.
    const bool wasFiber = IsThreadAFiber() != FALSE;
    // GCC 12 takes the header's read of the thread block at offset 0 for an
    // access past an empty array.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    void* self = wasFiber ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
#pragma GCC diagnostic pop
    if (!self) return false;
    tFiber* fiber = TakeFiber();
    if (!fiber) {
        if (!wasFiber) ConvertFiberToThread();
        return false;
    }
    fiber->Caller = self;
    fiber->Body = body;
    fiber->Data = data;
    fiber->Error = nullptr;
    SwitchToFiber(fiber->Handle);
    const std::exception_ptr error = std::exchange(fiber->Error, nullptr);
    GiveBackFiber(fiber);
    if (!wasFiber) ConvertFiberToThread();
    if (error) std::rethrow_exception(error);
    return true;
}

} // namespace ZEL
