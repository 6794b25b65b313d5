#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/database/IndexLogic.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
class CatalogIndex;
class CatalogTable;
class CodeGen;
class Database;
class IndexLookupLogic;
class PartitionedIndex;
struct KeyDescription;
struct SQLValue;
enum class IndexMethod : uint32_t;
enum class IndexRuntimeFunction : uint32_t;
//---------------------------------------------------------------------------
/// The index logic that knows how the indexed table is partitioned: which
/// index columns determine the partition of a search, and the partition
/// factory of the run-time index
class PartitionAwareIndexLogic : public IndexLogic, public IndexPartitionFactory {
    public:
    /// A partition column of the table found among the index columns
    struct PartitionColumn {
        /// The position of the column in the index key
        uint32_t keyPosition;
        /// The index column's collation
        Collation collate;
    };
    /// Emits the lookup of one partition (a pointer to a BTreeIndexPartition).
    /// matchFound is the pointer to a bool variable that the handler of a
    /// single-match lookup sets on a match, else absent.
    using PartitionLookup = std::function<void(IRPtr partition, IRPtr matchFound)>;

    protected:
    /// Does the table have partition columns?
    bool partitioned = false;
    /// The table's partition columns in partition-key order, each with its
    /// key position; empty unless the index covers all of them
    std::vector<PartitionColumn> partitionColumns;

    /// The partition part of prepare: finds the partition columns among the index columns
    void preparePartitions(const CatalogTable& table, const CatalogIndex& index);

    public:
    /// Constructor
    explicit PartitionAwareIndexLogic(uint32_t indexNumber) : IndexLogic(indexNumber) {}

    /// Does the table have partition columns?
    bool isPartitioned() const { return partitioned; }
    /// The partition columns among the index columns
    const std::vector<PartitionColumn>& getPartitionColumns() const { return partitionColumns; }
    /// Does a search over the first valueCount key values know its
    /// partition? Always for an unpartitioned table
    bool searchKnowsPartition(uint32_t valueCount) const;
    /// Emits the partition number of a search over values (count of them;
    /// only when searchKnowsPartition(count)); 0 for an unpartitioned table
    IRUInt64 emitSearchPartition(CodeGen& codegen, const SQLValue* values, uint32_t count) const;
    /// Emits the pointer to the partition of a search (null when it does not exist)
    IRPtr emitSearchPartitionPointer(CodeGen& codegen, IRPtr index, const SQLValue* values, uint32_t count) const;
    /// Emits a loop over every existing partition of the run-time index that
    /// emits lookupInPartition per partition; with singleMatch the loop ends
    /// after the first partition whose lookup set the match-found flag
    void generateForEachPartition(CodeGen& codegen, IRPtr index, bool singleMatch, const PartitionLookup& lookupInPartition) const;
};
//---------------------------------------------------------------------------
/// The code-generation object of a partitioned B-tree index: one per catalog
/// index for the life of the open database. It builds the index's key
/// layout and compiles the key comparisons and leaf searches that the
/// B-tree calls, creates the run-time index and its partitions, and emits
/// the index operations of generated code.
///
/// A key holds the index columns and then the tuple id (a BigInt that is
/// never NULL). Index columns sort as their catalog entry says: ascending
/// columns smaller values first, descending ones larger values first, NULL
/// before or after every value by the column's nullsFirst flag.
///
/// The leading flag byte of a run-time index tells generated inserts to
/// leave the index alone (emitSkipsInserts).
class PartitionedIndexLogic : public PartitionAwareIndexLogic {
    protected:
    /// The row layout of a materialised key
    RowLayout keyLayout;
    /// The key description; null until prepared
    std::unique_ptr<KeyDescription> description;

    public:
    /// Constructor; nothing prepared
    explicit PartitionedIndexLogic(uint32_t indexNumber);
    /// Destructor
    ~PartitionedIndexLogic() override;

    void prepare(const CatalogTable& table, const CatalogIndex& index) override;
    const KeyDescription& keyDescription() const override;
    PartitionedIndex* createIndex(Database& database, bool openExisting) override;
    void destroyIndex(PartitionedIndex* index) override;
    void releaseCode() override;
    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override;
    void destroyPartition(BTreeIndexPartition* partition) override;

    /// Is the key description built?
    bool isPrepared() const { return description != nullptr; }
    /// The row layout of a materialised key
    const RowLayout& getKeyLayout() const { return keyLayout; }
    /// Can the key column at the position hold NULL? A search key of any
    /// other column has no NULL to search by
    bool keyColumnHoldsNulls(uint32_t position) const;
    /// The number of key attributes, the tuple id included
    uint32_t attributeCount() const { return static_cast<uint32_t>(keyLayout.getTypes().size()); }

    /// Emits the load of the leading flag byte of the run-time index at
    /// index: true while generated inserts must leave the index alone. The
    /// byte is read each time the code runs, never when it is compiled, so
    /// a plan compiled before the flag changes obeys the new value.
    static IRBool emitSkipsInserts(CodeGen& codegen, IRPtr index);
    /// Emits maintain (the insertion of a tuple's entry) behind a run-time
    /// test of the flag byte: the entry is inserted only while it is clear
    static void emitUnlessSkippingInserts(CodeGen& codegen, IRPtr index, const std::function<void()>& maintain);

    //--- Lookups, maintenance and bulk load (IndexLookupLogic.cpp, IndexMaintenanceLogic.cpp, IndexBulkLoadLogic.cpp)
    /// A lookup generator for equality on the first n key attributes
    std::unique_ptr<IndexLookupLogic> createLookup(uint32_t n) const;
    /// A lookup generator positioned by n key attributes that matches on the first n - 1
    std::unique_ptr<IndexLookupLogic> createRangeLookup(uint32_t n) const;
    /// Emits the insertion of the entry of the tuple tid with the key values (count index columns)
    void generateInsert(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid) const;
    /// Emits the insertion with a check that no entry has the same index columns (23505)
    void generateInsertUnique(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid) const;
    /// Emits the removal of the entry of the tuple tid with the key values
    void generateRemove(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid) const;
    /// Emits the key of an entry into a temporary: count index columns, then the key tuple number
    IRVariable materializeKey(const SQLValue* values, uint32_t count, IRUInt64 keyTid) const;
    /// Emits a search key into a temporary: the first n index columns only
    IRVariable materializeSearchKey(const SQLValue* values, uint32_t n) const;
    /// Emits the release of the strings a key owns (count index columns)
    void releaseKey(const IRVariable& key, const SQLValue* values, uint32_t count) const;
    /// Emits the release of the strings a search key owns (n index columns)
    void releaseSearchKey(const IRVariable& key, const SQLValue* values, uint32_t n) const;
    /// Emits the insertion of a materialised key into a partition
    void generatePartitionInsert(IRPtr partition, IRPtr key) const;
    /// Emits the checked insertion of a materialised key into a partition
    void generatePartitionInsertUnique(IRPtr partition, IRPtr key) const;
    /// Emits the removal of a materialised key from a partition
    void generatePartitionRemove(IRPtr partition, IRPtr key) const;
    /// The bytes of a bulk-load state (global or thread-local)
    uint32_t bulkLoadStateSize() const;
    /// Emits the construction of a bulk-load state for the run-time index
    void generateBulkLoadInit(IRPtr state, IRPtr index) const;
    /// Emits the destruction of a bulk-load state
    void generateBulkLoadDestroy(IRPtr state) const;
    /// Emits the storing of one entry of the tuple tid into a thread-local bulk-load state
    void generateStoreEntry(IRPtr local, const SQLValue* values, uint32_t count, IRUInt64 tid) const;
    /// Emits the sorting of a thread-local state's entries
    void generateSortLocal(IRPtr global, IRPtr local) const;
    /// Emits the hand-over of a thread-local state's entries to the global state
    void generateDonateEntryMemory(IRPtr global, IRPtr local) const;
    /// The number of parallel phases of a bulk load
    uint32_t bulkLoadPhaseCount() const { return 2; }
    /// Emits the set-up of a phase's job
    void generatePhaseSetup(uint32_t phase, IRPtr global, IRPtr job) const;
    /// Emits the work on one work item of a phase
    void generatePhaseWork(uint32_t phase, IRPtr global, IRPtr workItem) const;
    /// Emits the end of a phase
    void generatePhaseFinish(uint32_t phase, IRPtr global, IRPtr job) const;
    /// The logic that created a run-time index (its partition factory); XX000 for another factory
    static const PartitionedIndexLogic& logicOf(PartitionedIndex& index);
    /// The code-generation object of a catalog index's logic (every one is
    /// made by makePartitionedIndexLogic, the factory code generation installs)
    static PartitionedIndexLogic& of(IndexLogic& logic) { return static_cast<PartitionedIndexLogic&>(logic); }
    /// The code-generation object of a catalog index's logic
    static const PartitionedIndexLogic& of(const IndexLogic& logic) { return static_cast<const PartitionedIndexLogic&>(logic); }

    private:
    /// The parts of a global tuple id that index maintenance uses
    struct IndexTidParts {
        /// The partition number
        IRUInt64 partition;
        /// The tuple number a key stores
        IRUInt64 keyTid;
    };
    /// Emits the split of a global tuple id: partition 0 and the whole id
    /// for an unpartitioned table, else the top bits and the low 54 bits
    IndexTidParts splitTid(IRUInt64 tid) const;
    /// Emits a change of the entry of the tuple tid: the key materialised,
    /// the partition found through partitionLookup, change emitted on the
    /// partition and the key, the key released
    void generateEntryChange(IRPtr index, const SQLValue* values, uint32_t count, IRUInt64 tid, IndexRuntimeFunction partitionLookup, const std::function<void(IRPtr partition, IRPtr key)>& change) const;
};
//---------------------------------------------------------------------------
/// The logic of a catalog index of a method
std::unique_ptr<PartitionedIndexLogic> makePartitionedIndexLogic(IndexMethod method, uint32_t indexNumber);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
