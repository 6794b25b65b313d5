/*
 * Runs random inserts, unique inserts, removes and lookups on an index and compares the outcome
 * with a multimap that sorts its keys the same way. Every operation is a statement in a
 * transaction of its own, and the model changes after the statement has returned. With a single
 * writer, lookups are compared exactly while the index changes. With several threads, the writers
 * share out the key values and keep separate models, while readers check a set of rows that stays;
 * the models are merged for an exact comparison after the join. Both tests end with a check of the
 * tree structure.
 */
#include "rts/index/BTreeOperationsTestSupport.hpp"
#include "rts/index/BTreeVerify.hpp"
#include "rts/index/BTreeTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace btreeinsertrandomtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::btreeoperationstest;
using namespace talvo::btreetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Orders decoded keys as the index does, tid word included
struct KeyOrder {
    /// The keys
    const TestKeys* keys;
    /// Less?
    bool operator()(const DecodedKey& a, const DecodedKey& b) const { return keys->compare(a, b) < 0; }
};
//---------------------------------------------------------------------------
/// The committed content of an index: its keys with their tuple ids
using Model = multimap<DecodedKey, uint64_t, KeyOrder>;
//---------------------------------------------------------------------------
/// A key type of the random test
struct KeyType {
    /// The name
    const char* name;
    /// Makes the test keys
    unique_ptr<TestKeys> (*make)(bool unique);
    /// Draws the columns of a key from a small domain, so that values repeat
    vector<TestValue> (*draw)(mt19937_64& random, uint64_t domain);
};
//---------------------------------------------------------------------------
/// A string of a length that is often above the inline capacity
string randomString(uint64_t value)
// The value decides the text, the length is part of it
{
    // Value 7 gives prefix 2 and number 1, so "twelve bytes1" with 13 characters. The array is
    // static, and its initialization is thread-safe, which matters because the writer threads draw
    // strings at the same time.
    static const string lengths[] = {"", "s", "twelve bytes", "thirteen byte", "a string that is much longer than any inline string can be"};
    return lengths[value % 5] + to_string(value / 5);
}
//---------------------------------------------------------------------------
const KeyType keyTypes[] = {
    {"int64", [](bool unique) { return TestKeys::int64Keys(unique); }, [](mt19937_64& random, uint64_t domain) { return vector<TestValue>{int64_t(random() % domain) - int64_t(domain / 2)}; }},
    {"nullable string",
     [](bool unique) { return TestKeys::stringKeys(unique); },
     [](mt19937_64& random, uint64_t domain) {
         // There is one more outcome than the domain has values, and that last one stands for
         // null. With a domain of 400, the values 0 to 399 become strings and 400 becomes null.
         uint64_t value = random() % (domain + 1);
         return vector<TestValue>{value == domain ? TestValue() : TestValue(randomString(value))};
     }},
    {"two columns",
     [](bool unique) { return TestKeys::twoColumnKeys(unique); },
     [](mt19937_64& random, uint64_t domain) {
         // The second column takes 0 to 7 or null. With a domain of 400 the first column takes 0
         // to 50, so there are 51 * 9 = 459 different keys and many draws share a first column.
         uint64_t second = random() % 9;
         return vector<TestValue>{int64_t(random() % (domain / 8 + 1)), second == 8 ? TestValue() : TestValue(int64_t(second))};
     }},
};
//---------------------------------------------------------------------------
/// An index of one partition over the keys of a key type, entered into the database's index table while it lives
class RandomIndex {
    public:
    /// The keys
    unique_ptr<TestKeys> keys;
    /// The database
    Database& database;
    /// The index
    PartitionedIndex index;
    /// The partition
    BTreeIndexPartition& partition;

    /// Opens the index under an index number of its own
    static PartitionedIndex& opened(PartitionedIndex& index, Database& database, const KeyDescription& keys, uint32_t number) {
        // The constructor calls this from its initializer list, because the index must be open
        // before the partition reference can be bound. That works since keys, database and index
        // are declared before partition and are thus initialized first. For the same reason keys
        // outlives the index when the object is destroyed.
        index.open(database, keys, number, 1, false);
        registerIndex(database, index);
        return index;
    }
    /// Constructor
    RandomIndex(const KeyType& type, IndexPartitionFactory& factory, Database& database, uint32_t number)
        : keys(type.make(false)), database(database), index(factory), partition(*PartitionedIndex::lookupOrCreatePartition(&opened(index, database, keys->description(), number), 0)) {}
    /// Destructor
    ~RandomIndex() { unregisterIndex(database, index); }

    /// The tuple ids the index returns for a lookup
    vector<uint64_t> lookup(const vector<TestValue>& columns, uint32_t searchAttributes, uint32_t matchAttributes) {
        // The first searchAttributes columns decide where the scan starts, and the first
        // matchAttributes columns have to be equal for an entry to be returned. Calls with
        // matchAttributes 0 scan from the start position to the end of the index.
        auto key = keys->key(columns, 0);
        return lookupAll(index, &partition, key.data(), searchAttributes, matchAttributes).tupleIds;
    }
    /// The tuple ids the model holds for a lookup
    vector<uint64_t> expected(const Model& model, const vector<TestValue>& columns, uint32_t searchAttributes, uint32_t matchAttributes) const {
        // Walks the whole model in key order instead of using lower_bound, so the expected result
        // does not depend on a search. The tuple ids come out in key order, and callers compare
        // the vectors directly, which checks the order of the index's results as well.
        DecodedKey probe{columns, 0};
        vector<uint64_t> result;
        for (auto& [key, tupleId] : model) {
            if (keys->compare(key, probe, searchAttributes) < 0) continue;
            if (keys->compare(key, probe, matchAttributes) != 0) {
                // The model is sorted, so once an entry lies above the probe in the matched
                // columns, all later ones do too. An entry below it can still be followed by a
                // match.
                if (keys->compare(key, probe, matchAttributes) > 0) break;
                continue;
            }
            result.push_back(tupleId);
        }
        return result;
    }
    /// Are there entries of the model with the columns?
    bool holdsColumns(const Model& model, const vector<TestValue>& columns) const {
        auto n = static_cast<uint32_t>(columns.size());
        // Tuple ids start at 1 and the order includes them, so a probe with 0 lands before every
        // entry with these columns. With entries (5, tid 3) and (5, tid 9), the probe (5, 0) finds
        // the one with tid 3. The comparison below then ignores the tid.
        auto it = model.lower_bound(DecodedKey{columns, 0});
        return it != model.end() && keys->compare(it->first, DecodedKey{columns, 0}, n) == 0;
    }
};
//---------------------------------------------------------------------------
/// The random tests
class BTreeInsertRandomTest : public BTreeOperationsTest {
    protected:
    /// Runs one statement in its own transaction on the calling thread; false when it failed
    static bool statement(Database& database, const function<void()>& body, string* sqlState = nullptr) {
        // The scope is declared after the transaction, so it ends first and does not refer to a
        // destroyed transaction.
        Transaction transaction(&database);
        TransactionContextScope scope(&transaction);
        transaction.startStatement();
        try {
            body();
        } catch (const RuntimeException& error) {
            // State and message are joined by a space, the form in which the caller compares them,
            // as in "23505 unique constraint violation". Exceptions of other types are not caught
            // and leave the function.
            if (sqlState) *sqlState = string(error.sqlState()) + " " + error.what();
            transaction.abortStatement();
            return false;
        }
        transaction.commitIfActive();
        return true;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertRandomTest, SingleWriterAgainstMultimap) {
    for (auto& type : keyTypes) {
        SCOPED_TRACE(type.name);
        // The fixed seed, set anew for each key type, makes a run repeatable: a step number
        // printed by a failed assertion leads to the same operation next time.
        mt19937_64 random(42);
        // The loop variable is a reference into keyTypes, so the subtraction gives the position of
        // the type in the array. The indexes get the numbers 20, 21 and 22 here; the concurrent
        // test starts at 30.
        RandomIndex test(type, factory, database, static_cast<uint32_t>(&type - keyTypes) + 20);
        const uint32_t n = static_cast<uint32_t>(test.keys->keyColumns().size());
        Model model(KeyOrder{test.keys.get()});
        // Holds the same entries as the model, but in a vector, so that a random victim can be
        // picked by position.
        vector<pair<DecodedKey, uint64_t>> live;
        uint64_t nextTuple = 1;
        // The index was opened under the fixture's transaction. That one is committed before the
        // statements below start their own, and is started again at the end of the pass.
        transaction->commitIfActive();
        for (unsigned step = 0; step < 6000; ++step) {
            // Of ten outcomes, 0 to 3 insert, 4 and 5 insert uniquely, 6 and 7 remove, 8 looks up
            // equal keys and 9 scans a range. Inserts outweigh removes, so the index grows over
            // the steps. While no entry is live every outcome inserts, which also keeps the remove
            // from dividing by zero.
            unsigned operation = random() % 10;
            auto columns = type.draw(random, 400);
            if (operation < 4 || live.empty()) {
                uint64_t tupleId = nextTuple++;
                auto key = test.keys->key(columns, tupleId);
                ASSERT_TRUE(statement(database, [&] { test.partition.insert(key.data()); }));
                model.emplace(DecodedKey{columns, tupleId}, tupleId);
                live.emplace_back(DecodedKey{columns, tupleId}, tupleId);
            } else if (operation < 6) {
                // The id is used up even if the insert is refused, so no two entries ever share a
                // tuple id.
                uint64_t tupleId = nextTuple++;
                auto key = test.keys->key(columns, tupleId);
                // Has to be asked before the insert, as the model gains the key afterwards. The
                // statement must then succeed exactly when no entry has these columns, whatever
                // its tuple id.
                bool taken = test.holdsColumns(model, columns);
                string sqlState;
                ASSERT_EQ(statement(database, [&] { test.partition.insertUnique(key.data()); }, &sqlState), !taken) << step;
                if (taken) {
                    ASSERT_EQ(sqlState, "23505 unique constraint violation");
                } else {
                    model.emplace(DecodedKey{columns, tupleId}, tupleId);
                    live.emplace_back(DecodedKey{columns, tupleId}, tupleId);
                }
            } else if (operation < 8) {
                size_t victim = random() % live.size();
                // The tuple id is part of the key, so this names one entry even when many have the
                // same columns.
                auto key = test.keys->key(live[victim].first.columns, live[victim].second);
                string sqlState;
                ASSERT_TRUE(statement(database, [&] { test.partition.remove(key.data()); }, &sqlState)) << step << " " << sqlState;
                // The order includes the tuple id, so find() hits exactly the victim; erasing by
                // key value or iterator must happen before live[victim] is overwritten below.
                model.erase(model.find(live[victim].first));
                // The last element fills the gap, which avoids moving the rest. The order of live
                // does not matter, as victims are drawn at random.
                live[victim] = live.back();
                live.pop_back();
            } else if (operation < 9) {
                vector<uint64_t> found;
                statement(database, [&] { found = test.lookup(columns, n, n); });
                ASSERT_EQ(found, test.expected(model, columns, n, n)) << step;
            } else {
                // For two columns, 0 scans everything, 1 starts at the first column's value and 2
                // starts at both.
                uint32_t search = static_cast<uint32_t>(random() % (n + 1));
                vector<uint64_t> found;
                statement(database, [&] { found = test.lookup(columns, search, 0); });
                ASSERT_EQ(found, test.expected(model, columns, search, 0)) << step;
            }
        }
        vector<uint64_t> all;
        // With no search and no match attributes the drawn columns have no influence, which is why
        // the model can be asked with an empty column list.
        statement(database, [&] { all = test.lookup(type.draw(random, 400), 0, 0); });
        EXPECT_EQ(all, test.expected(model, {}, 0, 0));
        BTreeCheckResult check;
        // Matching lookups do not show that the nodes themselves are well formed, so the structure
        // is checked separately.
        statement(database, [&] { check = verifyBTree(test.partition); });
        EXPECT_TRUE(check.isSound()) << check.fault;
        transaction->startStatement();
    }
}
//---------------------------------------------------------------------------
TEST_F(BTreeInsertRandomTest, ConcurrentWritersAndReaders) {
    constexpr unsigned writers = 3, readers = 2, steps = 2500;
    for (auto& type : keyTypes) {
        SCOPED_TRACE(type.name);
        RandomIndex test(type, factory, database, static_cast<uint32_t>(&type - keyTypes) + 30);
        const uint32_t n = static_cast<uint32_t>(test.keys->keyColumns().size());
        transaction->commitIfActive();

        // Stable rows, inserted first and never removed: every reader must always find them
        mt19937_64 seed(7);
        // These rows have the tuple ids 1 to 300, below the first writer id 1000, so they cannot
        // collide with a writer's rows.
        vector<pair<vector<TestValue>, uint64_t>> stable;
        for (uint64_t tupleId = 1; tupleId <= 300; ++tupleId) {
            auto columns = type.draw(seed, 400);
            auto key = test.keys->key(columns, tupleId);
            ASSERT_TRUE(statement(database, [&] { test.partition.insert(key.data()); }));
            stable.emplace_back(columns, tupleId);
        }

        // Filled before the threads start and not changed afterwards, so writers and readers can
        // use it without a lock.
        Model stableModel(KeyOrder{test.keys.get()});
        for (auto& [columns, tupleId] : stable) stableModel.emplace(DecodedKey{columns, tupleId}, tupleId);

        // Each writer owns its tuple ids (writer w: ids = w mod writers above 1000) and keeps its own model
        vector<Model> models(writers, Model(KeyOrder{test.keys.get()}));
        atomic<unsigned> writersDone{0};
        // The threads count their failures here. An ASSERT would merely return from the lambda,
        // and in a writer it would skip ++writersDone and leave the readers looping forever.
        atomic<uint64_t> failures{0};
        vector<thread> threads;
        for (unsigned w = 0; w < writers; ++w) {
            threads.emplace_back([&, w] {
                mt19937_64 random(100 + w);
                vector<pair<DecodedKey, uint64_t>> live;
                // Stepping by the number of writers keeps the ids apart: writer 1 uses 1001, 1004,
                // 1007 and so on.
                uint64_t nextTuple = 1000 + w;
                for (unsigned step = 0; step < steps; ++step) {
                    // The writer's own values: no other writer inserts them, so its unique inserts are decided by its model and the stable rows
                    auto columns = type.draw(random, 400);
                    while (hash<string>()(formatKey(DecodedKey{columns, 0})) % writers != w) columns = type.draw(random, 400);
                    // Outcome 0 inserts uniquely, 1 and 2 insert plainly, 3 to 5 remove. If
                    // nothing is live, 3 to 5 become plain inserts.
                    unsigned operation = random() % 6;
                    if (operation < 3 || live.empty()) {
                        uint64_t tupleId = nextTuple;
                        nextTuple += writers;
                        auto key = test.keys->key(columns, tupleId);
                        bool unique = operation == 0;
                        // The answer cannot change before the insert runs: other writers do not
                        // touch these columns, and the stable rows stay.
                        bool taken = unique && (test.holdsColumns(models[w], columns) || test.holdsColumns(stableModel, columns));
                        bool inserted = statement(database, [&] {
                            if (unique)
                                test.partition.insertUnique(key.data());
                            else
                                test.partition.insert(key.data());
                        });
                        // Counts both wrong outcomes: a duplicate that was accepted (both true)
                        // and an insert that was refused without a duplicate (both false).
                        if (inserted == taken) ++failures;
                        if (!inserted) continue;
                        models[w].emplace(DecodedKey{columns, tupleId}, tupleId);
                        live.emplace_back(DecodedKey{columns, tupleId}, tupleId);
                    } else {
                        size_t victim = random() % live.size();
                        auto key = test.keys->key(live[victim].first.columns, live[victim].second);
                        if (!statement(database, [&] { test.partition.remove(key.data()); })) ++failures;
                        models[w].erase(models[w].find(live[victim].first));
                        live[victim] = live.back();
                        live.pop_back();
                    }
                }
                // Comes last in the writer, as the readers stop once all three writers have
                // counted themselves.
                ++writersDone;
            });
        }
        for (unsigned r = 0; r < readers; ++r) {
            threads.emplace_back([&, r] {
                mt19937_64 random(200 + r);
                while (writersDone.load() < writers) {
                    auto& [columns, tupleId] = stable[random() % stable.size()];
                    // Three of four rounds look up equal keys; the fourth scans a range.
                    if (random() % 4) {
                        vector<uint64_t> found;
                        statement(database, [&] { found = test.lookup(columns, n, n); });
                        // The stable row is there, and everything found is in tuple-id order within equal columns
                        if (find(found.begin(), found.end(), tupleId) == found.end()) ++failures;
                        if (!is_sorted(found.begin(), found.end())) ++failures;
                    } else {
                        // A range scan from the row's columns finds every stable row from there on, once
                        vector<uint64_t> found;
                        statement(database, [&] { found = test.lookup(columns, n, 0); });
                        // A range scan returns its ids in the order of the columns, so they are
                        // sorted here for the duplicate check and the binary search.
                        sort(found.begin(), found.end());
                        // A tuple id is inserted at most once, so a repeated one means that the
                        // scan returned an entry twice.
                        if (adjacent_find(found.begin(), found.end()) != found.end()) ++failures;
                        // Rows of the writers may or may not be in the result, depending on
                        // timing, so just the stable rows are required.
                        for (auto& [key, stableTuple] : stableModel)
                            if (test.keys->compare(key, DecodedKey{columns, 0}, n) >= 0 && !binary_search(found.begin(), found.end(), stableTuple)) ++failures;
                    }
                }
            });
        }
        // The models and the failure count are read after the join, when no thread can change them
        // any more.
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(failures.load(), 0u);

        Model model = stableModel;
        // The parts have separate tuple ids, so the merged model holds every committed entry once.
        for (auto& part : models) model.insert(part.begin(), part.end());
        vector<uint64_t> all;
        statement(database, [&] { all = test.lookup(stable.front().first, 0, 0); });
        EXPECT_EQ(all, test.expected(model, {}, 0, 0));
        // The writers are gone, so results can be compared exactly again. The columns are drawn
        // from the whole domain, and keys that are absent must give an empty result in both.
        mt19937_64 random(5);
        for (unsigned probe = 0; probe < 200; ++probe) {
            auto columns = type.draw(random, 400);
            vector<uint64_t> found;
            statement(database, [&] { found = test.lookup(columns, n, n); });
            ASSERT_EQ(found, test.expected(model, columns, n, n));
        }
        BTreeCheckResult check;
        statement(database, [&] { check = verifyBTree(test.partition); });
        EXPECT_TRUE(check.isSound()) << check.fault;
        transaction->startStatement();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
