#include "rts/storage/PartitionSlots.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PartitionSlotAllocator::Slot PartitionSlotAllocator::take()
// The most recently returned slot, else a fresh one; always a new instance
{
    std::lock_guard lock(mutex);
    Slot result{0, ++instance};
    if (!freeSlots.empty()) {
        result.slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        result.slot = nextSlot++;
    }
    return result;
}
//---------------------------------------------------------------------------
void PartitionSlotAllocator::giveBack(uint32_t slot)
// The top of the range shrinks; lower slots wait on the free list
{
    std::lock_guard lock(mutex);
    if (slot + 1 == nextSlot)
        nextSlot = slot;
    else
        freeSlots.push_back(slot);
}
//---------------------------------------------------------------------------
PartitionSlotAllocator::State PartitionSlotAllocator::inspect()
// Under the mutex
{
    std::lock_guard lock(mutex);
    return {nextSlot, freeSlots, instance};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
