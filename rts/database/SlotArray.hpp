#pragma once
//---------------------------------------------------------------------------
#include "infra/util/JSONSerializer.hpp"
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class JSONValue;
//---------------------------------------------------------------------------
/// The parts of SlotArray that do not depend on the object type
namespace slotarray {
/// The callbacks through which readElements fills one slot array
struct ElementReader {
    /// The array
    void* array;
    /// Grows the array to the slot, which stays empty
    void (*prepare)(void* array, uint32_t slot);
    /// Reads the slot's object from its "value" object
    void (*fill)(void* array, uint32_t slot, const JSONSerializer& serializer);
};
/// Raises the internal failure of an access by a number that names no object
[[noreturn]] void raiseEmptySlot(uint32_t slot);
/// Enters the numbers slotCount, ..., slot - 1 into the free list, in this order
void appendSkippedSlots(std::vector<uint32_t>& freeSlots, uint64_t slotCount, uint32_t slot);
/// Reads the elements {"key": slot, "value": object} of a slot array in
/// document order; the keys must ascend strictly and stay below 2^32 - 1
void readElements(void* readContext, const JSONValue& value, const ElementReader& reader);
}
//---------------------------------------------------------------------------
/// The catalog objects of one kind: a growable array of slots, each empty or
/// holding one object, whose number is the object's id. Numbers of empty
/// slots that lie below the slot count wait in a free list, and allocate
/// hands them out (the last entered first) before the array grows. No single
/// slot is ever emptied again; only clear empties the whole array.
///
/// No lock of its own: read under the shared catalog latch, changed under
/// the exclusive one. Each object has a place of its own, which growing
/// leaves where it is: plans and prepared statements keep pointers to the
/// objects beyond the latch, valid until the slot is placed anew (replay)
/// or the array cleared.
///
/// T must be movable; the JSON functions also need a default constructor
/// and a member visitJson(const JSONSerializer&) that reads or writes the
/// object's keys.
template <typename T>
class SlotArray {
    /// Numbers of empty slots available to allocate; each is below the slot count
    std::vector<uint32_t> freeSlots;
    /// The slots; the position is the slot number
    std::vector<std::unique_ptr<T>> slots;

    /// Grows the array to exactly slot + 1 slots, entering the skipped numbers as free
    void growTo(uint32_t slot) {
        slotarray::appendSkippedSlots(freeSlots, slots.size(), slot);
        slots.resize(uint64_t(slot) + 1);
    }

    public:
    /// The number for a new object: the last free number, or a new empty
    /// slot at the end. The slot stays empty until placeAt fills it.
    uint32_t allocate() {
        if (freeSlots.empty()) {
            slots.emplace_back();
            return static_cast<uint32_t>(slots.size() - 1);
        }
        uint32_t slot = freeSlots.back();
        freeSlots.pop_back();
        return slot;
    }
    /// Moves an object into a slot, destroying the one held there; a slot
    /// past the end grows the array and enters the numbers skipped as free.
    /// A number on the free list leaves it, so that no later allocate hands
    /// out the slot of a placed object (replay places objects by number).
    T& placeAt(uint32_t slot, T&& object) {
        if (slot >= slots.size()) growTo(slot);
        auto& cell = slots[slot];
        if (!cell) std::erase(freeSlots, slot);
        cell.reset();
        cell = std::make_unique<T>(std::move(object));
        return *cell;
    }
    /// Empties the whole array
    void clear() {
        freeSlots.clear();
        slots.clear();
    }

    /// The number of slots, empty ones included
    uint32_t getSlotCount() const { return static_cast<uint32_t>(slots.size()); }
    /// The free numbers, the next one to allocate last
    const std::vector<uint32_t>& getFreeSlots() const { return freeSlots; }
    /// The object in a slot, or null when the slot is empty or past the end
    T* find(uint32_t slot) { return slot < slots.size() ? slots[slot].get() : nullptr; }
    /// The object in a slot, or null when the slot is empty or past the end
    const T* find(uint32_t slot) const { return slot < slots.size() ? slots[slot].get() : nullptr; }
    /// The object in a slot; an empty slot is an internal failure
    T& at(uint32_t slot) {
        if (T* object = find(slot)) return *object;
        slotarray::raiseEmptySlot(slot);
    }
    /// The object in a slot; an empty slot is an internal failure
    const T& at(uint32_t slot) const {
        if (const T* object = find(slot)) return *object;
        slotarray::raiseEmptySlot(slot);
    }
    /// Calls f(slot, object) for every occupied slot in ascending order; f must not grow the array
    template <typename F>
    void forEach(F&& f) {
        for (uint32_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot]) f(slot, *slots[slot]);
    }
    /// Calls f(slot, object) for every occupied slot in ascending order
    template <typename F>
    void forEach(F&& f) const {
        for (uint32_t slot = 0; slot < slots.size(); ++slot)
            if (slots[slot]) f(slot, *slots[slot]);
    }

    /// Reads the array from its JSON form (a JSONSerializer read function).
    /// The array is replaced: each element's object is placed at its key,
    /// and the numbers skipped between keys are entered as free.
    static void readJson(void* readContext, const JSONValue& value, void* field) {
        auto& array = *static_cast<SlotArray*>(field);
        array.clear();
        slotarray::ElementReader reader{
            &array,
            [](void* target, uint32_t slot) { static_cast<SlotArray*>(target)->growTo(slot); },
            [](void* target, uint32_t slot, const JSONSerializer& serializer) {
                T object;
                object.visitJson(serializer);
                static_cast<SlotArray*>(target)->slots[slot] = std::make_unique<T>(std::move(object));
            }};
        slotarray::readElements(readContext, value, reader);
    }
    /// Writes the array as its JSON form (a JSONSerializer write function):
    /// one element {"key": slot, "value": object} per occupied slot, ascending
    static void writeJson(JSONWriter& writer, const void* field) {
        JSONWriter::Array elements(writer);
        static_cast<const SlotArray*>(field)->forEach([&](uint32_t slot, const T& object) {
            auto element = elements.beginObject();
            element.writeUnsigned("key", slot);
            auto objectValue = element.beginObject("value");
            // A visit in writing mode only reads the object
            const_cast<T&>(object).visitJson({nullptr, nullptr, &objectValue});
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
