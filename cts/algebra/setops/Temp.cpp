/*
 * Passes its input's rows and IUs through unchanged, so that temp scans can read one materialised
 * result. Since the operator defines no IUs, comparison, single-tuple test, dependencies and
 * cardinality all derive from the input. Optimisation and IU rewriting also go down into the input
 * slot, but either may end with a different operator in the temp's own slot. Reading starts from
 * an empty temp whose input is filled in by deserialize.
 */
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates temps through this factory
const OperatorFactoryRegistration tempRegistration(OperatorKind::Temp, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Temp>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Temp::Temp(OperatorPtr input)
    : PipelineBreaker(std::move(input))
// Constructor
{
}
//---------------------------------------------------------------------------
Temp::Temp()
// Constructor
{
}
//---------------------------------------------------------------------------
void Temp::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal when the inputs are
{
    // Cleared first, so that every early return below reports "not equal".
    result.reset();
    if (other.getKind() != getKind()) return;
    std::optional<IUMapping> mapping;
    // The kind check above makes this cast valid. The inputs' mapping is handed on as it is,
    // because a temp has no IUs of its own to add.
    equalsGuarded(mapping, input.get(), static_cast<const Temp&>(other).input.get(), state);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool Temp::producesSingleTuple(bool exactlyOne)
// As the input
{
    return input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Temp::getFunctionalDependencies()
// The input's
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
double Temp::estimateCardinality(OptimizerOptions& context)
// As the input
{
    // A negative value means not yet estimated. Zero is a valid cached estimate: if the input
    // yields 0, the next call returns 0 here without descending again.
    if (getCardinality() >= 0) return getCardinality();
    double result = input->estimateCardinalityGuarded(context);
    setCardinality(result);
    return result;
}
//---------------------------------------------------------------------------
void Temp::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// Optimises the input; in ChoosePhysicalForms a materialising input makes the temp redundant
{
    // Must run before the test below, which has to see the operator that is in the input slot
    // after this phase. A group by that is no stream boundary makes the temp redundant, while a
    // UNION ALL keeps it.
    optimizeGuarded(context, phase, input);
    if (phase != OptimizerPhase::ChoosePhysicalForms || !isPipelineBreaker(input.get())) return;
    // The temp scans and every other reference read the input instead
    input->takeOverReferences(this);
    // Comes last: references to an operator are cleared when it dies, so they must have moved to
    // the input before the temp gives up its slot.
    replaceByInput(self);
}
//---------------------------------------------------------------------------
void Temp::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Rewrites the input unless the subtree replaces the outer IUs itself
{
    // On success self may hold another operator, so nothing of this temp is used afterwards.
    if (equivalence.tryReplace(self, pinned)) return;
    rewriteIUsGuarded(equivalence, input, pinned);
}
//---------------------------------------------------------------------------
OperatorKind Temp::getKind() const
// Temp
{
    return OperatorKind::Temp;
}
//---------------------------------------------------------------------------
int Temp::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// Defines none, passes the input's through
{
    // The list stays untouched. TempScan, which lets nothing through, returns 0 instead.
    return 1;
}
//---------------------------------------------------------------------------
void Temp::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// Has none
{
}
//---------------------------------------------------------------------------
void Temp::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the input
{
    PlanSerializer serializer(reader, object);
    // The same call serves reading and writing, which keeps both directions in step.
    serializeInputs(serializer);
}
//---------------------------------------------------------------------------
void Temp::serialize(PlanWriter& writer)
// Writes the header and the input
{
    PlanObjectScope scope(writer, *this);
    serializeInputs(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
