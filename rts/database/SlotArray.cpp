#include "rts/database/SlotArray.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo::slotarray {
//---------------------------------------------------------------------------
static constexpr const char slotArraySource[] = "rts/database/SlotArray";
//---------------------------------------------------------------------------
void raiseEmptySlot(uint32_t slot)
// Raise an internal error naming the slot
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(slotArraySource, "catalog slot {0} holds no object"), slot));
}
//---------------------------------------------------------------------------
void appendSkippedSlots(std::vector<uint32_t>& freeSlots, uint64_t slotCount, uint32_t slot)
// Append the numbers between the slot count and the slot
{
    for (uint64_t skipped = slotCount; skipped < slot; ++skipped) freeSlots.push_back(static_cast<uint32_t>(skipped));
}
//---------------------------------------------------------------------------
void readElements(void* readContext, const JSONValue& value, const ElementReader& reader)
// Read the key of each element, grow the array to it and read the object.
// The writer emits strictly ascending keys; a key at or below an earlier
// one would cut off the objects read before it, and the key 2^32 - 1 would
// give a slot count beyond the ids, so both mark a damaged document.
{
    uint64_t lowestKey = 0;
    for (auto element = value.asArray().getFirstChild(); element; element = element->getNext()) {
        auto& object = element->asObject();
        auto slot = static_cast<uint32_t>(object.getUnsigned("key"));
        if (slot < lowestKey || slot == ~uint32_t(0)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(slotArraySource, "invalid catalog slot number {0}"), slot));
        lowestKey = uint64_t(slot) + 1;
        reader.prepare(reader.array, slot);
        reader.fill(reader.array, slot, {readContext, &object.getObject("value"), nullptr});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
