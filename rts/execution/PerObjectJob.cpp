/*
 * Hands out the initialised local states of one area as morsels, each at most once, without locks.
 * Two atomics carry the coordination: a flag in each slot decides who gets the state, and a shared
 * cursor spreads the search for remaining slots over the workers. Picking tries the worker's own
 * slot before moving the cursor, so the flag, not the cursor, is what prevents a state from being
 * handed out twice.
 */
#include "rts/execution/PerObjectJob.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <algorithm>
#include <atomic>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PerObjectJob::PerObjectJob(GlobalStateHeader* header, uint32_t offset)
    : header(header), area(header->currentArea), offset(offset)
// Constructor
{
}
//---------------------------------------------------------------------------
bool PerObjectJob::claim(uint32_t index, void* destination)
// Only the exchange that sees 1 hands the state out
{
    uint8_t* slot = reinterpret_cast<LocalStateHeader*>(area)->slot(index);
    std::atomic_ref<uint8_t> flag(LocalStateHeader::stateFlag(slot));
    // The load comes first so that a slot that was never initialised keeps its flag; a bare
    // exchange would mark it as handed out. If two workers both load Initialized, only one
    // exchange still returns it.
    if (flag.load() != LocalStateHeader::Initialized || flag.exchange(LocalStateHeader::HandedOut) != LocalStateHeader::Initialized) return false;
    uint8_t* morsel = slot + offset;
    // Copies the address, not the state, so the destination needs room for one pointer.
    memcpy(destination, &morsel, sizeof(morsel));
    return true;
}
//---------------------------------------------------------------------------
bool PerObjectJob::isSingleMorsel()
// Counts the states still to hand out, stopping at two
{
    auto* areaHeader = reinterpret_cast<LocalStateHeader*>(area);
    uint32_t found = 0;
    // The flag is tested as well because workers may have claimed their own slots ahead of the
    // cursor.
    for (uint32_t index = next.load(std::memory_order_relaxed); index < header->threadCount && found < 2; ++index)
        if (std::atomic_ref<uint8_t>(LocalStateHeader::stateFlag(areaHeader->slot(index))).load(std::memory_order_relaxed) == LocalStateHeader::Initialized) ++found;
    return found < 2;
}
//---------------------------------------------------------------------------
PickResult PerObjectJob::pickStaticMorsel(uint32_t worker, void* destination)
// The worker's own state first, then the cursor over all slots
{
    if (claim(worker, destination)) return PickResult::Picked;
    while (next.load(std::memory_order_relaxed) < header->threadCount) {
        // Several workers can pass the loop test together: with 4 slots and the cursor at 3, two
        // of them draw 3 and 4, and the second must stop.
        uint32_t index = next.fetch_add(1);
        if (index >= header->threadCount) break;
        if (claim(index, destination)) return PickResult::Picked;
    }
    return PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress PerObjectJob::progress()
// The cursor may run past the slots when several workers stop at once
{
    uint32_t threadCount = header->threadCount;
    uint32_t scanned = std::min(next.load(std::memory_order_relaxed), threadCount);
    if (!threadCount) return {0, static_cast<double>(scanned)};
    // Measures slots scanned, not morsels finished: a cursor at 3 of 4 gives 0.75.
    return {threadCount, static_cast<double>(scanned) / threadCount};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
