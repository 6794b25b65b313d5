#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/estimation/GroupCountEstimation.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The path of messages
constexpr const char* inExpressionSource = "cts/algebra/expressions/InExpression.cpp";
//---------------------------------------------------------------------------
/// The constructor used by the plan reader
const ExpressionFactoryRegistration inRegistration(ExpressionKind::In, [] { return std::unique_ptr<Expression>(new InExpression()); });
//---------------------------------------------------------------------------
/// Reads a std::vector<T> from an array, each element by readElement
template <typename T, JSONSerializer::ReadFunction readElement>
void readList(void* readContext, const JSONValue& json, void* field)
// The list is resized to the array, new elements start empty, and each is read in place
{
    auto& list = *static_cast<std::vector<T>*>(field);
    const JSONValue& array = json.asArray();
    list.assign(array.size(), T{});
    size_t index = 0;
    for (const JSONValue* element = array.getFirstChild(); element; element = element->getNext()) readElement(readContext, *element, &list[index++]);
}
//---------------------------------------------------------------------------
/// Writes a std::vector<T> as an array, each element by writeElement
template <typename T, JSONSerializer::WriteFunction writeElement>
void writeList(JSONWriter& writer, const void* field)
// One JSON value per element
{
    JSONWriter::Array array(writer);
    for (auto& element : *static_cast<const std::vector<T>*>(field)) {
        array.next();
        writeElement(writer, &element);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
InExpression::InExpression()
// Empty
{
}
//---------------------------------------------------------------------------
InExpression::InExpression(std::vector<ExpressionPtr> inputs, std::vector<Value> values, std::vector<Collation> collates, bool match)
    : input(std::move(inputs)), values(std::move(values)), collates(std::move(collates)), match(match)
// Adopts the inputs, then derives the type
{
    adoptChildren(input, this);
    type = computeType();
}
//---------------------------------------------------------------------------
InExpression::~InExpression()
// Collations, values, then the inputs
{
}
//---------------------------------------------------------------------------
TypeWord InExpression::computeType() const
// Integer not null with match; else bool, nullable by the inputs outside null-matching columns
{
    if (match) return typeword::make(SqlTypeId::Integer);
    bool nullable = false;
    for (uint32_t column = 0; column < input.size(); ++column)
        if (typeword::isNullable(input[column]->getType()) && !isNullMatching(column)) nullable = true;
    return typeword::make(SqlTypeId::Bool, 0, 0, nullable);
}
//---------------------------------------------------------------------------
ExpressionHash InExpression::hashWith(IUMapper* mapper) const
// {kind, type, match, inputs..., one packed hash per row, collations...}
{
    ExpressionHashBuilder builder(ExpressionKind::In, type, mapper);
    builder.add(match);
    builder.addChildren(input);
    uint32_t n = getInputCount();
    SmallVector<PackValueEntry, 64> row;
    for (uint32_t start = 0; n && start < values.size(); start += n) {
        row.clear();
        for (uint32_t column = 0; column < n; ++column) row.push_back(PackValueEntry{values[start + column], collates[column]});
        builder.add(packValues(row.begin(), n, false));
    }
    for (auto& collation : collates) builder.addCollation(collation);
    if (mapper) return {builder.getHash(), 0};
    // A match index is never NULL, so only the bool form propagates NULLs
    bool strict = !match;
    for (uint32_t column = 0; column < n; ++column) strict = strict && input[column]->isStrictOperand() && !isNullMatching(column);
    return builder.finish(strict);
}
//---------------------------------------------------------------------------
ExpressionHash InExpression::computeHash() const
// The cached hashes of the inputs
{
    return hashWith(nullptr);
}
//---------------------------------------------------------------------------
std::optional<Value> InExpression::evaluateConstant(bool cheap) const
// The first row equal to the constant inputs, two NULLs being equal
{
    if (cheap && values.size() > 16) return {};
    uint32_t n = getInputCount();
    std::vector<const Value*> x(n);
    for (uint32_t column = 0; column < n; ++column)
        if (!(x[column] = constantValue(input[column].get()))) return {};
    auto result = [&](int32_t row) { return match ? Value::makeInt32(type, row) : Value::makeBool(type, row >= 0); };
    for (uint32_t column = 0; column < n; ++column)
        if (x[column]->isNull && !isNullMatching(column)) return match ? result(-1) : Value::makeNull(type);
    for (uint32_t row = 0; n && row < values.size() / n; ++row) {
        bool matches = true;
        for (uint32_t column = 0; matches && column < n; ++column) matches = Value::equalsForGrouping(*x[column], values[row * n + column], &collates[column]);
        if (matches) return result(static_cast<int32_t>(row));
    }
    return result(-1);
}
//---------------------------------------------------------------------------
ExpressionKind InExpression::getKind() const
// Kind 8
{
    return ExpressionKind::In;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> InExpression::clone(IURefReplacer* replacer) const
// Cloned inputs, copied values and collations
{
    return std::make_unique<InExpression>(cloneChildren(input, replacer), values, collates, match);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> InExpression::getEstimate(EstimationContext* context)
// Rows against the distinct input tuples
{
    if (estimate) return estimate;
    std::vector<std::shared_ptr<ColumnEstimate>> estimates;
    estimates.reserve(input.size());
    for (auto& in : input) estimates.push_back(in->getEstimateGuarded(context));
    double distinct = estimateDistinctCombinations(estimates.data(), static_cast<uint32_t>(estimates.size()), nullptr);
    double rows = getRowCount();
    if (match)
        estimate = makeDistinctEstimate(std::min(distinct, rows));
    else
        estimate = makeBooleanEstimate(distinct > rows ? rows / distinct : 1.0);
    return estimate;
}
//---------------------------------------------------------------------------
uint64_t InExpression::hashWithMapping(IUMapper& mapper) const
// The inputs hashed under the mapping
{
    return hashWith(&mapper).hash;
}
//---------------------------------------------------------------------------
bool InExpression::equalsWith(const Expression& other, IUMapper* mapper) const
// Kind, type, match, collations, inputs, then the values with their types
{
    if (other.getKind() != ExpressionKind::In) return false;
    auto& o = static_cast<const InExpression&>(other);
    if (o.type != type || o.match != match || o.values.size() != values.size() || o.collates.size() != collates.size()) return false;
    for (size_t index = 0; index < collates.size(); ++index)
        if (!sameCollation(collates[index], o.collates[index])) return false;
    if (!childrenEqual(input, o.input, mapper)) return false;
    // Values of different types may compare equal yet pack differently
    for (size_t index = 0; index < values.size(); ++index)
        if (values[index].type != o.values[index].type || !Value::equalsForGrouping(values[index], o.values[index], nullptr)) return false;
    return true;
}
//---------------------------------------------------------------------------
bool InExpression::equals(const Expression& other) const
// Inputs by equals
{
    return equalsWith(other, nullptr);
}
//---------------------------------------------------------------------------
bool InExpression::equalsWithMapping(const Expression& other, IUMapper& mapper) const
// Inputs by equalsWithMapping
{
    return equalsWith(other, &mapper);
}
//---------------------------------------------------------------------------
ExpressionPtr* InExpression::getChildSlot(uint32_t index)
// The inputs; the values are no children
{
    return index < input.size() ? &input[index] : nullptr;
}
//---------------------------------------------------------------------------
void InExpression::remapIUs(IUMapper& mapper)
// Every input
{
    remapChildren(input, mapper);
}
//---------------------------------------------------------------------------
void InExpression::simplify(OptimizerContext* context, OptimizerPhase phase, Operator* op, ExpressionPtr& self, int32_t mode)
// The inputs, then folding when all are constant
{
    int32_t inputMode = (mode != 0 && typeword::isNullable(type)) ? 1 : 0;
    for (auto& in : input) in->simplifyGuarded(context, phase, op, in, inputMode);
    bool allConstant = std::all_of(input.begin(), input.end(), [](const ExpressionPtr& in) { return constantValue(in.get()); });
    if (allConstant && foldToConstant(self, mode, false)) return;
    invalidate();
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> InExpression::cloneIfIUsAvailable(Operator* root) const
// The whole expression, else the projection onto the inputs that can be copied
{
    if (match) return nullptr;
    if (auto whole = Expression::cloneIfIUsAvailable(root)) return whole;
    std::vector<uint32_t> columns;
    std::vector<ExpressionPtr> copies;
    for (uint32_t column = 0; column < input.size(); ++column) {
        auto copy = input[column]->cloneIfIUsAvailable(root);
        if (!copy) continue;
        columns.push_back(column);
        copies.emplace_back(nullptr, std::move(copy));
    }
    return project(columns, std::move(copies));
}
//---------------------------------------------------------------------------
std::unique_ptr<InExpression> InExpression::projectOnto(const std::vector<uint32_t>& columns) const
// Copies of the inputs at the positions
{
    if (match) return nullptr;
    std::vector<ExpressionPtr> copies;
    for (uint32_t column : columns) copies.emplace_back(nullptr, input[column]->cloneGuarded(nullptr));
    return project(columns, std::move(copies));
}
//---------------------------------------------------------------------------
std::unique_ptr<InExpression> InExpression::project(const std::vector<uint32_t>& columns, std::vector<ExpressionPtr> inputs) const
// Every row of values contributes its entries at the positions
{
    if (columns.empty()) return nullptr;
    std::vector<Collation> keptCollations;
    for (uint32_t column : columns) keptCollations.push_back(collates[column]);
    std::vector<Value> keptValues;
    uint32_t n = getInputCount();
    keptValues.reserve(getRowCount() * columns.size());
    for (uint32_t start = 0; start < values.size(); start += n)
        for (uint32_t column : columns) keptValues.push_back(values[start + column]);
    return std::make_unique<InExpression>(std::move(inputs), std::move(keptValues), std::move(keptCollations), false);
}
//---------------------------------------------------------------------------
bool InExpression::updateType()
// Recomputes the type
{
    TypeWord newType = computeType();
    if (newType == type) return false;
    setType(newType);
    return true;
}
//---------------------------------------------------------------------------
void InExpression::visit(const PlanSerializer& serializer)
// "input", "values", "collates", then "match" only when set
{
    serializer.expressionList("input", input, this, false);
    serializer.member("values", &values, &readList<Value, readValueJson>, &writeList<Value, writeValueJson>);
    serializer.member("collates", &collates, &readList<Collation, readJsonCollation>, &writeList<Collation, writeJsonCollation>);
    if (serializer.isReading()) match = false;
    serializer.member("match", &match, &readJsonBool, &writeJsonBool, match || serializer.isReading() ? JSONSerializer::Optional : JSONSerializer::Omit);
    if (!serializer.isReading()) return;
    // The rows and collations are indexed by column: a list of another shape would be read out of bounds
    if (input.empty() || collates.size() != input.size() || values.size() % input.size()) throw RuntimeException(sqlstate::InternalError, sourceMessage(inExpressionSource, "invalid shape of an IN list"));
    type = computeType();
}
//---------------------------------------------------------------------------
void InExpression::deserialize(PlanReader& reader, const JSONValue& object)
// Through the visit function
{
    PlanSerializer serializer(reader, object);
    visit(serializer);
}
//---------------------------------------------------------------------------
void InExpression::serialize(PlanWriter& writer) const
// Header "in", then the members
{
    PlanObjectScope scope(writer, *this);
    const_cast<InExpression*>(this)->visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
