/*
 * Checks that the guard over a single-row input passes one tuple and raises SQLSTATE 21000 when a
 * second arrives. Plans come from two sources: constant rows put together by hand under an
 * AssertSingle, and guards cut out of analysed scalar subqueries. Either way the plan runs and its
 * collected rows and SQLSTATE are compared. Every test repeats with one worker and with eight,
 * since with several workers the two tuples can reach the guard on different threads.
 */
#include "cts/codegen/algebra/expressions/AssertSingleTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/AssertSingle.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace assertsingletranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The rows 0..count-1 of one column, those equal to one of the kept values
/// (all when none is given) under an assert single
OperatorPtr assertedRows(int32_t count, const std::vector<int32_t>& kept, std::vector<IU*>& ius) {
    // The call that makes the constant column also fills ius. Its first entry is the column the
    // filter below refers to, and callers use the same list to name the output.
    std::vector<Cell> cells;
    for (int32_t value = 0; value < count; ++value) cells.push_back(value);
    OperatorPtr input(makeConstantColumn(cells, ius).release());
    if (!kept.empty()) {
        std::vector<ExpressionPtr> tests;
        // Each kept value becomes one equality test on the column, so {3, 496} gives two
        // comparisons joined by Or. A value outside the rows, such as -1, gives a filter that lets
        // nothing through.
        for (int32_t value : kept) tests.emplace_back(ExpressionParent(), std::make_unique<ComparisonExpression>(reference(ius[0]), integerConstant(value), ComparisonMode::Equal));
        // A lone comparison is used as the condition itself, and only two or more are wrapped in
        // an n-ary Or.
        std::unique_ptr<Expression> condition = (tests.size() == 1) ? std::unique_ptr<Expression>(tests[0].release()) : std::make_unique<NaryExpression>(operation::Or, std::move(tests));
        input = OperatorPtr(new Select(std::move(input), std::move(condition)));
    }
    return OperatorPtr(new AssertSingle(std::move(input)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(AssertSingleTranslator, PassesAtMostOneTupleAndFailsOnTheSecond) {
    // Above 100 rows the inline table runs in parallel morsels
    struct Case {
        const char* name;
        int32_t count;
        std::vector<int32_t> kept;
        std::vector<Row> rows;
        const char* sqlState;
    };
    // The inputs cover zero, one and several tuples at the guard, each from a small and a large
    // table. The values 3 and 496 lie near opposite ends of 500 rows, so with eight workers they
    // may be met by different threads, and the guard must still notice the second.
    const Case cases[] = {
        {"no row", 0, {}, {}, ""},
        {"no row passes the filter", 500, {-1}, {}, ""},
        {"one row", 1, {}, {{0}}, ""},
        {"one row passes the filter", 500, {250}, {{250}}, ""},
        {"two rows", 2, {}, {}, "21000"},
        {"two rows far apart", 500, {3, 496}, {}, "21000"},
        {"every row", 500, {}, {}, "21000"},
    };
    for (auto& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            std::vector<IU*> ius;
            // Running consumes the plan, so each combination of case and worker count builds its
            // own.
            OperatorPtr root = assertedRows(c.count, c.kept, ius);
            RunOutcome outcome = runCollected(std::move(root), ius, workers);
            EXPECT_EQ(outcome.sqlState, c.sqlState);
            // The tuple that raises the error is not passed on
            if (*c.sqlState) {
                // One row may already have been collected before the second tuple raised the
                // error, so both zero and one are accepted.
                EXPECT_LE(outcome.rows.size(), 1u);
            } else {
                EXPECT_EQ(outcome.rows, c.rows);
            }
        }
}
//---------------------------------------------------------------------------
TEST(AssertSingleTranslator, TheFlagStartsClearedInEveryRun) {
    for (uint32_t workers : {1u, 8u}) {
        std::vector<IU*> ius;
        // The filter keeps just the row 7, so every run on its own is valid. Were the flag still
        // set from run 1, the single tuple of run 2 would look like a second one and raise an
        // error.
        OperatorPtr root = assertedRows(500, {7}, ius);
        std::vector<QueryOutputColumn> output;
        output.emplace_back("c", std::make_unique<IURefExpression>(ius[0]), Collation{});
        QueryStatement statement(std::move(root), std::move(output), 0, true);
        CollectingAcceptor acceptor;
        // The plan is compiled once, outside the loop, so all three runs share the same generated
        // code.
        compilePlan(acceptor, statement, false, nullptr, CompilationMode::Interpreted);
        for (size_t run = 1; run <= 3; ++run) {
            EXPECT_FALSE(pipelinetestsupport::runPlan(*statement.plan, workers).has_value()) << "run " << run << ", workers " << workers;
            // The acceptor is not emptied between runs, so its rows add up: 1, then 2, then 3.
            EXPECT_EQ(acceptor.rows.rows.size(), run) << "workers " << workers;
        }
    }
}
//---------------------------------------------------------------------------
/// Scalar subqueries analysed from SQL: the analysis joins the guarded
/// subquery to the outer query, and the join waits for its translator, so
/// the guarded subquery runs here alone, without the outer query's NULL for
/// an empty result
class AssertSingleTranslatorSql : public semanatest::SemanaQueryTest {
    protected:
    /// The rows of the scalar subquery of "SELECT (<subquery>)" below its guard
    RunOutcome runGuardedSubquery(const std::string& subquery, uint32_t workers) {
        std::unique_ptr<QueryStatement> statement = analyzeQuery(("SELECT (" + subquery + ")").c_str());
        Operator* guard = statement->planRoot.get();
        // Walks down from the root to a guard. At each operator an input that is itself a guard is
        // preferred, otherwise the first input is followed. A leaf leaves next null, which ends
        // the walk without a guard.
        while (guard && guard->getKind() != OperatorKind::AssertSingle) {
            Operator* next = nullptr;
            for (unsigned index = 0; guard->getInputSlot(index); ++index)
                if (Operator* input = guard->getInput(index); input && (input->getKind() == OperatorKind::AssertSingle || !next)) next = input;
            guard = next;
        }
        // The text takes the place of an SQLSTATE, so a missing guard shows up as a readable
        // mismatch in the caller's comparison.
        if (!guard) return {{}, "no guard"};
        // The columns to collect are those the first output expression reads. As the guard runs
        // alone, they must be produced below it.
        IUSet columns;
        statement->output[0].expression->collectIUs(columns);
        std::vector<IU*> ius;
        for (IU* iu : columns) ius.push_back(iu);
        // Releasing the slot takes the guard away from its parent, so that the run can own it
        // without a second owner. The parent is dereferenced unchecked, so the guard must not be
        // the root of the plan. The rest of the statement stays alive until the run is over.
        OperatorPtr& slot = *guard->getParent()->findInputSlot(guard);
        OperatorPtr detached(slot.release());
        return runCollected(std::move(detached), ius, workers);
    }
};
//---------------------------------------------------------------------------
TEST_F(AssertSingleTranslatorSql, GuardOfAnAnalysedScalarSubquery) {
    // The values 0 to 299 make an input large enough for parallel morsels.
    std::string many = "VALUES (0)";
    for (int value = 1; value < 300; ++value) many += ", (" + std::to_string(value) + ")";
    struct Case {
        std::string subquery;
        std::vector<Row> rows;
        const char* sqlState;
    };
    // With the long list, x = 123 leaves one row, while x > 297 leaves 298 and 299 and so must
    // fail.
    const Case cases[] = {
        {"SELECT x FROM (VALUES (1), (2)) v(x) WHERE x > 5", {}, ""},
        {"SELECT x FROM (VALUES (1), (2)) v(x) WHERE x > 1", {{2}}, ""},
        {"SELECT x FROM (VALUES (1), (2)) v(x)", {}, "21000"},
        {"SELECT x FROM (" + many + ") v(x) WHERE x = 123", {{123}}, ""},
        {"SELECT x FROM (" + many + ") v(x) WHERE x > 297", {}, "21000"},
    };
    for (auto& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(c.subquery + ", workers " + std::to_string(workers));
            RunOutcome outcome = runGuardedSubquery(c.subquery, workers);
            EXPECT_EQ(outcome.sqlState, c.sqlState);
            // After an error the rows are not compared, because a first tuple may or may not have
            // been collected.
            if (!*c.sqlState) EXPECT_EQ(outcome.rows, c.rows);
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
