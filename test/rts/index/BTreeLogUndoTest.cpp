#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/BTreeSplit.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <future>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreelogundotest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreetest;
using namespace talvo::btreetreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Rollbacks of entry records through the database's log: the index is
/// entry 7 of the database's index table
class BTreeLogUndoTest : public BTreeTreeTest {
    protected:
    /// Registers the index
    void SetUp() override {
        BTreeTreeTest::SetUp();
        database.getIndexStorage().growTo(7);
        database.getIndexStorage().at(7) = index.get();
    }
    /// Unregisters it
    void TearDown() override {
        database.getIndexStorage().at(7) = nullptr;
        BTreeTreeTest::TearDown();
    }
    /// The tids of the live entries in order
    vector<uint64_t> liveTids() {
        vector<uint64_t> tids;
        for (auto& entry : scanTree(*partition, *testKeys)) tids.push_back(entry.tid);
        return tids;
    }
};
//---------------------------------------------------------------------------
/// A thread that joins a transaction, runs a function in it and stays until
/// it is destroyed, as a worker of the pool keeps its log buffer
class TransactionThread {
    /// Set when the function is done
    std::promise<void> done;
    /// Set when the thread may end
    std::promise<void> leave;
    /// The thread
    std::thread thread;

    public:
    /// Constructor; returns once the function is done
    TransactionThread(Transaction& transaction, std::function<void()> function)
        : thread([this, &transaction, function] {
              {
                  TransactionContextScope scope(&transaction);
                  function();
              }
              done.set_value();
              leave.get_future().wait();
          }) {
        done.get_future().wait();
    }
    /// Destructor; lets the thread end
    ~TransactionThread() {
        leave.set_value();
        thread.join();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogUndoTest, RollbackFindsEntriesThatSplitsMoved) {
    // Committed: every tenth key; rolled back: the others, enough to split
    // the leaves that held the committed ones many times
    vector<uint64_t> committed;
    for (int64_t value = 0; value < 4000; value += 10) {
        insert({value}, uint64_t(value) + 1);
        committed.push_back(uint64_t(value) + 1);
    }
    transaction->commitIfActive();
    transaction->startStatement();
    for (int64_t value = 0; value < 4000; ++value)
        if (value % 10) insert({value}, uint64_t(value) + 1);
    EXPECT_EQ(liveTids().size(), 4000u);
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(liveTids(), committed);
    EXPECT_EQ(expectSound(), committed.size());
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogUndoTest, UndoRefusesALeafWithoutTheKey) {
    // An insert whose entry is gone cannot be compensated, not even by the
    // entry of its tuple under another key: nothing is changed
    auto tupleKey = testKeys->key({int64_t(5)}, 6);
    insert({int64_t(1)}, 2);
    insert({int64_t(9)}, 6);
    string payload(16 + 4 + testKeys->description().fullStride(), '\0');
    uint32_t indexWord = BTreeLogTarget::makeIndexWord(7, 0), type = uint32_t(BTreeRecordType::InsertEntry);
    memcpy(payload.data() + 8, &indexWord, 4);
    memcpy(payload.data() + 12, &type, 4);
    memcpy(payload.data() + 20, tupleKey.data(), testKeys->description().fullStride());
    talvo::test::expectRuntimeError([&] { BTreeLogRecord::undo(payload.data(), payload.size(), {}); }, "XX000", "database is in an inconsistent state");
    EXPECT_EQ(liveTids(), (vector<uint64_t>{2, 6}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeLogUndoTest, RollbackUndoesTheRemovalOfAMovedEntryBeforeItsInsert) {
    // LSNs rise per thread and per page, not globally. The transaction
    // inserts an entry on a leaf that a thread far ahead logged on; another
    // of its threads splits the leaf, the entry moving to the new one; a
    // third removes the entry there. The rollback merges the threads'
    // records by LSN and must meet the removal before the insert.
    const int64_t moved = 1500;
    vector<uint64_t> committed;
    for (int64_t value = 0; value < 4200; ++value)
        if (value != moved) {
            insert({value}, uint64_t(value) + 1);
            committed.push_back(uint64_t(value) + 1);
        }
    transaction->commitIfActive();
    transaction->startStatement();
    auto latchFirstLeaf = [&](ExclusiveGuard& parent, ExclusiveGuard& leaf) {
        fixExclusive(partition->root, parent, &BTreeNodeOwner::instance);
        fixExclusive(BTreeTreeNode(parent, testKeys->description()).child(0), leaf, &BTreeNodeOwner::instance);
    };
    {
        ExclusiveGuard parent, leaf;
        latchFirstLeaf(parent, leaf);
        ASSERT_TRUE(BTreeTreeNode(leaf, testKeys->description()).isLeaf());
        ASSERT_GT(BTreeTreeNode(leaf, testKeys->description()).count(), 2000u);
        leaf.setPageLsn(uint64_t(1) << 40);
    }
    insert({moved}, uint64_t(moved) + 1);
    TransactionThread splitter(*transaction, [&] {
        ExclusiveGuard parent, leaf;
        latchFirstLeaf(parent, leaf);
        // The new leaf takes the entries from 1000 on
        btreesplit::splitLeaf(*partition, parent, leaf, 1000, partition->minimumNodeSize, true);
    });
    TransactionThread remover(*transaction, [&] {
        auto key = testKeys->key({moved}, uint64_t(moved) + 1);
        DescentPath threadPath;
        ExclusiveGuard leaf;
        btreedescent::descendForRemove(*partition, threadPath, key.data(), 0, leaf);
        BTreeTreeNode view(leaf, testKeys->description());
        uint32_t position = BTreeSearch::searchLeafTuple(testKeys->description(), leaf.getPage(), view.getPageSize(), key.data(), 0);
        auto writer = btreeRecordWriter();
        MarkEntryRecord record(partition->logTarget(), leaf, position, writer);
        record.apply(leaf);
        releaseLogged(leaf, writer);
    });
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(liveTids(), committed);
    EXPECT_EQ(expectSound(), committed.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
