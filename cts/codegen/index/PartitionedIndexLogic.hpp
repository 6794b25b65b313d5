#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <functional>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogIndex;
class CodeGen;
class CatalogTable;
class IndexLookupLogic;
class RowLayout;
struct SQLValue;
enum class IndexMethod : uint32_t;
//---------------------------------------------------------------------------
/// The code-generation object of a partitioned index: owned by the catalog
/// index (or the segment directory) and destroyed through its virtual
/// destructor.
///
/// The smallest interface so far: it carries the index number and accepts
/// the catalog entries; key layouts and the storage operations come with the
/// index code generation.
class PartitionedIndexLogic {
    /// The index number
    uint32_t indexId;

    public:
    /// Constructor
    explicit PartitionedIndexLogic(uint32_t indexId) : indexId(indexId) {}
    /// Destructor
    virtual ~PartitionedIndexLogic();
    PartitionedIndexLogic(const PartitionedIndexLogic&) = delete;
    PartitionedIndexLogic& operator=(const PartitionedIndexLogic&) = delete;

    /// The index number
    uint32_t getIndexId() const { return indexId; }
    /// Prepares the logic from the catalog entries of the indexed table and the index
    virtual void prepare(const CatalogTable& table, const CatalogIndex& index);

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
    /// The layout of a materialised key
    const RowLayout& getKeyLayout() const;
    /// Emits the number of the one partition that can hold entries equal to
    /// the first count index columns; absent when every partition must be searched
    IRUInt64 searchPartition(CodeGen& codegen, const SQLValue* values, uint32_t count) const;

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
};
//---------------------------------------------------------------------------
/// The logic of a catalog index of a method
std::unique_ptr<PartitionedIndexLogic> makePartitionedIndexLogic(IndexMethod method, uint32_t indexNumber);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
