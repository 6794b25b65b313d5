/*
 * Checks a two-phase hash aggregation: threads collect entries in their own preaggregations and
 * hand them over to the 512 fragments of a shared target, then the entries of a fragment are
 * merged into that fragment's table and the chains of the tables are scanned. The fixture plays
 * the part of generated code, with one helper that merges a fragment and one that reads the groups
 * back. The low nine bits of a hash choose the fragment, its high bits the chain within the
 * fragment's table. Jobs are built in raw byte areas, so a test sets one up, picks its morsels and
 * ends it by an explicit destructor call before it reuses the area. Some tests skip the first
 * phase and set the fields of a fragment by hand to reach an exact state.
 */
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/HashTableTestSupport.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace aggregationtargettest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using EntryHeader = Preaggregation::EntryHeader;
using Fragment = AggregationTarget::Fragment;
using ScanMorsel = AggregationTarget::ScanMorsel;
//---------------------------------------------------------------------------
/// The payload of a group: its key and its row count
struct Group {
    uint64_t key;
    uint64_t count;
};
//---------------------------------------------------------------------------
/// A target in memory of generated code, cleared at the end
struct AggregationTargetTest : OperatorTest {
    std::unique_ptr<AggregationTarget> target = std::make_unique<AggregationTarget>();

    // The payload size given here fixes the entry stride for the whole target; the tests step
    // through chunks with the same sizeof(EntryHeader) + sizeof(Group).
    AggregationTargetTest() { AggregationTarget::init(target.get(), sizeof(Group)); }
    // Runs before the unique_ptr member and the base fixture are torn down, so the object's memory
    // still exists while its contents are released.
    ~AggregationTargetTest() override { AggregationTarget::destroy(target.get()); }

    /// Merges a fragment's entries into its table as generated code does, combining equal keys
    static void merge(Fragment* fragment) {
        // The entries stay where they are in the chunks and the table only links them, so the
        // chunks must live as long as the table is scanned.
        for (auto* chunk = fragment->chunks; chunk; chunk = chunk->next) {
            for (uint8_t* bytes = chunk->begin(); bytes < chunk->end; bytes += sizeof(EntryHeader) + sizeof(Group)) {
                auto* entry = reinterpret_cast<EntryHeader*>(bytes);
                Group group;
                std::memcpy(&group, entry->payload(), sizeof(group));
                // Must come before the lookup: it creates the table on first use and may replace
                // directory and shift when it grows, so a chain head taken earlier would be stale.
                // The current chunk is passed as the first pending one, from which the growth is
                // estimated.
                Fragment::checkSize(fragment, chunk, sizeof(EntryHeader) + sizeof(Group));
                bool combined = false;
                // The high bits pick the chain because the entries of a fragment agree in their
                // low nine bits. With 512 chains the shift is 55, which leaves a slot from 0 to
                // 511.
                for (EntryHeader* other = fragment->directory[entry->hash >> fragment->shift]; other; other = other->next) {
                    Group existing;
                    std::memcpy(&existing, other->payload(), sizeof(existing));
                    // The hash alone does not decide, since different keys may share one; the last
                    // test adds two such entries.
                    if (other->hash != entry->hash || existing.key != group.key) continue;
                    // Adds the whole partial count, not 1, as an entry may already stand for
                    // several rows absorbed by a thread's cache.
                    existing.count += group.count;
                    std::memcpy(other->payload(), &existing, sizeof(existing));
                    combined = true;
                    break;
                }
                // A combined entry is left unlinked in its chunk. No chain reaches it, so the scan
                // does not report its group twice.
                if (combined) continue;
                // Counts linked groups, not entries seen. checkSize takes this number to decide on
                // growth, so duplicates must not raise it.
                ++fragment->count;
                EntryHeader*& head = fragment->directory[entry->hash >> fragment->shift];
                // Overwriting next is harmless to the outer loop, which finds the following entry
                // by its byte distance.
                entry->next = head;
                head = entry;
            }
        }
    }
    /// The groups of the chain heads of morsels
    static std::vector<Group> groupsOf(const std::vector<ScanMorsel>& morsels) {
        // Each morsel is a half-open range of directory slots. An empty slot is null and adds
        // nothing; the payloads are copied, so the result does not depend on the job or the table.
        std::vector<Group> groups;
        for (auto& morsel : morsels)
            for (EntryHeader** head = morsel.begin; head < morsel.end; ++head)
                for (EntryHeader* entry = *head; entry; entry = entry->next) {
                    Group group;
                    std::memcpy(&group, entry->payload(), sizeof(group));
                    groups.push_back(group);
                }
        return groups;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, CheckSizeCreatesAndDoublesTheTable) {
    Fragment& fragment = target->fragments[3];
    // Without a pending chunk only the count matters. It is still 0 here, yet the first call
    // creates a table of 512 slots, whose shift is 64 - 9 = 55.
    Fragment::checkSize(&fragment, nullptr, 0);
    EXPECT_EQ(fragment.capacity(), 512u);
    EXPECT_EQ(fragment.shift, 55u);
    // A table may be filled to half its slots: 256 groups still fit 512 slots, 257 are the first
    // to force a doubling.
    fragment.count = 256;
    Fragment::checkSize(&fragment, nullptr, 0);
    EXPECT_EQ(fragment.capacity(), 512u);
    fragment.count = 257;
    Fragment::checkSize(&fragment, nullptr, 0);
    EXPECT_EQ(fragment.capacity(), 1024u);
    // One call can grow by several steps: 5000 groups need at least 10000 slots, and the next
    // power of two is 16384.
    fragment.count = 5000;
    Fragment::checkSize(&fragment, nullptr, 0);
    EXPECT_EQ(fragment.capacity(), 16384u);
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, CheckSizeGrowsForTheGroupsExpectedFromThePendingChunks) {
    // Chunks of entries, of which the first ones are merged: growth expects
    // the share of new groups seen so far among the pending entries, at most all
    struct Case {
        const char* name;
        std::vector<uint64_t> chunkEntries;
        // How many leading chunks count as merged; the chunk after them is passed as the first
        // pending one.
        uint64_t mergedChunks;
        uint64_t count;
        // Twice the expected groups, rounded up to a power of two. Half duplicates: 300 groups
        // from 600 merged entries give a share of 0.5, so 6000 pending entries promise 3000 more,
        // and 2 * 3300 = 6600 becomes 8192. Earlier hand-overs: 300 groups from 20 entries would
        // be a share of 15, which is capped at 1, so 2 * (300 + 1000) = 2600 becomes 4096.
        uint64_t capacity;
    } cases[] = {
        {"distinct entries", {300, 2000, 4000}, 1, 300, 16384},
        {"half of them duplicates", {600, 2000, 4000}, 1, 300, 8192},
        {"mostly duplicates", {4000, 4000, 4000}, 1, 300, 2048},
        {"groups of earlier hand-overs", {20, 1000}, 1, 300, 4096},
        {"no pending chunk", {300, 300}, 2, 600, 2048},
    };
    constexpr uint64_t stride = sizeof(EntryHeader) + sizeof(Group);
    for (const Case& test : cases) {
        std::vector<std::vector<uint8_t>> chunks;
        for (uint64_t entries : test.chunkEntries) chunks.emplace_back(sizeof(Preaggregation::EntryChunk) + entries * stride);
        // Linked in a second loop, as a chunk's next pointer needs the buffer of its successor to
        // exist.
        for (size_t index = 0; index < chunks.size(); ++index) {
            auto* chunk = reinterpret_cast<Preaggregation::EntryChunk*>(chunks[index].data());
            chunk->next = index + 1 < chunks.size() ? reinterpret_cast<Preaggregation::EntryChunk*>(chunks[index + 1].data()) : nullptr;
            chunk->end = chunks[index].data() + chunks[index].size();
        }
        Fragment& fragment = target->fragments[7];
        fragment.chunks = reinterpret_cast<Preaggregation::EntryChunk*>(chunks[0].data());
        // Creates the table while the count is 0, so that the call under test grows from 512
        // slots. Every case has more than 256 groups and therefore has to grow.
        Fragment::checkSize(&fragment, nullptr, 0);
        fragment.count = test.count;
        auto* pending = test.mergedChunks < chunks.size() ? reinterpret_cast<Preaggregation::EntryChunk*>(chunks[test.mergedChunks].data()) : nullptr;
        Fragment::checkSize(&fragment, pending, stride);
        EXPECT_EQ(fragment.capacity(), test.capacity) << test.name;
        fragment.count = 0;
        // The chunks belong to the local vectors, so they are detached before the target is
        // cleared and the vectors go. Clearing also has to drop the grown table: the second case
        // expects 8192 slots after the first reached 16384.
        fragment.chunks = nullptr;
        AggregationTarget::clear(target.get());
    }
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, ExplicitGroupsAreChainedAndSurviveGrowth) {
    // 200000 keys over 512 fragments are about 390 each, more than the 256 that a first table
    // holds, so the tables grow while groups are already chained.
    for (uint64_t key = 0; key < 200000; ++key) {
        uint64_t hash = hashKey(key);
        Group group{key, 1};
        std::memcpy(AggregationTarget::createExplicitGroup(target.get(), hash), &group, sizeof(group));
        // The caller keeps the count, in the fragment chosen by the low nine bits of the hash.
        // Without it the table would have no reason to grow.
        ++target->fragments[hash & 511].count;
    }
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    AggregationTarget::setupScanJob(target.get(), area);
    auto* job = reinterpret_cast<JobBase*>(area);
    auto groups = groupsOf(pickAll<ScanMorsel>(*job));
    job->~JobBase();
    ASSERT_EQ(groups.size(), 200000u);
    std::vector<uint8_t> seen(200000);
    EXPECT_GT(target->fragments[0].capacity(), 512u);
    // The old value must be 0, so a key seen twice fails. Together with the number of groups this
    // shows that no key was lost or repeated by the growth.
    for (auto& group : groups) ASSERT_EQ(seen[group.key]++, 0);
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, EmptyTargetJobsHandOutNothing) {
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    uint64_t morsel = 0;
    AggregationTarget::setupAggregateJob(target.get(), area);
    auto* job = reinterpret_cast<JobBase*>(area);
    EXPECT_TRUE(job->isSingleMorsel());
    EXPECT_EQ(job->pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    job->~JobBase();
    // The new job is built in the same area, so the job pointer from above serves again once the
    // previous job is destroyed.
    AggregationTarget::setupScanJob(target.get(), area);
    ScanMorsel scan;
    EXPECT_TRUE(job->isSingleMorsel());
    EXPECT_EQ(job->pickStaticMorsel(0, &scan), PickResult::NothingLeft);
    // A second pick after the end has to give the same answer, as workers may keep asking.
    EXPECT_EQ(job->pickStaticMorsel(0, &scan), PickResult::NothingLeft);
    // Without any work the job counts as finished, not as 0 of 0.
    EXPECT_DOUBLE_EQ(job->progress().fraction, 1.0);
    job->~JobBase();
    AggregationTarget::setupScanInsertedJob(target.get(), area);
    EXPECT_EQ(job->pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    job->~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, LargeTablesAreScannedIn50000Chains) {
    Fragment& fragment = target->fragments[0];
    Fragment::checkSize(&fragment, nullptr, 0);
    // Only the count is set, there are no entries. 2 * 65536 is exactly 131072, so no further
    // doubling follows, and the scan splits it into 50000 + 50000 + 31072 slots. The other
    // fragments have no table and add no morsel.
    fragment.count = 65536;
    Fragment::checkSize(&fragment, nullptr, 0);
    ASSERT_EQ(fragment.capacity(), 131072u);
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    AggregationTarget::setupScanJob(target.get(), area);
    auto* job = reinterpret_cast<JobBase*>(area);
    EXPECT_FALSE(job->isSingleMorsel());
    auto morsels = pickAll<ScanMorsel>(*job);
    ASSERT_EQ(morsels.size(), 3u);
    EXPECT_EQ(morsels[0].end - morsels[0].begin, 50000);
    EXPECT_EQ(morsels[1].end - morsels[1].begin, 50000);
    EXPECT_EQ(morsels[2].end - morsels[2].begin, 31072);
    EXPECT_EQ(morsels[2].end, fragment.directory + 131072);
    job->~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, InsertedListsAreHandedOutOnce) {
    EXPECT_FALSE(AggregationTarget::hasInserted(target.get()));
    target->fragments[4].insertedMark = 1;
    target->fragments[4].insertedList = 44;
    // This fragment has a list but no insertedMark, and its list is still expected below, so the
    // scan job goes by insertedList.
    target->fragments[300].insertedList = 300;
    EXPECT_TRUE(AggregationTarget::hasInserted(target.get()));
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    AggregationTarget::setupScanInsertedJob(target.get(), area);
    auto* job = reinterpret_cast<JobBase*>(area);
    EXPECT_FALSE(job->isSingleMorsel());
    // The morsels are the list values themselves, in the order of the fragments 4 and 300.
    EXPECT_EQ(pickAll<uint64_t>(*job), (std::vector<uint64_t>{44, 300}));
    job->~JobBase();
    AggregationTarget::clearInserted(target.get());
    EXPECT_FALSE(AggregationTarget::hasInserted(target.get()));
    EXPECT_EQ(target->fragments[300].insertedList, 0u);
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, TwoPhaseAggregationCountsEveryRowOnce) {
    struct Case {
        uint64_t rows;
        bool skewed;
        unsigned threads;
        /// Hand-over by exchangePacked (copies of few entries, blocks otherwise)
        bool packed;
    };
    for (const Case& c : {Case{0, false, 8, false}, Case{1, false, 1, false}, Case{3000, true, 8, false}, Case{largeRowCount, false, 8, false}, Case{largeRowCount, true, 1, false}, Case{1, false, 1, true},
                          Case{3000, true, 8, true}, Case{3000, false, 8, true}, Case{largeRowCount, false, 8, true}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, skewed " << c.skewed << ", " << c.threads << " threads, packed " << c.packed);
        auto keys = randomKeys(c.rows, c.skewed, c.rows + 11 * c.threads);
        AggregationTarget::clear(target.get());
        // One thread more than workers that adds nothing
        LocalStateArea area(c.threads + 1, sizeof(Preaggregation));
        Preaggregation::init(reinterpret_cast<Preaggregation*>(area.initialise(c.threads)), sizeof(Group));
        runThreads(transaction, c.threads, [&](unsigned index) {
            auto* preaggregation = reinterpret_cast<Preaggregation*>(area.initialise(index));
            Preaggregation::init(preaggregation, sizeof(Group));
            // The threads take the rows in turn: with 8 threads, thread 2 handles rows 2, 10, 18
            // and so on. A key thus occurs in several threads, and only the merge brings its
            // counts together.
            for (uint64_t number = index; number < c.rows; number += c.threads) {
                uint64_t hash = hashKey(keys[number]);
                // The cache absorbs a repeated group
                EntryHeader* cached = preaggregation->cache[hash & 1023];
                Group group;
                // The slot is read without a null test, so init has to leave a readable entry in
                // each of the 1024 slots. The payload is copied only after the hashes agree, as
                // the right side of && is skipped otherwise.
                if (cached->hash == hash && (std::memcpy(&group, cached->payload(), sizeof(group)), group.key == keys[number])) {
                    ++group.count;
                    std::memcpy(cached->payload(), &group, sizeof(group));
                    continue;
                }
                // A miss adds an entry even if this thread met the group before and another group
                // has since taken the slot. The partial counts are added up in phase 2.
                group = {keys[number], 1};
                std::memcpy(Preaggregation::addEntry(preaggregation, hash), &group, sizeof(group));
            }
        });
        // Every thread exchanges its own preaggregation, concurrently
        runThreads(transaction, c.threads + 1, [&](unsigned index) {
            auto& preaggregation = *reinterpret_cast<Preaggregation*>(area.slot(index));
            c.packed ? target->exchangePacked(preaggregation) : target->exchange(preaggregation);
        });
        for (unsigned index = 0; index <= c.threads; ++index) {
            auto* preaggregation = reinterpret_cast<Preaggregation*>(area.slot(index));
            // After either kind of hand-over the preaggregation holds no blocks, so destroying it
            // cannot free memory that the target's chunks still use.
            EXPECT_EQ(preaggregation->blockList, nullptr);
            Preaggregation::destroy(preaggregation);
        }
        // Phase 2: whole fragments per worker, then a concurrent scan
        alignas(8) uint8_t jobArea[JobBase::jobAreaSize];
        AggregationTarget::setupAggregateJob(target.get(), jobArea);
        auto* job = reinterpret_cast<JobBase*>(jobArea);
        runThreads(transaction, c.threads, [&](unsigned index) {
            // A fragment is handed to one worker as a whole, which is why merge can change its
            // table without a lock.
            Fragment* fragment;
            while (job->pickStaticMorsel(index, &fragment) == PickResult::Picked) merge(fragment);
        });
        job->~JobBase();
        AggregationTarget::setupScanJob(target.get(), jobArea);
        auto groups = groupsOf(pickAllConcurrently<ScanMorsel>(*job, c.threads));
        job->~JobBase();

        std::unordered_map<uint64_t, uint64_t> expected;
        for (uint64_t key : keys) ++expected[key];
        ASSERT_EQ(groups.size(), expected.size());
        for (auto& group : groups) {
            auto found = expected.find(group.key);
            ASSERT_NE(found, expected.end()) << group.key;
            ASSERT_EQ(found->second, group.count) << group.key;
            // A matched key is removed, so a second group with the same key is not found and
            // fails. As the sizes were equal, each expected key is matched once.
            expected.erase(found);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, PackedHandOversOfSingleEntriesKeepTheirBytesNotTheBlocks) {
    // As the passes of a recursive query: a fresh preaggregation with one new group each
    constexpr uint64_t passes = 2000;
    // The baseline is taken before the first pass, so the comparison below covers only what the
    // hand-overs leave behind.
    uint64_t held = transaction.memoryPool.getHeld();
    auto preaggregation = std::make_unique<Preaggregation>();
    for (uint64_t pass = 0; pass < passes; ++pass) {
        Preaggregation::init(preaggregation.get(), sizeof(Group));
        Group group{pass, 1};
        std::memcpy(Preaggregation::addEntry(preaggregation.get(), hashKey(pass)), &group, sizeof(group));
        target->exchangePacked(*preaggregation);
        EXPECT_EQ(preaggregation->blockList, nullptr);
        Preaggregation::destroy(preaggregation.get());
    }
    // A block of 1600 entries per pass would hold 100 MB
    EXPECT_LT(transaction.memoryPool.getHeld() - held, passes * 256);

    alignas(8) uint8_t jobArea[JobBase::jobAreaSize];
    AggregationTarget::setupAggregateJob(target.get(), jobArea);
    auto* job = reinterpret_cast<JobBase*>(jobArea);
    for (Fragment* fragment : pickAll<Fragment*>(*job)) merge(fragment);
    job->~JobBase();
    AggregationTarget::setupScanJob(target.get(), jobArea);
    auto groups = groupsOf(pickAll<ScanMorsel>(*job));
    job->~JobBase();
    ASSERT_EQ(groups.size(), passes);
    std::vector<uint8_t> seen(passes);
    for (auto& group : groups) {
        // Checked before the key is used as an index, since a damaged payload would otherwise
        // write outside of seen.
        ASSERT_LT(group.key, passes);
        EXPECT_EQ(seen[group.key]++, 0);
        // The keys of the passes are distinct, so the merge has nothing to combine and each count
        // stays 1.
        EXPECT_EQ(group.count, 1u);
    }
}
//---------------------------------------------------------------------------
TEST_F(AggregationTargetTest, ExchangeTablesTakesEveryInitialisedLocalState) {
    LocalStateArea area(3, sizeof(Preaggregation));
    // Slot 1 is not initialised and must not be read
    std::memset(area.slot(1), 0xFF, sizeof(Preaggregation));
    for (uint32_t index : {0u, 2u}) {
        auto* preaggregation = reinterpret_cast<Preaggregation*>(area.initialise(index));
        Preaggregation::init(preaggregation, sizeof(Group));
        Group group{index, 1};
        // The hash is given directly: 77 & 511 is 77, so both threads' entries meet in fragment
        // 77. Their keys 0 and 2 differ, so they are different groups with equal hashes.
        std::memcpy(Preaggregation::addEntry(preaggregation, 77), &group, sizeof(group));
    }
    AggregationTarget::exchangeTables(target.get(), area.headerBytes(), 0);
    uint64_t entries = 0;
    // Counts entries by bytes, as both may lie in one chunk or in two.
    for (auto* chunk = target->fragments[77].chunks; chunk; chunk = chunk->next) entries += static_cast<uint64_t>(chunk->end - chunk->begin()) / (sizeof(EntryHeader) + sizeof(Group));
    EXPECT_EQ(entries, 2u);
    for (unsigned index = 0; index < 512; ++index)
        if (index != 77) ASSERT_EQ(target->fragments[index].chunks, nullptr) << index;
    alignas(8) uint8_t jobArea[JobBase::jobAreaSize];
    AggregationTarget::setupAggregateJob(target.get(), jobArea);
    auto* job = reinterpret_cast<JobBase*>(jobArea);
    // Only one fragment has chunks, so there is a single morsel; fragments without chunks are not
    // handed out.
    EXPECT_TRUE(job->isSingleMorsel());
    EXPECT_EQ(pickAll<Fragment*>(*job), (std::vector<Fragment*>{&target->fragments[77]}));
    job->~JobBase();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
