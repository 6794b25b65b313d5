#pragma once
//---------------------------------------------------------------------------
#include <array>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The phases of logical optimisation, in the order the optimizer runs them
/// over the whole tree; each sees the plan that every earlier one left.
/// Operators and expressions rewrite themselves by the phase they are in.
enum class OptimizerPhase : uint8_t {
    /// Constant patterns, unread columns, temporaries read once dissolved
    Simplify,
    /// Dependent joins (correlated subqueries) unnested, their correlated uses recorded
    UnnestDependentJoins,
    /// Predicates pushed down, outer joins made inner where a filter allows,
    /// unread markers and single-row checks over at most one row dropped
    PushDownPredicates,
    /// The joins of each inner-join region ordered, multi-way joins formed
    OrderJoins,
    /// Physical forms chosen: join methods, group joins, index access paths
    ChoosePhysicalForms
};
//---------------------------------------------------------------------------
/// Every phase in the order the optimizer runs them
inline constexpr std::array<OptimizerPhase, 5> optimizerPhases = {OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates, OptimizerPhase::OrderJoins, OptimizerPhase::ChoosePhysicalForms};
/// The logical phases, which run before equal subtrees are shared
inline constexpr std::array<OptimizerPhase, 4> logicalOptimizerPhases = {OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates, OptimizerPhase::OrderJoins};
/// The name of a phase, as in traces and test messages
constexpr const char* optimizerPhaseName(OptimizerPhase phase)
// Its enumerator's name
{
    switch (phase) {
        case OptimizerPhase::Simplify: return "Simplify";
        case OptimizerPhase::UnnestDependentJoins: return "UnnestDependentJoins";
        case OptimizerPhase::PushDownPredicates: return "PushDownPredicates";
        case OptimizerPhase::OrderJoins: return "OrderJoins";
        case OptimizerPhase::ChoosePhysicalForms: return "ChoosePhysicalForms";
    }
    return "?";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
