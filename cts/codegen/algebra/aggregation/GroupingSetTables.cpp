/*
 * Emits the code that manages one hash table per grouping set, held as an array in global state,
 * and a 32-bit counter naming the set being derived. The current table, the current mask and the
 * parent scan each load that counter at run time, so a round has to finish with them before the
 * counter is advanced. The tables must first be initialised by generateInitAll; generatePrepare
 * then empties them and sets the counter to 1, and generateContinue moves it on until it reaches
 * the number of sets. The C++ loops run during code generation, so their bodies are emitted once
 * per set.
 */
#include "cts/codegen/algebra/aggregation/GroupingSetTables.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/tuples/HashTableHolder.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/operator/GroupingSetsOperator.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The capacity of a table whose estimate says nothing useful
constexpr uint64_t defaultCapacity = 1024;
/// The largest initial capacity; tables that need more grow
constexpr uint64_t maxInitialCapacity = uint64_t(1) << 24;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t hashTableInitialCapacity(double estimate)
// NaN fails every comparison and takes the default
{
    // Rewriting this as estimate < 1 would let NaN through to the integer cast, which is undefined
    // for it. An estimate of 0.6 also gives 1024, not 1.
    if (!(estimate >= 1)) return defaultCapacity;
    // Tested before the cast, so infinity and values beyond uint64_t do not reach it. Whatever
    // passes is rounded up to at most the cap: 1200.5 becomes 1201.
    if (estimate >= static_cast<double>(maxInitialCapacity)) return maxInitialCapacity;
    return static_cast<uint64_t>(std::ceil(estimate));
}
//---------------------------------------------------------------------------
GroupingSetTables::GroupingSetTables(CompilationContext& context, const HashTableHolder& holder, IRPtr setOrder, uint32_t counterOffset, uint32_t tableArrayOffset, uint32_t baseTableOffset, uint64_t initialCapacity, uint32_t setCount,
                                     uint8_t unionAdded)
    : context(context), holder(holder), setOrder(setOrder), counterOffset(counterOffset), tableArrayOffset(tableArrayOffset), baseTableOffset(baseTableOffset), initialCapacity(initialCapacity), setCount(setCount), unionAdded(unionAdded)
// Emits nothing
{
}
//---------------------------------------------------------------------------
uint64_t GroupingSetTables::tableArraySize(const HashTableHolder& holder, uint32_t setCount)
// Back to back
{
    return holder.getTableSize() * setCount;
}
//---------------------------------------------------------------------------
IRPtr GroupingSetTables::counter() const
// In global state
{
    return context.statePointer(counterOffset);
}
//---------------------------------------------------------------------------
IRPtr GroupingSetTables::tableArray() const
// In global state
{
    return context.statePointer(tableArrayOffset);
}
//---------------------------------------------------------------------------
IRPtr GroupingSetTables::tableAt(uint32_t index) const
// Table size bytes per set
{
    // The product is narrowed to a signed 32-bit byte offset, so the whole array has to stay below
    // 2 GiB. With a table size of 64 bytes, set 3 starts at byte 192.
    return tableArray().elementAt(static_cast<int32_t>(index * holder.getTableSize()), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
void GroupingSetTables::generateResetCounter() const
// u32 store
{
    counter().store(IRType(IRTypeKind::Int32), IRUInt32(*context.codegen, 0u));
}
//---------------------------------------------------------------------------
void GroupingSetTables::generateCreateAll() const
// Every table emptied, then sized
{
    IRUInt64 capacity(*context.codegen, initialCapacity);
    for (uint32_t index = 0; index < setCount; ++index) {
        // Reinit is for tables that were initialised before and may still hold groups; fresh state
        // memory goes through generateInitAll instead.
        holder.generateReinit(tableAt(index));
        holder.generateCreateTable(tableAt(index), capacity);
    }
}
//---------------------------------------------------------------------------
void GroupingSetTables::generateDestroyAll() const
// Every table
{
    for (uint32_t index = 0; index < setCount; ++index) holder.generateDestroy(tableAt(index));
}
//---------------------------------------------------------------------------
void GroupingSetTables::generateInitAll(IRUInt64 capacity) const
// Every table initialised, then sized
{
    for (uint32_t index = 0; index < setCount; ++index) {
        holder.generateInit(tableAt(index));
        holder.generateCreateTable(tableAt(index), capacity);
    }
}
//---------------------------------------------------------------------------
IRBool GroupingSetTables::generatePrepare() const
// Set 0 is the base table; the roll-up starts with set 1
{
    // This drops whatever the set tables held, so a group that must exist without input can only
    // be added to them after this method.
    generateCreateAll();
    counter().store(IRType(IRTypeKind::Int32), IRUInt32(*context.codegen, 1u));
    return IRBool(*context.codegen, setCount > 1);
}
//---------------------------------------------------------------------------
IRPtr GroupingSetTables::generateCurrentTable() const
// Counter x table size bytes into the array
{
    CodeGen& codegen = *context.codegen;
    // Widened to 64 bits before the multiplication, so the byte offset is not cut to 32 bits.
    IRUInt64 current(IRUInt32(&codegen, counter().load(IRType(IRTypeKind::Int32))));
    return tableArray().elementAtValue(current * holder.getTableSize(), IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
IRUInt64 GroupingSetTables::generateCurrentMask() const
// Word 0 of the current set's record
{
    CodeGen& codegen = *context.codegen;
    IRUInt64 current(IRUInt32(&codegen, counter().load(IRType(IRTypeKind::Int32))));
    // A record is two 64-bit words: set 3 has its mask at word 6 and its parent at word 7. The
    // counter must still be below the number of sets, or the load goes past the records.
    return IRUInt64(&codegen, setOrder.loadAtValue(current * 2ull, IRType(IRTypeKind::Int64)));
}
//---------------------------------------------------------------------------
void GroupingSetTables::generateScanJobInit(IRPtr job) const
// The parent's table, or the base table for parent 0; the morsels carry the mask
{
    CodeGen& codegen = *context.codegen;
    const IRType word(IRTypeKind::Int64);
    IRUInt64 current(IRUInt32(&codegen, counter().load(IRType(IRTypeKind::Int32))));
    IRUInt64 mask(&codegen, setOrder.loadAtValue(current * 2ull, word));
    IRUInt64 parent(&codegen, setOrder.loadAtValue(current * 2ull + 1ull, word));
    IRPtr parentTable = tableArray().elementAtValue(parent * holder.getTableSize(), IRType(IRTypeKind::Int8));
    // Both addresses are computed and one is selected, without a branch. For parent 0 the array
    // address is slot 0, which the roll-up does not fill, hence the switch to the base table.
    IRPtr source(&codegen, (parent != IRUInt64(codegen, 0ull)).select(parentTable.id, context.statePointer(baseTableOffset).id));
    holder.generateScanJobInit(source, job, mask);
}
//---------------------------------------------------------------------------
IRBool GroupingSetTables::generateContinue() const
// Stops at n
{
    CodeGen& codegen = *context.codegen;
    const IRType type(IRTypeKind::Int32);
    IRUInt32 current(&codegen, counter().load(type));
    IRUInt32 next = (current + 1u);
    // The counter stops at the number of sets. With three sets it goes from 1 to 2 (true), then
    // from 2 to 3 (false), and a further call leaves it at 3 (false).
    IRUInt32 stored(&codegen, (current < IRUInt32(codegen, setCount)).select(next.id, current.id));
    counter().store(type, stored);
    return stored < IRUInt32(codegen, setCount);
}
//---------------------------------------------------------------------------
void GroupingSetTables::generateOutputScanJob(IRPtr job) const
// Over the sets from the union-added flag's value on
{
    CodeGen& codegen = *context.codegen;
    // Base table and array are passed separately because set 0 keeps its groups in the former and
    // the later sets keep theirs in the latter.
    emitRuntimeCall(codegen, GroupingSetsOperator::ScanJob::Descriptors::init,
                    {job.id, context.statePointer(baseTableOffset).id, tableArray().id, setOrder.id, IRUInt32(codegen, setCount).id, IRBool(codegen, unionAdded != 0).id});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
