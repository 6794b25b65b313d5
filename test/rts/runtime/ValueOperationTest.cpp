/*
 * Runs small code generators on runtime values through evaluateValueOperation and compares what
 * comes back. An emitter receives a state pointer, the arguments as SQLValues and an output to
 * fill; the evaluation passes the values in, runs the emitted function and turns its output into a
 * Value of the requested result type. The tests cover argument passing, NULL results, in-out
 * arguments, release of temporary strings and errors. The last parameter is the number of in-out
 * arguments, which are the trailing ones.
 */
#include "rts/runtime/ValueOperation.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "test/rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace valueoperationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Evaluations run inside a transaction, whose pool holds the temporary strings
using ValueOperationTest = typetest::TypeRuntimeTest;
//---------------------------------------------------------------------------
/// Emits argument i as the output
void emitArgument(void* state, SQLValue* arguments, SQLValue& output) { output = arguments[*static_cast<const uint32_t*>(state)]; }
//---------------------------------------------------------------------------
/// Emits NULL of the type word in state
void emitNull(void* state, SQLValue* /*arguments*/, SQLValue& output) { output = nullValue(*output.codegen, *static_cast<const TypeWord*>(state)); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ValueOperationTest, ArgumentsReachTheFunctionAsTheirClassHoldsThem) {
    // The middle argument comes back: every other slot must stay apart from it
    struct Case {
        const char* name;
        Value value;
    };
    // Rows differ in how a value is held. The bignumeric -(2^100) - 7 needs more than 64 bits, so
    // losing either half changes it. The texts lie on both sides of the inline limit, with exactly
    // twelve bytes in "twelve bytes", and the empty text must stay distinct from the NULL in the
    // last row.
    vector<Case> cases = {
        {"bool", Value::makeBool(boolType, true)},
        {"smallint", Value::makeInt16(smallIntType, -2)},
        {"integer", Value::makeInt32(integerType, -123456)},
        {"bigint", Value::makeInt64(bigIntType, int64_t(1) << 50)},
        {"numeric", Value::makeInt64(numeric122, -1234)},
        {"bignumeric, both words", Value::makeInt128(bigNumeric383, -(int128(1) << 100) - 7)},
        {"double", Value::makeDouble(doubleType, -0.25)},
        {"inline text", Value::makeText(textType, "twelve bytes")},
        {"long text", Value::makeText(textType, "a text longer than twelve bytes")},
        {"empty text", Value::makeText(textType, "")},
        {"NULL of a nullable type", Value::makeNull(nullableText)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The neighbours are chosen to be noticed: -1 has all 64 bits set, and the long text
        // cannot be held inline. If the middle argument were read from a wrong or overlapping
        // slot, the result would differ.
        Value arguments[3] = {Value::makeInt64(bigIntType, -1), c.value, Value::makeText(textType, "another long text argument")};
        uint32_t index = 1;
        // The result type is the argument's own type, so no conversion is involved and the value
        // must come back unchanged. emitArgument reads index through the state pointer.
        expectSameValue(evaluateValueOperation(c.value.type, 3, arguments, &emitArgument, &index, 0), c.value);
    }
}
//---------------------------------------------------------------------------
TEST_F(ValueOperationTest, NullOutputIsNullOnlyForNullableResultTypes) {
    struct Case {
        const char* name;
        TypeWord resultType;
        Value expected;
    };
    vector<Case> cases = {
        {"nullable result", nullableInteger, Value::makeNull(nullableInteger)},
        {"non-nullable result: payload 0, not NULL", integerType, Value::makeInt32(integerType, 0)},
        {"non-nullable text result: empty", textType, Value::makeText(textType, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The emitter always produces a NULL of a nullable type, even if the result type is not
        // nullable. The NULL therefore meets a result type that cannot express it, and the payload
        // is taken instead: 0 for integer, the empty text for text.
        TypeWord outputType = c.resultType | typeword::nullableBit;
        expectSameValue(evaluateValueOperation(c.resultType, 0, nullptr, &emitNull, &outputType, 0), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(ValueOperationTest, InOutArgumentsTakeNewValuesAndKeepTheirTypes) {
    // The function sets argument 1 to NULL and argument 2 to a new text; argument 0 is in only
    auto emitter = [](void* /*state*/, SQLValue* arguments, SQLValue& output) {
        // The generator is reached through output, so output must arrive with its codegen already
        // set, before the emitter assigns anything to it.
        CodeGen& codegen = *output.codegen;
        output = arguments[0];
        arguments[1] = nullValue(codegen, nullableInteger);
        const string text = "a new text longer than twelve bytes";
        // The new value has the non-nullable textType, while the argument it replaces is
        // nullableText. The check at the end shows that the caller's type wins.
        arguments[2] = SQLValue{&codegen, codegen.stringValue(text.size(), text.data()).id, SQLValue::noValue, textType, 2};
    };
    // Arguments 1 and 2 have nullable types, which argument 1 needs in order to take the NULL.
    Value arguments[3] = {Value::makeInt32(integerType, 7), Value::makeInt32(nullableInteger, 5), Value::makeText(nullableText, "old")};
    // The final 2 makes the last two of the three arguments in-out, so their new values are stored
    // back into this array. The state is null because this emitter does not use it.
    Value result = evaluateValueOperation(integerType, 3, arguments, emitter, nullptr, 2);
    expectSameValue(result, Value::makeInt32(integerType, 7));
    // An argument that is in only keeps its value, though the function returned it.
    expectSameValue(arguments[0], Value::makeInt32(integerType, 7));
    expectSameValue(arguments[1], Value::makeNull(nullableInteger));
    expectSameValue(arguments[2], Value::makeText(nullableText, "a new text longer than twelve bytes"));
}
//---------------------------------------------------------------------------
TEST_F(ValueOperationTest, TemporaryTextResultsAreReleased) {
    // The cast's text of 25 bytes is a temporary from the pool; the pool hands
    // the freed probe block out for it and gets it back afterwards
    Value argument = Value::makeInt128(bigNumeric383, -(int128(12345678901234567) * 1000000) - 123);
    // Only the address matters later. The size must equal the length of the cast's text for the
    // pool to reuse this block: a sign, 20 digits, the point and 3 decimals make 25 bytes.
    void* probe = transaction.memoryPool.allocate(25);
    transaction.memoryPool.deallocate(probe, 25);
    // The limit of 40 leaves room for the 25 bytes, so the cast does not have to shorten the text.
    TypeWord target = typeword::make(SqlTypeId::Text, 40);
    auto emitter = [](void* state, SQLValue* arguments, SQLValue& output) { output = castValue(arguments[0], *static_cast<const TypeWord*>(state), 0); };
    Value result = evaluateValueOperation(target, 1, &argument, emitter, &target, 0);
    // Scale 3 puts the point before the last three digits, so the added 123 becomes .123. The text
    // is still intact after the evaluation, so the result cannot depend on the temporary that has
    // gone back to the pool.
    EXPECT_EQ(result.text, "-12345678901234567000.123");
    EXPECT_TRUE(isReleased(probe, 25));
}
//---------------------------------------------------------------------------
TEST_F(ValueOperationTest, ErrorsOfTheFunctionPropagate) {
    TypeWord target = integerType;
    // 2^40 is valid as bigint but far above 2^31 - 1, the largest integer, so the cast has to
    // fail.
    Value argument = Value::makeInt64(bigIntType, int64_t(1) << 40);
    auto emitter = [](void* state, SQLValue* arguments, SQLValue& output) { output = castValue(arguments[0], *static_cast<const TypeWord*>(state), 0); };
    // The error must leave evaluateValueOperation as an exception with both its SQL state and its
    // message intact; raised returns the two as a pair.
    EXPECT_EQ(raised([&] { evaluateValueOperation(target, 1, &argument, emitter, &target, 0); }), make_pair(string("22003"), string("numeric overflow")));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
