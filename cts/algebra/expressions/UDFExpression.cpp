#include "cts/algebra/expressions/UDFExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The path of messages
constexpr const char* udfExpressionSource = "cts/algebra/expressions/UDFExpression.cpp";
//---------------------------------------------------------------------------
/// The constructor used by the plan reader
const ExpressionFactoryRegistration udfRegistration(ExpressionKind::UDF, [] { return std::unique_ptr<Expression>(new UDFExpression()); });
//---------------------------------------------------------------------------
/// Is an option of a function's definition set?
bool hasOption(const CatalogFunction* function, FunctionOption option)
// A call without function has none
{
    return function && function->properties.hasOption(option);
}
//---------------------------------------------------------------------------
/// The function in a slot of the catalog of the current transaction's database
const CatalogFunction* resolveFunction(uint32_t funcId)
// Under a shared schema access, released on every path
{
    SchemaAccess::Shared access = currentTransaction()->getDatabase()->readSchema();
    const CatalogFunction* function = access.getCatalog()->functions.find(funcId);
    if (!function) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(udfExpressionSource, "function {0} does not exist in the catalog"), funcId));
    return function;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
UDFExpression::UDFExpression()
// Empty
{
}
//---------------------------------------------------------------------------
UDFExpression::UDFExpression(uint32_t funcId, const CatalogFunction* function, std::vector<ExpressionPtr> arguments)
    : funcId(funcId), function(function), arguments(std::move(arguments))
// The type from the function
{
    adoptChildren(this->arguments, this);
    type = resultType();
}
//---------------------------------------------------------------------------
UDFExpression::~UDFExpression()
// Releases the arguments
{
}
//---------------------------------------------------------------------------
TypeWord UDFExpression::resultType() const
// Type word 1 without return attribute. Nullable also when declared NOT
// NULL: the body may still yield NULL, which the call then raises, and the
// plan must not drop or keep rows on the declaration's word
{
    if (!function || function->properties.returnAttributes.empty()) return 1;
    return typeword::withNullable(function->properties.returnAttributes.front().type, true);
}
//---------------------------------------------------------------------------
bool UDFExpression::isVolatileCall() const
// VOLATILE, or neither IMMUTABLE nor STABLE
{
    return hasOption(function, FunctionOption::Volatile) || !(hasOption(function, FunctionOption::Immutable) || hasOption(function, FunctionOption::Stable));
}
//---------------------------------------------------------------------------
bool UDFExpression::isStrictCall() const
// STRICT
{
    return hasOption(function, FunctionOption::Strict);
}
//---------------------------------------------------------------------------
uint64_t UDFExpression::hashWith(IUMapper* mapper) const
// {15, funcId, arguments...}; the type is not hashed
{
    std::vector<uint64_t> words{static_cast<uint64_t>(ExpressionKind::UDF), funcId};
    for (auto& argument : arguments) words.push_back(mapper ? argument->hashWithMappingGuarded(*mapper) : argument->getHash());
    return hashBytes(words.data(), words.size() * sizeof(uint64_t), 0);
}
//---------------------------------------------------------------------------
ExpressionHash UDFExpression::computeHash() const
// Never constant; volatile when the function or an argument is (a volatile argument makes the
// call differ per row even for an immutable function); strict when the function and every argument are
{
    bool strict = isStrictCall();
    bool isVolatile = isVolatileCall();
    for (auto& argument : arguments) {
        strict = strict && argument->isStrictOperand();
        isVolatile = isVolatile || argument->isVolatile();
    }
    ExpressionFlags flags = expressionflags::isValid | (isVolatile ? expressionflags::isVolatile : 0) | (strict ? expressionflags::isStrict : 0);
    return {hashWith(nullptr), flags};
}
//---------------------------------------------------------------------------
std::optional<Value> UDFExpression::evaluateConstant(bool /*cheap*/) const
// Calls are not evaluated at plan time
{
    return {};
}
//---------------------------------------------------------------------------
ExpressionKind UDFExpression::getKind() const
// Kind 15
{
    return ExpressionKind::UDF;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> UDFExpression::clone(IURefReplacer* replacer) const
// Same function, cloned arguments
{
    return std::make_unique<UDFExpression>(funcId, function, cloneChildren(arguments, replacer));
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> UDFExpression::getEstimate(EstimationContext* context)
// Unknown for a volatile call, else the combined distinct counts of the arguments
{
    if (estimate) return estimate;
    if (isVolatileCall()) {
        estimate = makeUnknownEstimate();
        return estimate;
    }
    std::vector<Expression*> children;
    children.reserve(arguments.size());
    for (auto& argument : arguments) children.push_back(argument.get());
    estimate = makeDistinctEstimate(combinedDistinctCountOf(context, children.data(), static_cast<uint32_t>(children.size())));
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t UDFExpression::hashWithMapping(IUMapper& mapper) const
// The arguments hashed under the mapping
{
    return hashWith(&mapper);
}
//---------------------------------------------------------------------------
bool UDFExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Same function and equal arguments; a volatile call equals nothing
{
    if (other.getKind() != ExpressionKind::UDF) return false;
    auto& o = static_cast<const UDFExpression&>(other);
    if (o.funcId != funcId || isVolatileCall()) return false;
    return childrenEqual(arguments, o.arguments, mapper);
}
//---------------------------------------------------------------------------
bool UDFExpression::equals(const Expression& other) const
// Arguments by equals
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool UDFExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Arguments by equalsWithMapping
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* UDFExpression::getChildSlot(uint32_t index)
// The arguments
{
    return index < arguments.size() ? &arguments[index] : nullptr;
}
//---------------------------------------------------------------------------
void UDFExpression::remapIUs(IUMapper& mapper)
// Every argument
{
    remapChildren(arguments, mapper);
}
//---------------------------------------------------------------------------
void UDFExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t /*mode*/)
// A strict call that is not volatile gives NULL for a NULL literal argument
{
    for (auto& argument : arguments) argument->simplifyGuarded(context, phase, op, argument, 0);
    if (!isVolatileCall() && isStrictCall()) {
        for (auto& argument : arguments) {
            if (typeword::isNullable(argument->getType()) && isNullConstant(argument.get())) {
                self.replace(makeNullConstant(type));
                return;
            }
        }
    }
    invalidate();
}
//---------------------------------------------------------------------------
bool UDFExpression::updateType()
// The function's type never changes
{
    return false;
}
//---------------------------------------------------------------------------
void UDFExpression::visit(const PlanSerializer& serializer)
// "funcId", "arguments"; reading resolves the function
{
    serializer.member("funcId", &funcId, &readJsonUInt32, &writeJsonUInt32);
    serializer.expressionList("arguments", arguments, this, false);
    if (serializer.isReading()) {
        function = resolveFunction(funcId);
        type = resultType();
    }
}
//---------------------------------------------------------------------------
void UDFExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the visit function
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void UDFExpression::serialize(PlanWriter& writer) const
// Header "udf", then the members
{
    PlanObjectScope scope(writer, *this);
    const_cast<UDFExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
