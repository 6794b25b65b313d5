#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class IU;
//---------------------------------------------------------------------------
/// The aggregate functions of grouping, group joins and windows; the values are stable
enum class AggregateFunction : uint32_t {
    CountStar = 0,
    Any = 1,
    Avg = 2,
    BitAnd = 3,
    BitOr = 4,
    Count = 5,
    Max = 6,
    Min = 7,
    Sum = 8,
    CovarPop = 9,
    CovarSamp = 10,
    RegrAvgX = 11,
    RegrAvgY = 12,
    RegrCount = 13,
    RegrIntercept = 14,
    RegrR2 = 15,
    RegrSlope = 16,
    RegrSXX = 17,
    RegrSXY = 18,
    StddevPop = 19,
    StddevSamp = 20,
    VarPop = 21,
    VarSamp = 22,
    StringAgg = 23,
    PlotAgg = 24
};
/// The number of aggregate functions
inline constexpr unsigned aggregateFunctionCount = 25;
//---------------------------------------------------------------------------
/// The properties of a function, one byte each in the packed traits word
enum class AggregateTrait : uint8_t {
    /// The number of value arguments (0 to 2)
    Arity = 0,
    /// NULL arguments reach the function; otherwise rows with a NULL argument are skipped
    KeepsNulls = 1,
    /// Duplicated input rows change the result
    DuplicateSensitive = 2,
    /// The result depends on the input order (an ORDER BY may go with the call)
    OrderSensitive = 3,
    /// The function compares argument values and keeps their collation
    ComparesValues = 4
};
//---------------------------------------------------------------------------
/// The packed properties of a function: byte n holds the trait n as 0 or 1
/// (the arity as a number); unknown codes give only DuplicateSensitive
uint64_t aggregateFunctionTraits(AggregateFunction op);
/// One trait of a function
inline uint32_t aggregateFunctionTrait(AggregateFunction op, AggregateTrait trait) { return static_cast<uint32_t>((aggregateFunctionTraits(op) >> (8 * static_cast<unsigned>(trait))) & 0xFF); }
/// The number of value arguments of a function
inline uint32_t aggregateFunctionArity(AggregateFunction op) { return aggregateFunctionTrait(op, AggregateTrait::Arity); }
/// The plan name of a function code ("countstar"), null past the last function
const char* aggregateFunctionName(uint32_t op);
//---------------------------------------------------------------------------
/// The result type of a function over arguments of the given types; Void
/// when the function does not take them. forceNullable makes the result
/// nullable where the function may also see no row (a static grouping).
TypeWord aggregateResultType(AggregateFunction op, const TypeWord* argTypes, uint64_t argCount, bool forceNullable);
/// The value of the function over exactly one row, of the result type
/// resultType: an expression over the argument IUs x and y (null where the
/// function takes fewer arguments)
std::unique_ptr<Expression> makeSingleRowAggregate(AggregateFunction op, TypeWord resultType, IU* x, IU* y);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
