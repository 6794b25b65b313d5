/*
 * Evaluates binary expressions in generated code and compares the text of the result, where a
 * failure reads as "raised" and its SQLSTATE. The expressions refer to IUs, and a run pairs the
 * expression with its list of IUs and takes one value for each, in the same order. After a run the
 * generated program is available as text, which lets a test count instructions as well as check
 * values. One test never gets that far, since its expression is already refused on construction.
 */
#include "cts/codegen/algebra/expressions/BinaryExpressionTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace binaryexpressiontranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
/// A value of the type from its text; "NULL" is NULL
Value valueOf(TypeWord type, const char* text) {
    // The match is exact and comes before any parsing, so the word NULL cannot be given as an
    // ordinary text value.
    if (!strcmp(text, "NULL")) return Value::makeNull(type);
    return Value::fromText(text, strlen(text), type);
}
//---------------------------------------------------------------------------
/// A nullable type
TypeWord nullable(SqlTypeId id, uint32_t modifier1 = 0, uint16_t modifier2 = 0) { return typeword::make(id, modifier1, modifier2, true); }
//---------------------------------------------------------------------------
/// The text of op(left, right) over two IUs of the type
string evaluateBinary(TypeWord type, uint32_t op, const char* left, const char* right, string* program = nullptr) {
    // Both operands have the same type here; tests of mixed types build their expression
    // themselves. The IUs are declared before the expression that refers to them, so they outlive
    // it.
    IU a(type, "a"), b(type, "b");
    BinaryExpression binary(op, ref(a), ref(b));
    ExpressionRun run{&binary, {&a, &b}};
    string result = textOf(runExpression(run, {valueOf(type, left), valueOf(type, right)}));
    // The program is copied only after the run, which is what fills it.
    if (program) *program = run.program;
    return result;
}
//---------------------------------------------------------------------------
TEST(BinaryExpressionTranslator, ArithmeticOfEveryNumericTypeWithItsErrors) {
    struct Case {
        TypeWord type;
        uint32_t op;
        const char *left, *right;
        string expected;
    };
    // The types are nullable although no case passes NULL, so the errors are checked on the path
    // that also handles null indicators.
    const TypeWord smallint = nullable(SqlTypeId::SmallInt), integer = nullable(SqlTypeId::Integer), bigint = nullable(SqlTypeId::BigInt), numeric = nullable(SqlTypeId::Numeric, 10, 2), dbl = nullable(SqlTypeId::Double);
    // The cases sit at the edges of each type. For smallint, 30000 + 2767 is exactly the largest
    // value 32767, and one more raises 22003. For integer, 65536 * 32768 is 2147483648, one too
    // many. For bigint, 3037000499 squared still fits below 9223372036854775807, while 3037000500
    // squared is 9223372037000250000 and does not. Integer division cuts towards zero, so -7 / 2
    // is -3 and not -4. A zero divisor raises 22012.
    const Case cases[] = {
        {smallint, operation::Add, "30000", "2767", "32767"},
        {smallint, operation::Add, "30000", "2768", "raised 22003"},
        {smallint, operation::Mul, "-200", "200", "raised 22003"},
        {smallint, operation::Div, "7", "0", "raised 22012"},
        {integer, operation::Sub, "-2147483647", "1", "-2147483648"},
        {integer, operation::Sub, "-2147483648", "1", "raised 22003"},
        {integer, operation::Mul, "65536", "32768", "raised 22003"},
        {integer, operation::Div, "-7", "2", "-3"},
        {integer, operation::Div, "1", "0", "raised 22012"},
        {bigint, operation::Mul, "3037000499", "3037000499", "9223372030926249001"},
        {bigint, operation::Mul, "3037000500", "3037000500", "raised 22003"},
        {bigint, operation::Add, "9223372036854775807", "1", "raised 22003"},
        {bigint, operation::Div, "5", "0", "raised 22012"},
        {numeric, operation::Add, "1.25", "2.50", "3.75"},
        {numeric, operation::Sub, "1.25", "2.50", "-1.25"},
        {numeric, operation::Div, "1.00", "0.00", "raised 22012"},
        {dbl, operation::Mul, "1.5", "-2", "-3"},
        {dbl, operation::Div, "1", "4", "0.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluateBinary(c.type, c.op, c.left, c.right), c.expected) << c.left << " " << c.op << " " << c.right << " of " << sqlTypeSpelling(c.type);
}
//---------------------------------------------------------------------------
TEST(BinaryExpressionTranslator, NullOperandsGiveNull) {
    const TypeWord types[] = {nullable(SqlTypeId::SmallInt), nullable(SqlTypeId::Integer), nullable(SqlTypeId::BigInt), nullable(SqlTypeId::Numeric, 10, 2), nullable(SqlTypeId::Double)};
    // NULL is tried on the left, on the right and on both sides, because the result must take the
    // null state of either operand into account.
    for (TypeWord type : types) {
        uint32_t op = operation::Add;
        EXPECT_EQ(evaluateBinary(type, op, "NULL", "1"), "NULL") << sqlTypeSpelling(type);
        EXPECT_EQ(evaluateBinary(type, op, "1", "NULL"), "NULL") << sqlTypeSpelling(type);
        EXPECT_EQ(evaluateBinary(type, op, "NULL", "NULL"), "NULL") << sqlTypeSpelling(type);
    }
    // A NULL divisor is NULL, not a division by zero
    EXPECT_EQ(evaluateBinary(nullable(SqlTypeId::Integer), operation::Div, "NULL", "0"), "NULL");
}
//---------------------------------------------------------------------------
TEST(BinaryExpressionTranslator, OperandTypesWithoutAFunctionAreRefused) {
    // Strings concatenate through the n-ary function; there is no binary one, so no such expression exists to translate
    IU a(nullableTextType, "a"), b(nullableTextType, "b");
    // The exception comes from the constructor, so neither a run nor a translation is needed to
    // see it.
    try {
        BinaryExpression binary(operation::Concat, ref(a), ref(b));
        ADD_FAILURE() << "constructed";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "0A000");
        EXPECT_STREQ(e.what(), "operation concat on text and text not supported");
    }
}
//---------------------------------------------------------------------------
TEST(BinaryExpressionTranslator, OperandsConvertToTheFunctionsTypes) {
    // The left operand is the largest integer and the right one a bigint. The sum 2147483648 does
    // not fit an integer, so it comes out right only if the left side is widened before the
    // addition rather than after it.
    IU a(nullableIntegerType, "a"), b(typeword::make(SqlTypeId::BigInt, 0, 0, true), "b");
    BinaryExpression binary(operation::Add, ref(a), ref(b));
    ExpressionRun run{&binary, {&a, &b}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(nullableIntegerType, 2147483647), Value::makeInt64(b.type, 1)})), "2147483648");
}
//---------------------------------------------------------------------------
TEST(BinaryExpressionTranslator, EqualOperandsGiveEqualValues) {
    IU a(nullableIntegerType, "a"), b(nullableIntegerType, "b");
    // Each call builds a new tree, so the product below holds two equal but separate sums, as an
    // expression owns its operands.
    auto sum = [&] { return std::make_unique<BinaryExpression>(operation::Add, ref(a), ref(b)); };
    // With a = 3 and b = 4 this is (3 + 4) * (3 + 4) = 49.
    BinaryExpression product(operation::Mul, sum(), sum());
    ExpressionRun run{&product, {&a, &b}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(nullableIntegerType, 3), Value::makeInt32(nullableIntegerType, 4)})), "49");
    // Here the sum occurs once, beside a constant: (3 + 4) * 2 = 14.
    BinaryExpression single(operation::Mul, sum(), literal(Value::makeInt32(integerType, 2)));
    ExpressionRun once{&single, {&a, &b}};
    EXPECT_EQ(textOf(runExpression(once, {Value::makeInt32(nullableIntegerType, 3), Value::makeInt32(nullableIntegerType, 4)})), "14");
    // Bound operands are loaded once; computed values are not cached by the consumer context
    EXPECT_EQ(countOf(run.program, "load int32"), 2u) << run.program;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
