/*
 * Exercises a chained hash table whose directory words combine an entry pointer with tag bits,
 * followed by extra slots that only scans reach. Tables are filled in one of two ways: serially,
 * by inserting into a directory that may grow, or in parallel, where threads fill collectors, one
 * call prepares the directory and the threads then link their entries. The tests check the result
 * through lookups, which return candidates by hash, and through scan jobs, which hand out ranges
 * of directory words. All tests share the fixture's table memory, so one that builds several
 * tables destroys each before it initialises the next.
 */
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/HashTableTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace chaininghashtabletest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Entry = ChainingHashTable::Entry;
using ScanMorsel = ChainingHashTable::ScanMorsel;
//---------------------------------------------------------------------------
using Row = KeyedRow;
//---------------------------------------------------------------------------
/// Tables and collectors in memory of generated code, destroyed at the end
struct ChainingHashTableTest : OperatorTest {
    alignas(8) uint8_t tableStorage[sizeof(ChainingHashTable)];
    ChainingHashTable* table = reinterpret_cast<ChainingHashTable*>(tableStorage);

    ChainingHashTableTest() { initTable(0); }
    // Some tests have already destroyed the table when they get here, so destroy must leave a
    // state in which it can run again.
    ~ChainingHashTableTest() override { ChainingHashTable::destroy(tableStorage); }
    /// Initialises the table with extra slots; a large directory gets a filter unless told not to
    void initTable(uint32_t extraSlots, uint32_t filterProbes = 1) {
        // The pattern makes a field that init forgets to set visible, where fresh memory might
        // happen to be zero. The old table is overwritten without being destroyed, so one that has
        // a directory must be destroyed before this call.
        std::memset(tableStorage, 0xAB, sizeof(tableStorage));
        ChainingHashTable::init(tableStorage, extraSlots, filterProbes);
    }
    /// The payload rows of the entries that lookup and lookupNext return for hash
    std::vector<Row> candidates(uint64_t hash) {
        std::vector<Row> rows;
        // The lookup compares hashes, not keys: different keys with the same hash would all be
        // returned, and telling them apart is left to the caller. Entries with other hashes in the
        // same chain must be skipped, which the check below verifies.
        for (uint8_t* entry = ChainingHashTable::lookup(table, hash); entry; entry = ChainingHashTable::lookupNext(entry)) {
            EXPECT_EQ(reinterpret_cast<Entry*>(entry)->hash, hash);
            Row row;
            std::memcpy(&row, reinterpret_cast<Entry*>(entry)->payload(), sizeof(row));
            rows.push_back(row);
        }
        return rows;
    }
    /// Builds the table in parallel from rows 0..count-1, row number i
    /// collected by thread i % threads; runs of equal keys stay together, as
    /// generated code collects duplicates one after another
    void buildInParallel(unsigned threads, uint64_t count, const std::function<Row(uint64_t)>& rowOf) {
        // One slot per thread holds its collector, and the area has to live until the entries are
        // inserted and the collectors destroyed.
        LocalStateArea area(threads, sizeof(ChainingHashTable::Collector));
        runThreads(transaction, threads, [&](unsigned index) {
            uint8_t* state = area.initialise(index);
            ChainingHashTable::Collector::init(state);
            auto* collector = reinterpret_cast<ChainingHashTable::Collector*>(state);
            // With 8 threads, thread 3 collects the rows 3, 11, 19 and so on. Each row has exactly
            // one owner, so the threads need no coordination here.
            for (uint64_t number = index; number < count; number += threads) {
                Row row = rowOf(number);
                // The collector returns uninitialised room for the payload; the row is copied in
                // right away, before any other thread can reach the entry.
                std::memcpy(ChainingHashTable::Collector::collect(collector, hashKey(row.key), sizeof(Row)), &row, sizeof(row));
            }
        });
        // Runs on one thread between the two parallel phases: all collectors must be complete
        // before it, and the directory must exist before the first entry is linked.
        ChainingHashTable::prepareForInsertEntries(table, area.headerBytes(), 0);
        // Each thread links the entries of its own collector, but all of them write to the same
        // directory at the same time.
        runThreads(transaction, threads, [&](unsigned index) { ChainingHashTable::insertEntries(table, reinterpret_cast<ChainingHashTable::Collector*>(area.slot(index))); });
        for (unsigned index = 0; index < threads; ++index) ChainingHashTable::Collector::destroy(area.slot(index));
    }
    /// The rows of every entry reached by a scan job over the table: (hashed, extra)
    std::pair<std::vector<Row>, std::vector<Row>> scanRows(unsigned threadCount) {
        JobArea<ChainingHashTable::ScanJob> job(tableStorage, uint64_t(7));
        // With several threads the morsels are also picked concurrently, so a range handed out
        // twice or left out changes the number of rows found.
        auto morsels = threadCount > 1 ? pickAllConcurrently<ScanMorsel>(job.job(), threadCount) : pickAll<ScanMorsel>(job.job());
        std::pair<std::vector<Row>, std::vector<Row>> rows;
        for (auto& morsel : morsels) {
            // The number given to the job has to arrive unchanged in every morsel.
            EXPECT_EQ(morsel.context, 7u);
            for (uint64_t* word = morsel.begin; word < morsel.end; ++word) {
                // The extra slots lie directly behind the hashed ones, so the position of the word
                // alone tells the two kinds apart.
                bool extra = word >= table->directory + table->capacity;
                // The word also carries tag bits, so the pointer has to be extracted; the further
                // entries are linked by plain pointers.
                for (Entry* entry = ChainingHashTable::wordEntry(*word); entry; entry = entry->next) {
                    Row row;
                    std::memcpy(&row, entry->payload(), sizeof(row));
                    (extra ? rows.second : rows.first).push_back(row);
                }
            }
        }
        return rows;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, CapacityIsThePowerOfTwoAboveAnEighthMore) {
    struct Case {
        uint64_t expected;
        uint64_t capacity;
        uint32_t shift;
    };
    // The capacity has room for the estimate plus an eighth, with a minimum of 32: 100 gives 112.5
    // and fits in 128, while 114 gives 128.25 and needs 256. The shift is 64 minus the binary
    // logarithm of the capacity, so that the top bits of a hash select the slot: 128 is 2^7, hence
    // 57.
    for (const Case& c : {Case{0, 32, 59}, Case{16, 32, 59}, Case{100, 128, 57}, Case{114, 256, 56}, Case{1000000, 2097152, 43}}) {
        initTable(1);
        ChainingHashTable::createTable(table, c.expected);
        EXPECT_EQ(table->capacity, c.capacity) << c.expected;
        EXPECT_EQ(table->shift, c.shift) << c.expected;
        // The bounds are byte pointers, hence the factor 8, and they include the one extra slot.
        EXPECT_EQ(ChainingHashTable::getEnd(table) - ChainingHashTable::getBegin(table), static_cast<ptrdiff_t>(8 * (c.capacity + 1))) << c.expected;
        // The bound is inclusive to cover the extra slot too: all words must start out as empty
        // chains.
        for (uint64_t index = 0; index <= c.capacity; ++index) ASSERT_EQ(table->directory[index], 0u);
        ChainingHashTable::destroy(tableStorage);
    }
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, EmptyTableHasNoMorsel) {
    // No directory is created, so even the two extra slots have no words yet.
    initTable(2);
    EXPECT_EQ(ChainingHashTable::getBegin(table), ChainingHashTable::getEnd(table));
    JobArea<ChainingHashTable::ScanJob> job(tableStorage, uint64_t(3));
    EXPECT_TRUE(job.job().isSingleMorsel());
    ScanMorsel morsel{};
    EXPECT_EQ(job.job().pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    EXPECT_EQ(morsel.begin, nullptr);
    // The context is filled in even when there is nothing to scan.
    EXPECT_EQ(morsel.context, 3u);
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, PrepareWithoutHeaderGivesTheSmallestDirectory) {
    initTable(0);
    // A null header stands for a build in which no collector exists. The table still gets a
    // directory.
    ChainingHashTable::prepareForInsertEntries(table, nullptr, 0);
    EXPECT_EQ(table->capacity, 32u);
    EXPECT_EQ(table->shift, 59u);
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, SerialInsertsAreFoundNewestFirst) {
    initTable(0);
    ChainingHashTable::createTable(table, 4);
    // Same slot (top bits), different tags; the same hash three times
    uint64_t a = 0x1000000000000001, b = 0x1000000000000002, c = 0x1000000000000011;
    // Inserting at the head gives the chain a5, c4, a3, b2, a1. A search for a must therefore step
    // over c and b to find its rows in the order 5, 3, 1.
    for (auto [hash, number] : std::vector<std::pair<uint64_t, uint64_t>>{{a, 1}, {b, 2}, {a, 3}, {c, 4}, {a, 5}}) {
        Row row{hash, number};
        std::memcpy(ChainingHashTable::insertStoring(table, hash, sizeof(Row)), &row, sizeof(row));
    }
    auto rows = candidates(a);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].number, 5u);
    EXPECT_EQ(rows[1].number, 3u);
    EXPECT_EQ(rows[2].number, 1u);
    ASSERT_EQ(candidates(b).size(), 1u);
    // c's tag bits are among a's (bits 1 and 0) but it is another hash
    ASSERT_EQ(candidates(c).size(), 1u);
    EXPECT_EQ(candidates(c)[0].number, 4u);
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, ClearTagBitsRejectWithoutReadingEntries) {
    initTable(0);
    ChainingHashTable::createTable(table, 4);
    // Tag bits h & 15 and (h >> 4) & 15: 3 and 0
    uint64_t hash = 0x2000000000000003;
    // The top five bits select slot 4. The payload stays unwritten, since the checks below only
    // look at tags and pointers.
    ChainingHashTable::insertStoring(table, hash, 8);
    // Shares tag bit 0 only (4 and 0), or tag bit 3 only (3 and 1)
    uint64_t sameSlotOtherTag = 0x2000000000000004, sameSlotOneTag = 0x2000000000000013;
    // Tag bits 0 and 3, the same pair
    uint64_t sameSlotSameTags = 0x2000000000000030;
    EXPECT_TRUE(ChainingHashTable::couldContain(table, hash));
    // Both tag bits have to be set for a hash to pass; a single match, as with each of these two
    // hashes, is not enough.
    EXPECT_FALSE(ChainingHashTable::couldContain(table, sameSlotOtherTag));
    EXPECT_FALSE(ChainingHashTable::couldContain(table, sameSlotOneTag));
    // A corrupted chain shows that a clear tag bit never reaches an entry
    uint64_t& word = table->directory[hash >> table->shift];
    uint64_t saved = word;
    // Keeps the tag bits but replaces the pointer with an address that cannot be read, so a lookup
    // that follows it would crash.
    word = ChainingHashTable::makeWord(reinterpret_cast<Entry*>(uintptr_t(0x10)), word);
    EXPECT_EQ(ChainingHashTable::lookup(table, sameSlotOtherTag), nullptr);
    EXPECT_EQ(ChainingHashTable::lookup(table, sameSlotOneTag), nullptr);
    // The pointer has to be back before the next lookup, which does pass the tags and reads the
    // entry.
    word = saved;
    // Set tag bits do not guarantee a hit
    EXPECT_TRUE(ChainingHashTable::couldContain(table, sameSlotSameTags));
    // Here the entry is reached and its full hash compared, which ends the search without a
    // result.
    EXPECT_EQ(ChainingHashTable::lookup(table, sameSlotSameTags), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, ExtraEntriesAreScannedButNeverLookedUp) {
    initTable(2);
    LocalStateArea area(2, sizeof(ChainingHashTable::Collector));
    std::vector<ChainingHashTable::Collector*> collectors;
    for (uint32_t index = 0; index < 2; ++index) {
        uint8_t* state = area.initialise(index);
        ChainingHashTable::Collector::init(state);
        collectors.push_back(reinterpret_cast<ChainingHashTable::Collector*>(state));
    }
    // The hashed entry and the extra entries carry the same payload
    Row row{0, 42};
    // Hash 0 leads to the hashed slot 0, which must not be mixed up with the extra slot 0 used
    // below.
    std::memcpy(ChainingHashTable::Collector::collect(collectors[0], 0, sizeof(Row)), &row, sizeof(row));
    // The last argument is the number of the extra slot: slot 1 gets an entry from each collector,
    // slot 0 only one from the second.
    std::memcpy(ChainingHashTable::Collector::collectOOD(collectors[0], sizeof(Row), 1), &row, sizeof(row));
    std::memcpy(ChainingHashTable::Collector::collectOOD(collectors[1], sizeof(Row), 1), &row, sizeof(row));
    std::memcpy(ChainingHashTable::Collector::collectOOD(collectors[1], sizeof(Row), 0), &row, sizeof(row));
    // Only hashed entries are counted. The second collector has a count of zero and still holds
    // two entries, so a zero count must not make the insert skip it.
    EXPECT_EQ(collectors[0]->count, 1u);
    EXPECT_EQ(collectors[1]->count, 0u);
    ChainingHashTable::prepareForInsertEntries(table, area.headerBytes(), 0);
    EXPECT_EQ(table->capacity, 32u);
    for (auto* collector : collectors) ChainingHashTable::insertEntries(table, collector);
    // All four entries carry the same payload, so finding more than one row here would mean that a
    // lookup reached an extra slot.
    EXPECT_EQ(candidates(0).size(), 1u);
    EXPECT_EQ(ChainingHashTable::wordEntry(table->directory[table->capacity + 0])->next, nullptr);
    auto [hashed, extra] = scanRows(1);
    EXPECT_EQ(hashed.size(), 1u);
    EXPECT_EQ(extra.size(), 3u);
    for (auto* collector : collectors) {
        // The insert takes the storage out of the collector, so destroying the collector cannot
        // free entries that the table uses.
        EXPECT_EQ(collector->storage.head, nullptr);
        ChainingHashTable::Collector::destroy(reinterpret_cast<uint8_t*>(collector));
    }
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, ScanMorselsAreAtMost1024Words) {
    struct Case {
        uint32_t extraSlots;
        size_t morsels;
    };
    // 800 expected entries give 1024 hashed slots
    for (const Case& c : {Case{0, 1}, Case{1, 2}}) {
        initTable(c.extraSlots);
        ChainingHashTable::createTable(table, 800);
        ASSERT_EQ(table->capacity, 1024u);
        JobArea<ChainingHashTable::ScanJob> job(tableStorage, uint64_t(0));
        EXPECT_EQ(job.job().isSingleMorsel(), c.morsels == 1) << c.extraSlots;
        // One extra slot makes 1025 words, so a second morsel with a single word is needed.
        auto morsels = pickAll<ScanMorsel>(job.job());
        ASSERT_EQ(morsels.size(), c.morsels) << c.extraSlots;
        EXPECT_EQ(morsels[0].end - morsels[0].begin, 1024);
        EXPECT_EQ(morsels.back().end, reinterpret_cast<uint64_t*>(ChainingHashTable::getEnd(table)));
        // Picking the last morsel completes the progress; the rows themselves are not looked at.
        EXPECT_DOUBLE_EQ(job.job().progress().fraction, 1.0);
        ChainingHashTable::destroy(tableStorage);
    }
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, ParallelBuildKeepsEveryRowOnce) {
    struct Case {
        uint64_t rows;
        bool skewed;
        unsigned threads;
    };
    // The cases include an empty build in which none of the 8 collectors has an entry, and a
    // single row.
    for (const Case& c : {Case{0, false, 8}, Case{1, false, 1}, Case{5000, true, 8}, Case{largeRowCount, false, 8}, Case{largeRowCount, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, skewed " << c.skewed << ", " << c.threads << " threads");
        auto keys = randomKeys(c.rows, c.skewed, c.rows + c.threads);
        initTable(0);
        // The row number makes rows with equal keys distinguishable, so a duplicate cannot hide a
        // lost row.
        buildInParallel(c.threads, c.rows, [&](uint64_t number) { return Row{keys[number], number}; });

        expectEveryRowOnce(keys, [&](uint64_t hash) { return candidates(hash); });
        // The scan counts entries independently of their hashes and so notices an entry that no
        // lookup would return.
        auto scanned = scanRows(c.threads).first;
        EXPECT_EQ(scanned.size(), c.rows);
        ChainingHashTable::destroy(tableStorage);
    }
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, SerialInsertsPastTheEstimateGrowTheDirectory) {
    // Sized for one entry, filled with 50000: the directory follows the
    // entries, chains stay short, every entry is found once, the extra slot
    // keeps its chain and the entries do not move
    initTable(1);
    ChainingHashTable::createTable(table, 1);
    alignas(8) uint8_t collectorStorage[sizeof(ChainingHashTable::Collector)];
    ChainingHashTable::Collector::init(collectorStorage);
    auto* collector = reinterpret_cast<ChainingHashTable::Collector*>(collectorStorage);
    Row extraRow{0, 99};
    // The extra entry is there before the directory grows, so each growth has to carry its chain
    // over to the new place behind the hashed slots.
    std::memcpy(ChainingHashTable::Collector::collectOOD(collector, sizeof(Row), 0), &extraRow, sizeof(extraRow));
    // No prepare call is needed, as the directory exists already.
    ChainingHashTable::insertEntries(table, collector);
    ChainingHashTable::Collector::destroy(collectorStorage);
    constexpr uint64_t count = 50000;
    std::vector<uint8_t*> payloads;
    for (uint64_t key = 0; key < count; ++key) {
        Row row{key, key};
        // The returned payload pointers are kept and read again after all growth, which works only
        // if growing relinks entries instead of copying them.
        payloads.push_back(ChainingHashTable::insertStoring(table, hashKey(key), sizeof(Row)));
        std::memcpy(payloads.back(), &row, sizeof(row));
    }
    // At least 25000 slots for 50000 entries keeps the average chain at two entries or fewer.
    EXPECT_GE(table->capacity, count / 2);
    uint64_t longest = 0;
    for (uint64_t slot = 0; slot < table->capacity; ++slot) {
        uint64_t length = 0;
        for (Entry* entry = ChainingHashTable::wordEntry(table->directory[slot]); entry; entry = entry->next) {
            ++length;
            // Growth moves entries to other words, and each new word needs the tag bits of all its
            // entries. A missing bit would make a lookup reject an entry that is present.
            EXPECT_TRUE(ChainingHashTable::hasTags(table->directory[slot], entry->hash));
        }
        longest = std::max(longest, length);
    }
    EXPECT_LE(longest, 16u);
    for (uint64_t key = 0; key < count; ++key) {
        auto rows = candidates(hashKey(key));
        ASSERT_EQ(rows.size(), 1u) << key;
        EXPECT_EQ(rows[0].key, key);
        EXPECT_EQ(reinterpret_cast<Row*>(payloads[key])->number, key);
    }
    // The extra entry must not turn up among the hashed ones, so growth may not distribute it by
    // its hash.
    auto [hashed, extra] = scanRows(4);
    EXPECT_EQ(hashed.size(), count);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].number, 99u);
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, LargeDirectoriesGetAFilterThatPassesEveryEntry) {
    // Serial inserts that grow the directory past the threshold, parallel
    // builds just below and above it: a directory of 2^17 slots or more of a
    // table that wants one has its own filter, every inserted hash passes
    // couldContain and the filter turns away most absent hashes before the
    // directory word
    struct Case {
        uint64_t rows;
        unsigned threads;
        bool serial;
        bool filterProbes;
    };
    // 50000 rows plus an eighth are 56250 and fit in 2^16 slots, below the threshold; 60000 give
    // 67500 and need 2^17, exactly the threshold. The last two cases are large enough for a filter
    // but turn it off.
    for (const Case& c : {Case{100000, 1, true, true}, Case{50000, 4, false, true}, Case{60000, 4, false, true}, Case{300000, 8, false, true}, Case{100000, 1, true, false}, Case{300000, 8, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.threads << " threads, serial " << c.serial << ", filter " << c.filterProbes);
        initTable(0, c.filterProbes);
        if (c.serial) {
            ChainingHashTable::createTable(table, 1);
            for (uint64_t key = 0; key < c.rows; ++key) {
                Row row{key, key};
                std::memcpy(ChainingHashTable::insertStoring(table, hashKey(key), sizeof(Row)), &row, sizeof(row));
            }
        } else {
            buildInParallel(c.threads, c.rows, [](uint64_t key) { return Row{key, key}; });
        }
        bool filtered = c.filterProbes && table->capacity >= (uint64_t(1) << ChainingHashTable::filterMinCapacityLog2);
        EXPECT_EQ(table->filter != nullptr, filtered) << table->capacity;
        // A hash shifted by three bits more leaves three bits fewer, so 2^17 slots with shift 47
        // give a filter shift of 50 and 2^14 positions.
        EXPECT_EQ(table->filterShift, filtered ? table->shift + 3 : 0u);
        EXPECT_EQ(ChainingHashTable::getFilter(table), reinterpret_cast<uint8_t*>(table->filter));
        for (uint64_t key = 0; key < c.rows; ++key) {
            // None of the three checks may reject a hash that was inserted, whether or not there
            // is a filter; a false rejection would lose a row.
            ASSERT_TRUE(ChainingHashTable::couldContain(table, hashKey(key))) << key;
            ASSERT_TRUE(ChainingHashTable::couldContainByFilter(table, hashKey(key))) << key;
            ASSERT_TRUE(ChainingHashTable::couldContainByTags(table, hashKey(key))) << key;
        }
        uint64_t passed = 0, absent = 100000;
        // Inserted keys end just below the first key tried here, so all 100000 are absent.
        for (uint64_t key = c.rows; key < c.rows + absent; ++key) {
            uint64_t hash = hashKey(key);
            bool byFilter = ChainingHashTable::couldContainByFilter(table, hash);
            // The combined check must agree with its two parts, as callers may use them
            // separately.
            ASSERT_EQ(ChainingHashTable::couldContain(table, hash), byFilter && ChainingHashTable::couldContainByTags(table, hash)) << key;
            passed += byFilter;
        }
        // With a filter fewer than 5000 of the 100000 absent hashes may pass. Without one the
        // filter check has to let everything through.
        if (filtered)
            EXPECT_LT(passed, absent / 20);
        else
            EXPECT_EQ(passed, absent);
        ChainingHashTable::destroy(tableStorage);
        EXPECT_EQ(table->filter, nullptr);
    }
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, NegativeEstimatesGiveTheSmallestDirectory) {
    // The estimate is unsigned, but with the top bit set it counts as negative: the three values
    // are -1, the smallest signed number and -1000. They must not be rounded up to a huge
    // directory.
    for (uint64_t estimate : {~uint64_t(0), uint64_t(1) << 63, uint64_t(-1000)}) {
        initTable(0);
        ChainingHashTable::createTable(table, estimate);
        EXPECT_EQ(table->capacity, 32u) << estimate;
        ChainingHashTable::destroy(tableStorage);
    }
}
//---------------------------------------------------------------------------
TEST_F(ChainingHashTableTest, GrowthBeyondMemoryIsOutOfMemory) {
    if (!addressLimitWorks) GTEST_SKIP() << "the address-space limit conflicts with the sanitizer's shadow memory";
    EXPECT_TRUE(failsOutOfMemory(uint64_t(256) << 20, [&] {
        // The loop has no exit of its own and ends only when memory runs out. With 1024 bytes per
        // payload the limit of 256 MiB is reached within 262144 rounds.
        for (uint64_t round = 0;; ++round) ChainingHashTable::insertStoring(table, hashKey(round), 1024);
    }));
    // This estimate is not negative and is taken at its word: 2^40 plus an eighth needs 2^41 slots
    // of 8 bytes, 16 TiB, so the directory itself cannot be allocated.
    EXPECT_TRUE(failsOutOfMemory(uint64_t(256) << 20, [&] { ChainingHashTable::createTable(table, uint64_t(1) << 40); }));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
