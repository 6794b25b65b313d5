/*
 * Checks how the code generated for binary SQL functions treats NULL, overflow and zero divisors
 * in the Strict and Lenient emit modes. A test takes a BinaryFunction, either from the integer
 * lookup or from one of two small classes defined here, and passes it to run with a mode and two
 * values. There the function and mode travel in a BinaryState to emitBinaryFunction, which emits
 * the operation, and the result returns as an Outcome with a value or the SQLSTATE raised. The
 * last test asks for an estimate and runs no generated code.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace binaryfunctiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr int32_t int32Min = numeric_limits<int32_t>::min();
constexpr int32_t int32Max = numeric_limits<int32_t>::max();
//---------------------------------------------------------------------------
/// A division that traps on a zero divisor, in the guarded family
class TrappingDivision final : public GuardedBinary {
    public:
    // Emits the division without looking at NULL. Skipping the computation for NULL operands is
    // left to the family, and the result takes noValue in the place after its value.
    SQLValue emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t /*mode*/) const override {
        CodeGen& codegen = *left.codegen;
        IRInt32 a(&codegen, left.value), b(&codegen, right.value);
        // The check has to be emitted ahead of the division, so that a zero divisor leaves through
        // the error branch before a / b is reached. The comparison b == 0 builds generated code
        // and is not decided while emitting.
        codegen.branchToDiv0(b == 0);
        return SQLValue{&codegen, (a / b).id, SQLValue::noValue, resultType, 0};
    }
};
//---------------------------------------------------------------------------
/// A bitwise and, in the masking family
class MaskedAnd final : public MaskingBinary {
    public:
    // Receives bare IR values instead of SQLValue, so it has no NULL information and the family
    // must add it to the result. Computing on the payload of a NULL does no harm here because a
    // bitwise and cannot trap.
    IRValue emitRaw(IRValue left, IRValue right, TypeWord /*resultType*/, uint32_t /*mode*/) const override { return IRInt32(left.codegen, left.id) & IRInt32(right.codegen, right.id); }
};
//---------------------------------------------------------------------------
const TrappingDivision trappingDivision;
const MaskedAnd maskedAnd;
//---------------------------------------------------------------------------
/// The function and mode of an emitted binary operation
struct BinaryState {
    /// The function
    const BinaryFunction* function;
    /// The emit mode
    uint32_t mode;
};
//---------------------------------------------------------------------------
/// The function on arguments 0 and 1
void emitBinaryFunction(void* state, SQLValue* arguments, SQLValue& output) {
    // The cast relies on the caller having passed a BinaryState, as run does.
    auto* binary = static_cast<const BinaryState*>(state);
    output = binary->function->emit(arguments[0], arguments[1], binary->mode);
}
//---------------------------------------------------------------------------
/// The generated function's value, or the SQLSTATE it raised
struct Outcome {
    /// The value when nothing was raised
    optional<Value> value;
    /// The SQLSTATE raised
    string state;
};
//---------------------------------------------------------------------------
/// Runs the function on two values
Outcome run(const BinaryFunction& function, uint32_t mode, const Value& left, const Value& right) {
    // The state lives on this stack frame and is passed by address, which suffices because the
    // evaluation ends before run returns.
    BinaryState state{&function, mode};
    Value arguments[2] = {left, right};
    try {
        // The result type follows from the types of the two operands, including their nullable
        // flags, so the test values decide it. Success leaves the state empty; a RuntimeException
        // leaves the value empty instead, and other exceptions pass through to the test framework.
        return {evaluateValueOperation(function.resultType(left.type, right.type), 2, arguments, &emitBinaryFunction, &state, 0), {}};
    } catch (const RuntimeException& e) {
        return {nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// The binary function of the integer table for an operation on a type
const BinaryFunction& integerFunction(uint32_t operation, TypeWord type) {
    // Outputs of the lookup that the signature requires; the tests here do not read them.
    TypeWord left = 0, right = 0;
    const BinaryFunction* function = findBinaryFunction(operation, type, type, left, right);
    EXPECT_NE(function, nullptr);
    return *function;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(BinaryFunctionTest, FamiliesHandleNullByMode)
// Guarded never computes on NULL, mode-dependent only in Strict mode, masking always
{
    using emitmode::Lenient;
    using emitmode::Strict;
    // The integer division stands for the mode-dependent family, while the guarded and masking
    // ones are represented by the classes above.
    const BinaryFunction& integerDiv = integerFunction(operation::Div, integerType);
    Value null = Value::makeNull(nullableInteger);
    struct Case {
        const char* name;
        const BinaryFunction* function;
        uint32_t mode;
        Value left, right;
        const char* state;
        bool isNull;
        int32_t expected;
    };
    // The same NULL divisor is used with both modes of the integer division: Strict skips the
    // computation, Lenient computes and still reports NULL without an error. For values, 9 / 2
    // truncates to 4, and 12 & 6 is 1100 & 0110 = 0100, which is 4. In rows that raise or give
    // NULL the expected number is a filler.
    Case cases[] = {
        {"guarded, values", &trappingDivision, Lenient, Value::makeInt32(nullableInteger, 9), Value::makeInt32(integerType, 2), "", false, 4},
        {"guarded skips a NULL divisor in every mode", &trappingDivision, Lenient, Value::makeInt32(integerType, 9), null, "", true, 0},
        {"guarded raises on a zero divisor", &trappingDivision, Lenient, Value::makeInt32(integerType, 9), Value::makeInt32(nullableInteger, 0), "22012", false, 0},
        {"mode, Strict skips a NULL divisor", &integerDiv, Strict, Value::makeInt32(integerType, 9), null, "", true, 0},
        {"mode, Strict traps on zero", &integerDiv, Strict, Value::makeInt32(nullableInteger, 9), Value::makeInt32(nullableInteger, 0), "22012", false, 0},
        {"mode, Lenient computes through NULL without trapping", &integerDiv, Lenient, Value::makeInt32(integerType, 9), null, "", true, 0},
        {"mode, Lenient zero divisor negates the dividend", &integerDiv, Lenient, Value::makeInt32(integerType, 9), Value::makeInt32(integerType, 0), "", false, -9},
        {"masking, NULL on either side", &maskedAnd, Strict, null, Value::makeInt32(integerType, 6), "", true, 0},
        {"masking, values", &maskedAnd, Strict, Value::makeInt32(nullableInteger, 12), Value::makeInt32(integerType, 6), "", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = run(*c.function, c.mode, c.left, c.right);
        ASSERT_EQ(outcome.state, c.state);
        // A raised state, already compared above, comes without a value, so nothing is left to
        // check.
        if (!outcome.value) continue;
        EXPECT_EQ(outcome.value->isNull, c.isNull);
        // The payload of a NULL is not compared, since a family may compute one and mask it
        // afterwards.
        if (!c.isNull) EXPECT_EQ(outcome.value->getInt32(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(BinaryFunctionTest, IntegerArithmeticTrapsOnlyInStrictMode)
// Strict raises overflow and division by zero; Lenient wraps, x / 0 gives -x and x % 0 gives 0
{
    struct Case {
        const char* name;
        uint32_t operation;
        int32_t left, right;
        const char* strictState;
        int32_t strictValue;
        int32_t lenientValue;
    };
    // Lenient keeps the low 32 bits: 65536 * 65536 is 2^32, which leaves 0, and the maximum plus 1
    // becomes the minimum. The minimum divided by -1 would be 2^31, one above the maximum, so
    // Strict raises and Lenient wraps back to the minimum. Its remainder is 0, which fits, so
    // neither mode may raise there. Where strictState is set, strictValue goes unread.
    Case cases[] = {
        {"add", operation::Add, 40, 2, "", 42, 42},
        {"sum is add", operation::Sum, -40, 2, "", -38, -38},
        {"add overflows", operation::Add, int32Max, 1, "22003", 0, int32Min},
        {"sub overflows", operation::Sub, int32Min, 1, "22003", 0, int32Max},
        {"mul overflows", operation::Mul, 65536, 65536, "22003", 0, 0},
        {"div truncates toward zero", operation::Div, -7, 2, "", -3, -3},
        {"div by zero", operation::Div, 7, 0, "22012", 0, -7},
        {"div of the minimum by -1", operation::Div, int32Min, -1, "22003", 0, int32Min},
        {"div by -1", operation::Div, 5, -1, "", -5, -5},
        {"rem keeps the dividend's sign", operation::Rem, -7, 3, "", -1, -1},
        {"rem by zero", operation::Rem, 7, 0, "22012", 0, 0},
        {"rem of the minimum by -1", operation::Rem, int32Min, -1, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BinaryFunction& function = integerFunction(c.operation, integerType);
        Value left = Value::makeInt32(integerType, c.left), right = Value::makeInt32(integerType, c.right);
        Outcome strict = run(function, emitmode::Strict, left, right);
        ASSERT_EQ(strict.state, c.strictState);
        if (strict.value) EXPECT_EQ(strict.value->getInt32(), c.strictValue);
        Outcome lenient = run(function, emitmode::Lenient, left, right);
        // Lenient may not raise for these rows, not even on a zero divisor, so the value below can
        // be read without a check.
        ASSERT_EQ(lenient.state, "");
        EXPECT_EQ(lenient.value->getInt32(), c.lenientValue);
    }
}
//---------------------------------------------------------------------------
TEST(BinaryFunctionTest, ArithmeticOfEveryIntegerWidth)
// The width of the result type decides where overflow starts
{
    const BinaryFunction& smallAdd = integerFunction(operation::Add, smallIntType);
    Outcome fits = run(smallAdd, emitmode::Strict, Value::makeInt16(smallIntType, 32766), Value::makeInt16(smallIntType, 1));
    ASSERT_TRUE(fits.value);
    EXPECT_EQ(fits.value->getInt16(), 32767);
    // 32768 would fit a 32-bit integer, so this raises just if the check uses the 16-bit width of
    // the operands.
    EXPECT_EQ(run(smallAdd, emitmode::Strict, Value::makeInt16(smallIntType, 32767), Value::makeInt16(smallIntType, 1)).state, "22003");
    const BinaryFunction& bigMul = integerFunction(operation::Mul, bigIntType);
    Outcome wide = run(bigMul, emitmode::Strict, Value::makeInt64(bigIntType, int64_t(1) << 40), Value::makeInt64(bigIntType, 1 << 20));
    ASSERT_TRUE(wide.value);
    EXPECT_EQ(wide.value->getInt64(), int64_t(1) << 60);
    // 2^40 * 2^23 is 2^63, one above the largest 64-bit value, whereas the 2^60 before still fits.
    EXPECT_EQ(run(bigMul, emitmode::Strict, Value::makeInt64(bigIntType, int64_t(1) << 40), Value::makeInt64(bigIntType, 1 << 23)).state, "22003");
    EXPECT_EQ(run(integerFunction(operation::Div, bigIntType), emitmode::Strict, Value::makeInt64(bigIntType, numeric_limits<int64_t>::min()), Value::makeInt64(bigIntType, -1)).state, "22003");
}
//---------------------------------------------------------------------------
TEST(BinaryFunctionTest, EstimateCombinesTheDistinctCounts) {
    // Ten and five distinct inputs give 14, one less than their sum and far below the 50 possible
    // pairs.
    shared_ptr<ColumnEstimate> estimate = integerFunction(operation::Add, integerType).buildEstimate(makeDistinctEstimate(10), makeDistinctEstimate(5));
    EXPECT_DOUBLE_EQ(estimate->distinctCount(), 14);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
