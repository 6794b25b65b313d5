/*
 * Checks an open-addressing hash table that stores hash words with row payloads, in a plain and a
 * chained entry layout, through single-threaded and multi-threaded builds. The fixture keeps the
 * table in raw bytes and offers helpers that initialise it, insert rows, look them up and scan
 * them. A serial build goes through checkSize and insertStoring; a collected build fills one
 * collector per thread, then sizes the array once, then inserts each collector's entries. Several
 * tests construct hashes by hand, because the top bits of a hash choose its home slot, and then
 * inspect the slots directly.
 */
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/operator/HashTableTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace robinhoodhashtabletest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using ScanMorsel = RobinHoodHashTable::ScanMorsel;
//---------------------------------------------------------------------------
using Row = KeyedRow;
//---------------------------------------------------------------------------
/// The hash word of an entry
uint64_t wordOf(const uint8_t* entry) {
    uint64_t word;
    // Copies the bytes instead of casting the pointer, so neither alignment nor aliasing rules
    // matter. The word sits at the start of an entry in both layouts, and zero means that the slot
    // is empty.
    std::memcpy(&word, entry, 8);
    return word;
}
//---------------------------------------------------------------------------
/// A table in memory of generated code, destroyed at the end
struct RobinHoodHashTableTest : OperatorTest {
    // Raw, aligned bytes rather than a member object: no C++ constructor runs, and only init and
    // destroy manage the table's life.
    alignas(8) uint8_t tableStorage[sizeof(RobinHoodHashTable)];
    RobinHoodHashTable* table = reinterpret_cast<RobinHoodHashTable*>(tableStorage);
    // The layout last passed to initTable. The helpers derive entry sizes and payload offsets from
    // it, so it has to agree with the table.
    bool chained = false;

    // Gives the tests that never call initTable, and the destructor below, an initialised table to
    // work on.
    RobinHoodHashTableTest() { initTable(false, 0); }
    ~RobinHoodHashTableTest() override { RobinHoodHashTable::destroy(tableStorage); }
    /// Initialises the table for Row payloads
    void initTable(bool chainedLayout, uint32_t extraSlots) {
        // Set before entrySize() is called below, which reads it; otherwise the parameters would
        // carry the entry size of the previous layout.
        chained = chainedLayout;
        // Fills the storage with a nonzero pattern, so that a field which init leaves unset shows
        // up as garbage instead of passing as zero. A table that was here before is overwritten,
        // not destroyed.
        std::memset(tableStorage, 0xAB, sizeof(tableStorage));
        RobinHoodHashTable::Parameters parameters{entrySize(), extraSlots, chained};
        RobinHoodHashTable::init(tableStorage, reinterpret_cast<uint8_t*>(&parameters));
    }
    /// Bytes of an entry with a Row payload
    uint64_t entrySize() const { return (chained ? 16 : 8) + sizeof(Row); }
    /// The Row of an entry
    Row rowOf(const uint8_t* entry) const {
        Row row;
        // The payload follows the entry's header: 8 bytes of hash word, and in the chained layout
        // 8 more for the link to the next element.
        std::memcpy(&row, entry + (chained ? 16 : 8), sizeof(row));
        return row;
    }
    /// Initialises a collector in state
    RobinHoodHashTable::Collector* initCollector(uint8_t* state) {
        // Takes entry size and layout from the fixture, so initTable has to run first for
        // collector and table to agree on the entry format.
        RobinHoodHashTable::CollectorParameters parameters{entrySize(), chained};
        RobinHoodHashTable::Collector::init(state, reinterpret_cast<uint8_t*>(&parameters));
        return reinterpret_cast<RobinHoodHashTable::Collector*>(state);
    }
    /// The rows that lookup and lookupNext return for hash
    std::vector<Row> candidates(uint64_t hash) {
        std::vector<Row> rows;
        // Candidates are matched by hash word alone, not by key, so rows with different keys can
        // come back when their words are equal.
        for (uint8_t* entry = RobinHoodHashTable::lookup(table, hash); entry; entry = RobinHoodHashTable::lookupNext(table, entry)) {
            EXPECT_EQ(wordOf(entry), RobinHoodHashTable::hashWord(hash));
            rows.push_back(rowOf(entry));
        }
        return rows;
    }
    /// Every row reached by a scan job (chains included): (hashed, extra)
    std::pair<std::vector<Row>, std::vector<Row>> scanRows(unsigned threadCount) {
        // The 5 is an arbitrary context value; each picked morsel has to hand it back, which the
        // loop below checks.
        JobArea<RobinHoodHashTable::ScanJob> job(tableStorage, uint64_t(5));
        auto morsels = threadCount > 1 ? pickAllConcurrently<ScanMorsel>(job.job(), threadCount) : pickAll<ScanMorsel>(job.job());
        std::pair<std::vector<Row>, std::vector<Row>> rows;
        // Slots 0 to capacity - 1 are reached by hash; the extra slots start right behind them, at
        // index capacity.
        uint8_t* extraStart = table->slot(table->capacity);
        for (auto& morsel : morsels) {
            EXPECT_EQ(morsel.context, 5u);
            for (uint8_t* slot = morsel.begin; slot < morsel.end; slot += table->entrySize) {
                if (!wordOf(slot)) continue;
                auto& list = slot >= extraStart ? rows.second : rows.first;
                // Follows the link at byte 8 in the chained layout. Unchained entries have no link
                // there but payload, so the walk ends after the slot itself.
                for (uint8_t* entry = slot; entry; entry = chained ? *reinterpret_cast<uint8_t**>(entry + 8) : nullptr) list.push_back(rowOf(entry));
            }
        }
        return rows;
    }
    /// Inserts a row serially, keeping the table at most half full
    void insert(uint64_t hash, Row row) {
        // Has to come before the insertion: on a table without an array it creates one, and later
        // it doubles the array once more than half of the slots are in use.
        RobinHoodHashTable::checkSize(table);
        // insertStoring returns the address of the new entry's payload, which the caller fills.
        std::memcpy(RobinHoodHashTable::insertStoring(table, hash, sizeof(Row)), &row, sizeof(row));
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, CapacityIsTwiceTheChainingRule) {
    struct Case {
        uint64_t expected;
        uint64_t capacity;
    };
    // 100 expected rows still fit 256 slots, while 114 already need 512; 0 gives the minimum of
    // 64.
    for (const Case& c : {Case{0, 64}, Case{100, 256}, Case{114, 512}}) {
        initTable(false, 1);
        RobinHoodHashTable::createTable(table, c.expected);
        EXPECT_EQ(table->capacity, c.capacity) << c.expected;
        // shift is 64 minus the binary logarithm of the capacity, so that hash >> shift is a slot
        // index. For 256 slots it is 56, and 1 << 8 gives 256 again.
        EXPECT_EQ(uint64_t(1) << (64 - table->shift), c.capacity) << c.expected;
        // The range covers the extra slot too: 65 entries for a capacity of 64.
        EXPECT_EQ(RobinHoodHashTable::getEnd(table) - RobinHoodHashTable::getBegin(table), static_cast<ptrdiff_t>((c.capacity + 1) * entrySize()));
        RobinHoodHashTable::destroy(tableStorage);
    }
    initTable(false, 0);
    // Without a run header the result is still the smallest array: 64 slots, hence a shift of 64 -
    // 6 = 58.
    RobinHoodHashTable::prepareForInsertEntries(table, nullptr, 0);
    EXPECT_EQ(table->capacity, 64u);
    EXPECT_EQ(table->shift, 58u);
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, HashesZeroAndOneAreStoredAsTwo) {
    initTable(false, 0);
    insert(0, {0, 1});
    insert(1, {1, 2});
    insert(2, {2, 3});
    // Zero marks an empty slot and so cannot be stored as a hash word. As 0 and 1 are both stored
    // as 2, they share their word with a real hash of 2, and a lookup of any of the three returns
    // all three rows.
    for (uint64_t hash : {0, 1, 2}) {
        auto rows = candidates(hash);
        ASSERT_EQ(rows.size(), 3u) << hash;
        uint8_t* slot = RobinHoodHashTable::lookup(table, hash);
        EXPECT_EQ(wordOf(slot), 2u);
    }
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, CheckSizeDoublesPastHalfAndKeepsEveryEntry) {
    for (bool chainedLayout : {false, true}) {
        initTable(chainedLayout, 0);
        RobinHoodHashTable::checkSize(table);
        // The first checkSize creates 1024 slots, hence a shift of 64 - 10 = 54.
        EXPECT_EQ(table->capacity, 1024u);
        EXPECT_EQ(table->shift, 54u);
        for (uint64_t key = 0; key < 513; ++key) {
            // Writes just the key, the first 8 bytes of the row; the checks below do not look at
            // number.
            std::memcpy(RobinHoodHashTable::insertStoring(table, hashKey(key), sizeof(Row)), &key, 8);
            // The last check in this loop sees 512 entries, exactly half of 1024, which must not
            // grow the table. The 513th entry is inserted without a check afterwards.
            if (key < 512) RobinHoodHashTable::checkSize(table);
        }
        // Insertion alone never grows the array; the explicit checkSize that follows sees 513
        // entries and doubles it.
        EXPECT_EQ(table->capacity, 1024u);
        RobinHoodHashTable::checkSize(table);
        EXPECT_EQ(table->capacity, 2048u) << chainedLayout;
        EXPECT_EQ(table->count, 513u);
        for (uint64_t key = 0; key < 513; ++key) {
            auto rows = candidates(hashKey(key));
            ASSERT_EQ(rows.size(), 1u) << key;
            EXPECT_EQ(rows[0].key, key);
        }
        RobinHoodHashTable::destroy(tableStorage);
    }
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, ChainedLayoutKeepsEqualHashesInOneSlot) {
    initTable(true, 0);
    RobinHoodHashTable::checkSize(table);
    uint64_t hash = hashKey(9);
    for (uint64_t number = 1; number <= 3; ++number) insert(hash, {9, number});
    uint8_t* slot = RobinHoodHashTable::lookup(table, hash);
    ASSERT_NE(slot, nullptr);
    uint64_t occupied = 0;
    // Counts slots, not elements: the three equal hashes must take one slot, with two of the rows
    // linked behind it.
    for (uint64_t index = 0; index < table->capacity; ++index) occupied += wordOf(table->slot(index)) != 0;
    EXPECT_EQ(occupied, 1u);
    auto rows = candidates(hash);
    ASSERT_EQ(rows.size(), 3u);
    // The first row keeps the slot and each later one is linked directly behind it: 1, then 1-2,
    // then 1-3-2.
    EXPECT_EQ(rows[0].number, 1u);
    EXPECT_EQ(rows[1].number, 3u);
    EXPECT_EQ(rows[2].number, 2u);
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, ProbesWrapToTheFirstSlotButNotIntoExtraSlots) {
    initTable(false, 1);
    RobinHoodHashTable::createTable(table, 0);
    // With 64 slots this is 63. The three inserts stay far below half full, so checkSize does not
    // grow the array and both last and shift remain valid.
    uint64_t last = table->capacity - 1;
    // Three hashes whose home is the last hashed slot
    for (uint64_t number = 0; number < 3; ++number) insert((last << table->shift) | (number << 4), {number, number});
    // The first entry takes slot 63, and the other two continue at slots 0 and 1.
    EXPECT_NE(wordOf(table->slot(last)), 0u);
    EXPECT_NE(wordOf(table->slot(0)), 0u);
    EXPECT_NE(wordOf(table->slot(1)), 0u);
    // The extra slot lies directly behind slot 63 in memory, so a probe that simply stepped on
    // without wrapping would land in it.
    EXPECT_EQ(wordOf(table->slot(table->capacity)), 0u);
    for (uint64_t number = 0; number < 3; ++number) EXPECT_EQ(candidates((last << table->shift) | (number << 4)).size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, DisplacementIsRobinHood) {
    initTable(false, 0);
    RobinHoodHashTable::createTable(table, 0);
    uint64_t shift = table->shift;
    // a and b live at home 5 and 6; c with home 5 displaces b, which moves to 7
    insert((uint64_t(5) << shift) | 0x10, {1, 1});
    insert((uint64_t(6) << shift) | 0x10, {2, 2});
    // At slot 6, c is one step from its home while b is at distance 0, so c takes the slot and b
    // is carried on to slot 7.
    uint8_t* payload = RobinHoodHashTable::insertStoringInplace(table, (uint64_t(5) << shift) | 0x20);
    EXPECT_EQ(payload, table->slot(6) + 8);
    EXPECT_EQ(rowOf(table->slot(7)).key, 2u);
    EXPECT_EQ(candidates((uint64_t(6) << shift) | 0x10).size(), 1u);
    // Same home as b but a different word: the probe has to end without a match.
    EXPECT_EQ(RobinHoodHashTable::lookup(table, (uint64_t(6) << shift) | 0x30), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, ExtraEntriesAppearInTheirSlotOnly) {
    initTable(true, 2);
    LocalStateArea area(2, sizeof(RobinHoodHashTable::Collector));
    auto* first = initCollector(area.initialise(0));
    auto* second = initCollector(area.initialise(1));
    Row row{0, 7};
    // The second argument of collect is a hash, that of collectOOD the index of an extra slot.
    // Index 1 is used by both collectors, so that its rows must be chained across them.
    std::memcpy(RobinHoodHashTable::Collector::collect(first, 2), &row, sizeof(row));
    std::memcpy(RobinHoodHashTable::Collector::collectOOD(first, 1), &row, sizeof(row));
    std::memcpy(RobinHoodHashTable::Collector::collectOOD(second, 1), &row, sizeof(row));
    std::memcpy(RobinHoodHashTable::Collector::collectOOD(second, 0), &row, sizeof(row));
    // Entries for extra slots are not counted, so the sum covers just the one hashed row.
    EXPECT_EQ(first->count + second->count, 1u);
    RobinHoodHashTable::prepareForInsertEntries(table, area.headerBytes(), 0);
    EXPECT_EQ(table->capacity, 64u);
    RobinHoodHashTable::insertEntries(table, first);
    RobinHoodHashTable::insertEntries(table, second);
    // The extra slots hold the word 2 as well, yet looking up hash 2 must find the hashed row
    // alone.
    EXPECT_EQ(candidates(2).size(), 1u);
    EXPECT_EQ(wordOf(table->slot(table->capacity)), 2u);
    EXPECT_EQ(wordOf(table->slot(table->capacity + 1)), 2u);
    auto [hashed, extra] = scanRows(1);
    EXPECT_EQ(hashed.size(), 1u);
    // One row in extra slot 0 and a chain of two in extra slot 1.
    EXPECT_EQ(extra.size(), 3u);
    EXPECT_EQ(first->storage.head, nullptr);
    RobinHoodHashTable::Collector::destroy(area.slot(0));
    RobinHoodHashTable::Collector::destroy(area.slot(1));
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, DisplacedResidentBringsItsChainToAnEqualSlot) {
    // A state only concurrent builds reach: hash word w in slot 6 (home 6,
    // with a chained element) and in slot 7 (home 6, inserted by another
    // thread while the first copy was being carried)
    initTable(true, 0);
    RobinHoodHashTable::createTable(table, 0);
    uint64_t shift = table->shift;
    uint64_t w = (uint64_t(6) << shift) | 0x40;
    // Writes a chained entry by hand: word at byte 0, link at 8, row at 16. It bypasses the
    // insertion code, so the table's count does not change.
    auto put = [&](uint8_t* entry, uint64_t word, uint8_t* link, Row row) {
        std::memcpy(entry, &word, 8);
        std::memcpy(entry + 8, &link, 8);
        std::memcpy(entry + 16, &row, sizeof(row));
    };
    // A chained element outside the array. Slot 6 links to it, so it has to stay alive until the
    // lookups below are done.
    alignas(8) uint8_t element[32];
    put(element, w, nullptr, {6, 2});
    put(table->slot(5), (uint64_t(5) << shift) | 0x10, nullptr, {5, 0});
    put(table->slot(6), w, element, {6, 1});
    put(table->slot(7), w, nullptr, {6, 3});
    // A collected entry with home 5 displaces the resident of slot 6
    LocalStateArea area(1, sizeof(RobinHoodHashTable::Collector));
    auto* collector = initCollector(area.initialise(0));
    Row row{50, 4};
    // Home 5 is taken by an entry at distance 0, so this one moves on to slot 6, where its
    // distance of 1 beats the resident's 0.
    std::memcpy(RobinHoodHashTable::Collector::collect(collector, (uint64_t(5) << shift) | 0x20), &row, sizeof(row));
    RobinHoodHashTable::insertEntries(table, collector);
    EXPECT_EQ(rowOf(table->slot(6)).number, 4u);
    std::vector<uint64_t> numbers;
    for (const Row& found : candidates(w)) numbers.push_back(found.number);
    // The displaced entry meets its own word in slot 7 and joins that chain together with its
    // element. Row 3 keeps the slot, followed by 1 and 2; losing the link would drop row 2.
    EXPECT_EQ(numbers, (std::vector<uint64_t>{3, 1, 2}));
    RobinHoodHashTable::Collector::destroy(area.slot(0));
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, ScanOfAtMost1024SlotsIsOneMorsel) {
    initTable(false, 0);
    // Creates exactly 1024 slots, the largest scan that is still a single morsel.
    RobinHoodHashTable::checkSize(table);
    JobArea<RobinHoodHashTable::ScanJob> job(tableStorage, uint64_t(0));
    EXPECT_TRUE(job.job().isSingleMorsel());
    EXPECT_EQ(pickAll<ScanMorsel>(job.job()).size(), 1u);
    RobinHoodHashTable::destroy(tableStorage);

    // One extra slot makes 1025, so the second morsel holds a single entry.
    initTable(false, 1);
    RobinHoodHashTable::checkSize(table);
    JobArea<RobinHoodHashTable::ScanJob> larger(tableStorage, uint64_t(0));
    EXPECT_FALSE(larger.job().isSingleMorsel());
    auto morsels = pickAll<ScanMorsel>(larger.job());
    ASSERT_EQ(morsels.size(), 2u);
    EXPECT_EQ(morsels[1].end - morsels[1].begin, static_cast<ptrdiff_t>(entrySize()));

    // A table that has no array yet must yield no morsel at all.
    initTable(false, 0);
    JobArea<RobinHoodHashTable::ScanJob> empty(tableStorage, uint64_t(0));
    ScanMorsel morsel;
    EXPECT_EQ(empty.job().pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, BuildsKeepEveryRowOnce) {
    struct Case {
        uint64_t rows;
        bool skewed;
        unsigned threads;
        bool chained;
        bool serial;
    };
    const Case cases[] = {
        {0, false, 8, true, false},
        {1, false, 1, false, false},
        {1, false, 1, true, true},
        {5000, true, 8, false, false},
        {largeRowCount, false, 8, true, false},
        {200000, true, 8, true, false},
        {largeRowCount, true, 1, true, true},
        // Equal hashes take a slot each in the unchained layout: long probe runs
        {200000, true, 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, skewed " << c.skewed << ", " << c.threads << " threads, chained " << c.chained << ", serial " << c.serial);
        // The seed depends only on the case, so a failing case can be repeated with the same keys.
        auto keys = randomKeys(c.rows, c.skewed, c.rows * 3 + c.threads);
        initTable(c.chained, 0);
        if (c.serial) {
            for (uint64_t number = 0; number < c.rows; ++number) insert(hashKey(keys[number]), {keys[number], number});
        } else {
            LocalStateArea area(c.threads, sizeof(RobinHoodHashTable::Collector));
            runThreads(transaction, c.threads, [&](unsigned index) {
                auto* collector = initCollector(area.initialise(index));
                // Deals the rows out in turn: with 8 threads, thread 3 collects rows 3, 11, 19 and
                // so on. With 0 rows, all collectors stay empty.
                for (uint64_t number = index; number < c.rows; number += c.threads) {
                    Row row{keys[number], number};
                    std::memcpy(RobinHoodHashTable::Collector::collect(collector, hashKey(row.key)), &row, sizeof(row));
                }
            });
            // Runs once between the two parallel phases: it needs the finished collectors to size
            // the array, and the inserting threads do not call checkSize.
            RobinHoodHashTable::prepareForInsertEntries(table, area.headerBytes(), 0);
            runThreads(transaction, c.threads, [&](unsigned index) { RobinHoodHashTable::insertEntries(table, reinterpret_cast<RobinHoodHashTable::Collector*>(area.slot(index))); });
            // The collectors are destroyed before the checks below, so the rows have to be
            // reachable through the table alone.
            for (unsigned index = 0; index < c.threads; ++index) RobinHoodHashTable::Collector::destroy(area.slot(index));
        }
        EXPECT_EQ(table->count, c.rows);

        // A row's number is its index in keys, which tells rows with duplicate keys apart.
        expectEveryRowOnce(keys, [&](uint64_t hash) { return candidates(hash); });
        // The scan follows chains, so the hashed part alone must reach the full row count in both
        // layouts.
        EXPECT_EQ(scanRows(c.threads).first.size(), c.rows);
        RobinHoodHashTable::destroy(tableStorage);
    }
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, NegativeEstimatesGiveTheSmallestArray) {
    // As signed 64-bit values these are -1 and the smallest possible number; taken as unsigned
    // counts they would ask for an impossibly large array.
    for (uint64_t estimate : {~uint64_t(0), uint64_t(1) << 63}) {
        initTable(false, 0);
        RobinHoodHashTable::createTable(table, estimate);
        EXPECT_EQ(table->capacity, 64u) << estimate;
        RobinHoodHashTable::destroy(tableStorage);
    }
}
//---------------------------------------------------------------------------
TEST_F(RobinHoodHashTableTest, GrowthBeyondMemoryIsOutOfMemory) {
    if (!addressLimitWorks) GTEST_SKIP() << "the address-space limit conflicts with the sanitizer's shadow memory";
    EXPECT_TRUE(failsOutOfMemory(uint64_t(256) << 20, [&] {
        // The loop has no end condition: it is left only when an insertion fails under the limit
        // of 256 MiB.
        for (uint64_t key = 0;; ++key) insert(hashKey(key), {key, key});
    }));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
