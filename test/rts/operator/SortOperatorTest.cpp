/*
 * Exercises sorting of materialised tuples: local sorts in three layouts, the top-k heap,
 * duplicate and group filters, the parallel merge, the output job and segment trees over sorted
 * rows. Native comparators and partitioners take the place of generated ones and are resolved by
 * id through a plan's backend. The main path is storeTuple, sortLocal, donateTupleMemory into a
 * shared operator, prepareSortGlobal, one sortGlobal per partition and finishSortGlobal, after
 * which getData lists the tuples in order. sortParallel walks this path with plain threads,
 * SortPlanTest as a complete plan on a scheduler. Results are held against simple references.
 */
#include "rts/operator/SortOperator.hpp"
#include "cts/ir/IRProgram.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/execution/PlanTestSupport.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <set>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sortoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A test tuple: the sort key and the row number
struct Row {
    int64_t key;
    // Inputs number their rows from 0, which lets expectSortedPermutation find lost and doubled
    // rows even among equal keys.
    uint64_t id;

    bool operator==(const Row&) const = default;
};
//---------------------------------------------------------------------------
/// The row at an address
Row rowAt(uint64_t address) {
    Row row;
    // Copying the bytes puts no demand on the alignment of the tuple's address.
    std::memcpy(&row, reinterpret_cast<const void*>(address), sizeof(row));
    return row;
}
//---------------------------------------------------------------------------
/// Ascending keys
int32_t ascending(FunctionHandle*, uint64_t a, uint64_t b) {
    // Compares instead of subtracting, since the difference of two 64-bit keys can overflow and
    // would not fit the 32-bit result.
    int64_t x = rowAt(a).key, y = rowAt(b).key;
    return x < y ? -1 : (x > y ? 1 : 0);
}
/// Descending keys
int32_t descending(FunctionHandle* handle, uint64_t a, uint64_t b) { return ascending(handle, b, a); }
/// Equal keys: duplicates and peers
int32_t sameKey(FunctionHandle*, uint64_t a, uint64_t b) { return rowAt(a).key == rowAt(b).key; }
//---------------------------------------------------------------------------
/// Partitions positions [lo, hi) around the middle element's key in three
/// ways, as a generated partitioner does; the handle's context is the
/// record size, or null for an array of addresses
void partitionRows(FunctionHandle* handle, uint64_t base, uint64_t out, uint64_t lo, uint64_t hi) {
    // The context pointer carries a plain integer here and is not dereferenced. Size 0 selects the
    // array of addresses, any other value is the stride between records.
    uint64_t size = reinterpret_cast<uint64_t>(handle->context);
    auto address = [&](uint64_t i) { return size ? base + i * size : reinterpret_cast<uint64_t*>(base)[i]; };
    auto swap = [&](uint64_t i, uint64_t j) {
        // With addresses only the pointers change places and the rows stay put; with records the
        // row bytes themselves move.
        if (!size) return std::swap(reinterpret_cast<uint64_t*>(base)[i], reinterpret_cast<uint64_t*>(base)[j]);
        std::vector<uint8_t> buffer(size);
        auto* a = reinterpret_cast<uint8_t*>(base + i * size);
        auto* b = reinterpret_cast<uint8_t*>(base + j * size);
        std::memcpy(buffer.data(), a, size);
        std::memcpy(a, b, size);
        std::memcpy(b, buffer.data(), size);
    };
    // The key is copied because the swaps may move the middle row. For lo = 0 and hi = 5 the
    // middle is index 2. The range must not be empty, as hi - lo - 1 would wrap around.
    int64_t pivot = rowAt(address(lo + (hi - lo - 1) / 2)).key;
    uint64_t less = lo, i = lo, greater = hi;
    // Throughout, [lo, less) holds smaller keys, [less, i) equal ones, [i, greater) unseen ones
    // and [greater, hi) larger ones. Keys 3, 1, 2 with pivot 1 become 2, 1, 3, then 1, 2, 3, and
    // end with less = 0 and greater = 1.
    while (i < greater) {
        int64_t key = rowAt(address(i)).key;
        // The row that comes back from position less has been seen already, so i may advance. A
        // row fetched from the upper end has not, so the next branch leaves i where it is.
        if (key < pivot) swap(less++, i++);
        else if (key > pivot) swap(i, --greater);
        else ++i;
    }
    // The two values bound the keys equal to the pivot, which are in their final place; the sort
    // goes on with the parts on either side. The memory at out must hold both.
    uint64_t pair[2] = {less, greater};
    std::memcpy(reinterpret_cast<void*>(out), pair, sizeof(pair));
}
//---------------------------------------------------------------------------
/// The functions of a test plan, by function id
enum FunctionId : uint32_t { Ascending = 1, Descending, SameKey, PartitionAddresses, PartitionRecords };
//---------------------------------------------------------------------------
/// A backend whose functions are the native test functions above
struct SortTestBackend final : Backend {
    // There is nothing to compile, as lookup hands out functions that already exist.
    bool compileFunctions(const std::shared_ptr<IRProgram>&, const uint32_t*, uint32_t) override { return true; }
    // Fills the caller's handle and returns the same object. The call signature is ignored, so the
    // id alone has to lead to a function of the right type.
    FunctionHandle& lookup(CallSignature, uint32_t functionId, FunctionHandle& handle) override {
        switch (functionId) {
            case Ascending: handle = {reinterpret_cast<void*>(&ascending), nullptr}; break;
            case Descending: handle = {reinterpret_cast<void*>(&descending), nullptr}; break;
            case SameKey: handle = {reinterpret_cast<void*>(&sameKey), nullptr}; break;
            case PartitionAddresses: handle = {reinterpret_cast<void*>(&partitionRows), nullptr}; break;
            // The same function as for addresses; the record size in the context is what makes it
            // move whole rows.
            case PartitionRecords: handle = {reinterpret_cast<void*>(&partitionRows), reinterpret_cast<void*>(uint64_t(sizeof(Row)))}; break;
            // Unknown ids give an empty handle, and so does 0, which the descriptors use for a
            // function they do not have.
            default: handle = {};
        }
        return handle;
    }
};
//---------------------------------------------------------------------------
/// How a local operator sorts
enum class Layout { Introsort, PartitionedAddresses, InPlace };
//---------------------------------------------------------------------------
/// Operators in the test's transaction, their functions resolved through a plan
struct SortOperatorTest : OperatorTest {
    ExecutionPlan plan;
    // Zeroed apart from the plan pointer, through which init and changeComparator resolve function
    // ids. It must outlive the calls that receive its address.
    GlobalStateHeader header{};
    std::vector<SortOperator*> operators;

    SortOperatorTest() {
        plan.backend = std::make_unique<SortTestBackend>();
        header.plan = &plan;
    }
    ~SortOperatorTest() override {
        // The operators live in raw memory and are set up by init, not by a constructor. Teardown
        // mirrors this: destroy gives back what the operator holds, operator delete the block
        // itself.
        for (auto* op : operators) {
            SortOperator::destroy(op);
            ::operator delete(op);
        }
    }
    /// A new operator in garbage-filled memory
    SortOperator* make(SortOperator::SortDescriptor descriptor) {
        auto* op = static_cast<SortOperator*>(::operator new(sizeof(SortOperator)));
        // A field that init forgot would keep a garbage value and not a harmless zero.
        std::memset(static_cast<void*>(op), 0xAB, sizeof(SortOperator));
        SortOperator::init(op, reinterpret_cast<uint8_t*>(&header), reinterpret_cast<uint8_t*>(&descriptor));
        operators.push_back(op);
        return op;
    }
    /// An operator of a layout with a window
    SortOperator* make(Layout layout, uint64_t offset = 0, uint64_t limit = 0) {
        SortOperator::SortDescriptor d{Ascending, 0, SameKey, SameKey, offset, limit, 0, 0};
        // Two fields select the layout: no partitioner gives the introsort, a partitioner without
        // tuple size sorts addresses, and both together sort the records themselves. The
        // partitioner must fit the layout, or it would take row bytes for addresses.
        if (layout != Layout::Introsort) d.partitioner = layout == Layout::InPlace ? PartitionRecords : PartitionAddresses;
        if (layout == Layout::InPlace) d.tupleSize = sizeof(Row);
        return make(d);
    }
    /// Stores rows
    static void store(SortOperator* op, const std::vector<Row>& rows, bool topK = false) {
        for (auto& row : rows) {
            // storeTuple returns room for the tuple without filling it. The bytes must be in place
            // before finishTopKTuple, which compares the tuple with those kept.
            std::memcpy(SortOperator::storeTuple(op, sizeof(Row)), &row, sizeof(Row));
            if (topK) SortOperator::finishTopKTuple(op);
        }
    }
    /// The rows of the tuple addresses
    static std::vector<Row> rows(SortOperator* op) {
        std::vector<Row> result;
        for (uint64_t i = 0; i < SortOperator::getSize(op); ++i) result.push_back(rowAt(reinterpret_cast<uint64_t>(SortOperator::getData(op)[i])));
        return result;
    }
    /// Rows with the given keys, numbered from 0
    static std::vector<Row> keyed(std::initializer_list<int64_t> keys) {
        std::vector<Row> result;
        // The id is the size before the insertion, so keyed({3, 1, 2}) gives the rows (3, 0), (1,
        // 1) and (2, 2).
        for (int64_t key : keys) result.push_back({key, result.size()});
        return result;
    }
    /// The keys of rows
    static std::vector<int64_t> keys(const std::vector<Row>& rows) {
        std::vector<int64_t> result;
        for (auto& row : rows) result.push_back(row.key);
        return result;
    }
    /// Random rows: uniform keys over [0, range), or skewed (most keys small)
    static std::vector<Row> random(uint64_t count, uint64_t range, bool skewed, uint64_t seed) {
        std::mt19937_64 engine(seed);
        std::vector<Row> result(count);
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t draw = engine() % range;
            // Scales the draw by two more random fractions below one, which pushes most keys
            // towards 0. With range 100 and three draws of 50 the result is 50, then 25, then 12.
            if (skewed) draw = draw * (engine() % range) / range * (engine() % range) / range;
            // Half of the range is subtracted so that negative keys occur too: range 10 gives keys
            // from -5 to 4.
            result[i] = {static_cast<int64_t>(draw) - static_cast<int64_t>(range / 2), i};
        }
        return result;
    }
    /// Is the result a sorted permutation of the input?
    static void expectSortedPermutation(std::vector<Row> input, const std::vector<Row>& output) {
        // A fatal failure leaves this helper but not the calling test, which goes on to its next
        // statement.
        ASSERT_EQ(output.size(), input.size());
        std::vector<Row> reference = input;
        std::sort(reference.begin(), reference.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
        // Only keys are compared with the reference, since rows with equal keys may come out in
        // any order.
        EXPECT_EQ(keys(output), keys(reference));
        std::vector<uint64_t> ids;
        for (auto& row : output) ids.push_back(row.id);
        std::sort(ids.begin(), ids.end());
        // Relies on input ids running from 0 without gaps: sorted, each id must equal its index.
        // If row 3 were lost, index 3 would hold 4.
        for (uint64_t i = 0; i < ids.size(); ++i)
            if (ids[i] != i) {
                ADD_FAILURE() << "row " << i << " missing or doubled";
                return;
            }
    }
    /// Sorts locals, donates them, merges with a job picked by the given
    /// number of threads and returns the shared operator
    SortOperator* sortParallel(const std::vector<std::vector<Row>>& inputs, Layout layout, unsigned workers) {
        // The shared operator stores no tuples of its own and takes over donated runs, so it has
        // the plain layout whatever the locals use.
        SortOperator* shared = make(Layout::Introsort);
        std::vector<SortOperator*> locals;
        // All operators are created before the threads start, because make appends to the
        // operators list without a lock.
        for (size_t i = 0; i < inputs.size(); ++i) locals.push_back(make(layout));
        std::mutex donation;
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                // The transaction context is entered on each thread, before the thread's first
                // operator call.
                TransactionContextScope workerScope(&transaction);
                // Worker w takes inputs w, w + workers and so on: of 16 inputs and 8 workers,
                // worker 3 sorts 3 and 11. No local operator is touched by two threads, so sorting
                // needs no lock.
                for (size_t i = w; i < inputs.size(); i += workers) {
                    store(locals[i], inputs[i]);
                    SortOperator::sortLocal(locals[i]);
                    // The donation changes the shared operator, which all workers use. The lock
                    // ends with the iteration, so the sorts still overlap.
                    std::lock_guard lock(donation);
                    SortOperator::donateTupleMemory(locals[i], shared);
                }
            });
        for (auto& thread : threads) thread.join();
        threads.clear();

        // Runs after all donors have been joined, so that the partitions are planned over the
        // complete set of runs.
        SortOperator::prepareSortGlobal(shared);
        // Raw, aligned bytes in which setupGlobalSortJob constructs the job. Nothing destroys it
        // automatically, hence the explicit destructor call after the threads are done.
        alignas(8) uint8_t job[JobBase::jobAreaSize];
        SortOperator::setupGlobalSortJob(job, shared);
        auto& mergeJob = *reinterpret_cast<JobBase*>(job);
        // Holds every worker back until all have arrived, so that the picks really compete.
        std::latch start(workers);
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                TransactionContextScope workerScope(&transaction);
                start.arrive_and_wait();
                // Receives the partition number of a successful pick. A worker merges partitions
                // until a pick returns something other than Picked; no lock is held, so the
                // partitions must be independent of one another.
                uint32_t partition;
                while (mergeJob.pickStaticMorsel(w, &partition) == PickResult::Picked) SortOperator::sortGlobal(shared, partition);
            });
        for (auto& thread : threads) thread.join();
        mergeJob.~JobBase();
        // May run only after the last partition is merged, which the joins above ensure.
        SortOperator::finishSortGlobal(shared);
        return shared;
    }
};
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, LocalSortsOrderEveryLayout) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
    };
    std::vector<Row> reversed, equal;
    // Reversed keys run from 500 down to 1, and the equal ones put every row into a single group:
    // two inputs on which a careless quicksort degrades.
    for (uint64_t i = 0; i < 500; ++i) {
        reversed.push_back({static_cast<int64_t>(500 - i), i});
        equal.push_back({7, i});
    }
    std::vector<Case> cases = {
        {"empty", {}},
        {"one", keyed({3})},
        {"three", keyed({3, 1, 2})},
        {"reversed", reversed},
        {"all equal", equal},
        {"duplicates", random(5000, 50, false, 1)},
        {"skewed", random(5000, 100000, true, 2)},
    };
    for (Layout layout : {Layout::Introsort, Layout::PartitionedAddresses, Layout::InPlace})
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " layout " + std::to_string(static_cast<int>(layout)));
            SortOperator* op = make(layout);
            store(op, c.rows);
            SortOperator::sortLocal(op);
            expectSortedPermutation(c.rows, rows(op));
        }
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, InPlaceRecordsLieSortedInTheirBuffer) {
    // The addresses of the in-place layout are the records in order
    SortOperator* op = make(Layout::InPlace);
    store(op, keyed({5, 3, 9, 1}));
    SortOperator::sortLocal(op);
    uint8_t** data = SortOperator::getData(op);
    ASSERT_EQ(SortOperator::getSize(op), 4u);
    // The records must lie 16 bytes apart in key order. A sort that merely reordered addresses
    // would give the right keys but fail here.
    for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(data[i], data[0] + i * sizeof(Row));
    EXPECT_EQ(keys(rows(op)), (std::vector<int64_t>{1, 3, 5, 9}));
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, InPlaceBufferGrowsByHalfPastFourMebibytes) {
    SortOperator* op = make(Layout::InPlace);
    uint64_t previous = 0;
    std::vector<std::pair<uint64_t, uint64_t>> growths;
    for (uint64_t i = 0; i < 700000; ++i) {
        // The row bytes stay unset, as nothing is sorted and only the chunk size matters. 700000
        // rows of 16 bytes are 11.2 million bytes, enough to take the buffer past four mebibytes.
        SortOperator::storeTuple(op, sizeof(Row));
        uint64_t size = op->storage.contiguousChunk->size;
        // Records each change as old and new size; the first allocation appears with old size 0
        // and is left out of the growth rule below.
        if (size != previous) growths.push_back({previous, size});
        previous = size;
    }
    ASSERT_GE(growths.size(), 3u);
    EXPECT_GE(growths[0].second, 65536u);
    for (auto [old, grown] : growths) {
        if (!old) continue;
        SCOPED_TRACE(old);
        // The new size covers the old bytes, the tuple that did not fit, a reserve and the chunk
        // header. The reserve equals the old size up to the doubling limit and half of it beyond:
        // 1 MiB grows to about 2 MiB, 8 MiB to about 12 MiB.
        uint64_t expected = old + sizeof(Row) + (old <= TupleMaterializationChunked::contiguousDoublingLimit ? old : old / 2) + sizeof(MemoryChunk);
        EXPECT_GE(grown, expected - sizeof(MemoryChunk));
        // Leaves up to 8192 bytes for rounding the request up.
        EXPECT_LE(grown, expected + 8192);
    }
    EXPECT_GT(previous, TupleMaterializationChunked::contiguousDoublingLimit);
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, TopKKeepsTheFirstRowsAndReusesDroppedMemory) {
    SortOperator* op = make(Layout::Introsort, 0, 3);
    std::vector<bool> kept;
    for (auto& row : keyed({5, 1, 4, 2})) {
        std::memcpy(SortOperator::storeTuple(op, sizeof(Row)), &row, sizeof(Row));
        kept.push_back(SortOperator::finishTopKTuple(op));
    }
    // The first three rows fill the heap. The last one, 2, sorts before the top 5 and replaces it,
    // so it counts as kept as well.
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true, true}));
    SortOperator::sortLocal(op);
    EXPECT_EQ(keys(rows(op)), (std::vector<int64_t>{1, 2, 4}));

    // 7 sorts after the top (4): dropped, and the next tuple takes its bytes
    uint8_t* dropped = SortOperator::storeTuple(op, sizeof(Row));
    Row late{7, 9};
    std::memcpy(dropped, &late, sizeof(late));
    SortOperator::finishTopKTuple(op);  // the heap is rebuilt from the sorted three
    EXPECT_EQ(SortOperator::getSize(op), 3u);
    // Equal addresses show that the dropped tuple's bytes are handed out again, so a long input of
    // dropped tuples needs no further memory.
    EXPECT_EQ(SortOperator::storeTuple(op, sizeof(Row)), dropped);
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, TopKReusesTheBytesOfTheReplacedTop) {
    // Falling keys: every tuple replaces the top, and the next one is stored
    // in the replaced tuple's bytes, so limit + 1 places serve all of them;
    // a kept tuple stays where it was stored
    SortOperator* op = make(Layout::Introsort, 0, 2);
    // Collects the distinct addresses that storeTuple hands out. With limit 2 these are three: two
    // kept tuples and the one being stored.
    std::set<uint8_t*> places;
    for (auto& row : keyed({9, 8, 7, 6, 5, 4, 3, 2})) {
        uint8_t* tuple = SortOperator::storeTuple(op, sizeof(Row));
        places.insert(tuple);
        std::memcpy(tuple, &row, sizeof(Row));
        EXPECT_TRUE(SortOperator::finishTopKTuple(op));
        uint8_t* const* heap = SortOperator::getData(op);
        // The heap must contain the very address that was written, so callers may rely on a kept
        // tuple not being moved.
        EXPECT_TRUE(std::find(heap, heap + SortOperator::getSize(op), tuple) != heap + SortOperator::getSize(op));
    }
    EXPECT_EQ(places.size(), 3u);
    // A dropped tuple in reused bytes leaves them free for the next one
    uint8_t* dropped = SortOperator::storeTuple(op, sizeof(Row));
    // The heap holds 2 and 3 by now, so a key of 10 sorts after its top and is dropped.
    Row late{10, 0};
    std::memcpy(dropped, &late, sizeof(late));
    EXPECT_FALSE(SortOperator::finishTopKTuple(op));
    EXPECT_EQ(SortOperator::storeTuple(op, sizeof(Row)), dropped);
    // The place has not been overwritten and still holds the row with key 10, so this tuple is
    // dropped again and 2 and 3 remain.
    SortOperator::finishTopKTuple(op);
    SortOperator::sortLocal(op);
    EXPECT_EQ(keys(rows(op)), (std::vector<int64_t>{2, 3}));
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, TopKIsFullFromLimitTuplesOn) {
    // The in-place layout keeps no heap and an operator without limit no top-k: never full
    struct Case {
        const char* name;
        Layout layout;
        uint64_t limit;
        // The expected answer of isTopKFull after each of the five rows.
        std::vector<bool> full;
    };
    const Case cases[] = {
        {"limit 3", Layout::Introsort, 3, {false, false, true, true, true}},
        {"limit 1 on addresses", Layout::PartitionedAddresses, 1, {true, true, true, true, true}},
        {"no limit", Layout::Introsort, 0, {false, false, false, false, false}},
        {"in place", Layout::InPlace, 2, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SortOperator* op = make(c.layout, 0, c.limit);
        std::vector<bool> full;
        for (auto& row : keyed({5, 1, 4, 2, 3})) {
            std::memcpy(SortOperator::storeTuple(op, sizeof(Row)), &row, sizeof(Row));
            SortOperator::finishTopKTuple(op);
            // Asked after finishTopKTuple, so the row just stored is counted: limit 1 is full from
            // the first row on, limit 3 from the third.
            full.push_back(SortOperator::isTopKFull(op));
        }
        EXPECT_EQ(full, c.full);
    }
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, TopKMatchesTheReference) {
    struct Case {
        uint64_t limit;
        uint64_t count;
    };
    // Limit 0 expects an empty result here, because every tuple passes through finishTopKTuple.
    // The tests that leave out that call keep all tuples with the same limit. Limit 100 with 50
    // rows covers a heap that does not fill.
    for (Case c : {Case{0, 100}, Case{1, 1000}, Case{100, 50}, Case{100, 20000}}) {
        SCOPED_TRACE(c.limit);
        SortOperator* op = make(Layout::Introsort, 0, c.limit);
        auto input = random(c.count, 1000, false, c.limit);
        uint64_t kept = 0;
        for (auto& row : input) {
            std::memcpy(SortOperator::storeTuple(op, sizeof(Row)), &row, sizeof(Row));
            // Counts the tuples accepted on arrival. Later ones may push them out again, so the
            // count can exceed the final size but not fall below it.
            kept += SortOperator::finishTopKTuple(op);
        }
        SortOperator::sortLocal(op);
        std::sort(input.begin(), input.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
        input.resize(std::min(c.limit, c.count));
        EXPECT_EQ(keys(rows(op)), keys(input));
        EXPECT_GE(kept, input.size());
    }
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, DuplicatesAndOrderGroups) {
    struct Case {
        const char* name;
        uint64_t offset;
        uint64_t limit;
        bool distinct;
        std::vector<int64_t> expected;
    };
    // The keys sort to 1, 1, 2, 2, 2, 3. The limit is an end position within the group and not a
    // number of rows: offset 1 and limit 3 select positions 1 and 2, which are one row of key 1,
    // two of key 2 and none of key 3.
    const std::vector<Case> cases = {
        {"distinct", 0, 0, true, {1, 2, 3}},
        {"first of each group", 0, 1, false, {1, 2, 3}},
        {"second and third of each group", 1, 3, false, {1, 2, 2}},
        {"all but the first", 1, 0, false, {1, 2, 2}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SortOperator* op = make(Layout::Introsort, c.offset, c.limit);
        store(op, keyed({2, 1, 2, 3, 2, 1}));
        SortOperator::sortLocal(op);
        if (c.distinct) SortOperator::eliminateDuplicates(op);
        else SortOperator::restrictOrderGroups(op);
        EXPECT_EQ(keys(rows(op)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, DuplicatesAndGroupsOfRandomRowsMatchTheReference) {
    // References from a stable sort: the distinct keys, and the second and
    // third row of each group of equal keys
    auto input = random(100000, 3000, true, 11);
    std::vector<Row> reference = input;
    std::stable_sort(reference.begin(), reference.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    std::vector<int64_t> distinct = keys(reference), windowed;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (uint64_t i = 0, position = 0; i < reference.size(); ++i) {
        // The row's position within its group, restarting at 0 when the key changes. Keys 5, 5, 5,
        // 5, 7 have positions 0, 1, 2, 3, 0, of which the window below takes two rows of key 5.
        position = (i && reference[i].key == reference[i - 1].key) ? position + 1 : 0;
        if (position >= 1 && position < 3) windowed.push_back(reference[i].key);
    }

    SortOperator* unique = make(Layout::PartitionedAddresses);
    store(unique, input);
    SortOperator::sortLocal(unique);
    SortOperator::eliminateDuplicates(unique);
    EXPECT_EQ(keys(rows(unique)), distinct);

    // Offset 1 and limit 3 match the window of the reference. The two operators use different
    // layouts, so the filters run on the results of both partitioning sorts.
    SortOperator* groups = make(Layout::InPlace, 1, 3);
    store(groups, input);
    SortOperator::sortLocal(groups);
    SortOperator::restrictOrderGroups(groups);
    EXPECT_EQ(keys(rows(groups)), windowed);
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, OutputJobWindows) {
    struct Case {
        const char* name;
        uint64_t rows, offset, limit;
        bool perGroup, single;
        std::vector<SortOperator::Morsel> morsels;
    };
    // A morsel is written as begin, end and number. Morsels of 20000 rows are counted from the
    // offset, hence 3, 20003 and 40003, and the last is cut at the limit. In the per-group case
    // offset and limit apply inside the groups, so the job covers all rows.
    const std::vector<Case> cases = {
        {"no rows", 0, 0, 0, false, false, {}},
        {"offset past the rows", 10, 10, 0, false, false, {}},
        {"offset past the limit", 10, 5, 5, false, false, {}},
        {"window", 50000, 3, 45000, false, false, {{3, 20003, 0}, {20003, 40003, 1}, {40003, 45000, 2}}},
        {"limit beyond the rows", 7, 2, 100, false, false, {{2, 7, 0}}},
        {"per group", 30000, 5, 6, true, false, {{0, 20000, 0}, {20000, 30000, 1}}},
        {"single morsel", 50000, 0, 0, false, true, {{0, 50000, 0}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SortOperator::SortDescriptor d{Ascending, 0, 0, 0, c.offset, c.limit, 0, c.perGroup};
        SortOperator* op = make(d);
        // Only the number of tuples matters to the job, so no rows are stored.
        op->tuples.resize(c.rows);
        JobArea<SortOperator::Job> area(op, c.single);
        auto morsels = pickAll<SortOperator::Morsel>(area.job());
        ASSERT_EQ(morsels.size(), c.morsels.size());
        for (size_t i = 0; i < morsels.size(); ++i) {
            EXPECT_EQ(morsels[i].begin, c.morsels[i].begin) << i;
            EXPECT_EQ(morsels[i].end, c.morsels[i].end) << i;
            EXPECT_EQ(morsels[i].number, c.morsels[i].number) << i;
        }
        // A job without morsels reports a progress of 0, one that is fully picked reports 1.
        EXPECT_DOUBLE_EQ(area.job().progress().fraction, morsels.empty() ? 0.0 : 1.0);
    }
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, GlobalSortWithoutRunsHandsOutNothing) {
    SortOperator* shared = make(Layout::Introsort);
    // No run was donated, which happens when there is no input. The merge then has no splitters,
    // and its job must end at the first pick.
    SortOperator::prepareSortGlobal(shared);
    EXPECT_EQ(SortOperator::getSize(shared), 0u);
    EXPECT_EQ(shared->splitters.count, 0u);
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    SortOperator::setupGlobalSortJob(job, shared);
    EXPECT_TRUE(pickAll<uint32_t>(*reinterpret_cast<JobBase*>(job)).empty());
    reinterpret_cast<JobBase*>(job)->~JobBase();
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, OneRunIsOnePartition) {
    auto input = keyed({4, 8, 1, 6});
    SortOperator* shared = sortParallel({input}, Layout::Introsort, 1);
    EXPECT_EQ(keys(rows(shared)), (std::vector<int64_t>{1, 4, 6, 8}));
    // finishSortGlobal leaves no runs behind; the sorted addresses are all that remains to be
    // read.
    EXPECT_EQ(shared->runs.count, 0u);
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, ParallelSortMatchesTheReference) {
    // Every row exactly once and in order, for the layouts, key
    // distributions and worker counts; each worker sorts several runs
    struct Case {
        const char* name;
        uint64_t rows;
        uint64_t range;
        bool skewed;
        Layout layout;
        unsigned workers;
    };
    const std::vector<Case> cases = {
        {"empty", 0, 10, false, Layout::Introsort, 8},
        {"one row", 1, 10, false, Layout::PartitionedAddresses, 8},
        {"uniform, one worker", 30000, 1u << 30, false, Layout::Introsort, 1},
        {"duplicates, eight workers", 30000, 20, false, Layout::PartitionedAddresses, 8},
        {"skewed, eight workers", 30000, 1u << 20, true, Layout::InPlace, 8},
        {"millions, eight workers", 2500000, 1u << 24, true, Layout::Introsort, 8},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = random(c.rows, c.range, c.skewed, c.rows + c.workers);
        // Sixteen runs of uneven length
        std::vector<std::vector<Row>> runs(16);
        // The square modulo 16 is 0, 1, 4 or 9, so these four runs share the rows and the other
        // twelve stay empty. The merge therefore has to cope with empty runs in every case.
        for (uint64_t i = 0; i < input.size(); ++i) runs[(i * i) % 16].push_back(input[i]);
        SortOperator* shared = sortParallel(runs, c.layout, c.workers);
        auto output = rows(shared);
        expectSortedPermutation(input, output);

        // The output job hands every position out once to eight pickers
        JobArea<SortOperator::Job> area(shared, false);
        auto morsels = pickAllConcurrently<SortOperator::Morsel>(area.job(), 8);
        // The pickers finish in no fixed order. Once sorted, each morsel must begin where the
        // previous one ended, and the last must end at the row count.
        std::sort(morsels.begin(), morsels.end(), [](auto& a, auto& b) { return a.begin < b.begin; });
        uint64_t position = 0;
        for (auto& morsel : morsels) {
            EXPECT_EQ(morsel.begin, position);
            position = morsel.end;
        }
        EXPECT_EQ(position, output.size());
    }
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, SecondOrderingOverTheSameTuples) {
    // After a global ascending sort, the shared operator's comparator turns
    // descending and a local takes the run back for a second sort
    SortOperator* shared = make(Layout::Introsort);
    SortOperator* local = make(Layout::Introsort);
    auto input = keyed({3, 9, 1, 7});
    store(local, input);
    SortOperator::sortLocal(local);
    SortOperator::donateTupleMemory(local, shared);
    // The donation moves the tuples, so the local operator is empty and can be used for the second
    // sort.
    EXPECT_EQ(SortOperator::getSize(local), 0u);

    // The header is passed because the new comparator is named by id and has to be looked up
    // through the plan.
    SortOperator::changeComparator(shared, reinterpret_cast<uint8_t*>(&header), Descending, 0);
    // Moves the run back and has to bring the changed comparator along: the local operator was
    // created with the ascending one, yet its next sort must be descending.
    SortOperator::restartLocalSort(local, shared);
    EXPECT_EQ(shared->runs.count, 0u);
    SortOperator::sortLocal(local);
    EXPECT_EQ(keys(rows(local)), (std::vector<int64_t>{9, 7, 3, 1}));
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, ClearAndDestroyGiveMemoryBack) {
    auto cycle = [&] {
        SortOperator* shared = sortParallel({random(2000, 100, false, 1), random(1000, 100, false, 2)}, Layout::Introsort, 1);
        SortOperator::clear(shared);
        EXPECT_EQ(SortOperator::getSize(shared), 0u);
        // Frees the operators as the fixture's destructor would and then empties the list.
        // Otherwise the next cycle or the destructor would free them a second time.
        for (auto* op : operators) {
            SortOperator::destroy(op);
            ::operator delete(op);
        }
        operators.clear();
    };
    expectSteadyPool(transaction.memoryPool, cycle);
}
//---------------------------------------------------------------------------
/// Builds a tree over an operator's sorted rows as generated code does:
/// with level 0 the group starts (1 where the key changes), without it the
/// sums of the keys; every higher entry sums its 32 children
SortOperator::SegmentTreeState buildTree(SortOperator* op, bool withLevel0, bool& nonEmpty) {
    SortOperator::SegmentTreeState state;
    // The result is false when the rows do not fill a single block, and then the loop below does
    // not run. The entry size of 8 bytes matches the 64-bit sums written there.
    nonEmpty = SortOperator::allocateSegmentTree(op, &state, 8, withLevel0);
    bool more = nonEmpty;
    while (more) {
        // Above the rows an entry stands for a full block of 32 children, so reading 32 * j + 31
        // stays inside the level below. Of 3100 rows, 96 blocks cover 3072; the last 28 rows get
        // no entry.
        for (uint64_t j = 0; j < state.levelSize; ++j) {
            int64_t value = 0;
            if (state.level == 0) {
                // In the first round the input is the operator's array of tuple addresses; in
                // later rounds it is the entries of the level below.
                auto** tuples = reinterpret_cast<uint8_t**>(state.input);
                auto key = [&](uint64_t i) { return rowAt(reinterpret_cast<uint64_t>(tuples[i])).key; };
                if (withLevel0) value = (j == 0 || key(j) != key(j - 1)) ? 1 : 0;
                else
                    for (uint64_t i = 32 * j; i < 32 * j + 32; ++i) value += key(i);
            } else {
                for (uint64_t i = 32 * j; i < 32 * j + 32; ++i) value += reinterpret_cast<int64_t*>(state.input)[i];
            }
            std::memcpy(state.levelStart + j * 8, &value, 8);
        }
        // Moves the state up: the level just written becomes the input of the next round. The
        // result is false once no further level can be built.
        more = SortOperator::nextSegmentTreeLevel(&state);
    }
    return state;
}
//---------------------------------------------------------------------------
/// The group bounds position by position, as the reference of the tree's skipping
struct GroupReference {
    // Holds 1 where a group begins and 0 elsewhere; the keys 0, 1, 1, 2, 2, 2, 3 give 1, 1, 0, 1,
    // 0, 0, 1.
    std::vector<int64_t> starts;

    // Walks down from pos to the row at which the target number of group starts has been met, or
    // to lo if there are too few. With the starts above, backward(4, 0, 1) is 3, the start of the
    // row's own group, and a target of 2 gives 1.
    uint64_t backward(uint64_t pos, uint64_t lo, int64_t target) const {
        int64_t sum = 0;
        for (uint64_t i = pos; i > lo; --i)
            if ((sum += starts[i]) >= target) return i;
        return lo;
    }
    // The same walk upwards, beginning after pos, so target 1 finds the start of the next group:
    // forward(4, 7, 1) is 6. Without enough groups the result is hi.
    uint64_t forward(uint64_t pos, uint64_t hi, int64_t target) const {
        int64_t sum = 0;
        for (uint64_t i = pos + 1; i < hi; ++i)
            if ((sum += starts[i]) >= target) return i;
        return hi;
    }
    // The lower bound is the first row of the group delta groups away, the upper bound the
    // position after its last row. For position 4 in the starts above and delta -1 these are 1 and
    // 3, the two rows with key 1.
    uint64_t bound(uint64_t lo, uint64_t hi, uint64_t pos, int64_t delta, bool upper) const {
        // Plain walks, which end at the partition's bounds by themselves
        if (delta < 0 || (delta == 0 && !upper)) return backward(pos, lo, upper ? -delta : 1 - delta);
        if (pos >= hi) return hi;
        return forward(pos, hi, upper ? delta + 1 : delta);
    }
    uint64_t count(uint64_t start, uint64_t end) const {
        if (start >= end) return 0;
        // The first row counts as a group even when the range begins in the middle of one, so its
        // own entry is left out. With the starts above, count(2, 5) is 1 + 1 + 0 = 2.
        uint64_t result = 1;
        for (uint64_t i = start + 1; i < end; ++i) result += static_cast<uint64_t>(starts[i]);
        return result;
    }
};
//---------------------------------------------------------------------------
/// Sorts the rows into op and builds its group-counting tree; the reference
/// gets the group starts of the sorted rows
SortOperator::SegmentTreeState sortAndCountGroups(SortOperator* op, const std::vector<Row>& input, GroupReference& reference) {
    SortOperatorTest::store(op, input);
    SortOperator::sortLocal(op);
    bool nonEmpty = false;
    SortOperator::SegmentTreeState tree = buildTree(op, true, nonEmpty);
    EXPECT_TRUE(nonEmpty);
    auto sorted = SortOperatorTest::rows(op);
    // Appends to the reference, which therefore has to be empty on entry. The caller receives the
    // tree and must give it back with releaseSegmentTree.
    for (uint64_t i = 0; i < sorted.size(); ++i) reference.starts.push_back(i == 0 || sorted[i].key != sorted[i - 1].key);
    return tree;
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, SummariesOfAggregateTrees) {
    SortOperator* few = make(Layout::Introsort);
    // One row fewer than a block of 32, so no entry can be built and no tree comes into being.
    store(few, random(31, 10, false, 1));
    bool nonEmpty = true;
    SortOperator::SegmentTreeState empty = buildTree(few, false, nonEmpty);
    EXPECT_FALSE(nonEmpty);
    // Releasing has to work for a state that got no tree, so callers need not tell the two cases
    // apart.
    SortOperator::releaseSegmentTree(few, &empty);

    SortOperator* op = make(Layout::Introsort);
    std::vector<Row> input;
    // The key equals the position, which gives the sum of any range in closed form.
    for (uint64_t i = 0; i < 3100; ++i) input.push_back({static_cast<int64_t>(i), i});
    store(op, input);
    SortOperator::sortLocal(op);
    SortOperator::SegmentTreeState tree = buildTree(op, false, nonEmpty);
    EXPECT_TRUE(nonEmpty);
    EXPECT_EQ(tree.firstLevelSize, 96u);
    EXPECT_EQ(tree.level, 2u);
    // The sum of the positions from (inclusive) to to (exclusive): sumOf(64, 96) is 159 * 32 / 2 =
    // 2544.
    auto sumOf = [](uint64_t from, uint64_t to) { return static_cast<int64_t>((from + to - 1) * (to - from) / 2); };
    struct Case {
        // The span is the number of rows that the located entry sums, or 0 if no entry begins at
        // start and ends within the range.
        uint64_t start, end, span;
        int64_t sum;
    };
    // The largest aligned block wins. 64 is a multiple of 32 but not of 1024, so its span is 32.
    // 2048 is a multiple of 1024, but 2048 + 1024 exceeds 3071, so the span falls back to 32.
    // Position 5 is not aligned, and 32 to 63 is one row short.
    const std::vector<Case> cases = {
        {64, 2112, 32, sumOf(64, 96)},
        {1024, 3072, 1024, sumOf(1024, 2048)},
        {0, 3100, 1024, sumOf(0, 1024)},
        {2048, 3071, 32, sumOf(2048, 2080)},
        {5, 100, 0, 0},
        {32, 63, 0, 0},
        {64, 64, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ", " + std::to_string(c.end));
        uint8_t* entry = nullptr;
        EXPECT_EQ(SortOperator::SegmentTreeState::locateSummary(&tree, c.start, c.end, &entry), c.span);
        // Without a span there is no entry to read.
        if (!c.span) continue;
        int64_t sum;
        std::memcpy(&sum, entry, 8);
        EXPECT_EQ(sum, c.sum);
    }
    // The level-2 entry 1 follows the 96 entries of level 1
    uint8_t* entry = nullptr;
    SortOperator::SegmentTreeState::locateSummary(&tree, 1024, 3072, &entry);
    EXPECT_EQ(entry, tree.base + (96 + 1) * 8);
    // The address is saved before the release so that the memory can be checked afterwards.
    uint8_t* memory = tree.base;
    SortOperator::releaseSegmentTree(op, &tree);
    EXPECT_TRUE(isReleased(memory, SortOperator::SegmentTreeState::treeBytes(3100, 8, false)));
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, GroupBoundsAgreeWithCountingPositionByPosition) {
    // Groups of mixed lengths over 40000 rows, so that blocks of three
    // levels are skipped, some groups longer than a block of 1024
    std::mt19937_64 engine(7);
    std::vector<Row> input;
    for (int64_t group = 0; input.size() < 40000; ++group) {
        // About one group in eight may have up to 3000 rows, the others have at most 40.
        uint64_t length = engine() % 8 == 0 ? 1 + engine() % 3000 : 1 + engine() % 40;
        for (uint64_t i = 0; i < length && input.size() < 40000; ++i) input.push_back({group, input.size()});
    }
    SortOperator* op = make(Layout::Introsort);
    GroupReference reference;
    SortOperator::SegmentTreeState tree = sortAndCountGroups(op, input, reference);

    // The edge cases: an empty range, a range inside one group, three
    // groups back from the second group, the last group's end
    using State = SortOperator::SegmentTreeState;
    EXPECT_EQ(State::groupCountInRange(&tree, 5, 5), 0u);
    // The first group start after row 0, which is also the length of the first group.
    uint64_t secondGroup = reference.forward(0, 40000, 1);
    EXPECT_EQ(State::groupCountInRange(&tree, 0, secondGroup), 1u);
    // Only one group lies before the second one, so going back three stops at the start of the
    // partition.
    EXPECT_EQ(State::lowerGroupBound(&tree, 0, 40000, secondGroup + 0, -3), 0u);
    EXPECT_EQ(State::upperGroupBound(&tree, 0, 40000, 39999, 0), 40000u);
    EXPECT_EQ(State::lowerGroupBound(&tree, 0, 40000, secondGroup, 0), secondGroup);
    // The group before the second group of a partition that starts one row earlier ends at the second group
    EXPECT_EQ(State::upperGroupBound(&tree, secondGroup - 1, 40000, secondGroup, -1), secondGroup);
    // Two groups back lies before this partition, which holds a single row of the first group. The
    // bound stops at the partition's start.
    EXPECT_EQ(State::upperGroupBound(&tree, secondGroup - 1, 40000, secondGroup, -2), secondGroup - 1);

    for (unsigned round = 0; round < 3000; ++round) {
        // The range may be empty but stays within the rows. The position lies inside the range, or
        // at lo when the range is empty.
        uint64_t lo = engine() % 40000, hi = lo + engine() % (40001 - lo), pos = lo + (hi > lo ? engine() % (hi - lo) : 0);
        auto delta = static_cast<int64_t>(engine() % 9) - 4;
        // Offsets run from -4 to 4; every tenth round stretches them to as much as 800 groups, so
        // that the search has to pass over whole blocks.
        if (round % 10 == 0) delta *= 200;
        SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(hi) + " " + std::to_string(pos) + " " + std::to_string(delta));
        // Fatal, so that the first disagreement ends the test with its range, position and offset
        // in the trace.
        ASSERT_EQ(State::lowerGroupBound(&tree, lo, hi, pos, delta), reference.bound(lo, hi, pos, delta, false));
        ASSERT_EQ(State::upperGroupBound(&tree, lo, hi, pos, delta), reference.bound(lo, hi, pos, delta, true));
        ASSERT_EQ(State::groupCountInRange(&tree, lo, hi), reference.count(lo, hi));
    }
    SortOperator::releaseSegmentTree(op, &tree);
}
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, GroupBoundsNearTheFirstRow) {
    // Short groups at the start: an offset larger than the position must
    // not be cut to the position (two groups before the second group lie
    // before the first row)
    std::vector<Row> input;
    for (int64_t key : {0, 1, 1, 2, 2, 2, 3}) input.push_back({key, input.size()});
    SortOperator* op = make(Layout::Introsort);
    GroupReference reference;
    SortOperator::SegmentTreeState tree = sortAndCountGroups(op, input, reference);
    using State = SortOperator::SegmentTreeState;
    // Row 1 begins the second group, and two groups before it there is nothing, so the bound is 0.
    // An offset cut to -1 would give 1, the end of the first group.
    EXPECT_EQ(State::upperGroupBound(&tree, 0, 7, 1, -2), 0u);
    // Starting at row 1 as well moves the partition's start off the first row. Offsets up to five
    // exceed the four groups in both directions.
    for (uint64_t lo = 0; lo < 2; ++lo)
        for (uint64_t pos = lo; pos < 7; ++pos)
            for (int64_t delta = -5; delta <= 5; ++delta) {
                SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(pos) + " " + std::to_string(delta));
                EXPECT_EQ(State::lowerGroupBound(&tree, lo, 7, pos, delta), reference.bound(lo, 7, pos, delta, false));
                EXPECT_EQ(State::upperGroupBound(&tree, lo, 7, pos, delta), reference.bound(lo, 7, pos, delta, true));
            }
    SortOperator::releaseSegmentTree(op, &tree);
}
//---------------------------------------------------------------------------
/// What the native parts of the sort plan share with the test
struct SortPlanRecorder {
    /// Rows per generated value: key = value * 7919 mod rows
    uint64_t rows = 0;
    /// Guards output
    std::mutex mutex;
    /// The output morsels with their rows, copied before the run's pool is reset
    std::vector<std::pair<SortOperator::Morsel, std::vector<Row>>> output;
};
/// The recorder of the running plan
SortPlanRecorder* sortPlanRecorder = nullptr;
/// The sort descriptor of the plan's operators: the comparator is set natively
const SortOperator::SortDescriptor sortPlanDescriptor{0, 0, 0, 0, 0, 0, 0, 0};
//---------------------------------------------------------------------------
/// Sets the ascending comparator of an operator initialised without a header
void sortPlanUseAscending(SortOperator* op) { op->comparator = {reinterpret_cast<void*>(&ascending), nullptr}; }
/// Stores the rows of the generate-series morsel at the start of the local state
void sortPlanStoreMorsel(uint8_t* local, SortOperator* op) {
    GenerateSeriesOperator::Morsel morsel;
    // The picked morsel lies at the start of the local state, as it does for the output morsel
    // below.
    std::memcpy(&morsel, local, sizeof(morsel));
    for (int64_t value = morsel.first; value <= morsel.last; ++value) {
        // 7919 has no common factor with 300000, so the keys are all different and far from
        // sorted. With no rows the series is empty and the remainder by 0 is not reached.
        Row row{static_cast<int64_t>((static_cast<uint64_t>(value) * 7919) % sortPlanRecorder->rows), static_cast<uint64_t>(value)};
        std::memcpy(SortOperator::storeTuple(op, sizeof(Row)), &row, sizeof(row));
    }
}
/// Copies the rows of the output morsel at the start of the local state
void sortPlanCollectMorsel(uint8_t* local, SortOperator* op) {
    SortOperator::Morsel morsel;
    std::memcpy(&morsel, local, sizeof(morsel));
    std::vector<Row> rows;
    for (uint64_t i = morsel.begin; i < morsel.end; ++i) rows.push_back(rowAt(reinterpret_cast<uint64_t>(SortOperator::getData(op)[i])));
    // The rows are copied before the lock is taken, so the workers wait for one another only while
    // a finished part is appended.
    std::lock_guard lock(sortPlanRecorder->mutex);
    sortPlanRecorder->output.push_back({morsel, std::move(rows)});
}
/// Destroys the job in the job area
void sortPlanDestroyJob(uint8_t* job) { reinterpret_cast<JobBase*>(job)->~JobBase(); }
// The descriptors let the plan's steps call these native helpers in the same way as the operators'
// own run-time functions.
const RuntimeFunctionDescriptor sortPlanUseAscendingDescriptor = RuntimeFunctionDescriptor::describe("useAscending", &sortPlanUseAscending, 0);
const RuntimeFunctionDescriptor sortPlanStoreMorselDescriptor = RuntimeFunctionDescriptor::describe("storeMorsel", &sortPlanStoreMorsel, 0);
const RuntimeFunctionDescriptor sortPlanCollectMorselDescriptor = RuntimeFunctionDescriptor::describe("collectMorsel", &sortPlanCollectMorsel, 0);
const RuntimeFunctionDescriptor sortPlanDestroyJobDescriptor = RuntimeFunctionDescriptor::describe("destroyJob", &sortPlanDestroyJob, 0);
//---------------------------------------------------------------------------
/// A plan that sorts generated rows as generated code would: every worker
/// stores its morsels' rows in a local operator, the local states sort and
/// donate when destroyed, a parallel step merges, a parallel step hands the
/// output out; the run-time functions are called through their descriptors
std::unique_ptr<ExecutionPlan> buildSortPlan(uint64_t rows) {
    using Step = plantest::PlanBuilder::Step;
    // Ids start at 1, since a step that has no body step to name returns 0.
    enum : uint32_t { initState = 1, first, store, localInit, localDestroy, merge, mergeBody, output, outputBody, finish, destroyState, noLocalState };
    // The global state begins with its header and the local state with the picked morsel. The
    // operators lie behind them, so neither offset may be smaller than what precedes it.
    constexpr int32_t sharedOffset = 256, localOffset = 64;
    const IRType int8Type(IRTypeKind::Int8), int32Type(IRTypeKind::Int32);
    auto shared = [](Step& s) { return s.stateByte(sharedOffset); };
    auto local = [&](Step& s) { return s.local.elementAt(localOffset, int8Type).id; };
    auto jobArea = [](Step& s) { return s.stateByte(offsetof(GlobalStateHeader, jobArea)); };
    // The address is built into the plan as a constant, so the descriptor has to outlive the plan,
    // as a global does.
    auto descriptor = [](Step& s) { return s.address(&sortPlanDescriptor); };
    auto startJob = [&](Step& s, uint32_t continuation) {
        // Called after the job has been constructed in the job area, so the flag is not raised for
        // bytes that hold no job. The continuation is the step that follows once the parallel work
        // is over.
        s.storeStateByte(offsetof(GlobalStateHeader, jobConstructed), 1);
        s.call(ExecutionPlan::Descriptors::setupParallelStep, {s.state.id, s.i32(static_cast<int32_t>(continuation))});
    };
    auto endJob = [&](Step& s) {
        // The reverse of startJob: the job is destroyed first and the flag lowered after it.
        s.call(sortPlanDestroyJobDescriptor, {jobArea(s)});
        s.storeStateByte(offsetof(GlobalStateHeader, jobConstructed), 0);
        s.call(ExecutionPlan::Descriptors::cleanupParallelWork, {s.state.id});
    };
    plantest::PlanBuilder builder;
    builder.addStep(initState, [&](Step& s) {
        // There is no header to look functions up with, which works because all ids in the
        // descriptor are 0. The comparator has to be set right afterwards, before any sort.
        s.call(SortOperator::Descriptors::init, {shared(s), s.address(nullptr), descriptor(s)});
        s.call(sortPlanUseAscendingDescriptor, {shared(s)});
        return s.i32(0);
    });
    builder.addStep(first, [&](Step& s) {
        s.call(ExecutionPlan::Descriptors::setupParallelWork, {s.state.id, s.i32(localInit), s.i32(localDestroy), s.i32(0), s.i32(0)});
        // Both ends of the series belong to it, so rows values run from 0 to rows - 1, and no rows
        // give the empty series 0 to -1.
        s.call(GenerateSeriesOperator::Job::Descriptors::init, {jobArea(s), s.i64(0), s.i64(static_cast<int64_t>(rows) - 1)});
        startJob(s, merge);
        return s.i32(store);
    });
    builder.addStep(store, [&](Step& s) {
        s.call(sortPlanStoreMorselDescriptor, {s.local.id, local(s)});
        return s.i32(0);
    });
    builder.addStep(localInit, [&](Step& s) {
        s.call(SortOperator::Descriptors::init, {local(s), s.address(nullptr), descriptor(s)});
        s.call(sortPlanUseAscendingDescriptor, {local(s)});
        return s.i32(0);
    });
    builder.addStep(localDestroy, [&](Step& s) {
        // The order matters: the merge expects sorted runs, so sorting comes before the donation,
        // and the operator is destroyed once its tuples have moved to the shared one.
        s.call(SortOperator::Descriptors::sortLocal, {local(s)});
        s.call(SortOperator::Descriptors::donateTupleMemory, {local(s), shared(s)});
        s.call(SortOperator::Descriptors::destroy, {local(s)});
        return s.i32(0);
    });
    builder.addStep(merge, [&](Step& s) {
        // All jobs of the plan use the same job area, so the old job must be gone before the next
        // one is constructed there.
        endJob(s);
        s.call(SortOperator::Descriptors::prepareSortGlobal, {shared(s)});
        // The merge workers need nothing of their own, so a step that returns the constant 0
        // serves for both the set-up and the teardown of local states.
        s.call(ExecutionPlan::Descriptors::setupParallelWork, {s.state.id, s.i32(noLocalState), s.i32(noLocalState), s.i32(0), s.i32(0)});
        s.call(SortOperator::Descriptors::setupGlobalSortJob, {jobArea(s), shared(s)});
        startJob(s, output);
        return s.i32(mergeBody);
    });
    builder.addStep(mergeBody, [&](Step& s) {
        // The merge job's morsel is a single partition number at the start of the local state.
        s.call(SortOperator::Descriptors::sortGlobal, {shared(s), s.local.loadAt(0, int32Type)});
        return s.i32(0);
    });
    builder.addStep(output, [&](Step& s) {
        endJob(s);
        s.call(SortOperator::Descriptors::finishSortGlobal, {shared(s)});
        s.call(ExecutionPlan::Descriptors::setupParallelWork, {s.state.id, s.i32(noLocalState), s.i32(noLocalState), s.i32(0), s.i32(0)});
        // The false asks for several morsels instead of one covering all rows, so the output is
        // collected in parallel.
        s.call(SortOperator::Job::Descriptors::init, {jobArea(s), shared(s), s.codegen.getProgram().constBool(false)});
        startJob(s, finish);
        return s.i32(outputBody);
    });
    builder.addStep(outputBody, [&](Step& s) {
        s.call(sortPlanCollectMorselDescriptor, {s.local.id, shared(s)});
        return s.i32(0);
    });
    builder.addStep(finish, [&](Step& s) {
        endJob(s);
        return s.i32(0);
    });
    builder.addStep(destroyState, [&](Step& s) {
        // The shared operator lives in the global state and is destroyed with it, since the output
        // steps still read its tuples.
        s.call(SortOperator::Descriptors::destroy, {shared(s)});
        return s.i32(0);
    });
    builder.addConstantStep(noLocalState, 0);
    auto plan = builder.finish();
    plan->stateSize = sharedOffset + sizeof(SortOperator);
    plan->localStateSlotSize = localOffset + sizeof(SortOperator) + 1;
    plan->initStateStep = initState;
    plan->firstStep = first;
    plan->destroyStateStep = destroyState;
    return plan;
}
//---------------------------------------------------------------------------
/// The plan runs on a scheduler of eight workers
class SortPlanTest : public test::ScheduledTaskGroupTest {
    protected:
    void SetUp() override {
        ScheduledTaskGroupTest::SetUp();
        parallel.emplace("parallel", "8");
    }
};
//---------------------------------------------------------------------------
TEST_P(SortPlanTest, EveryRowArrivesOnceAndInOrder) {
    // Zero rows run every step without a morsel, one row gives a single run, and 300000 rows give
    // many morsels to share among the workers.
    for (uint64_t rows : {uint64_t(0), uint64_t(1), uint64_t(300000)}) {
        SCOPED_TRACE(rows);
        SortPlanRecorder recorder;
        recorder.rows = rows;
        // The native helpers have no other way to reach the test's data, so the pointer must be
        // set before the run starts and may be reset only after it has ended.
        sortPlanRecorder = &recorder;
        auto plan = buildSortPlan(rows);
        Transaction transaction(nullptr);
        test::RecordingGroup group;
        // Declared after the plan, the transaction and the group, so it is destroyed before them.
        PlanExecution run(*plan, 1);
        run.start(group, &transaction, 1);
        scheduleTaskGroup(group);
        group.wait();
        sortPlanRecorder = nullptr;
        ASSERT_FALSE(group.reported) << group.reported->what();

        // The parts arrive in the order in which workers finished. Sorted by begin, each must
        // start at the number of rows collected so far.
        std::sort(recorder.output.begin(), recorder.output.end(), [](auto& a, auto& b) { return a.first.begin < b.first.begin; });
        std::vector<Row> output;
        for (auto& [morsel, part] : recorder.output) {
            EXPECT_EQ(morsel.begin, output.size());
            output.insert(output.end(), part.begin(), part.end());
        }
        std::vector<Row> input;
        // Computes the keys by the same formula as sortPlanStoreMorsel; the two must stay in step.
        for (uint64_t value = 0; value < rows; ++value) input.push_back({static_cast<int64_t>((value * 7919) % rows), value});
        SortOperatorTest::expectSortedPermutation(input, output);
    }
}
//---------------------------------------------------------------------------
INSTANTIATE_TEST_SUITE_P(Default, SortPlanTest, ::testing::Values("default"));
//---------------------------------------------------------------------------
TEST_F(SortOperatorTest, GrowingBeyondMemoryRaisesOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's allocator ends the process when the limit refuses memory";
#else
    // In a child whose address space is limited, storing tuples without end
    // ends with 53200 and no crash
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The first number in this file is the size of the process's address space in pages.
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        // Leaves 256 MiB above what is already mapped, so the room for tuples does not depend on
        // the size of the test process.
        uint64_t limit = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t(256) << 20);
        rlimit rl{limit, limit};
        // The exit code tells the parent what happened: 0 out of memory as expected, 1 another
        // error code, 2 another exception, 3 no limit set, 4 the loop ended. _exit keeps the child
        // from running the parent's exit handlers and test teardown.
        if (setrlimit(RLIMIT_AS, &rl)) _exit(3);
        try {
            SortOperator* op = make(Layout::Introsort);
            // 2^40 tuples of 256 bytes are 2^48 bytes, far past the limit, so the loop has to end
            // with an exception.
            for (uint64_t i = 0; i < (uint64_t(1) << 40); ++i) SortOperator::storeTuple(op, 256);
        } catch (const RuntimeException& e) {
            _exit(e.getCode() == sqlstate::OutOfMemory ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
