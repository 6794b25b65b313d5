#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/estimation/SkewNormalEstimate.hpp"
#include "infra/util/DistinctCount.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cmath>
#include <exception>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<bool> disableSkewNormalSetting("disableskewnormal", "Force 1/2 estimates of computed columns", false);
TypedSetting<bool> sampleGroupByEstimatesSetting("samplegroupbyestimates", "Sample groupby estimates", true);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The selectivity of equality with one of count values; counts below 1 count as 1
double inverseCount(double count)
// A selectivity never exceeds 1
{
    return 1.0 / std::max(1.0, count);
}
//---------------------------------------------------------------------------
/// Is the value the non-null boolean TRUE?
bool isTrueValue(const Value& value)
// Grouping equality, under which two NULLs are equal
{
    return Value::equalsForGrouping(value, Value::makeBool(typeword::make(SqlTypeId::Bool), true), nullptr);
}
//---------------------------------------------------------------------------
/// The equality rule of distinct-count and key-part estimates, with rawCount their uncapped distinct values
double distinctCountEquality(const ColumnEstimate& self, double rawCount, const ColumnEstimate& other)
// By the other's kind
{
    switch (other.kind()) {
        case ColumnEstimate::Kind::Unknown:
        case ColumnEstimate::Kind::Constant: return inverseCount(rawCount);
        case ColumnEstimate::Kind::Boolean: return other.equalitySelectivity(self);
        case ColumnEstimate::Kind::Key: return inverseCount(other.distinctCount());
        case ColumnEstimate::Kind::Distinct:
        case ColumnEstimate::Kind::KeyPart:
        case ColumnEstimate::Kind::SkewNormal: return equalitySelectivityFromDistinctCounts(self.distinctCount(), other.distinctCount());
    }
    return 0.1;
}
//---------------------------------------------------------------------------
/// The number of values of a closed interval of constants of one type, by
/// physical class; the distinct count for classes without a width
double constantIntervalWidth(const Value& lower, const Value& upper, double distinct)
// Signed classes give 0 for empty intervals, the unsigned ones wrap around
{
    switch (logicForType(lower.type).physicalClass()) {
        case 0: return static_cast<uint32_t>(static_cast<int32_t>(upper.payload[0]) - static_cast<int32_t>(lower.payload[0]) + 1);
        case 1: return std::max<int64_t>(0, static_cast<int64_t>(upper.getInt16()) - lower.getInt16() + 1);
        case 2: return std::max<int64_t>(0, static_cast<int64_t>(upper.getInt32()) - lower.getInt32() + 1);
        case 3: return static_cast<double>(std::max<int128>(0, static_cast<int128>(upper.getInt64()) - lower.getInt64() + 1));
        case 4: return static_cast<uint32_t>(static_cast<uint32_t>(upper.getInt32()) + 1u - static_cast<uint32_t>(lower.getInt32()));
        case 5: return static_cast<double>(static_cast<uint64_t>(upper.getInt64()) + 1u - static_cast<uint64_t>(lower.getInt64()));
        default: return distinct;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
double equalitySelectivityFromDistinctCounts(double dThis, double dOther)
// Below 1000 distinct values on the smaller side the larger count decides
{
    if (dThis <= 1) return inverseCount(dOther);
    if (dOther <= 1) return inverseCount(dThis);
    double hi = std::max(dThis, dOther), lo = std::min(dThis, dOther);
    double f = std::log10(lo) - 2;
    return (f < 1) ? 1.0 / hi : 1.0 / (hi * f);
}
//---------------------------------------------------------------------------
ColumnEstimate::~ColumnEstimate()
// Destructor
{
}
//---------------------------------------------------------------------------
double ColumnEstimate::capped(double count) const
// The scan's output rows bound every count of a scanned column
{
    return scanColumn ? std::min(count, scanColumn->scanRows) : count;
}
//---------------------------------------------------------------------------
double ColumnEstimate::unrestrictedDistinctCount() const
// The distinct count
{
    return distinctCount();
}
//---------------------------------------------------------------------------
double ColumnEstimate::nullSafeEqualitySelectivity(const ColumnEstimate& other) const
// Two constants decide NULLs exactly; everything else as equality
{
    if (kind() == Kind::Constant && other.kind() == Kind::Constant) {
        bool thisNull = static_cast<const ConstantEstimate&>(*this).value.isNull, otherNull = static_cast<const ConstantEstimate&>(other).value.isNull;
        if (thisNull) return otherNull ? 1.0 : 0.0;
        if (otherNull) return 0.0;
    }
    return equalitySelectivity(other);
}
//---------------------------------------------------------------------------
double ColumnEstimate::lessOrEqualSelectivity(const ColumnEstimate& other) const
// From the skew-normal view of this column, 0.5 without one
{
    auto view = asSkewNormal(*this);
    return view ? view->lessOrEqualSelectivity(other) : 0.5;
}
//---------------------------------------------------------------------------
double ColumnEstimate::rangeSelectivity(const ColumnEstimate& lower, const ColumnEstimate& upper) const
// From the skew-normal view of this column; else the interval's width
// between two constants over the distinct count, else 0.3
{
    if (auto view = asSkewNormal(*this)) return view->rangeSelectivity(lower, upper);
    if (lower.kind() != Kind::Constant || upper.kind() != Kind::Constant) return 0.3;
    auto& lowerValue = static_cast<const ConstantEstimate&>(lower).value;
    auto& upperValue = static_cast<const ConstantEstimate&>(upper).value;
    if (typeword::withNullable(lowerValue.type, false) != typeword::withNullable(upperValue.type, false)) return 0.3;
    double d = distinctCount();
    double w = constantIntervalWidth(lowerValue, upperValue, d);
    return (d > w && w / d < 0.3) ? w / d : 0.3;
}
//---------------------------------------------------------------------------
double ColumnEstimate::truthSelectivity() const
// Equality with a boolean that is always TRUE
{
    return equalitySelectivity(BooleanEstimate(1.0));
}
//---------------------------------------------------------------------------
Value ColumnEstimate::constantValue() const
// Not a constant
{
    return Value();
}
//---------------------------------------------------------------------------
double ColumnEstimate::commonDistinctCount(OptimizerOptions& context, const ColumnEstimate& other) const
// The smaller unrestricted count, lowered to the sketches' intersection of
// two scanned table columns of one type
{
    if (other.kind() == Kind::Key) return other.commonDistinctCount(context, *this);
    double result = std::min(unrestrictedDistinctCount(), other.unrestrictedDistinctCount());
    if (!source || !scanColumn || !other.source || !other.scanColumn || !source->table || !other.source->table) return result;
    CatalogTableObject &table = *source->table, &otherTable = *other.source->table;
    uint32_t column = scanColumn->attribute, otherColumn = other.scanColumn->attribute;
    if (column >= table.columns.size() || otherColumn >= otherTable.columns.size() || table.columns[column].type != otherTable.columns[otherColumn].type) return result;
    if (!table.statistics.load() || !otherTable.statistics.load()) return result;
    Transaction* transaction = currentTransaction();
    if (!transaction || !transaction->getDatabase()) return result;
    try {
        auto statistics = table.getStatistics(*transaction->getDatabase(), context.statisticsTimeStamp, false);
        auto otherStatistics = otherTable.getStatistics(*transaction->getDatabase(), context.statisticsTimeStamp, false);
        if (statistics && otherStatistics && column < statistics->sketches.size() && otherColumn < otherStatistics->sketches.size())
            result = std::min(result, estimateDistinctIntersection(statistics->sketches[column].data(), otherStatistics->sketches[otherColumn].data()));
    } catch (const std::exception&) {
        // Statistics that cannot be read leave the distinct counts' bound
    }
    return result;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> ColumnEstimate::withDistinctCount(const std::shared_ptr<ColumnEstimate>& estimate, double count)
// A new estimate of the same kind, except that booleans and constants stay
{
    std::shared_ptr<ColumnEstimate> result;
    switch (estimate->kind()) {
        case Kind::Boolean:
        case Kind::Constant: return estimate;
        case Kind::Unknown:
        case Kind::Distinct: result = makeDistinctEstimate(count); break;
        case Kind::Key: result = std::make_shared<KeyEstimate>(count); break;
        case Kind::KeyPart: {
            auto& part = static_cast<const KeyPartEstimate&>(*estimate);
            result = std::make_shared<KeyPartEstimate>(count, part.keySize, part.keyPosition);
            break;
        }
        case Kind::SkewNormal: {
            auto& distribution = static_cast<const SkewNormalEstimate&>(*estimate);
            result = makeSkewNormalEstimate(distribution.location, distribution.scale, distribution.shape, count);
            break;
        }
    }
    result->source = estimate->source;
    result->scanColumn = estimate->scanColumn;
    return result;
}
//---------------------------------------------------------------------------
double UnknownEstimate::equalitySelectivity(const ColumnEstimate& other) const
// 0.1 when the other side is unknown or a constant
{
    if (other.kind() == Kind::Unknown || other.kind() == Kind::Constant) return 0.1;
    return inverseCount(other.distinctCount());
}
//---------------------------------------------------------------------------
double DistinctEstimate::equalitySelectivity(const ColumnEstimate& other) const
// The rule of distinct counts
{
    return distinctCountEquality(*this, distinctValues, other);
}
//---------------------------------------------------------------------------
double BooleanEstimate::equalitySelectivity(const ColumnEstimate& other) const
// Both probabilities for two booleans, the probability of the constant's value
{
    switch (other.kind()) {
        case Kind::Unknown: return 0.5;
        case Kind::Boolean: {
            double q = static_cast<const BooleanEstimate&>(other).probability;
            return (1 - probability) * (1 - q) + probability * q;
        }
        case Kind::Key: return inverseCount(other.distinctCount());
        case Kind::Constant: return isTrueValue(static_cast<const ConstantEstimate&>(other).value) ? probability : 1 - probability;
        case Kind::Distinct:
        case Kind::KeyPart:
        case Kind::SkewNormal: return equalitySelectivityFromDistinctCounts(2, other.distinctCount());
    }
    return 0.5;
}
//---------------------------------------------------------------------------
double BooleanEstimate::lessOrEqualSelectivity(const ColumnEstimate& other) const
// FALSE <= anything, TRUE <= TRUE only
{
    switch (other.kind()) {
        case Kind::Boolean: {
            double q = static_cast<const BooleanEstimate&>(other).probability;
            return (1 - probability) * (1 - q) + q;
        }
        case Kind::Constant: return isTrueValue(static_cast<const ConstantEstimate&>(other).value) ? 1.0 : 1 - probability;
        case Kind::SkewNormal: return 1 - other.lessOrEqualSelectivity(*this);
        default: return ColumnEstimate::lessOrEqualSelectivity(other);
    }
}
//---------------------------------------------------------------------------
double KeyEstimate::sourceTableRows() const
// The table's rows are fixed at estimation time
{
    return source ? source->tableRows : rowCount;
}
//---------------------------------------------------------------------------
double KeyEstimate::unrestrictedDistinctCount() const
// Every table row has its own key
{
    return scanColumn ? scanColumn->tableRows : rowCount;
}
//---------------------------------------------------------------------------
double KeyEstimate::equalitySelectivity(const ColumnEstimate& other) const
// One in the table's rows
{
    switch (other.kind()) {
        case Kind::Boolean: return other.equalitySelectivity(*this);
        case Kind::Key: return inverseCount(std::max(other.distinctCount(), sourceTableRows()));
        default: return inverseCount(sourceTableRows());
    }
}
//---------------------------------------------------------------------------
double KeyEstimate::commonDistinctCount(OptimizerOptions& /*context*/, const ColumnEstimate& other) const
// The smaller key, or all of the other column's values
{
    if (other.kind() == Kind::Key) return std::min(unrestrictedDistinctCount(), other.unrestrictedDistinctCount());
    double kept = unrestrictedDistinctCount() > 0 ? std::min(1.0, distinctCount() / unrestrictedDistinctCount()) : 1.0;
    return other.unrestrictedDistinctCount() * kept;
}
//---------------------------------------------------------------------------
double KeyPartEstimate::equalitySelectivity(const ColumnEstimate& other) const
// The rule of distinct counts
{
    return distinctCountEquality(*this, distinctValues, other);
}
//---------------------------------------------------------------------------
double ConstantEstimate::equalitySelectivity(const ColumnEstimate& other) const
// SQL equality of two constants (NULL is not equal), else the other's rule
{
    if (other.kind() != Kind::Constant) return other.equalitySelectivity(*this);
    return (Value::equals(value, static_cast<const ConstantEstimate&>(other).value, nullptr) == 2) ? 1.0 : 0.0;
}
//---------------------------------------------------------------------------
double ConstantEstimate::lessOrEqualSelectivity(const ColumnEstimate& other) const
// SQL less-or-equal of two constants; the complement of the distribution's
// answer; else from this constant's point mass
{
    switch (other.kind()) {
        case Kind::Boolean: return other.equalitySelectivity(*this);
        case Kind::Constant: return (Value::lessOrEqual(value, static_cast<const ConstantEstimate&>(other).value, nullptr) == 2) ? 1.0 : 0.0;
        case Kind::SkewNormal: return 1 - other.lessOrEqualSelectivity(*this);
        default: return ColumnEstimate::lessOrEqualSelectivity(other);
    }
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeUnknownEstimate()
// No payload
{
    return std::make_shared<UnknownEstimate>();
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeDistinctEstimate(double count)
// No source
{
    return std::make_shared<DistinctEstimate>(count);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeDistinctEstimate(std::shared_ptr<EstimateSource> source, double count)
// Takes the source over
{
    auto result = std::make_shared<DistinctEstimate>(count);
    result->source = std::move(source);
    return result;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeBooleanEstimate(double probability)
// The probability of TRUE
{
    return std::make_shared<BooleanEstimate>(probability);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeKeyEstimate(std::shared_ptr<EstimateSource> source)
// As many rows as the source's table
{
    auto result = std::make_shared<KeyEstimate>(source ? source->tableRows : 0.0);
    result->source = std::move(source);
    return result;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeKeyPartEstimate(std::shared_ptr<EstimateSource> source, uint32_t keySize, uint32_t keyPosition, double count)
// Takes the source over
{
    auto result = std::make_shared<KeyPartEstimate>(count, keySize, keyPosition);
    result->source = std::move(source);
    return result;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> makeConstantEstimate(const Value& value)
// Copies the value
{
    return std::make_shared<ConstantEstimate>(value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
