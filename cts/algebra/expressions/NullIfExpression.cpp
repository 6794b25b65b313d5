#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers the reading constructor
const ExpressionFactoryRegistration nullIfRegistration(ExpressionKind::NullIf, [] { return std::unique_ptr<Expression>(new NullIfExpression()); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
NullIfExpression::NullIfExpression() = default;
//---------------------------------------------------------------------------
NullIfExpression::NullIfExpression(std::unique_ptr<Expression> input, std::unique_ptr<Expression> compare, const Collation& collation)
    : Expression(input->getType() | typeword::nullableBit), input(this, std::move(input)), compare(this, std::move(compare)), collation(collation)
// Constructor
{
}
//---------------------------------------------------------------------------
NullIfExpression::~NullIfExpression()
// Destructor; compare goes before input by the order of the members
{
}
//---------------------------------------------------------------------------
void NullIfExpression::visit(const PlanSerializer& serializer)
// Read or write the members; the collation travels along so that a plan read back compares alike
{
    serializer.expression("input", input, this, false);
    serializer.expression("compare", compare, this, false);
    if (serializer.isReading()) collation = {};
    serializer.member("collate", &collation, readJsonCollation, writeJsonCollation, PlanSerializer::Optional);
    if (serializer.isReading()) type = input->getType() | typeword::nullableBit;
}
//---------------------------------------------------------------------------
ExpressionHashBuilder NullIfExpression::hashWords(IUMapper* mapper) const
// The words of the hash
{
    ExpressionHashBuilder builder(ExpressionKind::NullIf, type, mapper);
    builder.addChild(*input);
    builder.addChild(*compare);
    builder.addCollation(collation);
    return builder;
}
//---------------------------------------------------------------------------
ExpressionHash NullIfExpression::computeHash() const
// The hash and the property bits; a NULL compare value gives the input, so
// only a compare that reads no IU keeps the input's strictness
{
    return hashWords(nullptr).finish(input->isStrictOperand() && compare->isConstant());
}
//---------------------------------------------------------------------------
std::optional<Value> NullIfExpression::evaluateConstant(bool /*cheap*/) const
// NULL when both constants are equal, else the input's value
{
    auto* inputValue = constantValue(input.get());
    auto* compareValue = constantValue(compare.get());
    if (!inputValue || !compareValue) return {};
    if (Value::equals(*inputValue, *compareValue, &collation) == 2) return Value::makeNull(type);
    return inputValue->castTo(type);
}
//---------------------------------------------------------------------------
ExpressionKind NullIfExpression::getKind() const
// The kind
{
    return ExpressionKind::NullIf;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> NullIfExpression::clone(IURefReplacer* replacer) const
// A deep copy
{
    auto compareCopy = compare->cloneGuarded(replacer);
    auto inputCopy = input->cloneGuarded(replacer);
    return std::make_unique<NullIfExpression>(std::move(inputCopy), std::move(compareCopy), collation);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> NullIfExpression::getEstimate(EstimationContext* context)
// The distinct count of the input
{
    if (!estimate) estimate = makeDistinctEstimate(input->getEstimateGuarded(context)->distinctCount());
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t NullIfExpression::hashWithMapping(IUMapper& mapper) const
// The hash with the operands' IUs mapped
{
    return hashWords(&mapper).getHash();
}
//---------------------------------------------------------------------------
bool NullIfExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Same kind, type and fields, and equal children?
{
    if (other.getKind() != ExpressionKind::NullIf || other.getType() != type) return false;
    auto& o = static_cast<const NullIfExpression&>(other);
    return sameCollation(collation, o.collation) && childEqual(*input, *o.input, mapper) && childEqual(*compare, *o.compare, mapper);
}
//---------------------------------------------------------------------------
bool NullIfExpression::equals(const Expression& other) const
// Same kind, type and fields, and equal children?
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool NullIfExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// As equals, with the other's IUs mapped
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* NullIfExpression::getChildSlot(uint32_t index)
// 0 the input, 1 the compare
{
    if (index == 0) return &input;
    if (index == 1) return &compare;
    return nullptr;
}
//---------------------------------------------------------------------------
void NullIfExpression::remapIUs(IUMapper& mapper)
// Remap input, then compare
{
    input->remapIUsGuarded(mapper);
    compare->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
void NullIfExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Fold constants, bring a constant compare to the input's type, drop a compare that never matches
{
    input->simplifyGuarded(context, phase, op, input, 0);
    compare->simplifyGuarded(context, phase, op, compare, 0);
    if (constantValue(input.get()) && constantValue(compare.get()) && foldToConstant(self, mode, false)) return;
    if (auto* compareValue = constantValue(compare.get()); compareValue && compareValue->type != input->getType()) {
        Value converted = *compareValue;
        // No conversion (0): the operands are compared in their own types, as
        // a double beyond 2^53 that stands for several bigint values is
        int32_t result = converted.coerceTo(input->getType(), 0, 1);
        if (result != 0 && result != 1) {
            self.replace(input.release());
            return;
        }
        if (result == 1) compare.replace(std::make_unique<ConstExpression>(std::move(converted)));
    }
    invalidate();
}
//---------------------------------------------------------------------------
bool NullIfExpression::updateType()
// The type is fixed
{
    return false;
}
//---------------------------------------------------------------------------
void NullIfExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Read the members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void NullIfExpression::serialize(PlanWriter& writer) const
// Write the expression
{
    PlanObjectScope scope(writer, *this);
    const_cast<NullIfExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
