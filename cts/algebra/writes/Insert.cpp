#include "cts/algebra/writes/Insert.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates inserts through this factory
const OperatorFactoryRegistration insertRegistration(OperatorKind::Insert, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Insert>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Insert::Insert(OperatorPtr input, std::vector<ComputedIU> values, TableObjectId tableObjectRef)
    : DataModificationOperator(std::move(input), tableObjectRef), values(std::move(values))
// Constructor
{
    setComputedIUOwner(this->values, this);
    markBarrier();
}
//---------------------------------------------------------------------------
Insert::Insert()
// Constructor
{
    markBarrier();
}
//---------------------------------------------------------------------------
Insert::~Insert()
// Destructor
{
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Insert::getFunctionalDependencies()
// None: the rows are new
{
    return cacheEmptyDependencies(*this);
}
//---------------------------------------------------------------------------
OperatorKind Insert::getKind() const
// Insert
{
    return OperatorKind::Insert;
}
//---------------------------------------------------------------------------
int Insert::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The value IUs; the input's stay below
{
    for (auto& value : values)
        if (!onlyUsed || value.iu->firstUse()) ius.push_back(&value.iu);
    return 0;
}
//---------------------------------------------------------------------------
void Insert::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The value expressions
{
    for (auto& value : values) expressions.push_back(&value.expression);
}
//---------------------------------------------------------------------------
void Insert::visit(const PlanSerializer& serializer)
// Each value record writes its expression before its IU
{
    visitInput(serializer);
    serializer.recordList("values", values, false, [this](ComputedIU& value, const PlanSerializer& element) {
        element.expression("value", value.expression, ExpressionParent(this), false);
        element.iu("iu", this, value.iu, false);
    });
    visitTableObjectRef(serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
