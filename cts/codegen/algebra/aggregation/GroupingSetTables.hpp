#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class HashTableHolder;
//---------------------------------------------------------------------------
/// The tables of a grouping-sets translator: one serial chaining table per
/// grouping set, n tables of the logic's table size back to back in global
/// state, the base table (set 0) apart, and the u32 counter of the current
/// set. The counter lives in the plan's global state, so a prepared plan
/// and concurrent runs of one plan never share it. A view over offsets:
/// every operation emits into the current step function.
class GroupingSetTables {
    /// The compilation context
    CompilationContext& context;
    /// The holder of the tables (grouping-sets set-up)
    const HashTableHolder& holder;
    /// The set order: {u64 mask, u64 parent} per set, in constant data
    IRPtr setOrder;
    /// Global-state offset of the u32 counter of the current set
    uint32_t counterOffset;
    /// Global-state offset of the per-set tables
    uint32_t tableArrayOffset;
    /// Global-state offset of the base table
    uint32_t baseTableOffset;
    /// The capacity tables are created with
    uint64_t initialCapacity;
    /// The number of sets
    uint32_t setCount;
    /// Handed to the output scan job: the sets from this index on are produced
    uint8_t unionAdded;

    /// The counter's address
    IRPtr counter() const;
    /// The per-set table array
    IRPtr tableArray() const;

    public:
    /// Constructor; stores the fields, emits nothing. initialCapacity is a
    /// sane capacity (see hashTableInitialCapacity).
    GroupingSetTables(CompilationContext& context, const HashTableHolder& holder, IRPtr setOrder, uint32_t counterOffset, uint32_t tableArrayOffset, uint32_t baseTableOffset, uint64_t initialCapacity, uint32_t setCount, uint8_t unionAdded);

    /// The bytes the per-set table array needs in global state
    static uint64_t tableArraySize(const HashTableHolder& holder, uint32_t setCount);

    /// Emits counter := 0
    void generateResetCounter() const;
    /// Emits reinit, then create with the initial capacity, of every set's table
    void generateCreateAll() const;
    /// Emits the release of every set's table
    void generateDestroyAll() const;
    /// Emits init, then create with capacity, of every set's table
    void generateInitAll(IRUInt64 capacity) const;
    /// Emits create all and counter := 1; the result is the constant (n > 1)
    IRBool generatePrepare() const;
    /// The table of the current set
    IRPtr generateCurrentTable() const;
    /// The table of set index (1 to n - 1)
    IRPtr tableAt(uint32_t index) const;
    /// The key mask of the current set
    IRUInt64 generateCurrentMask() const;
    /// Emits a scan job over the current set's parent table (the base table
    /// for parent 0) whose morsels carry the current set's mask
    void generateScanJobInit(IRPtr job) const;
    /// Emits the advance to the next set; the result is counter < n
    IRBool generateContinue() const;
    /// Emits the output scan job over all sets (GroupingSetsOperator::ScanJob)
    void generateOutputScanJob(IRPtr job) const;
};
//---------------------------------------------------------------------------
/// The capacity of a table sized from an optimiser estimate: unknown (NaN),
/// negative and tiny estimates give a sane default, huge ones are capped so
/// that the directory stays allocatable
uint64_t hashTableInitialCapacity(double estimate);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
