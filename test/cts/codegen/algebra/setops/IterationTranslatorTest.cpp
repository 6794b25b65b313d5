/*
 * Runs recursive plans that keep only distinct tuples and checks the complete result, mostly with
 * one and with eight workers. A plan starts from seed rows, and each pass applies a step to the
 * tuples that the pass before added. It ends when a pass adds nothing new, either because a
 * condition stops the step or because all its results are already known. Most tests build
 * single-column plans through shared helpers; two assemble an IterationPlan by hand, where the
 * scan must come first because it supplies the IUs for the step.
 */
#include "cts/codegen/algebra/setops/IterationTranslator.hpp"
#include "test/cts/codegen/algebra/IterationTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iterationtranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::iterationtestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// first .. last
std::vector<Cell> range(int32_t first, int32_t last) {
    std::vector<Cell> cells;
    // Both ends are included, and a last below first gives no cells. The last value must stay
    // below the int32_t maximum, or the increment would overflow.
    for (int32_t value = first; value <= last; ++value) cells.push_back(value);
    return cells;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, EachDistinctTupleOccursOnce) {
    struct Case {
        const char* name;
        std::vector<Cell> seed;
        // A value steps on only while it is below the limit. Seeds at or above it stay in the
        // result but have no successor, as with 5 and 7 under limit 0.
        int32_t limit;
        std::vector<Cell> expected;
    };
    // In the repeated seed case, 1 steps to 2, which is already a seed, and 2 steps to 3, where
    // the limit ends the chain. A NULL is kept once but never steps, since its comparison with the
    // limit is not true. In the last case the chain from 0 runs into 10, which is already stored.
    std::vector<Case> cases{
        {"counter", {1}, 100, range(1, 100)},
        {"a repeated seed counts once", {1, 1, 2, 1}, 3, {1, 2, 3}},
        {"empty seed", {}, 100, {}},
        {"seed only", {5, 7, 5}, 0, {5, 7}},
        {"NULL equals NULL", {nullopt, 1, nullopt}, 2, {nullopt, 1, 2}},
        {"chains that meet", {0, 10, 20}, 25, range(0, 25)},
    };
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            RunOutcome outcome = counterPlan(c.seed, 1, c.limit, false).run(workers);
            EXPECT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, columnRows(c.expected));
        }
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, ACycleEndsWhenAPassFindsNothingNew) {
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        // (n + 1) % 4 without a condition: 0, 1, 2, 3 and back to 0
        auto next = [](IU* iu) -> std::unique_ptr<Expression> { return std::make_unique<BinaryExpression>(operation::Rem, plus(iu, 1), integerConstant(4)); };
        // The null condition lets every tuple step, so only duplicate elimination can end this
        // plan: the fourth pass turns 3 into 0, which is known.
        RunOutcome outcome = singleColumnPlan({0}, next, nullptr, false).run(workers);
        EXPECT_EQ(outcome.sqlState, "");
        EXPECT_EQ(outcome.rows, columnRows(range(0, 3)));
    }
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, TuplesThatDifferInOneColumnAreDistinct) {
    // Columns (n, k): n cycles through 0, 1, 2 while k counts the passes up to 6
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        IterationPlan plan(2, {{0, 0}}, false);
        std::vector<IU*> ius;
        // The scan fills ius, which the step values and the condition below refer to, so it has to
        // be created before them.
        auto scan = plan.scan({0, 1}, ius);
        std::vector<std::unique_ptr<Expression>> values;
        values.push_back(std::make_unique<BinaryExpression>(operation::Rem, plus(ius[0], 1), integerConstant(3)));
        values.push_back(plus(ius[1], 1));
        // The last step starts at k = 5 and yields k = 6. With n = k % 3 this gives seven tuples,
        // and n = 0 occurs with k = 0, 3 and 6.
        plan.step(std::move(scan), below(ius[1], 6), std::move(values));
        RunOutcome outcome = plan.run(workers);
        EXPECT_EQ(outcome.sqlState, "");
        EXPECT_EQ(outcome.rows, (std::vector<Row>{{0, 0}, {0, 3}, {0, 6}, {1, 1}, {1, 4}, {2, 2}, {2, 5}}));
    }
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, ATupleFoundByManyWorkersIsStoredOnce) {
    // 300 seeds in parallel morsels all step to 1000, which steps nowhere
    auto constant = [](IU*) { return integerConstant(1000); };
    auto belowLimit = [](IU* iu) { return below(iu, 1000); };
    std::vector<Cell> expected = range(0, 299);
    // All 300 seeds produce this value in the same pass, yet it is expected once, for 301 rows in
    // total.
    expected.push_back(1000);
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RunOutcome outcome = singleColumnPlan(range(0, 299), constant, belowLimit, false).run(workers);
        EXPECT_EQ(outcome.sqlState, "");
        EXPECT_EQ(outcome.rows, columnRows(expected));
    }
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, WithoutColumnsAllTuplesAreEqual) {
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        // Three seed rows without any cell are equal to each other, so they collapse to one tuple.
        IterationPlan plan(0, {{}, {}, {}}, false);
        std::vector<IU*> ius;
        // The step has no condition and yields the empty tuple again, which must be recognised as
        // known for the plan to end.
        plan.step(plan.scan({}, ius), nullptr, {});
        RunOutcome outcome = plan.run(workers);
        EXPECT_EQ(outcome.sqlState, "");
        // The vector holds one Row without cells, not a row with the value 1.
        EXPECT_EQ(outcome.rows, std::vector<Row>(1)) << "one tuple, and no pass finds another";
    }
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, DeepRecursionRunsEveryPass) {
    RunOutcome outcome = counterPlan({0}, 1, 10000, false).run(8);
    EXPECT_EQ(outcome.sqlState, "");
    EXPECT_EQ(outcome.rows, columnRows(range(0, 10000)));
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, APassOfOneRowAddsTheRowsBytesNotBlocks) {
    // A block of 1600 entries per pass would take 50 KB each
    expectPassesOfOneRowKeepTheirBytes(false, 256);
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, DuplicatesGoInTwoStages) {
    std::string program;
    RunOutcome outcome = counterPlan({1}, 1, 3, false).run(1, &program);
    EXPECT_EQ(outcome.rows, columnRows({1, 2, 3}));
    // Collects the listed names that the program text lacks; an empty list means all of them
    // occur.
    EXPECT_EQ(missingNames(program, {"eliminateDuplicates", "repeat", "repeatDone", "addEntry", "exchangeTablesPacked", "hasInserted", "setupScanInsertedJob"}), std::vector<std::string>());
}
//---------------------------------------------------------------------------
TEST(IterationTranslator, ANestedIterationStartsAfreshInEveryOuterPass) {
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RunOutcome outcome = nestedPlan(false).run(workers);
        EXPECT_EQ(outcome.sqlState, "");
        // Nine values are expected once each: 0 to 4, and 1 to 4 with ten added.
        EXPECT_EQ(outcome.rows, columnRows({0, 1, 11, 2, 12, 3, 13, 4, 14}));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
