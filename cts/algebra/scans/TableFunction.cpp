/*
 * Supplies the behaviour shared by operators that extend each input tuple with values of one
 * produced IU: comparison, estimation, optimisation, IU collection and plan input and output.
 * Derived classes add their own members through the virtual visit, which deserialize and serialize
 * both call, so one member list serves both directions. The produced IU may be empty, so the code
 * that compares, estimates or collects it tests for that first.
 */
#include "cts/algebra/scans/TableFunction.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TableFunction::TableFunction(OperatorPtr input, std::unique_ptr<IU> iu)
    : UnaryOperator(std::move(input))
// Constructor
{
    // The parameter hides the member of the same name, so the slot to fill has to be written as
    // this->iu.
    attachIU(this->iu, this, std::move(iu));
}
//---------------------------------------------------------------------------
TableFunction::TableFunction()
// Constructor
{
}
//---------------------------------------------------------------------------
TableFunction::~TableFunction()
// Destructor
{
}
//---------------------------------------------------------------------------
void TableFunction::equalsStructurally(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The produced IUs' types are not compared
{
    // Cleared first, so that each early return below reports "not equal".
    result.reset();
    std::optional<IUMapping> mapping = compareOperatorInputs(*this, other, state);
    if (!mapping || !equalOperatorExpressions(*this, other, *mapping)) return;
    // The cast is unchecked: the caller must already have established that other is of the same
    // kind.
    IU* theirs = static_cast<const TableFunction&>(other).iu.get();
    // The pair goes in only after the expressions were compared, so they are matched under the
    // inputs' mapping alone.
    if (theirs && iu) mapping->add(theirs, iu.get());
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
double TableFunction::storeEstimate(OptimizerOptions& context, double valuesPerTuple)
// valuesPerTuple times the input's estimate
{
    double inputRows = inputCardinality(context);
    // The distinct count is per input tuple and is not multiplied by the input rows: with 10
    // values per tuple and 50 input rows, the IU gets 10 while the cardinality becomes 500.
    if (iu) iu->estimate = makeDistinctEstimate(valuesPerTuple);
    // The floor applies to the product: 0.01 values per tuple over 20 rows gives 0.2, stored as 1.
    setCardinality(std::max(1.0, valuesPerTuple * inputRows));
    return getCardinality();
}
//---------------------------------------------------------------------------
void TableFunction::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// The input, the expressions in member order, then the produced IU
{
    optimizeInputAndMembers(*this, context, phase);
}
//---------------------------------------------------------------------------
void TableFunction::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Transparent
{
    rewriteIUsTransparent(*this, equivalence, self, pinned);
}
//---------------------------------------------------------------------------
int TableFunction::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The produced IU; the input's pass
{
    // The address of the owning slot is handed out, not the IU, so the entry is valid only as long
    // as this operator lives.
    if (iu && (!onlyUsed || iu->firstUse())) ius.push_back(&iu);
    // The result is the same whether or not the IU was added.
    return 1;
}
//---------------------------------------------------------------------------
void TableFunction::deserialize(PlanReader& reader, const JSONValue& object)
// The class's members; reading makes the function producer and parent of them
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void TableFunction::serialize(PlanWriter& writer)
// The header, then the class's members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
