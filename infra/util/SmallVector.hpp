#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A growable array with an inline buffer of N elements, for short lists
/// and the explicit stacks of tree walks: no heap memory until it holds more
/// than N elements.
/// Grows to the largest of capacity + capacity / 4, capacity + 2 and the
/// requested size; 2^32 elements or more raise std::bad_alloc.
template <typename T, uint32_t N>
class SmallVector {
    /// The elements: the inline buffer or a heap block
    T* elements;
    /// The number of elements
    uint32_t count = 0;
    /// The number of elements that fit
    uint32_t capacity = N;
    /// The inline buffer
    alignas(T) unsigned char inlineBuffer[N * sizeof(T)];

    /// Is the inline buffer in use?
    bool isInline() const { return static_cast<const void*>(elements) == static_cast<const void*>(inlineBuffer); }

    public:
    /// Moves to a heap block of the largest of capacity + capacity / 4,
    /// capacity + 2 and required elements; 2^32 or more raise std::bad_alloc
    /// and leave the vector unchanged
    void grow(uint64_t required) {
        uint64_t newCapacity = uint64_t(capacity) + capacity / 4;
        if (newCapacity < uint64_t(capacity) + 2) newCapacity = uint64_t(capacity) + 2;
        if (newCapacity < required) newCapacity = required;
        if (newCapacity >= (uint64_t(1) << 32)) throw std::bad_alloc();
        T* newElements = static_cast<T*>(std::malloc(newCapacity * sizeof(T)));
        if (!newElements) throw std::bad_alloc();
        for (uint32_t index = 0; index < count; ++index) {
            new (newElements + index) T(std::move(elements[index]));
            elements[index].~T();
        }
        if (!isInline()) std::free(elements);
        elements = newElements;
        capacity = static_cast<uint32_t>(newCapacity);
    }

    /// Constructor; empty
    SmallVector() : elements(reinterpret_cast<T*>(inlineBuffer)) {}
    /// Constructor; copies count values, growing first when they exceed the inline buffer
    SmallVector(const T* values, uint64_t count) : elements(reinterpret_cast<T*>(inlineBuffer)) {
        if (count > N) grow(count);
        for (uint64_t index = 0; index < count; ++index) new (elements + index) T(values[index]);
        this->count = static_cast<uint32_t>(count);
    }
    /// Move constructor; takes over a heap block, or moves the elements of an
    /// inline buffer into the own one. The source is left empty.
    SmallVector(SmallVector&& other) noexcept : elements(reinterpret_cast<T*>(inlineBuffer)) {
        if (other.isInline()) {
            for (uint32_t index = 0; index < other.count; ++index) {
                new (elements + index) T(std::move(other.elements[index]));
                other.elements[index].~T();
            }
        } else {
            elements = other.elements;
            capacity = other.capacity;
            other.elements = reinterpret_cast<T*>(other.inlineBuffer);
            other.capacity = N;
        }
        count = other.count;
        other.count = 0;
    }
    /// Destructor
    ~SmallVector() {
        clear();
        if (!isInline()) std::free(elements);
    }
    /// Move assignment; releases the own elements, then moves as the move constructor does
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            this->~SmallVector();
            new (this) SmallVector(std::move(other));
        }
        return *this;
    }
    SmallVector(const SmallVector&) = delete;
    SmallVector& operator=(const SmallVector&) = delete;

    /// The number of elements
    uint32_t size() const { return count; }
    /// Is it empty?
    bool empty() const { return !count; }
    /// The number of elements that fit without growing
    uint32_t getCapacity() const { return capacity; }
    /// Element access
    T& operator[](uint32_t index) { return elements[index]; }
    /// Element access
    const T& operator[](uint32_t index) const { return elements[index]; }
    /// The last element
    T& back() { return elements[count - 1]; }
    /// The first element
    T* begin() { return elements; }
    /// Behind the last element
    T* end() { return elements + count; }
    /// The first element
    const T* begin() const { return elements; }
    /// Behind the last element
    const T* end() const { return elements + count; }

    /// Make room for at least required elements
    void reserve(uint64_t required) {
        if (required > capacity) grow(required);
    }
    /// Replaces the elements by copies of count values, growing first when they exceed the capacity
    void assign(const T* values, uint64_t count) {
        clear();
        reserve(count);
        for (uint64_t index = 0; index < count; ++index) new (elements + index) T(values[index]);
        this->count = static_cast<uint32_t>(count);
    }
    /// Append an element
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (count == capacity) {
            // The arguments may refer to an element that growing moves
            T element(std::forward<Args>(args)...);
            grow(uint64_t(count) + 1);
            T* result = new (elements + count) T(std::move(element));
            ++count;
            return *result;
        }
        T* result = new (elements + count) T(std::forward<Args>(args)...);
        ++count;
        return *result;
    }
    /// Append an element
    void push_back(const T& value) { emplace_back(value); }
    /// Append an element
    void push_back(T&& value) { emplace_back(std::move(value)); }
    /// Remove the last element
    void pop_back() { elements[--count].~T(); }
    /// Remove every element
    void clear() {
        for (uint32_t index = 0; index < count; ++index) elements[index].~T();
        count = 0;
    }
};
//---------------------------------------------------------------------------
/// A small vector of unsigned 32-bit numbers with an inline buffer of N
template <uint32_t N>
using SmallVectorU32 = SmallVector<uint32_t, N>;
/// A small vector of unsigned 64-bit numbers with an inline buffer of N
template <uint32_t N>
using SmallVectorU64 = SmallVector<uint64_t, N>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
