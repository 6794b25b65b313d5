#include "cts/optimizer/ConflictRules.hpp"
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace conflictrulestest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The low parts of the six pairs with a second operand of inner or a left variant
constexpr uint32_t leftLow[] = {0x00, 0x02, 0x08, 0x0c, 0x10, 0x14};
/// The same for inner or a right variant
constexpr uint32_t rightLow[] = {0x00, 0x04, 0x0a, 0x0e, 0x12, 0x16};
//---------------------------------------------------------------------------
/// The codes of single values and of sixes starting at the given bases
vector<uint32_t> codes(initializer_list<uint32_t> singles, initializer_list<uint32_t> sixBases, const uint32_t (&low)[6]) {
    vector<uint32_t> result(singles);
    for (uint32_t base : sixBases)
        for (uint32_t part : low) result.push_back(base | part);
    sort(result.begin(), result.end());
    return result;
}
//---------------------------------------------------------------------------
TEST(ConflictRules, TheTablesHoldTheListedCodes) {
    struct Case {
        const char* name;
        const ConflictRuleTable& table;
        vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"assoc", assocRules, codes({0x000, 0x002, 0x008, 0x00c, 0x010, 0x014, 0x203, 0x603, 0x607}, {0x400, 0xa00, 0xe00, 0x1200, 0x1600}, leftLow)},
        {"left asscom", leftAsscomRules, codes({0x200, 0x202, 0x207, 0x208, 0x20c, 0x210, 0x214, 0x603, 0x607}, {0x000, 0x800, 0xc00, 0x1000, 0x1400}, leftLow)},
        {"right asscom", rightAsscomRules, codes({0x000, 0x004, 0x00a, 0x00e, 0x012, 0x016, 0x400, 0x404, 0x407, 0x40a, 0x40e, 0x412, 0x416, 0x605, 0x607}, {0xa00, 0xe00, 0x1200, 0x1600}, rightLow)},
    };
    for (auto& c : cases) {
        ASSERT_EQ(c.expected.size(), conflictRuleCount) << c.name;
        EXPECT_EQ(vector<uint32_t>(c.table.begin(), c.table.end()), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(ConflictRules, LookupHonoursConditionalRules) {
    struct Case {
        const ConflictRuleTable& table;
        JoinType a, b;
        bool holds, holdsWithBoth;
    };
    const Case cases[] = {
        {assocRules, JoinType::Inner, JoinType::LeftOuter, true, true},
        {assocRules, JoinType::LeftOuter, JoinType::Inner, false, false},
        {assocRules, JoinType::LeftOuter, JoinType::LeftOuter, false, true},
        {assocRules, JoinType::FullOuter, JoinType::FullOuter, false, true},
        {assocRules, JoinType::RightSingle, JoinType::LeftMark, true, true},
        {leftAsscomRules, JoinType::LeftOuter, JoinType::LeftAnti, true, true},
        {leftAsscomRules, JoinType::LeftOuter, JoinType::FullOuter, false, true},
        {leftAsscomRules, JoinType::RightOuter, JoinType::Inner, false, false},
        {rightAsscomRules, JoinType::Inner, JoinType::LeftOuter, false, false},
        {rightAsscomRules, JoinType::FullOuter, JoinType::RightOuter, false, true},
        {rightAsscomRules, JoinType::RightSemi, JoinType::RightSingle, true, true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ruleHolds(c.table, c.a, c.b, false), c.holds) << joinTypeName(static_cast<uint32_t>(c.a)) << " " << joinTypeName(static_cast<uint32_t>(c.b));
        EXPECT_EQ(ruleHolds(c.table, c.a, c.b, true), c.holdsWithBoth) << joinTypeName(static_cast<uint32_t>(c.a)) << " " << joinTypeName(static_cast<uint32_t>(c.b));
    }
    // The single-inner joins conflict with every join, in every table and position
    for (const ConflictRuleTable* table : {&assocRules, &leftAsscomRules, &rightAsscomRules})
        for (unsigned other = 0; other < joinTypeCount; ++other)
            for (JoinType single : {JoinType::LeftSingleInner, JoinType::RightSingleInner}) {
                EXPECT_FALSE(ruleHolds(*table, single, static_cast<JoinType>(other), true));
                EXPECT_FALSE(ruleHolds(*table, static_cast<JoinType>(other), single, true));
            }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
