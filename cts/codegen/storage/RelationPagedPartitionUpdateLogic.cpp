#include "cts/codegen/storage/RelationPagedPartitionUpdateLogic.hpp"
#include "cts/codegen/storage/PagedWriterFunctions.hpp"
#include "cts/codegen/storage/RelationPagedPartitionDeleteLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionInsertLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionUpdateLogicSource[] = "cts/codegen/storage/RelationPagedPartitionUpdateLogic";
/// The bytes of a key update's delete state, which the statistics local state follows
constexpr uint32_t pagedKeyUpdateDeleteStateSize = sizeof(RelationPagedPartition::DeleteLocalState);
//---------------------------------------------------------------------------
/// The statistics local state of a key update
IRPtr keyUpdateStatisticsState(IRPtr localState)
// Behind the delete state
{
    return localState.elementAt(pagedKeyUpdateDeleteStateSize, IRType(IRTypeKind::Int8));
}
//---------------------------------------------------------------------------
/// A byte array of a size on the stack
IRVariable pagedUpdateBuffer(CodeGen& codegen, uint32_t size)
// Never empty
{
    return IRVariable::temp(codegen, IRType::makeArray(IRType(IRTypeKind::Int8), std::max<uint32_t>(size, 1)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionKeyUpdateLogic::RelationPagedPartitionKeyUpdateLogic(RelationPagedPartitionLogic& logic, bool exclusiveAccess)
    : PartitionedKeyUpdateLogic(logic), pagedLogic(&logic), exclusiveAccess(exclusiveAccess)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionKeyUpdateLogic::globalStateSize() const
// The writers' global state
{
    return sizeof(RelationPagedPartition::WriterGlobalState);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionKeyUpdateLogic::localStateSize() const
// The delete state, then the statistics of the re-insert
{
    return pagedKeyUpdateDeleteStateSize + Relation::statisticsLocalStateSize();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    emitPagedWriterSetup(globalState, relation);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    emitPagedWriterCleanup(globalState);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::initializeLocalState(IRPtr globalState, IRPtr localState)
// The delete state, then the statistics
{
    CodeGen& codegen = *globalState.codegen;
    emitRuntimeCall(codegen, pagedWriterFunctions().deleteInit, {localState.id});
    emitRuntimeCall(codegen, pagedWriterFunctions().initializeStatistics, {globalState.id, keyUpdateStatisticsState(localState).id});
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::preemptLocalState(IRPtr /*globalState*/, IRPtr localState)
// The delete state leads the local state
{
    emitPagedPreemptDelete(localState);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::destroyLocalState(IRPtr globalState, IRPtr localState)
// The delete state, then the statistics
{
    CodeGen& codegen = *globalState.codegen;
    emitRuntimeCall(codegen, pagedWriterFunctions().deleteDestroy, {localState.id});
    emitRuntimeCall(codegen, pagedWriterFunctions().destroyStatistics, {globalState.id, keyUpdateStatisticsState(localState).id});
}
//---------------------------------------------------------------------------
std::vector<SQLValue> RelationPagedPartitionKeyUpdateLogic::loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState)
// As a delete does
{
    return emitPagedLoadAndDelete(*pagedLogic, partition, localTupleId, localState, exclusiveAccess);
}
//---------------------------------------------------------------------------
IRVariable RelationPagedPartitionKeyUpdateLogic::materializeRow(const std::vector<SQLValue>& oldValues)
// Owned copies: the old strings borrow the page, which finishDelete releases,
// so the owning store copies them into the pool. The copies are made
// transient, so that an assignment that replaces one and releaseRow free
// them: a long update must not keep a copy of every row until it commits.
{
    const RowLayout& rows = pagedLogic->getRowLayout();
    if (oldValues.size() != rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionUpdateLogicSource, "old value count does not match the relation"));
    CodeGen& codegen = *oldValues.front().codegen;
    IRVariable row = pagedUpdateBuffer(codegen, rows.getTotalSize());
    IRBytePtr image(&codegen, row.id, 0);
    rows.storeRow(oldValues.data(), image);
    for (uint32_t column = 0; column < rows.getTypes().size(); ++column) {
        if (!isStringRepresentation(rows.getTypes()[column])) continue;
        SQLValue copy = rows.loadAttributeIgnoringNull(image, column, 1);
        copy.value = emitRuntimeCall(codegen, TextRuntime::Descriptors::makePersistentTransient, {copy.value}).id;
        rows.updateAttribute(image, column, copy);
    }
    return row;
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::finishDelete(IRPtr partition, IRPtr localState)
// Releases the page
{
    emitPagedFinishDelete(partition, localState);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> RelationPagedPartitionKeyUpdateLogic::mergeUpdate(const IRVariable& row, const UpdatedColumn* columns, uint32_t count)
// The assignments replace the row's values (an owned string is released),
// then every column is read back as the new version
{
    const RowLayout& rows = pagedLogic->getRowLayout();
    CodeGen& codegen = *row.codegen;
    IRBytePtr image(&codegen, row.id, 0);
    NullByteCache cache(rows);
    for (uint32_t i = 0; i < count; ++i) {
        if (columns[i].column >= rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionUpdateLogicSource, "updated column out of range"));
        rows.updateAttributeOwning(image, columns[i].column, columns[i].value, cache);
    }
    cache.flush();
    std::vector<SQLValue> values;
    values.reserve(rows.getTypes().size());
    for (uint32_t column = 0; column < rows.getTypes().size(); ++column) values.push_back(rows.loadAttribute(image, column, cache, 1));
    return values;
}
//---------------------------------------------------------------------------
IRUInt64 RelationPagedPartitionKeyUpdateLogic::insertRow(IRPtr partition, const IRVariable& row, IRPtr localState)
// The run-time insert copies the row into a page of the partition
{
    CodeGen& codegen = *partition.codegen;
    IRValue tupleId = emitRuntimeCall(codegen, pagedWriterFunctions().insertTuple, {partition.id, row.id, keyUpdateStatisticsState(localState).id, IRBool(codegen, exclusiveAccess).id});
    return IRUInt64(&codegen, tupleId.id);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionKeyUpdateLogic::releaseRow(const IRVariable& row, const std::vector<SQLValue>& newValues)
// Transient strings only: the copies of the old values and the assigned temporaries
{
    pagedLogic->getRowLayout().clearRow(newValues.data(), IRBytePtr(row.codegen, row.id, 0));
}
//---------------------------------------------------------------------------
RelationPagedPartitionInPlaceUpdateLogic::RelationPagedPartitionInPlaceUpdateLogic(RelationPagedPartitionLogic& logic)
    : PartitionedInPlaceUpdateLogic(logic), pagedLogic(&logic)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInPlaceUpdateLogic::globalStateSize() const
// The writers' global state
{
    return sizeof(RelationPagedPartition::WriterGlobalState);
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartitionInPlaceUpdateLogic::localStateSize() const
// None
{
    return 0;
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::setupGlobalState(IRPtr globalState, IRPtr relation)
// One run-time call
{
    emitPagedWriterSetup(globalState, relation);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::cleanupGlobalState(IRPtr globalState)
// One run-time call
{
    emitPagedWriterCleanup(globalState);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::initializeLocalState(IRPtr /*globalState*/, IRPtr /*localState*/)
// No local state
{
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::destroyLocalState(IRPtr /*globalState*/, IRPtr /*localState*/)
// No local state
{
}
//---------------------------------------------------------------------------
void RelationPagedPartitionInPlaceUpdateLogic::updateInPartition(IRUInt64 localTupleId, const UpdatedColumn* columns, uint32_t count, IRPtr partition)
// The buffer holds the header words {count, fixed size, null bytes, column
// indices in list order} and then the new values in the row layout of the
// updated columns' types, strings as transient references
{
    const RowLayout& rows = pagedLogic->getRowLayout();
    CodeGen& codegen = *partition.codegen;
    std::vector<TypeWord> types;
    std::vector<SQLValue> values;
    for (uint32_t i = 0; i < count; ++i) {
        if (columns[i].column >= rows.getTypes().size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionUpdateLogicSource, "updated column out of range"));
        types.push_back(rows.getTypes()[columns[i].column]);
        values.push_back(columns[i].value);
    }
    RowLayout partial;
    partial.setTypes(types.data(), count);
    uint32_t headerSize = (count + 3) * 4;
    IRVariable buffer = pagedUpdateBuffer(codegen, headerSize + partial.getTotalSize());
    IRPtr header(&codegen, buffer.id);
    const IRType word(IRTypeKind::Int32);
    header.storeAt(0, word, IRUInt32(codegen, count));
    header.storeAt(1, word, IRUInt32(codegen, partial.getDataSize()));
    header.storeAt(2, word, IRUInt32(codegen, partial.getNullByteCount()));
    for (uint32_t i = 0; i < count; ++i) header.storeAt(static_cast<int32_t>(3 + i), word, IRUInt32(codegen, columns[i].column));
    IRBytePtr data(&codegen, buffer.id, static_cast<int32_t>(headerSize));
    partial.storeRowTransient(values.data(), data);
    IRPtr dataPointer = header.elementAt(static_cast<int32_t>(headerSize), IRType(IRTypeKind::Int8));
    emitRuntimeCall(codegen, pagedWriterFunctions().updateTuple, {partition.id, localTupleId.id, header.id, dataPointer.id});
    partial.clearRow(values.data(), data);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
