#include "cts/optimizer/ConflictRules.hpp"
#include <algorithm>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A family of six join types
using JoinTypeFamily = std::array<JoinType, 6>;
/// The types whose right input may be dropped or extended: inner and the left variants
constexpr JoinTypeFamily leftJoinTypes = {JoinType::Inner, JoinType::LeftOuter, JoinType::LeftSemi, JoinType::LeftAnti, JoinType::LeftMark, JoinType::LeftSingle};
/// Inner and the right variants
constexpr JoinTypeFamily rightJoinTypes = {JoinType::Inner, JoinType::RightOuter, JoinType::RightSemi, JoinType::RightAnti, JoinType::RightMark, JoinType::RightSingle};
/// The pairs that hold only between null-rejecting predicates
using ConditionalPairs = std::array<std::pair<JoinType, JoinType>, 3>;
//---------------------------------------------------------------------------
/// The table of all pairs of first x second and the conditional pairs
constexpr ConflictRuleTable makeConflictRules(const JoinTypeFamily& first, const JoinTypeFamily& second, const ConditionalPairs& conditional)
// The 36 unconditional codes, the 3 conditional ones, sorted
{
    ConflictRuleTable table{};
    unsigned count = 0;
    for (JoinType a : first)
        for (JoinType b : second) table[count++] = ruleCode(a, b, false);
    for (auto& [a, b] : conditional) table[count++] = ruleCode(a, b, true);
    std::sort(table.begin(), table.end());
    return table;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const ConflictRuleTable assocRules = makeConflictRules(rightJoinTypes, leftJoinTypes, {{{JoinType::LeftOuter, JoinType::LeftOuter}, {JoinType::FullOuter, JoinType::LeftOuter}, {JoinType::FullOuter, JoinType::FullOuter}}});
const ConflictRuleTable leftAsscomRules = makeConflictRules(leftJoinTypes, leftJoinTypes, {{{JoinType::LeftOuter, JoinType::FullOuter}, {JoinType::FullOuter, JoinType::LeftOuter}, {JoinType::FullOuter, JoinType::FullOuter}}});
const ConflictRuleTable rightAsscomRules = makeConflictRules(rightJoinTypes, rightJoinTypes, {{{JoinType::RightOuter, JoinType::FullOuter}, {JoinType::FullOuter, JoinType::RightOuter}, {JoinType::FullOuter, JoinType::FullOuter}}});
//---------------------------------------------------------------------------
bool ruleHolds(const ConflictRuleTable& table, JoinType a, JoinType b, bool both)
// Bisection for the pair's code; a conditional entry needs both
{
    uint32_t code = ruleCode(a, b, false);
    auto entry = std::lower_bound(table.begin(), table.end(), code);
    return entry != table.end() && (*entry >> 1) == (code >> 1) && (!(*entry & 1) || both);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
