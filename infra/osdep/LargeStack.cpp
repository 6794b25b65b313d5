#include "infra/osdep/LargeStack.hpp"
#include <boost/context/fiber.hpp>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace largestack {
constinit thread_local uintptr_t stackLimit = 0;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Space kept free below the stack limit of a thread's own stack
constexpr uintptr_t threadStackReserve = 131072;
/// Distance of a large stack's limit from its lowest address, measured from
/// the fiber's first frame: 128 KiB and a few bytes
constexpr uintptr_t largeStackReserve = 131152;
//---------------------------------------------------------------------------
/// Large stacks allocated and freed; atomic, any thread counts
std::atomic<uint64_t> allocatedStacks{0}, freedStacks{0};
//---------------------------------------------------------------------------
/// Allocates the memory of large stacks with malloc
struct MallocStackAllocator {
    /// Allocate one stack
    boost::context::stack_context allocate() {
        void* memory = std::malloc(largeStackSize);
        if (!memory) throw std::bad_alloc();
        allocatedStacks.fetch_add(1, std::memory_order_relaxed);
        boost::context::stack_context context;
        context.size = largeStackSize;
        context.sp = static_cast<char*>(memory) + largeStackSize;
        return context;
    }
    /// Free one stack
    void deallocate(boost::context::stack_context& context) noexcept {
        std::free(static_cast<char*>(context.sp) - context.size);
        freedStacks.fetch_add(1, std::memory_order_relaxed);
    }
};
//---------------------------------------------------------------------------
/// One cached large stack with the fiber that runs on it
struct LargeStack {
    /// The stack that was current when this one was entered; null for the root
    LargeStack* outer = nullptr;
    /// The suspended fiber, waiting for its next callable
    boost::context::fiber context;
    /// The callable the fiber runs next
    LargeStackCallable callable{};
    /// The stack used when this one runs low. Declared after context, so it
    /// is destroyed first: inner fibers are unwound before outer ones.
    std::unique_ptr<LargeStack> inner;
};
//---------------------------------------------------------------------------
/// The large-stack state of one thread; its destructor frees the stacks
struct ThreadState {
    /// An exception carried from a large stack back to its caller; released last
    std::exception_ptr pending;
    /// The stack the thread runs on, null on its own stack
    LargeStack* current = nullptr;
    /// The first large stack of the thread
    std::unique_ptr<LargeStack> root;
};
//---------------------------------------------------------------------------
/// Constructed on first use in a thread, destroyed at the thread's exit
thread_local ThreadState threadState;
//---------------------------------------------------------------------------
uint64_t stackResourceLimit()
// The soft RLIMIT_STACK, 0 when unlimited or unknown; read once per process
{
    static const uint64_t limit = [] {
        rlimit value;
        if (getrlimit(RLIMIT_STACK, &value) != 0 || value.rlim_cur == RLIM_INFINITY) return uint64_t(0);
        return static_cast<uint64_t>(value.rlim_cur);
    }();
    return limit;
}
//---------------------------------------------------------------------------
uintptr_t computeStackLimit(uintptr_t frame)
// The stack limit of the calling thread, whose frame is given
{
    uintptr_t limit = 0;
    uint64_t resourceLimit = stackResourceLimit();
    if (resourceLimit && resourceLimit < frame) limit = frame + threadStackReserve - resourceLimit;
    // The stack of a thread created with a smaller size than the resource
    // limit ends above that bound: take the higher one
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* lowest = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &lowest, &size) == 0 && lowest)
            limit = std::max(limit, reinterpret_cast<uintptr_t>(lowest) + threadStackReserve);
        pthread_attr_destroy(&attributes);
    }
    return limit;
}
//---------------------------------------------------------------------------
boost::context::fiber runFiber(LargeStack& stack, boost::context::fiber&& caller)
// The body of a large stack's fiber: runs one callable per resumption
{
    const uintptr_t limit = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - largeStackSize + largeStackReserve;
    while (true) {
        uintptr_t previousLimit = largestack::stackLimit;
        largestack::stackLimit = limit;
        try {
            stack.callable.invoke(stack.callable.data);
        } catch (const boost::context::detail::forced_unwind&) {
            throw;
        } catch (...) {
            threadState.pending = std::current_exception();
        }
        largestack::stackLimit = previousLimit;
        caller = std::move(caller).resume();
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<LargeStack> createLargeStack(LargeStack* outer)
// A new large stack whose fiber waits for its first callable
{
    auto stack = std::make_unique<LargeStack>();
    stack->outer = outer;
    LargeStack* self = stack.get();
    stack->context = boost::context::fiber(std::allocator_arg, MallocStackAllocator(), [self](boost::context::fiber&& caller) { return runFiber(*self, std::move(caller)); });
    return stack;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void initStackLimit()
// Record the calling thread's stack limit unless it has one
{
    if (!largestack::stackLimit) largestack::stackLimit = computeStackLimit(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
}
//---------------------------------------------------------------------------
void callWithLargeStack(const LargeStackCallable& callable)
// Run the callable on a large stack; rethrow what it threw
{
    ThreadState& state = threadState;
    initStackLimit();
    LargeStack* outer = state.current;
    std::unique_ptr<LargeStack>& slot = outer ? outer->inner : state.root;
    if (!slot) slot = createLargeStack(outer);
    LargeStack* stack = slot.get();

    state.current = stack;
    stack->callable = callable;
    stack->context = std::move(stack->context).resume();
    state.current = stack->outer;

    if (state.pending) std::rethrow_exception(std::exchange(state.pending, nullptr));
}
//---------------------------------------------------------------------------
uint64_t getThreadStackSize()
// Read once per process: the default does not change while the system runs
{
    static const uint64_t size = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_default_np(&attributes) != 0) return uint64_t(0);
        size_t stackSize = 0;
        if (pthread_attr_getstacksize(&attributes, &stackSize) != 0) stackSize = 0;
        pthread_attr_destroy(&attributes);
        return static_cast<uint64_t>(stackSize);
    }();
    return size;
}
//---------------------------------------------------------------------------
LargeStackStatistics getLargeStackStatistics()
// Large stacks allocated and freed so far
{
    return {allocatedStacks.load(std::memory_order_relaxed), freedStacks.load(std::memory_order_relaxed)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
