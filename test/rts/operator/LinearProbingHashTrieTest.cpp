/*
 * Checks a lazily nested hash trie by inserting records, descending with an iterator and comparing
 * slots, chains and counts with known answers. Inserting fills just the root table, whose slots
 * link the caller's own records into chains, so the records must outlive any walk. A descent turns
 * a slot's chain into a table over the next hash, keeps a lone record as a final chain, and
 * exposes the raw chain at the last level. Tests call prepareForInsertEntries before
 * insertEntries, directly or through the fixture, and reset an iterator before using it. Further
 * tests cover concurrent descents, scan morsels, clearing, initialisation from a plan and tables
 * too large for memory.
 */
#include "rts/operator/LinearProbingHashTrie.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/operator/HashTrieTestSupport.hpp"
#include "rts/operator/MemoryLimitTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace linearprobinghashtrietest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A trie of two key columns with the test hash function; level 0 hashes
/// column 0 at level number 3
struct LinearProbingHashTrieTest : OperatorTest {
    // Owns the trie that the raw pointer below borrows; replacing it leaves older copies of that
    // pointer dangling.
    std::unique_ptr<TestTrie> built;
    Trie* trie = nullptr;

    /// A new trie with levelCount levels in place of the former
    void initTrie(uint32_t levelCount, bool coarse = false) {
        // Destroys the former trie before the new one is constructed, so the two do not exist at
        // the same time.
        built.reset();
        built = std::make_unique<TestTrie>(levelCount, 3, coarse);
        trie = built->trie;
    }
    /// Inserts all records, split over threadCount threads that insert at the same time
    void insert(Records& records, unsigned threadCount) { built->insert(records, threadCount); }
};
//---------------------------------------------------------------------------
/// Calls f(record, path of hashes) for every record below the iterator's position
template <class F>
void walkBelow(Trie::Iterator& it, std::vector<uint64_t>& path, F& f) {
    // At the last level get() yields the first record itself rather than a slot, so the recursion
    // ends by following the next links. The path then holds one hash for each level descended.
    if (it.top->kind == Trie::Iterator::lastChainKind) {
        for (auto* record = reinterpret_cast<Trie::Tuple*>(it.get()); record; record = record->next) f(record, path);
        return;
    }
    // An empty level has no position to read a hash from, so the walk returns before the loop body
    // runs.
    if (!it.first()) return;
    do {
        // The hash is read before descending because down() moves the iterator to another level.
        // up() and pop_back() undo both changes, so that next() continues on this level and the
        // path fits the following slot.
        path.push_back(it.hash());
        Trie::Iterator::down(&it);
        walkBelow(it, path, f);
        Trie::Iterator::up(&it);
        path.pop_back();
    } while (it.next());
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, TablesAreSizedForALoadOfAtMostFourFifths) {
    struct Case {
        uint64_t records;
        uint32_t bits;
    };
    // The cases sit on both sides of the limit: 102 records in 128 slots give a load of 0.797 and
    // stay at 7 bits, while 103 give 0.805 and need 8. Likewise 3 of 4 slots is allowed but 4 of 4
    // is not. Zero records still get the minimum of 4 slots.
    for (Case c : {Case{0, 2}, Case{1, 2}, Case{3, 2}, Case{4, 3}, Case{100, 7}, Case{102, 7}, Case{103, 8}, Case{128, 8}, Case{1u << 20, 21}})
        EXPECT_EQ(Trie::capacityBits(c.records), c.bits) << c.records << " records";

    initTrie(1);
    Trie::HashTable* table = Trie::prepareForInsertEntries(trie, 0);
    EXPECT_EQ(trie->rootTable, table);
    EXPECT_EQ(table->capacity(), 4u);
    // With 4 slots, shifting a 64-bit hash right by 62 leaves its top two bits, an index from 0 to
    // 3.
    EXPECT_EQ(table->shift, 62u);
    Records none({});
    // Begin and end are the same address, an empty range, which must leave the prepared table
    // untouched.
    Trie::insertEntries(trie, none.at(0), none.at(0));
    // The two words are combined with a bitwise or, so the result is zero just when both the hash
    // and the chain are zero.
    for (Trie::Entry* slot = table->begin(); slot != table->end(); ++slot) EXPECT_EQ(slot->hash.load() | slot->chain.load(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, RunsOfEqualHashesShareASlotAndCount) {
    // Records 0-2 and 4 have a = 7, record 3 a = 8: the adjacent run goes in
    // at once, the later record is prepended to the same chain
    initTrie(2);
    Records records({{7, 1}, {7, 2}, {7, 1}, {8, 5}, {7, 9}});
    insert(records, 1);
    TestIterator it(trie);
    Trie::Iterator::reset(&it.it);
    ASSERT_TRUE(it->lookup(hashKey(7, false)));
    auto* slot = reinterpret_cast<Trie::Entry*>(it->get());
    uint64_t word = slot->chain.load();
    // Four records have a = 7, although they arrived as a run of three and a single one; the count
    // covers the whole chain.
    EXPECT_EQ(word & Trie::countMask, 4u);
    EXPECT_EQ(Trie::addressOf(word), reinterpret_cast<uint8_t*>(records.at(4)));
    std::vector<size_t> chain;
    for (auto* record = reinterpret_cast<Trie::Tuple*>(Trie::addressOf(word)); record; record = record->next) chain.push_back(records.indexOf(record));
    // Record 4 was inserted last and leads the chain; the run 0, 1, 2 keeps its array order behind
    // it.
    EXPECT_EQ(chain, (std::vector<size_t>{4, 0, 1, 2}));
    // The failed lookup must leave the iterator on the slot of key 7, because the descent below
    // starts from there.
    EXPECT_FALSE(it->lookup(hashKey(9, false)));
    // size() reports the slots of the table, not its used entries: 5 records exceed four fifths of
    // 4 slots, so the table has 8.
    EXPECT_EQ(it->size(), 8u);

    // Descending builds the second level: b = 1 twice, b = 2, b = 9
    Trie::Iterator::down(&it.it);
    // The slot's word now refers to a table instead of records, so the nested flag is set and the
    // count bits are zero.
    EXPECT_EQ(slot->chain.load() & (Trie::nestedFlag | Trie::countMask), Trie::nestedFlag);
    EXPECT_EQ(it->top->kind, Trie::Iterator::tableKind);
    ASSERT_TRUE(it->lookup(hashKey(1, false)));
    EXPECT_EQ(reinterpret_cast<Trie::Entry*>(it->get())->chain.load() & Trie::countMask, 2u);
    // The last level exposes the raw chain and builds nothing
    uint64_t raw = reinterpret_cast<Trie::Entry*>(it->get())->chain.load();
    Trie::Iterator::down(&it.it);
    EXPECT_EQ(it->top->kind, Trie::Iterator::lastChainKind);
    // stack[1] is the second-level position the iterator came from. Its word must equal the one
    // read before the descent, which shows that the last step left the slot alone.
    EXPECT_EQ(reinterpret_cast<Trie::Entry*>(it->stack[1].current)->chain.load(), raw);
    std::set<size_t> found;
    for (auto* record = reinterpret_cast<Trie::Tuple*>(it->get()); record; record = record->next) found.insert(records.indexOf(record));
    // Records 0 and 2 are the two with the key pair 7, 1. A set is compared because the order
    // within a rebuilt chain does not matter here.
    EXPECT_EQ(found, (std::set<size_t>{0, 2}));
    Trie::Iterator::up(&it.it);
    Trie::Iterator::up(&it.it);
    EXPECT_EQ(it->depth, 0u);
    // After two steps up the iterator is back on the very slot it left, so a caller can go on with
    // next() from there.
    EXPECT_EQ(it->get(), reinterpret_cast<uint8_t*>(slot));
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, ASingleRecordBecomesAFinalChain) {
    initTrie(3);
    Records records({{8, 5}, {7, 1}, {7, 2}});
    insert(records, 1);
    TestIterator it(trie);
    Trie::Iterator::reset(&it.it);
    ASSERT_TRUE(it->lookup(hashKey(8, false)));
    auto* slot = reinterpret_cast<Trie::Entry*>(it->get());
    uint64_t word = Trie::getOrBuildNested(trie, slot, 1);
    // The word holds the record's address shifted left by 16 bits with the final flag added; no
    // table is built for a lone record.
    EXPECT_EQ(word, (reinterpret_cast<uint64_t>(records.at(0)) << 16) | Trie::finalFlag);
    // A second call finds the finished word and returns it unchanged, so asking again is harmless.
    EXPECT_EQ(Trie::getOrBuildNested(trie, slot, 1), word);

    // A one-record chain: size 1, first true, next false, lookup compares
    Trie::Iterator::down(&it.it);
    EXPECT_EQ(it->top->kind, Trie::Iterator::chainKind);
    EXPECT_EQ(it->size(), 1u);
    EXPECT_TRUE(it->first());
    // Hashes are kept with their lowest bit set, so that a used slot cannot look like an empty
    // one, whose hash is zero. The lookups below pass the hash without that bit.
    EXPECT_EQ(it->hash(), hashKey(5, false) | 1);
    EXPECT_TRUE(it->lookup(hashKey(5, false)));
    EXPECT_FALSE(it->lookup(hashKey(6, false)));
    EXPECT_FALSE(it->next());
    // Below a chain the chain continues, at the last level as kind 2
    Trie::Iterator::down(&it.it);
    EXPECT_EQ(it->top->kind, Trie::Iterator::chainKind);
    Trie::Iterator::down(&it.it);
    EXPECT_EQ(it->top->kind, Trie::Iterator::lastChainKind);
    EXPECT_EQ(it->get(), reinterpret_cast<uint8_t*>(records.at(0)));
    // The chain holds one record, so there is no successor; rewind() must bring the iterator back
    // to that record after the failed step.
    EXPECT_FALSE(it->nextInChain());
    it->rewind();
    EXPECT_EQ(it->get(), reinterpret_cast<uint8_t*>(records.at(0)));
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, EqualHashesOfDifferentKeysShareSlotAndChain) {
    // With the coarse hash keys 6 and 7 collide on both levels
    initTrie(2, true);
    Records records({{6, 2}, {7, 3}, {4, 2}});
    insert(records, 1);
    TestIterator it(trie);
    Trie::Iterator::reset(&it.it);
    ASSERT_TRUE(it->lookup(hashKey(7, true)));
    // Records 0 and 1 have the different keys 6 and 7 but the same coarse hash, so they share this
    // slot. A match on the hash alone therefore does not prove that the keys are equal.
    EXPECT_EQ(reinterpret_cast<Trie::Entry*>(it->get())->chain.load() & Trie::countMask, 2u);
    Trie::Iterator::down(&it.it);
    ASSERT_EQ(it->top->kind, Trie::Iterator::tableKind);
    ASSERT_TRUE(it->lookup(hashKey(2, true)));
    Trie::Iterator::down(&it.it);
    std::set<size_t> found;
    for (auto* record = reinterpret_cast<Trie::Tuple*>(it->get()); record; record = record->next) found.insert(records.indexOf(record));
    // Keys 2 and 3 collide on the second level too, so both records arrive. Record 2 also has b =
    // 2, but its level-0 key 4 put it under another root slot.
    EXPECT_EQ(found, (std::set<size_t>{0, 1}));
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, SaturatedCountsAreCountedByWalking) {
    // 70,000 records of one level-0 key: the count bits saturate at 0xFFFF
    initTrie(2);
    std::vector<std::pair<uint64_t, uint64_t>> keys;
    // Every third record, starting with 0, gets the second key 1000000: 23334 records. The other
    // 46666 have distinct keys, since i stays below 70000.
    for (uint64_t i = 0; i < 70000; ++i) keys.push_back({42, i % 3 == 0 ? 1000000 : i});
    Records records(keys);
    // Two arrays, so that the count saturates while adding
    Trie::prepareForInsertEntries(trie, records.size());
    // The parts of 40000 and 30000 records each fit the count bits; just their sum of 70000 passes
    // 65535.
    Trie::insertEntries(trie, records.at(0), records.at(40000));
    Trie::insertEntries(trie, records.at(40000), records.at(70000));
    TestIterator it(trie);
    Trie::Iterator::reset(&it.it);
    ASSERT_TRUE(it->lookup(hashKey(42, false)));
    auto* slot = reinterpret_cast<Trie::Entry*>(it->get());
    EXPECT_EQ(slot->chain.load() & Trie::countMask, Trie::countMask);
    Trie::Iterator::down(&it.it);
    ASSERT_EQ(it->top->kind, Trie::Iterator::tableKind);
    // The table is sized by records, not by distinct hashes: 70000 records need 17 bits, 131072
    // slots, whereas the 46667 distinct keys would fit 16 bits.
    EXPECT_EQ(it->size(), uint64_t(1) << Trie::capacityBits(70000));
    uint64_t total = 0, largest = 0;
    ASSERT_TRUE(it->first());
    do {
        uint64_t count = reinterpret_cast<Trie::Entry*>(it->get())->chain.load() & Trie::countMask;
        total += count;
        largest = std::max(largest, count);
    } while (it->next());
    // The largest chain here is far below 65535, so no count on this level is saturated and the
    // sum is exact. A build that trusted the saturated root count would lose records.
    EXPECT_EQ(total, 70000u);
    EXPECT_EQ(largest, 23334u);
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, ConcurrentDescentsIntoOneSlotSeeOneTable) {
    // Every thread descends into every slot at the same time; one builds,
    // the others wait and see the same word
    initTrie(2);
    std::vector<std::pair<uint64_t, uint64_t>> keys;
    // Eight root keys with 25000 records each make a build long enough for the threads to meet in
    // the same slot.
    for (uint64_t i = 0; i < 200000; ++i) keys.push_back({i % 8, i});
    Records records(keys);
    insert(records, 1);
    unsigned threadCount = testThreadCount();
    std::vector<std::vector<uint64_t>> words(threadCount);
    runConcurrently(threadCount, [&](unsigned t) {
        for (uint64_t key = 0; key < 8; ++key) {
            TestIterator it(trie);
            Trie::Iterator::reset(&it.it);
            // A key that is not found adds no word, which the size check after the threads have
            // finished would reveal for thread 0 and the comparison for the others.
            if (!it->lookup(hashKey(key, false))) continue;
            words[t].push_back(Trie::getOrBuildNested(trie, reinterpret_cast<Trie::Entry*>(it->get()), 1));
        }
    });
    ASSERT_EQ(words[0].size(), 8u);
    // The word contains the table's address, so equal words mean that the threads were given the
    // same table and not equal copies.
    for (unsigned t = 1; t < threadCount; ++t) EXPECT_EQ(words[t], words[0]) << "thread " << t;
    for (uint64_t word : words[0]) EXPECT_EQ(word & (Trie::nestedFlag | Trie::finalFlag | Trie::countMask), Trie::nestedFlag);
}
//---------------------------------------------------------------------------
/// Random tries against a multimap of the records' hashes: every record is
/// found exactly once, in the root slot of its level-0 hash and on the
/// path of its hashes, walked by several threads through the scan job
struct RandomCase {
    const char* name;
    // Also the seed of the random keys, so both skewed cases insert identical records and differ
    // just in the number of threads.
    uint64_t records;
    bool skewed;
    // The number of threads for inserting as well as for scanning.
    unsigned threads;
};
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, RandomTriesHoldEveryRecordOnItsPath) {
    for (RandomCase c : {RandomCase{"empty", 0, false, 1}, RandomCase{"one", 1, false, 8}, RandomCase{"uniform", 2000000, false, 8}, RandomCase{"skewed", 300000, true, 1},
                         RandomCase{"skewed in parallel", 300000, true, 8}}) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(c.records);
        std::vector<std::pair<uint64_t, uint64_t>> keys(c.records);
        for (auto& key : keys) {
            // The bound of the modulo is itself random, which makes small keys far more frequent:
            // the first key lies in 0 to 999, the second in 0 to 49. The uniform case draws about
            // two records per root key, and its added 1 keeps the divisor from being zero.
            if (c.skewed) key = {random() % (1 + random() % 1000), random() % (1 + random() % 50)};
            else key = {random() % (c.records / 2 + 1), random() % 4};
        }
        Records records(keys);
        initTrie(2);
        insert(records, c.threads);

        std::unordered_multimap<uint64_t, size_t> byRootHash;
        byRootHash.reserve(records.size());
        // Setting the lowest bit matches the stored form of the hashes; without it, about half of
        // the lookups by slot hash would find nothing.
        for (size_t i = 0; i < records.size(); ++i) byRootHash.emplace(hashKey(records.key(i, 0), false) | 1, i);
        // The scanning threads share these counters, hence the atomics; they are evaluated after
        // the threads have finished.
        std::vector<std::atomic<uint32_t>> seen(records.size());
        std::atomic<uint64_t> wrongPath{0}, wrongSlot{0};

        JobArea<Trie::ScanJob> area(trie);
        runConcurrently(c.threads, [&](unsigned t) {
            TestIterator it(trie);
            Trie::Iterator::reset(&it.it);
            Trie::ScanMorsel morsel;
            std::vector<uint64_t> path;
            std::vector<size_t> below;
            auto visit = [&](Trie::Tuple* record, const std::vector<uint64_t>& p) {
                size_t i = records.indexOf(record);
                seen[i].fetch_add(1);
                below.push_back(i);
                // The path has two entries here: the root hash set before the descent and the one
                // walkBelow pushed for the second level.
                if (p[0] != (hashKey(records.key(i, 0), false) | 1) || p[1] != (hashKey(records.key(i, 1), false) | 1)) wrongPath.fetch_add(1);
            };
            while (area.job().pickStaticMorsel(t, &morsel) == PickResult::Picked)
                for (Trie::Entry* slot = morsel.from; slot != morsel.to; ++slot) {
                    // A zero hash marks an empty slot, which has no chain to descend into.
                    if (!slot->hash.load()) continue;
                    // seek() places the iterator directly on the slot of the morsel without a
                    // lookup, so hash() and down() below refer to it.
                    it->seek(reinterpret_cast<uint8_t*>(slot));
                    path = {it->hash()};
                    below.clear();
                    Trie::Iterator::down(&it.it);
                    walkBelow(it.it, path, visit);
                    Trie::Iterator::up(&it.it);
                    // The slot holds as many records as have its hash; with
                    // every record once and on its path, exactly those
                    if (below.size() != byRootHash.count(slot->hash.load())) wrongSlot.fetch_add(1);
                }
        });
        uint64_t missing = 0, repeated = 0;
        for (auto& count : seen) {
            // A comparison adds 0 or 1, so a record seen three times counts as one repeated
            // record.
            missing += count.load() == 0;
            repeated += count.load() > 1;
        }
        EXPECT_EQ(missing, 0u);
        EXPECT_EQ(repeated, 0u);
        EXPECT_EQ(wrongPath.load(), 0u);
        EXPECT_EQ(wrongSlot.load(), 0u);
    }
}
//---------------------------------------------------------------------------
/// Compiled code that knows one hash function: id 5 of the trie's signature
class HashingBackend final : public Backend {
    protected:
    bool compileFunctions(const std::shared_ptr<IRProgram>& /*program*/, const uint32_t* /*functionIds*/, uint32_t /*count*/) override { return false; }

    public:
    // The trie must receive this object's address as the context of its hash function, so it has
    // to live as long as the trie hashes with it.
    KeyHashing hashing{0, true};
    FunctionHandle& lookup(CallSignature signature, uint32_t functionId, FunctionHandle& handle) override {
        // Clearing first means that an unknown signature or id yields a null handle instead of
        // what the caller had in it.
        handle = {};
        if (signature == CallSignature::HashTrie && functionId == 5) handle = {reinterpret_cast<void*>(&hashRecord), &hashing};
        return handle;
    }
};
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, InitTakesTheHashFunctionFromThePlanOfTheGlobalState) {
    ExecutionPlan plan;
    // The plan takes ownership in the next line; the raw pointer remains for comparing the address
    // of the hashing context later.
    auto* backend = new HashingBackend();
    plan.backend.reset(backend);
    GlobalStateHeader header{};
    header.plan = &plan;
    TrieStorage storage;
    auto* runTrie = reinterpret_cast<Trie*>(storage.bytes);
    Trie::TrieDescriptor descriptor{2, 0, 16, 5};
    Trie::init(runTrie, reinterpret_cast<uint8_t*>(&header), &descriptor);
    EXPECT_EQ(runTrie->levelCount, 2u);
    EXPECT_EQ(runTrie->entrySize, 24u);
    // init() allocates no root table; that is left to prepareForInsertEntries.
    EXPECT_EQ(runTrie->rootTable, nullptr);
    EXPECT_EQ(runTrie->hashFunction.entry, reinterpret_cast<void*>(&hashRecord));
    EXPECT_EQ(runTrie->hashFunction.context, &backend->hashing);
    Records records({{4, 0}, {5, 0}});
    Trie::prepareForInsertEntries(runTrie, 2);
    Trie::insertEntries(runTrie, records.at(0), records.at(2));
    TestIterator it(runTrie);
    Trie::Iterator::reset(&it.it);
    ASSERT_TRUE(it->lookup(hashKey(4, true)));
    // Keys 4 and 5 share a slot under the coarse hash, which shows that inserting really calls the
    // function with the context from the plan.
    EXPECT_EQ(reinterpret_cast<Trie::Entry*>(it->get())->chain.load() & Trie::countMask, 2u);
    // The storage is used again by the init() below, so the first trie has to be destroyed before.
    Trie::destroy(runTrie);

    // Without a global state both halves are null
    Trie::init(runTrie, nullptr, &descriptor);
    EXPECT_EQ(runTrie->hashFunction.entry, nullptr);
    EXPECT_EQ(runTrie->hashFunction.context, nullptr);
    Trie::destroy(runTrie);
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, ClearEmptiesTheTrieForRefilling) {
    initTrie(2);
    Records first({{1, 1}, {1, 2}, {2, 3}});
    insert(first, 1);
    TestIterator it(trie);
    Trie::Iterator::reset(&it.it);
    ASSERT_TRUE(it->lookup(hashKey(1, false)));
    // Key 1 has two records, so this descent builds a nested table and clear() meets a trie with
    // more than its root.
    Trie::Iterator::down(&it.it);
    Trie::clear(trie);
    EXPECT_EQ(trie->rootTable, nullptr);
    Records second({{5, 1}});
    insert(second, 1);
    // The iterator still stands inside the cleared trie; it must be reset to pick up the new root
    // table.
    Trie::Iterator::reset(&it.it);
    EXPECT_FALSE(it->lookup(hashKey(1, false)));
    EXPECT_TRUE(it->lookup(hashKey(5, false)));
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, ScanJobHandsOutEverySlotOnce) {
    struct Case {
        uint64_t records;
        uint32_t morselSize;
    };
    // The tables have 4, 131072 and 4194304 slots. At 131 slots a morsel the middle one takes at
    // least 1001 morsels, and the last at 4096 takes at least 1024; the 4 slots of the first fit
    // into one.
    for (Case c : {Case{0, 64}, Case{1u << 16, 131}, Case{1u << 21, 4096}}) {
        SCOPED_TRACE(c.records);
        initTrie(1);
        Trie::HashTable* table = Trie::prepareForInsertEntries(trie, c.records);
        JobArea<Trie::ScanJob> area(trie);
        EXPECT_EQ(area.job().getMorselSize(), c.morselSize);
        EXPECT_EQ(area.job().isSingleMorsel(), table->capacity() <= c.morselSize);
        auto morsels = pickAllConcurrently<Trie::ScanMorsel>(area.job(), testThreadCount());
        // Threads deliver their morsels in no fixed order. Once sorted, each must start where the
        // one before it ended, so a gap, an overlap or a slot handed out twice would show.
        std::sort(morsels.begin(), morsels.end(), [](auto& a, auto& b) { return a.from < b.from; });
        Trie::Entry* expected = table->begin();
        for (auto& morsel : morsels) {
            EXPECT_EQ(morsel.from, expected);
            EXPECT_LE(morsel.to - morsel.from, c.morselSize);
            expected = morsel.to;
        }
        EXPECT_EQ(expected, table->end());
        EXPECT_EQ(area.job().progress().fraction, 1.0);
        Trie::ScanMorsel empty;
        // A finished job must keep answering that nothing is left, since several workers ask again
        // after the last morsel.
        EXPECT_EQ(area.job().pickStaticMorsel(0, &empty), PickResult::NothingLeft);
    }
}
//---------------------------------------------------------------------------
TEST_F(LinearProbingHashTrieTest, ATableBeyondMemoryRaisesOutOfMemory) {
    // The first request below, 2^60 records, would need 2^61 slots of 16 bytes, which is 2^65
    // bytes.
    initTrie(1);
    // A table whose size would not fit 64 bits is refused before allocating
    test::expectRuntimeError([&] { Trie::prepareForInsertEntries(trie, uint64_t(1) << 60); }, "54000", "hash trie too large");
    // The size check above allocates nothing, so it comes before the skip and runs under
    // sanitizers too.
    if (!memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    // 2^30 records need a table of 32 GiB; the child may grow by 1 GiB
    auto outcome = runUnderMemoryLimit(uint64_t(1) << 30, [&] { Trie::prepareForInsertEntries(trie, uint64_t(1) << 30); });
    EXPECT_EQ(outcome, LimitedOutcome::OutOfMemory);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
