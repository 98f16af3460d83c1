#include "script/runtime/ZELNativeStack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <exception>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_ASAN_FIBERS 1
#endif
#endif
#if defined(ZEL_ASAN_FIBERS)
#include <sanitizer/common_interface_defs.h>
#endif

namespace ZEL {

namespace {

struct tStack
{
    char* Memory;
    std::size_t Size;
};

// Stacks given back, kept for the next deep recursion; a few at most.
constexpr std::size_t kKeptStacks = 4;
std::vector<tStack> gFreeStacks;

std::size_t PageSize()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// A stack with a guard page at its low end, so that running past it faults.
bool TakeStack(tStack& stack)
{
    if (!gFreeStacks.empty()) {
        stack = gFreeStacks.back();
        gFreeStacks.pop_back();
        return true;
    }
    const std::size_t guard = PageSize();
    const std::size_t size = ZELNativeStackBytes + guard;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return false;
    if (mprotect(memory, guard, PROT_NONE) != 0) {
        munmap(memory, size);
        return false;
    }
    stack = {static_cast<char*>(memory), size};
    return true;
}

void GiveBackStack(const tStack& stack)
{
    if (gFreeStacks.size() < kKeptStacks) {
        try {
            gFreeStacks.push_back(stack);
            return;
        } catch (...) {
        }
    }
    munmap(stack.Memory, stack.Size);
}

struct tCall
{
    void (*Body)(void*);
    void* Data;
    std::exception_ptr Error;
#if defined(ZEL_ASAN_FIBERS)
    const void* CallerBottom = nullptr;
    std::size_t CallerSize = 0;
#endif
};

// makecontext passes int arguments only: the call goes by this variable,
// read once as the stack starts.
tCall* gStarting = nullptr;

void Start()
{
    tCall* call = gStarting;
#if defined(ZEL_ASAN_FIBERS)
    __sanitizer_finish_switch_fiber(nullptr, &call->CallerBottom, &call->CallerSize);
#endif
    try {
        call->Body(call->Data);
    } catch (...) {
        call->Error = std::current_exception();
    }
#if defined(ZEL_ASAN_FIBERS)
    // This stack ends here: nothing of it is kept.
    __sanitizer_start_switch_fiber(nullptr, call->CallerBottom, call->CallerSize);
#endif
    // Returning resumes the caller's context (uc_link).
}

} // namespace

bool ZELRunOnStackOfItsOwn(void (*body)(void*), void* data)
{
    tStack stack{};
    if (!TakeStack(stack)) return false;
    tCall call{body, data, {}};
    ucontext_t caller;
    ucontext_t callee;
    if (getcontext(&callee) != 0) {
        GiveBackStack(stack);
        return false;
    }
    callee.uc_stack.ss_sp = stack.Memory;
    callee.uc_stack.ss_size = stack.Size;
    callee.uc_link = &caller;
    makecontext(&callee, Start, 0);
    gStarting = &call;
#if defined(ZEL_ASAN_FIBERS)
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, stack.Memory, stack.Size);
#endif
    const int switched = swapcontext(&caller, &callee);
#if defined(ZEL_ASAN_FIBERS)
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    GiveBackStack(stack);
    if (switched != 0) return false;
    if (call.Error) std::rethrow_exception(call.Error);
    return true;
}

} // namespace ZEL
