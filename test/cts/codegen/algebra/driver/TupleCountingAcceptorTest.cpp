/*
 * Runs query plans through the compiled subplan executor and checks the row counts it returns, the
 * errors it raises and the transaction state it leaves. The fixture fills a table of 300 rows and
 * turns SQL text into an operator plan by analysis alone. The tests hand such a plan to the
 * executor directly or to a cardinality oracle built over it, both inside a transaction context
 * scope. The last test instead runs a whole query with a recording store attached to the optimizer
 * options, and reads the counts back from the store.
 */
#include "cts/codegen/algebra/driver/TupleCountingAcceptor.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/optimizer/CardinalityOracle.hpp"
#include "cts/optimizer/ExactCardinalityStore.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/QueryRunnerTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tuplecountingacceptortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A table "t" of the numbers 0 to 299 in the current transaction
class TupleCountingTest : public RunnerTest {
    protected:
    // All 300 rows go in with one INSERT. Row 0 converts to false, so it alone gets no leading
    // comma: "(0), (1), (2)" and so on.
    void SetUp() override {
        RunnerTest::SetUp();
        createTable("t", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
        std::string values = "INSERT INTO t VALUES ";
        for (int row = 0; row < 300; ++row) values += (row ? ", (" : "(") + std::to_string(row) + ")";
        runner.query(values);
    }
    /// The plan of a query, taken from its analysis
    OperatorPtr planOf(const char* text) {
        // The plan is released from the statement because the statement dies with the local
        // analysis result at the return. The cast to a reference throws std::bad_cast if the text
        // is not a query.
        AnalyzedStatement analyzed = runner.analyze(text);
        return dynamic_cast<QueryStatement&>(*analyzed.statement).releasePlan();
    }
};
//---------------------------------------------------------------------------
/// A store that records every count and asks for each missing one
class RecordingStore final : public ExactCardinalityStore {
    public:
    /// The recorded counts
    std::map<uint64_t, uint64_t> counts;

    void prepare() override {}
    // A key without a recorded count gives -1, which a real count cannot collide with because
    // counts are unsigned.
    int64_t lookup(uint64_t key) override {
        auto found = counts.find(key);
        return found == counts.end() ? -1 : static_cast<int64_t>(found->second);
    }
    bool shouldCompute() override { return true; }
    // A second count for the same key replaces the first.
    void store(uint64_t key, uint64_t count) override { counts[key] = count; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TupleCountingTest, TheExecutorCountsTheRowsOfAPlan) {
    struct Case {
        const char* query;
        uint64_t rows;
    };
    // The counts follow from the values 0 to 299. Multiples of 3 run from 0 to 297, which makes
    // 100. In the join, y.a from 0 to 298 finds its partner x.a from 1 to 299, while y.a = 299
    // would need 300, so 299 pairs remain.
    const Case cases[] = {
        {"SELECT a FROM t", 300},
        {"SELECT a FROM t WHERE a % 3 = 0", 100},
        {"SELECT a FROM t WHERE a < 0", 0},
        {"SELECT a % 7 FROM t GROUP BY a % 7", 7},
        {"SELECT x.a FROM t AS x JOIN t AS y ON x.a = y.a + 1", 299},
    };
    for (const Case& c : cases) {
        // The plan is built anew for each case, since execute takes ownership of it.
        OperatorPtr plan = planOf(c.query);
        TransactionContextScope scope(&transaction);
        EXPECT_EQ(compiledSubplanExecutor().execute(std::move(plan)), c.rows) << c.query;
        // The run leaves the transaction to the statement that asked for it
        EXPECT_EQ(transaction.getState(), TransactionState::Implicit) << c.query;
    }
}
//---------------------------------------------------------------------------
TEST_F(TupleCountingTest, RunErrorsReachTheCallerAndTheOracleRecordsAFailure) {
    // Only the row with a = 7 makes the divisor zero, so the error arises while the plan runs and
    // not while it is analysed.
    OperatorPtr plan = planOf("SELECT 10 / (a - 7) FROM t");
    TransactionContextScope scope(&transaction);
    try {
        compiledSubplanExecutor().execute(std::move(plan));
        FAIL() << "divided by zero";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "22012");
    }
    // Neither aborted nor left canceled: the statement being optimised goes on
    EXPECT_NE(transaction.getState(), TransactionState::Aborted);
    EXPECT_EQ(transaction.canceled.load(), 0);
    CardinalityOracle oracle(compiledSubplanExecutor(), nullptr);
    // The oracle turns the error that the executor throws into a count of -1, so its caller sees
    // no exception.
    EXPECT_EQ(oracle.count(planOf("SELECT 10 / (a - 7) FROM t")), -1);
    // The same oracle still counts after a failure: 290 to 299 are 10 rows.
    EXPECT_EQ(oracle.count(planOf("SELECT a FROM t WHERE a >= 290")), 10);
}
//---------------------------------------------------------------------------
TEST_F(TupleCountingTest, TheStartUpRegistrationInstallsTheExecutorAsTheOraclesDefault) {
    // The registered executor is state shared beyond this test, so the previous one is kept and
    // put back at the end. The checks between are EXPECTs, which do not return early, so a failed
    // one still lets the restore run.
    SubplanExecutor* saved = registerSubplanExecutor(nullptr);
    EXPECT_NE(&defaultSubplanExecutor(), &compiledSubplanExecutor());
    TupleCountingAcceptor acceptor;
    EXPECT_NE(&defaultSubplanExecutor(), &compiledSubplanExecutor()) << "an acceptor installs nothing";
    installQueryCompilation();
    EXPECT_EQ(&defaultSubplanExecutor(), &compiledSubplanExecutor());
    registerSubplanExecutor(saved);
}
//---------------------------------------------------------------------------
TEST_F(TupleCountingTest, JoinOrderingWithAStoreRecordsExactCounts) {
    RecordingStore store;
    // The options hold a plain pointer to a local store, so it must be cleared before the store
    // goes out of scope.
    runner.optimizerOptions.cardinalityProvider = &store;
    std::vector<std::vector<std::string>> result;
    result = rows("SELECT count(*) FROM t AS x, t AS y, t AS z WHERE x.a = y.a AND y.a = z.a AND x.a < 10 AND z.a % 2 = 0");
    runner.optimizerOptions.cardinalityProvider = nullptr;
    // Joined on equal values, the filters leave 0, 2, 4, 6 and 8, hence 5 rows.
    EXPECT_EQ(result, (std::vector<std::vector<std::string>>{{"5"}}));
    // The relations' counts and that of the whole join are among the recorded ones
    std::vector<uint64_t> counts;
    for (auto& [key, count] : store.counts) counts.push_back(count);
    // 10 is x below its filter, 150 the even values of z, 300 the unfiltered y and 5 the whole
    // join. Other counts may be recorded too, so each is searched for and the list is not compared
    // as a whole.
    for (uint64_t expected : {10u, 150u, 300u, 5u}) EXPECT_NE(std::find(counts.begin(), counts.end(), expected), counts.end()) << expected;
    EXPECT_EQ(std::find(counts.begin(), counts.end(), CardinalityOracle::failureCount), counts.end());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
