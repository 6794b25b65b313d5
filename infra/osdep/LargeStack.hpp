#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Size of one large stack
inline constexpr uint64_t largeStackSize = 8388608;
//---------------------------------------------------------------------------
namespace largestack {
/// Address below which a recursive function must switch stacks; 0 until the
/// thread's limit is initialised. Per thread.
extern constinit thread_local uintptr_t stackLimit;
}
//---------------------------------------------------------------------------
/// Records the calling thread's stack limit unless it already has one. Every
/// thread the system starts calls it first.
void initStackLimit();
/// The calling thread's current stack limit (0 when not initialised)
inline uintptr_t getStackLimit() { return largestack::stackLimit; }
/// Is the calling function's frame below the stack limit? A recursive
/// function asks on entry and continues through callWithLargeStack if so.
[[gnu::always_inline]] inline bool isStackLow() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < largestack::stackLimit;
}
//---------------------------------------------------------------------------
/// A type-erased call: invoke receives data, which holds the arguments and
/// the result slot and stays with the caller
struct LargeStackCallable {
    /// The call
    void (*invoke)(void* data);
    /// Arguments and result slot
    void* data;
};
//---------------------------------------------------------------------------
/// Runs the call on a large stack of the calling thread and rethrows on the
/// caller's stack what it threw. Large stacks are cached per thread and nest.
void callWithLargeStack(const LargeStackCallable& callable);
/// The stack size of the threads the process starts: the system's default
/// for new threads, which follows RLIMIT_STACK at start-up (2 MiB when that
/// is unlimited); 0 when unknown
uint64_t getThreadStackSize();
/// Large stacks allocated and freed so far in the process
struct LargeStackStatistics {
    /// Stacks allocated
    uint64_t allocated;
    /// Stacks freed
    uint64_t freed;
};
/// The process's large-stack statistics
LargeStackStatistics getLargeStackStatistics();
//---------------------------------------------------------------------------
/// Runs function() on a large stack and returns its result
template <typename Function>
    requires std::is_invocable_v<Function&>
decltype(auto) callWithLargeStack(Function&& function) {
    using Result = std::invoke_result_t<Function&>;
    using Target = std::remove_reference_t<Function>;
    if constexpr (std::is_void_v<Result>) {
        struct Frame {
            Target* function;
        } frame{&function};
        callWithLargeStack(LargeStackCallable{[](void* data) { (*static_cast<Frame*>(data)->function)(); }, &frame});
    } else if constexpr (std::is_reference_v<Result>) {
        struct Frame {
            Target* function;
            std::remove_reference_t<Result>* result;
        } frame{&function, nullptr};
        callWithLargeStack(LargeStackCallable{[](void* data) {
                                                  auto& f = *static_cast<Frame*>(data);
                                                  f.result = &(*f.function)();
                                              },
                                              &frame});
        return static_cast<Result>(*frame.result);
    } else {
        struct Frame {
            Target* function;
            std::optional<Result> result;
        } frame{&function, std::nullopt};
        callWithLargeStack(LargeStackCallable{[](void* data) {
                                                  auto& f = *static_cast<Frame*>(data);
                                                  f.result.emplace((*f.function)());
                                              },
                                              &frame});
        return Result(std::move(*frame.result));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
