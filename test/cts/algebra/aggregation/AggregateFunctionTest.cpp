/*
 * Pins down the aggregate functions: their names and packed traits, their result types, and the
 * expression that replaces an aggregate over a single row. Each test walks a table of cases under
 * a trace naming the row. Result types go through resultOf, which turns a raised error into its
 * SQLSTATE so that types and errors compare as one value; avg has no fixed expectation but is
 * compared with expectedAvgType, which derives the type a second time. Single-row values are
 * compared as written plan JSON.
 */
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
#include <variant>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace aggregatefunctiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord voidType = typeword::make(SqlTypeId::Void);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The fourth argument sets nullable; the two zeros fill the places where numeric10_2 has its
// precision and scale.
constexpr TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
constexpr TypeWord nullableDoubleType = typeword::make(SqlTypeId::Double, 0, 0, true);
constexpr TypeWord numeric10_2 = typeword::make(SqlTypeId::Numeric, 10, 2);
// Nullable, though the name does not say so, which is why its sum is expected to be nullable as
// well.
constexpr TypeWord bignumeric20_4 = typeword::make(SqlTypeId::BigNumeric, 20, 4, true);
constexpr TypeWord charType = typeword::make(SqlTypeId::Char, 5);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord nullableTextType = typeword::make(SqlTypeId::Text, 0, 0, true);
constexpr TypeWord dateType = typeword::make(SqlTypeId::Date);
// Tells an array from its element type: any keeps the array type, while sum accepts an integer but
// refuses an array of it.
constexpr TypeWord integerArrayType = typeword::arrayOf(integerType);
//---------------------------------------------------------------------------
TEST(AggregateFunction, TraitsAndNames) {
    struct Case {
        AggregateFunction op;
        // The spelling is fixed by the table and cannot be derived from the enumerator: RegrSXX is
        // written regrsvxx.
        const char* name;
        uint32_t arity;
        // The flags vary independently: StringAgg sets three, Any only keepsNulls, BitAnd none,
        // and just Max and Min set comparesValues.
        bool keepsNulls, duplicateSensitive, orderSensitive, comparesValues;
    };
    const Case cases[] = {
        {AggregateFunction::CountStar, "countstar", 0, false, true, false, false},
        {AggregateFunction::Any, "any", 1, true, false, false, false},
        {AggregateFunction::Avg, "avg", 1, false, true, false, false},
        {AggregateFunction::BitAnd, "bitand", 1, false, false, false, false},
        {AggregateFunction::BitOr, "bitor", 1, false, false, false, false},
        {AggregateFunction::Count, "count", 1, false, true, false, false},
        {AggregateFunction::Max, "max", 1, false, false, false, true},
        {AggregateFunction::Min, "min", 1, false, false, false, true},
        {AggregateFunction::Sum, "sum", 1, false, true, false, false},
        {AggregateFunction::CovarPop, "covarpop", 2, false, true, false, false},
        {AggregateFunction::CovarSamp, "covarsamp", 2, false, true, false, false},
        {AggregateFunction::RegrAvgX, "regravgx", 2, false, true, false, false},
        {AggregateFunction::RegrAvgY, "regravgy", 2, false, true, false, false},
        {AggregateFunction::RegrCount, "regrcount", 2, false, true, false, false},
        {AggregateFunction::RegrIntercept, "regrintercept", 2, false, true, false, false},
        {AggregateFunction::RegrR2, "regrr2", 2, false, true, false, false},
        {AggregateFunction::RegrSlope, "regrslope", 2, false, true, false, false},
        {AggregateFunction::RegrSXX, "regrsvxx", 2, false, true, false, false},
        {AggregateFunction::RegrSXY, "regrsvxy", 2, false, true, false, false},
        {AggregateFunction::StddevPop, "stddevpop", 1, false, true, false, false},
        {AggregateFunction::StddevSamp, "stddevsamp", 1, false, true, false, false},
        {AggregateFunction::VarPop, "varpop", 1, false, true, false, false},
        {AggregateFunction::VarSamp, "varsamp", 1, false, true, false, false},
        {AggregateFunction::StringAgg, "stringagg", 2, true, true, true, false},
        {AggregateFunction::PlotAgg, "plotagg", 1, false, true, true, false},
    };
    // A new aggregate function breaks the build here until it gets a row.
    static_assert(size(cases) == aggregateFunctionCount);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(aggregateFunctionName(static_cast<uint32_t>(c.op)), c.name);
        EXPECT_EQ(aggregateFunctionArity(c.op), c.arity);
        EXPECT_EQ(aggregateFunctionTrait(c.op, AggregateTrait::KeepsNulls), c.keepsNulls);
        EXPECT_EQ(aggregateFunctionTrait(c.op, AggregateTrait::DuplicateSensitive), c.duplicateSensitive);
        EXPECT_EQ(aggregateFunctionTrait(c.op, AggregateTrait::OrderSensitive), c.orderSensitive);
        EXPECT_EQ(aggregateFunctionTrait(c.op, AggregateTrait::ComparesValues), c.comparesValues);
    }
    // The traits are packed into one word with the arity in the lowest byte. CountStar has arity 0
    // and one flag, which leaves a single set byte; StringAgg has arity 2 and three flags, hence
    // 02 below three bytes of 01.
    EXPECT_EQ(aggregateFunctionTraits(AggregateFunction::CountStar), 0x10000u);
    // Code 25 is the first past the 25 functions. It gets the same word as CountStar, so the
    // traits cannot reveal an unknown code; the null name can.
    EXPECT_EQ(aggregateFunctionTraits(static_cast<AggregateFunction>(25)), 0x10000u);
    EXPECT_EQ(aggregateFunctionTraits(AggregateFunction::StringAgg), 0x0001010102u);
    EXPECT_EQ(aggregateFunctionName(25), nullptr);
}
//---------------------------------------------------------------------------
/// The result type, or the SQLSTATE of the error raised
variant<TypeWord, string> resultOf(AggregateFunction op, vector<TypeWord> args, bool forceNullable) {
    // Only RuntimeException is turned into a value; another exception would escape and fail the
    // test.
    try {
        // For count(*) the vector is empty and its data pointer may be null; the size of 0 says
        // there is nothing to read.
        return aggregateResultType(op, args.data(), args.size(), forceNullable);
    } catch (const RuntimeException& e) {
        return e.sqlState();
    }
}
//---------------------------------------------------------------------------
/// The type of avg: the division of the (numeric) sum by a bigint, or the SQLSTATE of the error raised
variant<TypeWord, string> expectedAvgType(TypeWord argument, bool forceNullable) {
    // Starts as the argument, so a promotion that writes nothing leaves avg dividing the
    // argument's own type.
    TypeWord sumType = argument;
    promoteType(argument, static_cast<uint8_t>(SqlTypeId::Numeric), sumType);
    try {
        // A decimal sum is divided by the count as numeric(18, 0)
        bool decimal = !typeword::isArray(sumType) && (isTypeId(sumType, SqlTypeId::Numeric) || isTypeId(sumType, SqlTypeId::BigNumeric));
        // The type rule of the division operator itself is asked, so a change to it moves the
        // expectation along, and an error it raises is expected of avg too.
        TypeWord result = binaryFunctionResultType(operation::Div, sumType, decimal ? typeword::make(SqlTypeId::Numeric, 18, 0) : bigintType);
        // Nullable if the division says so, if the argument is, or if the caller forces it: a NOT
        // NULL integer with forceNullable gives a nullable result.
        return typeword::withNullable(result, typeword::isNullable(result) || typeword::isNullable(argument) || forceNullable);
    } catch (const RuntimeException& e) {
        return e.sqlState();
    }
}
//---------------------------------------------------------------------------
TEST(AggregateFunction, ResultTypes) {
    struct Case {
        const char* name;
        AggregateFunction op;
        vector<TypeWord> args;
        // When set, the result is nullable even for NOT NULL arguments, as max of integer becomes
        // nullable integer. The counts ignore it, since over no rows they give 0 and not NULL.
        bool forceNullable;
        // Void stands for a refusal without an error: a wrong number of arguments, an unsuitable
        // type or an unknown code.
        TypeWord expected;
    };
    // Decimal sums widen the precision and keep the scale: numeric(10, 2) gives numeric(18, 2),
    // and bignumeric(20, 4) gives bignumeric(38, 4). stddevsamp and regrslope are nullable even
    // over NOT NULL arguments, because a single row leaves them undefined, while stddevpop stays
    // NOT NULL. The counts check the number of arguments but not their types: regrcount takes text
    // and date.
    const Case cases[] = {
        {"count(*)", AggregateFunction::CountStar, {}, false, bigintType},
        {"count(*) static", AggregateFunction::CountStar, {}, true, bigintType},
        {"count of nullable static", AggregateFunction::Count, {nullableIntegerType}, true, bigintType},
        {"regrcount", AggregateFunction::RegrCount, {textType, dateType}, false, bigintType},
        {"count with two arguments", AggregateFunction::Count, {integerType, integerType}, false, voidType},
        {"count(*) with an argument", AggregateFunction::CountStar, {integerType}, false, voidType},
        {"max of text", AggregateFunction::Max, {textType}, false, textType},
        {"max NOT NULL static", AggregateFunction::Max, {integerType}, true, nullableIntegerType},
        {"any of array", AggregateFunction::Any, {integerArrayType}, false, integerArrayType},
        {"min nullable", AggregateFunction::Min, {nullableTextType}, false, nullableTextType},
        {"bitand of bool", AggregateFunction::BitAnd, {boolType}, false, boolType},
        {"bitor of bigint static", AggregateFunction::BitOr, {bigintType}, true, typeword::withNullable(bigintType, true)},
        {"bitor of double", AggregateFunction::BitOr, {doubleType}, false, voidType},
        {"bitand of integer array", AggregateFunction::BitAnd, {integerArrayType}, false, voidType},
        {"sum of integer", AggregateFunction::Sum, {integerType}, false, integerType},
        {"sum of integer static", AggregateFunction::Sum, {integerType}, true, nullableIntegerType},
        {"sum of numeric(10, 2)", AggregateFunction::Sum, {numeric10_2}, false, typeword::make(SqlTypeId::Numeric, 18, 2)},
        {"sum of bignumeric(20, 4)", AggregateFunction::Sum, {bignumeric20_4}, false, typeword::make(SqlTypeId::BigNumeric, 38, 4, true)},
        {"sum of double", AggregateFunction::Sum, {doubleType}, false, doubleType},
        {"sum of text", AggregateFunction::Sum, {textType}, false, voidType},
        {"sum of integer array", AggregateFunction::Sum, {integerArrayType}, false, voidType},
        {"avg of text", AggregateFunction::Avg, {textType}, false, voidType},
        {"stddevpop", AggregateFunction::StddevPop, {integerType}, false, doubleType},
        {"varpop nullable", AggregateFunction::VarPop, {nullableIntegerType}, false, nullableDoubleType},
        {"stddevsamp of NOT NULL", AggregateFunction::StddevSamp, {integerType}, false, nullableDoubleType},
        {"varsamp of text", AggregateFunction::VarSamp, {textType}, false, voidType},
        {"covarpop", AggregateFunction::CovarPop, {integerType, doubleType}, false, doubleType},
        {"covarsamp static", AggregateFunction::CovarSamp, {integerType, doubleType}, true, nullableDoubleType},
        {"regravgy one nullable", AggregateFunction::RegrAvgY, {integerType, nullableIntegerType}, false, nullableDoubleType},
        {"regrslope of NOT NULL", AggregateFunction::RegrSlope, {integerType, integerType}, false, nullableDoubleType},
        {"regrsvxx of text", AggregateFunction::RegrSXX, {integerType, textType}, false, voidType},
        {"stringagg(char, text)", AggregateFunction::StringAgg, {charType, textType}, false, textType},
        {"stringagg nullable", AggregateFunction::StringAgg, {nullableTextType, textType}, false, nullableTextType},
        {"stringagg(text, integer)", AggregateFunction::StringAgg, {textType, integerType}, false, voidType},
        {"stringagg of arrays", AggregateFunction::StringAgg, {typeword::arrayOf(textType), textType}, false, voidType},
        {"plotagg", AggregateFunction::PlotAgg, {charType}, true, typeword::withNullable(textType, true)},
        {"plotagg of integer", AggregateFunction::PlotAgg, {integerType}, false, voidType},
        {"unknown code", static_cast<AggregateFunction>(30), {}, false, voidType},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = resultOf(c.op, c.args, c.forceNullable);
        // The assertion ends the test before get<TypeWord> below could throw on a SQLSTATE, and
        // the message reads the string only on failure.
        ASSERT_TRUE(holds_alternative<TypeWord>(result)) << get<string>(result);
        EXPECT_EQ(get<TypeWord>(result), c.expected) << hex << get<TypeWord>(result);
    }
    // avg divides the numeric sum of an integer by the count
    for (TypeWord argument : {integerType, nullableIntegerType, doubleType, numeric10_2})
        for (bool forceNullable : {false, true}) {
            SCOPED_TRACE(argument);
            // Both sides hold a type or a SQLSTATE, so a combination that raises an error passes
            // only if avg raises the same one. Four arguments with two flags make eight
            // comparisons.
            EXPECT_EQ(resultOf(AggregateFunction::Avg, {argument}, forceNullable), expectedAvgType(argument, forceNullable));
        }
}
//---------------------------------------------------------------------------
TEST(AggregateFunction, SingleRowValues) {
    // x and t are NOT NULL, nx and ny nullable; the guards expected below depend on that
    // difference.
    IU x(integerType, "x"), nx(nullableIntegerType, "nx"), ny(nullableIntegerType, "ny"), t(textType, "t");
    struct Case {
        const char* name;
        AggregateFunction op;
        // The result type is handed in by the caller and not derived from the arguments: sum of nx
        // is written as a cast to it.
        TypeWord type;
        // Null, like y below, where the function takes no such argument.
        IU* x;
        IU* y;
        const char* expected;
    };
    // For a nullable argument count becomes a searched case under a coalesce: nx NULL gives NULL
    // and then 0, nx 5 gives 1. A NOT NULL argument needs no test, so count of x is the constant
    // 1, and regrcount of x and ny tests ny alone. covarsamp, stddevsamp and regrslope are
    // constant NULL, as one row leaves them undefined. The delimiter of stringagg is nullable here
    // and yet adds no test, since with one row nothing is joined.
    const Case cases[] = {
        {"count(*)", AggregateFunction::CountStar, bigintType, nullptr, nullptr, R"({"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}})"},
        {"count of NOT NULL", AggregateFunction::Count, bigintType, &x, nullptr, R"({"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}})"},
        {"count of nullable", AggregateFunction::Count, bigintType, &nx, nullptr,
         R"({"expression":"coalesce", "values":[{"expression":"searchedcase", "cases":[{"condition":{"expression":"isnull", "input":{"expression":"iuref", "iu":{"iu":"nx", "type":{"type":"Integer", "nullable":true}}}}, "result":{"expression":"const", "value":{"type":{"type":"BigInt", "nullable":true}, "null":true}}}], "else":{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}}}, {"expression":"const", "value":{"type":{"type":"BigInt"}, "value":0}}]})"},
        {"regrcount of NOT NULL and nullable", AggregateFunction::RegrCount, bigintType, &x, &ny,
         R"({"expression":"coalesce", "values":[{"expression":"searchedcase", "cases":[{"condition":{"expression":"isnull", "input":{"expression":"iuref", "iu":{"iu":"ny", "type":{"type":"Integer", "nullable":true}}}}, "result":{"expression":"const", "value":{"type":{"type":"BigInt", "nullable":true}, "null":true}}}], "else":{"expression":"const", "value":{"type":{"type":"BigInt"}, "value":1}}}, {"expression":"const", "value":{"type":{"type":"BigInt"}, "value":0}}]})"},
        {"covarsamp of NOT NULL", AggregateFunction::CovarSamp, nullableDoubleType, &x, &x, R"({"expression":"const", "value":{"type":{"type":"Double", "nullable":true}, "null":true}})"},
        {"regrslope", AggregateFunction::RegrSlope, nullableDoubleType, &x, &x, R"({"expression":"const", "value":{"type":{"type":"Double", "nullable":true}, "null":true}})"},
        {"stddevsamp", AggregateFunction::StddevSamp, nullableDoubleType, &nx, nullptr, R"({"expression":"const", "value":{"type":{"type":"Double", "nullable":true}, "null":true}})"},
        {"sum", AggregateFunction::Sum, nullableIntegerType, &nx, nullptr, R"({"expression":"cast", "input":{"expression":"iuref", "iu":{"iu":"nx", "type":{"type":"Integer", "nullable":true}}}, "type":{"type":"Integer", "nullable":true}})"},
        {"stringagg ignores the delimiter", AggregateFunction::StringAgg, textType, &t, &ny, R"({"expression":"cast", "input":{"expression":"iuref", "iu":{"iu":"t", "type":{"type":"Text"}}}, "type":{"type":"Text"}})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = makeSingleRowAggregate(c.op, c.type, c.x, c.y);
        // Compared character by character, so a change of the JSON writer's spacing or member
        // order shows here too.
        EXPECT_EQ(writeExpressionText(*value), c.expected);
    }
    // Guards: one branch per nullable argument, in argument order
    struct GuardCase {
        AggregateFunction op;
        IU* x;
        IU* y;
        size_t branches;
    };
    // Only the arguments decide the guards. The rows are built with the same nullable double type,
    // yet VarPop of x expects none and VarPop of nx one; RegrAvgX of nx and ny expects two.
    const GuardCase guards[] = {
        {AggregateFunction::VarPop, &nx, nullptr, 1},
        {AggregateFunction::VarPop, &x, nullptr, 0},
        {AggregateFunction::RegrAvgX, &nx, &ny, 2},
        {AggregateFunction::RegrAvgY, &x, &x, 0},
        {AggregateFunction::RegrSXY, &x, &ny, 1},
    };
    for (auto& g : guards) {
        SCOPED_TRACE(aggregateFunctionName(static_cast<uint32_t>(g.op)));
        string text = writeExpressionText(*makeSingleRowAggregate(g.op, nullableDoubleType, g.x, g.y));
        size_t branches = 0;
        // Each guard writes one isnull test, so counting the quoted word counts the branches. The
        // search resumes one past the last hit so as not to find it again.
        for (size_t at = text.find("\"isnull\""); at != string::npos; at = text.find("\"isnull\"", at + 1)) ++branches;
        EXPECT_EQ(branches, g.branches) << text;
        // Without a guard the case expression must be absent altogether, not present with no
        // branches.
        EXPECT_EQ(text.find("searchedcase") != string::npos, g.branches > 0) << text;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
