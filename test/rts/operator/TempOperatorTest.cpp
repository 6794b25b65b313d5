/*
 * Checks the store of a temp operator from the first tuple to the scan. Tuples carry their source,
 * their number and its complement, so a scan can tell lost, repeated and damaged ones apart. Tests
 * store through one or more operators, merge them where needed, construct a scan job in the
 * fixture's area, and pass the picked morsels to scan, which decodes them and destroys the job.
 * Further tests cover the increments that show one pass at a time, and the reuse of an operator
 * after clear and after a pool reset.
 */
#include "rts/operator/TempOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <algorithm>
#include <cstring>
#include <latch>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tempoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Morsel = TupleMaterializationChunked::Morsel;
/// The bytes of a test tuple
constexpr uint64_t tupleSize = 24;
//---------------------------------------------------------------------------
/// Temp operators in the test's transaction, destroyed at the end
struct TempOperatorTest : OperatorTest {
    // Owns the operators of makeOperator. The vector has no lock, so operators are made on the
    // main thread, before other threads start.
    std::vector<TempOperator*> operators;
    // Holds a job from an init until scan destroys it; the fixture's destructor does not touch it,
    // so each init needs exactly one scan.
    alignas(8) uint8_t area[JobBase::jobAreaSize];

    ~TempOperatorTest() override {
        // Runs before the base fixture is torn down, so the operators still have their transaction
        // when they give back their chunks.
        for (auto* op : operators) {
            TempOperator::destroy(op);
            delete op;
        }
    }
    /// A new initialised operator in memory of generated code
    TempOperator* makeOperator() {
        auto* op = static_cast<TempOperator*>(::operator new(sizeof(TempOperator)));
        // Raw memory from generated code has no defined content. The pattern makes a field that
        // init fails to set show up as junk, where zeroed memory could pass for an empty operator.
        std::memset(static_cast<void*>(op), 0xAB, sizeof(TempOperator));
        TempOperator::init(op);
        operators.push_back(op);
        return op;
    }
    /// Stores count tuples, each with its source and number, from first on
    static void store(TempOperator* op, uint64_t source, uint64_t first, uint64_t count) {
        for (uint64_t number = first; number < first + count; ++number) {
            uint64_t words[3] = {source, number, ~number};
            // storeTuple just reserves the bytes and returns their address; the caller fills them
            // in. The third word is the complement of the second, which scan uses to detect
            // damaged or shifted tuples.
            std::memcpy(TempOperator::storeTuple(op, tupleSize), words, tupleSize);
        }
    }
    /// The pairs of source and number of every tuple handed out by the job in the area
    std::vector<std::pair<uint64_t, uint64_t>> scan(std::vector<Morsel> morsels) {
        std::vector<std::pair<uint64_t, uint64_t>> tuples;
        for (auto& morsel : morsels) {
            // Morsels may end only between tuples: a length that is no multiple of 24 would mean a
            // tuple split across two. This holds as the scanned stores contain tuples of one size.
            EXPECT_EQ((morsel.end - morsel.begin) % tupleSize, 0);
            for (const char* tuple = morsel.begin; tuple < morsel.end; tuple += tupleSize) {
                uint64_t words[3];
                std::memcpy(words, tuple, tupleSize);
                EXPECT_EQ(words[2], ~words[1]);
                tuples.emplace_back(words[0], words[1]);
            }
        }
        // The morsels were picked before this call, as its argument, and point into the operator's
        // chunks, so the job can go now. The area is then free for the next init.
        reinterpret_cast<JobBase*>(area)->~JobBase();
        return tuples;
    }
    /// The tuples of numbers first to first + count - 1 of a source
    static std::vector<std::pair<uint64_t, uint64_t>> expected(uint64_t source, uint64_t first, uint64_t count) {
        std::vector<std::pair<uint64_t, uint64_t>> tuples;
        for (uint64_t number = first; number < first + count; ++number) tuples.emplace_back(source, number);
        return tuples;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TempOperatorTest, StoredTuplesComeBackInOrder) {
    auto* op = makeOperator();
    EXPECT_EQ(op->tuples.head, nullptr);
    EXPECT_EQ(op->tuples.total, 0u);
    store(op, 1, 0, 5000);
    TempOperator::ScanJob::init(area, op);
    auto& job = *reinterpret_cast<JobBase*>(area);
    EXPECT_EQ(job.progress().total, op->tuples.total);
    // Compared without sorting: picks from a single thread return the tuples in the order they
    // were stored.
    EXPECT_EQ(scan(pickAll<Morsel>(job)), expected(1, 0, 5000));
}
//---------------------------------------------------------------------------
TEST_F(TempOperatorTest, TupleOfExactlyTheBytesLeftUsesTheTailChunk) {
    auto* op = makeOperator();
    // An operator starts without a chunk; this store creates the tail chunk whose free bytes are
    // measured next.
    store(op, 1, 0, 1);
    auto* chunk = op->tuples.tail.load();
    uint64_t left = chunk->freeBytes();
    // The limit case: a tuple as large as the space left must still go into this chunk, right
    // behind the first 24 bytes, and fill it to 0 free bytes.
    char* tuple = TempOperator::storeTuple(op, left);
    EXPECT_EQ(tuple, chunk->data() + tupleSize);
    EXPECT_EQ(op->tuples.tail.load(), chunk);
    EXPECT_EQ(chunk->freeBytes(), 0u);
    // With 0 bytes free even a single byte needs a new chunk, which becomes the tail.
    TempOperator::storeTuple(op, 1);
    EXPECT_NE(op->tuples.tail.load(), chunk);
}
//---------------------------------------------------------------------------
TEST_F(TempOperatorTest, ThreadLocalOperatorsMergeIntoASharedOne) {
    const unsigned threadCount = testThreadCount();
    auto* shared = makeOperator();
    std::vector<TempOperator*> locals;
    for (unsigned index = 0; index < threadCount; ++index) locals.push_back(makeOperator());

    // Each thread fills its own operator in the transaction's memory, then merges
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&, index] {
            // Stores take their memory from the current transaction, so each thread enters it
            // before its first store.
            TransactionContextScope threadScope(&transaction);
            start.arrive_and_wait();
            // Thread 0 stores nothing, so the merge of an empty operator is covered as well. With
            // 4 threads the shared operator receives 0 + 1,000 + 2,000 + 3,000 = 6,000 tuples.
            store(locals[index], index, 0, 1000 * index);
            TempOperator::mergeInto(locals[index], shared);
        });
    for (auto& thread : threads) thread.join();

    // A merge moves the chunks and leaves the local operator empty, so its later destruction does
    // not release memory that the shared one now holds.
    for (auto* local : locals) EXPECT_EQ(local->tuples.head, nullptr);
    TempOperator::ScanJob::init(area, shared);
    auto tuples = scan(pickAllConcurrently<Morsel>(*reinterpret_cast<JobBase*>(area), threadCount));
    // The order depends on which thread merges and picks first. Sorting by source, then number,
    // gives the order in which the expected list is built.
    std::sort(tuples.begin(), tuples.end());
    std::vector<std::pair<uint64_t, uint64_t>> all;
    for (unsigned index = 0; index < threadCount; ++index) {
        auto part = expected(index, 0, 1000 * index);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(tuples, all);
}
//---------------------------------------------------------------------------
TEST_F(TempOperatorTest, IncrementsHoldExactlyTheTuplesOfTheLastPass) {
    // Passes as a recursive query runs them: thread-local stores merged packed into the result
    struct Pass {
        const char* name;
        /// Tuples stored by each of the pass's threads
        std::vector<uint64_t> perThread;
    };
    // The passes vary in size and thread count, and two have a thread that stores nothing. Packed
    // merges can put the tuples of several passes into one chunk, so an increment may have to
    // begin in the middle of it.
    const Pass passes[] = {
        {"seed", {3}},
        {"one tuple", {1}},
        {"two threads", {2, 5}},
        {"many chunks", {200, 0, 1000}},
        {"a thread with nothing", {0, 4}},
        {"one more", {1}},
    };
    auto* result = makeOperator();
    // Plain storage, as generated code would provide; startIncrement sets it up before the first
    // advance.
    alignas(8) uint8_t increment[sizeof(TempOperator::Increment)];
    TempOperator::startIncrement(result, increment);
    EXPECT_FALSE(TempOperator::advanceIncrement(result, increment));
    // Runs on over the passes, so each local operator has its own source and a tuple left from an
    // earlier pass would show up in the comparison.
    uint64_t source = 0;
    for (auto& pass : passes) {
        SCOPED_TRACE(pass.name);
        std::vector<std::pair<uint64_t, uint64_t>> wanted;
        for (uint64_t count : pass.perThread) {
            auto* local = makeOperator();
            store(local, source, 0, count);
            auto part = expected(source++, 0, count);
            wanted.insert(wanted.end(), part.begin(), part.end());
            // The merges run one after another, so the tuples lie in the order of wanted and need
            // no sorting.
            TempOperator::mergePacked(local, result);
            EXPECT_EQ(local->tuples.head, nullptr);
        }
        ASSERT_TRUE(TempOperator::advanceIncrement(result, increment));
        // A second advance without new tuples reports false and must leave the increment as it is,
        // because the scan below still reads this pass through it.
        EXPECT_FALSE(TempOperator::advanceIncrement(result, increment));
        TempOperator::ScanJob::initIncrementScan(area, result, increment);
        auto tuples = scan(pickAll<Morsel>(*reinterpret_cast<JobBase*>(area)));
        EXPECT_EQ(tuples, wanted);
    }
    // A pass that added nothing ends the loop; the whole store still scans completely
    EXPECT_FALSE(TempOperator::advanceIncrement(result, increment));
    TempOperator::ScanJob::init(area, result);
    // The tuples of the passes in order, with 7 = 2 + 5 and 1,200 = 200 + 0 + 1,000: 1,216 in all.
    // Advancing an increment removes nothing from the store.
    EXPECT_EQ(scan(pickAll<Morsel>(*reinterpret_cast<JobBase*>(area))).size(), 3u + 1 + 7 + 1200 + 4 + 1);
}
//---------------------------------------------------------------------------
TEST_F(TempOperatorTest, ClearEmptiesForRefill) {
    auto* op = makeOperator();
    store(op, 1, 0, 10);
    // Address and size are read before clear, since the chunk must not be touched once it is
    // released.
    auto* chunk = op->tuples.head;
    uint64_t size = chunk->size;
    TempOperator::clear(op);
    EXPECT_EQ(op->tuples.head, nullptr);
    EXPECT_EQ(op->tuples.tail.load(), nullptr);
    EXPECT_EQ(op->tuples.total, 0u);
    EXPECT_TRUE(isReleased(chunk, size));

    // Another source than before, so tuples surviving the clear would be noticed. No new init is
    // needed between clear and store.
    store(op, 3, 0, 20);
    TempOperator::ScanJob::init(area, op);
    EXPECT_EQ(scan(pickAll<Morsel>(*reinterpret_cast<JobBase*>(area))), expected(3, 0, 20));
}
//---------------------------------------------------------------------------
TEST_F(TempOperatorTest, StartsAgainAfterThePoolReset) {
    auto* op = makeOperator();
    store(op, 1, 0, 2000);
    // Comes before the reset, while the operator's chunks still belong to the pool.
    TempOperator::destroy(op);
    // A plan run ends with a reset of the transaction's pool
    transaction.memoryPool.reset(nullptr, nullptr);
    // Makes the same object usable again, and also gives the fixture's destructor an initialised
    // operator to destroy.
    TempOperator::init(op);
    store(op, 2, 0, 2000);
    TempOperator::ScanJob::init(area, op);
    EXPECT_EQ(scan(pickAll<Morsel>(*reinterpret_cast<JobBase*>(area))), expected(2, 0, 2000));
}
//---------------------------------------------------------------------------
TEST_F(TempOperatorTest, Registered) {
    typetest::expectRegistered("TempOperator", {&TempOperator::Descriptors::init, &TempOperator::Descriptors::destroy, &TempOperator::Descriptors::clear, &TempOperator::Descriptors::storeTuple,
                                                &TempOperator::Descriptors::mergeInto, &TempOperator::Descriptors::mergePacked, &TempOperator::Descriptors::startIncrement,
                                                &TempOperator::Descriptors::advanceIncrement});
    typetest::expectRegistered("TempOperator::ScanJob", {&TempOperator::ScanJob::Descriptors::init, &TempOperator::ScanJob::Descriptors::initIncrementScan});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
