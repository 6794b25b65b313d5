#include "rts/index/BTreeLogRecord.hpp"
#include "rts/index/BTreeTreeTestSupport.hpp"
#include <gtest/gtest.h>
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
}
//---------------------------------------------------------------------------
