/*
 * Lets an operator class with one input build its virtual operations from shared steps that know
 * the class only through input 0, collectExpressions and collectProducedIUs. Optimisation and IU
 * rewriting go down into the input first and then work on the operator's own expressions, so these
 * see what happened below. Comparison runs in the same direction: compareOperatorInputs yields the
 * IU mapping under which equalOperatorExpressions can then compare the expressions. The remaining
 * functions fill the operator's dependency cache on first use and keep default values out of
 * serialised plans.
 */
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The expression slots of an operator
std::vector<ExpressionPtr*> expressionSlotsOf(const Operator& op)
// Collecting only reads the operator
{
    std::vector<ExpressionPtr*> slots;
    // The slots point into op itself, so writing through them changes op despite the const
    // parameter, and they must not outlive it.
    const_cast<Operator&>(op).collectExpressions(slots);
    return slots;
}
//---------------------------------------------------------------------------
/// A scalar member written only when it differs from the value-initialised
/// one; reading starts from that value
template <typename T>
void visitUnlessDefault(const PlanSerializer& serializer, const char* key, T& field, JSONSerializer::ReadFunction read, JSONSerializer::WriteFunction write)
// Mode omit when writing the default
{
    // An absent key must not leave an old value behind: a field holding 7 becomes 0 here and stays
    // 0 unless the plan has the key.
    if (serializer.isReading()) field = T();
    // The reading test is needed in the mode too: after the reset the field equals T(), and
    // without the test every read would ask for Omit.
    serializer.member(key, &field, read, write, (!serializer.isReading() && field == T()) ? JSONSerializer::Omit : JSONSerializer::Optional);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void optimizeInputAndMembers(Operator& op, OptimizerOptions& context, OptimizerPhase phase)
// Input first, then the expressions, then the produced IUs
{
    // The slot is passed on, not the bare operator, and it may be absent or empty.
    if (OperatorPtr* input = op.getInputSlot(0); input && *input) Operator::optimizeGuarded(context, phase, *input);
    for (ExpressionPtr* slot : expressionSlotsOf(op))
        if (*slot) (*slot)->simplifyGuarded(&context, phase, &op, *slot, 0);
    // Comes last, when the input and the expressions already have the form this phase gives them.
    std::vector<std::unique_ptr<IU>*> ius;
    op.collectProducedIUs(ius, false);
    for (auto* iu : ius) (*iu)->restoreNullability();
}
//---------------------------------------------------------------------------
void remapOperatorExpressions(Operator& op, IUMapper& mapper)
// Every expression in collection order
{
    for (ExpressionPtr* slot : expressionSlotsOf(op))
        if (*slot) (*slot)->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
bool rewriteIUsTransparent(Operator& op, IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// The substitutes of the input's rewrite reach the operator and everything above
{
    // Once the subtree is handled, op is not touched again.
    if (equivalence.tryReplace(self, pinned)) return false;
    if (OperatorPtr* input = op.getInputSlot(0); input && *input) Operator::rewriteIUsGuarded(equivalence, *input, pinned);
    // Must follow the input's rewrite, or substitutes found there would miss op's expressions.
    // Without an input the expressions are still remapped, through the substitutes known so far.
    IUSubstitutionMapper mapper(equivalence);
    remapOperatorExpressions(op, mapper);
    return true;
}
//---------------------------------------------------------------------------
void rewriteIUsBehindBarrier(Operator& op, IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// The input's rewrite works on a copy that dies here
{
    if (equivalence.tryReplace(self, pinned)) return;
    OperatorPtr* input = op.getInputSlot(0);
    // Unlike in rewriteIUsTransparent, no input means that the expressions stay as they are.
    if (!input || !*input) return;
    // The copy starts with the substitutes known above. One added below, say x to y, reaches op's
    // expressions through the copy, while the caller's equivalence never learns of it.
    IUEquivalence copy(equivalence);
    Operator::rewriteIUsGuarded(copy, *input, pinned);
    IUSubstitutionMapper mapper(copy);
    remapOperatorExpressions(op, mapper);
}
//---------------------------------------------------------------------------
std::optional<IUMapping> compareOperatorInputs(const Operator& mine, const Operator& theirs, TreeComparisonState& state)
// Two missing inputs are equal with an empty mapping
{
    std::optional<IUMapping> result;
    Operator* myInput = const_cast<Operator&>(mine).getInput(0);
    Operator* theirInput = const_cast<Operator&>(theirs).getInput(0);
    if (!myInput || !theirInput) {
        // An engaged but empty mapping means equal; if just one input is missing, the result stays
        // disengaged, which means different.
        if (!myInput && !theirInput) result.emplace();
        return result;
    }
    // The caller's state is passed down so that operator pairs from the whole comparison gather in
    // one place.
    Operator::equalsGuarded(result, myInput, theirInput, state);
    return result;
}
//---------------------------------------------------------------------------
bool equalOperatorExpressions(const Operator& mine, const Operator& theirs, IUMapper& mapping)
// Same count, pairwise equal; two empty slots are equal
{
    auto mySlots = expressionSlotsOf(mine);
    auto theirSlots = expressionSlotsOf(theirs);
    // Also keeps the shared index below within both vectors.
    if (mySlots.size() != theirSlots.size()) return false;
    for (size_t index = 0; index < mySlots.size(); ++index) {
        ExpressionPtr& a = *mySlots[index];
        ExpressionPtr& b = *theirSlots[index];
        if (!a || !b) {
            // At least one slot is empty here, so this holds when exactly one is.
            if (a || b) return false;
            continue;
        }
        // Slots are compared by position: the same two expressions collected in the opposite order
        // do not match.
        if (!a->equalsWithMappingGuarded(*b, mapping)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
std::unique_ptr<FunctionalDependencies> copyInputDependencies(Operator& op)
// The input's record when it has one
{
    Operator* input = op.getInput(0);
    const FunctionalDependencies* dependencies = input ? input->getFunctionalDependenciesGuarded() : nullptr;
    // Copying gives op a record of its own, independent of the one the input keeps.
    return dependencies ? std::make_unique<FunctionalDependencies>(*dependencies) : std::make_unique<FunctionalDependencies>();
}
//---------------------------------------------------------------------------
const FunctionalDependencies* cacheInputDependencies(Operator& op)
// Copied once
{
    // A record already cached wins, whichever function made it, and later changes to the input's
    // record are not copied again.
    if (!op.getCachedFunctionalDependencies()) op.cacheFunctionalDependencies(copyInputDependencies(op));
    return op.getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
const FunctionalDependencies* cacheEmptyDependencies(Operator& op)
// Made once
{
    // The input is not consulted, so none of its dependencies pass through op.
    if (!op.getCachedFunctionalDependencies()) op.cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>());
    return op.getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
void visitNonZero(const PlanSerializer& serializer, const char* key, uint32_t& field)
// Omitted when zero
{
    // The function types do not depend on the field's type, so the reader and writer must be
    // chosen here to fit it.
    visitUnlessDefault(serializer, key, field, readJsonUInt32, writeJsonUInt32);
}
//---------------------------------------------------------------------------
void visitFlag(const PlanSerializer& serializer, const char* key, bool& field)
// Omitted when false
{
    visitUnlessDefault(serializer, key, field, readJsonBool, writeJsonBool);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
