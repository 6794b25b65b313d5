#include "cts/optimizer/CardinalityOracle.hpp"
#include "QueryGraphTestSupport.hpp"
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace cardinalityoracletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A time-out short enough for the tests
constexpr chrono::milliseconds shortTimeout(20);
//---------------------------------------------------------------------------
/// An executor that runs until the interrupt flag is raised (at most a few
/// seconds), then fails as a canceled query would, or with another error
class RunUntilInterrupted : public SubplanExecutor {
    /// The flag
    atomic<uint8_t>& flag;
    /// Fail with an error that is no RuntimeException?
    bool foreignError;

    public:
    /// Did the flag come up?
    bool interrupted = false;

    RunUntilInterrupted(atomic<uint8_t>& flag, bool foreignError = false) : flag(flag), foreignError(foreignError) {}
    uint64_t execute(OperatorPtr /*plan*/) override {
        auto deadline = chrono::steady_clock::now() + chrono::seconds(5);
        while (!flag.load() && chrono::steady_clock::now() < deadline) this_thread::yield();
        interrupted = flag.load();
        if (!interrupted) return 1;
        if (foreignError) throw logic_error("not a runtime exception");
        throw RuntimeException(sqlstate::QueryCanceled, "canceled");
    }
};
//---------------------------------------------------------------------------
/// A plan to count
OperatorPtr somePlan() {
    return OperatorPtr(new TestScan(1, 1));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, CountsRowsAndTracesTheRun) {
    struct Case {
        int64_t result;
        const char* trace;
    };
    const Case cases[] = {
        {5, "executing...\n5 tuples\n"},
        {0, "executing...\n0 tuples\n"},
        {-1, "executing...\n"},
    };
    QueryGraphSettingScope trace("tracecardinalityoracle", "1");
    for (auto& c : cases) {
        atomic<uint8_t> flag{0};
        ScriptedExecutor executor;
        executor.results = {c.result};
        CardinalityOracle oracle(executor, &flag);
        testing::internal::CaptureStderr();
        int64_t count = oracle.count(somePlan());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace) << c.result;
        EXPECT_EQ(count, c.result);
        EXPECT_EQ(flag.load(), 0);
    }
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, TimeoutCancelsTheRunAndClearsTheFlag) {
    QueryGraphSettingScope trace("tracecardinalityoracle", "1");
    atomic<uint8_t> flag{0};
    RunUntilInterrupted executor(flag);
    CardinalityOracle oracle(executor, &flag, shortTimeout);
    testing::internal::CaptureStderr();
    EXPECT_EQ(oracle.count(somePlan()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "executing...\ntimeout\n");
    EXPECT_TRUE(executor.interrupted);
    EXPECT_EQ(flag.load(), 0);
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, PendingCancellationStays) {
    // A cancellation requested before the run is not consumed, whether the run fails or not
    for (bool fails : {false, true}) {
        atomic<uint8_t> flag{1};
        ScriptedExecutor executor;
        executor.results = {fails ? -1 : 3};
        CardinalityOracle oracle(executor, &flag, shortTimeout);
        EXPECT_EQ(oracle.count(somePlan()), fails ? -1 : 3);
        EXPECT_EQ(flag.load(), 1) << fails;
    }
    // Nor when the watchdog times out while it is pending
    atomic<uint8_t> flag{1};
    RunUntilInterrupted executor(flag);
    CardinalityOracle oracle(executor, &flag, shortTimeout);
    EXPECT_EQ(oracle.count(somePlan()), -1);
    EXPECT_EQ(flag.load(), 1);
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, OtherErrorsPassAfterTheWatchdogIsJoined) {
    atomic<uint8_t> flag{0};
    RunUntilInterrupted executor(flag, true);
    CardinalityOracle oracle(executor, &flag, shortTimeout);
    EXPECT_THROW(oracle.count(somePlan()), logic_error);
    EXPECT_TRUE(executor.interrupted);
    EXPECT_EQ(flag.load(), 0);
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, DefaultExecutorRefusesAndCountsAsFailure) {
    Database database;
    Transaction transaction{&database};
    TransactionContextScope scope{&transaction};
    OptimizerOptions options;
    // Without the executor that code generation registers at start-up
    SubplanExecutor* registered = registerSubplanExecutor(nullptr);
    EXPECT_EQ(CardinalityOracle(options).count(somePlan()), -1);
    registerSubplanExecutor(registered);
    EXPECT_EQ(transaction.canceled.load(), 0);
    // The options' executor runs in the current transaction
    ScriptedExecutor executor;
    executor.results = {42};
    options.subplanExecutor = &executor;
    EXPECT_EQ(CardinalityOracle(options).count(somePlan()), 42);
    EXPECT_EQ(executor.runs, 1u);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A two-relation graph with a store, in a transaction, and a join entry over both
struct CallbackFixture : ExactCountScope {
    GraphRelations relations{{100, 200}};
    QueryGraphBuilder builder{options};
    QueryGraph<BitSet64> graph;
    JoinOrderInput<BitSet64> input{&store};
    TestJoinTrees plans;
    JoinTree* entry = nullptr;

    CallbackFixture() {
        relations.registerWith(builder);
        builder.addJoinEdge(nodes({0}), nodes({1}), JoinType::Inner, equal(relations.x(0), relations.x(1)), nullptr, 100, 200, {});
        graph.build(builder, input);
        entry = plans.addJoin(plans.addRelation(0, 100), plans.addRelation(1, 200), 123);
    }
    /// Runs the callback on the entry under the key of both relations
    bool call() { return PlanCardinalityCallback<BitSet64>{graph, store}(*entry, 3); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, CallbackTakesStoredCountsAndComputesMissingOnes) {
    struct Case {
        const char* name;
        int64_t stored;
        double requested;
        bool compute;
        int64_t executed;
        bool result;
        double cardinality;
        unsigned runs;
    };
    constexpr double failure = 10000000000.0;
    const Case cases[] = {
        {"stored count", 7, 123, true, 9, true, 7, 0},
        {"count requested, may compute", 7, JoinTree::exactCountRequested, true, 9, true, 9, 1},
        {"count requested, may not compute", 7, JoinTree::exactCountRequested, false, 9, true, 7, 0},
        {"missing, may not compute", -1, 123, false, 9, true, 123, 0},
        {"missing, no rows", -1, 123, true, 0, true, 0, 1},
        {"missing, the run fails", -1, 123, true, -1, false, failure, 1},
    };
    for (auto& c : cases) {
        CallbackFixture f;
        if (c.stored >= 0) f.store.counts[3] = static_cast<uint64_t>(c.stored);
        f.store.compute = c.compute;
        f.executor.results = {c.executed};
        f.entry->cardinality = c.requested;
        EXPECT_EQ(f.call(), c.result) << c.name;
        EXPECT_EQ(f.entry->cardinality, c.cardinality) << c.name;
        EXPECT_EQ(f.executor.runs, c.runs) << c.name;
        if (c.runs) {
            EXPECT_EQ(f.store.counts.at(3), static_cast<uint64_t>(c.cardinality)) << c.name;
        }
        EXPECT_EQ(f.transaction.canceled.load(), 0) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, CallbackTracesMissingEntriesOnly) {
    QueryGraphSettingScope trace("tracecardinalityoracle", "1");
    CallbackFixture f;
    f.store.compute = true;
    f.executor.results = {9};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(f.call());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "missing entry 3\nexecuting...\n9 tuples\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(f.call());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(f.executor.runs, 1u);
}
//---------------------------------------------------------------------------
TEST(CardinalityOracle, WideGraphsKeyEverySetApart) {
    // Graphs of more than 64 relations do not meet under one key, whatever key enumeration passes
    auto keysOf = [](auto graphTag) {
        using NodeSet = decltype(graphTag);
        CallbackFixture f;
        QueryGraph<NodeSet> graph;
        graph.width = 3;
        graph.options = &f.options;
        MapCardinalityStore store;
        store.counts[0] = 5;
        vector<uint64_t> keys;
        for (auto [a, b] : {pair{0u, 1u}, pair{0u, 2u}, pair{1u, 2u}, pair{0u, 1u}}) {
            JoinTree* entry = f.plans.addJoin(f.plans.addRelation(a, 1), f.plans.addRelation(b, 1), 1);
            EXPECT_TRUE((PlanCardinalityCallback<NodeSet>{graph, store}(*entry, 0)));
            EXPECT_EQ(entry->cardinality, 1);
            keys.push_back(store.lookups.back());
        }
        return keys;
    };
    for (auto keys : {keysOf(BitSet128()), keysOf(DynamicBitSet()), keysOf(IndexSet())}) {
        ASSERT_EQ(keys.size(), 4u);
        EXPECT_NE(keys[0], keys[1]);
        EXPECT_NE(keys[0], keys[2]);
        EXPECT_NE(keys[1], keys[2]);
        EXPECT_EQ(keys[0], keys[3]);
        for (uint64_t key : keys) EXPECT_NE(key, 0u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
