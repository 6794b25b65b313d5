#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/joins/JoinType.hpp"
#include <array>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The number of rule codes of each reordering property
inline constexpr unsigned conflictRuleCount = 39;
/// The ordered pairs of join types (a, b) for which a reordering property
/// holds, as rule codes in ascending order. Read-only after static
/// initialisation, shared by every optimising thread.
using ConflictRuleTable = std::array<uint32_t, conflictRuleCount>;
//---------------------------------------------------------------------------
/// The rule code of the pair (a, b): a in bits 9 and up, b in bits 1-8, bit
/// 0 set when the rule holds only if both joins' predicates reject NULLs
constexpr uint32_t ruleCode(JoinType a, JoinType b, bool conditional) { return (static_cast<uint32_t>(a) << 9) | (static_cast<uint32_t>(b) << 1) | (conditional ? 1u : 0u); }
//---------------------------------------------------------------------------
/// Associativity: (X a Y) b Z = X a (Y b Z)
extern const ConflictRuleTable assocRules;
/// Left asscom: (X a Y) b Z = (X b Z) a Y
extern const ConflictRuleTable leftAsscomRules;
/// Right asscom: X a (Y b Z) = Y b (X a Z)
extern const ConflictRuleTable rightAsscomRules;
//---------------------------------------------------------------------------
/// Does the property of the table hold for (a, b)? both: the predicates of
/// both joins reject NULLs, which the conditional rules require.
bool ruleHolds(const ConflictRuleTable& table, JoinType a, JoinType b, bool both);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
