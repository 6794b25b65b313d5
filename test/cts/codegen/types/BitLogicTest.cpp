/*
 * Checks casts, comparisons, length functions and literal coercion for bit(n) and bit varying(n),
 * on literals built from digit strings. Results are compared with expected literals, and orderings
 * also with BitRuntime::compare by way of runtimeOrder. What separates the two types throughout is
 * the source of the length: bit(n) has it in the type, while a bit varying value brings its own
 * and n is a maximum, with 0 for no maximum.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/BitRuntime.hpp"
#include "test/cts/codegen/types/GeneratedOperationSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bitlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::generatedtest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// bit(n), nullable
constexpr TypeWord bit(uint32_t n) { return typeword::make(SqlTypeId::Bit, n, 0, true); }
/// bit varying(n), nullable
constexpr TypeWord varbit(uint32_t n) { return typeword::make(SqlTypeId::BitVar, n, 0, true); }
/// A literal of the digits
Value bits(const char* digits, TypeWord type) { return Value::fromText(digits, strlen(digits), type); }
//---------------------------------------------------------------------------
/// The order BitRuntime::compare gives two literals
int32_t runtimeOrder(const Value& a, const Value& b) {
    // The runtime needs the number of bits for bit(n), which the type holds, and gets -1 for bit
    // varying. The modifier would mislead there: a varbit(8) literal of 101 has three bits, not
    // eight.
    auto length = [](TypeWord type) { return typeword::id(type) == static_cast<uint8_t>(SqlTypeId::BitVar) ? -1 : static_cast<int32_t>(typeword::modifier1(type)); };
    auto borrowed = [](const Value& v) { return RuntimeString::create(v.text.data(), static_cast<uint32_t>(v.text.size()), RuntimeString::Borrowed); };
    // Both lengths are passed separately, since the operands may be of different types.
    return BitRuntime::compare(borrowed(a), borrowed(b), length(a.type), length(b.type));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BitLogicTest, CastsPadCutAndCheckLengths)
// Every mode pads or cuts; the checked cast fails where a length cannot match
{
    struct Case {
        const char* digits;
        TypeWord source;
        TypeWord target;
        const char* expected;
        bool checkedFails;
    };
    // Padding and cutting happen at the right end: 101 into bit(5) becomes 10100 and into bit(2)
    // becomes 10. Padding counts as a failure of the checked cast just as cutting does, because
    // bit(n) wants n bits exactly. For a varying source the actual bits decide, so 1011 without a
    // maximum passes into bit(4) but not into bit(6). The last two rows repeat this with 105 bits,
    // cut to 100 and kept whole.
    Case cases[] = {
        {"101", bit(3), bit(5), "10100", true},
        {"101", bit(3), bit(2), "10", true},
        {"101", bit(3), bit(3), "101", false},
        {"101", bit(3), varbit(2), "10", true},
        {"101", bit(3), varbit(0), "101", false},
        {"101", bit(3), varbit(3), "101", false},
        {"1011", varbit(0), bit(4), "1011", false},
        {"1011", varbit(0), bit(6), "101100", true},
        {"1011", varbit(8), bit(2), "10", true},
        {"", varbit(0), bit(2), "00", true},
        {"", varbit(0), varbit(4), "", false},
        {"110010101100101011001010110010101100101011001010110010101100101011001010110010101100101011001010110010101", varbit(0), varbit(100), "1100101011001010110010101100101011001010110010101100101011001010110010101100101011001010110010101100", true},
        {"110010101100101011001010110010101100101011001010110010101100101011001010110010101100101011001010110010101", varbit(0), bit(105), "110010101100101011001010110010101100101011001010110010101100101011001010110010101100101011001010110010101", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.digits) + " into " + sqlTypeSpelling(c.target));
        Value source = bits(c.digits, c.source);
        Value expected = bits(c.expected, c.target);
        for (uint32_t mode : {emitmode::Unchecked, emitmode::Lenient, emitmode::Strict}) {
            Outcome outcome = runCast(source, c.target, mode);
            ASSERT_EQ(outcome.state, "");
            expectSameValue(*outcome.value, expected);
        }
        // Outside a transaction: Value::castTo supplies one for the run-time function's temporary
        expectSameValue(source.castTo(c.target), expected);
        Value checked;
        // True means that the cast refused, so it is compared with checkedFails directly, and
        // checked is read just for the rows that pass.
        ASSERT_EQ(runCheckedCast(source, c.target, checked), c.checkedFails);
        if (!c.checkedFails) {
            EXPECT_EQ(checked.text, expected.text);
        }
        Outcome null = runCast(Value::makeNull(c.source), c.target, emitmode::Strict);
        ASSERT_TRUE(null.value);
        EXPECT_TRUE(null.value->isNull);
    }
}
//---------------------------------------------------------------------------
TEST(BitLogicTest, ComparisonsOrderByLengthThenBits)
// All pairs of a grid across both types, against BitRuntime::compare and the constant comparison
{
    // The grid mixes both types on purpose: 100 appears as varying and as bit(3), and so do
    // ten-bit values that differ in their bits, 0000000001 and 1000000000. NULL is included once
    // for either type.
    vector<Value> values = {bits("", varbit(0)), bits("0", bit(1)), bits("1", varbit(0)), bits("11", bit(2)), bits("100", varbit(0)), bits("010", bit(3)), bits("100", bit(3)), bits("0000000001", varbit(0)), bits("1000000000", bit(10)), Value::makeNull(bit(3)), Value::makeNull(varbit(0))};
    const TypeLogic& logic = logicForType(bit(1));
    expectComparisonGrid(values, &runtimeOrder);
    // Shorter is less whatever the bits; else the first differing bit decides
    EXPECT_EQ(runtimeOrder(bits("11", bit(2)), bits("100", varbit(0))), -1);
    EXPECT_EQ(runtimeOrder(bits("010", bit(3)), bits("100", bit(3))), -1);
    EXPECT_EQ(logic.compareConstants(bits("1", bit(1)), Value::makeText(nullableText, "1"), nullptr), -2);
}
//---------------------------------------------------------------------------
TEST(BitLogicTest, LengthFunctions)
// bit(n) answers constants, bit varying counts at run time and its octets include the prefix
{
    struct Case {
        Value argument;
        int32_t bitLength;
        int32_t octetLength;
    };
    // The octets of bit(n) are the bits rounded up to bytes: 7 bits take 1 and 17 take 3. For bit
    // varying the 4 bytes of the prefix are added, so 9 bits take 2 + 4 = 6, and a value without
    // bits still takes 4.
    Case cases[] = {
        {bits("1010101", bit(7)), 7, 1},
        {bits("101010101", varbit(0)), 9, 6},
        {bits("", varbit(5)), 0, 4},
        {Value::makePayload(varbit(0), 0, 0), 0, 4},
        {bits("10000000000000000", bit(17)), 17, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toText());
        Outcome bitLength = runUnary(6, c.argument), octetLength = runUnary(51, c.argument);
        ASSERT_TRUE(bitLength.value && octetLength.value);
        EXPECT_EQ(bitLength.value->getInt32(), c.bitLength);
        EXPECT_EQ(octetLength.value->getInt32(), c.octetLength);
        EXPECT_EQ(bitLength.value->type, nullableInteger);
    }
    // A NULL must win even for bit(7), whose length is already known from the type.
    for (TypeWord type : {bit(7), varbit(0)}) {
        Outcome null = runUnary(6, Value::makeNull(type));
        ASSERT_TRUE(null.value);
        EXPECT_TRUE(null.value->isNull);
    }
    // Values of bit(7) share one length, so 500 distinct inputs shrink to a single result. For bit
    // varying the lengths can differ, and the estimate in the next line is 100.
    EXPECT_EQ(findFunction(6, bit(7))->distinctCount(500), 1);
    EXPECT_EQ(findFunction(51, varbit(0))->distinctCount(500), 100);
}
//---------------------------------------------------------------------------
TEST(BitLogicTest, CoercionOfLiterals)
// Literals of another length lie beyond the target on the side of their length
{
    constexpr int32_t exact = 0, down = 1, up = 2;
    // The result column depends on rounding and on which side the literal lies. Rows with 1
    // succeed and have their digits checked. A literal that is too short orders below the target
    // and one that is too long above it; 4 appears where the rounding points back toward the
    // target, as for 1010 into bit(3) downward, and 5 where it is exact or points away. The text
    // row gives 0.
    struct Case {
        const char* name;
        Value literal;
        TypeWord target;
        int32_t rounding;
        int32_t result;
        const char* digits;
    };
    // For varying literals the bits present count and not the declared maximum: 101 as varbit(8)
    // still coerces into bit(3). In the other direction the target's n is a limit, so 101 fits
    // varbit(5) but exceeds varbit(2).
    Case cases[] = {
        {"bit of the same length", bits("101", bit(3)), bit(3), exact, 1, "101"},
        {"shorter bit, upward", bits("10", bit(2)), bit(3), up, 4, nullptr},
        {"shorter bit, downward", bits("10", bit(2)), bit(3), down, 5, nullptr},
        {"longer bit, downward", bits("1010", bit(4)), bit(3), down, 4, nullptr},
        {"longer bit, exact", bits("1010", bit(4)), bit(3), exact, 5, nullptr},
        {"varying of n bits", bits("101", varbit(0)), bit(3), exact, 1, "101"},
        {"varying of n bits within its maximum", bits("101", varbit(3)), bit(3), exact, 1, "101"},
        {"varying shorter, upward", bits("10", varbit(0)), bit(3), up, 4, nullptr},
        {"varying longer without maximum, downward", bits("1011", varbit(0)), bit(3), down, 4, nullptr},
        {"varying longer without maximum, exact", bits("1011", varbit(0)), bit(3), exact, 5, nullptr},
        {"varying of n bits under a larger maximum", bits("101", varbit(8)), bit(3), exact, 1, "101"},
        {"varying of n bits under a larger maximum, downward", bits("011", varbit(8)), bit(3), down, 1, "011"},
        {"varying shorter under a larger maximum, downward", bits("01", varbit(8)), bit(3), down, 5, nullptr},
        {"into varying: bit", bits("101", bit(3)), varbit(5), exact, 1, "101"},
        {"into varying: varying", bits("101", varbit(0)), varbit(0), exact, 1, "101"},
        {"into varying: too long, downward", bits("101", bit(3)), varbit(2), down, 4, nullptr},
        {"into varying: too long, upward", bits("101", varbit(0)), varbit(2), up, 5, nullptr},
        {"text is not coercible", Value::makeText(nullableText, "101"), bit(3), exact, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // coerceConstant changes the literal in place, so it works on a copy of the constant row.
        Value literal = c.literal;
        ASSERT_EQ(logicForType(c.target).coerceConstant(literal, c.target, c.rounding), c.result);
        // After success the literal has the target type as well as the digits, so it is compared
        // with a literal of that type.
        if (c.digits) expectSameValue(literal, bits(c.digits, c.target));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
