/*
 * Hands out the row numbers of a table as ranges to several workers, which share one atomic
 * position. A pick claims [current, end) by moving that position and reports NothingLeft once it
 * has reached the row count; the rows themselves are not touched here.
 */
#include "rts/operator/InlineTableOperator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/operator/MorselRule.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void InlineTableOperator::Job::init(uint8_t* job, uint32_t rowCount, uint32_t morselSize)
// Starts at row 0
{
    new (job) Job(rowCount, morselSize);
}
//---------------------------------------------------------------------------
bool InlineTableOperator::Job::isSingleMorsel()
// The rows left fit into one morsel
{
    return rowCount - position.load(std::memory_order_relaxed) <= morselSize;
}
//---------------------------------------------------------------------------
PickResult InlineTableOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Claims by compare-and-swap; the computation is repeated with the position seen on failure
{
    // Relaxed order is enough, as the position divides up row numbers and publishes no other data.
    uint32_t current = position.load(std::memory_order_relaxed);
    while (true) {
        uint32_t remaining = rowCount - current;
        if (!remaining) return PickResult::NothingLeft;
        // With 15 rows and morsel size 10, the first claim takes 7 rows and the second the
        // remaining 8.
        auto end = current + static_cast<uint32_t>(morselTake(remaining, morselSize));
        // A failed exchange loads the present position into current, so the next round measures
        // the remaining rows anew.
        if (position.compare_exchange_weak(current, end, std::memory_order_relaxed)) {
            *static_cast<Morsel*>(destination) = {current, end};
            return PickResult::Picked;
        }
    }
}
//---------------------------------------------------------------------------
JobProgress InlineTableOperator::Job::progress()
// No rows count as one
{
    // Keeps the division defined for an empty table, which reports fraction 0. With 25 rows and
    // position 10 the fraction is 0.4.
    uint32_t rows = rowCount ? rowCount : 1;
    return {rowCount, static_cast<double>(position.load(std::memory_order_relaxed)) / rows};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor InlineTableOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &InlineTableOperator::Job::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
