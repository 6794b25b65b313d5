#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The accesses to page bytes that optimistic readers may read while the
/// holder of the page's exclusive latch changes them (or while the page is
/// freed and reused). The page latch works as a seqlock: such a reader
/// validates the page version after its reads and discards what it read when
/// the version changed (OptimisticGuard), so a torn read is never used. Both
/// the writers and the optimistic readers of such bytes go through these
/// functions.
///
/// In a ThreadSanitizer build every access is a relaxed atomic one, so that
/// the detector sees the protocol rather than a race; relaxed suffices, the
/// latch's version word orders the accesses. Otherwise the functions are the
/// plain copies they always were: the same machine code, vectorised where
/// the compiler can, with no fence or locked instruction on any path.
class PageMemory {
    /// Copies length bytes with relaxed atomic accesses, by words where both
    /// sides are aligned; backwards when the destination lies behind the
    /// source (an overlapping move)
    static void copyAtomically(void* destination, const void* source, size_t length);

    public:
#if defined(__SANITIZE_THREAD__)
    /// Are the accesses atomic (a ThreadSanitizer build)?
    static constexpr bool atomicAccesses = true;
#else
    /// Are the accesses atomic (a ThreadSanitizer build)?
    static constexpr bool atomicAccesses = false;
#endif

    /// Reads a value at any alignment
    template <typename T>
    static T load(const void* address) {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        copy(&value, address, sizeof(T));
        return value;
    }
    /// Writes a value at any alignment
    template <typename T>
    static void store(void* address, T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        copy(address, &value, sizeof(T));
    }
    /// Copies bytes between ranges that do not overlap
    static void copy(void* destination, const void* source, size_t length) {
        if constexpr (atomicAccesses)
            copyAtomically(destination, source, length);
        else
            memcpy(destination, source, length);
    }
    /// Copies bytes between ranges that may overlap
    static void move(void* destination, const void* source, size_t length) {
        if constexpr (atomicAccesses)
            copyAtomically(destination, source, length);
        else
            memmove(destination, source, length);
    }
    /// Sets bytes to a value
    static void fill(void* destination, uint8_t value, size_t length);
};
//---------------------------------------------------------------------------
/// A field of a page header that optimistic readers read: it holds a T and
/// reads and writes it through PageMemory. Trivially copyable and of the
/// size and alignment of T, so header layouts stay as they are.
template <typename T>
class PageField {
    /// The value
    T value;

    public:
    /// Constructor; uninitialised, as a T
    PageField() = default;
    /// Constructor
    constexpr explicit PageField(T value) : value(value) {}

    /// The value
    operator T() const { return PageMemory::load<T>(&value); }
    /// Stores a value
    PageField& operator=(T newValue) {
        PageMemory::store<T>(&value, newValue);
        return *this;
    }
    /// Adds to the value
    PageField& operator+=(T delta) { return *this = static_cast<T>(T(*this) + delta); }
    /// Subtracts from the value
    PageField& operator-=(T delta) { return *this = static_cast<T>(T(*this) - delta); }
    /// Increments the value
    PageField& operator++() { return *this += T(1); }
    /// Decrements the value
    PageField& operator--() { return *this -= T(1); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
