#include "cts/codegen/index/IndexRuntimeCalls.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint32_t PartitionedIndexLogic::bulkLoadStateSize() const
// The run-time operator's size, for the global and every local state
{
    return IndexRuntimeSizes::bulkLoadOperator();
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateBulkLoadInit(IRPtr state, IRPtr index) const
// The operator is constructed in place
{
    emitIndexCall(*state.codegen, IndexRuntimeFunction::BulkLoadInit, {state, index});
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateBulkLoadDestroy(IRPtr state) const
// Frees everything the operator holds
{
    emitIndexCall(*state.codegen, IndexRuntimeFunction::BulkLoadDestroy, {state});
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateStoreEntry(IRPtr local, const SQLValue* values, uint32_t count, IRUInt64 tid) const
// The operator hands out the entry's key record; the strings become copies
// the entry owns, the tuple number is the last attribute
{
    CodeGen& codegen = *local.codegen;
    IndexTidParts parts = splitTid(tid);
    IRPtr entry(&codegen, emitIndexCall(codegen, IndexRuntimeFunction::StoreEntry, {local, parts.partition}).id);
    std::vector<SQLValue> attributes(values, values + count);
    attributes.push_back(SQLValue{&codegen, parts.keyTid.id, SQLValue::noValue, keyLayout.getTypes()[count], 0});
    keyLayout.storeRowPrefix(attributes.data(), count + 1, IRBytePtr(&codegen, entry.id, 0));
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateSortLocal(IRPtr /*global*/, IRPtr local) const
// Each thread sorts its own entries
{
    emitIndexCall(*local.codegen, IndexRuntimeFunction::SortLocal, {local});
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generateDonateEntryMemory(IRPtr global, IRPtr local) const
// The local run and its memory move to the global operator
{
    emitIndexCall(*local.codegen, IndexRuntimeFunction::DonateEntryMemory, {global, local});
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generatePhaseSetup(uint32_t phase, IRPtr global, IRPtr job) const
// Phase 0 merges the sorted runs, phase 1 fills the trees
{
    CodeGen& codegen = *global.codegen;
    if (phase == 0) {
        emitIndexCall(codegen, IndexRuntimeFunction::PrepareSortGlobal, {global});
        emitIndexCall(codegen, IndexRuntimeFunction::SetupGlobalSortJob, {global, job});
    } else {
        emitIndexCall(codegen, IndexRuntimeFunction::PrepareBulkLoad, {global});
        emitIndexCall(codegen, IndexRuntimeFunction::SetupBulkLoadJob, {global, job});
    }
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generatePhaseWork(uint32_t phase, IRPtr global, IRPtr workItem) const
// The job stores a splitter number (phase 0) or an entry range (phase 1) as the work item
{
    CodeGen& codegen = *global.codegen;
    if (phase == 0) {
        IRUInt64 splitter(&codegen, workItem.load(IRType(IRTypeKind::Int64)));
        emitIndexCall(codegen, IndexRuntimeFunction::SortGlobal, {global, splitter});
    } else {
        IRPtr range(&codegen, workItem.load(IRType(IRTypeKind::Int8, 1)));
        emitIndexCall(codegen, IndexRuntimeFunction::BulkLoad, {global, range});
    }
}
//---------------------------------------------------------------------------
void PartitionedIndexLogic::generatePhaseFinish(uint32_t phase, IRPtr global, IRPtr job) const
// Ends the merge or the fill job
{
    CodeGen& codegen = *global.codegen;
    if (phase == 0)
        emitIndexCall(codegen, IndexRuntimeFunction::FinishSortGlobal, {global});
    else
        emitIndexCall(codegen, IndexRuntimeFunction::DestroyBulkLoadJob, {global, job});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
