#include "cts/algebra/writes/DataModificationOperator.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DataModificationOperator::DataModificationOperator(OperatorPtr input, TableObjectId tableObjectRef)
    : UnaryOperator(std::move(input)), tableObjectRef(tableObjectRef)
// Constructor
{
}
//---------------------------------------------------------------------------
DataModificationOperator::DataModificationOperator()
// Constructor
{
}
//---------------------------------------------------------------------------
void DataModificationOperator::visitInput(const PlanSerializer& serializer)
// Optional: absent reads as no input, no input is not written
{
    serializer.input("input", this, input, true);
}
//---------------------------------------------------------------------------
void DataModificationOperator::visitTableObjectRef(const PlanSerializer& serializer)
// The catalog's form of the id
{
    serializer.member("tableObjectRef", &tableObjectRef, NameIndexValueForm<TableObjectId>::read, NameIndexValueForm<TableObjectId>::write);
}
//---------------------------------------------------------------------------
void DataModificationOperator::equals(std::optional<IUMapping>& result, const Operator& /*other*/, TreeComparisonState& /*state*/) const
// Never equal: two modifications must both happen
{
    result.reset();
}
//---------------------------------------------------------------------------
bool DataModificationOperator::producesSingleTuple(bool exactlyOne)
// As the input; nothing is known without one
{
    return input && input->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
double DataModificationOperator::estimateCardinality(OptimizerOptions& context)
// The input's estimate, stored; one row without input
{
    if (getCardinality() >= 0) return getCardinality();
    setCardinality(input ? input->estimateCardinalityGuarded(context) : 1.0);
    return getCardinality();
}
//---------------------------------------------------------------------------
void DataModificationOperator::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& /*self*/)
// The input, then the expressions in member order; the operator stays
{
    optimizeInputAndMembers(*this, context, phase);
}
//---------------------------------------------------------------------------
void DataModificationOperator::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// A barrier: the input is rewritten with a copy of the equivalence
{
    rewriteIUsBehindBarrier(*this, equivalence, self, pinned);
}
//---------------------------------------------------------------------------
uint32_t DataModificationOperator::modificationLevel()
// 2 over more than 10000 input rows as stored (no estimate is computed), else 1
{
    double inputRows = input ? input->getCardinality() : -1.0;
    uint32_t own = (inputRows > 10000) ? 2 : 1;
    return std::max(own, UnaryOperator::modificationLevel());
}
//---------------------------------------------------------------------------
void DataModificationOperator::deserialize(PlanReader& reader, const JSONValue& object)
// The class's members; reading makes the operator producer and parent of them
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void DataModificationOperator::serialize(PlanWriter& writer)
// The header, then the class's members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
