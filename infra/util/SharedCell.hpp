#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A shared pointer that threads copy and replace at once. The holders of
/// its spin lock only copy or swap the pointer; the lock is taken with
/// acquire and released with release after a copy too, so that a copy is
/// ordered before a later replacement. (GCC 12's std::atomic<std::shared_ptr>
/// releases its internal lock after a load with relaxed order, which races
/// with the store that follows.)
template <typename T>
class SharedCell {
    /// Held while the pointer is copied or swapped
    mutable std::atomic_flag locked;
    /// The pointer
    std::shared_ptr<T> value;

    /// Spins; the holders are brief
    void lock() const
    {
        while (locked.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    /// Releases what the holder read and wrote
    void unlock() const { locked.clear(std::memory_order_release); }

    public:
    /// Constructor; null
    SharedCell() = default;
    /// Constructor
    explicit SharedCell(std::shared_ptr<T> initial) : value(std::move(initial)) {}
    SharedCell(const SharedCell&) = delete;
    SharedCell& operator=(const SharedCell&) = delete;

    /// A copy of the pointer
    std::shared_ptr<T> load() const
    {
        lock();
        std::shared_ptr<T> copy = value;
        unlock();
        return copy;
    }
    /// Replaces the pointer and returns the one before
    std::shared_ptr<T> exchange(std::shared_ptr<T> fresh)
    {
        lock();
        value.swap(fresh);
        unlock();
        return fresh;
    }
    /// Replaces the pointer; the one before is released after the unlock
    void store(std::shared_ptr<T> fresh) { exchange(std::move(fresh)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
