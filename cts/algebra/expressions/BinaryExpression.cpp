#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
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
/// The state of a binary operation evaluated in generated code
struct BinaryEvaluation {
    /// The function
    const BinaryFunction* function;
    /// The result type
    TypeWord resultType;
};
//---------------------------------------------------------------------------
/// Emits the function on arguments 0 and 1
void emitBinary(void* state, SQLValue* arguments, SQLValue& output)
// The function's code generation
{
    auto* evaluation = static_cast<const BinaryEvaluation*>(state);
    output = evaluation->function->emit(arguments[0], arguments[1], emitmode::Strict);
}
//---------------------------------------------------------------------------
/// Is the operation volatile?
bool isVolatileOperation(uint32_t operation)
// Bit 0 of the property word
{
    return operationProperties(operation) & operationproperty::Volatile;
}
//---------------------------------------------------------------------------
/// A constant value cast to the type a function accepts
Value acceptedValue(const Value& value, TypeWord accepted)
// Unchanged when the types agree
{
    return value.type == accepted ? value : value.castTo(accepted);
}
//---------------------------------------------------------------------------
/// Registers the reading constructor of the binary operations
const OperationFactoryRegistration binaryRegistration(
    1, [](uint32_t operation) { return std::unique_ptr<Expression>(new BinaryExpression(operation)); }, [](const Expression& expression) { return static_cast<const BinaryExpression&>(expression).getOperation(); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BinaryExpression::BinaryExpression(uint32_t operation) : operation(operation)
// Filled by deserialize
{
}
//---------------------------------------------------------------------------
BinaryExpression::BinaryExpression(uint32_t operation, std::unique_ptr<Expression> left, std::unique_ptr<Expression> right)
    : left(this, std::move(left)), right(this, std::move(right)), operation(operation)
// The type follows the operands
{
    type = computeType();
}
//---------------------------------------------------------------------------
BinaryExpression::~BinaryExpression() = default;
//---------------------------------------------------------------------------
TypeWord BinaryExpression::computeType() const
// The function of the operation for the operand types
{
    return binaryFunctionResultType(operation, left->getType(), right->getType());
}
//---------------------------------------------------------------------------
uint64_t BinaryExpression::hashOf(uint64_t leftHash, uint64_t rightHash) const
// {0, type, left hash, right hash, operation}
{
    uint64_t words[5] = {static_cast<uint64_t>(ExpressionKind::Binary), type, leftHash, rightHash, operation};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
ExpressionHash BinaryExpression::computeHash() const
// Both operands' bits, adjusted by the operation's properties
{
    uint32_t properties = operationProperties(operation);
    ExpressionFlags l = left->getFlags(), r = right->getFlags();
    ExpressionFlags flags = expressionflags::isValid;
    if (properties & operationproperty::Volatile)
        flags |= expressionflags::isVolatile;
    else
        flags |= (l & r & expressionflags::isConstant) | ((l | r) & expressionflags::isVolatile);
    if (!(properties & operationproperty::NotNullPropagating) && left->isStrictOperand() && right->isStrictOperand()) flags |= expressionflags::isStrict;
    return {hashOf(left->getHash(), right->getHash()), flags};
}
//---------------------------------------------------------------------------
std::optional<Value> BinaryExpression::evaluateConstant(bool /*cheap*/) const
// The function run by generated code on the constants, cast to the accepted types
{
    const Value* l = constantValue(left.get());
    const Value* r = constantValue(right.get());
    if (!l || !r || isVolatileOperation(operation)) return std::nullopt;
    TypeWord acceptedLeft = 0, acceptedRight = 0;
    const BinaryFunction& function = requireBinaryFunction(operation, l->type, r->type, acceptedLeft, acceptedRight);
    Value arguments[2] = {acceptedValue(*l, acceptedLeft), acceptedValue(*r, acceptedRight)};
    BinaryEvaluation evaluation{&function, type};
    // The function's code depends on the accepted types alone
    return foldedValue(evaluateValueOperation(type, 2, arguments, &emitBinary, &evaluation, 0, &function));
}
//---------------------------------------------------------------------------
ExpressionKind BinaryExpression::getKind() const
// Kind 0
{
    return ExpressionKind::Binary;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> BinaryExpression::clone(IURefReplacer* replacer) const
// Both operands with the replacer
{
    return std::make_unique<BinaryExpression>(operation, left->cloneGuarded(replacer), right->cloneGuarded(replacer));
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> BinaryExpression::getEstimate(EstimationContext* context)
// The function's estimate from the operands' estimates
{
    if (estimate) return estimate;
    TypeWord acceptedLeft = 0, acceptedRight = 0;
    const BinaryFunction& function = requireBinaryFunction(operation, left->getType(), right->getType(), acceptedLeft, acceptedRight);
    estimate = function.buildEstimate(left->getEstimateGuarded(context), right->getEstimateGuarded(context));
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t BinaryExpression::hashWithMapping(IUMapper& mapper) const
// The operands' mapped hashes
{
    return hashOf(left->hashWithMappingGuarded(mapper), right->hashWithMappingGuarded(mapper));
}
//---------------------------------------------------------------------------
bool BinaryExpression::equals(const Expression& other) const
// Same type and operation, operands equal in order
{
    if (other.getKind() != ExpressionKind::Binary) return false;
    auto& o = static_cast<const BinaryExpression&>(other);
    return type == o.type && operation == o.operation && left->equalsGuarded(*o.left) && right->equalsGuarded(*o.right);
}
//---------------------------------------------------------------------------
bool BinaryExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Operands under the mapper
{
    if (other.getKind() != ExpressionKind::Binary) return false;
    auto& o = static_cast<const BinaryExpression&>(other);
    return type == o.type && operation == o.operation && left->equalsWithMappingGuarded(*o.left, mapper) && right->equalsWithMappingGuarded(*o.right, mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* BinaryExpression::getChildSlot(uint32_t index)
// Left, then right
{
    switch (index) {
        case 0: return &left;
        case 1: return &right;
        default: return nullptr;
    }
}
//---------------------------------------------------------------------------
void BinaryExpression::remapIUs(IUMapper& mapper)
// Left, then right
{
    left->remapIUsGuarded(mapper);
    right->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
void BinaryExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Constant operands fold; a NULL operand of a null-propagating operation makes the whole NULL
{
    left->simplifyGuarded(context, phase, op, left, 0);
    right->simplifyGuarded(context, phase, op, right, 0);
    bool constants = left->getKind() == ExpressionKind::Const && right->getKind() == ExpressionKind::Const;
    if (constants && !isVolatileOperation(operation) && foldToConstant(self, mode, false)) return;
    if (!(operationProperties(operation) & operationproperty::NotNullPropagating) && (isNullConstant(left.get()) || isNullConstant(right.get()))) {
        if (mode == 2)
            self.replace(makeBoolConstant(false));
        else
            self.replace(makeNullConstant(type));
        return;
    }
    invalidate();
}
//---------------------------------------------------------------------------
bool BinaryExpression::updateType()
// The rule of the constructor
{
    TypeWord newType = computeType();
    if (newType == type) return false;
    type = newType;
    invalidate();
    return true;
}
//---------------------------------------------------------------------------
void BinaryExpression::visit(const PlanSerializer& serializer)
// The operands; reading recomputes the type
{
    serializer.expression("left", left, this, false);
    serializer.expression("right", right, this, false);
    if (serializer.isReading()) type = computeType();
}
//---------------------------------------------------------------------------
void BinaryExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the shared visit
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void BinaryExpression::serialize(PlanWriter& writer) const
// The header carries the operation's name
{
    PlanObjectScope scope(writer, *this);
    const_cast<BinaryExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
