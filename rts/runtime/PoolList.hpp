#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MemoryPool.hpp"
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A growing array of plain entries held in a memory pool, so that the
/// memory limit behind the pool covers it while it grows
template <typename T>
class PoolList {
    static_assert(std::is_trivially_copyable_v<T>);
    /// The pool of the entries
    MemoryPool& pool;
    /// The entries; capacity entries allocated
    T* entries = nullptr;
    /// The number of entries
    uint64_t count = 0;
    /// The number of allocated entries
    uint64_t capacity = 0;

    /// Doubles the entries until needed fit
    void grow(uint64_t needed) {
        uint64_t grown = capacity ? capacity * 2 : 64;
        while (grown < needed) grown *= 2;
        auto* larger = static_cast<T*>(pool.allocate(grown * sizeof(T)));
        if (count) std::memcpy(larger, entries, count * sizeof(T));
        if (entries) pool.deallocate(entries, capacity * sizeof(T));
        entries = larger;
        capacity = grown;
    }

    public:
    /// Constructor
    explicit PoolList(MemoryPool& pool) : pool(pool) {}
    PoolList(const PoolList&) = delete;
    PoolList& operator=(const PoolList&) = delete;
    /// Destructor; returns the entries
    ~PoolList() {
        if (entries) pool.deallocate(entries, capacity * sizeof(T));
    }

    /// Appends an entry
    void push(const T& entry) {
        if (count == capacity) grow(count + 1);
        entries[count++] = entry;
    }
    /// Appends n entries
    void append(const T* data, uint64_t n) {
        if (count + n > capacity) grow(count + n);
        if (n) std::memcpy(entries + count, data, n * sizeof(T));
        count += n;
    }
    /// Appends the bytes of a text to a list of bytes
    void append(std::string_view text)
        requires std::is_same_v<T, char>
    {
        append(text.data(), text.size());
    }
    /// The number of entries
    uint64_t size() const { return count; }
    /// The entries
    const T* data() const { return entries; }
    /// Entry index
    const T& operator[](uint64_t index) const { return entries[index]; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
