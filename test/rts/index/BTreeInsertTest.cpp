/*
 * Runs inserts, unique inserts and removes against one B-tree partition and checks which tuple ids
 * each transaction then sees. The fixture packs a value and a tuple id into a key, hands it to the
 * partition and reads back through a lookup on the value. Plain calls act for the fixture's own
 * transaction, while calls inside OtherTransaction::run() act for a second one, so the same find()
 * can give different answers. nextStatement() settles the work done so far for transactions opened
 * later, and abortStatement() followed by startStatement() drops it. The later tests look at the
 * leaf's tid words and at leaf splits.
 */
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeOperationsTestSupport.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreeinserttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreeoperationstest;
using namespace talvo::btreetest;
using talvo::test::expectRuntimeError;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An index over an integer column and the tid word
class BTreeInsertTest : public BTreeOperationsTest {
    protected:
    /// The test keys
    unique_ptr<TestKeys> testKeys = TestKeys::int64Keys();
    /// Their description
    const KeyDescription& keys = testKeys->description();

    /// Opens the index
    void SetUp() override {
        // The inherited setup runs first because openIndex() below belongs to the base fixture as
        // well.
        BTreeOperationsTest::SetUp();
        // keys is a reference bound to testKeys' description during construction, so testKeys has
        // to stay declared ahead of it. Index and key() share this one description, which keeps
        // the built keys in the layout the index reads.
        openIndex(keys);
    }

    public:
    /// The key of a value and a tuple id
    TestKey key(int64_t value, uint64_t tupleId) const { return testKeys->key({value}, tupleId); }
    /// The tuple ids of a value visible to the current transaction
    vector<uint64_t> find(int64_t value) { return lookupAll(*index, &partition(), key(value, 0).data(), 1, 1).tupleIds; }
    /// Inserts a key
    void insert(int64_t value, uint64_t tupleId) { partition().insert(key(value, tupleId).data()); }
    /// Inserts a key uniquely
    void insertUnique(int64_t value, uint64_t tupleId) { partition().insertUnique(key(value, tupleId).data()); }
    /// Removes a key
    void remove(int64_t value, uint64_t tupleId) { partition().remove(key(value, tupleId).data()); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, AscendingInsertsGoBehindThePreviousEntry) {
    // Value i goes in with tuple id i + 1, so mixing up the two would show: value 49 must yield
    // 50. Positions count within a leaf, so the check in the loop also relies on all 50 entries
    // fitting into one leaf.
    for (uint64_t i = 0; i < 50; ++i) {
        insert(static_cast<int64_t>(i), i + 1);
        // The remembered position is the new entry's: the next insert goes right behind it
        EXPECT_EQ(partition().threadState().position, i);
    }
    EXPECT_EQ(find(0), (vector<uint64_t>{1}));
    EXPECT_EQ(find(49), (vector<uint64_t>{50}));
    // Value 50 is one past the largest inserted value, where a lookup that returned its neighbour
    // would be caught.
    EXPECT_TRUE(find(50).empty());
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, InsertsAreVisibleOnlyToTheInsertingTransactionUntilItCommits) {
    insert(5, 1);
    OtherTransaction other(database);
    other.run([&] { EXPECT_TRUE(find(5).empty()); });
    EXPECT_EQ(find(5), (vector<uint64_t>{1}));
    // With the additional true the lookup reports the entry that find() leaves out for this
    // transaction, and marks it with visibility 2.
    other.run([&] { EXPECT_EQ(lookupAll(*index, &partition(), key(5, 0).data(), 1, 1, true).visibilities, (vector<uint8_t>{2})); });
    other.commit();
    nextStatement();
    // The first reader has committed, so a new transaction does the check once nextStatement() has
    // settled the insert.
    OtherTransaction later(database);
    later.run([&] { EXPECT_EQ(find(5), (vector<uint64_t>{1})); });
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, RemoveOfAnEntryOfARunningTransactionConflicts) {
    OtherTransaction other(database);
    other.run([&] { insert(5, 1); });
    // SQLSTATE 40001 is a serialization failure. The key is in the index, but its insert is still
    // undecided, so the remove must report a conflict and not the "not found" error of an absent
    // key.
    expectRuntimeError([&] { remove(5, 1); }, "40001", "conflict with concurrent transaction");
    other.commit();
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, RemoveOfACommittedEntryHidesItFromLaterTransactionsOnly) {
    insert(5, 1);
    insert(5, 2);
    nextStatement();
    // This transaction reads before the remove below, so its view already holds both entries when
    // (5, 1) is taken away.
    OtherTransaction older(database);
    older.run([&] { EXPECT_EQ(find(5), (vector<uint64_t>{1, 2})); });
    remove(5, 1);
    // The removing transaction sees its own removal at once, without a nextStatement() in between.
    EXPECT_EQ(find(5), (vector<uint64_t>{2}));
    // The older transaction still sees the entry, reported as removed concurrently when asked
    older.run([&] {
        EXPECT_EQ(find(5), (vector<uint64_t>{1, 2}));
        // The second flag asks for concurrent removals: tuple 1 comes back with code 3, while the
        // untouched tuple 2 keeps 0.
        EXPECT_EQ(lookupAll(*index, &partition(), key(5, 0).data(), 1, 1, false, true).visibilities, (vector<uint8_t>{3, 0}));
    });
    older.commit();
    nextStatement();
    EXPECT_EQ(find(5), (vector<uint64_t>{2}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, RemoveOfAMissingKeyMarksNothing) {
    insert(5, 1);
    insert(5, 3);
    insert(6, 2);
    nextStatement();
    // The search lands on (5, 3) and (6, 2): neither holds the key
    expectRuntimeError([&] { remove(5, 2); }, "XX000", "index entry to remove not found");
    // Value 7 lies above all stored values, while tuple id 2 does exist under value 6. A remove
    // that compared the tuple id alone would mark (6, 2) here.
    expectRuntimeError([&] { remove(7, 2); }, "XX000", "index entry to remove not found");
    // The three inserts were settled by nextStatement(), so this abort takes none of them back. A
    // mark set by a failed remove would show in the lookups that follow.
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(find(5), (vector<uint64_t>{1, 3}));
    EXPECT_EQ(find(6), (vector<uint64_t>{2}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, RemoveAfterALookupBehindTheLastEntry) {
    insert(5, 1);
    insert(6, 2);
    nextStatement();
    // The lookup leaves the thread's position behind the leaf's last entry
    EXPECT_TRUE(find(7).empty());
    // Two entries occupy positions 0 and 1, so 2 is one past the end and denotes no entry.
    EXPECT_EQ(partition().threadState().position, 2u);
    // The remove has to reach (6, 2) at position 1 although the remembered position points behind
    // it. Reading an entry at the remembered position would go past the leaf's entries.
    remove(6, 2);
    nextStatement();
    EXPECT_TRUE(find(6).empty());
    EXPECT_EQ(find(5), (vector<uint64_t>{1}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, RemoveTwiceFails) {
    insert(5, 1);
    nextStatement();
    remove(5, 1);
    nextStatement();
    // An entry whose removal is already visible counts as absent, so the second remove gets the
    // same error as a key that was never inserted.
    expectRuntimeError([&] { remove(5, 1); }, "XX000", "index entry to remove not found");
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, UniqueInsertChecksTheOtherEntriesOfTheColumns) {
    // prepare is a plain function pointer, so its lambdas cannot capture anything and receive the
    // fixture, the second transaction and the value as arguments. A null sqlState selects the
    // success branch below, which does not read message.
    struct Case {
        const char* name;
        /// Prepares the entries with value v other than the new one (tuple id 1000 + v)
        void (*prepare)(BTreeInsertTest& test, OtherTransaction& other, int64_t v);
        /// The expected SQLSTATE, or null for success
        const char* sqlState;
        /// The expected message
        const char* message;
    };
    // The expected result depends on what the inserting transaction can know about the other
    // entry. An entry it sees is a definite violation, 23505, even if a running transaction is
    // removing it. An entry whose insert is undecided gives 40001, since it may still vanish. An
    // entry it sees as removed does not block the insert.
    const Case cases[] = {
        {"committed visible entry", [](BTreeInsertTest& test, OtherTransaction&, int64_t v) { test.insert(v, v); }, "23505", "unique constraint violation"},
        {"entry of a running transaction", [](BTreeInsertTest& test, OtherTransaction& other, int64_t v) { other.run([&] { test.insert(v, v); }); }, "40001", "potential unique constraint violation"},
        {"entry whose removal is visible",
         [](BTreeInsertTest& test, OtherTransaction&, int64_t v) {
             test.insert(v, v);
             test.nextStatement();
             test.remove(v, v);
         },
         nullptr, nullptr},
        {"entry whose removal by a running transaction is not visible",
         [](BTreeInsertTest& test, OtherTransaction& other, int64_t v) {
             test.insert(v, v);
             // The insert has to be settled before the other transaction removes the entry.
             // Otherwise that remove would itself fail with a conflict.
             test.nextStatement();
             other.run([&] { test.remove(v, v); });
         },
         "23505", "unique constraint violation"},
        {"entries of other values only",
         [](BTreeInsertTest& test, OtherTransaction&, int64_t v) {
             // The neighbours on both sides of v are taken, so a check that looked at an adjacent
             // entry without comparing its value would report a false violation.
             test.insert(v - 1, v);
             test.insert(v + 1, v + 1);
         },
         nullptr, nullptr},
    };
    int64_t v = 10;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a value of its own, from 20 for the first to 60 for the fifth, so entries
        // left by one case cannot disturb the next. The neighbours 59 and 61 written by the last
        // case fall between these values.
        v += 10;
        OtherTransaction other(database);
        c.prepare(*this, other, v);
        // Settles what prepare did in the fixture's transaction, while changes made through other
        // stay undecided until its commit at the end of the loop.
        nextStatement();
        // The offset tells the new entry from the prepared one: for v = 20 the prepared tuple id
        // is 20 and the new one 1020.
        const uint64_t tupleId = 1000 + static_cast<uint64_t>(v);
        if (c.sqlState) {
            expectRuntimeError([&] { insertUnique(v, tupleId); }, c.sqlState, c.message);
            // Ends the failed statement before the next case, which works with the same
            // transaction object.
            transaction->abortStatement();
            transaction->startStatement();
        } else {
            insertUnique(v, tupleId);
            EXPECT_EQ(find(v), (vector<uint64_t>{tupleId}));
            nextStatement();
        }
        // Committing only now keeps the second transaction running during the unique check, which
        // the two cases that write through it depend on.
        other.commit();
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, FailedUniqueInsertLeavesNoEntryVisible) {
    insert(5, 1);
    nextStatement();
    OtherTransaction other(database);
    expectRuntimeError([&] { insertUnique(5, 2); }, "23505", "unique constraint violation");
    // Nobody sees the refused entry, not even the refused transaction itself
    EXPECT_EQ(find(5), (vector<uint64_t>{1}));
    other.run([&] { EXPECT_EQ(find(5), (vector<uint64_t>{1})); });
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(find(5), (vector<uint64_t>{1}));
    // The value is still taken; another value is not
    expectRuntimeError([&] { insertUnique(5, 3); }, "23505", "unique constraint violation");
    transaction->abortStatement();
    transaction->startStatement();
    // Tuple id 2 is the one refused above with value 5. It must be usable again under another
    // value.
    insertUnique(6, 2);
    EXPECT_EQ(find(6), (vector<uint64_t>{2}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, UniqueInsertsOfTwoRunningTransactionsSeeEachOther) {
    // The second insert passes the check before it inserts, then meets the first one's entry
    OtherTransaction other(database);
    other.run([&] { insertUnique(5, 1); });
    // The first transaction's entry is not visible here, yet it must stop the insert: if both went
    // through, value 5 would be there twice after the commits.
    expectRuntimeError([&] { insertUnique(5, 2); }, "40001", "potential unique constraint violation");
    transaction->abortStatement();
    other.commit();
    // The new statement starts only after the other transaction has committed, so that its lookup
    // can see tuple 1.
    transaction->startStatement();
    EXPECT_EQ(find(5), (vector<uint64_t>{1}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, RolledBackInsertIsRevoked) {
    insert(5, 1);
    nextStatement();
    insert(5, 2);
    // Leaves both kinds of change to undo in one statement: a new entry for tuple 2 and a removal
    // mark on the settled tuple 1. The abort must take back both.
    remove(5, 1);
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(find(5), (vector<uint64_t>{1}));
    // The tuple id may come back with the same key
    insert(5, 2);
    nextStatement();
    EXPECT_EQ(find(5), (vector<uint64_t>{1, 2}));
    remove(5, 2);
    nextStatement();
    EXPECT_EQ(find(5), (vector<uint64_t>{1}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, BulkLoadingTransactionsStampTheLeafWithTheirEpoch) {
    // This entry is written outside a bulk load, so its tid word carries no epoch flag and serves
    // as the contrast to the next one.
    insert(1, 1);
    nextStatement();
    // Both helpers read the leaf the thread visited last and look it up anew at each call, so they
    // follow the most recent insert, remove or lookup.
    auto leafTid = [&](uint32_t i) { return BTreeTreeNode(partition().threadState().leaf, keys).slotTid(i); };
    auto leafEpoch = [&] { return BTreeTreeNode(partition().threadState().leaf, keys).bulkLoadEpoch(); };
    transaction->ensureSchemaLock();
    transaction->startBulkLoad();
    // The epoch is read after startBulkLoad(), since the result of getEpoch() is dereferenced and
    // has to hold a value by then.
    const uint64_t first = *transaction->getEpoch();
    insert(2, 2);
    EXPECT_EQ(leafEpoch(), first);
    EXPECT_EQ(leafTid(0), 1u);
    EXPECT_EQ(leafTid(1), 2u | BTreeNode::insertedInEpochFlag);
    EXPECT_EQ(find(2), (vector<uint64_t>{2}));
    OtherTransaction other(database);
    other.run([&] { EXPECT_TRUE(find(2).empty()); });
    other.commit();
    nextStatement();
    EXPECT_EQ(find(2), (vector<uint64_t>{2}));

    // A later load clears the older epoch's flags before it stamps its own
    nextStatement();
    transaction->ensureSchemaLock();
    transaction->startBulkLoad();
    const uint64_t second = *transaction->getEpoch();
    // The stamp checks below prove something only if the two loads have different epochs.
    ASSERT_NE(second, first);
    insert(3, 3);
    remove(1, 1);
    EXPECT_EQ(leafEpoch(), second);
    EXPECT_EQ(leafTid(0), 1u | BTreeNode::markedFlag | BTreeNode::removedInEpochFlag);
    // The leaf has room for one epoch only. If the flag of the first load stayed on tuple 2, the
    // entry would now count as an insert of the second load and vanish for other transactions.
    EXPECT_EQ(leafTid(1), 2u);
    EXPECT_EQ(leafTid(2), 3u | BTreeNode::insertedInEpochFlag);
    // The second transaction runs again after its commit above. It must still see tuple 1 and not
    // yet tuple 3, as the load is unfinished.
    other.run([&] {
        EXPECT_EQ(find(1), (vector<uint64_t>{1}));
        EXPECT_TRUE(find(3).empty());
    });
    other.commit();
    nextStatement();
    EXPECT_TRUE(find(1).empty());
    EXPECT_EQ(find(3), (vector<uint64_t>{3}));
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertTest, ManyInsertsAndRemovesSplitAndKeepEveryLiveEntry) {
    constexpr uint64_t count = 20000;
    // 7919 and 20000 have no common factor, so the products modulo count visit each value exactly
    // once in scattered order: 0, 7919, 15838, 3757 and so on. Inserts therefore hit leaves all
    // over the tree and not just its right edge.
    for (uint64_t i = 0; i < count; ++i) insert(static_cast<int64_t>((i * 7919) % count), i + 1);
    nextStatement();
    // The multiplier is odd and count is even, so an even i gives an even value. This removes
    // every second value in key order, which thins out all parts of the tree alike.
    for (uint64_t i = 0; i < count; i += 2) remove(static_cast<int64_t>((i * 7919) % count), i + 1);
    nextStatement();
    for (uint64_t i = 0; i < count; ++i) {
        auto found = find(static_cast<int64_t>((i * 7919) % count));
        if (i % 2) {
            // ASSERT ends the test at the first wrong value, which avoids thousands of follow-up
            // messages when a split loses entries.
            ASSERT_EQ(found, (vector<uint64_t>{i + 1})) << i;
        } else {
            ASSERT_TRUE(found.empty()) << i;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
