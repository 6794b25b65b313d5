#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The typed access that reads a jsonb value directly in a cast's type; 0 for none
uint32_t typedJsonAccess(TypeWord target)
// By the target's type id
{
    switch (static_cast<SqlTypeId>(typeword::id(target))) {
        case SqlTypeId::SmallInt:
        case SqlTypeId::Integer:
        case SqlTypeId::BigInt: return operation::AccessInt;
        case SqlTypeId::Numeric: return operation::AccessNumeric;
        case SqlTypeId::Double: return operation::AccessDouble;
        // Dates, times and timestamps read their own texts: the typed
        // timestamp reading drops an offset, refuses a bare time and takes a
        // number or a numeric string as a raw count of microseconds. A char1
        // reads its text too: the typed reading takes a blank for the space
        // character and refuses trailing blanks, where the cast drops them
        default: return 0;
    }
}
//---------------------------------------------------------------------------
/// The n-ary operation of an expression, or null for other kinds
NaryExpression* asNary(const ExpressionPtr& slot)
// By the kind
{
    return slot->getKind() == ExpressionKind::Nary ? static_cast<NaryExpression*>(slot.get()) : nullptr;
}
//---------------------------------------------------------------------------
/// Registers the reading constructor
const ExpressionFactoryRegistration castRegistration(ExpressionKind::Cast, [] { return std::unique_ptr<Expression>(new CastExpression()); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
CastExpression::CastExpression()
// Filled by deserialize
{
}
//---------------------------------------------------------------------------
CastExpression::CastExpression(std::unique_ptr<Expression> input, TypeWord target) : Expression(target), input(this, std::move(input))
// A plain cast
{
}
//---------------------------------------------------------------------------
CastExpression::~CastExpression() = default;
//---------------------------------------------------------------------------
void CastExpression::setOrNull()
// Failures become NULL, so the type is nullable
{
    ornull = true;
    type = typeword::withNullable(type, true);
    invalidate();
}
//---------------------------------------------------------------------------
uint64_t CastExpression::hashOf(uint64_t inputHash) const
// {1, type, operand hash, ornull}
{
    uint64_t words[4] = {static_cast<uint64_t>(ExpressionKind::Cast), type, inputHash, ornull ? 1u : 0u};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
ExpressionHash CastExpression::computeHash() const
// The operand's bits unchanged
{
    ExpressionFlags flags = input->getFlags() & (expressionflags::isConstant | expressionflags::isVolatile);
    if (input->isStrictOperand()) flags |= expressionflags::isStrict;
    return {hashOf(input->getHash()), flags | expressionflags::isValid};
}
//---------------------------------------------------------------------------
std::optional<Value> CastExpression::evaluateConstant(bool /*cheap*/) const
// The value's cast; the or-null mode turns failures into NULL
{
    const Value* constant = constantValue(input.get());
    if (!constant) return std::nullopt;
    return foldedValue(constant->castTo(type, ornull ? 1 : 0));
}
//---------------------------------------------------------------------------
ExpressionKind CastExpression::getKind() const
// Kind 1
{
    return ExpressionKind::Cast;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> CastExpression::clone(IURefReplacer* replacer) const
// Same type and flag
{
    auto copy = std::make_unique<CastExpression>(input->cloneGuarded(replacer), type);
    copy->ornull = ornull;
    return copy;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> CastExpression::getEstimate(EstimationContext* context)
// A copy of the operand's estimate with its own distinct count
{
    if (estimate) return estimate;
    std::shared_ptr<ColumnEstimate> operand = input->getEstimateGuarded(context);
    estimate = ColumnEstimate::withDistinctCount(operand, operand->distinctCount());
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t CastExpression::hashWithMapping(IUMapper& mapper) const
// The operand's mapped hash
{
    return hashOf(input->hashWithMappingGuarded(mapper));
}
//---------------------------------------------------------------------------
bool CastExpression::equals(const Expression& other) const
// Same type and flag, equal operands
{
    if (other.getKind() != ExpressionKind::Cast) return false;
    auto& o = static_cast<const CastExpression&>(other);
    return type == o.type && ornull == o.ornull && input->equalsGuarded(*o.input);
}
//---------------------------------------------------------------------------
bool CastExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Operands under the mapper
{
    if (other.getKind() != ExpressionKind::Cast) return false;
    auto& o = static_cast<const CastExpression&>(other);
    return type == o.type && ornull == o.ornull && input->equalsWithMappingGuarded(*o.input, mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* CastExpression::getChildSlot(uint32_t index)
// The operand only
{
    return index == 0 ? &input : nullptr;
}
//---------------------------------------------------------------------------
void CastExpression::remapIUs(IUMapper& mapper)
// The operand
{
    input->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
void CastExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Typed jsonb access, then removal of a cast to the operand's own type, then folding
{
    NaryExpression* nary = asNary(input);
    if (nary && nary->getOperation() == operation::AccessText && !ornull && !typeword::isArray(type)) {
        const auto& arguments = nary->getArguments();
        TypeWord source = arguments.empty() ? 0 : arguments.front()->getType();
        uint32_t access = typedJsonAccess(type);
        if (access && !typeword::isArray(source) && typeword::id(source) == static_cast<uint8_t>(SqlTypeId::JSONB)) {
            nary->setOperation(access);
            if (access == operation::AccessNumeric) nary->setType(type);
        }
    }
    nary = asNary(input);
    bool access = nary && nary->getOperation() >= operation::Access && nary->getOperation() <= operation::AccessText;
    input->simplifyGuarded(context, phase, op, input, access ? mode : 0);
    if (input->getType() == type) {
        self.replace(input.release());
        return;
    }
    if (input->getKind() == ExpressionKind::Const && foldToConstant(self, mode, false)) return;
    invalidate();
}
//---------------------------------------------------------------------------
bool CastExpression::updateType()
// The target type is stored, never derived
{
    return false;
}
//---------------------------------------------------------------------------
void CastExpression::visit(const PlanSerializer& serializer)
// "input", "type", and "ornull" only when set
{
    serializer.expression("input", input, this, false);
    serializer.type("type", type);
    if (serializer.isReading()) ornull = false;
    serializer.member("ornull", &ornull, readJsonBool, writeJsonBool, ornull ? JSONSerializer::Optional : JSONSerializer::Omit);
}
//---------------------------------------------------------------------------
void CastExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the shared visit
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void CastExpression::serialize(PlanWriter& writer) const
// Through the shared visit
{
    PlanObjectScope scope(writer, *this);
    const_cast<CastExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
