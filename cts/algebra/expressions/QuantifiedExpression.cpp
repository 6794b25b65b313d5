#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/expressions/QuantifiedRewrite.hpp"
#include "rts/runtime/Value.hpp"
#include <cmath>
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The constructor used by the plan reader
const ExpressionFactoryRegistration quantifiedRegistration(ExpressionKind::Quantified, [] { return std::unique_ptr<Expression>(new QuantifiedExpression()); });
//---------------------------------------------------------------------------
/// The JSON names of the modes
constexpr const char* modeNames[] = {"=all", "<>all", "<all", "<=all", ">all", ">=all", "=some", "<>some", "<some", "<=some", ">some", ">=some"};
//---------------------------------------------------------------------------
/// Does the three-valued comparison of x and v by the mode's comparison hold?
bool comparisonHolds(const Value& x, const Value& v, uint32_t comparison, const Value::Collation* collation)
// Only TRUE holds; FALSE and NULL do not
{
    constexpr uint8_t True = 2;
    switch (comparison) {
        case 0: return Value::equals(x, v, collation) == True;
        case 1: return Value::notEquals(x, v, collation) == True;
        case 2: return Value::less(x, v, collation) == True;
        case 3: return Value::lessOrEqual(x, v, collation) == True;
        case 4: return Value::less(v, x, collation) == True;
        default: return Value::lessOrEqual(v, x, collation) == True;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* quantifiedModeName(uint32_t mode)
// From the table
{
    return mode < std::size(modeNames) ? modeNames[mode] : nullptr;
}
//---------------------------------------------------------------------------
QuantifiedExpression::QuantifiedExpression()
// Empty
{
}
//---------------------------------------------------------------------------
QuantifiedExpression::QuantifiedExpression(std::unique_ptr<Expression> input, std::vector<ExpressionPtr> values, QuantifiedMode mode, const Collation& collation)
    : input(this, std::move(input)), values(std::move(values)), collate(collation), direction(mode)
// Adopts the children, then derives the type
{
    adoptChildren(this->values, this);
    type = computeType();
}
//---------------------------------------------------------------------------
QuantifiedExpression::~QuantifiedExpression()
// Values first, then the input
{
    values.clear();
    input.reset();
}
//---------------------------------------------------------------------------
TypeWord QuantifiedExpression::computeType() const
// Nullable when any value is nullable, else by the input
{
    bool nullable = input && typeword::isNullable(input->getType());
    for (auto& value : values) nullable |= typeword::isNullable(value->getType());
    return typeword::make(SqlTypeId::Bool, 0, 0, nullable);
}
//---------------------------------------------------------------------------
ExpressionHash QuantifiedExpression::hashWith(IUMapper* mapper) const
// {kind, type, input, values..., mode, collation}; strict when every child is
// and only the input reads IUs: one list value equal to the input decides
// the result whatever a NULL in another value
{
    ExpressionHashBuilder builder(ExpressionKind::Quantified, type, mapper);
    builder.addChild(*input);
    builder.addChildren(values);
    builder.add(static_cast<uint64_t>(direction));
    builder.addCollation(collate);
    if (mapper) return {builder.getHash(), 0};
    bool strict = input->isStrictOperand();
    for (auto& value : values) strict = strict && value->isStrictOperand() && (values.size() == 1 || value->isConstant());
    return builder.finish(strict);
}
//---------------------------------------------------------------------------
ExpressionHash QuantifiedExpression::computeHash() const
// The cached hashes of the children
{
    return hashWith(nullptr);
}
//---------------------------------------------------------------------------
std::optional<Value> QuantifiedExpression::evaluateConstant(bool cheap) const
// Walks the list until a value decides; NULLs make an undecided result NULL
{
    const Value* constInput = constantValue(input.get());
    if (!constInput) return {};
    const Value& x = *constInput;
    if (x.isNull) return Value::makeNull(type);
    bool all = isAllMode(direction);
    uint32_t comparison = comparisonOfMode(direction);
    bool sawNull = false;
    for (size_t index = 0; index < values.size(); ++index) {
        if (cheap && index >= 16) return {};
        const Value* constValue = constantValue(values[index].get());
        if (!constValue) return {};
        const Value& v = *constValue;
        if (v.isNull) {
            sawNull = true;
            continue;
        }
        bool holds = comparisonHolds(x, v, comparison, &collate);
        // ALL decides false where a comparison fails, SOME decides true where one holds
        if (all && !holds) return Value::makeBool(type, false);
        if (!all && holds) return Value::makeBool(type, true);
    }
    if (sawNull) return Value::makeNull(type);
    return Value::makeBool(type, all);
}
//---------------------------------------------------------------------------
ExpressionKind QuantifiedExpression::getKind() const
// Kind 12
{
    return ExpressionKind::Quantified;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> QuantifiedExpression::clone(IURefReplacer* replacer) const
// The values first, then the input
{
    auto clonedValues = cloneChildren(values, replacer);
    auto clonedInput = input->cloneGuarded(replacer);
    return std::make_unique<QuantifiedExpression>(std::move(clonedInput), std::move(clonedValues), direction, collate);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> QuantifiedExpression::getEstimate(EstimationContext* context)
// A selectivity from the input's distinct count and the number of values
{
    if (estimate) return estimate;
    double distinct = input->getEstimateGuarded(context)->distinctCount();
    double count = static_cast<double>(values.size());
    // Ordering modes over an empty list: no value bounds the input, so the
    // ALL form holds always and the SOME form never
    double orderedAll = count > 0 ? std::pow(0.3, 1.0 + std::log(count)) : 1.0;
    double selectivity;
    switch (direction) {
        case QuantifiedMode::AllEqual: selectivity = 1.0 / distinct; break;
        case QuantifiedMode::AllNotEqual: selectivity = distinct > count ? 1.0 - count / distinct : 0.0; break;
        case QuantifiedMode::SomeEqual: selectivity = distinct > count ? count / distinct : 1.0; break;
        case QuantifiedMode::SomeNotEqual: selectivity = 1.0 - 1.0 / distinct; break;
        default:
            selectivity = isAllMode(direction) ? orderedAll : (count > 0 ? 1.0 - orderedAll : 0.0);
            break;
    }
    estimate = makeBooleanEstimate(selectivity);
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t QuantifiedExpression::hashWithMapping(IUMapper& mapper) const
// The children hashed under the mapping
{
    return hashWith(&mapper).hash;
}
//---------------------------------------------------------------------------
bool QuantifiedExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Kind, type, mode, collation and list length, then the children
{
    if (other.getKind() != ExpressionKind::Quantified) return false;
    auto& o = static_cast<const QuantifiedExpression&>(other);
    if (o.type != type || o.direction != direction || !sameCollation(o.collate, collate)) return false;
    bool inputEqual = mapper ? input->equalsWithMappingGuarded(*o.input, *mapper) : input->equalsGuarded(*o.input);
    return inputEqual && childrenEqual(values, o.values, mapper);
}
//---------------------------------------------------------------------------
bool QuantifiedExpression::equals(const Expression& other) const
// Children by equals
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool QuantifiedExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Children by equalsWithMapping
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* QuantifiedExpression::getChildSlot(uint32_t index)
// The input, then the values
{
    if (index == 0) return &input;
    if (index <= values.size()) return &values[index - 1];
    return nullptr;
}
//---------------------------------------------------------------------------
void QuantifiedExpression::remapIUs(IUMapper& mapper)
// The input, then the values
{
    input->remapIUsGuarded(mapper);
    remapChildren(values, mapper);
}
//---------------------------------------------------------------------------
void QuantifiedExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Children first; a NULL input or a constant list ends in a constant, a list
// of constants in a simpler expression
{
    input->simplifyGuarded(context, phase, op, input, 0);
    if (isNullConstant(input.get())) {
        self.replace(makeNullConstant(type));
        return;
    }
    for (auto& value : values) value->simplifyGuarded(context, phase, op, value, 0);
    invalidate();
    for (auto& value : values)
        if (!constantValue(value.get())) return;
    if (constantValue(input.get()) && foldToConstant(self, mode, false)) return;
    rewriteQuantifiedList(*this, context, phase, op, self, mode);
}
//---------------------------------------------------------------------------
bool QuantifiedExpression::updateType()
// Recomputes the type
{
    TypeWord newType = computeType();
    if (newType == type) return false;
    setType(newType);
    return true;
}
//---------------------------------------------------------------------------
void QuantifiedExpression::visit(const PlanSerializer& serializer)
// "input", "values", "direction", then the optional "collate"
{
    serializer.expression("input", input, this, false);
    serializer.expressionList("values", values, this, false);
    serializer.member("direction", &direction, &readJsonEnum<QuantifiedMode, quantifiedModeName>, &writeJsonEnum<QuantifiedMode, quantifiedModeName>);
    if (serializer.isReading()) collate = {};
    serializer.member("collate", &collate, &readJsonCollation, &writeJsonCollation, JSONSerializer::Optional);
    if (serializer.isReading()) type = computeType();
}
//---------------------------------------------------------------------------
void QuantifiedExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the visit function
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void QuantifiedExpression::serialize(PlanWriter& writer) const
// Header "quantified", then the members
{
    PlanObjectScope scope(writer, *this);
    const_cast<QuantifiedExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
