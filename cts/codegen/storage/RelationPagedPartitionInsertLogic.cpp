/*
 * Generates the code that inserts rows into a paged partition. The flag exclusiveAccess, fixed at
 * construction, selects one of two modes: full-page inserts, whose local state starts with a page
 * state followed by the statistics, and normal inserts, whose local state is the statistics alone.
 * Size, initialization, preemption, insert and destruction all branch on that flag while
 * generating, so the emitted code contains no test of it and the branches must agree on the
 * layout. A row travels through a stack image that the run-time insert reads. The writer setup and
 * cleanup at the end are free functions because the delete logic emits the same calls.
 */
#include "cts/codegen/storage/RelationPagedPartitionInsertLogic.hpp"
#include "cts/codegen/storage/PagedWriterFunctions.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionInsertLogicSource[] = "cts/codegen/storage/RelationPagedPartitionInsertLogic";
/// The bytes of a full-page insert state, which the statistics local state follows
constexpr uint32_t pagedFullPageStateSize = 24;
// The state may be smaller than the reserved bytes, which leaves a gap, but a larger one would
// overlap the statistics placed at byte 24.
static_assert(sizeof(RelationPagedPartition::FullPageInsertLocalState) <= pagedFullPageStateSize);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionInsertLogic::RelationPagedPartitionInsertLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess)
    : PartitionedInsertLogic(logic), pagedLogic(&logic), exclusiveAccess(exclusiveAccess)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInsertLogic::globalStateSize() const
// The writers' global state
{
    // The same type as in the delete logic, since both initialize it through emitPagedWriterSetup.
    return sizeof(RelationPagedPartition::WriterGlobalState);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInsertLogic::localStateSize() const
// The full-page state first in full-page mode
{
    // Must match the offset in pagedStatisticsState: with statistics of 100 bytes, this gives 124
    // in full-page mode and 100 otherwise.
    return (exclusiveAccess ? pagedFullPageStateSize : 0) + Relation::statisticsLocalStateSize();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    emitPagedWriterSetup(globalState, relation);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    emitPagedWriterCleanup(globalState);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// The full-page state, then the statistics behind it
{
    CodeGen& codegen = *globalState.codegen;
    if (exclusiveAccess) emitRuntimeCall(codegen, pagedWriterFunctions().fullPageInit, {localState.id});
    emitRuntimeCall(codegen, pagedWriterFunctions().initializeStatistics, {globalState.id, pagedStatisticsState(localState, exclusiveAccess).id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::preemptLocalState(IRPtr globalState, IRPtr localState)
// A preempted worker gives its page up; a normal insert holds none
{
    // Only the page state is touched; the statistics stay in place until destroyLocalState.
    if (exclusiveAccess) emitRuntimeCall(*globalState.codegen, pagedWriterFunctions().fullPageUnlatch, {localState.id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInsertLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// The full-page state, then the statistics behind it
{
    CodeGen& codegen = *globalState.codegen;
    if (exclusiveAccess) emitRuntimeCall(codegen, pagedWriterFunctions().fullPageDestroy, {localState.id});
    // Needs the same offset as in initializeLocalState, or the call would work on bytes that were
    // never set up as statistics.
    emitRuntimeCall(codegen, pagedWriterFunctions().destroyStatistics, {globalState.id, pagedStatisticsState(localState, exclusiveAccess).id});
}
//---------------------------------------------------------------------------
IRUInt64 RelationPagedPartitionInsertLogic::insertIntoPartition(IRPtr partition, const SQLValue* values, uint32_t count, IRPtr localState)
// The row on the stack with transient strings, which the run-time insert
// copies into the page; then the strings the row took over are released
{
    const RowLayout& rows = pagedLogic->getRowLayout();
    // Checked during generation, before any code is emitted: storeRowTransient and clearRow get
    // the bare values pointer without a count, so they cannot notice a mismatch themselves.
    if (count != rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionInsertLogicSource, "insert value count does not match the relation"));
    CodeGen& codegen = *partition.codegen;
    // At least one byte, so that a row layout of total size 0 still yields a non-empty array with
    // an address to pass.
    IRVariable row = IRVariable::temp(codegen, IRType::makeArray(IRType(IRTypeKind::Int8), std::max<uint32_t>(rows.getTotalSize(), 1)));
    IRBytePtr image(&codegen, row.id, 0);
    rows.storeRowTransient(values, image);
    IRValue tupleId;
    // The full-page insert takes the page state and the statistics as two pointers. In normal mode
    // localState itself is the statistics state, so it is passed directly.
    if (exclusiveAccess)
        tupleId = emitRuntimeCall(codegen, pagedWriterFunctions().fullPageInsertTuple, {partition.id, row.id, localState.id, pagedStatisticsState(localState, true).id});
    else
        tupleId = emitRuntimeCall(codegen, pagedWriterFunctions().insertTuple, {partition.id, row.id, localState.id, IRBool(codegen, false).id});
    // Has to follow the insert call, which still reads the strings through the row image.
    rows.clearRow(values, image);
    return IRUInt64(&codegen, tupleId.id);
}
//---------------------------------------------------------------------------
IRPtr pagedStatisticsState(IRPtr localState, bool fullPage)
// Behind the full-page state
{
    // The Int8 element type makes the index a byte count: a local state at address 1000 has its
    // statistics at 1024 in full-page mode and at 1000 otherwise.
    return fullPage ? localState.elementAt(pagedFullPageStateSize, IRType(IRTypeKind::Int8)) : localState;
}
//---------------------------------------------------------------------------
void emitPagedWriterSetup(IRPtr globalState, IRPtr relation)
// One run-time call
{
    emitRuntimeCall(*globalState.codegen, pagedWriterFunctions().writerInit, {globalState.id, relation.id});
}
//---------------------------------------------------------------------------
void emitPagedWriterCleanup(IRPtr globalState)
// One run-time call
{
    emitRuntimeCall(*globalState.codegen, pagedWriterFunctions().writerDestroy, {globalState.id});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
