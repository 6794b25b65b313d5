#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
class Database;
class IndexPartitionFactory;
struct KeyDescription;
//---------------------------------------------------------------------------
/// The run-time object of one catalog index: an array of partition slots,
/// each holding nothing or one BTreeIndexPartition. A table without a
/// partition key has the single partition 0; one with a partition key 1024
/// partitions, numbered like the table's (bits 54-63 of a global tuple id).
/// Partition objects are made by the index's factory, lazily on the first
/// insert into a partition or, when the index is opened, for every partition
/// that has a tree in the database. A slot changes once, from null to its
/// object; creations are serialised by the mutex, reads take no lock.
///
/// Generated code sees the object as the run-time types
/// "talvo::PartitionedIndex" and "BTreeIndex" and reads its leading byte.
class PartitionedIndex {
    public:
    /// Walks the existing partitions of an index in ascending slot order;
    /// generated code keeps it in its own state
    struct PartitionIterator {
        /// The index walked
        PartitionedIndex* index;
        /// The slot to examine next
        uint64_t nextSlot;

        /// Run-time function: starts before the first partition
        static void init(PartitionIterator* iterator, PartitionedIndex* index);
        /// Run-time function: the next existing partition, null after the last
        static BTreeIndexPartition* next(PartitionIterator* iterator);
        /// Run-time function: nothing to release
        static void destroy(PartitionIterator* iterator);
    };

    /// The index number of the database's segment directory
    static constexpr uint32_t directoryIndexNumber = 0x3fffff;
    /// The partition slots of an index on a table with a partition key
    static constexpr uint32_t partitionedSlots = 1024;

    /// Non-zero while generated inserts leave the index alone; the first
    /// byte, read by generated code when it runs
    std::atomic<uint8_t> skipInserts{0};

    private:
    /// Creates and destroys the partition objects
    IndexPartitionFactory* factory;
    /// Serialises the creation of partition objects
    std::mutex mutex;
    /// The database holding the trees; set by open
    Database* database = nullptr;
    /// The number of the index in the catalog; names its segments and the
    /// index word of its log records
    uint32_t indexNumber = 0;
    /// The number of partition slots
    uint32_t slotCount = 0;
    /// The partition slots; null for a partition without an object yet
    std::unique_ptr<std::atomic<BTreeIndexPartition*>[]> partitions;
    /// The key description of all partitions; owned by the factory
    const KeyDescription* keyLayout = nullptr;

    /// Creates the object of slot partitionNumber through the factory and stores it
    BTreeIndexPartition* createPartition(uint32_t partitionNumber, bool loadRoot);

    public:
    /// Constructor; empty until open
    explicit PartitionedIndex(IndexPartitionFactory& factory);
    /// Destructor; destroys every partition object through the factory (the
    /// trees stay in the database)
    ~PartitionedIndex();
    PartitionedIndex(const PartitionedIndex&) = delete;
    PartitionedIndex& operator=(const PartitionedIndex&) = delete;

    /// Fills the index: one slot, or 1024 when the catalog's table of the
    /// index has a partition key (the segment directory has one slot); with
    /// loadExisting a partition object for every partition registered in
    /// the segment directory
    void open(Database& database, const KeyDescription& keyLayout, uint32_t indexNumber, bool loadExisting);
    /// open with a given number of slots (1 or 1024)
    void open(Database& database, const KeyDescription& keyLayout, uint32_t indexNumber, uint32_t slotCount, bool loadExisting);
    /// The partition slots a catalog index needs: 1024 when its table has a
    /// partition key, else 1 (1 for the segment directory)
    static uint32_t partitionSlotsOf(Database& database, uint32_t indexNumber);

    /// The factory
    IndexPartitionFactory& getFactory() const { return *factory; }
    /// The database
    Database* getDatabase() const { return database; }
    /// The index number
    uint32_t getIndexNumber() const { return indexNumber; }
    /// The number of partition slots
    uint32_t getSlotCount() const { return slotCount; }
    /// The key description
    const KeyDescription* getKeyLayout() const { return keyLayout; }
    /// The segment id of the index's trees: index number << 32 | 1
    uint64_t segmentId() const { return (uint64_t(indexNumber) << 32) | 1; }

    /// Run-time function: the object in a slot below the slot count, or null
    static BTreeIndexPartition* lookupPartition(PartitionedIndex* index, uint64_t partitionNumber);
    /// Run-time function: the object in a slot below the slot count,
    /// created (without a root) when the slot is empty
    static BTreeIndexPartition* lookupOrCreatePartition(PartitionedIndex* index, uint64_t partitionNumber);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
