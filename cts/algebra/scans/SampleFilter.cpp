#include "cts/algebra/scans/SampleFilter.hpp"
#include "cts/algebra/expressions/LiteralRestriction.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/RowFormat.hpp"
#include "rts/storage/RestrictionFilter.hpp"
#include "rts/storage/TableSample.hpp"
#include <array>
#include <cstring>
//---------------------------------------------------------------------------
// The filters run through the selection primitives of the column types,
// the same ones the relation readers apply to the table's blocks, so the
// sample sees the rows a restriction will select.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* sampleFilterSource = "cts/algebra/scans/SampleFilter";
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
                case 4:
                    // Every value satisfies it, but NULL does not
                    filter.mode = IsNotNull;
                    return notNullTest;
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
                filter.mode = IsNotNull;
                return notNullTest;
            }
            return SampleFilterOutcome::Keep;
        }
    }
    return SampleFilterOutcome::Keep;
}
//---------------------------------------------------------------------------
/// Raises XX000 when a long string among the first rows of a string column
/// of the sample lies outside the sample buffer, which the primitives would
/// read unchecked
void checkSampleStrings(const TableSample& sample, const uint8_t* values, uint32_t rows)
// A long string holds the offset of its bytes from the buffer's start
{
    uint64_t size = sample.buffer.size();
    for (uint32_t row = 0; row < rows; ++row) {
        RuntimeString string;
        std::memcpy(&string, values + static_cast<uint64_t>(row) * sizeof(string), sizeof(string));
        if (!string.isInline() && (string.word1 > size || string.length() > size - string.word1)) throw RuntimeException(sqlstate::InternalError, sourceMessage(sampleFilterSource, "sample string outside the sample buffer"));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool SampleFilterList::canEvaluate(TypeWord columnType, const Collation& collation, const Value* bounds, unsigned count)
// A trial conversion of each bound; conversion code 0 means the types do not meet
{
    bool nullTest = true;
    for (unsigned index = 0; index < count; ++index) nullTest = nullTest && bounds[index].isNull;
    if (nullTest) return true;
    if (!hasComparableSelection(columnType)) return false;
    try {
        resolveCollationWord(collation);
        for (unsigned index = 0; index < count; ++index) {
            if (bounds[index].isNull) continue;
            Value converted = bounds[index];
            if (converted.coerceTo(columnType, 0, 0) == 0) return false;
        }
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
    constants.insert(constants.end(), bounds, bounds + LiteralRestriction::constantCount(filter.mode));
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
        next += LiteralRestriction::constantCount(filter.mode);
        SampleFilterOutcome outcome = normalizeSampleFilter(filter, bounds);
        if (outcome == SampleFilterOutcome::ListFalse) {
            filters.assign(1, SampleFilter{RestrictionMode::False, filter.attribute, filter.columnType, filter.collation});
            constants.clear();
            return;
        }
        if (outcome == SampleFilterOutcome::Drop) continue;
        keptFilters.push_back(filter);
        for (unsigned bound = 0; bound < LiteralRestriction::constantCount(filter.mode); ++bound) keptConstants.push_back(std::move(bounds[bound]));
    }
    filters = std::move(keptFilters);
    constants = std::move(keptConstants);
}
//---------------------------------------------------------------------------
uint32_t SampleFilterList::evaluate(const TableSample& sample, const RowFormat& layout, std::vector<double>& selectivities) const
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
        const uint8_t* values = sample.columnData(layout, filter.attribute);
        if (isStringRepresentation(filter.columnType)) checkSampleStrings(sample, values, rows);
        uint32_t nullBit = layout.getEntries()[filter.attribute].nullBit;
        RestrictedColumn column{values, sample.bufferStart(), nulls, NullIndicator{layout.getNullByteCount(), nullBit / 8, static_cast<uint8_t>(1u << (nullBit % 8))}};
        count = LiteralRestriction(filter.attribute, filter.mode, filter.columnType, filter.collation, bounds).apply(column, count, positions.data());
        bounds += LiteralRestriction::constantCount(filter.mode);
        allRows = (count == 0);
        if (allRows) selectivities.push_back(sampleFilterMissFactor / rows);
    }
    return allRows ? 0 : count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
