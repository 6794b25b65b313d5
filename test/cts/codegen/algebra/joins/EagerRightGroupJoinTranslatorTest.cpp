/*
 * Runs group joins with the EagerRight method through the shared plan support and checks their
 * outcomes in three ways. A sweep over inputs, shapes and worker counts compares with computed
 * reference rows, a second test pins NULL key handling to rows written by hand, and a third looks
 * for names in the program text. The tests share no state, as each run builds its outcome from the
 * tables passed in.
 */
#include "cts/codegen/algebra/joins/EagerRightGroupJoinTranslator.hpp"
#include "test/cts/codegen/algebra/GroupJoinPlanSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace eagerrightgroupjointranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::groupjoinplansupport;
//---------------------------------------------------------------------------
TEST(EagerRightGroupJoinTranslator, GivesTheRowsOfAJoinFollowedByAGrouping) {
    // Every left tuple, duplicates included, gets the whole right group of its key
    for (const InputCase& input : inputCases())
        for (const GroupJoinShape& shape : shapesOf(GroupJoinMethod::EagerRight))
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(input.name + ", " + shapeName(shape) + ", workers " + std::to_string(workers));
                RunOutcome outcome = runGroupJoin(shape, input.left, input.right, workers);
                EXPECT_EQ(outcome.sqlState, "") << outcome.message;
                // Vector equality also compares order, so both sides must list their rows in the
                // same sequence.
                EXPECT_EQ(outcome.rows, referenceRows(shape, input.left, input.right));
            }
}
//---------------------------------------------------------------------------
TEST(EagerRightGroupJoinTranslator, ANullKeyMatchesOnlyWhenThePairCameFromIs) {
    // The two NULL-keyed right rows add up to 30, which tells a matched NULL group from an
    // unmatched one.
    std::vector<InputRow> left{{std::nullopt, 1}, {2, 5}}, right{{std::nullopt, 10}, {std::nullopt, 20}, {2, 7}};
    struct Case {
        const char* name;
        bool nullsEqual;
        std::vector<Row> expected;
    };
    // With "=", left row (NULL, 1) finds no partner: count 0 and a NULL sum. With "is" it meets 10
    // and 20: count 2, sum 30.
    std::vector<Case> cases{
        {"=", false, {{std::nullopt, std::nullopt, 0, std::nullopt, 0, 1, 1}, {2, 2, 1, 7, 1, 5, 5}}},
        {"is", true, {{std::nullopt, std::nullopt, 2, 30, 2, 2, 1}, {2, 2, 1, 7, 1, 5, 5}}},
    };
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            // Outer behavior keeps the NULL-keyed left row under "=", so both cases give two rows.
            RunOutcome outcome = runGroupJoin({GroupJoinMethod::EagerRight, GroupJoinBehavior::Outer, c.nullsEqual, true, false}, left, right, workers);
            EXPECT_EQ(outcome.sqlState, "") << outcome.message;
            EXPECT_EQ(outcome.rows, c.expected);
        }
}
//---------------------------------------------------------------------------
TEST(EagerRightGroupJoinTranslator, AggregatesTheRightSideInItsOwnPipeline) {
    std::string program;
    RunOutcome outcome = runGroupJoin({GroupJoinMethod::EagerRight, GroupJoinBehavior::Inner, false, false, false}, {{1, 1}}, {{1, 2}}, 1, &program);
    EXPECT_EQ(outcome.rows, (std::vector<Row>{{1, 1, 1, 2, 1}}));
    // This is a plain substring search, so renaming one of these in the generated program fails
    // the test.
    for (const char* name : {"setupAggregateJob", "exchangeTables", "addEntry"}) EXPECT_NE(program.find(name), std::string::npos) << name;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
