#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates deletes through this factory
const OperatorFactoryRegistration deleteRegistration(OperatorKind::Delete, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Delete>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Delete::Delete(OperatorPtr input, std::unique_ptr<Expression> tid, TableObjectId tableObjectRef)
    : DataModificationOperator(std::move(input), tableObjectRef), tid(ExpressionParent(this), std::move(tid))
// Constructor
{
    markBarrier();
}
//---------------------------------------------------------------------------
Delete::Delete()
// Constructor
{
    markBarrier();
}
//---------------------------------------------------------------------------
Delete::~Delete()
// Destructor
{
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Delete::getFunctionalDependencies()
// The input's, copied once
{
    return cacheInputDependencies(*this);
}
//---------------------------------------------------------------------------
OperatorKind Delete::getKind() const
// Delete
{
    return OperatorKind::Delete;
}
//---------------------------------------------------------------------------
int Delete::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& /*ius*/, bool /*onlyUsed*/)
// None of its own; the input's pass
{
    return 1;
}
//---------------------------------------------------------------------------
void Delete::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The tuple id
{
    expressions.push_back(&tid);
}
//---------------------------------------------------------------------------
void Delete::visit(const PlanSerializer& serializer)
// Input, tuple id, target
{
    visitInput(serializer);
    serializer.expression("tid", tid, ExpressionParent(this), false);
    visitTableObjectRef(serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
