#include "cts/algebra/SampleFilter.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/RowLayout.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/TableSample.hpp"
#include <array>
#include <cstring>
//---------------------------------------------------------------------------
// The rows are evaluated one at a time with the type logic's constant
// comparison. The batched selection primitives can take the place of
// selectSampleRows without changing anything else: they keep the same
// positions for the filters canEvaluate admits.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* sampleFilterSource = "cts/algebra/SampleFilter";
/// The most rows a sample holds
constexpr uint32_t sampleFilterMaxRows = 1024;
/// The selectivity of a filter that no sample row satisfies, times the sample's size
constexpr double sampleFilterMissFactor = 0.6931471805599453;
//---------------------------------------------------------------------------
/// What normalisation does with a filter
enum class SampleFilterOutcome : uint8_t {
    /// The filter stays, possibly changed
    Keep,
    /// Every value satisfies it
    Drop,
    /// No value satisfies it: the whole list is false
    ListFalse
};
//---------------------------------------------------------------------------
/// Converts a bound that is not NULL into the column type with a rounding
/// direction (0 exact, 1 down for upper bounds, 2 up for lower bounds); the
/// conversion's result code. A string keeps its value.
int32_t convertSampleBound(Value& bound, TypeWord columnType, int32_t direction)
// On a copy, taken over when it is exact or rounded
{
    Value converted = bound;
    int32_t code = converted.coerceTo(columnType, direction, 0);
    if (code >= 1 && code <= 3 && !isStringRepresentation(bound.type)) bound = std::move(converted);
    return code;
}
//---------------------------------------------------------------------------
/// Converts the lower or upper bound of a range: a value rounded inwards
/// makes the bound inclusive, one rounded outwards exclusive, and a bound
/// beyond the type's range on its open side disappears; false when no value
/// of the column type satisfies the bound
bool convertSampleRangeBound(Value& bound, TypeWord columnType, bool lower, bool& present, bool& inclusive)
// Lower bounds round up (direction 2), upper bounds down (direction 1)
{
    switch (convertSampleBound(bound, columnType, lower ? 2 : 1)) {
        case 1: return true;
        case 2: inclusive = lower; return true;
        case 3: inclusive = !lower; return true;
        case 4: present = false; return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// The range mode of the inclusiveness of its bounds
RestrictionMode sampleRangeMode(bool lowerInclusive, bool upperInclusive)
// "[]", "(]", "[)", "()"
{
    if (lowerInclusive) return upperInclusive ? RestrictionMode::ClosedRange : RestrictionMode::ClosedOpenRange;
    return upperInclusive ? RestrictionMode::OpenClosedRange : RestrictionMode::OpenRange;
}
//---------------------------------------------------------------------------
/// Normalises one filter with its bounds; a range left with only its upper
/// bound moves it to the first place
SampleFilterOutcome normalizeSampleFilter(SampleFilter& filter, Value* bounds)
// By the table of reactions to NULL bounds and to the conversion's result codes
{
    using enum RestrictionMode;
    bool nullable = typeword::isNullable(filter.columnType);
    SampleFilterOutcome notNullTest = nullable ? SampleFilterOutcome::Keep : SampleFilterOutcome::Drop;
    switch (filter.mode) {
        case False: return SampleFilterOutcome::ListFalse;
        case IsNotNull: return notNullTest;
        case Equal:
        case NotEqual:
        case Is:
        case IsNot: {
            RestrictionMode mode = filter.mode;
            if (bounds[0].isNull) {
                if (mode == Is) return nullable ? SampleFilterOutcome::Keep : SampleFilterOutcome::ListFalse;
                if (mode == IsNot) return notNullTest;
                return SampleFilterOutcome::ListFalse;
            }
            int32_t code = convertSampleBound(bounds[0], filter.columnType, 0);
            if (code == 1) return SampleFilterOutcome::Keep;
            if (mode == Equal || mode == Is) return (code == 4) ? SampleFilterOutcome::Drop : SampleFilterOutcome::ListFalse;
            if (code == 4) return SampleFilterOutcome::ListFalse;
            if (mode == IsNot) return SampleFilterOutcome::Drop;
            // x <> v for a v the column cannot hold: every value that is not NULL
            filter.mode = IsNotNull;
            return notNullTest;
        }
        case Less:
        case LessOrEqual:
        case Greater:
        case GreaterOrEqual: {
            if (bounds[0].isNull) return SampleFilterOutcome::ListFalse;
            bool upper = filter.mode == Less || filter.mode == LessOrEqual;
            switch (convertSampleBound(bounds[0], filter.columnType, upper ? 1 : 2)) {
                case 1: return SampleFilterOutcome::Keep;
                case 2: filter.mode = upper ? Less : GreaterOrEqual; return SampleFilterOutcome::Keep;
                case 3: filter.mode = upper ? LessOrEqual : Greater; return SampleFilterOutcome::Keep;
                case 4: return SampleFilterOutcome::Drop;
                default: return SampleFilterOutcome::ListFalse;
            }
        }
        case ClosedRange:
        case OpenClosedRange:
        case ClosedOpenRange:
        case OpenRange: {
            if (bounds[0].isNull || bounds[1].isNull) return SampleFilterOutcome::ListFalse;
            bool lowerInclusive = filter.mode == ClosedRange || filter.mode == ClosedOpenRange;
            bool upperInclusive = filter.mode == ClosedRange || filter.mode == OpenClosedRange;
            bool hasLower = true, hasUpper = true;
            if (!convertSampleRangeBound(bounds[0], filter.columnType, true, hasLower, lowerInclusive)) return SampleFilterOutcome::ListFalse;
            if (!convertSampleRangeBound(bounds[1], filter.columnType, false, hasUpper, upperInclusive)) return SampleFilterOutcome::ListFalse;
            if (hasLower && hasUpper) {
                filter.mode = sampleRangeMode(lowerInclusive, upperInclusive);
            } else if (hasLower) {
                filter.mode = lowerInclusive ? GreaterOrEqual : Greater;
            } else if (hasUpper) {
                bounds[0] = std::move(bounds[1]);
                filter.mode = upperInclusive ? LessOrEqual : Less;
            } else {
                return SampleFilterOutcome::Drop;
            }
            return SampleFilterOutcome::Keep;
        }
    }
    return SampleFilterOutcome::Keep;
}
//---------------------------------------------------------------------------
/// Where the values and null indicators of one column lie in a sample
struct SampleColumnView {
    /// The sample
    const TableSample* sample;
    /// The first row's value
    const uint8_t* values;
    /// The bytes of a value
    uint32_t width;
    /// Are the values strings?
    bool strings;
    /// The first row's null bytes; null when the column is not nullable
    const uint8_t* nulls;
    /// The null bytes per row
    uint32_t nullBytes;
    /// The column's null bit
    uint32_t nullBit;
};
//---------------------------------------------------------------------------
/// Is the value of a row NULL?
bool isSampleRowNull(const SampleColumnView& column, uint32_t row)
// Bit (index mod 8) of byte row x (null bytes per row) + index / 8
{
    if (!column.nulls) return false;
    return (column.nulls[static_cast<uint64_t>(row) * column.nullBytes + column.nullBit / 8] >> (column.nullBit % 8)) & 1;
}
//---------------------------------------------------------------------------
/// The value of a row that is not NULL, as a literal of the column type
Value sampleRowValue(const SampleColumnView& column, TypeWord type, uint32_t row)
// Fixed-size values are the payload; a long string's bytes lie at an offset from the buffer's start
{
    Value value;
    value.type = type;
    const uint8_t* cell = column.values + static_cast<uint64_t>(row) * column.width;
    if (!column.strings) {
        std::memcpy(value.payload, cell, column.width);
        return value;
    }
    RuntimeString string;
    std::memcpy(&string, cell, sizeof(string));
    if (string.isInline()) {
        value.text.assign(string.data(), string.length());
        return value;
    }
    const std::vector<uint8_t>& buffer = column.sample->buffer;
    if (string.word1 > buffer.size() || string.length() > buffer.size() - string.word1) throw RuntimeException(sqlstate::InternalError, sourceMessage(sampleFilterSource, "sample string outside the sample buffer"));
    value.text.assign(reinterpret_cast<const char*>(buffer.data() + string.word1), string.length());
    return value;
}
//---------------------------------------------------------------------------
/// Does a row satisfy a filter?
bool sampleRowSatisfies(const SampleFilter& filter, const TypeLogic& logic, const Value* bounds, const SampleColumnView& column, uint32_t row)
// The NULL tests by the null indicator, comparisons by the constant order
{
    using enum RestrictionMode;
    bool isNull = isSampleRowNull(column, row);
    auto order = [&](const Value& bound) {
        int32_t result = logic.compareConstants(sampleRowValue(column, filter.columnType, row), bound, &filter.collation);
        if (result == -2) throw RuntimeException(sqlstate::InternalError, sourceMessage(sampleFilterSource, "sample value not comparable"));
        return result;
    };
    switch (filter.mode) {
        case False: return false;
        case IsNotNull: return !isNull;
        case Is:
            if (bounds[0].isNull) return isNull;
            return !isNull && order(bounds[0]) == 0;
        case Equal: return !isNull && order(bounds[0]) == 0;
        case NotEqual: return !isNull && order(bounds[0]) != 0;
        case IsNot:
            if (bounds[0].isNull) return !isNull;
            return isNull || order(bounds[0]) != 0;
        case Less: return !isNull && order(bounds[0]) < 0;
        case LessOrEqual: return !isNull && order(bounds[0]) <= 0;
        case Greater: return !isNull && order(bounds[0]) > 0;
        case GreaterOrEqual: return !isNull && order(bounds[0]) >= 0;
        case ClosedRange:
        case OpenClosedRange:
        case ClosedOpenRange:
        case OpenRange: {
            if (isNull) return false;
            int32_t lower = order(bounds[0]), upper = order(bounds[1]);
            bool lowerInclusive = filter.mode == ClosedRange || filter.mode == ClosedOpenRange;
            bool upperInclusive = filter.mode == ClosedRange || filter.mode == OpenClosedRange;
            return (lowerInclusive ? lower >= 0 : lower > 0) && (upperInclusive ? upper <= 0 : upper < 0);
        }
    }
    return false;
}
//---------------------------------------------------------------------------
/// Keeps, in place and in order, the positions among the first count whose
/// row satisfies the filter; the new count
uint32_t selectSampleRows(const SampleFilter& filter, const Value* bounds, const SampleColumnView& column, uint32_t* positions, uint32_t count)
// One row at a time
{
    const TypeLogic& logic = logicForType(filter.columnType);
    uint32_t kept = 0;
    for (uint32_t index = 0; index < count; ++index)
        if (sampleRowSatisfies(filter, logic, bounds, column, positions[index])) positions[kept++] = positions[index];
    return kept;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
unsigned SampleFilterList::constantCount(RestrictionMode mode)
// None below "=", two for the ranges
{
    if (mode < RestrictionMode::Equal) return 0;
    return (mode < RestrictionMode::ClosedRange) ? 1 : 2;
}
//---------------------------------------------------------------------------
bool SampleFilterList::canEvaluate(TypeWord columnType, const Collation& collation, const Value* bounds, unsigned count)
// The constant comparison must order a value of the column type against
// itself and against every bound; a collation it refuses rules it out
{
    try {
        const TypeLogic& logic = logicForType(columnType);
        Value zero;
        zero.type = columnType;
        if (logic.compareConstants(zero, zero, &collation) == -2) return false;
        for (unsigned index = 0; index < count; ++index)
            if (!bounds[index].isNull && logic.compareConstants(zero, bounds[index], &collation) == -2) return false;
        return true;
    } catch (const RuntimeException&) {
        return false;
    }
}
//---------------------------------------------------------------------------
void SampleFilterList::add(const SampleFilter& filter, const Value* bounds)
// The constants behind those of the filters before it
{
    filters.push_back(filter);
    constants.insert(constants.end(), bounds, bounds + constantCount(filter.mode));
}
//---------------------------------------------------------------------------
void SampleFilterList::normalize()
// Each filter in order; the first one that no value satisfies ends it
{
    std::vector<SampleFilter> keptFilters;
    std::vector<Value> keptConstants;
    size_t next = 0;
    for (size_t index = 0; index < filters.size(); ++index) {
        SampleFilter filter = filters[index];
        Value* bounds = constants.data() + next;
        next += constantCount(filter.mode);
        SampleFilterOutcome outcome = normalizeSampleFilter(filter, bounds);
        if (outcome == SampleFilterOutcome::ListFalse) {
            filters.assign(1, SampleFilter{RestrictionMode::False, filter.attribute, filter.columnType, filter.collation});
            constants.clear();
            return;
        }
        if (outcome == SampleFilterOutcome::Drop) continue;
        keptFilters.push_back(filter);
        for (unsigned bound = 0; bound < constantCount(filter.mode); ++bound) keptConstants.push_back(std::move(bounds[bound]));
    }
    filters = std::move(keptFilters);
    constants = std::move(keptConstants);
}
//---------------------------------------------------------------------------
uint32_t SampleFilterList::evaluate(const TableSample& sample, const RowLayout& layout, std::vector<double>& selectivities) const
// Starts from the dense list of all rows, narrowed in place filter by filter
{
    uint32_t rows = sample.rowCount();
    if (filters.empty() || rows == 0) return 0;
    if (rows > sampleFilterMaxRows) throw RuntimeException(sqlstate::InternalError, sourceMessage(sampleFilterSource, "sample of more than 1024 rows"));
    std::array<uint32_t, sampleFilterMaxRows> positions;
    uint32_t count = 0;
    bool allRows = true;
    const Value* bounds = constants.data();
    const uint8_t* nulls = sample.nullIndicators(layout);
    for (auto& filter : filters) {
        if (allRows) {
            for (uint32_t row = 0; row < rows; ++row) positions[row] = row;
            count = rows;
        }
        uint8_t physicalClass = logicForType(filter.columnType).physicalClass();
        bool nullable = typeword::isNullable(filter.columnType);
        SampleColumnView column{&sample, sample.columnData(layout, filter.attribute), physicalClassSizes[physicalClass], physicalClass == static_cast<uint8_t>(PhysicalClass::String), nullable ? nulls : nullptr, layout.getNullByteCount(), layout.getEntries()[filter.attribute].nullBit};
        count = selectSampleRows(filter, bounds, column, positions.data(), count);
        bounds += constantCount(filter.mode);
        allRows = (count == 0);
        if (allRows) selectivities.push_back(sampleFilterMissFactor / rows);
    }
    return allRows ? 0 : count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
