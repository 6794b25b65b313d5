#include "rts/storage/PartitionedRelation.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/RelationPartitionFactory.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
constexpr const char partitionedRelationSource[] = "rts/storage/PartitionedRelation";
//---------------------------------------------------------------------------
/// Checks a partition number against the slots of a relation
void checkPartitionNumber(const PartitionedRelation& relation, uint64_t partitionNumber)
// Generated code and log records only produce numbers below the slot count
{
    if (partitionNumber >= relation.slotCount) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(partitionedRelationSource, "table {0} has no partition {1}"), relation.tableIndex, partitionNumber));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PartitionedRelation::PartitionedRelation() = default;
//---------------------------------------------------------------------------
PartitionedRelation::~PartitionedRelation()
// In slot order; the pages stay in the database
{
    for (uint32_t slot = 0; slot < slotCount; ++slot)
        if (RelationPagedPartition* partition = partitions[slot].exchange(nullptr)) factory->destroyPartition(partition);
}
//---------------------------------------------------------------------------
uint32_t PartitionedRelation::partitionSlotsOf(Database& database, uint64_t tableObjectId)
// The catalog's table under a shared access
{
    auto schema = database.readSchema();
    const CatalogTable& table = schema.getCatalog()->table(TableObjectId::fromValue(tableObjectId));
    return table.partitionKey.empty() ? 1 : partitionedSlots;
}
//---------------------------------------------------------------------------
void PartitionedRelation::attach(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, bool loadExisting)
// The slot count from the catalog
{
    attach(database, layout, tupleLayout, factory, tableObjectId, partitionSlotsOf(database, tableObjectId), loadExisting);
}
//---------------------------------------------------------------------------
void PartitionedRelation::attach(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, uint32_t slotCount, bool loadExisting)
// Every partition registered in the segment directory gets its object, in
// ascending order, with its root loaded
{
    this->database = &database;
    tableIndex = static_cast<uint32_t>(tableObjectId >> 32);
    this->layout = &layout;
    this->tupleLayout = &tupleLayout;
    this->factory = &factory;
    partitions = std::make_unique<std::atomic<RelationPagedPartition*>[]>(slotCount);
    this->slotCount = slotCount;
    if (!loadExisting) return;
    for (uint32_t partitionNumber : database.listSegments(segmentId())) {
        checkPartitionNumber(*this, partitionNumber);
        RelationPagedPartition* partition = factory.createPartition(database, *this, partitionNumber, true);
        if (RelationPagedPartition* previous = partitions[partitionNumber].exchange(partition, std::memory_order_acq_rel)) factory.destroyPartition(previous);
    }
}
//---------------------------------------------------------------------------
RelationPagedPartition* PartitionedRelation::lookupPartition(PartitionedRelation* relation, uint64_t partitionNumber)
// A slot read without a lock: it changes once, from null to its partition
{
    checkPartitionNumber(*relation, partitionNumber);
    return relation->partitions[partitionNumber].load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
RelationPagedPartition* PartitionedRelation::lookupOrCreatePartition(PartitionedRelation* relation, uint64_t partitionNumber)
// Read again under the mutex, so that one partition is created per slot; a
// failed creation leaves the slot empty
{
    if (RelationPagedPartition* partition = lookupPartition(relation, partitionNumber)) return partition;
    std::lock_guard lock(relation->partitionMutex);
    auto& slot = relation->partitions[partitionNumber];
    if (RelationPagedPartition* partition = slot.load(std::memory_order_acquire)) return partition;
    RelationPagedPartition* partition = relation->factory->createPartition(*relation->database, *relation, static_cast<uint32_t>(partitionNumber), false);
    slot.store(partition, std::memory_order_release);
    return partition;
}
//---------------------------------------------------------------------------
PartitionScanJob::~PartitionScanJob() = default;
//---------------------------------------------------------------------------
void PartitionScanJob::addPartitionJobs(PartitionedRelation& relation)
// The partitions that exist now, in slot order
{
    position.store(0);
    for (uint32_t slot = 0; slot < relation.slotCount; ++slot)
        if (RelationPagedPartition* partition = relation.partitions[slot].load(std::memory_order_acquire)) jobs.push_back(createPartitionJob(*partition));
}
//---------------------------------------------------------------------------
bool PartitionScanJob::isSingleMorsel()
// Partitions hand out many morsels
{
    return false;
}
//---------------------------------------------------------------------------
PickResult PartitionScanJob::pickStaticMorsel(uint32_t worker, void* destination)
// Drains sub-job i before any worker moves on; a lost compare-and-swap
// means another worker moved on already
{
    uint64_t i = position.load();
    while (i != jobs.size()) {
        if (jobs[i]->pickMorsel(worker, destination)) return PickResult::Picked;
        if (position.compare_exchange_strong(i, i + 1)) ++i;
    }
    return PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress PartitionScanJob::progress()
// In partitions: the finished ones and the current one's fraction
{
    uint64_t count = jobs.size();
    uint64_t i = position.load();
    if (i >= count) return {count, 1.0};
    return {count, (static_cast<double>(i) + jobs[i]->progress()) / static_cast<double>(count)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
