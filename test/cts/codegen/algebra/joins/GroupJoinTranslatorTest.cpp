#include "cts/codegen/algebra/joins/GroupJoinTranslator.hpp"
#include "test/cts/codegen/algebra/GroupJoinPlanSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace groupjointranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::groupjoinplansupport;
//---------------------------------------------------------------------------
TEST(GroupJoinTranslator, GivesTheRowsOfAJoinFollowedByAGrouping) {
    // Duplicate left keys: a right tuple is aggregated into every entry with its key
    for (GroupJoinMethod method : {GroupJoinMethod::Hybrid, GroupJoinMethod::Auto})
        for (const InputCase& input : inputCases())
            for (const GroupJoinShape& shape : shapesOf(method)) {
                // DISTINCT tuples fold into one entry per key: only for unique left keys
                if (shape.distinctRight && !hasUniqueKeys(input.left)) continue;
                for (uint32_t workers : {1u, 8u}) {
                    SCOPED_TRACE(input.name + ", " + shapeName(shape) + ", method " + std::to_string(static_cast<int>(method)) + ", workers " + std::to_string(workers));
                    RunOutcome outcome = runGroupJoin(shape, input.left, input.right, workers);
                    EXPECT_EQ(outcome.sqlState, "") << outcome.message;
                    EXPECT_EQ(outcome.rows, referenceRows(shape, input.left, input.right));
                }
            }
}
//---------------------------------------------------------------------------
TEST(GroupJoinTranslator, AnOuterGroupJoinKeepsLeftRowsWithANullKey) {
    // With "=" keys the NULL-key rows match nothing but are output all the same
    std::vector<InputRow> left{{std::nullopt, 1}, {std::nullopt, 2}, {3, 4}}, right{{std::nullopt, 10}, {3, 7}, {3, 8}};
    std::vector<Row> expected{{std::nullopt, std::nullopt, 0, std::nullopt, 0, 1, 1}, {std::nullopt, std::nullopt, 0, std::nullopt, 0, 2, 2}, {3, 3, 2, 15, 2, 8, 4}};
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RunOutcome outcome = runGroupJoin({GroupJoinMethod::Hybrid, GroupJoinBehavior::Outer, false, true, false}, left, right, workers);
        EXPECT_EQ(outcome.sqlState, "") << outcome.message;
        EXPECT_EQ(outcome.rows, expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupJoinTranslator, DuplicateLeftKeysEachGetEveryMatchingRightTuple) {
    std::vector<InputRow> left{{1, 1}, {1, 2}, {1, 3}}, right{{1, 10}, {1, 20}};
    std::vector<Row> expected{{1, 1, 2, 30, 2, 2, 1}, {1, 1, 2, 30, 2, 4, 2}, {1, 1, 2, 30, 2, 6, 3}};
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RunOutcome outcome = runGroupJoin({GroupJoinMethod::Hybrid, GroupJoinBehavior::Inner, false, true, false}, left, right, workers);
        EXPECT_EQ(outcome.sqlState, "") << outcome.message;
        EXPECT_EQ(outcome.rows, expected);
    }
}
//---------------------------------------------------------------------------
TEST(GroupJoinTranslator, MergesThePartialStatesIntoTheLeftEntries) {
    std::string program;
    RunOutcome outcome = runGroupJoin({GroupJoinMethod::Hybrid, GroupJoinBehavior::Inner, false, false, false}, {{1, 1}}, {{1, 2}}, 1, &program);
    EXPECT_EQ(outcome.rows, (std::vector<Row>{{1, 1, 1, 2, 1}}));
    for (const char* name : {"insertEntries", "lookupNext", "setupAggregateJob", "exchangeTables"}) EXPECT_NE(program.find(name), std::string::npos) << name;
}
//---------------------------------------------------------------------------
TEST(GroupJoinTranslator, EachEntryPassesItsLeftValuesOn) {
    // A plan above the group join reads the left row's value, which is no
    // key: every entry carries its own, duplicate keys and unmatched rows too
    for (const InputCase& input : inputCases())
        for (GroupJoinBehavior behavior : {GroupJoinBehavior::Inner, GroupJoinBehavior::Outer})
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(input.name + (behavior == GroupJoinBehavior::Inner ? ", inner" : ", outer") + ", workers " + std::to_string(workers));
                GroupJoinShape shape{GroupJoinMethod::Hybrid, behavior, false, false, false, true};
                RunOutcome outcome = runGroupJoin(shape, input.left, input.right, workers);
                EXPECT_EQ(outcome.sqlState, "") << outcome.message;
                EXPECT_EQ(outcome.rows, referenceRows(shape, input.left, input.right));
            }
}
//---------------------------------------------------------------------------
TEST(GroupJoinTranslator, LeftValuesPassOnInEveryCompilationMode) {
    std::vector<InputRow> left{{1, 10}, {1, 11}, {2, std::nullopt}, {3, 30}, {std::nullopt, 40}}, right{{1, 5}, {2, 6}, {2, 7}, {std::nullopt, 8}};
    GroupJoinShape shape{GroupJoinMethod::Hybrid, GroupJoinBehavior::Outer, false, true, false, true};
    for (CompilationMode mode : {CompilationMode::Interpreted, CompilationMode::DestinationDriven, CompilationMode::Adaptive, CompilationMode::Cheap, CompilationMode::Optimized, CompilationMode::C}) {
        SCOPED_TRACE(static_cast<int>(mode));
        RunOutcome outcome = runGroupJoin(shape, left, right, 8, nullptr, mode);
        EXPECT_EQ(outcome.sqlState, "") << outcome.message;
        EXPECT_EQ(outcome.rows, referenceRows(shape, left, right));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
