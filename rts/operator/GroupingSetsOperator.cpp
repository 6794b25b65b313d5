/*
 * Owns a zero-filled lock area from the current transaction's memory pool and hands out the
 * directories of the grouping sets' chaining hash tables as morsels. The area is a pointer and
 * size pair that init empties, allocateLockStorage fills and freeLockStorage gives back, so init
 * has to run first. The scan job walks the sets in ascending order. Its workers share one run of
 * directory words, and the atomic word that holds the set index is also the lock on that run. The
 * job only borrows the tables and set records, which must outlive it.
 */
#include "rts/operator/GroupingSetsOperator.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/PositionWord.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void GroupingSetsOperator::init(uint8_t* op)
// No lock area
{
    // Default initialisation leaves both fields indeterminate; without the two stores below,
    // freeLockStorage would test a garbage pointer.
    auto* self = new (op) GroupingSetsOperator;
    self->lockArea = nullptr;
    self->lockAreaSize = 0;
}
//---------------------------------------------------------------------------
void GroupingSetsOperator::freeLockStorage(GroupingSetsOperator* op)
// With the usable size the pool reported
{
    if (op->lockArea) currentTransaction()->memoryPool.deallocate(op->lockArea, op->lockAreaSize);
    // Resetting both fields turns a second call into a no-op, so destroy may follow an explicit
    // free.
    op->lockArea = nullptr;
    op->lockAreaSize = 0;
}
//---------------------------------------------------------------------------
void GroupingSetsOperator::destroy(uint8_t* op)
// The lock area if any
{
    freeLockStorage(reinterpret_cast<GroupingSetsOperator*>(op));
}
//---------------------------------------------------------------------------
void GroupingSetsOperator::allocateLockStorage(GroupingSetsOperator* op, uint32_t log2)
// The exponent is taken modulo 32
{
    // The old contents are not carried over. The fields are already null if allocate throws, so
    // destroy does not free the old area twice.
    freeLockStorage(op);
    uint64_t usable = 0;
    // The mask keeps the shift below 32: log2 = 12 gives 4096 bytes, log2 = 33 gives 33 & 31 = 1
    // and so 2 bytes.
    op->lockArea = static_cast<uint8_t*>(currentTransaction()->memoryPool.allocate(uint64_t(1) << (log2 & 31), MemoryPool::ZeroFill, &usable));
    op->lockAreaSize = usable;
}
//---------------------------------------------------------------------------
uint8_t* GroupingSetsOperator::getLockStorage(GroupingSetsOperator* op)
// The area
{
    return op->lockArea;
}
//---------------------------------------------------------------------------
void GroupingSetsOperator::ScanJob::init(uint8_t* job, uint8_t* table0, uint8_t* tables, uint8_t* setInfos, uint32_t setCount, bool firstSet)
// In job storage
{
    // firstSet becomes the start value of the word: false scans from set 0, true skips table0 and
    // begins at set 1.
    new (job) ScanJob(reinterpret_cast<ChainingHashTable*>(table0), reinterpret_cast<ChainingHashTable*>(tables), reinterpret_cast<SetInfo*>(setInfos), setCount, firstSet);
}
//---------------------------------------------------------------------------
ChainingHashTable& GroupingSetsOperator::ScanJob::tableOf(uint32_t index)
// Set 0 has its own table
{
    return index ? tables[index] : *table0;
}
//---------------------------------------------------------------------------
bool GroupingSetsOperator::ScanJob::isSingleMorsel()
// Over all sets
{
    uint32_t withSlots = 0;
    uint64_t largest = 0;
    for (uint32_t index = 0; index < setCount; ++index) {
        uint64_t capacity = tableOf(index).capacity;
        if (!capacity) continue;
        ++withSlots;
        largest = std::max(largest, capacity);
    }
    // Morsels never span two sets, so two tables of 10 slots each already need two morsels.
    return withSlots <= 1 && largest <= ChainingHashTable::ScanJob::morselWords;
}
//---------------------------------------------------------------------------
PickResult GroupingSetsOperator::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Holding the position word; a new set's directory replaces the run when its end differs
{
    uint32_t set = PositionWord<uint32_t>::acquire(word);
    for (; set < setCount; ++set) {
        ChainingHashTable& table = tableOf(set);
        auto* rangeBegin = reinterpret_cast<uint64_t*>(ChainingHashTable::getBegin(&table));
        auto* rangeEnd = reinterpret_cast<uint64_t*>(ChainingHashTable::getEnd(&table));
        // The end pointer identifies the run: if it is unchanged, an earlier pick began this
        // directory and position must be kept, or words would be handed out twice.
        if (rangeEnd != end) {
            position = rangeBegin;
            end = rangeEnd;
        }
        if (position < end) {
            // With 1024 words per morsel, a directory of 2500 words yields runs of 1024, 1024 and
            // 452.
            uint64_t* to = position + std::min<uint64_t>(ChainingHashTable::ScanJob::morselWords, static_cast<uint64_t>(end - position));
            *static_cast<ChainingHashTable::ScanMorsel*>(destination) = {position, to, setInfos[set].context};
            position = to;
            // The set stays the same even if its run is now used up; the next pick then finds
            // position equal to end and moves on. position and end are plain fields, so they must
            // be written before this release.
            PositionWord<uint32_t>::release(word, set);
            return PickResult::Picked;
        }
    }
    // Storing setCount lets later picks skip the loop at once.
    PositionWord<uint32_t>::release(word, setCount);
    return PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress GroupingSetsOperator::ScanJob::progress()
// The set index, read under the word's protocol
{
    uint32_t set = PositionWord<uint32_t>::read(word);
    if (!setCount) return {0, 1.0};
    // Moves only from set to set: set 2 of 4 reports 0.5 however much of its directory is done.
    return {setCount, static_cast<double>(std::min(set, setCount)) / setCount};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor GroupingSetsOperator::Descriptors::allocateLockStorage = RuntimeFunctionDescriptor::describe("allocateLockStorage", &GroupingSetsOperator::allocateLockStorage, 0);
const RuntimeFunctionDescriptor GroupingSetsOperator::Descriptors::freeLockStorage = RuntimeFunctionDescriptor::describe("freeLockStorage", &GroupingSetsOperator::freeLockStorage, 0);
const RuntimeFunctionDescriptor GroupingSetsOperator::Descriptors::getLockStorage = RuntimeFunctionDescriptor::describe("getLockStorage", &GroupingSetsOperator::getLockStorage, 0);
const RuntimeFunctionDescriptor GroupingSetsOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &GroupingSetsOperator::init, 0);
const RuntimeFunctionDescriptor GroupingSetsOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &GroupingSetsOperator::destroy, 0);
const RuntimeFunctionDescriptor GroupingSetsOperator::ScanJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &GroupingSetsOperator::ScanJob::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
