#include "cts/codegen/storage/RelationPagedPartitionLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionDeleteLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionInsertLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionScanLogic.hpp"
#include "cts/codegen/storage/RelationPagedPartitionUpdateLogic.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationPaged.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include <algorithm>
#include <bit>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationPagedPartitionLogicSource[] = "cts/codegen/storage/RelationPagedPartitionLogic";
//---------------------------------------------------------------------------
/// Raises XX000 for a logic used before prepare
void requirePagedPrepared(bool prepared)
// A fault of the caller
{
    if (!prepared) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionLogicSource, "relation logic used before it was prepared"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedPartitionLogic::RelationPagedPartitionLogic(TableObjectId owner)
    : PartitionedRelationLogic(StorageKind::Paged, owner.value)
// Not prepared
{
}
//---------------------------------------------------------------------------
RelationPagedPartitionLogic::~RelationPagedPartitionLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
std::unique_ptr<PagedTupleLayout> RelationPagedPartitionLogic::computePlan(const RowLayout& rows)
// The kind of each column from its physical class; the tuple layout packs the
// columns in order as the row layout does and groups the copy program
{
    const std::vector<TypeWord>& types = rows.getTypes();
    std::vector<std::pair<TypeWord, uint32_t>> columns;
    columns.reserve(types.size());
    for (TypeWord type : types) {
        uint32_t physicalClass = logicForType(type).physicalClass();
        uint32_t kind = physicalClass == static_cast<uint32_t>(PhysicalClass::String) ? PagedTupleLayout::stringKind : static_cast<uint32_t>(std::countr_zero(physicalClassSizes[physicalClass]));
        columns.emplace_back(type, typeword::isNullable(type) ? kind + 6 : kind);
    }
    auto plan = std::make_unique<PagedTupleLayout>(columns);
    for (uint32_t index = 0; index < types.size(); ++index) {
        auto& attribute = plan->attributes[index];
        auto& entry = rows.getEntries()[index];
        if (attribute.offset != entry.offset || attribute.nullBit != (attribute.isNullable() ? entry.nullBit : 0)) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionLogicSource, "tuple layout differs from the row layout"));
    }
    return plan;
}
//---------------------------------------------------------------------------
void RelationPagedPartitionLogic::prepare(const CatalogTableObject& entry)
// The row layout and the base's relation layout, the tuple layout
// (replacing an earlier one), then the partition key
{
    prepareLayout(entry, rowLayout);
    plan = computePlan(rowLayout);
    PartitionedRelationLogic::prepare(entry);
}
//---------------------------------------------------------------------------
Relation* RelationPagedPartitionLogic::openStorage(Database& database, bool openExisting, TableSample* sample)
// The slot count comes from the partition key read by prepare: the caller
// may hold the schema exclusively (CREATE TABLE), so the catalog is not read
// again. The relation is destroyed again when the open fails.
{
    requirePagedPrepared(plan != nullptr);
    auto relation = std::make_unique<RelationPaged>();
    relation->logic = this;
    relation->open(database, *layout, *plan, *this, tableObjectId, partitionSlotCount(), openExisting, sample);
    return relation.release();
}
//---------------------------------------------------------------------------
void RelationPagedPartitionLogic::closeStorage(Relation* relation)
// Through the format's own type; the partitions go through destroyPartition
{
    delete static_cast<RelationPaged*>(relation);
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartitionLogic::currentCardinality(Relation* relation, uint64_t /*hint*/)
// The tuple count the relation's statistics keep
{
    return relation->cardinality();
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationInsertLogic> RelationPagedPartitionLogic::createInsertLogic(bool exclusiveAccess)
// With the flag
{
    requirePagedPrepared(plan != nullptr);
    return std::make_unique<RelationPagedPartitionInsertLogic>(*this, exclusiveAccess);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationUpdateLogic> RelationPagedPartitionLogic::createUpdateLogic(const std::vector<uint32_t>& updatedColumns, bool /*exclusiveAccess*/)
// A string may not fit the slot's page, and a new partition key may hash to
// another partition, so such tuples move; other fixed-width columns are
// overwritten where they are
{
    requirePagedPrepared(plan != nullptr);
    for (uint32_t column : updatedColumns) {
        if (column >= plan->attributes.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionLogicSource, "updated column out of range"));
        bool partitionColumn = std::any_of(partitionColumns.begin(), partitionColumns.end(), [&](const PartitionColumn& key) { return key.column == column; });
        if (plan->attributes[column].isString() || partitionColumn) return std::make_unique<RelationPagedPartitionKeyUpdateLogic>(*this, false);
    }
    return std::make_unique<RelationPagedPartitionInPlaceUpdateLogic>(*this);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationUpdateLogic> RelationPagedPartitionLogic::createKeyUpdateLogic(const std::vector<uint32_t>& /*updatedColumns*/, bool exclusiveAccess)
// With the flag
{
    requirePagedPrepared(plan != nullptr);
    return std::make_unique<RelationPagedPartitionKeyUpdateLogic>(*this, exclusiveAccess);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationDeleteLogic> RelationPagedPartitionLogic::createDeleteLogic(bool exclusiveAccess)
// With the flag
{
    requirePagedPrepared(plan != nullptr);
    return std::make_unique<RelationPagedPartitionDeleteLogic>(*this, exclusiveAccess);
}
//---------------------------------------------------------------------------
std::unique_ptr<RelationScanLogic> RelationPagedPartitionLogic::createScanLogic(ScanColumns& columns)
// Over the caller's columns
{
    requirePagedPrepared(plan != nullptr);
    return std::make_unique<RelationPagedPartitionScanLogic>(*this, columns);
}
//---------------------------------------------------------------------------
bool RelationPagedPartitionLogic::isPartitionEmpty(RelationPagedPartition* partition)
// Valid page references are odd and above 1
{
    return !partition->hasRoot();
}
//---------------------------------------------------------------------------
RelationPagedPartition* RelationPagedPartitionLogic::createPartition(Database& database, PartitionedRelation& relation, uint32_t partitionNumber, bool attachSegment)
// The partition takes its slots and, when attached, its root
{
    return new RelationPagedPartition(relation, database, partitionNumber, attachSegment);
}
//---------------------------------------------------------------------------
void RelationPagedPartitionLogic::destroyPartition(RelationPagedPartition* partition)
// The destructor returns the slots; the pages stay in the database
{
    delete partition;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
