#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ComputedIU::ComputedIU(Operator* owner, std::unique_ptr<IU> iu, std::unique_ptr<Expression> expression)
    : expression(ExpressionParent(owner), std::move(expression))
// The owner produces the IU
{
    attachIU(this->iu, owner, std::move(iu));
}
//---------------------------------------------------------------------------
void ComputedIU::setOwner(Operator* owner)
// Producer and parent
{
    setIUProducer(iu, owner);
    expression.setParent(ExpressionParent(owner));
}
//---------------------------------------------------------------------------
void ComputedIU::visit(const PlanSerializer& serializer, Operator* owner, const char* expressionKey)
// The IU first: the expression never refers to it
{
    serializer.iu("iu", owner, iu, false);
    serializer.expression(expressionKey, expression, ExpressionParent(owner), false);
}
//---------------------------------------------------------------------------
void setComputedIUOwner(std::vector<ComputedIU>& values, Operator* owner)
// Every element
{
    for (auto& value : values) value.setOwner(owner);
}
//---------------------------------------------------------------------------
void visitComputedIUs(const PlanSerializer& serializer, const char* key, const char* expressionKey, std::vector<ComputedIU>& values, Operator* owner, bool optional)
// One single-line object per value
{
    serializer.recordList(key, values, optional, [owner, expressionKey](ComputedIU& value, const PlanSerializer& element) { value.visit(element, owner, expressionKey); });
}
//---------------------------------------------------------------------------
const Expression* groupingKeyComputation(const IU& iu)
// The key's argument among the GroupBy's values
{
    Operator* producer = iu.producer;
    if (!producer || producer->getKind() != OperatorKind::GroupBy) return nullptr;
    auto& groupBy = static_cast<GroupBy&>(*producer);
    for (auto& key : groupBy.keys)
        if (key.iu.get() == &iu && key.arg < groupBy.values.size()) return groupBy.values[key.arg].get();
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
