#pragma once
//---------------------------------------------------------------------------
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::btreeoperationstest {
//---------------------------------------------------------------------------
/// Makes and frees plain partition objects for the tests' indexes
class TestPartitionFactory : public IndexPartitionFactory {
    public:
    /// Constructs and attaches
    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override {
        auto partition = std::make_unique<BTreeIndexPartition>(index);
        partition->attach(database, partitionNumber, attachRoot);
        return partition.release();
    }
    /// Returns the slot and frees
    void destroyPartition(BTreeIndexPartition* partition) override {
        partition->releaseSlot();
        delete partition;
    }
};
//---------------------------------------------------------------------------
/// Enters an index into the database's index table, where rollback finds it
inline void registerIndex(Database& database, PartitionedIndex& index) {
    database.getIndexStorage().growTo(index.getIndexNumber());
    database.getIndexStorage().at(index.getIndexNumber()) = &index;
}
/// Takes an index out of the database's index table
inline void unregisterIndex(Database& database, PartitionedIndex& index) { database.getIndexStorage().at(index.getIndexNumber()) = nullptr; }
//---------------------------------------------------------------------------
/// A database with a started transaction and an index over one key
/// description with its partitions
class BTreeOperationsTest : public databasetest::DatabaseTest {
    protected:
    /// The factory
    TestPartitionFactory factory;
    /// The index
    std::unique_ptr<PartitionedIndex> index;

    /// Opens the index over the keys with a number of partition slots
    void openIndex(const KeyDescription& keys, uint32_t slots = 1) {
        index = std::make_unique<PartitionedIndex>(factory);
        index->open(database, keys, 7, slots, false);
        registerIndex(database, *index);
    }
    /// Ends the transaction before the index goes
    void TearDown() override {
        DatabaseTest::TearDown();
        if (index) unregisterIndex(database, *index);
        index.reset();
    }
    /// The partition object of a number, created when missing
    BTreeIndexPartition& partition(uint32_t number = 0) { return *PartitionedIndex::lookupOrCreatePartition(index.get(), number); }
    public:
    /// Commits the current statement and starts the next one
    void nextStatement() {
        transaction->commitIfActive();
        transaction->startStatement();
    }
};
//---------------------------------------------------------------------------
/// Runs a function as a statement of another transaction on this thread
/// and leaves that transaction running
class OtherTransaction {
    /// The transaction
    Transaction transaction;

    public:
    /// Constructor; the transaction registers with its first statement
    explicit OtherTransaction(Database& database) : transaction(&database) {}
    /// Destructor; commits what is still open
    ~OtherTransaction() { commit(); }
    /// Runs a function in the transaction's context
    template <typename F>
    void run(F function) {
        TransactionContextScope scope(&transaction);
        if (transaction.getState() == TransactionState::Idle) transaction.startStatement();
        function();
    }
    /// Commits
    void commit() {
        TransactionContextScope scope(&transaction);
        if (transaction.getState() != TransactionState::Idle) transaction.commitIfActive();
    }
};
//---------------------------------------------------------------------------
/// The tuple ids a lookup of a key on its first matchAttributes attributes
/// returns, with the visibility of each
struct LookupResult {
    /// The tuple ids in the order found
    std::vector<uint64_t> tupleIds;
    /// Their visibilities
    std::vector<uint8_t> visibilities;
};
//---------------------------------------------------------------------------
/// Looks a key up as generated code does
inline LookupResult lookupAll(PartitionedIndex& index, BTreeIndexPartition* partition, const std::byte* key, uint32_t searchAttributes, uint32_t matchAttributes, bool reportInsert = false, bool reportRemove = false) {
    alignas(BTreeIndexPartition::LookupIterator) std::byte storage[sizeof(BTreeIndexPartition::LookupIterator)];
    auto* iterator = reinterpret_cast<BTreeIndexPartition::LookupIterator*>(storage);
    BTreeIndexPartition::setupLookup(&index, iterator, reportInsert, reportRemove, searchAttributes, matchAttributes);
    LookupResult result;
    for (bool found = BTreeIndexPartition::lookup(partition, iterator, key); found; found = BTreeIndexPartition::lookupNext(iterator)) {
        result.tupleIds.push_back(BTreeIndexPartition::LookupIterator::accessGlobalTid(iterator));
        result.visibilities.push_back(BTreeIndexPartition::LookupIterator::accessVisibility(iterator));
    }
    BTreeIndexPartition::destroyLookup(iterator);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
