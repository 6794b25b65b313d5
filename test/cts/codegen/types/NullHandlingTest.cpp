/*
 * Emits small operations through the strict NULL wrappers, evaluates them, and checks both the
 * result and the shape of the generated code. The emitter callbacks receive a state object through
 * a void pointer and record in it, while code is generated, how many blocks appeared and whether
 * the body was emitted. The tests read that state after evaluateValueOperation returns. Emitting a
 * body and running it are separate events here: a NULL operand known at run time skips a body that
 * was still emitted.
 */
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace nullhandlingtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How the operands reach the strict wrapper
enum class Shape { Binary, Nary, ConstantNull, ConstantNotNull };
//---------------------------------------------------------------------------
/// What an emitted strict division saw
struct StrictState {
    /// The operands' shape
    Shape shape;
    /// Blocks that the wrapper created, apart from the body's own
    uint32_t blocksAdded = 0;
    /// Blocks that the body created
    uint32_t bodyBlocks = 0;
    /// Was the body emitted?
    bool bodyEmitted = false;
};
//---------------------------------------------------------------------------
/// The integer division of arguments 0 and 1 through a strict wrapper; its zero divisor traps
void emitStrictDivision(void* state, SQLValue* arguments, SQLValue& output) {
    // The cast is unchecked, so the caller has to pass a StrictState together with this emitter.
    auto* strict = static_cast<StrictState*>(state);
    CodeGen& codegen = *output.codegen;
    uint32_t blocksBefore = codegen.getProgram().blockCount();
    // The result is nullable as soon as one operand's type is; with two plain integers it stays
    // not nullable and the wrapper can do without a NULL path.
    TypeWord resultType = typeword::withNullable(integerType, anyNullable(arguments, 2));
    // The lambda captures this pointer by value, so copies of it, such as the one inside the n-ary
    // adapter, still write to the test's own state.
    StrictState* captured = strict;
    auto divide = [captured](const SQLValue& l, const SQLValue& r) {
        captured->bodyEmitted = true;
        CodeGen& codegen = *l.codegen;
        // The division by zero check may add blocks of its own. They are counted separately here
        // so that they are not charged to the wrapper.
        uint32_t before = codegen.getProgram().blockCount();
        IRInt32 a(&codegen, l.value), b(&codegen, r.value);
        // The check has to precede the division, as a zero divisor must branch to the error before
        // it is used.
        codegen.branchToDiv0(b == 0);
        captured->bodyBlocks += codegen.getProgram().blockCount() - before;
        // The body returns a plain integer without a null indicator, because it sees operands that
        // are not NULL. Adding the indicator is the wrapper's task.
        return SQLValue{&codegen, (a / b).id, SQLValue::noValue, integerType, 0};
    };
    switch (strict->shape) {
        case Shape::Binary: output = emitStrictBinary(arguments[0], arguments[1], resultType, divide); break;
        // The n-ary wrapper passes an array and a count, so a small adapter hands the first two
        // values to the same division.
        case Shape::Nary: output = emitStrictNary(arguments, 2, resultType, [divide](const SQLValue* values, uint32_t) { return divide(values[0], values[1]); }); break;
        case Shape::ConstantNull:
        case Shape::ConstantNotNull: {
            SQLValue left = arguments[0];
            // Replaces the left operand's indicator with a compile-time constant, which lets the
            // wrapper decide about NULL while generating code instead of branching at run time.
            left.isNull = IRBool(codegen, strict->shape == Shape::ConstantNull).id;
            // The result is made nullable explicitly: the constant cases pass two plain integers,
            // from which resultType would come out as not nullable.
            output = emitStrictBinary(left, arguments[1], typeword::withNullable(integerType, true), divide);
            break;
        }
    }
    // What remains after subtracting the earlier blocks and the body's own is the wrapper's share:
    // 0 for straight-line code and 2 when it has to branch around the body.
    strict->blocksAdded = codegen.getProgram().blockCount() - blocksBefore - strict->bodyBlocks;
}
//---------------------------------------------------------------------------
/// What a strict operation whose body always raises left behind
struct RaisingState {
    /// The number of blocks that the wrapper created
    uint32_t blocks = 0;
    /// Was the result's null indicator the constant true?
    bool constantNull = false;
};
//---------------------------------------------------------------------------
/// A strict unary operation on argument 0 whose body raises the not-null violation
void emitStrictRaise(void* state, SQLValue* arguments, SQLValue& output) {
    // As with the division, the state must be of exactly this type, here RaisingState.
    auto* raising = static_cast<RaisingState*>(state);
    CodeGen& codegen = *output.codegen;
    uint32_t blocksBefore = codegen.getProgram().blockCount();
    output = emitStrictUnary(arguments[0], nullableInteger, [](const SQLValue& value) {
        emitRuntimeCall(*value.codegen, RuntimeFunctions::Descriptors::throwNotNullViolation, {});
        // Ends the block after the throwing call, so control never flows from the body to the code
        // behind the wrapper. The value returned next merely satisfies the wrapper's signature.
        value.codegen->unreachable();
        return SQLValue{value.codegen, value.value, SQLValue::noValue, integerType, 0};
    });
    raising->blocks = codegen.getProgram().blockCount() - blocksBefore;
    // Since the body's path ends, the NULL path is the sole way to the result, and the indicator
    // must be the constant true instead of a value merged from two paths.
    raising->constantNull = IRBool(&codegen, output.isNull).constantValue() == 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(NullHandlingTest, BodiesThatAlwaysRaiseYieldTheNullValue)
// No phi joins a body that ends in a terminator; the NULL path never raises
{
    RaisingState state;
    Value arguments[1] = {Value::makeNull(nullableInteger)};
    Value result = evaluateValueOperation(nullableInteger, 1, arguments, &emitStrictRaise, &state, 0);
    EXPECT_TRUE(result.isNull);
    // The branch still costs the wrapper two blocks, as for a body that returns normally; what
    // falls away is the join of values.
    EXPECT_EQ(state.blocks, 2u);
    EXPECT_TRUE(state.constantNull);
    RaisingState raised;
    arguments[0] = Value::makeInt32(nullableInteger, 5);
    // With the value 5 the body runs and raises, although the same generated code describes its
    // result as constantly NULL. The exception leaves before a result could be read.
    EXPECT_THROW(evaluateValueOperation(nullableInteger, 1, arguments, &emitStrictRaise, &raised, 0), RuntimeException);
}
//---------------------------------------------------------------------------
TEST(NullHandlingTest, StrictOperationsRunTheirBodyOnlyOnValues)
// A NULL operand never reaches the division, whose garbage divisor would trap
{
    // The null flag and quotient describe the result of the evaluation, while blocks and body
    // describe the generated code. The quotient is ignored when a NULL is expected.
    struct Case {
        const char* name;
        Shape shape;
        Value left, right;
        bool null;
        int32_t quotient;
        uint32_t blocks;
        bool body;
    };
    // Two rows pair a NULL dividend with the divisor 0 and must not trap. With a nullable operand
    // the body is emitted but skipped at run time, giving 2 blocks; with a constant NULL it is not
    // emitted, giving 0 blocks and false. The row with -9 and 2 expects -4, as the quotient is cut
    // toward zero.
    Case cases[] = {
        {"no operand can be NULL: straight-line", Shape::Binary, Value::makeInt32(integerType, 7), Value::makeInt32(integerType, 2), false, 3, 0, true},
        {"nullable operands holding values", Shape::Binary, Value::makeInt32(nullableInteger, -9), Value::makeInt32(nullableInteger, 2), false, -4, 2, true},
        {"a NULL divisor gives NULL, not a trap", Shape::Binary, Value::makeInt32(integerType, 7), Value::makeNull(nullableInteger), true, 0, 2, true},
        {"a NULL dividend", Shape::Binary, Value::makeNull(nullableInteger), Value::makeInt32(integerType, 0), true, 0, 2, true},
        {"n-ary with a NULL", Shape::Nary, Value::makeNull(nullableInteger), Value::makeNull(nullableInteger), true, 0, 2, true},
        {"n-ary on values", Shape::Nary, Value::makeInt32(nullableInteger, 8), Value::makeInt32(integerType, 4), false, 2, 2, true},
        {"constant NULL: no body at all", Shape::ConstantNull, Value::makeInt32(integerType, 1), Value::makeInt32(integerType, 0), true, 0, 0, false},
        {"constant not NULL: the body alone", Shape::ConstantNotNull, Value::makeInt32(integerType, 6), Value::makeInt32(integerType, 3), false, 2, 0, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state per case keeps the body's block count, which accumulates, and the emitted
        // flag from carrying over.
        StrictState state{c.shape};
        Value arguments[2] = {c.left, c.right};
        Value result = evaluateValueOperation(nullableInteger, 2, arguments, &emitStrictDivision, &state, 0);
        EXPECT_EQ(result.isNull, c.null);
        // The integer is read for values alone; a NULL result has no quotient to compare.
        if (!c.null) EXPECT_EQ(result.getInt32(), c.quotient);
        EXPECT_EQ(state.blocksAdded, c.blocks);
        // This is about generation, not execution: it is true for a NULL divisor too, where the
        // division exists in the code but is not reached.
        EXPECT_EQ(state.bodyEmitted, c.body);
    }
}
//---------------------------------------------------------------------------
TEST(NullHandlingTest, NullabilityOfTypeLists)
// Empty lists are not nullable
{
    TypeWord types[] = {integerType, bigIntType, nullableText};
    EXPECT_FALSE(anyNullable(types, 0));
    // The count limits the scan: the nullable text is third, so two entries give false and three
    // give true.
    EXPECT_FALSE(anyNullable(types, 2));
    EXPECT_TRUE(anyNullable(types, 3));
    // Both values lack a null indicator and differ in their type alone, so the nullability found
    // below comes from the type. The null code generator works because these queries have no code
    // to emit.
    SQLValue values[2] = {{nullptr, 0, SQLValue::noValue, integerType, 0}, {nullptr, 0, SQLValue::noValue, nullableInteger, 0}};
    EXPECT_FALSE(anyNullable(values, 1));
    EXPECT_TRUE(anyNullable(values, 2));
    EXPECT_TRUE(anyNullable(values[1], values[0]));
    // Without an indicator on either value there is nothing to combine, so the answer is noValue
    // even though the second type is nullable. An empty list gives the same.
    EXPECT_EQ(combinedNullIndicator(values, 2), SQLValue::noValue);
    EXPECT_EQ(combinedNullIndicator(values, 0), SQLValue::noValue);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
