#include "cts/algebra/writes/Update.hpp"
#include "cts/algebra/plan/OperatorPattern.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates updates through this factory
const OperatorFactoryRegistration updateRegistration(OperatorKind::Update, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<Update>(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Update::Update(OperatorPtr input, std::unique_ptr<Expression> tupleId, std::vector<UpdateValue> values, TableObjectId tableObjectRef)
    : DataModificationOperator(std::move(input), tableObjectRef), tupleId(ExpressionParent(this), std::move(tupleId)), values(std::move(values))
// Constructor
{
    for (auto& value : this->values) {
        setIUProducer(value.iu, this);
        value.value.setParent(ExpressionParent(this));
    }
    markBarrier();
}
//---------------------------------------------------------------------------
Update::Update()
// Constructor
{
    markBarrier();
}
//---------------------------------------------------------------------------
Update::~Update()
// Destructor
{
}
//---------------------------------------------------------------------------
const FunctionalDependencies* Update::getFunctionalDependencies()
// None: only the new values are visible
{
    return cacheEmptyDependencies(*this);
}
//---------------------------------------------------------------------------
OperatorKind Update::getKind() const
// Update
{
    return OperatorKind::Update;
}
//---------------------------------------------------------------------------
int Update::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// The value IUs that exist; the input's stay below
{
    for (auto& value : values)
        if (value.iu && (!onlyUsed || value.iu->firstUse())) ius.push_back(&value.iu);
    return 0;
}
//---------------------------------------------------------------------------
void Update::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The values, then the tuple id
{
    for (auto& value : values) expressions.push_back(&value.value);
    expressions.push_back(&tupleId);
}
//---------------------------------------------------------------------------
void Update::visit(const PlanSerializer& serializer)
// The value records: column, IU (when there is one), value
{
    visitInput(serializer);
    serializer.expression("tupleId", tupleId, ExpressionParent(this), false);
    serializer.recordList("values", values, false, [this](UpdateValue& value, const PlanSerializer& element) {
        visitNonZero(element, "column", value.column);
        element.iu("iu", this, value.iu, true);
        element.expression("value", value.value, ExpressionParent(this), false);
    });
    visitTableObjectRef(serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
