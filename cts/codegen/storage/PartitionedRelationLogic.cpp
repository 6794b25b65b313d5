#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartitionScanJob.hpp"
#include <atomic>
#include <cstddef>
//---------------------------------------------------------------------------
// The reader's relation pointer lies behind the common reader part; its
// offset is taken from the class
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char partitionedRelationLogicSource[] = "cts/codegen/storage/PartitionedRelationLogic";
/// The bit position of the partition number in a tuple id
constexpr uint64_t partitionShift = 54;
/// The mask of the local id in a tuple id
constexpr uint64_t localIdMask = (uint64_t(1) << partitionShift) - 1;
/// The mask of a partition number
constexpr uint64_t partitionMask = 1023;
/// A byte pointer
const IRType partitionedBytePointer(IRTypeKind::Int8, 1);
//---------------------------------------------------------------------------
/// The descriptor of PartitionedRelation::lookupPartition
const RuntimeFunctionDescriptor& lookupPartitionDescriptor()
// Built on first use
{
    static const RuntimeFunctionDescriptor descriptor = RuntimeFunctionDescriptor::describe("lookupPartition", &PartitionedRelation::lookupPartition, 0);
    return descriptor;
}
//---------------------------------------------------------------------------
/// The descriptor of PartitionedRelation::lookupOrCreatePartition
const RuntimeFunctionDescriptor& lookupOrCreatePartitionDescriptor()
// Built on first use
{
    static const RuntimeFunctionDescriptor descriptor = RuntimeFunctionDescriptor::describe("lookupOrCreatePartition", &PartitionedRelation::lookupOrCreatePartition, 0);
    return descriptor;
}
//---------------------------------------------------------------------------
/// Loads a pointer at a byte offset of a record
IRPtr loadPartitionedPointer(IRPtr record, uint64_t offset)
// Through a byte pointer
{
    return IRPtr(record.codegen, record.elementAt(static_cast<int32_t>(offset), IRType(IRTypeKind::Int8)).load(partitionedBytePointer));
}
//---------------------------------------------------------------------------
/// The relation of the writers' global state (its first member)
IRPtr writerRelation(IRPtr globalState)
// Member 0
{
    return loadPartitionedPointer(globalState, 0);
}
//---------------------------------------------------------------------------
/// The relation of a scan's global state (the attached reader)
IRPtr readerRelation(IRPtr globalState)
// Behind the common reader part
{
    return loadPartitionedPointer(globalState, offsetof(RelationPaged::Reader, relation));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PartitionedRelationLogic::PartitionedRelationLogic(StorageKind storageKind, uint64_t tableObjectId)
    : RelationLogic(storageKind, tableObjectId)
// No partition key until prepare
{
}
//---------------------------------------------------------------------------
PartitionedRelationLogic::~PartitionedRelationLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void PartitionedRelationLogic::prepare(const CatalogTableObject& entry)
// The partition key of a table with each column's collation; other entries have none
{
    partitionColumns.clear();
    auto* table = dynamic_cast<const CatalogTable*>(&entry);
    if (!table) return;
    for (uint32_t column : table->partitionKey) {
        if (column >= entry.columns.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "partition key column out of range"));
        partitionColumns.push_back({column, entry.columns[column].collate});
    }
}
//---------------------------------------------------------------------------
bool PartitionedRelationLogic::isEmpty(Relation* relation)
// Absent partitions count as empty
{
    auto& partitioned = *static_cast<PartitionedRelation*>(relation);
    for (uint32_t slot = 0; slot < partitioned.slotCount; ++slot) {
        RelationPagedPartition* partition = partitioned.partitions[slot].load(std::memory_order_acquire);
        if (partition && !isPartitionEmpty(partition)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
std::pair<IRUInt64, IRUInt64> PartitionedRelationLogic::splitTupleId(IRUInt64 tupleId) const
// No shift or mask without a partition key
{
    if (!isPartitioned()) return {IRUInt64(*tupleId.codegen, 0), tupleId};
    return {tupleId >> partitionShift, tupleId & localIdMask};
}
//---------------------------------------------------------------------------
IRUInt64 PartitionedRelationLogic::joinTupleId(IRUInt64 partitionNumber, IRUInt64 localId) const
// No shift or or without a partition key
{
    if (!isPartitioned()) return localId;
    return (partitionNumber << partitionShift) | localId;
}
//---------------------------------------------------------------------------
IRUInt64 PartitionedRelationLogic::partitionOf(CodeGen& codegen, const SQLValue* values) const
// The row hash of hash partitioning (without the single-word variant), cut to 1024 partitions
{
    if (!isPartitioned()) return IRUInt64(codegen, 0);
    std::vector<PackedValue> key;
    key.reserve(partitionColumns.size());
    for (auto& column : partitionColumns) key.push_back({values[column.column], column.collation});
    IRUInt64 hash(&codegen, generateValuePacking(codegen, key.data(), static_cast<uint32_t>(key.size()), false).id);
    return hash & partitionMask;
}
//---------------------------------------------------------------------------
IRPtr PartitionedRelationLogic::lookupPartition(IRPtr relation, IRUInt64 partitionNumber)
// One run-time call
{
    const uint32_t arguments[] = {relation.id, partitionNumber.id};
    return IRPtr(relation.codegen, relation.codegen->callRuntime(lookupPartitionDescriptor(), arguments, 2));
}
//---------------------------------------------------------------------------
IRPtr PartitionedRelationLogic::lookupOrCreatePartition(IRPtr relation, IRUInt64 partitionNumber)
// One run-time call
{
    const uint32_t arguments[] = {relation.id, partitionNumber.id};
    return IRPtr(relation.codegen, relation.codegen->callRuntime(lookupOrCreatePartitionDescriptor(), arguments, 2));
}
//---------------------------------------------------------------------------
void PartitionedInsertLogic::insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState)
// The partition of the key, the format's insert there, then the indexes and
// foreign keys under the joined tuple id
{
    if (count != partitionedLogic->getLayout().columns.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "insert value count does not match the relation"));
    CodeGen& codegen = *globalState.codegen;
    IRPtr relation = writerRelation(globalState);
    IRUInt64 partitionNumber = partitionedLogic->partitionOf(codegen, values);
    IRPtr partition = PartitionedRelationLogic::lookupOrCreatePartition(relation, partitionNumber);
    IRUInt64 local = insertIntoPartition(partition, values, count, localState);
    IRUInt64 tupleId = partitionedLogic->joinTupleId(partitionNumber, local);
    partitionedLogic->afterInsert(values, tupleId, {});
}
//---------------------------------------------------------------------------
void PartitionedDeleteLogic::deleteTuple(IRPtr globalState, IRUInt64 tupleId, IRPtr localState)
// The format deletes and reads the old values; the incoming foreign keys
// and the index entries are handled while it holds the tuple
{
    IRPtr relation = writerRelation(globalState);
    auto [partitionNumber, local] = partitionedLogic->splitTupleId(tupleId);
    IRPtr partition = PartitionedRelationLogic::lookupPartition(relation, partitionNumber);
    std::vector<SQLValue> oldValues = loadAndDelete(partition, local, localState);
    partitionedLogic->beforeDelete(oldValues.data(), tupleId, {});
    finishDelete(partition, localState);
}
//---------------------------------------------------------------------------
void PartitionedKeyUpdateLogic::updateTuple(IRUInt64 tupleId, const UpdatedColumn* columns, uint32_t count, IRPtr globalState, IRPtr localState)
// Delete, then insert the new version into the partition of its key; the
// old tuple is released before the new partition is looked up, the row
// buffer's strings once the indexes have their keys
{
    CodeGen& codegen = *globalState.codegen;
    IRPtr relation = writerRelation(globalState);
    auto [partitionNumber, local] = partitionedLogic->splitTupleId(tupleId);
    IRPtr partition = PartitionedRelationLogic::lookupPartition(relation, partitionNumber);
    std::vector<SQLValue> oldValues = loadAndDelete(partition, local, localState);
    KeyConditions conditions = partitionedLogic->unchangedKeyConditions(oldValues.data(), columns, count);
    partitionedLogic->beforeDelete(oldValues.data(), tupleId, conditions);
    IRVariable row = materializeRow(oldValues);
    finishDelete(partition, localState);
    std::vector<SQLValue> newValues = mergeUpdate(row, columns, count);
    IRUInt64 newPartitionNumber = partitionedLogic->partitionOf(codegen, newValues.data());
    IRPtr newPartition = PartitionedRelationLogic::lookupOrCreatePartition(relation, newPartitionNumber);
    IRUInt64 newLocal = insertRow(newPartition, row, localState);
    partitionedLogic->afterInsert(newValues.data(), partitionedLogic->joinTupleId(newPartitionNumber, newLocal), conditions);
    releaseRow(row, newValues);
}
//---------------------------------------------------------------------------
void PartitionedInPlaceUpdateLogic::updateTuple(IRUInt64 tupleId, const UpdatedColumn* columns, uint32_t count, IRPtr globalState, IRPtr /*localState*/)
// No key changes, so no index maintenance
{
    IRPtr relation = writerRelation(globalState);
    auto [partitionNumber, local] = partitionedLogic->splitTupleId(tupleId);
    IRPtr partition = PartitionedRelationLogic::lookupPartition(relation, partitionNumber);
    updateInPartition(local, columns, count, partition);
}
//---------------------------------------------------------------------------
void PartitionedScanLogic::scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId)
// Through the tuple's partition; the consumer sees the global id
{
    IRPtr relation = readerRelation(globalState);
    auto [partitionNumber, local] = partitionedLogic->splitTupleId(tupleId);
    IRPtr partition = PartitionedRelationLogic::lookupPartition(relation, partitionNumber);
    if (!partitionedLogic->isPartitioned()) return produceTupleInPartition(partition, globalState, callback, localState, local);
    PartitionTupleIdCallback wrapped(callback, *partitionedLogic, partitionNumber);
    produceTupleInPartition(partition, globalState, wrapped, localState, local);
}
//---------------------------------------------------------------------------
void PartitionedScanLogic::scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel)
// A morsel lies in one partition: its bounds carry that partition's number
{
    using Morsel = RelationPagedPartition::ScanJob::Morsel;
    CodeGen& codegen = *morsel.codegen;
    const IRType word(IRTypeKind::Int64), byte(IRTypeKind::Int8);
    IRPtr partition = loadPartitionedPointer(morsel, offsetof(Morsel, partition));
    IRUInt64 first(&codegen, morsel.elementAt(offsetof(Morsel, first), byte).load(word));
    IRUInt64 end(&codegen, morsel.elementAt(offsetof(Morsel, end), byte).load(word));
    if (!partitionedLogic->isPartitioned()) return scanPartitionMorsel(partition, globalState, callback, localState, first, end);
    PartitionTupleIdCallback wrapped(callback, *partitionedLogic, first >> partitionShift);
    scanPartitionMorsel(partition, globalState, wrapped, localState, first & localIdMask, end & localIdMask);
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> PartitionedScanLogic::loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId)
// Through the tuple's partition
{
    IRPtr relation = readerRelation(globalState);
    auto [partitionNumber, local] = partitionedLogic->splitTupleId(tupleId);
    IRPtr partition = PartitionedRelationLogic::lookupPartition(relation, partitionNumber);
    return loadTupleInPartition(partition, globalState, localState, local);
}
//---------------------------------------------------------------------------
const std::vector<ScanComputation>* PartitionTupleIdCallback::computations() const
// The wrapped consumer's
{
    return inner.computations();
}
//---------------------------------------------------------------------------
void PartitionTupleIdCallback::consume(IRUInt64 tupleId, AttributeAccessor& attributes)
// The partition number joined to the local id
{
    inner.consume(logic.joinTupleId(partitionNumber, tupleId), attributes);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
