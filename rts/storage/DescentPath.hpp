#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/PageGuard.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The inner nodes that a B-tree descent passed, innermost last, each with
/// the child position it took. Kept between operations (per thread and
/// partition) so that the next descent for a nearby key resumes low in the
/// tree; its guards hold no latch and are used only after validation.
class DescentPath {
    public:
    /// One remembered inner node
    struct Element {
        /// The optimistic guard on the node
        OptimisticGuard guard;
        /// The child position the descent took in it
        uint32_t position = 0;
    };
    /// The elements held without a heap allocation
    static constexpr uint32_t inlineCapacity = 4;

    private:
    /// The inline storage
    Element inlineElements[inlineCapacity];
    /// The heap storage once the path outgrew the inline room
    std::unique_ptr<Element[]> heapElements;
    /// The number of elements
    uint32_t count = 0;
    /// The capacity of the current storage
    uint32_t capacity = inlineCapacity;

    /// The current storage
    Element* data() { return heapElements ? heapElements.get() : inlineElements; }
    /// The current storage
    const Element* data() const { return heapElements ? heapElements.get() : inlineElements; }

    public:
    /// Constructor
    DescentPath() = default;
    /// Not copyable
    DescentPath(const DescentPath&) = delete;
    /// Not copyable
    DescentPath& operator=(const DescentPath&) = delete;

    /// Whether the path is empty
    bool isEmpty() const { return !count; }
    /// The number of elements
    uint32_t size() const { return count; }
    /// The innermost element
    Element& back() { return data()[count - 1]; }
    /// An element, 0 outermost
    Element& operator[](uint32_t index) { return data()[index]; }
    /// An element, 0 outermost
    const Element& operator[](uint32_t index) const { return data()[index]; }
    /// Makes room for the given number of elements
    void reserve(uint32_t elements);
    /// Appends a node, growing the storage when full
    void push(const OptimisticGuard& guard, uint32_t position);
    /// Removes the innermost element into the given guard and position
    void pop(OptimisticGuard& guard, uint32_t& position);
    /// Drops every element; heap storage is given back and the inline room used again
    void clear();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
