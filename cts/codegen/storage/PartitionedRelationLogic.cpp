#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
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
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PartitionedRelationLogic::PartitionedRelationLogic(uint32_t storageKind, uint64_t tableObjectId)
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
bool PartitionedRelationLogic::isEmpty(Relation* /*relation*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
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
IRPtr PartitionedRelationLogic::lookupPartition(IRPtr /*relation*/, IRUInt64 /*partitionNumber*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
IRPtr PartitionedRelationLogic::lookupOrCreatePartition(IRPtr /*relation*/, IRUInt64 /*partitionNumber*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PartitionedInsertLogic::insert(IRPtr /*globalState*/, const SQLValue* /*values*/, uint32_t /*count*/, IRPtr /*localState*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PartitionedDeleteLogic::deleteTuple(IRPtr /*globalState*/, IRUInt64 /*tupleId*/, IRPtr /*localState*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PartitionedKeyUpdateLogic::updateTuple(IRUInt64 /*tupleId*/, const UpdatedColumn* /*columns*/, uint32_t /*count*/, IRPtr /*globalState*/, IRPtr /*localState*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PartitionedInPlaceUpdateLogic::updateTuple(IRUInt64 /*tupleId*/, const UpdatedColumn* /*columns*/, uint32_t /*count*/, IRPtr /*globalState*/, IRPtr /*localState*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PartitionedScanLogic::scanTuple(IRPtr /*globalState*/, IRPtr /*localState*/, TupleCallback& /*callback*/, IRUInt64 /*tupleId*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
void PartitionedScanLogic::scanMorsel(IRPtr /*globalState*/, IRPtr /*localState*/, TupleCallback& /*callback*/, IRPtr /*morsel*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
std::unique_ptr<TupleValues> PartitionedScanLogic::loadTuple(IRPtr /*globalState*/, IRPtr /*localState*/, IRUInt64 /*tupleId*/)
// Not built yet
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(partitionedRelationLogicSource, "not implemented yet"));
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
