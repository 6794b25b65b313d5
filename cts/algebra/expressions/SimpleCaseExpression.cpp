#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The most cases constant evaluation looks at when cheap
static constexpr size_t cheapCaseLimit = 16;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Registers the reading constructor
const ExpressionFactoryRegistration simpleCaseRegistration(ExpressionKind::SimpleCase, [] { return std::unique_ptr<Expression>(new SimpleCaseExpression()); });
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SimpleCaseExpression::SimpleCaseExpression() = default;
//---------------------------------------------------------------------------
SimpleCaseExpression::SimpleCaseExpression(std::unique_ptr<Expression> input, std::vector<ExpressionPair> cases, std::unique_ptr<Expression> elseResult, const Collation& collation)
    : input(this, std::move(input)), cases(std::move(cases)), elseResult(this, std::move(elseResult)), collation(collation)
// Constructor
{
    adoptChildren(this->cases, this);
    type = caseResultType(this->cases, this->elseResult.get());
}
//---------------------------------------------------------------------------
SimpleCaseExpression::~SimpleCaseExpression()
// Destructor
{
}
//---------------------------------------------------------------------------
void SimpleCaseExpression::visit(const PlanSerializer& serializer)
// Read or write the members
{
    serializer.expression("input", input, this, false);
    visitExpressionPairs(serializer, "cases", cases, this, "value", "result");
    serializer.expression("else", elseResult, this, true);
    if (serializer.isReading()) collation = {};
    serializer.member("collate", &collation, readJsonCollation, writeJsonCollation, PlanSerializer::Optional);
    if (serializer.isReading()) {
        if (cases.empty()) throw RuntimeException(sqlstate::InternalError, sourceMessage("cts/algebra/expressions/SimpleCaseExpression.cpp", "case without branches"));
        type = caseResultType(cases, elseResult.get());
    }
}
//---------------------------------------------------------------------------
ExpressionHashBuilder SimpleCaseExpression::hashWords(IUMapper* mapper) const
// The words of the hash
{
    ExpressionHashBuilder builder(ExpressionKind::SimpleCase, type, mapper);
    builder.addChild(*input);
    builder.addPairs(cases);
    if (elseResult) builder.addChild(*elseResult);
    builder.addCollation(collation);
    return builder;
}
//---------------------------------------------------------------------------
ExpressionHash SimpleCaseExpression::computeHash() const
// The hash and the property bits
{
    return hashWords(nullptr).finish(false);
}
//---------------------------------------------------------------------------
std::optional<Value> SimpleCaseExpression::evaluateConstant(bool cheap) const
// The result of the first case equal to a constant input
{
    auto* inputValue = constantValue(input.get());
    if (!inputValue) return {};
    for (size_t index = 0; index < cases.size(); ++index) {
        auto* caseValue = constantValue(cases[index].first.get());
        if (!caseValue || (cheap && index >= cheapCaseLimit)) return {};
        if (Value::equals(*inputValue, *caseValue, &collation) == 2) return copyConstantValue(cases[index].second.get());
    }
    if (!elseResult) return Value::makeNull(type);
    return copyConstantValue(elseResult.get());
}
//---------------------------------------------------------------------------
ExpressionKind SimpleCaseExpression::getKind() const
// The kind
{
    return ExpressionKind::SimpleCase;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> SimpleCaseExpression::clone(IURefReplacer* replacer) const
// A deep copy: cases, ELSE, input
{
    auto casesCopy = cloneChildren(cases, replacer);
    auto elseCopy = cloneOptional(elseResult, replacer);
    auto inputCopy = input->cloneGuarded(replacer);
    return std::make_unique<SimpleCaseExpression>(std::move(inputCopy), std::move(casesCopy), elseCopy.release(), collation);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> SimpleCaseExpression::getEstimate(EstimationContext* context)
// The combined distinct count of the results, at most that of the input
{
    if (estimate) return estimate;
    double inputCount = input->getEstimateGuarded(context)->distinctCount();
    auto results = secondPointers(cases, elseResult);
    double resultCount = combinedDistinctCountOf(context, results.data(), static_cast<uint32_t>(results.size()));
    estimate = makeDistinctEstimate(std::min(resultCount, inputCount));
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t SimpleCaseExpression::hashWithMapping(IUMapper& mapper) const
// The hash with the children's IUs mapped
{
    return hashWords(&mapper).getHash();
}
//---------------------------------------------------------------------------
bool SimpleCaseExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Same kind, type and fields, and equal children?
{
    if (other.getKind() != ExpressionKind::SimpleCase || other.getType() != type) return false;
    auto& o = static_cast<const SimpleCaseExpression&>(other);
    return sameCollation(collation, o.collation) && childEqual(*input, *o.input, mapper) && childrenEqual(cases, o.cases, mapper) && optionalEqual(elseResult, o.elseResult, mapper);
}
//---------------------------------------------------------------------------
bool SimpleCaseExpression::equals(const Expression& other) const
// Same kind, type and fields, and equal children?
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool SimpleCaseExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// As equals, with the other's IUs mapped
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* SimpleCaseExpression::getChildSlot(uint32_t index)
// 0 the input, 2k + 1 and 2k + 2 case k, 2n + 1 the ELSE slot
{
    if (index == 0) return &input;
    size_t caseIndex = (index - 1) / 2;
    if (caseIndex < cases.size()) return (index % 2) ? &cases[caseIndex].first : &cases[caseIndex].second;
    if (index == 2 * cases.size() + 1) return &elseResult;
    return nullptr;
}
//---------------------------------------------------------------------------
void SimpleCaseExpression::remapIUs(IUMapper& mapper)
// Remap input, cases and ELSE
{
    input->remapIUsGuarded(mapper);
    remapChildren(cases, mapper);
    if (elseResult) elseResult->remapIUsGuarded(mapper);
}
//---------------------------------------------------------------------------
void SimpleCaseExpression::replaceByElse(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode, bool evaluateInput)
// Put the ELSE, or a NULL without one, in place of the CASE and simplify it;
// with evaluateInput an input that may fail is still evaluated first, for its error
{
    std::unique_ptr<Expression> replacement = elseResult ? elseResult.release() : makeNullConstant(type);
    if (evaluateInput && skippingMayHideError(*input, true)) {
        // falseornull(input) never selects its branch
        std::vector<ExpressionPair> branches;
        branches.push_back(ExpressionPair{ExpressionPtr({}, std::make_unique<UnaryExpression>(operation::FalseOrNull, input.release())), ExpressionPtr({}, makeNullConstant(replacement->getType()))});
        replacement = std::make_unique<SearchedCaseExpression>(std::move(branches), std::move(replacement));
    }
    self.replace(std::move(replacement));
    self->simplifyGuarded(context, phase, op, self, mode);
}
//---------------------------------------------------------------------------
void SimpleCaseExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// Decide the cases whose value is constant: convert, drop the never matching, pick the match of a constant input
{
    input->simplifyGuarded(context, phase, op, input, 0);
    if (isNullConstant(input.get())) {
        replaceByElse(context, phase, op, self, mode, false);
        return;
    }
    std::optional<Value> inputValue;
    if (auto* value = constantValue(input.get())) inputValue = *value;
    TypeWord inputType = input->getType();

    // Was a case dropped for a value the input can never equal? A comparison
    // with it raises the input's error; one with NULL does not look at the input
    bool droppedValue = false;
    // The cases that can never match go in one pass after the loop: erasing
    // each at once costs quadratic time
    std::vector<bool> dropped(cases.size());
    size_t droppedCount = 0;
    for (size_t index = 0; index < cases.size(); ++index) {
        auto& entry = cases[index];
        entry.first->simplifyGuarded(context, phase, op, entry.first, 0);
        entry.second->simplifyGuarded(context, phase, op, entry.second, 0);
        auto* caseValue = constantValue(entry.first.get());
        if (!caseValue) {
            inputValue.reset();
            continue;
        }
        Value converted = *caseValue;
        bool mayMatch = true;
        if (converted.type != inputType) {
            int32_t result = converted.coerceTo(inputType, 0, 1);
            if (result == 0) {
                // Not decided here, the case may still match at run time: a
                // later match must not be taken over it
                inputValue.reset();
                continue;
            }
            mayMatch = (result == 1);
            droppedValue |= !mayMatch && !converted.isNull;
            if (mayMatch) entry.first.replace(std::make_unique<ConstExpression>(converted));
        }
        if (mayMatch && inputValue) {
            if (Value::equals(*inputValue, converted, &collation) == 2) {
                self.replace(entry.second.release());
                return;
            }
            mayMatch = false;
        }
        if (mayMatch) continue;
        dropped[index] = true;
        ++droppedCount;
    }
    if (droppedCount && droppedCount == cases.size()) {
        replaceByElse(context, phase, op, self, mode, droppedValue);
        return;
    }
    size_t kept = 0;
    for (size_t index = 0; index < cases.size(); ++index)
        if (!dropped[index]) {
            if (kept != index) cases[kept] = std::move(cases[index]);
            ++kept;
        }
    cases.erase(cases.begin() + kept, cases.end());
    if (elseResult) elseResult->simplifyGuarded(context, phase, op, elseResult, 0);
    invalidate();
}
//---------------------------------------------------------------------------
bool SimpleCaseExpression::updateType()
// The type is fixed
{
    return false;
}
//---------------------------------------------------------------------------
void SimpleCaseExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Read the members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void SimpleCaseExpression::serialize(PlanWriter& writer) const
// Write the expression
{
    PlanObjectScope scope(writer, *this);
    const_cast<SimpleCaseExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
