/*
 * Tests how three families of unary functions treat NULL, overflow and the emit mode, then the
 * functions found by operation and type, and last their estimates. Three small negations, one per
 * family, supply the raw operation, and the emit inherited from the family adds its NULL handling.
 * The helper run passes function and mode in a UnaryState to evaluateValueOperation, whose
 * callback emits the code, and turns the value or the raised SQLSTATE into an Outcome. The
 * estimate test calls buildEstimate directly and runs no generated code.
 */
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace unaryfunctiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr int32_t int32Min = numeric_limits<int32_t>::min();
//---------------------------------------------------------------------------
/// The negation that overflows at the minimum when checked
class CheckedNegation final : public GuardedUnary {
    public:
    // Receives the bare payload without an indicator, so it cannot notice a NULL itself and leaves
    // that to the family.
    IRValue emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t mode) const override {
        // Two constructors are at work: one takes the code generator by reference and makes the
        // constant 0, the other takes a pointer and an id and wraps a value that already exists.
        IRInt32 zero(*argument.codegen, 0), value(argument.codegen, argument.id);
        // For the minimum -2147483648 the result 2147483648 does not fit into 32 bits. Strict
        // raises SQLSTATE 22003 for it, while the plain subtraction wraps back to -2147483648.
        return mode == emitmode::Strict ? zero.checkedSub(value) : zero - value;
    }
};
//---------------------------------------------------------------------------
/// The negation on whole values; 0 gives NULL of its own
class NegationOrNull final : public ValueUnary {
    public:
    // Must be nullable even for an argument that is not, because the function makes a NULL of its
    // own for 0.
    TypeWord resultType(TypeWord argument) const override { return typeword::withNullable(argument, true); }
    // Sees the whole value but does not read the argument's indicator; a NULL argument is kept
    // away from it by the family.
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override {
        CodeGen& codegen = *argument.codegen;
        IRInt32 value(&codegen, argument.value);
        // The payload is computed for 0 as well, and the comparison result becomes the indicator:
        // -3 gives 3 with a false indicator, 0 gives payload 0 with a true one.
        return SQLValue{&codegen, (IRInt32(codegen, 0) - value).id, (value == 0).id, resultType, 0};
    }
};
//---------------------------------------------------------------------------
/// The negation that wraps
class WrappingNegation final : public MaskingUnary {
    public:
    // Runs for NULL arguments too, so it must be an operation that cannot raise. It ignores the
    // mode and wraps at the minimum even in Strict.
    IRValue emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t /*mode*/) const override { return IRInt32(*argument.codegen, 0) - IRInt32(argument.codegen, argument.id); }
};
//---------------------------------------------------------------------------
const CheckedNegation checkedNegation;
// Like its two neighbours it holds no state, so the cases can share one constant by address.
const NegationOrNull negationOrNull;
const WrappingNegation wrappingNegation;
//---------------------------------------------------------------------------
/// The function and mode of an emitted unary operation
struct UnaryState {
    /// The function
    const UnaryFunction* function;
    /// The emit mode
    uint32_t mode;
};
//---------------------------------------------------------------------------
/// The function on argument 0
void emitUnaryFunction(void* state, SQLValue* arguments, SQLValue& output) {
    auto* unary = static_cast<const UnaryState*>(state);
    // Goes through emit and not emitRaw, since emit is where the NULL handling under test happens.
    output = unary->function->emit(arguments[0], unary->mode);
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
/// Runs the function on a value
Outcome run(const UnaryFunction& function, uint32_t mode, const Value& argument) {
    // Lives on the stack and is handed on by address, which is enough because the callback is
    // needed just during the call below.
    UnaryState state{&function, mode};
    Value arguments[1] = {argument};
    try {
        // The result type comes from the function, so negationOrNull on a plain integer is
        // evaluated with a nullable type. Success leaves the SQLSTATE empty.
        return {evaluateValueOperation(function.resultType(argument.type), 1, arguments, &emitUnaryFunction, &state, 0), {}};
    } catch (const RuntimeException& e) {
        // An exception of another kind is not turned into an outcome and fails the test.
        return {nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(UnaryFunctionTest, FamiliesHandleNullByMode)
// Guarded skips NULL in Strict mode only, the value family always, masking never
{
    using emitmode::Lenient;
    using emitmode::Strict;
    Value null = Value::makeNull(nullableInteger);
    Value minimum = Value::makeInt32(nullableInteger, int32Min);
    struct Case {
        const char* name;
        const UnaryFunction* function;
        uint32_t mode;
        Value argument;
        const char* state;
        bool isNull;
        int32_t expected;
    };
    // The minimum separates the modes: Strict raises 22003 for the guarded function, Lenient
    // returns the minimum again. Where NULL or an SQLSTATE is expected, the trailing 0 is a filler
    // that no check reads.
    Case cases[] = {
        {"guarded, a value", &checkedNegation, Strict, Value::makeInt32(nullableInteger, 5), "", false, -5},
        {"guarded, Strict overflow", &checkedNegation, Strict, minimum, "22003", false, 0},
        {"guarded, NULL in Strict mode", &checkedNegation, Strict, null, "", true, 0},
        {"guarded, Lenient wraps", &checkedNegation, Lenient, minimum, "", false, int32Min},
        {"guarded, NULL in Lenient mode", &checkedNegation, Lenient, null, "", true, 0},
        {"value, a value", &negationOrNull, Strict, Value::makeInt32(nullableInteger, -3), "", false, 3},
        {"value, its own NULL", &negationOrNull, Lenient, Value::makeInt32(integerType, 0), "", true, 0},
        {"value, NULL", &negationOrNull, Lenient, null, "", true, 0},
        {"masking, NULL", &wrappingNegation, Strict, null, "", true, 0},
        {"masking, the minimum wraps", &wrappingNegation, Strict, minimum, "", false, int32Min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = run(*c.function, c.mode, c.argument);
        // Compared even when nothing was raised, so an unexpected error shows its SQLSTATE here.
        // Stopping at a mismatch also keeps the checks below from working on the wrong kind of
        // outcome.
        ASSERT_EQ(outcome.state, c.state);
        // An expected error has no value to look at; the overflow case ends here.
        if (!outcome.value) continue;
        EXPECT_EQ(outcome.value->isNull, c.isNull);
        if (!c.isNull) EXPECT_EQ(outcome.value->getInt32(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(UnaryFunctionTest, NullTestsServeEveryType)
// isnull and its kin come from the bool table for any type; not only for bool
{
    struct Case {
        uint32_t operation;
        Value argument;
        bool isNull;
        bool expected;
    };
    // TrueOrNull and FalseOrNull depend on the indicator and not on the value: 0 still gives true
    // and 1 still gives false, while a NULL stays NULL. IsNull and IsNotNull give a plain bool
    // even for NULL.
    Case cases[] = {
        {operation::IsNull, Value::makeNull(nullableText), false, true},
        {operation::IsNull, Value::makeText(textType, "x"), false, false},
        {operation::IsNotNull, Value::makeNull(nullableInteger), false, false},
        {operation::IsNotNull, Value::makeDouble(doubleType, 1.5), false, true},
        {operation::TrueOrNull, Value::makeInt32(nullableInteger, 0), false, true},
        {operation::TrueOrNull, Value::makeNull(nullableInteger), true, false},
        {operation::FalseOrNull, Value::makeInt64(bigIntType, 1), false, false},
        {operation::Not, Value::makeBool(boolType, true), false, false},
        {operation::Not, Value::makeNull(typeword::make(SqlTypeId::Bool, 0, 0, true)), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(operationName(c.operation).name) + " of " + sqlTypeSpelling(c.argument.type));
        const UnaryFunction* function = findFunction(c.operation, c.argument.type);
        // Stops the test before the pointer is dereferenced, since findFunction returns null when
        // no function fits.
        ASSERT_NE(function, nullptr);
        Outcome outcome = run(*function, emitmode::Strict, c.argument);
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(outcome.value->isNull, c.isNull);
        if (!c.isNull) EXPECT_EQ(outcome.value->getBool(), c.expected);
    }
    // Not exists for bool itself. Neither an integer nor an array of bool may find it, although
    // the latter's type word differs from bool just by the array bit.
    EXPECT_EQ(findFunction(operation::Not, integerType), nullptr);
    EXPECT_EQ(findFunction(operation::Not, typeword::make(SqlTypeId::Bool) | typeword::arrayBit), nullptr);
}
//---------------------------------------------------------------------------
TEST(UnaryFunctionTest, EstimatesFromTheOperand)
// The default shares the operand's estimate; the null tests and not estimate a truth probability
{
    shared_ptr<ColumnEstimate> four = makeDistinctEstimate(4);
    // Compares the pointers, so the default has to return the very same estimate and not a copy.
    EXPECT_EQ(wrappingNegation.buildEstimate(four), four);
    struct Case {
        uint32_t operation;
        TypeWord type;
        shared_ptr<ColumnEstimate> operand;
        double probability;
    };
    // With 4 distinct values the NULL test is estimated at 1/4 = 0.25 and its opposite at 1 - 0.25
    // = 0.75. Not turns a truth probability of 0.3 into 0.7.
    Case cases[] = {
        {operation::IsNull, nullableInteger, four, 0.25},
        {operation::IsNotNull, nullableInteger, four, 0.75},
        {operation::Not, boolType, makeBooleanEstimate(0.3), 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(operationName(c.operation).name);
        shared_ptr<ColumnEstimate> estimate = findFunction(c.operation, c.type)->buildEstimate(c.operand);
        // Needs a tolerance because 0.3 and 0.7 have no exact binary form.
        EXPECT_NEAR(estimate->truthSelectivity(), c.probability, 1e-9);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
