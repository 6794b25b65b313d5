#include "cts/algebra/scans/ArrayUnnest.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates unnests through this factory
const OperatorFactoryRegistration arrayUnnestRegistration(OperatorKind::ArrayUnnest, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<ArrayUnnest>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ArrayUnnest::ArrayUnnest(OperatorPtr input, std::unique_ptr<Expression> array, TypeWord elementType)
    : TableFunction(std::move(input), std::make_unique<IU>(elementType, "")), array(ExpressionParent(this), std::move(array))
// Constructor
{
}
//---------------------------------------------------------------------------
ArrayUnnest::ArrayUnnest()
// Constructor
{
}
//---------------------------------------------------------------------------
ArrayUnnest::~ArrayUnnest()
// Destructor
{
}
//---------------------------------------------------------------------------
void ArrayUnnest::equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const
// Never equal
{
    result.reset();
}
//---------------------------------------------------------------------------
bool ArrayUnnest::producesSingleTuple(bool /*exactlyOne*/)
// The element count is not known
{
    return false;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* ArrayUnnest::getFunctionalDependencies()
// None: an array may repeat an element, and two input tuples may hold equal arrays
{
    return cacheEmptyDependencies(*this);
}
//---------------------------------------------------------------------------
double ArrayUnnest::estimateCardinality(OptimizerOptions& /*context*/)
// A fixed guess, never stored
{
    return 8.0;
}
//---------------------------------------------------------------------------
OperatorKind ArrayUnnest::getKind() const
// Array unnest
{
    return OperatorKind::ArrayUnnest;
}
//---------------------------------------------------------------------------
void ArrayUnnest::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The array
{
    expressions.push_back(&array);
}
//---------------------------------------------------------------------------
void ArrayUnnest::visit(const PlanSerializer& serializer)
// Input, array, then the element IU when there is one
{
    serializeInputs(serializer);
    serializer.expression("array", array, ExpressionParent(this), false);
    serializer.iu("iu", this, iu, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
