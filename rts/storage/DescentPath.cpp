/*
 * Keeps a stack of guards and child positions in one array, which begins as the four inline
 * elements and moves to the heap when push finds it full. data() picks the array by whether
 * heapElements is set, so heapElements and capacity have to change together.
 */
#include "rts/storage/DescentPath.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void DescentPath::reserve(uint32_t elements)
// Moves the elements into heap storage of the requested size
{
    if (elements <= capacity) return;
    auto grown = std::make_unique<Element[]>(elements);
    Element* old = data();
    for (uint32_t index = 0; index < count; ++index) {
        grown[index].guard.copyFrom(old[index].guard);
        grown[index].position = old[index].position;
    }
    // Frees an earlier heap array, so old must not be read from here on.
    heapElements = std::move(grown);
    capacity = elements;
}
//---------------------------------------------------------------------------
void DescentPath::push(const OptimisticGuard& guard, uint32_t position)
// Doubles the storage when full
{
    if (count == capacity) reserve(capacity * 2);
    Element& element = data()[count++];
    element.guard.copyFrom(guard);
    element.position = position;
}
//---------------------------------------------------------------------------
void DescentPath::pop(OptimisticGuard& guard, uint32_t& position)
// Takes the innermost element
{
    // Needs a non-empty path: count is unsigned and would wrap from 0.
    Element& element = data()[--count];
    guard.copyFrom(element.guard);
    position = element.position;
    // The slot stays allocated, and clear() visits only slots below count, so the guard is cleared
    // here.
    element.guard.clear();
}
//---------------------------------------------------------------------------
void DescentPath::clear()
// Returns to the inline room
{
    // Must precede the reset, while data() still reaches heap elements.
    for (uint32_t index = 0; index < count; ++index) data()[index].guard.clear();
    heapElements.reset();
    count = 0;
    capacity = inlineCapacity;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
