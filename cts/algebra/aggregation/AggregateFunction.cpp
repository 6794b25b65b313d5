#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include <algorithm>
#include <iterator>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The plan names of the functions, by code
constexpr const char* aggregateFunctionNames[] = {"countstar", "any", "avg", "bitand", "bitor", "count", "max", "min", "sum", "covarpop", "covarsamp", "regravgx", "regravgy", "regrcount", "regrintercept", "regrr2", "regrslope", "regrsvxx", "regrsvxy", "stddevpop", "stddevsamp", "varpop", "varsamp", "stringagg", "plotagg"};
static_assert(std::size(aggregateFunctionNames) == aggregateFunctionCount);
//---------------------------------------------------------------------------
/// Packs the traits of one function: arity, keepsNulls, duplicateSensitive, orderSensitive, comparesValues
constexpr uint64_t packAggregateTraits(uint64_t arity, uint64_t keepsNulls, uint64_t duplicateSensitive, uint64_t orderSensitive, uint64_t comparesValues)
// One byte each
{
    return arity | (keepsNulls << 8) | (duplicateSensitive << 16) | (orderSensitive << 24) | (comparesValues << 32);
}
//---------------------------------------------------------------------------
/// The traits of the functions with codes 1 to 24, by code - 1
constexpr uint64_t aggregateTraitTable[] = {
    packAggregateTraits(1, 1, 0, 0, 0), // any
    packAggregateTraits(1, 0, 1, 0, 0), // avg
    packAggregateTraits(1, 0, 0, 0, 0), // bitand
    packAggregateTraits(1, 0, 0, 0, 0), // bitor
    packAggregateTraits(1, 0, 1, 0, 0), // count
    packAggregateTraits(1, 0, 0, 0, 1), // max
    packAggregateTraits(1, 0, 0, 0, 1), // min
    packAggregateTraits(1, 0, 1, 0, 0), // sum
    packAggregateTraits(2, 0, 1, 0, 0), // covarpop
    packAggregateTraits(2, 0, 1, 0, 0), // covarsamp
    packAggregateTraits(2, 0, 1, 0, 0), // regravgx
    packAggregateTraits(2, 0, 1, 0, 0), // regravgy
    packAggregateTraits(2, 0, 1, 0, 0), // regrcount
    packAggregateTraits(2, 0, 1, 0, 0), // regrintercept
    packAggregateTraits(2, 0, 1, 0, 0), // regrr2
    packAggregateTraits(2, 0, 1, 0, 0), // regrslope
    packAggregateTraits(2, 0, 1, 0, 0), // regrsvxx
    packAggregateTraits(2, 0, 1, 0, 0), // regrsvxy
    packAggregateTraits(1, 0, 1, 0, 0), // stddevpop
    packAggregateTraits(1, 0, 1, 0, 0), // stddevsamp
    packAggregateTraits(1, 0, 1, 0, 0), // varpop
    packAggregateTraits(1, 0, 1, 0, 0), // varsamp
    packAggregateTraits(2, 1, 1, 1, 0), // stringagg
    packAggregateTraits(1, 0, 1, 1, 0) // plotagg
};
static_assert(std::size(aggregateTraitTable) == aggregateFunctionCount - 1);
//---------------------------------------------------------------------------
constexpr TypeWord aggregateVoidType = typeword::make(SqlTypeId::Void);
constexpr TypeWord aggregateBigIntType = typeword::make(SqlTypeId::BigInt);
/// The count that divides an average's decimal sum: 18 digits hold every count
constexpr TypeWord aggregateAverageCountType = typeword::make(SqlTypeId::Numeric, 18, 0);
constexpr TypeWord aggregateDoubleType = typeword::make(SqlTypeId::Double);
constexpr TypeWord aggregateTextType = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
/// Is the type a scalar of one of the type ids from first to last?
bool isScalarTypeBetween(TypeWord type, SqlTypeId first, SqlTypeId last)
// Arrays never qualify
{
    return !typeword::isArray(type) && typeword::id(type) >= static_cast<uint8_t>(first) && typeword::id(type) <= static_cast<uint8_t>(last);
}
//---------------------------------------------------------------------------
/// Is the type char or text?
bool isStringAggregateType(TypeWord type)
// Ids 10 and 11
{
    return isScalarTypeBetween(type, SqlTypeId::Char, SqlTypeId::Text);
}
//---------------------------------------------------------------------------
/// The result type of sum: numeric and bignumeric widen to their largest precision
TypeWord sumResultType(TypeWord type)
// The scale stays; a computed numeric of 19 digits keeps them, as 18 would not hold its values
{
    if (typeword::isArray(type)) return type;
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::Numeric: return typeword::make(SqlTypeId::Numeric, std::max<uint32_t>(18, typeword::modifier1(type)), typeword::modifier2(type), typeword::isNullable(type));
        case SqlTypeId::BigNumeric: return typeword::make(SqlTypeId::BigNumeric, 38, typeword::modifier2(type), typeword::isNullable(type));
        default: return type;
    }
}
//---------------------------------------------------------------------------
/// The result type of avg: the division of the (numeric) sum by a count
TypeWord avgResultType(TypeWord type)
// Integers are summed as numeric first; a decimal sum is divided by the count as numeric(18, 0)
{
    TypeWord sumType = type;
    if (isScalarTypeBetween(type, SqlTypeId::SmallInt, SqlTypeId::BigInt)) promoteType(type, static_cast<uint8_t>(SqlTypeId::Numeric), sumType);
    bool decimal = isScalarTypeBetween(sumType, SqlTypeId::Numeric, SqlTypeId::BigNumeric);
    TypeWord result = binaryFunctionResultType(operation::Div, sumType, decimal ? aggregateAverageCountType : aggregateBigIntType);
    return typeword::withNullable(result, typeword::isNullable(result) || typeword::isNullable(type));
}
//---------------------------------------------------------------------------
/// The result type before forceNullable; Void when the arguments do not fit
TypeWord plainAggregateResultType(AggregateFunction op, const TypeWord* argTypes)
// By function
{
    TypeWord x = argTypes[0];
    auto nullable = [&](unsigned count) { return typeword::isNullable(x) || (count > 1 && typeword::isNullable(argTypes[1])); };
    auto promotable = [&](unsigned count) { return isPromotableToDouble(x) && (count < 2 || isPromotableToDouble(argTypes[1])); };
    switch (op) {
        case AggregateFunction::Any:
        case AggregateFunction::Max:
        case AggregateFunction::Min: return x;
        case AggregateFunction::BitAnd:
        case AggregateFunction::BitOr: return isScalarTypeBetween(x, SqlTypeId::Bool, SqlTypeId::BigInt) ? x : aggregateVoidType;
        case AggregateFunction::Sum: return promotable(1) ? sumResultType(x) : aggregateVoidType;
        case AggregateFunction::Avg: return promotable(1) ? avgResultType(x) : aggregateVoidType;
        case AggregateFunction::StddevPop:
        case AggregateFunction::VarPop: return promotable(1) ? typeword::withNullable(aggregateDoubleType, nullable(1)) : aggregateVoidType;
        // NULL for a single row even over values that are never NULL
        case AggregateFunction::StddevSamp:
        case AggregateFunction::VarSamp: return promotable(1) ? typeword::withNullable(aggregateDoubleType, true) : aggregateVoidType;
        case AggregateFunction::CovarPop:
        case AggregateFunction::RegrAvgX:
        case AggregateFunction::RegrAvgY:
        case AggregateFunction::RegrSXX:
        case AggregateFunction::RegrSXY: return promotable(2) ? typeword::withNullable(aggregateDoubleType, nullable(2)) : aggregateVoidType;
        // NULL for a single row (the sample covariance), or when the x
        // values do not vary, a single row included
        case AggregateFunction::CovarSamp:
        case AggregateFunction::RegrIntercept:
        case AggregateFunction::RegrR2:
        case AggregateFunction::RegrSlope: return promotable(2) ? typeword::withNullable(aggregateDoubleType, true) : aggregateVoidType;
        case AggregateFunction::StringAgg: return (isStringAggregateType(x) && isStringAggregateType(argTypes[1])) ? typeword::withNullable(aggregateTextType, nullable(2)) : aggregateVoidType;
        case AggregateFunction::PlotAgg: return isStringAggregateType(x) ? typeword::withNullable(aggregateTextType, nullable(1)) : aggregateVoidType;
        default: return aggregateVoidType;
    }
}
//---------------------------------------------------------------------------
/// A constant of type type from an integer
std::unique_ptr<Expression> makeAggregateConstant(TypeWord type, int64_t value)
// Cast from bigint
{
    return std::make_unique<ConstExpression>(Value::makeInt64(aggregateBigIntType, value).castTo(typeword::withNullable(type, false)));
}
//---------------------------------------------------------------------------
/// A NULL of type type
std::unique_ptr<Expression> makeAggregateNull(TypeWord type)
// The type made nullable
{
    return std::make_unique<ConstExpression>(Value::makeNull(typeword::withNullable(type, true)));
}
//---------------------------------------------------------------------------
/// value, or CASE WHEN x IS NULL THEN NULL [WHEN y IS NULL THEN NULL] ELSE value END
/// with one branch per argument IU of a nullable type
std::unique_ptr<Expression> guardAggregateArguments(std::unique_ptr<Expression> value, TypeWord type, IU* x, IU* y)
// No branch, no CASE
{
    std::vector<ExpressionPair> branches;
    for (IU* argument : {x, y}) {
        if (!argument || !typeword::isNullable(argument->type)) continue;
        auto test = std::make_unique<UnaryExpression>(operation::IsNull, std::make_unique<IURefExpression>(argument));
        branches.push_back({ExpressionPtr(nullptr, std::move(test)), ExpressionPtr(nullptr, makeAggregateNull(type))});
    }
    if (branches.empty()) return value;
    return std::make_unique<SearchedCaseExpression>(std::move(branches), std::move(value));
}
//---------------------------------------------------------------------------
/// A count over one row: 1, or COALESCE(guarded 1, 0) when an argument may be NULL
std::unique_ptr<Expression> makeSingleRowCount(TypeWord type, IU* x, IU* y)
// The guard gives NULL for a NULL argument, the COALESCE turns it into 0
{
    auto guarded = guardAggregateArguments(makeAggregateConstant(type, 1), type, x, y);
    if (guarded->getKind() != ExpressionKind::SearchedCase) return guarded;
    std::vector<ExpressionPtr> arguments;
    arguments.emplace_back(nullptr, std::move(guarded));
    arguments.emplace_back(nullptr, makeAggregateConstant(type, 0));
    return std::make_unique<CoalesceExpression>(std::move(arguments));
}
//---------------------------------------------------------------------------
/// Can the argument hold an infinity or NaN (a double)?
bool mayBeNonFinite(IU* argument)
// Integers and numerics are always finite
{
    return argument && !typeword::isArray(argument->type) && typeword::id(argument->type) == static_cast<uint8_t>(SqlTypeId::Double);
}
//---------------------------------------------------------------------------
/// CAST(v AS type) - CAST(v AS type): 0 for a finite v, NaN for an infinity or NaN,
/// the deviation of the only row from the mean as the moments see it
std::unique_ptr<Expression> makeSelfDifference(IU* v, TypeWord type)
// NULL for a NULL v
{
    auto cast = [&] { return std::make_unique<CastExpression>(std::make_unique<IURefExpression>(v), type); };
    return std::make_unique<BinaryExpression>(operation::Sub, cast(), cast());
}
//---------------------------------------------------------------------------
/// The moment of y and x over one row: 0, NaN when either is an infinity or NaN
std::unique_ptr<Expression> makeSingleRowCoMoment(IU* y, IU* x, TypeWord type)
// (y - y) + (x - x)
{
    return std::make_unique<BinaryExpression>(operation::Add, makeSelfDifference(y, type), makeSelfDifference(x, type));
}
//---------------------------------------------------------------------------
/// WHEN (v - v) = 0 THEN result: the branch for a finite v, whose variance is 0
ExpressionPair makeFiniteBranch(IU* v, TypeWord type, std::unique_ptr<Expression> result)
// The self-difference compared with 0
{
    auto test = std::make_unique<ComparisonExpression>(makeSelfDifference(v, type), makeAggregateConstant(type, 0), ComparisonMode::Equal);
    return {ExpressionPtr(nullptr, std::move(test)), ExpressionPtr(nullptr, std::move(result))};
}
//---------------------------------------------------------------------------
/// regr_slope, regr_intercept or regr_r2 (y, x) over one row: NULL for a
/// finite x, whose variance is 0; for an infinite or NaN x, whose variance
/// is NaN, NaN, except that r2 is 1 when y is finite (its variance 0)
std::unique_ptr<Expression> makeSingleRowRegression(AggregateFunction op, TypeWord type, IU* y, IU* x)
// A CASE on the self-differences, guarded by both arguments
{
    std::vector<ExpressionPair> branches;
    branches.push_back(makeFiniteBranch(x, type, makeAggregateNull(type)));
    if (op == AggregateFunction::RegrR2) branches.push_back(makeFiniteBranch(y, type, makeAggregateConstant(type, 1)));
    auto value = std::make_unique<SearchedCaseExpression>(std::move(branches), makeSingleRowCoMoment(y, x, type));
    return guardAggregateArguments(std::move(value), type, y, x);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t aggregateFunctionTraits(AggregateFunction op)
// Codes 1 to 24 from the table; every other code is duplicate-sensitive only
{
    auto code = static_cast<uint32_t>(op);
    return (code >= 1 && code < aggregateFunctionCount) ? aggregateTraitTable[code - 1] : packAggregateTraits(0, 0, 1, 0, 0);
}
//---------------------------------------------------------------------------
const char* aggregateFunctionName(uint32_t op)
// Null past the last function
{
    return (op < aggregateFunctionCount) ? aggregateFunctionNames[op] : nullptr;
}
//---------------------------------------------------------------------------
TypeWord aggregateResultType(AggregateFunction op, const TypeWord* argTypes, uint64_t argCount, bool forceNullable)
// The argument count must match the arity; the counts are never NULL
{
    if (argCount != aggregateFunctionArity(op)) return aggregateVoidType;
    switch (op) {
        case AggregateFunction::CountStar:
        case AggregateFunction::Count:
        case AggregateFunction::RegrCount: return aggregateBigIntType;
        default: break;
    }
    // Every other function reads its first argument's type (an unknown code has none)
    if (!argCount) return aggregateVoidType;
    TypeWord result = plainAggregateResultType(op, argTypes);
    if (typeword::id(result) == static_cast<uint8_t>(SqlTypeId::Void)) return aggregateVoidType;
    return forceNullable ? typeword::withNullable(result, true) : result;
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> makeSingleRowAggregate(AggregateFunction op, TypeWord resultType, IU* x, IU* y)
// The value each function takes over its only row
{
    switch (op) {
        case AggregateFunction::CountStar: return makeAggregateConstant(resultType, 1);
        case AggregateFunction::Count: return makeSingleRowCount(resultType, x, nullptr);
        case AggregateFunction::RegrCount: return makeSingleRowCount(resultType, x, y);
        // The moments of one row are 0, NaN for an infinity or NaN (regr_sxx
        // reads its second argument only); x and y are the first and second
        case AggregateFunction::CovarPop:
        case AggregateFunction::RegrSXY:
            if (mayBeNonFinite(x) || mayBeNonFinite(y)) return guardAggregateArguments(makeSingleRowCoMoment(x, y, resultType), resultType, x, y);
            return guardAggregateArguments(makeAggregateConstant(resultType, 0), resultType, x, y);
        case AggregateFunction::RegrSXX:
            if (mayBeNonFinite(y)) return guardAggregateArguments(makeSelfDifference(y, resultType), resultType, x, y);
            return guardAggregateArguments(makeAggregateConstant(resultType, 0), resultType, x, y);
        // regr_avgx(Y, X) averages its second argument, regr_avgy(Y, X) its first
        case AggregateFunction::RegrAvgX: return guardAggregateArguments(std::make_unique<CastExpression>(std::make_unique<IURefExpression>(y), resultType), resultType, x, y);
        case AggregateFunction::RegrAvgY: return guardAggregateArguments(std::make_unique<CastExpression>(std::make_unique<IURefExpression>(x), resultType), resultType, x, y);
        // The regressions divide by the variance of their second argument
        case AggregateFunction::RegrIntercept:
        case AggregateFunction::RegrR2:
        case AggregateFunction::RegrSlope:
            if (mayBeNonFinite(y)) return makeSingleRowRegression(op, resultType, x, y);
            return makeAggregateNull(resultType);
        // The sample forms divide by the row count less one
        case AggregateFunction::CovarSamp:
        case AggregateFunction::StddevSamp:
        case AggregateFunction::VarSamp: return makeAggregateNull(resultType);
        case AggregateFunction::StddevPop:
        case AggregateFunction::VarPop:
            if (mayBeNonFinite(x)) return guardAggregateArguments(makeSelfDifference(x, resultType), resultType, x, nullptr);
            return guardAggregateArguments(makeAggregateConstant(resultType, 0), resultType, x, nullptr);
        case AggregateFunction::Any:
        case AggregateFunction::Avg:
        case AggregateFunction::BitAnd:
        case AggregateFunction::BitOr:
        case AggregateFunction::Max:
        case AggregateFunction::Min:
        case AggregateFunction::Sum:
        case AggregateFunction::StringAgg:
        case AggregateFunction::PlotAgg: return std::make_unique<CastExpression>(std::make_unique<IURefExpression>(x), resultType);
        default: return makeAggregateNull(resultType);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
