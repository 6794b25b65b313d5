#include "cts/algebra/expressions/AssertSingle.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates single-row checks through this factory
const OperatorFactoryRegistration assertSingleRegistration(OperatorKind::AssertSingle, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<AssertSingle>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
AssertSingle::AssertSingle(OperatorPtr input)
    : UnaryOperator(std::move(input))
// A filter below would hide rows from the check: the check guards its input
{
    markBarrier();
}
//---------------------------------------------------------------------------
AssertSingle::AssertSingle()
// Guards the input it is given later
{
    markBarrier();
}
//---------------------------------------------------------------------------
AssertSingle::~AssertSingle()
// Destructor
{
}
//---------------------------------------------------------------------------
void AssertSingle::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal when the inputs are
{
    result.reset();
    if (other.getKind() != getKind()) return;
    std::optional<IUMapping> mapping = compareOperatorInputs(*this, other, state);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool AssertSingle::producesSingleTuple(bool exactlyOne)
// At most one tuple always; exactly one only when the input guarantees it
{
    if (!exactlyOne) return true;
    return input && input->producesSingleTupleGuarded(true);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* AssertSingle::getFunctionalDependencies()
// The input's, copied once
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
double AssertSingle::estimateCardinality(OptimizerOptions& /*context*/)
// One tuple; the input is not estimated
{
    if (getCardinality() < 0) setCardinality(1.0);
    return getCardinality();
}
//---------------------------------------------------------------------------
void AssertSingle::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// In PushDownPredicates the check goes when the input cannot yield a second tuple
{
    optimizeGuarded(context, phase, input);
    // The input takes this operator's place, which destroys it
    if (phase == OptimizerPhase::PushDownPredicates && input->producesSingleTupleGuarded(false)) replaceOperator(self, std::move(input));
}
//---------------------------------------------------------------------------
void AssertSingle::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Transparent: the input's substitutes reach the plan above
{
    rewriteIUsTransparent(*this, equivalence, self, pinned);
}
//---------------------------------------------------------------------------
OperatorKind AssertSingle::getKind() const
// Assert single
{
    return OperatorKind::AssertSingle;
}
//---------------------------------------------------------------------------
int AssertSingle::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// None of its own; the input's pass
{
    return 1;
}
//---------------------------------------------------------------------------
void AssertSingle::collectExpressions(std::vector<ExpressionPtr*>& /*expressions*/)
// None
{
}
//---------------------------------------------------------------------------
void AssertSingle::deserialize(PlanReader& reader, const JSONValue& object)
// The input
{
    serializeInputs(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void AssertSingle::serialize(PlanWriter& writer)
// The header, then the input
{
    PlanObjectScope scope(writer, *this);
    serializeInputs(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
