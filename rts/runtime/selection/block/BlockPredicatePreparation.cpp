#include "rts/operator/ColumnKernel.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/selection/block/BlockPredicateSetup.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include <cassert>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace block;
using namespace blockscan;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// What the bounds of a column make of a predicate
enum class Outcome : uint8_t {
    /// No row can match: the block is skipped
    EmptyBlock,
    /// Every non-NULL row matches: a test for not NULL
    NotNull,
    /// Exactly the NULL rows match
    IsNull,
    /// Every row matches
    Dropped,
    /// Row by row with a selection code
    Evaluate
};
/// An outcome with its selection code; useSecond passes c2 as the first constant
struct Decision {
    /// The outcome
    Outcome outcome;
    /// The selection code of Evaluate
    uint32_t code = 0;
    /// Evaluate the one-sided code against c2
    bool useSecond = false;
    /// False only for IS DISTINCT FROM
    bool excludeNulls = true;
};
//---------------------------------------------------------------------------
using enum BlockComparison;
//---------------------------------------------------------------------------
/// The selection code of a comparison that compares with c1
constexpr uint32_t selectionCodeOf(BlockComparison comparison)
// Equal and not equal in both spellings, the others shifted by 2
{
    switch (comparison) {
        case Equal:
        case IsNotDistinctFrom: return 2;
        case NotEqual:
        case IsDistinctFrom: return 3;
        default: return static_cast<uint32_t>(comparison) - 2;
    }
}
//---------------------------------------------------------------------------
/// The bounds rules of the integer classes; T orders as the class does
template <typename T>
Decision integerBounds(BlockComparison comparison, T mn, T mx, T c1, T c2)
// The tables of one-sided comparisons and between forms
{
    const Decision empty{Outcome::EmptyBlock}, notNull{Outcome::NotNull};
    auto evaluate = [](uint32_t code, bool useSecond = false) { return Decision{Outcome::Evaluate, code, useSecond}; };
    switch (comparison) {
        case Never: return empty;
        case IsNotNull: return notNull;
        case Equal: return (c1 < mn || c1 > mx) ? empty : evaluate(2);
        case NotEqual: return (c1 < mn || c1 > mx) ? notNull : evaluate(3);
        case IsDistinctFrom: return (c1 < mn || c1 > mx) ? Decision{Outcome::Dropped} : Decision{Outcome::Evaluate, 3, false, false};
        case Less: return mn >= c1 ? empty : (mx < c1 ? notNull : evaluate(4));
        case LessOrEqual: return c1 < mn ? empty : (c1 >= mx ? notNull : evaluate(5));
        case Greater: return c1 >= mx ? empty : (c1 < mn ? notNull : evaluate(6));
        case GreaterOrEqual: return mx < c1 ? empty : (mn >= c1 ? notNull : evaluate(7));
        case BetweenClosed:
            if (!(c1 <= mx && c2 >= mn && c1 <= c2)) return empty;
            if (mx < c2) return mn >= c1 ? notNull : evaluate(7);
            if (mn >= c1) return c2 >= mx ? notNull : evaluate(5, true);
            return evaluate(8);
        case BetweenOpenClosed:
            if (!(c1 < mx && c2 >= mn && c1 < c2)) return empty;
            if (mx < c2) return c1 < mn ? notNull : evaluate(6);
            if (c1 < mn) return c2 >= mx ? notNull : evaluate(5, true);
            return evaluate(9);
        case BetweenClosedOpen:
            if (!(c1 <= mx && mn < c2 && c1 < c2)) return empty;
            if (mx < c2) return mn >= c1 ? notNull : evaluate(7);
            if (mn >= c1) return evaluate(4, true);
            return evaluate(10);
        case BetweenOpen:
            if (!(c1 < mx && mn < c2 && c1 < c2)) return empty;
            if (mx < c2) return c1 < mn ? notNull : evaluate(6);
            if (c1 < mn) return evaluate(4, true);
            return evaluate(11);
        default: return Decision{Outcome::Dropped};
    }
}
//---------------------------------------------------------------------------
/// The bounds rules of classes 6 to 8 on the range positions of the
/// constants (0 below the minimum, 1 within, 2 above the maximum); the
/// between forms that reduce to one bound are rewritten and decided again
Decision pruneByMinMax(BlockComparison comparison, uint32_t p1, uint32_t p2)
// One table for the three classes
{
    const Decision empty{Outcome::EmptyBlock}, notNull{Outcome::NotNull};
    auto evaluate = [](uint32_t code, bool useSecond = false) { return Decision{Outcome::Evaluate, code, useSecond}; };
    auto oneSided = [&](BlockComparison rewritten, bool useSecond) {
        Decision decision = pruneByMinMax(rewritten, useSecond ? p2 : p1, 0);
        decision.useSecond = useSecond;
        return decision;
    };
    switch (comparison) {
        case Never: return empty;
        case IsNotNull: return notNull;
        case Equal: return p1 == 1 ? evaluate(2) : empty;
        case NotEqual: return p1 == 1 ? evaluate(3) : notNull;
        case IsDistinctFrom: return p1 == 1 ? Decision{Outcome::Evaluate, 3, false, false} : Decision{Outcome::Dropped};
        case Less:
        case LessOrEqual: return p1 == 0 ? empty : (p1 == 1 ? evaluate(selectionCodeOf(comparison)) : notNull);
        case Greater:
        case GreaterOrEqual: return p1 == 0 ? notNull : (p1 == 1 ? evaluate(selectionCodeOf(comparison)) : empty);
        case BetweenClosed:
        case BetweenOpenClosed:
        case BetweenClosedOpen:
        case BetweenOpen: {
            if (p1 == 2 || p2 == 0) return empty;
            bool closedLow = comparison == BetweenClosed || comparison == BetweenClosedOpen;
            bool closedHigh = comparison == BetweenClosed || comparison == BetweenOpenClosed;
            if (p2 == 2) return oneSided(closedLow ? GreaterOrEqual : Greater, false);
            if (p1 == 1 || comparison == BetweenOpen) return evaluate(selectionCodeOf(comparison));
            return oneSided(closedHigh ? LessOrEqual : Less, true);
        }
        default: return Decision{Outcome::Dropped};
    }
}
//---------------------------------------------------------------------------
/// Reads a constant of an integer class widened by its signedness
inline uint64_t integerConstant(const uint8_t* value, uint8_t physicalClass) { return isSignedClass(physicalClass) ? static_cast<uint64_t>(loadSigned(value, physicalClassSizes[physicalClass])) : loadUnsigned(value, physicalClassSizes[physicalClass]); }
//---------------------------------------------------------------------------
/// The decision of an integer class
Decision decideInteger(BlockComparison comparison, uint8_t physicalClass, const BlockColumn& column, const BlockConstants& constants)
// Signed or unsigned 64-bit comparisons of the widened values
{
    uint64_t mn = integerConstant(column.minValue, physicalClass), mx = integerConstant(column.maxValue, physicalClass);
    uint64_t c1 = integerConstant(constants.first, physicalClass), c2 = integerConstant(constants.second, physicalClass);
    if (isSignedClass(physicalClass)) return integerBounds<int64_t>(comparison, mn, mx, c1, c2);
    return integerBounds<uint64_t>(comparison, mn, mx, c1, c2);
}
//---------------------------------------------------------------------------
/// The decision of classes 6 to 8: by the kernel's range positions, or,
/// under a collation, straight to the set-up
Decision decideByKernel(BlockComparison comparison, const BlockColumn& column, const BlockConstants& constants, const ResolvedCollation& collation)
// The kernel compares the constants with the summaries of the bounds
{
    if (collation.locale) {
        if (comparison == Never) return Decision{Outcome::EmptyBlock};
        if (comparison == IsNotNull) return Decision{Outcome::NotNull};
        if (comparison > BetweenOpen) return Decision{Outcome::Dropped};
        return Decision{Outcome::Evaluate, selectionCodeOf(comparison), false, comparison != IsDistinctFrom};
    }
    if (comparison == Never || comparison == IsNotNull || comparison > BetweenOpen) return pruneByMinMax(comparison, 0, 0);
    const ColumnKernel& kernel = logicForType(column.type).columnKernel();
    ValueSummary bounds;
    std::memcpy(bounds.min, column.minValue, 16);
    std::memcpy(bounds.max, column.maxValue, 16);
    uint32_t p1 = static_cast<uint32_t>(kernel.classify(column.type, KernelCollation{}, bounds, constants.first));
    uint32_t p2 = comparison >= BetweenClosed ? static_cast<uint32_t>(kernel.classify(column.type, KernelCollation{}, bounds, constants.second)) : 0;
    return pruneByMinMax(comparison, p1, p2);
}
//---------------------------------------------------------------------------
/// The NULL convention of a class's truncated kinds
constexpr NullSentinel sentinelOf(uint8_t physicalClass) { return physicalClass == 7 ? NullSentinel::Float : ((physicalClass == 0 || physicalClass == 4 || physicalClass == 5) ? NullSentinel::Unsigned : NullSentinel::Signed); }
//---------------------------------------------------------------------------
/// Runs the set-up of the column's class for an evaluated predicate
void setUp(BlockPredicateSet& set, uint8_t physicalClass, const BlockColumn& column, const uint8_t* dataArea, const BlockConstants& constants, const Decision& decision)
// c2 replaces c1 for a one-sided code against the second constant
{
    const uint8_t* c1 = decision.useSecond ? constants.second : constants.first;
    const uint8_t* c2 = constants.second;
    switch (physicalClass) {
        case 6: return prepare128BitPredicate(set, column, dataArea, c1, decision.code, c2, decision.excludeNulls);
        case 7: {
            double first, second;
            std::memcpy(&first, c1, 8);
            std::memcpy(&second, c2, 8);
            return prepareDoublePredicate(set, column, dataArea, decision.code, decision.excludeNulls, first, second);
        }
        case 8: {
            RuntimeString first, second;
            std::memcpy(&first, c1, 16);
            std::memcpy(&second, c2, 16);
            return prepareStringPredicate(set, column, dataArea, first, decision.code, second, decision.excludeNulls);
        }
        default: {
            uint64_t mn = integerConstant(column.minValue, physicalClass);
            return prepareIntegerPredicate(set, physicalClass, column, dataArea, mn, integerConstant(c1, physicalClass), integerConstant(c2, physicalClass), decision.code, decision.excludeNulls);
        }
    }
}
//---------------------------------------------------------------------------
/// The address of the codes of a dictionary region, else the region
const uint8_t* predicateData(const BlockColumn& column, uint8_t physicalClass, const uint8_t* dataArea)
// Behind the entries, or for strings behind the offsets and the bytes
{
    const uint8_t* region = dataArea + column.dataOffset;
    uint8_t plain = plainKind(column.compression);
    if (!isDictionary(plain)) return region;
    uint64_t n = loadUnsigned(region, 4);
    if (physicalClass != 8) return region + 4 + n * physicalClassSizes[physicalClass];
    uint32_t offsetWidth = isWideDictionary(plain) ? 8 : 4;
    return region + 4 + (n + 1) * offsetWidth + loadUnsigned(region + 4 + n * offsetWidth, offsetWidth);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void prepareBlockPredicates(const CompressedBlock& block, const uint8_t* dataArea, uint32_t count, const BlockPredicateSpec* specs, const BlockConstants* constants, BlockPredicateSet& set)
// Each predicate is settled by the column's bounds or set up as a record;
// the first one that empties the block ends the preparation
{
    set.predicateCount = 0;
    set.firstRow = 0;
    set.rowLimit = block.tupleCount();
    if (!block.tupleCount() || !count) return;
    for (uint32_t index = 0; index < count; ++index) {
        const BlockPredicateSpec& spec = specs[index];
        const BlockConstants& values = constants[index];
        assert(spec.column < block.columnCount());
        const BlockColumn& column = block.column(spec.column);
        BlockPredicate& record = set.predicate(set.predicateCount);
        std::memset(&record, 0, sizeof(record));
        record.collation.locale = spec.collation.locale;
        record.collation.mask = spec.collation.mask;
        record.type = column.type;
        const uint8_t physicalClass = static_cast<uint8_t>(physicalClassOf(column.type));
        record.data = predicateData(column, physicalClass, dataArea);

        // NULL constants
        auto comparison = static_cast<BlockComparison>(spec.comparison);
        bool isNullTest = false;
        if (comparison != Never && comparison != IsNotNull) {
            if (values.firstIsNull) {
                if (comparison == IsDistinctFrom)
                    comparison = IsNotNull;
                else if (comparison == IsNotDistinctFrom)
                    isNullTest = true;
                else
                    comparison = Never;
            } else {
                if (comparison == IsNotDistinctFrom) comparison = Equal;
                if (comparison >= BetweenClosed && values.secondIsNull) comparison = Never;
            }
        }

        Decision decision{Outcome::IsNull};
        if (!isNullTest) decision = physicalClass <= 5 ? decideInteger(comparison, physicalClass, column, values) : decideByKernel(comparison, column, values, spec.collation);
        switch (decision.outcome) {
            case Outcome::EmptyBlock: set.rowLimit = 0; break;
            case Outcome::NotNull: addNullTest(set, column.compression, true, sentinelOf(physicalClass)); break;
            case Outcome::IsNull: addNullTest(set, column.compression, false, sentinelOf(physicalClass)); break;
            case Outcome::Dropped: break;
            case Outcome::Evaluate: setUp(set, physicalClass, column, dataArea, values, decision); break;
        }
        if (set.rowLimit == 0) {
            set.predicateCount = 0;
            return;
        }
        if (record.primitive) ++set.predicateCount;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
