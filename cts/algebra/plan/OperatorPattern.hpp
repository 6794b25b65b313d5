#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/OperatorHashing.hpp"
#include <memory>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FunctionalDependencies;
class IUEquivalence;
class IUMapper;
class Operator;
class OperatorPtr;
class TreeComparisonState;
struct OptimizerOptions;
struct PlanSerializer;
//---------------------------------------------------------------------------
// The steps that the operator classes with one input share in their virtual
// operations. They reach the class's members through collectExpressions and
// collectProducedIUs, so the members' order there is the order of the steps.
//---------------------------------------------------------------------------
/// Optimises the input (when present), simplifies every expression of op in
/// value mode, then restores the nullability of every IU op produces
void optimizeInputAndMembers(Operator& op, OptimizerOptions& context, OptimizerPhase phase);
/// Remaps every expression of op through mapper
void remapOperatorExpressions(Operator& op, IUMapper& mapper);
/// The transparent IU rewrite: unless tryReplace handles the subtree, the
/// input is rewritten with the same equivalence and op's expressions are
/// remapped through its substitutes. False when tryReplace handled it.
bool rewriteIUsTransparent(Operator& op, IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned);
/// The IU rewrite of a barrier: unless tryReplace handles the subtree, and
/// only when there is an input, the input is rewritten with a copy of the
/// equivalence and op's expressions are remapped through the copy's
/// substitutes; nothing found below reaches the equivalence above
void rewriteIUsBehindBarrier(Operator& op, IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned);
/// The mapping of theirs' input IUs onto mine's when the inputs are equal;
/// empty otherwise. The kinds are the caller's to compare.
std::optional<IUMapping> compareOperatorInputs(const Operator& mine, const Operator& theirs, TreeComparisonState& state);
/// Are the expressions of both operators pairwise equal under mapping?
bool equalOperatorExpressions(const Operator& mine, const Operator& theirs, IUMapper& mapping);
/// A copy of the input's functional dependencies; an empty record without input or dependencies
std::unique_ptr<FunctionalDependencies> copyInputDependencies(Operator& op);
/// The cached dependencies of op, a copy of the input's made on first use
const FunctionalDependencies* cacheInputDependencies(Operator& op);
/// The cached dependencies of op, an empty record made on first use
const FunctionalDependencies* cacheEmptyDependencies(Operator& op);
/// An unsigned plan member that is written only when not 0; absent reads as 0
void visitNonZero(const PlanSerializer& serializer, const char* key, uint32_t& field);
/// A boolean plan member that is written only when true; absent reads as false
void visitFlag(const PlanSerializer& serializer, const char* key, bool& field);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
