#include "rts/operator/StreamScanOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/storage/StreamTestSupport.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace streamscanoperatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::streamtest;
using talvo::test::expectRuntimeError;
using Job = StreamScanOperator::Job;
using Morsel = StreamScanOperator::Morsel;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A scan job in job storage over an attached reader of a stream
struct ScanJob {
    TestReader reader;
    alignas(8) uint8_t area[JobBase::jobAreaSize];

    ScanJob(RelationStream& stream, uint32_t timeout) : reader(stream) { Job::init(job(), &reader.reader, timeout); }
    ~ScanJob() { Job::destroy(job()); }
    Job* job() { return reinterpret_cast<Job*>(area); }
    /// The sizes of the morsels picked until the scan ends; checks that they follow each other
    vector<uint64_t> sizes(uint64_t from) {
        vector<uint64_t> result;
        for (Morsel morsel : operatortest::pickAll<Morsel>(*job())) {
            EXPECT_EQ(morsel.from, from);
            result.push_back(morsel.to - morsel.from);
            from = morsel.to;
        }
        return result;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, MorselsFollowTheAvailableTuples) {
    struct Case {
        const char* name;
        uint64_t count;
        vector<uint64_t> sizes;
    };
    const Case cases[] = {
        {"nothing", 0, {}},
        {"less than a morsel", 500, {500}},
        {"the last two morsels split the rest", 30000, {15000, 15000}},
        {"full morsels first", 45000, {20000, 12500, 12500}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamFixture f({bigInt});
        f.skipTo(c.count);
        // A short timeout ends the scan once everything is handed out
        ScanJob scan(f.stream, 5);
        EXPECT_EQ(scan.job()->getMorselSize(), Job::maxMorselSize);
        EXPECT_FALSE(scan.job()->isSingleMorsel());
        EXPECT_EQ(scan.sizes(0), c.sizes);
        EXPECT_EQ(scan.job()->progress().total, 0u);
    }
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, AMorselStopsAtTheEndOfAGeneration) {
    StreamFixture f({bigInt});
    f.skipTo(capacity + 10000);
    ScanJob scan(f.stream, 1000);
    // The scan starts at the first readable tuple; the morsel that would
    // cross the generation's end is cut there
    Morsel morsel;
    uint64_t from = 10001;
    while (true) {
        ASSERT_EQ(scan.job()->pickStaticMorsel(0, &morsel), PickResult::Picked);
        ASSERT_EQ(morsel.from, from);
        ASSERT_LE(morsel.to - morsel.from, Job::maxMorselSize);
        from = morsel.to;
        if (morsel.to == capacity) break;
        ASSERT_LT(morsel.to, capacity);
    }
    ASSERT_EQ(scan.job()->pickStaticMorsel(0, &morsel), PickResult::Picked);
    EXPECT_EQ(morsel.from, capacity);
    EXPECT_EQ(morsel.to, capacity + 10000);
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, TimeoutZeroEndsAtOnce) {
    StreamFixture f({bigInt});
    f.skipTo(1000);
    ScanJob scan(f.stream, 0);
    Morsel morsel;
    EXPECT_EQ(scan.job()->pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, APollingPickTakesTuplesThatArriveLater) {
    StreamFixture f({bigInt});
    f.insert(TupleBuilder(f.layout).setInt(0, 1));
    // Long enough never to pass in the test; a lost wake-up fails, it does not hang
    ScanJob scan(f.stream, 60000);
    Morsel morsel;
    ASSERT_EQ(scan.job()->pickStaticMorsel(0, &morsel), PickResult::Picked);
    EXPECT_EQ(morsel.to, 1u);
    Morsel later{};
    PickResult result = PickResult::NothingLeft;
    std::thread picker([&] { result = scan.job()->pickStaticMorsel(1, &later); });
    f.insert(TupleBuilder(f.layout).setInt(0, 2));
    f.insert(TupleBuilder(f.layout).setInt(0, 3));
    picker.join();
    ASSERT_EQ(result, PickResult::Picked);
    EXPECT_EQ(later.from, 1u);
    EXPECT_GE(later.to, 2u);
    EXPECT_LE(later.to, 3u);
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, NoNewTuplesEndTheScanAfterTheTimeout) {
    StreamFixture f({bigInt});
    ScanJob scan(f.stream, 20);
    Morsel morsel;
    auto start = chrono::steady_clock::now();
    EXPECT_EQ(scan.job()->pickStaticMorsel(0, &morsel), PickResult::NothingLeft);
    // The coarse clock may end the wait up to a tick early
    EXPECT_GE(chrono::steady_clock::now() - start, chrono::milliseconds(10));
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, TimedPicksYieldWhileTheStreamHasNothingNew) {
    // A timed slice gives its worker back instead of waiting for tuples
    StreamFixture f({bigInt});
    ScanJob scan(f.stream, 60000);
    Morsel morsel{};
    WorkSlice slice = WorkSlice::timed(0, 1, true, 1000);
    EXPECT_EQ(scan.job()->pickMorsel(slice, &morsel), PickResult::Yield);
    f.insert(TupleBuilder(f.layout).setInt(0, 1));
    ASSERT_EQ(scan.job()->pickMorsel(slice, &morsel), PickResult::Picked);
    EXPECT_EQ(morsel.from, 0u);
    EXPECT_EQ(morsel.to, 1u);
    EXPECT_EQ(scan.job()->pickMorsel(slice, &morsel), PickResult::Yield);
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, StopOrCancellationEndsAWaitingPick) {
    // A static pick waits for tuples; a stop of the job (a limit that holds
    // its rows) ends the wait with nothing left, a cancellation of the
    // transaction with its error
    struct Case {
        const char* name;
        bool cancel;
        const char* outcome;
    };
    const Case cases[] = {{"stopped", false, "nothing left"}, {"canceled", true, "57014"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamFixture f({bigInt});
        ScanJob scan(f.stream, 60000);
        Transaction transaction(nullptr);
        string outcome;
        std::thread picker([&] {
            TransactionContextScope scope(&transaction);
            Morsel morsel;
            try {
                outcome = scan.job()->pickStaticMorsel(0, &morsel) == PickResult::NothingLeft ? "nothing left" : "picked";
            } catch (const RuntimeException& error) {
                outcome = error.sqlState();
            }
        });
        if (c.cancel)
            transaction.cancel();
        else
            scan.job()->stop();
        picker.join();
        EXPECT_EQ(outcome, c.outcome);
        Morsel morsel;
        WorkSlice slice = WorkSlice::timed(0, 1, true, 1000);
        if (!c.cancel) EXPECT_EQ(scan.job()->pickMorsel(slice, &morsel), PickResult::NothingLeft);
    }
}
//---------------------------------------------------------------------------
TEST(StreamScanOperator, TheStringRegionHoldsTheFileOfTheGeneration) {
    StreamFixture f;
    string value(40, 's');
    uint64_t tuple = f.insert(f.row(1, value));
    TestReader reader(f.stream);
    StateMemory<StreamScanStringRegion> memory;
    StreamScanStringRegion& region = *memory;
    StreamScanStringRegion::init(&region);
    EXPECT_EQ(region.held, nullptr);
    StreamScanStringRegion::checkLimitAndHold(&region, &reader.reader, tuple);
    EXPECT_EQ(region.held, f.stream.stringFileOf(tuple));
    const char* bytes = f.stored(nullableString, tuple).data();
    // Generations 1 and 2 start; file A is replaced, the held file keeps the strings readable
    f.skipTo(capacity);
    f.insert(f.row(2, string(40, 'b')));
    f.skipTo(2 * capacity);
    f.insert(f.row(2, string(40, 'n')));
    EXPECT_EQ(string(bytes, value.size()), value);
    StreamScanStringRegion::release(&region);
    EXPECT_EQ(region.held, nullptr);
    // Positions of generation 0 are no longer in file A's window
    for (uint64_t position : {tuple, capacity - 1}) {
        SCOPED_TRACE(position);
        expectRuntimeError([&] { StreamScanStringRegion::checkLimitAndHold(&region, &reader.reader, position); }, "22000", "Stream Buffer String Overflow!");
        EXPECT_EQ(region.held, f.stream.stringFileOf(2 * capacity));
    }
    // Generation 1's file B and generation 2's file A hold their windows
    for (uint64_t position : {capacity, 2 * capacity - 1, 2 * capacity, 3 * capacity - 1}) {
        SCOPED_TRACE(position);
        StreamScanStringRegion::checkLimitAndHold(&region, &reader.reader, position);
    }
    StreamScanStringRegion::destroy(&region);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
