#include "rts/operator/ChunkedQueue.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace chunkedqueuetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Runs of entries, each as its values
using Runs = vector<vector<uint64_t>>;
/// A queue of 8-byte entries
struct ChunkedQueueTest : OperatorTest {
    ChunkedQueue queue{8};

    /// Reserves an entry and writes value into it; returns its data
    uint8_t* reserve(uint64_t value) {
        uint8_t* data = ChunkedQueue::enqueue(&queue);
        memcpy(data, &value, 8);
        return data;
    }
    /// Reserves and publishes an entry
    void push(uint64_t value) { EXPECT_EQ(ChunkedQueue::markEnqueued(&queue, reserve(value)), 0u); }
    /// The value of an entry's data
    static uint64_t valueOf(const uint8_t* data) {
        uint64_t value;
        memcpy(&value, data, 8);
        return value;
    }
    /// The values of dequeueChunk passes until a pass returns nothing
    vector<uint64_t> dequeueAll() {
        vector<uint64_t> values;
        for (Runs runs = pass(); !runs.empty(); runs = pass())
            for (auto& run : runs) values.insert(values.end(), run.begin(), run.end());
        return values;
    }
    /// The runs of one dequeueChunk pass, each as its values
    vector<vector<uint64_t>> pass() {
        vector<vector<uint64_t>> runs;
        uint32_t count = 0;
        while (uint8_t* entry = ChunkedQueue::dequeueChunk(&queue, &count)) {
            auto& run = runs.emplace_back();
            // Entries are the marker byte followed by the data
            for (uint32_t index = 0; index < count; ++index, entry += queue.getEntrySize()) {
                EXPECT_EQ(entry[0], 1);
                run.push_back(valueOf(entry + 1));
            }
        }
        return runs;
    }
    /// The entries of the first chunk: the reservations up to the one that lands elsewhere
    uint64_t fillFirstChunk() {
        uint8_t* first = reserve(0);
        ChunkedQueue::markEnqueued(&queue, first);
        uint64_t entries = 1;
        while (true) {
            uint8_t* data = reserve(entries);
            ChunkedQueue::markEnqueued(&queue, data);
            if (data != first + entries * queue.getEntrySize()) return entries;
            ++entries;
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ChunkedQueueTest, EmptyQueueReturnsNothing) {
    EXPECT_EQ(queue.getEntrySize(), 9u);
    EXPECT_EQ(dequeueAll(), vector<uint64_t>{});
    uint32_t count = 7;
    EXPECT_EQ(ChunkedQueue::dequeueChunk(&queue, &count), nullptr);
    EXPECT_EQ(count, 7u);
}
//---------------------------------------------------------------------------
TEST(ChunkedQueue, NeedsATransactionForItsPool) {
    talvo::test::expectRuntimeError([] { ChunkedQueue queue(8); }, "XX000", "chunked queue created outside a transaction");
}
//---------------------------------------------------------------------------
TEST_F(ChunkedQueueTest, AnUnpublishedEntryStopsDequeueUntilPublished) {
    push(1);
    uint8_t* second = reserve(2);
    push(3);
    EXPECT_EQ(dequeueAll(), (vector<uint64_t>{1}));
    EXPECT_EQ(ChunkedQueue::markEnqueued(&queue, second), 0u);
    // Publishing twice reports the entry as published already
    EXPECT_EQ(ChunkedQueue::markEnqueued(&queue, second), 1u);
    EXPECT_EQ(dequeueAll(), (vector<uint64_t>{2, 3}));
}
//---------------------------------------------------------------------------
TEST_F(ChunkedQueueTest, AnUnpublishedEntryEndsTheRunAndThePass) {
    push(1);
    push(2);
    uint8_t* third = reserve(3);
    push(4);
    EXPECT_EQ(pass(), (Runs{{1, 2}}));
    // Still unpublished: the next pass returns nothing
    EXPECT_EQ(pass(), Runs{});
    ChunkedQueue::markEnqueued(&queue, third);
    push(5);
    EXPECT_EQ(pass(), (Runs{{3, 4, 5}}));
    EXPECT_EQ(pass(), Runs{});
}
//---------------------------------------------------------------------------
TEST_F(ChunkedQueueTest, ChunksRollOverAndStayInOrder) {
    uint64_t perChunk = fillFirstChunk();
    EXPECT_GE(perChunk, ChunkedQueue::entriesPerChunk);
    // The entries after the first of the second chunk follow it
    push(perChunk + 1);
    push(perChunk + 2);
    vector<uint64_t> values = dequeueAll();
    ASSERT_EQ(values.size(), perChunk + 3);
    for (uint64_t index = 0; index < values.size(); ++index) ASSERT_EQ(values[index], index);
    EXPECT_EQ(dequeueAll(), vector<uint64_t>{});
}
//---------------------------------------------------------------------------
TEST_F(ChunkedQueueTest, APassStopsAtTheTailOfItsStart) {
    uint64_t perChunk = fillFirstChunk();
    // One pass: the first chunk's run, then the second chunk's run, then the end
    Runs runs = pass();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].size(), perChunk);
    EXPECT_EQ(runs[1], (vector<uint64_t>{perChunk}));
    // Fill the second chunk up, then start a pass: entries of a third chunk
    // that arrive during the pass wait for the next one
    for (uint64_t value = perChunk + 1; value < 2 * perChunk; ++value) push(value);
    uint32_t count = 0;
    uint8_t* run = ChunkedQueue::dequeueChunk(&queue, &count);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(count, perChunk - 1);
    push(2 * perChunk);
    EXPECT_EQ(ChunkedQueue::dequeueChunk(&queue, &count), nullptr);
    EXPECT_EQ(pass(), (Runs{{2 * perChunk}}));
}
//---------------------------------------------------------------------------
TEST_F(ChunkedQueueTest, ChunksGoBackToThePoolOfTheQueue) {
    uint64_t before = transaction.memoryPool.getHeld();
    auto other = make_unique<ChunkedQueue>(8);
    for (uint64_t value = 0; value < 3 * ChunkedQueue::entriesPerChunk; ++value) ChunkedQueue::markEnqueued(other.get(), ChunkedQueue::enqueue(other.get()));
    EXPECT_GE(transaction.memoryPool.getHeld(), before + 3 * ChunkedQueue::entriesPerChunk * 9);
    // Released under another transaction: the chunks still go back to this pool
    Transaction elsewhere(nullptr);
    uint64_t elsewhereBefore = elsewhere.memoryPool.getHeld();
    {
        TransactionContextScope scope(&elsewhere);
        other.reset();
    }
    EXPECT_EQ(transaction.memoryPool.getHeld(), before);
    EXPECT_EQ(elsewhere.memoryPool.getHeld(), elsewhereBefore);
}
//---------------------------------------------------------------------------
TEST_F(ChunkedQueueTest, ProducersAndOneConsumerPassEveryEntryOnce) {
    // Producers enqueue (producer, sequence) pairs while the consumer takes
    // runs and single entries; each producer's entries come out in its order
    constexpr unsigned producerCount = 4;
    constexpr uint64_t perProducer = 40000;
    vector<uint64_t> next(producerCount, 0);
    uint64_t received = 0, failures = 0;
    auto consume = [&](uint64_t value) {
        uint64_t producer = value >> 32, sequence = value & 0xffffffff;
        if (producer >= producerCount || sequence != next[producer]) {
            if (++failures < 10) ADD_FAILURE() << "entry " << producer << "/" << sequence;
            return;
        }
        ++next[producer];
        ++received;
    };
    std::thread consumer([&] {
        auto deadline = chrono::steady_clock::now() + chrono::seconds(60);
        bool byRuns = true;
        while (received < producerCount * perProducer && !failures && chrono::steady_clock::now() < deadline) {
            if (byRuns) {
                for (auto& run : pass())
                    for (uint64_t value : run) consume(value);
            } else {
                for (uint64_t value : dequeueAll()) consume(value);
            }
            byRuns = !byRuns;
        }
    });
    runConcurrently(producerCount, [&](unsigned producer) {
        for (uint64_t sequence = 0; sequence < perProducer; ++sequence) push((uint64_t(producer) << 32) | sequence);
    });
    consumer.join();
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(received, producerCount * perProducer);
    EXPECT_EQ(dequeueAll(), vector<uint64_t>{});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
