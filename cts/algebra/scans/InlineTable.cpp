#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/PackValues.hpp"
#include <algorithm>
#include <tsl/hopscotch_set.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* inlineTableSource = "cts/algebra/scans/InlineTable.cpp";
/// Plan reading creates inline tables through this factory
const OperatorFactoryRegistration inlineTableRegistration(OperatorKind::InlineTable, [](PlanReader& reader) -> std::unique_ptr<Operator> { return std::make_unique<InlineTable>(reader); });
//---------------------------------------------------------------------------
/// Hashes a constant value as the plan-time hash of a one-value tuple
struct InlineTableValueHash {
    /// The hash
    size_t operator()(const Value& value) const {
        PackValueEntry entry{value, {}};
        return packValues(&entry, 1, false);
    }
};
/// SQL equality of constant values: NULL equals nothing, not even NULL
struct InlineTableValueEqual {
    /// Are they equal?
    bool operator()(const Value& a, const Value& b) const { return Value::equals(a, b, nullptr) == 2; }
};
/// The distinct constants of one column
using InlineTableValueSet = tsl::hopscotch_set<Value, InlineTableValueHash, InlineTableValueEqual>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
InlineTable::InlineTable(std::vector<NamedIU> attributes, uint64_t count, std::vector<ExpressionPtr> values)
    : Scan(std::move(attributes)), count(count), values(std::move(values))
// Constructor
{
    for (auto& value : this->values) value.setParent(this);
}
//---------------------------------------------------------------------------
InlineTable::InlineTable(PlanReader& /*reader*/)
// Constructor
{
}
//---------------------------------------------------------------------------
InlineTable::~InlineTable()
// Destructor
{
}
//---------------------------------------------------------------------------
void InlineTable::appendColumn(NamedIU column, std::unique_ptr<Expression> value)
// With one row, the values are the columns' values in column order
{
    if (count != 1) throw RuntimeException(sqlstate::InternalError, sourceMessage(inlineTableSource, "only a one-row inline table takes new columns"));
    setIUProducer(column.iu, this);
    attributes.push_back(std::move(column));
    values.emplace_back(this, std::move(value));
    invalidateEstimates();
}
//---------------------------------------------------------------------------
void InlineTable::visit(const PlanSerializer& serializer)
// The scan's fields, "count", "values"
{
    serializeFields(serializer);
    serializer.member("count", &count, readJsonUInt64, writeJsonUInt64);
    serializer.expressionList("values", values, this, false);
}
//---------------------------------------------------------------------------
uint64_t InlineTable::hash(OperatorHashMap* /*records*/) const
// The kind, the row count and the number of columns; not the values
{
    uint64_t words[3] = {static_cast<uint64_t>(getKind()), count, attributes.size()};
    return hashBytes(words, sizeof(words), 0);
}
//---------------------------------------------------------------------------
void InlineTable::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// The same rows of equal values, and equal scan fields
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& table = static_cast<const InlineTable&>(other);
    if (table.count != count || table.values.size() != values.size()) return;
    for (size_t index = 0; index < values.size(); ++index)
        if (!values[index]->equalsGuarded(*table.values[index])) return;
    auto mapping = equalsBase(table);
    if (!mapping) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool InlineTable::producesSingleTuple(bool exactlyOne)
// By the row count
{
    return producesSingleTupleOf(count, exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* InlineTable::getFunctionalDependencies()
// With at most one row, every visible column is constant
{
    return buildFunctionalDependencies(count < 2);
}
//---------------------------------------------------------------------------
double InlineTable::estimateCardinality(OptimizerOptions& context)
// Distinct counts from the values: distinct non-NULL constants, plus one for
// every other value; then the row count times the predicates' selectivity
{
    if (getCardinality() >= 0) return getCardinality();
    double rows = static_cast<double>(count);
    if (count == 1) {
        for (auto& attribute : attributes) attribute.iu->estimate = makeDistinctEstimate(1);
    } else {
        size_t columns = attributes.size();
        std::vector<InlineTableValueSet> constants(columns);
        std::vector<uint32_t> others(columns, 0);
        size_t column = 0;
        for (auto& value : values) {
            if (columns == 0) break;
            // A NULL constant equals no value, so it counts once, like any other value
            if (value->getKind() == ExpressionKind::Const && !static_cast<const ConstExpression&>(*value).getValue().isNull)
                constants[column].insert(static_cast<const ConstExpression&>(*value).getValue());
            else
                ++others[column];
            if (++column == columns) column = 0;
        }
        for (size_t index = 0; index < columns; ++index) attributes[index].iu->estimate = makeDistinctEstimate(static_cast<double>(constants[index].size() + others[index]));
        if (count == 0) {
            setCardinality(0.0);
            return getCardinality();
        }
    }
    double selectivity = restrictionSelectivity(context, count);
    setCardinality(std::max(1.0, selectivity * rows));
    return getCardinality();
}
//---------------------------------------------------------------------------
void InlineTable::optimize(OptimizerOptions& context, OptimizerPhase phase, OperatorPtr& self)
// The values are simplified, then the scan's predicates
{
    for (auto& value : values) value->simplifyGuarded(&context, phase, this, value, 0);
    Scan::optimize(context, phase, self);
}
//---------------------------------------------------------------------------
OperatorKind InlineTable::getKind() const
// Inline table
{
    return OperatorKind::InlineTable;
}
//---------------------------------------------------------------------------
void InlineTable::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The scan's expressions, then the values
{
    Scan::collectExpressions(expressions);
    for (auto& value : values) expressions.push_back(&value);
}
//---------------------------------------------------------------------------
double InlineTable::baseCardinality()
// The row count
{
    return static_cast<double>(count);
}
//---------------------------------------------------------------------------
void InlineTable::deserialize(PlanReader& reader, const JSONValue& object)
// The members
{
    visit(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void InlineTable::serialize(PlanWriter& writer)
// The header and the members
{
    PlanObjectScope scope(writer, *this);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
