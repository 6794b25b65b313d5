#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers the reading constructor
const ExpressionFactoryRegistration coalesceRegistration(ExpressionKind::Coalesce, [] { return std::unique_ptr<Expression>(new CoalesceExpression()); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CoalesceExpression::CoalesceExpression() = default;
//---------------------------------------------------------------------------
CoalesceExpression::CoalesceExpression(std::vector<ExpressionPtr> arguments)
    : arguments(std::move(arguments))
// Constructor
{
    adoptChildren(this->arguments, this);
    type = computeType();
}
//---------------------------------------------------------------------------
CoalesceExpression::~CoalesceExpression()
// Destructor
{
}
//---------------------------------------------------------------------------
TypeWord CoalesceExpression::computeType() const
// The first argument's type, not nullable when any argument is not nullable
{
    if (arguments.empty()) return type;
    TypeWord result = arguments.front()->getType();
    for (auto& argument : arguments)
        if (!(argument->getType() & typeword::nullableBit)) result &= ~typeword::nullableBit;
    return result;
}
//---------------------------------------------------------------------------
void CoalesceExpression::visit(const PlanSerializer& serializer)
// Read or write the members
{
    serializer.expressionList("values", arguments, this, false);
    if (serializer.isReading()) {
        if (arguments.empty()) throw RuntimeException(sqlstate::InternalError, sourceMessage("cts/algebra/expressions/CoalesceExpression.cpp", "coalesce without arguments"));
        type = computeType();
    }
}
//---------------------------------------------------------------------------
ExpressionHashBuilder CoalesceExpression::hashWords(IUMapper* mapper) const
// The words of the hash
{
    ExpressionHashBuilder builder(ExpressionKind::Coalesce, type, mapper);
    builder.addChildren(arguments);
    return builder;
}
//---------------------------------------------------------------------------
ExpressionHash CoalesceExpression::computeHash() const
// The hash and the property bits
{
    return hashWords(nullptr).finish(false);
}
//---------------------------------------------------------------------------
std::optional<Value> CoalesceExpression::evaluateConstant(bool cheap) const
// The first constant that is not NULL; no value after a non-constant
{
    for (size_t index = 0; index < arguments.size(); ++index) {
        auto* value = constantValue(arguments[index].get());
        if (!value || (cheap && index >= 16)) return {};
        if (!value->isNull) return *value;
    }
    return Value::makeNull(type);
}
//---------------------------------------------------------------------------
ExpressionKind CoalesceExpression::getKind() const
// The kind
{
    return ExpressionKind::Coalesce;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> CoalesceExpression::clone(IURefReplacer* replacer) const
// A deep copy; the type is computed again
{
    return std::make_unique<CoalesceExpression>(cloneChildren(arguments, replacer));
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> CoalesceExpression::getEstimate(EstimationContext* context)
// The combined distinct count of the arguments
{
    if (estimate) return estimate;
    auto children = expressionPointers(arguments);
    estimate = makeDistinctEstimate(combinedDistinctCountOf(context, children.data(), static_cast<uint32_t>(children.size())));
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t CoalesceExpression::hashWithMapping(IUMapper& mapper) const
// The hash with the arguments' IUs mapped
{
    return hashWords(&mapper).getHash();
}
//---------------------------------------------------------------------------
bool CoalesceExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Same kind, type and fields, and equal children?
{
    if (other.getKind() != ExpressionKind::Coalesce || other.getType() != type) return false;
    auto& o = static_cast<const CoalesceExpression&>(other);
    return childrenEqual(arguments, o.arguments, mapper);
}
//---------------------------------------------------------------------------
bool CoalesceExpression::equals(const Expression& other) const
// Same kind, type and fields, and equal children?
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool CoalesceExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// As equals, with the other's IUs mapped
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* CoalesceExpression::getChildSlot(uint32_t index)
// The slot of argument index
{
    return index < arguments.size() ? &arguments[index] : nullptr;
}
//---------------------------------------------------------------------------
void CoalesceExpression::remapIUs(IUMapper& mapper)
// Remap every argument
{
    remapChildren(arguments, mapper);
}
//---------------------------------------------------------------------------
void CoalesceExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t /*mode*/)
// Drop NULL constants, cut after the first argument that is never NULL, collapse a short list
{
    // NULL constants stay in place while the later arguments are simplified
    // and go in one pass afterwards: erasing each at once costs quadratic time
    size_t end = arguments.size();
    for (size_t index = 0; index < end; ++index) {
        arguments[index]->simplifyGuarded(context, phase, op, arguments[index], 0);
        Expression* argument = arguments[index].get();
        if (isNullConstant(argument)) continue;
        if (argument->getKind() == ExpressionKind::Const || !(argument->getType() & typeword::nullableBit)) end = index + 1;
    }
    arguments.erase(arguments.begin() + end, arguments.end());
    std::erase_if(arguments, [](const ExpressionPtr& argument) { return isNullConstant(argument.get()); });
    if (arguments.empty()) {
        self.replace(makeNullConstant(type));
        return;
    }
    if (arguments.size() == 1) {
        self.replace(arguments.front().release());
        return;
    }
    invalidate();
}
//---------------------------------------------------------------------------
bool CoalesceExpression::updateType()
// Recompute the type; did it change?
{
    TypeWord newType = computeType();
    if (newType == type) return false;
    setType(newType);
    return true;
}
//---------------------------------------------------------------------------
void CoalesceExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Read the members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void CoalesceExpression::serialize(PlanWriter& writer) const
// Write the expression
{
    PlanObjectScope scope(writer, *this);
    const_cast<CoalesceExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
