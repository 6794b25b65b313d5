#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The condition of a wait: a small callable held by value that tells the
/// waiter to stop waiting when it returns true. It never allocates: the
/// callable is copied into two machine words of inline storage, so it must be
/// trivially copyable (as a rule a lambda capturing a pointer or two). The
/// parking lot calls it under a bucket mutex; it must not block or throw.
class ParkCondition {
    /// Bytes of inline storage
    static constexpr size_t capacity = 2 * sizeof(void*);

    /// The captured callable
    alignas(void*) unsigned char storage[capacity];
    /// Calls the callable in storage; null when empty
    bool (*invoke)(const void* storage);

    /// Calls a callable of type F held in storage
    template <typename F>
    static bool call(const void* storage) {
        return (*std::launder(static_cast<const F*>(storage)))();
    }

    public:
    /// Constructor; an empty condition must not be called
    constexpr ParkCondition() : storage{}, invoke(nullptr) {}
    /// Constructor from a callable returning a truth value
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, ParkCondition> && std::is_invocable_r_v<bool, const std::remove_cvref_t<F>&>)
    ParkCondition(F&& function) : storage{}, invoke(&call<std::remove_cvref_t<F>>) {
        using Function = std::remove_cvref_t<F>;
        static_assert(sizeof(Function) <= capacity, "a park condition captures at most two machine words");
        static_assert(alignof(Function) <= alignof(void*), "a park condition needs at most pointer alignment");
        static_assert(std::is_trivially_copyable_v<Function> && std::is_trivially_destructible_v<Function>, "a park condition must be trivially copyable");
        new (storage) Function(static_cast<F&&>(function));
    }

    /// Evaluates the condition
    bool operator()() const { return invoke(storage); }
    /// Whether a callable is held
    explicit operator bool() const { return invoke != nullptr; }
};
//---------------------------------------------------------------------------
/// The process-wide waiting place: a thread waits on any memory address until
/// the condition it supplies holds, and a thread that changed the state the
/// condition reads wakes the waiters of that address afterwards. Addresses
/// hash into 512 buckets, each with one mutex and the wait nodes of its
/// addresses; a node has its own condition variable, so waking one address
/// never wakes another. Nodes are never freed while the process runs: an
/// idle node moves to its bucket's free list and serves the next address.
class ParkingLot {
    public:
    /// The number of buckets
    static constexpr uint32_t bucketCount = 512;

    /// Waits until the condition holds or, with a timeout in nanoseconds (0
    /// means none), until the deadline has passed on the steady clock. The
    /// caller learns nothing about why the wait ended and checks its state
    /// again.
    static void park(const void* address, const ParkCondition& condition, uint64_t timeoutNanos = 0);
    /// Calls the condition a few times with growing processor pauses in
    /// between (for spinNanos at least, when given), then parks without
    /// timeout; returns when the condition holds
    static void spinThenPark(const void* address, const ParkCondition& condition, uint64_t spinNanos = 0);
    /// Wakes all threads parked on the address, or one of them
    static void unpark(const void* address, bool all);

    /// The bucket that serves an address
    static uint32_t bucketIndex(const void* address);
    /// The number of threads parked on the address now (for diagnostics)
    static uint32_t waiterCount(const void* address);
    /// The number of wait nodes, waiting or free, of the address's bucket
    /// (for diagnostics)
    static uint32_t nodeCount(const void* address);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
