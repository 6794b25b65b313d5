/*
 * Runs recursive plans that keep duplicates and checks the exact number of copies of each value.
 * Each pass steps the tuples of the pass before and adds all results, so a plan ends only when no
 * tuple of a pass satisfies the condition any more. The tests also cover deep recursion, memory
 * per pass, the names in the generated program and an iteration nested in another.
 */
#include "cts/codegen/algebra/setops/IterationUnionAllTranslator.hpp"
#include "test/cts/codegen/algebra/IterationTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iterationunionalltranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::iterationtestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// first, first + step, ... up to last, each count times
std::vector<Cell> series(int32_t first, int32_t last, int32_t step, uint32_t count = 1) {
    std::vector<Cell> cells;
    // The step must be positive, or the loop would not move towards last. The copies of a value
    // stand next to each other.
    for (int32_t value = first; value <= last; value += step)
        for (uint32_t copy = 0; copy < count; ++copy) cells.push_back(value);
    return cells;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(IterationUnionAllTranslator, EveryPassAddsItsTuplesDuplicatesIncluded) {
    struct Case {
        const char* name;
        std::vector<Cell> seed;
        // The limit is tested before the step is added, so a result may exceed it: with step 1000
        // and limit 3000, 2007 still steps to 3007.
        int32_t step, limit;
        std::vector<Cell> expected;
    };
    std::vector<Cell> manySeeds = series(0, 299, 1), manyExpected;
    // Each seed gives four values, for example 7, 1007, 2007 and 3007, so 1200 rows are expected.
    // The break keeps the first value at or above 3000 and stops there, just as the plan does.
    for (int32_t seed = 0; seed < 300; ++seed)
        for (int32_t value = seed; value < 3000 + 1000; value += 1000) {
            manyExpected.push_back(value);
            if (value >= 3000) break;
        }
    // In the duplicates case both ones step to 2 and then 3, and the seed 2 steps to 3 as well.
    // That makes two ones, three twos and three threes. The NULL seed is output, but its
    // comparison with the limit is not true, so it gets no successor.
    std::vector<Case> cases{
        {"counter", {1}, 1, 100, series(1, 100, 1)},
        {"duplicates stay", {1, 1, 2}, 1, 3, {1, 1, 2, 2, 2, 3, 3, 3}},
        {"empty seed", {}, 1, 100, {}},
        {"seed only", {5, 7}, 1, 0, {5, 7}},
        {"a NULL seed does not recurse", {nullopt, 1}, 1, 2, {nullopt, 1, 2}},
        {"many seeds in parallel", manySeeds, 1000, 3000, manyExpected},
    };
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            RunOutcome outcome = counterPlan(c.seed, c.step, c.limit, true).run(workers);
            EXPECT_EQ(outcome.sqlState, "");
            EXPECT_EQ(outcome.rows, columnRows(c.expected));
        }
}
//---------------------------------------------------------------------------
TEST(IterationUnionAllTranslator, DeepRecursionRunsEveryPass) {
    RunOutcome outcome = counterPlan({0}, 1, 10000, true).run(8);
    EXPECT_EQ(outcome.sqlState, "");
    // One seed and 10000 steps give 10001 rows, so a pass skipped or run twice would change the
    // result.
    EXPECT_EQ(outcome.rows, columnRows(series(0, 10000, 1)));
}
//---------------------------------------------------------------------------
TEST(IterationUnionAllTranslator, APassOfOneRowAddsTheRowsBytesNotAChunk) {
    // A chunk per pass would take 1 KiB each
    expectPassesOfOneRowKeepTheirBytes(true, 64);
}
//---------------------------------------------------------------------------
TEST(IterationUnionAllTranslator, ThePassesRepeatInOnePlan) {
    std::string program;
    RunOutcome outcome = counterPlan({1}, 1, 3, true).run(1, &program);
    EXPECT_EQ(outcome.rows, columnRows({1, 2, 3}));
    // An empty list means that the program text contains every one of these names.
    EXPECT_EQ(missingNames(program, {"repeat", "repeatDone", "checkForCancellation", "initIncrementScan", "advanceIncrement", "mergePacked"}), std::vector<std::string>());
}
//---------------------------------------------------------------------------
TEST(IterationUnionAllTranslator, ANestedIterationStartsAfreshInEveryOuterPass) {
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RunOutcome outcome = nestedPlan(true).run(workers);
        EXPECT_EQ(outcome.sqlState, "");
        // The nested plan yields each value once even though duplicates are kept, so a repeated
        // inner tuple would be visible here.
        EXPECT_EQ(outcome.rows, columnRows({0, 1, 11, 2, 12, 3, 13, 4, 14}));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
