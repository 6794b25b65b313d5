#include "tools/server/ResultQueue.hpp"
#include "infra/osdep/MemoryBudget.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace resultqueuetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytes of a chunk
string textOf(const ChunkedBuffer& chunk) {
    string text;
    for (MemoryChunk* c = chunk.getHead(); c; c = c->next) text.append(c->data(), c->writePosition);
    return text;
}
//---------------------------------------------------------------------------
/// A pool, a writer that records the chunks and keeps their completions
/// until the test (or an I/O thread) invokes them, and a completion count
class ResultQueueTest : public ::testing::Test {
    protected:
    alignas(16) char region[MemoryPool::initialRegionSize];
    MemoryPool pool{region, region + sizeof(region)};
    /// Guards written, pending and inFlight
    mutex lock;
    condition_variable changed;
    vector<string> written;
    deque<ResultQueue::Completion> pending;
    /// Chunks with the writer at once; more than 1 is a fault
    int inFlight = 0;
    int maxInFlight = 0;
    atomic<int> completions{0};

    /// A queue writing into the recorder, charging its output to budget when given
    ResultQueue makeQueue(MemoryBudget* budget = nullptr) {
        return ResultQueue(
            &pool,
            [this](ChunkedBuffer chunk, ResultQueue::Completion done) {
                {
                    lock_guard guard(lock);
                    written.push_back(textOf(chunk));
                    maxInFlight = max(maxInFlight, ++inFlight);
                    pending.push_back(std::move(done));
                }
                chunk.clear();
                changed.notify_all();
            },
            [this] { ++completions; }, budget);
    }
    /// A chunk holding the text
    ChunkedBuffer chunkOf(const string& text) {
        ChunkedBuffer chunk(&pool);
        if (!text.empty()) memcpy(chunk.append(text.size()), text.data(), text.size());
        return chunk;
    }
    /// Completes the oldest write; false when none is pending
    bool completeOne() {
        ResultQueue::Completion done;
        {
            lock_guard guard(lock);
            if (pending.empty()) return false;
            done = std::move(pending.front());
            pending.pop_front();
            --inFlight;
        }
        done();
        return true;
    }
    /// Completes writes until none is pending
    void drain() {
        while (completeOne()) {}
    }
    /// Pushes a chunk of the text, expecting the queue to take it
    /// A queue made while unsentoutputlimit is the given number of bytes
    ResultQueue makeQueueWithUnsentLimit(const char* bytes) {
        Setting* limit = findSetting("unsentoutputlimit");
        EXPECT_NE(limit, nullptr);
        EXPECT_TRUE(limit && limit->set(bytes));
        ResultQueue queue = makeQueue();
        if (limit) limit->reset();
        return queue;
    }
    void push(ResultQueue& queue, const string& text, uint64_t morsel, bool startsOutput, bool last) {
        ChunkedBuffer chunk = chunkOf(text);
        ASSERT_TRUE(queue.push(chunk, morsel, startsOutput, last)) << text;
        EXPECT_EQ(chunk.getHead(), nullptr);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, OrdinaryChunksWaitForTheOutputStart) {
    ResultQueue queue = makeQueue();
    push(queue, "a", 0, false, false);
    push(queue, "b", 0, false, false);
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(queue.nothingWritten());
    EXPECT_EQ(queue.outputStarted, 0);
    // The RowDescription chunk overtakes what was queued before it
    push(queue, "T", 0, true, false);
    EXPECT_EQ(queue.outputStarted, 1);
    queue.finish();
    EXPECT_EQ(completions, 0);
    drain();
    EXPECT_EQ((vector<string>{"T", "a", "b"}), written);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(maxInFlight, 1);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, FinishCompletesOnceWhenIdleOrAfterTheLastWrite) {
    {
        ResultQueue queue = makeQueue();
        queue.armDirectWrite();
        push(queue, "x", 0, false, false);
        drain();
        queue.finish();
        EXPECT_EQ(completions, 1);
        queue.finish();
        queue.chunkWritten();
        EXPECT_EQ(completions, 1);
    }
    {
        ResultQueue queue = makeQueue();
        queue.armDirectWrite();
        push(queue, "y", 0, false, false);
        push(queue, "z", 0, false, false);
        queue.finish();
        EXPECT_EQ(completions, 1);
        drain();
        EXPECT_EQ(completions, 2);
    }
    {
        // Nothing ever written: no completion, and the executor sees it
        ResultQueue queue = makeQueue();
        queue.finish();
        EXPECT_TRUE(queue.nothingWritten());
        EXPECT_EQ(completions, 2);
    }
    EXPECT_EQ((vector<string>{"x", "y", "z"}), written);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, EmptyChunkIsWrittenLikeAnyOther) {
    ResultQueue queue = makeQueue();
    queue.armDirectWrite();
    push(queue, "", 0, false, false);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], "");
    drain();
    queue.finish();
    EXPECT_EQ(completions, 1);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, OrderedFormWritesInMorselOrder) {
    ResultQueue queue = makeQueue();
    queue.setOrdered();
    push(queue, "1a", 1, false, false);
    push(queue, "2a", 2, false, true);
    push(queue, "1b", 1, false, true);
    // A RowDescription of a later morsel does not start the output
    push(queue, "0T", 0, true, false);
    EXPECT_EQ((vector<string>{"0T"}), written);
    push(queue, "0a", 0, false, true);
    queue.finish();
    drain();
    EXPECT_EQ((vector<string>{"0T", "0a", "1a", "1b", "2a"}), written);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(maxInFlight, 1);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, OrderedDirectWriteWaitsForTheBaseMorsel) {
    ResultQueue queue = makeQueue();
    queue.setOrdered();
    queue.armDirectWrite();
    push(queue, "1", 1, false, true);
    EXPECT_TRUE(written.empty());
    push(queue, "0", 0, false, true);
    drain();
    // A morsel written directly while idle leaves no slot behind
    push(queue, "2", 2, false, true);
    drain();
    queue.finish();
    EXPECT_EQ((vector<string>{"0", "1", "2"}), written);
    EXPECT_EQ(completions, 1);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, SetOrderedDropsHeldChunks) {
    ResultQueue queue = makeQueue();
    push(queue, "dropped", 0, false, false);
    queue.setOrdered();
    EXPECT_TRUE(queue.nothingWritten());
    push(queue, "0", 0, true, true);
    drain();
    queue.finish();
    EXPECT_EQ((vector<string>{"0"}), written);
    EXPECT_EQ(completions, 1);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, CancelWhileWritingWaitsForTheWriteInFlight) {
    ResultQueue queue = makeQueue();
    push(queue, "T", 0, true, false);
    push(queue, "queued", 0, false, false);
    int cancelled = 0;
    queue.cancel([&] { ++cancelled; });
    EXPECT_EQ(cancelled, 0);
    // A push after cancel leaves the chunk with its producer
    ChunkedBuffer late = chunkOf("late");
    EXPECT_FALSE(queue.push(late, 0, false, false));
    EXPECT_EQ(textOf(late), "late");
    late.clear();
    drain();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ((vector<string>{"T"}), written);
    queue.finish();
    EXPECT_EQ(completions, 0);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, CancelWhenIdleRunsAtOnceAndAfterFinishedNever) {
    ResultQueue queue = makeQueue();
    push(queue, "held", 0, false, false);
    int cancelled = 0;
    queue.cancel([&] { ++cancelled; });
    EXPECT_EQ(cancelled, 1);
    queue.cancel([&] { ++cancelled; });
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(completions, 0);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, AbandonDropsTheOutputAndCompletesOnlyWhereAWriterStarted) {
    struct Case {
        const char* name;
        /// Is a chunk with the writer when the client goes?
        bool writing;
        /// Did the producers finish before?
        bool finished;
        /// Completions right after abandon, and after the writes and the producers' end
        int atOnce, atEnd;
    };
    const Case cases[] = {
        // The job finds nothing written and answers without the queue
        {"writer not started", false, false, 0, 0},
        {"writer not started, producers done", false, true, 0, 0},
        // The write in flight completes the queue
        {"a chunk being written", true, false, 0, 1},
        {"a chunk being written, producers done", true, true, 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        completions = 0;
        ResultQueue queue = makeQueue();
        if (c.writing) push(queue, "T", 0, true, false);
        push(queue, "held", 0, false, false);
        if (c.finished) queue.finish();
        queue.abandon();
        // Only a chunk with the writer is still unsent
        EXPECT_EQ(queue.getUnsentBytes() > 0, c.writing);
        // Nothing more is taken from the producers
        ChunkedBuffer late = chunkOf("late");
        EXPECT_FALSE(queue.push(late, 0, false, false));
        late.clear();
        EXPECT_EQ(completions, c.atOnce);
        drain();
        if (!c.finished) queue.finish();
        queue.abandon();
        EXPECT_EQ(completions, c.atEnd);
        EXPECT_EQ(queue.nothingWritten(), !c.writing);
        EXPECT_EQ(written, c.writing ? vector<string>{"T"} : vector<string>{});
    }
    // A writer gone idle while later morsels wait for the base one: the
    // producers are done, so the queue completes at once
    completions = 0;
    ResultQueue queue = makeQueue();
    queue.setOrdered();
    queue.armDirectWrite();
    push(queue, "0", 0, false, true);
    drain();
    push(queue, "2", 2, false, true);
    queue.finish();
    EXPECT_EQ(completions, 0);
    queue.abandon();
    EXPECT_EQ(completions, 1);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, NeverHoldsBackBeforeTheOutputStarts) {
    // Workers' rows may arrive before the output-starting chunk of a thread
    // that has yet to take a morsel: nothing is written before that chunk,
    // so holding the producers back would stop the statement for ever
    ResultQueue queue = makeQueueWithUnsentLimit("10000");
    push(queue, string(6000, 'a'), 0, false, false);
    push(queue, string(6000, 'b'), 0, false, false);
    EXPECT_GT(queue.getUnsentBytes(), 10000u);
    EXPECT_FALSE(queue.holdsBack());
    push(queue, "header", 0, true, false);
    EXPECT_TRUE(queue.holdsBack());
    queue.finish();
    drain();
    EXPECT_FALSE(queue.holdsBack());
    EXPECT_EQ(completions, 1);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, HoldsBackWhileUnsentChunksExceedTheLimit) {
    ResultQueue queue = makeQueueWithUnsentLimit("10000");
    queue.armDirectWrite();
    EXPECT_FALSE(queue.holdsBack());
    // The chunk with the writer counts as much as those held
    push(queue, string(6000, 'a'), 0, false, false);
    EXPECT_FALSE(queue.holdsBack());
    uint64_t first = queue.getUnsentBytes();
    EXPECT_GE(first, 6000u);
    push(queue, string(6000, 'b'), 0, false, false);
    EXPECT_TRUE(queue.holdsBack());
    EXPECT_GT(queue.getUnsentBytes(), first);
    // Written chunks no longer count
    ASSERT_TRUE(completeOne());
    EXPECT_FALSE(queue.holdsBack());
    push(queue, string(6000, 'c'), 0, false, false);
    EXPECT_TRUE(queue.holdsBack());
    queue.finish();
    drain();
    EXPECT_EQ(queue.getUnsentBytes(), 0u);
    EXPECT_FALSE(queue.holdsBack());
    EXPECT_EQ(completions, 1);
    // An empty handle never holds back
    EXPECT_FALSE(ResultQueue().holdsBack());
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, MoveAssignmentDropsThePreviousQueue) {
    ResultQueue queue = makeQueue();
    push(queue, "held", 0, false, false);
    queue = makeQueue();
    EXPECT_TRUE(queue.nothingWritten());
    ResultQueue moved(std::move(queue));
    EXPECT_FALSE(queue.hasState());
    EXPECT_TRUE(moved.hasState());
    EXPECT_EQ(completions, 0);
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, OutputIsChargedUntilItLeavesOnEveryPath) {
    // The statement's account shares the process-wide one, as a transaction's does
    MemoryBudget total("total {0}");
    MemoryBudget statement;
    statement.shareWith(&total);
    statement.startStatement(1 << 20);
    /// Fills a producer's buffer with n bytes through the queue; the charge follows its chunks
    auto produce = [&](ResultQueue& queue, uint64_t n) {
        ChunkedBuffer buffer(&pool);
        memset(queue.appendOutput(buffer, n), 'x', n);
        EXPECT_EQ(statement.getUsed(), queue.getChargedBytes());
        return buffer;
    };
    /// Drops the writes in flight without completing them
    auto forgetWrites = [&] {
        lock_guard guard(lock);
        pending.clear();
        inFlight = 0;
    };
    struct Case {
        const char* name;
        function<void(ResultQueue& queue)> leave;
    };
    const vector<Case> cases = {
        {"written", [&](ResultQueue& queue) {
             queue.finish();
             drain();
         }},
        {"cancelled while a chunk is with the writer", [&](ResultQueue& queue) {
             queue.cancel([] {});
             EXPECT_LT(statement.getUsed(), 50000u);
             drain();
         }},
        {"abandoned by the client", [&](ResultQueue& queue) {
             queue.abandon();
             drain();
         }},
        {"refused after a cancel, discarded by its producer", [&](ResultQueue& queue) {
             queue.cancel([] {});
             drain();
             ChunkedBuffer late = produce(queue, 3000);
             EXPECT_FALSE(queue.push(late, 0, false, false));
             queue.discardOutput(late);
         }},
        {"the last output handed to the response", [&](ResultQueue& queue) {
             ChunkedBuffer last = produce(queue, 3000), response(&pool);
             uint8_t startsOutput = 0;
             queue.finishOutput(last, startsOutput, false, response);
             EXPECT_GT(response.getTotal(), 3000u);
             response.clear();
             drain();
         }},
        {"replaced with a write in flight", [&](ResultQueue& queue) {
             forgetWrites();
             queue = makeQueue();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ResultQueue queue = makeQueue(&statement);
            ChunkedBuffer first = produce(queue, 4000), second = produce(queue, 20000), third = produce(queue, 8000);
            uint64_t charged = first.getTotal() + second.getTotal() + third.getTotal();
            EXPECT_EQ(statement.getUsed(), charged);
            EXPECT_EQ(total.getUsed(), charged);
            ASSERT_TRUE(queue.push(first, 0, true, false));
            ASSERT_TRUE(queue.push(second, 0, false, false));
            ASSERT_TRUE(queue.push(third, 0, false, false));
            // Room past the limit is refused before the producer's buffer takes it
            ChunkedBuffer large(&pool);
            try {
                queue.appendOutput(large, 2 << 20);
                ADD_FAILURE() << "no exception";
            } catch (const RuntimeException& e) {
                EXPECT_EQ(e.sqlState(), "53200");
            }
            EXPECT_EQ(large.getTotal(), 0u);
            EXPECT_EQ(statement.getUsed(), charged);
            c.leave(queue);
            EXPECT_EQ(statement.getUsed(), queue.getChargedBytes());
        }
        // Whatever the queue still held, nothing stays charged once it is gone
        EXPECT_EQ(statement.getUsed(), 0u);
        EXPECT_EQ(total.getUsed(), 0u);
        forgetWrites();
    }
}
//---------------------------------------------------------------------------
TEST_F(ResultQueueTest, ProducerThreadsInMorselOrder) {
    // Workers take morsels from a counter and push several chunks each; an
    // I/O thread completes the writes. The writer must see every chunk in
    // morsel order, one at a time, and the completion must run once.
    constexpr uint64_t morsels = 400;
    constexpr int chunksPerMorsel = 3;
    for (bool ordered : {true, false}) {
        written.clear();
        completions = 0;
        ResultQueue queue = makeQueue();
        if (ordered) queue.setOrdered();
        queue.armDirectWrite();
        atomic<uint64_t> next{0};
        atomic<bool> stop{false};
        thread io([&] {
            while (true) {
                unique_lock guard(lock);
                changed.wait_for(guard, chrono::milliseconds(1), [&] { return !pending.empty() || stop; });
                if (pending.empty()) {
                    if (stop) return;
                    continue;
                }
                guard.unlock();
                completeOne();
            }
        });
        vector<thread> workers;
        for (int w = 0; w < 8; ++w)
            workers.emplace_back([&] {
                for (uint64_t m; (m = next.fetch_add(1)) < morsels;)
                    for (int c = 0; c < chunksPerMorsel; ++c) {
                        ChunkedBuffer chunk = chunkOf(to_string(m) + "." + to_string(c));
                        EXPECT_TRUE(queue.push(chunk, ordered ? m : 0, false, c + 1 == chunksPerMorsel && ordered));
                    }
            });
        for (auto& worker : workers) worker.join();
        queue.finish();
        while (completions == 0) this_thread::yield();
        stop = true;
        io.join();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(maxInFlight, 1);
        ASSERT_EQ(written.size(), morsels * chunksPerMorsel);
        if (ordered) {
            for (uint64_t m = 0; m < morsels; ++m)
                for (int c = 0; c < chunksPerMorsel; ++c) EXPECT_EQ(written[m * chunksPerMorsel + c], to_string(m) + "." + to_string(c));
        } else {
            // Each producer's chunks keep their push order
            vector<string> sorted = written;
            sort(sorted.begin(), sorted.end());
            EXPECT_EQ(unique(sorted.begin(), sorted.end()), sorted.end());
            for (uint64_t m = 0; m < morsels; ++m) {
                auto first = find(written.begin(), written.end(), to_string(m) + ".0");
                auto last = find(written.begin(), written.end(), to_string(m) + "." + to_string(chunksPerMorsel - 1));
                EXPECT_LT(first, last) << m;
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
