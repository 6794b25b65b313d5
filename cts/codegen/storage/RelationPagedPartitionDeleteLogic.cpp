#include "cts/codegen/storage/RelationPagedPartitionDeleteLogic.hpp"
#include "cts/codegen/storage/PagedTupleAccessor.hpp"
#include "cts/codegen/storage/PagedWriterFunctions.hpp"
#include "cts/codegen/storage/RelationPagedPartitionInsertLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include <cstddef>
#include <numeric>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The slot of the deleted tuple in a DeleteLocalState, as a u32 index
constexpr int32_t pagedDeleteSlotWord = offsetof(RelationPagedPartition::DeleteLocalState, localIndex) / 4;
static_assert(offsetof(RelationPagedPartition::DeleteLocalState, localIndex) % 4 == 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionDeleteLogic::RelationPagedPartitionDeleteLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess)
    : PartitionedDeleteLogic(logic), pagedLogic(&logic), exclusiveAccess(exclusiveAccess)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionDeleteLogic::globalStateSize() const
// The writers' global state
{
    return sizeof(RelationPagedPartition::WriterGlobalState);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionDeleteLogic::localStateSize() const
// The delete state
{
    return sizeof(RelationPagedPartition::DeleteLocalState);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    emitPagedWriterSetup(globalState, relation);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    emitPagedWriterCleanup(globalState);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    emitRuntimeCall(*globalState.codegen, pagedWriterFunctions().deleteInit, {localState.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::preemptLocalState(IRPtr /*globalState*/, IRPtr localState)
// Shared with the key update
{
    emitPagedPreemptDelete(localState);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// One run-time call
{
    emitRuntimeCall(*globalState.codegen, pagedWriterFunctions().deleteDestroy, {localState.id});
}
//---------------------------------------------------------------------------
std::vector<SQLValue> RelationPagedPartitionDeleteLogic::loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState)
// Shared with the key update
{
    return emitPagedLoadAndDelete(*pagedLogic, partition, localTupleId, localState, exclusiveAccess);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionDeleteLogic::finishDelete(IRPtr partition, IRPtr localState)
// Releases the page
{
    emitPagedFinishDelete(partition, localState);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> emitPagedLoadAndDelete(const RelationPagedPartitionLogic& logic, IRPtr partition, IRUInt64 localTupleId, IRPtr localState, bool exclusiveAccess)
// The run-time delete publishes the page and the slot; every column is read
// from there while the page stays latched
{
    CodeGen& codegen = *partition.codegen;
    emitRuntimeCall(codegen, pagedWriterFunctions().deleteTuple, {partition.id, localTupleId.id, localState.id, IRBool(codegen, exclusiveAccess).id});
    IRUInt32 slot(&codegen, localState.loadAt(pagedDeleteSlotWord, IRType(IRTypeKind::Int32)));
    const PagedTupleLayout& plan = logic.getPlan();
    std::vector<uint32_t> columns(plan.attributes.size());
    std::iota(columns.begin(), columns.end(), 0);
    PagedTupleAccessor accessor(plan, localState, columns, IRUInt64(slot));
    std::vector<SQLValue> values;
    values.reserve(columns.size());
    for (uint32_t column : columns) values.push_back(accessor.loadAttribute(column));
    return values;
}
//---------------------------------------------------------------------------
void emitPagedFinishDelete(IRPtr partition, IRPtr localState)
// One run-time call
{
    emitRuntimeCall(*partition.codegen, pagedWriterFunctions().finishDeleteTuple, {partition.id, localState.id});
}
//---------------------------------------------------------------------------
void emitPagedPreemptDelete(IRPtr localState)
// A foreign-key check or an index maintenance that raised between the
// delete and its finish leaves the leaf latched shared. The worker must not
// take that latch into other work: an exclusive locker waiting for it
// refuses every new reader of the leaf, and a reader among that work would
// wait for ever.
{
    emitRuntimeCall(*localState.codegen, pagedWriterFunctions().deleteRelease, {localState.id});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
