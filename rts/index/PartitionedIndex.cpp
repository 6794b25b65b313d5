#include "rts/index/PartitionedIndex.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char partitionedIndexSource[] = "rts/index/PartitionedIndex";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PartitionedIndex::PartitionedIndex(IndexPartitionFactory& factory)
    : factory(&factory)
// No slots until open
{
}
//---------------------------------------------------------------------------
PartitionedIndex::~PartitionedIndex()
// The trees stay in the database
{
    for (uint32_t slot = 0; slot < slotCount; ++slot)
        if (BTreeIndexPartition* partition = partitions[slot].exchange(nullptr)) factory->destroyPartition(partition);
}
//---------------------------------------------------------------------------
uint32_t PartitionedIndex::partitionSlotsOf(Database& database, uint32_t indexNumber)
// From the catalog under a shared access; the caller must not hold the
// catalog latch exclusively
{
    if (indexNumber == directoryIndexNumber) return 1;
    auto schema = database.readSchema();
    const Catalog& catalog = *schema.getCatalog();
    const CatalogIndex& index = catalog.indexes.at(indexNumber);
    return catalog.tables.at(index.tableId).partitionKey.empty() ? 1 : partitionedSlots;
}
//---------------------------------------------------------------------------
void PartitionedIndex::open(Database& database, const KeyDescription& keyLayout, uint32_t indexNumber, bool loadExisting)
// The slots as the catalog says
{
    open(database, keyLayout, indexNumber, partitionSlotsOf(database, indexNumber), loadExisting);
}
//---------------------------------------------------------------------------
void PartitionedIndex::open(Database& database, const KeyDescription& keyLayout, uint32_t indexNumber, uint32_t slotCount, bool loadExisting)
// Every partition registered in the segment directory gets its object with
// the root loaded
{
    this->keyLayout = &keyLayout;
    this->database = &database;
    this->indexNumber = indexNumber;
    partitions = std::make_unique<std::atomic<BTreeIndexPartition*>[]>(slotCount);
    this->slotCount = slotCount;
    if (!loadExisting) return;
    for (uint32_t partitionNumber : database.listSegments(segmentId())) {
        if (partitionNumber >= slotCount) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(partitionedIndexSource, "index {0} has no partition {1}"), indexNumber, partitionNumber));
        createPartition(partitionNumber, true);
    }
}
//---------------------------------------------------------------------------
BTreeIndexPartition* PartitionedIndex::createPartition(uint32_t partitionNumber, bool loadRoot)
// The slot is filled only once the object is attached
{
    BTreeIndexPartition* partition = factory->createPartition(*database, *this, partitionNumber, loadRoot);
    partitions[partitionNumber].store(partition, std::memory_order_release);
    return partition;
}
//---------------------------------------------------------------------------
BTreeIndexPartition* PartitionedIndex::lookupPartition(PartitionedIndex* index, uint64_t partitionNumber)
// A slot read without a lock: it changes once, from null to its object
{
    if (partitionNumber >= index->slotCount) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(partitionedIndexSource, "index {0} has no partition {1}"), index->indexNumber, partitionNumber));
    return index->partitions[partitionNumber].load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
BTreeIndexPartition* PartitionedIndex::lookupOrCreatePartition(PartitionedIndex* index, uint64_t partitionNumber)
// Read again under the mutex, so that one object is created per slot; a
// failed creation leaves the slot empty
{
    if (BTreeIndexPartition* partition = lookupPartition(index, partitionNumber)) return partition;
    std::lock_guard lock(index->mutex);
    if (BTreeIndexPartition* partition = index->partitions[partitionNumber].load(std::memory_order_acquire)) return partition;
    return index->createPartition(static_cast<uint32_t>(partitionNumber), false);
}
//---------------------------------------------------------------------------
void PartitionedIndex::PartitionIterator::init(PartitionIterator* iterator, PartitionedIndex* index)
// Before slot 0
{
    iterator->index = index;
    iterator->nextSlot = 0;
}
//---------------------------------------------------------------------------
BTreeIndexPartition* PartitionedIndex::PartitionIterator::next(PartitionIterator* iterator)
// Slots read without a lock; past the last slot the iterator stays there
{
    PartitionedIndex& index = *iterator->index;
    while (iterator->nextSlot < index.slotCount) {
        if (BTreeIndexPartition* partition = index.partitions[iterator->nextSlot++].load(std::memory_order_acquire)) return partition;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
void PartitionedIndex::PartitionIterator::destroy(PartitionIterator* /*iterator*/)
// Holds nothing
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
