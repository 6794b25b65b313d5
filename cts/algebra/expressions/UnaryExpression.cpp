#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The state of a unary operation evaluated in generated code
struct UnaryEvaluation {
    /// The function
    const UnaryFunction* function;
    /// The result type
    TypeWord resultType;
};
//---------------------------------------------------------------------------
/// Emits the function on argument 0
void emitUnary(void* state, SQLValue* arguments, SQLValue& output)
// The function's code generation
{
    auto* evaluation = static_cast<const UnaryEvaluation*>(state);
    output = evaluation->function->emit(arguments[0], emitmode::Strict);
}
//---------------------------------------------------------------------------
/// Is the operation volatile?
bool isVolatileOperation(uint32_t operation)
// Bit 0 of the property word
{
    return operationProperties(operation) & operationproperty::Volatile;
}
//---------------------------------------------------------------------------
/// Registers the reading constructor of the unary operations
const OperationFactoryRegistration unaryRegistration(
    0, [](uint32_t operation) { return std::unique_ptr<Expression>(new UnaryExpression(operation)); }, [](const Expression& expression) { return static_cast<const UnaryExpression&>(expression).getOperation(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool isNegation(const Expression* expression)
// A unary "not"
{
    return expression && expression->getKind() == ExpressionKind::Unary && static_cast<const UnaryExpression*>(expression)->getOperation() == operation::Not;
}
//---------------------------------------------------------------------------
UnaryExpression::UnaryExpression(uint32_t operation) : operation(operation)
// Filled by deserialize
{
}
//---------------------------------------------------------------------------
UnaryExpression::UnaryExpression(uint32_t operation, std::unique_ptr<Expression> input) : input(this, std::move(input)), operation(operation)
// The type follows the operand
{
    type = computeType();
}
//---------------------------------------------------------------------------
UnaryExpression::~UnaryExpression() = default;
//---------------------------------------------------------------------------
TypeWord UnaryExpression::computeType() const
// The function of the operation for the operand type or one of its promotions
{
    return unaryFunctionResultType(operation, input->getType());
}
//---------------------------------------------------------------------------
uint64_t UnaryExpression::hashOf(uint64_t inputHash) const
// {16, type, operand hash, operation}
{
    uint64_t words[4] = {static_cast<uint64_t>(ExpressionKind::Unary), type, inputHash, operation};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
ExpressionHash UnaryExpression::computeHash() const
// The operand's bits, adjusted by the operation's properties
{
    uint32_t properties = operationProperties(operation);
    ExpressionFlags inputFlags = input->getFlags();
    ExpressionFlags flags = expressionflags::isValid;
    if (properties & operationproperty::Volatile)
        flags |= expressionflags::isVolatile;
    else
        flags |= inputFlags & (expressionflags::isConstant | expressionflags::isVolatile);
    if ((!(properties & operationproperty::NotNullPropagating) || operation == operation::IsNotNull) && input->isStrictOperand()) flags |= expressionflags::isStrict;
    return {hashOf(input->getHash()), flags};
}
//---------------------------------------------------------------------------
std::optional<Value> UnaryExpression::evaluateConstant(bool /*cheap*/) const
// The function run by generated code on the constant, cast to the accepted type
{
    const Value* constant = constantValue(input.get());
    if (!constant || isVolatileOperation(operation)) return std::nullopt;
    TypeWord accepted = 0;
    const UnaryFunction& function = requireUnaryFunction(operation, constant->type, accepted);
    Value argument = constant->type == accepted ? *constant : constant->castTo(accepted);
    UnaryEvaluation evaluation{&function, type};
    // The function's code depends on the accepted type alone
    return foldedValue(evaluateValueOperation(type, 1, &argument, &emitUnary, &evaluation, 0, &function));
}
//---------------------------------------------------------------------------
ExpressionKind UnaryExpression::getKind() const
// Kind 16
{
    return ExpressionKind::Unary;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> UnaryExpression::clone(IURefReplacer* replacer) const
// The operand with the replacer
{
    return std::make_unique<UnaryExpression>(operation, input->cloneGuarded(replacer));
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> UnaryExpression::getEstimate(EstimationContext* context)
// The function's estimate from the operand's estimate
{
    if (estimate) return estimate;
    TypeWord accepted = 0;
    estimate = requireUnaryFunction(operation, input->getType(), accepted).buildEstimate(input->getEstimateGuarded(context));
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t UnaryExpression::hashWithMapping(IUMapper& mapper) const
// The operand's mapped hash
{
    return hashOf(input->hashWithMappingGuarded(mapper));
}
//---------------------------------------------------------------------------
bool UnaryExpression::equals(const Expression& other) const
// Same type and operation, equal operands
{
    if (other.getKind() != ExpressionKind::Unary) return false;
    auto& o = static_cast<const UnaryExpression&>(other);
    return type == o.type && operation == o.operation && input->equalsGuarded(*o.input);
}
//---------------------------------------------------------------------------
bool UnaryExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Operands under the mapper
{
    if (other.getKind() != ExpressionKind::Unary) return false;
    auto& o = static_cast<const UnaryExpression&>(other);
    return type == o.type && operation == o.operation && input->equalsWithMappingGuarded(*o.input, mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* UnaryExpression::getChildSlot(uint32_t index)
// The operand only
{
    return index == 0 ? &input : nullptr;
}
//---------------------------------------------------------------------------
void UnaryExpression::remapIUs(IUMapper& mapper)
// The operand
{
    input->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
void UnaryExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// A rule that replaces the expression ends the simplification
{
    input->simplifyGuarded(context, phase, op, input, 0);
    if (input->getKind() == ExpressionKind::Const && !isVolatileOperation(operation) && foldToConstant(self, mode, false)) return;
    switch (operation) {
        case operation::Not:
            if (isNegation(input.get())) {
                std::unique_ptr<Expression> inner = static_cast<UnaryExpression&>(*input).input.release();
                self.replace(std::move(inner));
                return;
            }
            if (input->getKind() == ExpressionKind::Compare) {
                auto& comparison = static_cast<ComparisonExpression&>(*input);
                comparison.setMode(negateComparison(comparison.getMode()));
                self.replace(input.release());
                return;
            }
            if (input->getKind() == ExpressionKind::Nary && static_cast<NaryExpression&>(*input).getOperation() == operation::Or) {
                auto& disjunction = static_cast<NaryExpression&>(*input);
                disjunction.setOperation(operation::And);
                for (ExpressionPtr& argument : disjunction.getArguments()) {
                    std::unique_ptr<Expression> operand = argument.release();
                    argument.assign(&disjunction, std::make_unique<UnaryExpression>(operation::Not, std::move(operand)));
                    argument->simplifyGuarded(context, phase, op, argument, 0);
                }
                self.replace(input.release());
                return;
            }
            break;
        case operation::IsNotNull:
            // An operand that may fail is still evaluated for its error
            if (!typeword::isNullable(input->getType()) && !skippingMayHideError(*input, true)) {
                self.replace(makeBoolConstant(true));
                return;
            }
            break;
        case operation::FalseOrNull:
            if (mode == 2 && !skippingMayHideError(*input, true)) {
                self.replace(makeBoolConstant(false));
                return;
            }
            break;
        case operation::TrueOrNull:
            if (mode == 2) {
                operation = operation::IsNotNull;
                type = typeword::make(SqlTypeId::Bool);
            }
            break;
        default: break;
    }
    invalidate();
}
//---------------------------------------------------------------------------
bool UnaryExpression::updateType()
// The rule of the constructor
{
    TypeWord newType = computeType();
    if (newType == type) return false;
    type = newType;
    invalidate();
    return true;
}
//---------------------------------------------------------------------------
void UnaryExpression::visit(const PlanSerializer& serializer)
// The operand; reading recomputes the type
{
    serializer.expression("input", input, this, false);
    if (serializer.isReading()) type = computeType();
}
//---------------------------------------------------------------------------
void UnaryExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the shared visit
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void UnaryExpression::serialize(PlanWriter& writer) const
// The header carries the operation's name
{
    PlanObjectScope scope(writer, *this);
    const_cast<UnaryExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> makeTruthOfInput(std::unique_ptr<Expression> input, bool truth, int32_t mode)
// trueornull / falseornull of a nullable input or one that may fail
{
    bool mayFail = skippingMayHideError(*input, true);
    if (!typeword::isNullable(input->getType()) && !mayFail) return makeBoolConstant(truth);
    if (mode == 2) {
        if (!truth && !mayFail) return makeBoolConstant(false);
        if (!truth) return std::make_unique<UnaryExpression>(operation::FalseOrNull, std::move(input));
        return std::make_unique<UnaryExpression>(operation::IsNotNull, std::move(input));
    }
    return std::make_unique<UnaryExpression>(truth ? operation::TrueOrNull : operation::FalseOrNull, std::move(input));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
