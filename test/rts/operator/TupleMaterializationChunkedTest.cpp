/*
 * Checks a tuple storage that keeps its bytes in a linked list of chunks, or in one contiguous
 * chunk, after appends, merges, scans and release. The fixture makes storages and clears them in
 * its destructor; the tests fill them with numbered tuples, walk the list from head to tail and
 * compare head, tail and total with what the operation has to leave behind. Chunks come from the
 * transaction's pool, so a storage has to give them back while the transaction lives. Scans go
 * through a job built in a raw byte area, which hands out one morsel per chunk, or per rest of a
 * chunk behind a given position.
 */
#include "rts/operator/TupleMaterializationChunked.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cstring>
#include <latch>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tuplematerializationchunkedtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Chunk = TupleMaterializationChunked::Chunk;
using Morsel = TupleMaterializationChunked::Morsel;
//---------------------------------------------------------------------------
/// A tuple of the tests: the storage it was written to and its number
struct Tuple {
    // After a merge or a second fill, tuples of different origin stand in one list, and this value
    // tells them apart.
    uint64_t source;
    // Counts up from 0 within a source, so a test can see lost, repeated and reordered tuples.
    uint64_t number;
};
//---------------------------------------------------------------------------
/// Chunked storages in the test's transaction
struct TupleMaterializationChunkedTest : OperatorTest {
    /// Storages that are cleared at the end
    std::vector<std::unique_ptr<TupleMaterializationChunked>> storages;

    // The body runs before the base class is torn down, so the chunks can still go back to the
    // pool they came from.
    ~TupleMaterializationChunkedTest() override {
        // Some storages arrive here already emptied by a merge or an earlier clear, so clear has
        // to accept an empty list.
        for (auto& storage : storages) storage->clear();
    }
    /// A new empty storage
    TupleMaterializationChunked& makeStorage() { return *storages.emplace_back(std::make_unique<TupleMaterializationChunked>()); }
    /// Appends count tuples of source
    static void fill(TupleMaterializationChunked& storage, uint64_t source, uint64_t count) {
        // Numbers restart at 0 with each call, so two fills that end up in one storage need
        // different sources. A count of 0 leaves the storage without a chunk if it had none.
        for (uint64_t number = 0; number < count; ++number) {
            Tuple tuple{source, number};
            // The storage hands out raw bytes, and copying into them makes no demand on their
            // alignment.
            std::memcpy(storage.append(sizeof(tuple)), &tuple, sizeof(tuple));
        }
    }
    /// The chunks from head to tail
    static std::vector<Chunk*> chunksOf(const TupleMaterializationChunked& storage) {
        std::vector<Chunk*> chunks;
        // The walk ends at the null next of the last chunk and takes no lock, so it must not run
        // while another thread merges into the storage.
        for (Chunk* chunk = storage.head; chunk; chunk = chunk->next) chunks.push_back(chunk);
        return chunks;
    }
    /// The tuples of a byte range
    static void collect(const char* begin, const char* end, std::vector<Tuple>& tuples) {
        // The range has to hold whole tuples of 16 bytes, as the loop below copies a full tuple at
        // each step.
        EXPECT_EQ((end - begin) % sizeof(Tuple), 0);
        for (; begin < end; begin += sizeof(Tuple)) {
            Tuple tuple;
            std::memcpy(&tuple, begin, sizeof(tuple));
            tuples.push_back(tuple);
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, FirstAppendTakesOneKibOfData) {
    auto& storage = makeStorage();
    char* bytes = storage.append(16);
    Chunk* chunk = storage.head;
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(storage.tail.load(), chunk);
    // Both size and total count the chunk's header, while the 1,024 bytes are for data alone.
    EXPECT_EQ(chunk->size, 1024 + sizeof(Chunk));
    EXPECT_EQ(storage.total, chunk->size);
    EXPECT_EQ(bytes, chunk->data());
    // The write position is the first unused byte, which makes it the end of the data for a scan
    // as well.
    EXPECT_EQ(chunk->writePosition, bytes + 16);
    // Plain appends leave this null; it is set by the contiguous layout.
    EXPECT_EQ(storage.contiguousChunk, nullptr);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, AppendOfExactlyTheBytesLeftUsesTheChunk) {
    auto& storage = makeStorage();
    storage.append(100);
    // The first chunk has 1,024 - 100 = 924 bytes left and this request takes precisely those. A
    // fit test that wanted even one byte to spare would open a second chunk here.
    char* rest = storage.append(1024 - 100);
    EXPECT_EQ(storage.head, storage.tail.load());
    EXPECT_EQ(rest, storage.head->data() + 100);
    EXPECT_EQ(storage.head->freeBytes(), 0u);
    // With 0 bytes free, the smallest request already needs a new chunk and starts at its first
    // data byte.
    char* next = storage.append(1);
    ASSERT_EQ(chunksOf(storage).size(), 2u);
    EXPECT_EQ(next, storage.tail.load()->data());
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ChunksGrowByAnEighthOfTheTotal) {
    struct Step {
        const char* name;
        uint64_t request;
        // Expected bytes for data, without the header that the chunk's size includes.
        uint64_t dataSize;
    };
    // Allocations below the 32 KiB of the pool's large blocks get exactly their size
    const Step steps[] = {
        {"first chunk", 10, 1024},
        {"request above one kib", 3000, 3000},
        {"small request after 4,072 bytes", 1, 1024},
        {"request of its own", 20000, 20000},
        {"an eighth of 25,144 bytes", 1, 3143},
    };
    // The expected data size is the largest of the request, 1,024 and an eighth of the total
    // before the step. With a header of 24 bytes the totals run 1,048, 4,072, 5,120 and 25,144:
    // 5,120 / 8 = 640 stays below the minimum, 25,144 / 8 = 3,143 exceeds it.
    auto& storage = makeStorage();
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        uint64_t before = storage.total;
        char* bytes = storage.allocate(step.request);
        Chunk* chunk = storage.tail.load();
        EXPECT_EQ(chunk->size, step.dataSize + sizeof(Chunk));
        EXPECT_EQ(storage.total, before + chunk->size);
        EXPECT_EQ(bytes, chunk->data());
        EXPECT_EQ(chunk->writePosition, bytes + step.request);
    }
    EXPECT_EQ(chunksOf(storage).size(), std::size(steps));
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ContiguousLayoutGrowsAndKeepsItsData) {
    auto& storage = makeStorage();
    char* first = storage.allocateContiguous(16);
    Chunk* chunk = storage.contiguousChunk;
    ASSERT_NE(chunk, nullptr);
    // Just a lower bound, because a block of this size may come out larger than asked for, unlike
    // the small chunks of the other layout.
    EXPECT_GE(chunk->size, 65536 + sizeof(Chunk));
    EXPECT_EQ(first, chunk->data());
    std::memcpy(first, "0123456789abcdef", 16);

    // Fill the chunk completely, then one more request moves everything
    uint64_t left = chunk->freeBytes();
    char* rest = storage.allocateContiguous(left);
    std::memset(rest, 'x', left);
    EXPECT_EQ(storage.contiguousChunk, chunk);
    // Read before the growth, since the old chunk no longer belongs to the storage afterwards.
    uint64_t oldSize = chunk->size;
    char* moved = storage.allocateContiguous(1024);
    Chunk* grown = storage.contiguousChunk;
    EXPECT_NE(grown, chunk);
    // The new size is made of the old size, the request, a reserve as large as the old size and a
    // header. The upper bound allows 4,096 bytes for rounding.
    EXPECT_GE(grown->size, oldSize + 1024 + oldSize + sizeof(Chunk));
    EXPECT_LE(grown->size, oldSize + 1024 + oldSize + sizeof(Chunk) + 4096);
    // The old chunk was full, so its data is its size without the header: the 16 digits plus the
    // bytes set to x. The new request starts directly behind this copy.
    uint64_t copied = oldSize - sizeof(Chunk);
    EXPECT_EQ(moved, grown->data() + copied);
    EXPECT_EQ(grown->writePosition, moved + 1024);
    EXPECT_EQ(std::string(grown->data(), 16), "0123456789abcdef");
    EXPECT_EQ(std::count(grown->data() + 16, grown->data() + copied, 'x'), static_cast<long>(left));
    EXPECT_EQ(storage.head, grown);
    EXPECT_EQ(storage.tail.load(), grown);
    // The grown chunk replaces the old one in the total; adding both would count the moved data
    // twice.
    EXPECT_EQ(storage.total, grown->size);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ContiguousLayoutGrowsByHalfAboveFourMib) {
    auto& storage = makeStorage();
    storage.allocateContiguous(5 * 1048576);
    Chunk* chunk = storage.contiguousChunk;
    uint64_t oldSize = chunk->size;
    // Above 4 MiB the reserve drops from the whole old size to half of it, so the test has no
    // meaning unless the first chunk is past that limit.
    ASSERT_GT(oldSize, 4194304u);
    // One byte more than is free is the smallest request that forces the chunk to grow.
    uint64_t request = chunk->freeBytes() + 1;
    storage.allocateContiguous(request);
    uint64_t expected = oldSize + request + oldSize / 2 + sizeof(Chunk);
    EXPECT_GE(storage.contiguousChunk->size, expected);
    EXPECT_LE(storage.contiguousChunk->size, expected + 4096);
    EXPECT_EQ(storage.total, storage.contiguousChunk->size);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, MergeOfAnEmptySourceDoesNotLockTheTarget) {
    auto& source = makeStorage();
    auto& target = makeStorage();
    fill(target, 0, 10);
    Chunk* tail = target.tail.load();
    // A merge that took the lock would spin forever on the held word
    target.tail.store(TupleMaterializationChunked::lockedTail);
    TupleMaterializationChunked::mergeInto(source, target);
    EXPECT_EQ(target.tail.load(), TupleMaterializationChunked::lockedTail);
    // The true tail goes back in, so that the fixture later clears a storage in its normal state.
    target.tail.store(tail);
    EXPECT_EQ(chunksOf(target).size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, MergeLinksTheSourceBehindTheTarget) {
    auto& source = makeStorage();
    auto& target = makeStorage();
    fill(target, 1, 200);
    fill(source, 2, 300);
    // 200 tuples are 3,200 bytes in 4 chunks, 300 tuples are 4,800 bytes in 5. The merge links and
    // does not copy, so the same 9 chunk addresses have to appear, the target's first.
    auto expected = chunksOf(target);
    auto sourceChunks = chunksOf(source);
    expected.insert(expected.end(), sourceChunks.begin(), sourceChunks.end());
    uint64_t sourceTotal = source.total, targetTotal = target.total;

    TupleMaterializationChunked::mergeInto(source, target);
    EXPECT_EQ(chunksOf(target), expected);
    EXPECT_EQ(target.tail.load(), expected.back());
    EXPECT_EQ(target.total, sourceTotal + targetTotal);
    EXPECT_EQ(source.head, nullptr);
    EXPECT_EQ(source.tail.load(), nullptr);
    // The source keeps its total although its list is gone, so an empty storage is recognized by
    // its head and not by a total of 0.
    EXPECT_EQ(source.total, sourceTotal);

    // Into an empty target the source's list becomes the target's
    auto& empty = makeStorage();
    TupleMaterializationChunked::mergeInto(target, empty);
    EXPECT_EQ(chunksOf(empty), expected);
    EXPECT_EQ(empty.total, sourceTotal + targetTotal);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ConcurrentMergesKeepEveryChunkOnce) {
    const unsigned threadCount = testThreadCount();
    for (unsigned round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The storages sit behind unique pointers, so this reference stays valid while later calls
        // of makeStorage grow the vector.
        auto& target = makeStorage();
        std::vector<TupleMaterializationChunked*> sources;
        std::set<Chunk*> expected;
        uint64_t expectedTotal = 0;
        for (unsigned index = 0; index < threadCount; ++index) {
            // Sources are made and filled on this thread before the merges start. In round 0 the
            // counts are 0, 50, 100 and so on in turn: 50 tuples are 800 bytes in one chunk, 100
            // are 1,600 bytes in two.
            auto& source = makeStorage();
            // Some sources are empty, the others have one to several chunks
            fill(source, index, (index % 3) * (50 + 100 * round));
            for (Chunk* chunk : chunksOf(source)) expected.insert(chunk);
            expectedTotal += source.total;
            sources.push_back(&source);
        }

        // Holds the threads back until the last one has arrived, so that their merges really
        // compete for the target's tail.
        std::latch start(threadCount);
        std::vector<std::thread> threads;
        for (auto* source : sources)
            threads.emplace_back([&, source] {
                start.arrive_and_wait();
                TupleMaterializationChunked::mergeInto(*source, target);
            });
        // The checks below read the list and the total without a lock, which is sound once the
        // merges have ended.
        for (auto& thread : threads) thread.join();

        auto merged = chunksOf(target);
        // The size is compared apart from the set, because the set would hide a chunk that is
        // linked twice.
        EXPECT_EQ(merged.size(), expected.size());
        EXPECT_EQ(std::set<Chunk*>(merged.begin(), merged.end()), expected);
        EXPECT_EQ(target.total, expectedTotal);
        // With a single thread the one source has index 0 and is empty, so the target's tail stays
        // null.
        EXPECT_EQ(target.tail.load(), merged.empty() ? nullptr : merged.back());
        for (auto* source : sources) EXPECT_EQ(source->head, nullptr);
    }
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ScanJobHandsOutEachChunkThenNothing) {
    auto& storage = makeStorage();
    // Unlike append, allocate opens a new chunk although the tail has room: 100, 101 and 102 bytes
    // would fit into one chunk but give three.
    for (unsigned index = 0; index < 3; ++index) std::memset(storage.allocate(100 + index), 'a' + index, 100 + index);
    auto chunks = chunksOf(storage);
    ASSERT_EQ(chunks.size(), 3u);

    // The job is constructed in place in this area, which therefore needs the full size reserved
    // for jobs and an alignment of 8.
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    TupleMaterializationChunked::initScanJob(area, storage, nullptr);
    auto& job = *reinterpret_cast<TupleMaterializationChunked::ScanJob*>(area);
    EXPECT_FALSE(job.isSingleMorsel());
    // Progress is measured in chunk sizes with their headers, not in bytes written, so that the
    // fractions add up to 1.
    EXPECT_EQ(job.progress().total, storage.total);
    EXPECT_EQ(job.progress().fraction, 0.0);

    uint64_t consumed = 0;
    for (unsigned index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        Morsel morsel;
        ASSERT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::Picked);
        EXPECT_EQ(morsel.begin, chunks[index]->data());
        EXPECT_EQ(morsel.end, chunks[index]->writePosition);
        EXPECT_EQ(morsel.end - morsel.begin, 100 + index);
        consumed += chunks[index]->size;
        EXPECT_DOUBLE_EQ(job.progress().fraction, static_cast<double>(consumed) / storage.total);
        // True as soon as at most one chunk is left: two remain after the first pick, one after
        // the second.
        EXPECT_EQ(job.isSingleMorsel(), index >= 1);
    }
    Morsel morsel;
    EXPECT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    // The end is a state of the job, so asking again gives the same answer, with another first
    // argument too.
    EXPECT_EQ(job.pickStaticMorsel(1, &morsel), PickResult::NothingLeft);
    EXPECT_TRUE(job.isSingleMorsel());
    // Nothing else ends an object built in a raw area, so its destructor is called by hand.
    job.~ScanJob();
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ScanJobOverAnEmptyStorage) {
    auto& storage = makeStorage();
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    TupleMaterializationChunked::initScanJob(area, storage, nullptr);
    auto& job = *reinterpret_cast<JobBase*>(area);
    Morsel morsel;
    EXPECT_TRUE(job.isSingleMorsel());
    EXPECT_EQ(job.pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    EXPECT_EQ(job.progress().total, 0u);
    // With a total of 0 there is nothing to divide by, and the fraction has to be 0 instead of the
    // NaN of 0 / 0.
    EXPECT_EQ(job.progress().fraction, 0.0);
    job.~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ConcurrentScanHandsOutEveryChunkOnce) {
    // Thread-local storages of one tuple each, merged, make many chunks
    constexpr uint64_t tupleCount = 2000;
    auto& storage = makeStorage();
    for (uint64_t number = 0; number < tupleCount; ++number) {
        auto& local = makeStorage();
        Tuple tuple{7, number};
        std::memcpy(local.append(sizeof(tuple)), &tuple, sizeof(tuple));
        TupleMaterializationChunked::mergeInto(local, storage);
    }
    // Merging links even nearly empty chunks, so 2,000 tuples keep 2,000 chunks. The counts below
    // rely on one tuple per morsel.
    ASSERT_EQ(chunksOf(storage).size(), tupleCount);
    // A scan leaves the storage as it is, so each round can build a new job over the same chunks.
    for (unsigned round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        alignas(8) uint8_t area[JobBase::jobAreaSize];
        TupleMaterializationChunked::initScanJob(area, storage, nullptr);
        auto& job = *reinterpret_cast<JobBase*>(area);
        auto morsels = pickAllConcurrently<Morsel>(job, testThreadCount());
        EXPECT_EQ(morsels.size(), tupleCount);
        std::vector<Tuple> tuples;
        for (auto& morsel : morsels) collect(morsel.begin, morsel.end, tuples);
        std::vector<unsigned> seen(tupleCount);
        for (auto& tuple : tuples) {
            ASSERT_LT(tuple.number, tupleCount);
            ++seen[tuple.number];
        }
        // Counts the numbers seen exactly once: a lost tuple leaves a 0 and a chunk handed out
        // twice leaves a 2, and both lower the result.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1u), static_cast<long>(tupleCount));
        EXPECT_DOUBLE_EQ(job.progress().fraction, 1.0);
        job.~JobBase();
    }
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ScanBehindAPositionReadsExactlyTheLaterTuples) {
    // A chunk holds 64 tuples of 16 bytes
    struct Case {
        const char* name;
        uint64_t before, after;
    };
    const Case cases[] = {
        {"inside the first chunk", 10, 500},
        {"the earlier chunk is full", 64, 100},
        {"within one chunk", 3, 20},
        {"storage empty before", 0, 300},
        {"nothing added", 70, 0},
        {"nothing at all", 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& storage = makeStorage();
        fill(storage, 1, c.before);
        // Marks the end of the data before the second fill. For an empty storage there is no chunk
        // to point into, and the scan then has to begin at the first chunk added later.
        TupleMaterializationChunked::Position position = storage.endPosition();
        fill(storage, 2, c.after);

        alignas(8) uint8_t area[JobBase::jobAreaSize];
        TupleMaterializationChunked::initScanJob(area, storage, &position);
        auto& job = *reinterpret_cast<JobBase*>(area);
        // One morsel per chunk that holds later tuples; the total is their size
        uint64_t covered = 0;
        std::vector<Tuple> tuples;
        for (auto& morsel : pickAll<Morsel>(job)) {
            // With 64 tuples before, the position is the end of a full chunk. That chunk has
            // nothing behind the position and must be skipped, not handed out as an empty morsel.
            EXPECT_LT(morsel.begin, morsel.end);
            collect(morsel.begin, morsel.end, tuples);
            // A morsel ends at its chunk's write position but may begin in the middle, so the
            // chunk is found by its end. Its whole size counts, even if the scan reads just the
            // rest of it.
            for (Chunk* chunk : chunksOf(storage))
                if (morsel.begin >= chunk->data() && morsel.end == chunk->writePosition) covered += chunk->size;
        }
        ASSERT_EQ(tuples.size(), c.after);
        for (uint64_t index = 0; index < c.after; ++index) {
            EXPECT_EQ(tuples[index].source, 2u);
            EXPECT_EQ(tuples[index].number, index);
        }
        // For 64 tuples before and 100 after, the later ones lie in two new chunks of 1,048 bytes
        // with header, so the total is 2,096.
        EXPECT_EQ(job.progress().total, covered);
        job.~JobBase();
    }
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, PackedMergeCopiesSmallChunksAndLinksFullOnes) {
    // The target's chunk holds 64 tuples; each case merges one source into a target of 40 tuples
    struct Case {
        const char* name;
        uint64_t sourceTuples;
        /// Chunks of the target after the merge
        size_t chunks;
        /// Is the source's first chunk linked rather than copied?
        bool linked;
    };
    // 40 tuples leave 24 * 16 = 384 bytes free in the target. 30 tuples are 480 bytes, at most
    // half of 1,024, and are copied; 50 tuples are 800 bytes, and their chunk is linked.
    const Case cases[] = {
        {"fits into the free room", 24, 1, false},
        {"at most half full: a new chunk of the target", 30, 2, false},
        {"more than half full: linked", 50, 2, true},
        {"a full chunk linked, a small one copied behind it", 64 + 5, 3, true},
        {"empty source", 0, 1, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& target = makeStorage();
        auto& source = makeStorage();
        fill(target, 1, 40);
        fill(source, 2, c.sourceTuples);
        auto sourceChunks = chunksOf(source);
        uint64_t sourceTotal = source.total;

        TupleMaterializationChunked::mergePacked(source, target);
        auto chunks = chunksOf(target);
        EXPECT_EQ(chunks.size(), c.chunks);
        EXPECT_EQ(target.tail.load(), chunks.back());
        // Linking keeps the address of the chunk and copying does not. The old pointer is compared
        // but not followed, as a copied chunk may be gone by now.
        EXPECT_EQ(!sourceChunks.empty() && std::find(chunks.begin(), chunks.end(), sourceChunks.front()) != chunks.end(), c.linked);
        uint64_t total = 0;
        for (Chunk* chunk : chunks) total += chunk->size;
        // Linked chunks add their size and copied ones do not, so the target's total has to match
        // its own list and not the sum of both totals.
        EXPECT_EQ(target.total, total);
        EXPECT_EQ(source.head, nullptr);
        EXPECT_EQ(source.tail.load(), nullptr);
        EXPECT_EQ(source.total, sourceTotal);

        // Every tuple once: the target's first, then the source's in order
        std::vector<Tuple> tuples;
        for (Chunk* chunk : chunks) collect(chunk->data(), chunk->writePosition, tuples);
        ASSERT_EQ(tuples.size(), 40 + c.sourceTuples);
        for (uint64_t index = 0; index < tuples.size(); ++index) {
            bool fromTarget = index < 40;
            EXPECT_EQ(tuples[index].source, fromTarget ? 1u : 2u);
            EXPECT_EQ(tuples[index].number, fromTarget ? index : index - 40);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, PackedMergesOfSingleTuplesTakeTheirBytesNotAChunkEach) {
    // As a recursive query's passes of one row each: a fresh source per pass
    constexpr uint64_t passes = 10000;
    auto& target = makeStorage();
    uint64_t held = transaction.memoryPool.getHeld();
    for (uint64_t pass = 0; pass < passes; ++pass) {
        // A new source takes at least 1 KiB for its 16 bytes, so linking would make the target
        // some 64 times larger than its data.
        TupleMaterializationChunked source;
        fill(source, 3, 1);
        TupleMaterializationChunked::mergePacked(source, target);
    }
    std::vector<Tuple> tuples;
    for (Chunk* chunk : chunksOf(target)) collect(chunk->data(), chunk->writePosition, tuples);
    ASSERT_EQ(tuples.size(), passes);
    // The chunks grow with the storage; a chunk per pass would take 1 KiB each
    uint64_t bytes = passes * sizeof(Tuple);
    // 10,000 tuples are 160,000 bytes, which puts the limit at 204,096: a quarter for headers and
    // the unused end of the last chunk, plus a fixed part for small storages.
    EXPECT_LE(target.total, bytes + bytes / 4 + 4096);
    // Also covers the chunks of the sources: if they were not given back after copying, 10,000 of
    // them would hold over 10 MB against a limit of 385,536 bytes.
    EXPECT_LE(transaction.memoryPool.getHeld() - held, 2 * bytes + 65536);
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, PackedMergeThatRunsOutOfMemoryLeavesEachChunkWithOneOwner) {
    // The target is large and its last chunk full, so the source's full chunk
    // is linked, and the chunk that its small last chunk is copied into is a
    // large block charged to the budget, which refuses it
    auto& target = makeStorage();
    auto& source = makeStorage();
    uint64_t targetTuples = 20000;
    fill(target, 1, targetTuples);
    // Tops up the last chunk until no tuple fits, since free room there could take the source's
    // tuples without a new allocation. The numbers go on from the first fill, which keeps each
    // pair of source and number unique.
    for (; target.tail.load()->freeBytes() >= sizeof(Tuple); ++targetTuples) {
        Tuple tuple{1, targetTuples};
        std::memcpy(target.append(sizeof(tuple)), &tuple, sizeof(tuple));
    }
    fill(source, 2, 64 + 5);
    auto sourceChunks = chunksOf(source);
    ASSERT_EQ(sourceChunks.size(), 2u);
    // Leaves one byte of budget. The target holds at least 320,000 bytes, so its next chunk has at
    // least 40,000, which is above the 32 KiB where blocks are charged.
    transaction.memoryBudget.setLimit(transaction.memoryBudget.getUsed() + 1);
    try {
        TupleMaterializationChunked::mergePacked(source, target);
        ADD_FAILURE() << "the merge did not run out of memory";
    } catch (const RuntimeException& error) {
        // The SQLSTATE for out of memory.
        EXPECT_EQ(error.sqlState(), "53200");
    }
    transaction.memoryBudget.setLimit(0);

    // No chunk in both lists, and every tuple in exactly one of them
    auto targetChunks = chunksOf(target);
    auto remaining = chunksOf(source);
    // A chunk in both lists would be released twice when the fixture clears the two storages.
    for (Chunk* chunk : remaining) EXPECT_EQ(std::find(targetChunks.begin(), targetChunks.end(), chunk), targetChunks.end());
    std::vector<Tuple> tuples;
    for (Chunk* chunk : targetChunks) collect(chunk->data(), chunk->writePosition, tuples);
    for (Chunk* chunk : remaining) collect(chunk->data(), chunk->writePosition, tuples);
    std::set<std::pair<uint64_t, uint64_t>> seen;
    // Insertion fails for a pair already seen, so this finds duplicates, and the size below finds
    // losses.
    for (auto& tuple : tuples) EXPECT_TRUE(seen.emplace(tuple.source, tuple.number).second) << tuple.source << "/" << tuple.number;
    EXPECT_EQ(seen.size(), targetTuples + 64 + 5);
    // Both storages are released by the fixture, each chunk once
}
//---------------------------------------------------------------------------
TEST_F(TupleMaterializationChunkedTest, ClearReturnsTheChunksToTheTransactionPool) {
    auto& storage = makeStorage();
    fill(storage, 1, 1000);
    storage.clear();
    EXPECT_EQ(storage.head, nullptr);
    EXPECT_EQ(storage.tail.load(), nullptr);
    EXPECT_EQ(storage.contiguousChunk, nullptr);
    EXPECT_EQ(storage.total, 0u);

    // Chunks of appends and of merges come from the transaction's pool and go back to it
    expectSteadyPool(transaction.memoryPool, [&] {
        auto& source = makeStorage();
        fill(source, 2, 700);
        fill(storage, 1, 1000);
        ASSERT_GT(chunksOf(storage).size(), 5u);
        // The chunks of the source now belong to the storage, so the clear below has to return
        // those as well.
        TupleMaterializationChunked::mergeInto(source, storage);
        storage.clear();
    });

    // Destroy releases as well but leaves the fields
    expectSteadyPool(transaction.memoryPool, [&] {
        fill(storage, 3, 1000);
        Chunk* head = storage.head;
        uint64_t total = storage.total;
        storage.destroy();
        EXPECT_EQ(storage.head, head);
        EXPECT_EQ(storage.total, total);
        // The fields still point at released chunks after destroy. Constructing the storage anew
        // resets them, so that the next fill or the fixture's clear does not follow them.
        new (&storage) TupleMaterializationChunked();
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
