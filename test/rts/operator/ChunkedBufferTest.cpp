/*
 * Checks a chunk-list byte buffer that draws its memory from a pool: how large a new chunk gets,
 * when an append opens one, and how chunks are given back or handed to another buffer. An append
 * returns a pointer that the tests fill themselves, and contents() then walks the chunks from head
 * to tail to compare the bytes. The expected sizes follow from chunkSizeFor, so a change to the
 * growth rule or to the chunk header moves the numbers in several tests.
 */
#include "rts/operator/ChunkedBuffer.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace chunkedbuffertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A buffer over a pool of its own
struct ChunkedBufferTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the pool needs the region, and the
    // buffer needs the pool, at both ends of a test.
    alignas(16) char region[MemoryPool::initialRegionSize];
    MemoryPool pool{region, region + sizeof(region)};
    ChunkedBuffer buffer{&pool};

    /// All bytes of the buffer in reading order
    std::string contents() const {
        std::string result;
        // writePosition is the exclusive end of a chunk's bytes, so a chunk that was reserved but
        // not written adds nothing, and unused space behind the last append is skipped.
        for (auto* chunk = buffer.getHead(); chunk; chunk = chunk->next) result.append(chunk->data(), chunk->writePosition);
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ChunkedBufferSizes, GrowByAQuarterBetweenOneKibAndTenMib) {
    constexpr uint64_t mib = 1048576;
    struct Case {
        const char* name;
        uint64_t total;
        uint64_t request;
        uint64_t size;
    };
    // Sizes include the 24-byte header. The rows pin down the larger of two values: the request
    // plus header, and 1.25 times the total held between 1 KiB and 10 MiB. For a total of 8,000
    // the growth gives 10,000, but a request of 9,990 needs 10,014 and wins. The cap bounds the
    // growth, not the request, so 12 MiB still fits into one chunk.
    const Case cases[] = {
        {"first chunk of a small request", 0, 10, 1024},
        {"request filling exactly one kib", 0, 1000, 1024},
        {"request one byte above one kib", 0, 1001, 1025},
        {"a quarter more than 8,000 bytes", 8000, 10, 10000},
        {"request above the growth", 8000, 9990, 10014},
        {"large request into a small buffer", 1024, 2 * mib, 2 * mib + 24},
        {"growth capped at ten mib", 20 * mib, 10, 10 * mib},
        {"growth just below the cap", 8 * mib, 10, 10 * mib},
        {"request above the cap", 0, 12 * mib, 12 * mib + 24},
        {"request above the cap in a large buffer", 100 * mib, 12 * mib, 12 * mib + 24},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChunkedBuffer::chunkSizeFor(c.total, c.request), c.size);
    }
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, FirstAppendTakesOneKibChunk) {
    char* bytes = buffer.append(10);
    auto* chunk = buffer.getHead();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk, buffer.getTail());
    EXPECT_EQ(chunk->size, 1024u);
    EXPECT_EQ(bytes, chunk->data());
    EXPECT_EQ(chunk->writePosition, bytes + 10);
    EXPECT_EQ(chunk->next, nullptr);
    EXPECT_EQ(buffer.getTotal(), 1024u);
    EXPECT_EQ(buffer.getChunkCount(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, AppendEndingAtTheChunkEndStartsANewChunk) {
    // 1024 - 24 leaves 1000 data bytes, so the first two appends write 10 and 989 and end at 999.
    constexpr uint64_t dataBytes = 1024 - ChunkedBuffer::headerSize;
    buffer.append(10);
    // One byte short of the end stays in the chunk
    buffer.append(dataBytes - 10 - 1);
    EXPECT_EQ(buffer.getChunkCount(), 1u);
    ASSERT_EQ(buffer.getTail()->freeBytes(), 1u);
    // Exactly the free byte is not strictly below the end
    char* last = buffer.append(1);
    EXPECT_EQ(buffer.getChunkCount(), 2u);
    EXPECT_EQ(last, buffer.getTail()->data());
    EXPECT_EQ(buffer.getHead()->next, buffer.getTail());
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, BytesNeverMoveAndReadInOrder) {
    std::string expected;
    std::vector<std::pair<char*, std::string>> written;
    for (unsigned index = 0; index < 3000; ++index) {
        // Lengths run from 1 to 300. As 37 shares no factor with 300, each length comes once per
        // 300 rounds, which makes 451,500 bytes in total. The letter changes from piece to piece,
        // so bytes overwritten by a neighbour show up.
        std::string piece(1 + (index * 37) % 300, static_cast<char>('a' + index % 26));
        char* bytes = buffer.append(piece.size());
        std::memcpy(bytes, piece.data(), piece.size());
        written.emplace_back(bytes, piece);
        expected += piece;
    }
    // Compared after the last append, since a buffer that moved its bytes on growth would leave
    // the early pointers stale.
    for (auto& [bytes, piece] : written) ASSERT_EQ(std::string(bytes, piece.size()), piece);
    EXPECT_EQ(contents(), expected);

    // Each chunk has the size the growth rule gives for what came before
    // it; the pool may report up to a page more for a large block
    uint64_t before = 0, count = 0;
    for (auto* chunk = buffer.getHead(); chunk; chunk = chunk->next, ++count) {
        // A request of 1 is enough here: the real pieces need at most 300 + 24 bytes, below the 1
        // KiB minimum, so the total alone decides the size.
        uint64_t size = ChunkedBuffer::chunkSizeFor(before, 1);
        EXPECT_GE(chunk->size, size) << "chunk " << count;
        EXPECT_LE(chunk->size, size + 4096) << "chunk " << count;
        // Adds the size the chunk really has, not the computed one, because the buffer's total,
        // and so the next growth step, counts what the pool gave.
        before += chunk->size;
    }
    EXPECT_EQ(before, buffer.getTotal());
    EXPECT_EQ(count, buffer.getChunkCount());
    // By the growth rule the sizes run 1024, 1280, 2880, 6480 and so on. Each chunk more than
    // doubles the total, so about nine are needed.
    EXPECT_LT(count, 20u);
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, LargeRequestGetsAChunkOfItsOwn) {
    constexpr uint64_t length = 12 * 1048576;
    buffer.append(100);
    char* bytes = buffer.append(length);
    auto* chunk = buffer.getTail();
    EXPECT_EQ(bytes, chunk->data());
    EXPECT_GE(chunk->size, length + ChunkedBuffer::headerSize);
    EXPECT_EQ(chunk->writePosition, bytes + length);
    // The first chunk still counts in full, although the large request leaves 900 of its data
    // bytes unused.
    EXPECT_EQ(buffer.getTotal(), 1024 + chunk->size);
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, ReserveLeavesAnEmptyChunkWithRoom) {
    buffer.append(5);
    // The first chunk has 995 bytes free, too few for 4000, so reserve links a second one. The
    // request decides its size, as 1.25 times 1024 is just 1280.
    buffer.reserve(4000);
    auto* chunk = buffer.getTail();
    ASSERT_EQ(buffer.getChunkCount(), 2u);
    EXPECT_EQ(chunk->writePosition, chunk->data());
    EXPECT_EQ(chunk->size, 4000 + ChunkedBuffer::headerSize);
    // The reserved room takes appends strictly below the chunk's end
    char* bytes = buffer.append(3999);
    EXPECT_EQ(bytes, chunk->data());
    EXPECT_EQ(buffer.getChunkCount(), 2u);
    EXPECT_EQ(contents().size(), 5u + 3999u);
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, ClearReturnsEveryChunkAndStaysUsable) {
    // Covers clear on a buffer that has no chunks yet.
    buffer.clear();
    EXPECT_EQ(buffer.getHead(), nullptr);

    buffer.append(10);
    // 2000 bytes do not fit into the 990 left, which forces a second chunk, so clear has a list to
    // give back and not just a head.
    buffer.append(2000);
    ASSERT_EQ(buffer.getChunkCount(), 2u);
    buffer.clear();
    EXPECT_EQ(buffer.getHead(), nullptr);
    EXPECT_EQ(buffer.getTail(), nullptr);
    EXPECT_EQ(buffer.getTotal(), 0u);
    EXPECT_EQ(buffer.getChunkCount(), 0u);

    std::memcpy(buffer.append(3), "abc", 3);
    EXPECT_EQ(contents(), "abc");
    // Back at 1 KiB, because clear resets the total to 0 and the growth with it. A total left over
    // would make this chunk larger.
    EXPECT_EQ(buffer.getTotal(), 1024u);
    buffer.clear();

    // Five chunks of 1 to 8 KiB per cycle
    operatortest::expectSteadyPool(pool, [&] {
        // By the growth rule the first four chunks take 4, 6, 14 and 32 appends, as an append must
        // end before the chunk's end. The remaining 44 go to the fifth.
        for (unsigned index = 0; index < 100; ++index) buffer.append(200);
        // Has to come before clear, which sets the count to 0.
        EXPECT_EQ(buffer.getChunkCount(), 5u);
        buffer.clear();
    });
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, SuccessorCapacityGrowsAfterAFullBufferAndShrinksToWhatWasUsed) {
    constexpr uint64_t limit = 65536;
    struct Case {
        const char* name;
        uint64_t reserved;
        uint64_t written;
        bool full;
        uint64_t capacity;
    };
    // For a full buffer the capacity counts, not the bytes written: 4096 doubles to 8192, and
    // 40000 would give 80000 but stops at 65536. Otherwise the bytes written decide, with
    // minChunkSize as the floor. The written counts stay below the reserved ones, so a case needs
    // a single chunk.
    const Case cases[] = {
        {"a full buffer doubles", 4096, 4000, true, 8192},
        {"doubling stops at the limit", 40000, 39000, true, limit},
        {"a buffer above the limit keeps its capacity", 2 * limit, 2 * limit - 100, true, 0},
        {"a morsel's small output gives a small buffer", limit, 27, false, ChunkedBuffer::minChunkSize},
        {"an empty morsel gives the smallest buffer", limit, 0, false, ChunkedBuffer::minChunkSize},
        {"a morsel's large output keeps its size", limit, 50000, false, 50000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.reserve(c.reserved);
        std::memset(buffer.append(c.written), 'x', c.written);
        // The allocator may give a chunk more than was reserved; 0 stands for that capacity
        uint64_t own = buffer.getTotal() - ChunkedBuffer::headerSize * buffer.getChunkCount();
        EXPECT_EQ(buffer.successorCapacity(c.full, limit), c.capacity ? c.capacity : own);
        // The next case must start empty, since the result depends on the chunks and bytes the
        // buffer holds.
        buffer.clear();
    }
    // Bytes written over several chunks count together
    std::memset(buffer.append(1000), 'x', 1000);
    // The 1000 bytes before filled the first chunk exactly, so this append opens a second one.
    std::memset(buffer.append(3000), 'x', 3000);
    EXPECT_EQ(buffer.getChunkCount(), 2u);
    EXPECT_EQ(buffer.successorCapacity(false, limit), 4000u);
    buffer.clear();
}
//---------------------------------------------------------------------------
TEST_F(ChunkedBufferTest, TakeAndSpliceHandChunksOver) {
    std::memcpy(buffer.append(3), "abc", 3);
    // take leaves the source empty but still tied to its pool, which is why buffer can be appended
    // to again right away.
    ChunkedBuffer other = buffer.take();
    EXPECT_EQ(buffer.getHead(), nullptr);
    EXPECT_EQ(buffer.getTotal(), 0u);
    EXPECT_EQ(buffer.getPool(), &pool);
    std::memcpy(buffer.append(2000), std::string(2000, 'x').data(), 2000);
    // The 2000 bytes filled their chunk to the end, so these two open another one: buffer now has
    // two chunks, other has one.
    std::memcpy(buffer.append(2), "yz", 2);
    // Both sums are read before the splice, which empties other.
    uint64_t total = buffer.getTotal() + other.getTotal();
    uint64_t chunks = buffer.getChunkCount() + other.getChunkCount();
    // The taken chunks behind the remaining ones: bytes, totals and counts add up
    buffer.splice(other);
    EXPECT_EQ(other.getHead(), nullptr);
    EXPECT_EQ(other.getChunkCount(), 0u);
    EXPECT_EQ(buffer.getChunkCount(), chunks);
    EXPECT_EQ(buffer.getTotal(), total);
    EXPECT_EQ(contents(), std::string(2000, 'x') + "yzabc");
    // Splicing into an empty buffer, and an empty one into it
    ChunkedBuffer empty(&pool);
    // This empties buffer, so the splice after it joins two empty buffers.
    empty.splice(buffer);
    buffer.splice(other);
    EXPECT_EQ(empty.getChunkCount(), chunks);
    // The byte must follow abc, in the chunk that came in by a splice. If the tail did not move
    // along with spliced chunks, it would land behind yz.
    std::memcpy(empty.append(1), "!", 1);
    buffer = empty.take();
    EXPECT_EQ(contents(), std::string(2000, 'x') + "yzabc!");
    buffer.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
