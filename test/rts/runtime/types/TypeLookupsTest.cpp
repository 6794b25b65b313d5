/*
 * Checks how casts, operations between two types and arithmetic functions are found for a pair of
 * types, and how constants are converted, rounded and compared. Lookup results are compared by
 * address, since one shared object stands for an operation. The conversion tests go through
 * Value::coerceTo, which rewrites the value in place and reports the outcome as a small integer
 * code; the storeRounded helpers are tested on their own for the limits of their ranges and use
 * the same codes. Most tests run over a table of cases whose names show up in a failure through
 * SCOPED_TRACE.
 */
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typelookupstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
// The payload of a decimal is its unscaled integer, and the second number is the scale: -5 stands
// for -0.5 in numeric31 but for -5 in numeric50.
constexpr TypeWord numeric50 = typeword::make(SqlTypeId::Numeric, 5, 0);
constexpr TypeWord numeric31 = typeword::make(SqlTypeId::Numeric, 3, 1);
constexpr TypeWord bigNumeric122 = typeword::make(SqlTypeId::BigNumeric, 12, 2);
constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1);
constexpr TypeWord intervalType = typeword::make(SqlTypeId::Interval);
//---------------------------------------------------------------------------
/// The payload words of a value, low first
pair<uint64_t, uint64_t> payloadOf(const Value& value) {
    // Both words are taken as raw bits, so that a NaN equals itself and the full 128 bits of a
    // bignumeric count. It also means that a narrow result must leave the upper word as the Value
    // factories do.
    uint64_t words[2];
    memcpy(words, value.payload, sizeof(words));
    return {words[0], words[1]};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, FindCastSearchesTablesThenTheTextCasts) {
    // Nullability is no conversion: the same base type yields the shared identity cast.
    EXPECT_EQ(findCast(integerType, nullableInteger), &identityCast());
    // Casts into and out of text are one object per direction, whatever the other type is. They
    // come after the tables, so a pair listed in a table keeps its own cast.
    EXPECT_EQ(findCast(integerType, textType), &castToText());
    EXPECT_EQ(findCast(textType, dateType), &castFromText());
    // Without a table entry and with no text on either side the lookup ends in null, which callers
    // have to expect.
    EXPECT_EQ(findCast(dateType, intervalType), nullptr);
    EXPECT_EQ(findCast(boolType, integerType), nullptr);
    const CastOperation* narrowing = findCast(bigIntType, integerType);
    ASSERT_NE(narrowing, nullptr);
    EXPECT_NE(narrowing, &castToText());
    // Numeric lists its cast into integer on its own side
    EXPECT_NE(findCast(numeric122, integerType), nullptr);
    // The same target gives a different operation for another source, so a cast found for one
    // source type must not be reused for another.
    EXPECT_NE(findCast(numeric122, integerType), narrowing);
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, FindBinaryOperationSearchesBothSides) {
    // The pair may be registered with either type; the lookup has to find it from both sides, and
    // the next line demands the very same object for the swapped order.
    EXPECT_NE(findBinaryOperation(integerType, numeric122), nullptr);
    EXPECT_EQ(findBinaryOperation(integerType, numeric122), findBinaryOperation(numeric122, integerType));
    EXPECT_NE(findBinaryOperation(doubleType, bigNumeric383), nullptr);
    EXPECT_NE(findBinaryOperation(textType, textType), nullptr);
    EXPECT_EQ(findBinaryOperation(boolType, integerType), nullptr);
    // Integer has a cast to text, as the cast test shows, yet that does not make the two types
    // operands of one operation: this lookup does not fall back on the text casts.
    EXPECT_EQ(findBinaryOperation(textType, integerType), nullptr);
    EXPECT_EQ(findBinaryOperation(dateType, integerType), nullptr);
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, CoerceToAnswersNullsItself) {
    // The third argument of coerceTo decides what a NULL turns into: 0 gives code 6, 1 gives code
    // 5, and 2 and 3 both give code 1, the code of an exact conversion.
    struct Case {
        uint32_t nullResult;
        int32_t code;
    };
    for (Case c : {Case{0, 6}, Case{1, 5}, Case{2, 1}, Case{3, 1}}) {
        SCOPED_TRACE(c.nullResult);
        Value value = Value::makeNull(nullableInteger);
        EXPECT_EQ(value.coerceTo(typeword::make(SqlTypeId::BigInt, 0, 0, true), 0, c.nullResult), c.code);
        // The value takes the target type for these four settings, even where the code is 5 or 6,
        // and stays NULL.
        EXPECT_EQ(value.type, typeword::make(SqlTypeId::BigInt, 0, 0, true));
        EXPECT_TRUE(value.isNull);
    }
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, CoerceToConvertsOrReportsTheRange) {
    struct Case {
        const char* name;
        Value value;
        TypeWord target;
        // 0 accepts exact results only, 1 rounds towards minus infinity and 2 towards plus
        // infinity. The direction is that of the number line, not of the magnitude: -1.234 at
        // scale 2 becomes -1.24 with 1 and -1.23 with 2.
        int32_t rounding;
        // 1 is exact, 2 means the stored value lies above the original and 3 below it. 4 means no
        // value of the target fits although rounding was allowed, 5 that exactness was asked for
        // and cannot be had, and 0 that the pair or the value gets no constant conversion.
        int32_t code;
        // The value afterwards (the original one for codes 0, 4 and 5)
        Value expected;
    };
    // Changing the scale moves the payload by powers of ten. Integer -7 to numeric(12,2) stores
    // -700; bignumeric 1.234 has payload 1234, which is 123.4 at scale 2, so rounding down stores
    // 123 with code 3. Numeric 2.5 has no exact integer and gives 5, while 2.0 gives 2 with code
    // 1. For doubles 2^53 - 1 still converts, but -2^53 already gives 0.
    vector<Case> cases = {
        {"nullability alone", Value::makeInt32(integerType, 3), nullableInteger, 0, 1, Value::makeInt32(nullableInteger, 3)},
        {"integer to bigint", Value::makeInt32(integerType, -3), bigIntType, 0, 1, Value::makeInt64(bigIntType, -3)},
        {"integer 70000 to smallint, exact", Value::makeInt32(integerType, 70000), smallIntType, 0, 5, Value::makeInt64(bigIntType, 70000)},
        {"integer 70000 to smallint, rounding down", Value::makeInt32(integerType, 70000), smallIntType, 1, 4, Value::makeInt64(bigIntType, 70000)},
        {"integer -70000 to smallint, rounding up", Value::makeInt32(integerType, -70000), smallIntType, 2, 4, Value::makeInt64(bigIntType, -70000)},
        {"numeric -0.5 to numeric(5,0) down", Value::makeInt64(numeric31, -5), numeric50, 1, 3, Value::makeInt64(numeric50, -1)},
        {"numeric -0.5 to numeric(5,0) up", Value::makeInt64(numeric31, -5), numeric50, 2, 2, Value::makeInt64(numeric50, 0)},
        {"numeric 2.5 to integer exact", Value::makeInt64(numeric31, 25), integerType, 0, 5, Value::makeInt64(numeric31, 25)},
        {"numeric 2.0 to integer", Value::makeInt64(numeric31, 20), integerType, 0, 1, Value::makeInt32(integerType, 2)},
        {"integer to numeric(12,2)", Value::makeInt32(integerType, -7), numeric122, 0, 1, Value::makeInt64(numeric122, -700)},
        {"double 1.25 to numeric(12,2)", Value::makeDouble(doubleType, 1.25), numeric122, 0, 1, Value::makeInt64(numeric122, 125)},
        {"double 1.255 to numeric(12,2) up", Value::makeDouble(doubleType, 1.255), numeric122, 2, 2, Value::makeInt64(numeric122, 126)},
        {"NaN to bigint", Value::makeDouble(doubleType, nan("")), bigIntType, 1, 4, Value::makeDouble(doubleType, nan(""))},
        // From 2^53 on a double stands for several bigints (2^63 for 2^63 - 1 too): no constant of its own
        {"2^63 as double to bigint", Value::makeDouble(doubleType, 0x1p63), bigIntType, 0, 0, Value::makeDouble(doubleType, 0x1p63)},
        {"-2^53 as double to bigint", Value::makeDouble(doubleType, -0x1p53), bigIntType, 1, 0, Value::makeDouble(doubleType, -0x1p53)},
        {"2^53 - 1 as double to bigint", Value::makeDouble(doubleType, 0x1p53 - 1), bigIntType, 0, 1, Value::makeInt64(bigIntType, 9007199254740991)},
        {"bignumeric 1.234 to numeric(12,2) down", Value::makeInt128(bigNumeric383, 1234), numeric122, 1, 3, Value::makeInt64(numeric122, 123)},
        {"bignumeric beyond 64 bits to bigint", Value::makeInt128(bigNumeric383, int128(1) << 90), bigIntType, 0, 5, Value::makeInt128(bigNumeric383, int128(1) << 90)},
        {"numeric 1.23 to bignumeric(38,3)", Value::makeInt64(numeric122, 123), bigNumeric383, 0, 1, Value::makeInt128(bigNumeric383, 1230)},
        {"bignumeric -1.234 to bignumeric(12,2) up", Value::makeInt128(bigNumeric383, -1234), bigNumeric122, 2, 2, Value::makeInt128(bigNumeric122, -123)},
        {"bignumeric -1.234 to bignumeric(12,2) down", Value::makeInt128(bigNumeric383, -1234), bigNumeric122, 1, 3, Value::makeInt128(bigNumeric122, -124)},
        {"numeric to double", Value::makeInt64(numeric122, -150), doubleType, 0, 1, Value::makeDouble(doubleType, -1.5)},
        // A char(1) compares with a text by its own rules: no text constant stands for it
        {"char(1) to text", Value::makeInt32(char1Type, 0xE9), textType, 0, 0, Value::makeInt32(char1Type, 0xE9)},
        {"char(1) blank to text", Value::makeInt32(char1Type, 0), textType, 0, 0, Value::makeInt32(char1Type, 0)},
        {"text to integer is no constant conversion", Value::makeText(textType, "1"), integerType, 0, 0, Value::makeText(textType, "1")},
        {"boolean to integer", Value::makeBool(boolType, true), integerType, 0, 0, Value::makeBool(boolType, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // coerceTo changes its object, so it works on a copy and the case stays intact.
        Value value = c.value;
        EXPECT_EQ(value.coerceTo(c.target, c.rounding, 0), c.code);
        // The payload alone does not tell the number, as -700 is -7.00 only together with scale 2;
        // hence type and payload are checked together.
        EXPECT_EQ(value.type, c.expected.type);
        EXPECT_EQ(payloadOf(value), payloadOf(c.expected));
        EXPECT_EQ(value.text, c.expected.text);
        EXPECT_FALSE(value.isNull);
    }
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, StoreRoundedInt64StaysWithinTheRange) {
    Value value;
    // The last argument tells how the candidate compares with the exact number: -1 below it, 0
    // equal, 1 above. Here the candidate is too low and rounding up would need the maximum plus
    // one, which overflows. The maximum is kept and code 3 reports that it lies below.
    EXPECT_EQ(storeRoundedInt64(value, bigIntType, 2, numeric_limits<int64_t>::max(), -1), 3);
    EXPECT_EQ(value.getInt64(), numeric_limits<int64_t>::max());
    // The mirror case: the minimum cannot be lowered, so it stays and code 2 says that it lies
    // above the exact number.
    EXPECT_EQ(storeRoundedInt64(value, bigIntType, 1, numeric_limits<int64_t>::min(), 1), 2);
    EXPECT_EQ(value.getInt64(), numeric_limits<int64_t>::min());
    // For an exact number between 7 and 8 the candidate 7 is raised to 8, and the code describes
    // the stored 8, not the candidate.
    EXPECT_EQ(storeRoundedInt64(value, bigIntType, 2, 7, -1), 2);
    EXPECT_EQ(value.getInt64(), 8);
    // With rounding 0 a nonzero sign suffices for code 5, whichever side the candidate is on.
    EXPECT_EQ(storeRoundedInt64(value, bigIntType, 0, 7, 1), 5);
    // The candidate is already below the exact number, so rounding down leaves it at -7 rather
    // than moving on to -8.
    EXPECT_EQ(storeRoundedInt64(value, bigIntType, 1, -7, -1), 3);
    EXPECT_EQ(value.getInt64(), -7);
    EXPECT_EQ(storeRoundedInt64(value, bigIntType, 0, -7, 0), 1);
    EXPECT_EQ(value.getInt64(), -7);
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, StoreRoundedUnsignedStaysWithinTheRange) {
    struct Case {
        const char* name;
        // Chooses between the 64-bit helper with a timestamp target and the 32-bit one with a date
        // target.
        bool wide;
        uint64_t candidate;
        int32_t rounding, sign, code;
        uint64_t stored;
    };
    // Unsigned arithmetic would wrap silently at both ends: 0xFFFFFFFF plus one is 0 in 32 bits,
    // and zero minus one is the maximum. The helpers keep the limit instead and report the side it
    // lies on, 3 at the maximum and 2 at zero.
    vector<Case> cases = {
        {"32 bits: below the literal rounds up", false, 7, 2, -1, 2, 8},
        {"32 bits: the maximum cannot round up", false, 0xFFFFFFFF, 2, -1, 3, 0xFFFFFFFF},
        {"32 bits: zero cannot round down", false, 0, 1, 1, 2, 0},
        {"32 bits: above the literal rounds down", false, 9, 1, 1, 3, 8},
        {"64 bits: the maximum cannot round up", true, ~uint64_t(0), 0x2, -1, 3, ~uint64_t(0)},
        {"64 bits: zero cannot round down", true, 0, 1, 1, 2, 0},
        {"64 bits: exact", true, uint64_t(1) << 63, 0, 0, 1, uint64_t(1) << 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value value;
        TypeWord target = c.wide ? typeword::make(SqlTypeId::Timestamp) : dateType;
        // The narrowing cast loses nothing, as the 32-bit cases hold candidates up to 0xFFFFFFFF.
        int32_t code = c.wide ? storeRoundedUInt64(value, target, c.rounding, c.candidate, c.sign) : storeRoundedUInt32(value, target, c.rounding, static_cast<uint32_t>(c.candidate), c.sign);
        EXPECT_EQ(code, c.code);
        // The expected number has 64 bits, so a 32-bit maximum must read back as 0xFFFFFFFF and
        // not sign-extended.
        EXPECT_EQ(value.payloadWord(), c.stored);
        EXPECT_EQ(value.type, target);
    }
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, CompareConstantsOfTheTypeUnits) {
    struct Case {
        const char* name;
        Value a, b;
        // -1, 0 and 1 order a against b; -2 means that the two types have no common order, so a
        // caller must not take just any negative result for "less".
        int32_t order;
    };
    // Byte 0xC3 is 195 and sorts after "a" with 97, whereas as a signed char it would be negative.
    // NaN sorts above the numbers on either side. Raising 0.05 from scale 2 to scale 40 would need
    // 5 * 10^38, more than 128 bits hold, and still has to come out greater than 10^-40. The
    // bigint minimum times 100 likewise leaves 64 bits.
    vector<Case> cases = {
        {"trailing blanks of text against char", Value::makeText(textType, "abc  "), Value::makeText(charType, "abc"), 0},
        {"char's blanks are not trimmed", Value::makeText(textType, "abc"), Value::makeText(charType, "abc  "), -1},
        {"text against text counts blanks", Value::makeText(textType, "abc "), Value::makeText(textType, "abc"), 1},
        {"bytes are unsigned", Value::makeText(textType, "\xC3"), Value::makeText(textType, "a"), 1},
        {"char(1) as its UTF-8 text", Value::makeText(textType, "\xC3\xA9"), Value::makeInt32(char1Type, 0xE9), 0},
        {"char(1) blank as the empty text", Value::makeText(textType, ""), Value::makeInt32(char1Type, 0), 0},
        {"text against integer", Value::makeText(textType, "1"), Value::makeInt32(integerType, 1), -2},
        {"text against a text array", Value::makeText(textType, "1"), Value::makeText(typeword::arrayOf(textType), "{1}"), -2},
        {"smallint 5 against NaN", Value::makeInt16(smallIntType, 5), Value::makeDouble(doubleType, nan("")), -1},
        {"NaN against bignumeric", Value::makeDouble(doubleType, nan("")), Value::makeInt128(bigNumeric383, 5), 1},
        {"numeric whose raise overflows", Value::makeInt64(numeric122, 5), Value::makeInt128(typeword::make(SqlTypeId::BigNumeric, 38, 40), 1), 1},
        {"bigint minimum against numeric", Value::makeInt64(bigIntType, numeric_limits<int64_t>::min()), Value::makeInt64(numeric122, -1), -1},
        {"boolean against integer", Value::makeBool(boolType, true), Value::makeInt32(integerType, 1), -2},
        {"integer against an integer array", Value::makeInt32(integerType, 1), Value::makeText(typeword::arrayOf(integerType), "{1}"), -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logic is picked by the type of the left operand, so that type has to cope with the
        // foreign right operand of a mixed pair.
        EXPECT_EQ(logicForType(c.a.type).compareConstants(c.a, c.b, nullptr), c.order);
    }
}
//---------------------------------------------------------------------------
TEST(TypeLookupsTest, BinaryFunctionsPromoteTheirOperands) {
    constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    struct Case {
        const char* name;
        TypeWord left, right;
        bool found;
        // The types the operands must be brought to before the call. Promotion changes the base
        // type but keeps each operand's own nullability: nullable smallint with integer gives
        // nullable integer and plain integer.
        TypeWord leftOut, rightOut;
    };
    vector<Case> cases = {
        {"exact", integerType, integerType, true, integerType, integerType},
        {"the left promoted to the right's type", nullableSmallInt, integerType, true, nullableInteger, integerType},
        {"the right promoted to the left's type", bigIntType, nullableSmallInt, true, bigIntType, nullableBigInt},
        {"integer with bigint", nullableInteger, bigIntType, true, nullableBigInt, bigIntType},
        {"no integer arithmetic with text", integerType, textType, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeWord leftOut = 0, rightOut = 0;
        const BinaryFunction* function = findBinaryFunction(operation::Add, c.left, c.right, leftOut, rightOut);
        EXPECT_EQ(function != nullptr, c.found);
        // Without a function there are no promoted types to check.
        if (!function) continue;
        // Looking up the promoted types without further promotion must reach the same function,
        // which proves that the reported types really fit it.
        EXPECT_EQ(function, findBinaryFunction(operation::Add, leftOut, rightOut));
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_EQ(rightOut, c.rightOut);
        // The result takes the promoted base type and is nullable as soon as one operand is:
        // bigint plus nullable smallint gives nullable bigint, although the left operand itself is
        // not nullable.
        EXPECT_EQ(binaryFunctionResultType(operation::Add, c.left, c.right), typeword::withNullable(c.leftOut, anyNullable(c.left, c.right)));
    }
    // The overload without output types does not promote, since it could not tell the caller which
    // conversions to apply. Smallint with integer therefore finds nothing here.
    EXPECT_EQ(findBinaryFunction(operation::Add, smallIntType, integerType), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
