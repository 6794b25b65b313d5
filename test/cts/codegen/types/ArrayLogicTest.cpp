/*
 * Checks the code generated for SQL arrays by running it on literals and comparing what comes back
 * with an expected value, text or SQLSTATE. Array text becomes a Value, goes through the run
 * helpers for casts and for functions of one, two or more arguments, and returns as an Outcome
 * that holds either a value or a raised state. Casts and comparisons are also held against a
 * second path, the checked cast and ArrayRuntime::compare. The last test looks functions up by
 * number and argument types and reads their result types without running them.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "test/cts/codegen/types/GeneratedOperationSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace arraylogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::generatedtest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord intArray = typeword::arrayOf(typeword::make(SqlTypeId::Integer, 0, 0, true));
constexpr TypeWord bigIntArray = typeword::arrayOf(typeword::make(SqlTypeId::BigInt, 0, 0, true));
constexpr TypeWord textArray = typeword::arrayOf(typeword::make(SqlTypeId::Text, 0, 0, true));
//---------------------------------------------------------------------------
/// An array literal of the type from its text
Value array(const char* text, TypeWord type = intArray) { return Value::fromText(text, strlen(text), type); }
/// A nullable text
Value text(string_view bytes) { return nullableTextValue(bytes); }
/// A nullable integer
Value integer(int32_t value) { return Value::makeInt32(nullableInteger, value); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ArrayLogicTest, CastFromTextParsesInEveryForm)
// Every mode parses; Lenient and the checked cast report text that does not parse instead of raising
{
    struct Case {
        const char* input;
        TypeWord type;
        bool valid;
    };
    // An explicit bound as in [0:2]={1,2,3} gives the three elements the subscripts 0, 1 and 2. In
    // the quoted row a bare NULL is a null element while "NULL" in quotes is a text of four
    // letters, and "a,b" is one element in spite of its comma. Among the failing rows, {1, lacks
    // its closing brace, 1,2 lacks both, and {{1},{2,3}} has sub-arrays of unequal length.
    Case cases[] = {
        {"{}", intArray, true},
        {"{1,2,3}", intArray, true},
        {"{{1,2},{3,4}}", intArray, true},
        {"[0:2]={1,2,3}", intArray, true},
        {" { 1 , NULL } ", intArray, true},
        {"{\"a,b\",\"c\\\"d\",NULL,\"NULL\",\"\",\"{}\"}", textArray, true},
        {"{1,", intArray, false},
        {"1,2", intArray, false},
        {"{{1},{2,3}}", intArray, false},
        {"", intArray, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        optional<Value> expected;
        // The expected value is built for valid rows alone, so text that is meant to fail is not
        // parsed here, outside the cast under test. For the other rows the optional stays empty,
        // and the code below reads it under c.valid.
        if (c.valid) expected = array(c.input, c.type);
        for (uint32_t mode : {emitmode::Lenient, emitmode::Strict}) {
            Outcome outcome = runCast(text(c.input), c.type, mode);
            if (!c.valid && mode == emitmode::Strict) {
                // A raised error leaves no value to look at, so the loop moves on before
                // outcome.value is dereferenced.
                EXPECT_EQ(outcome.state, "22P02");
                continue;
            }
            ASSERT_EQ(outcome.state, "");
            // In Lenient a row such as {1, must come back as NULL, so isNull is the opposite of
            // valid. In Strict the failing rows have already left the loop body.
            EXPECT_EQ(outcome.value->isNull, !c.valid);
            if (c.valid) expectSameValue(*outcome.value, *expected);
        }
        // The checked cast parses: the array's bytes, never the text's
        Value checked;
        // The helper returns true on failure, hence the comparison with !c.valid. After a failure
        // the content of checked is not read.
        ASSERT_EQ(runCheckedCast(text(c.input), c.type, checked), !c.valid);
        if (c.valid) {
            EXPECT_EQ(checked.text, expected->text);
        }
    }
    // A NULL source must give NULL even in Strict, so it may not be treated as text that fails to
    // parse.
    Outcome null = runCast(Value::makeNull(nullableText), intArray, emitmode::Strict);
    ASSERT_TRUE(null.value);
    EXPECT_TRUE(null.value->isNull);
    // Between arrays of different elements there is no cast
    EXPECT_EQ(findCast(intArray, bigIntArray), nullptr);
    EXPECT_NE(findCast(intArray, typeword::withNullable(intArray, false)), nullptr);
}
//---------------------------------------------------------------------------
TEST(ArrayLogicTest, ComparisonsFollowTheRuntimeOrder)
// All pairs of a grid with NULL elements, nesting and bounds, against ArrayRuntime::compare and the constant comparison
{
    // Neighbours in the grid differ in one respect: {1} and {1,2} in length, {1,2} and {1,NULL} in
    // a NULL element, {1,2} and [0:1]={1,2} in the bounds alone. The last value is a NULL array,
    // which is not the same as {NULL}, an array with one NULL element.
    vector<Value> values = {array("{}"), array("{1}"), array("{1,2}"), array("{1,NULL}"), array("{NULL}"), array("{2}"), array("{{1,2},{3,4}}"), array("[0:1]={1,2}"), Value::makeNull(intArray)};
    const TypeLogic& logic = logicForType(intArray);
    // Wraps the bytes of a value for the runtime call. The length is passed along, so the bytes
    // need no terminator, and the vector above keeps them alive for the whole comparison.
    auto borrowed = [](const Value& v) { return RuntimeString::create(v.text.data(), static_cast<uint32_t>(v.text.size()), RuntimeString::Borrowed); };
    // ArrayRuntime::compare takes the type of the elements, not that of the array.
    expectComparisonGrid(values, [&](const Value& l, const Value& r) { return ArrayRuntime::compare(borrowed(l), borrowed(r), typeword::make(SqlTypeId::Integer, 0, 0, true)); });
    // Literals of other element types raise; non-arrays are not comparable
    EXPECT_EQ(raised([&] { logic.compareConstants(array("{1}"), array("{1}", textArray), nullptr); }).first, "42883");
    EXPECT_EQ(logic.compareConstants(array("{1}"), integer(1), nullptr), -2);
}
//---------------------------------------------------------------------------
TEST(ArrayLogicTest, UnaryAndBinaryFunctions)
// Sizes, bounds, overlap and trim; NULL operands and missing dimensions give NULL
{
    // The table stores finished outcomes: the functions run while cases is initialised, and the
    // loop below merely compares. An exception that escapes from one of these calls therefore
    // surfaces before the name of its row is traced.
    struct Case {
        const char* name;
        Outcome outcome;
        const char* expected;
    };
    Value null = Value::makeNull(intArray);
    // A lower bound other than 1 tells bounds from counts: [0:1]={1,2} has two elements, yet lower
    // is 0 and upper is 1. Cardinality counts through the nesting, 4 for {{1,2},{3,4}}, while
    // length looks at one dimension, 3 for dimension 2 of {{1,2,3},{4,5,6}}. {1,NULL} and {NULL,3}
    // do not overlap because two NULL elements do not match. Trim drops elements from the end: 2
    // off {1,2,3} leaves {1}, and 4 is more than there are, so it raises.
    Case cases[] = {
        {"cardinality", runUnary(8, array("{{1,2},{3,4}}")), "4"},
        {"cardinality of empty", runUnary(8, array("{}")), "0"},
        {"cardinality of NULL", runUnary(8, null), "NULL"},
        {"dims", runUnary(2, array("[0:1]={1,2}")), "[0:1]"},
        {"dims of two", runUnary(2, array("{{1},{2}}")), "[1:2][1:1]"},
        {"ndims", runUnary(3, array("{{1},{2}}")), "2"},
        {"ndims of the zero value", runUnary(3, Value::makePayload(intArray, 0, 0)), "0"},
        {"lower", runBinary(64, array("[0:1]={1,2}"), integer(1)), "0"},
        {"upper", runBinary(102, array("[0:1]={1,2}"), integer(1)), "1"},
        {"length", runBinary(63, array("{{1,2,3},{4,5,6}}"), integer(2)), "3"},
        {"length of a missing dimension", runBinary(63, array("{1,2}"), integer(2)), "NULL"},
        {"length of NULL dimension", runBinary(63, array("{1,2}"), Value::makeNull(nullableInteger)), "NULL"},
        {"overlap", runBinary(90, array("{1,2}"), array("{3,2}")), "t"},
        {"no overlap", runBinary(90, array("{1,NULL}"), array("{NULL,3}")), "f"},
        {"overlap with NULL", runBinary(90, null, array("{1}")), "NULL"},
        {"overlap of other elements", runBinary(90, array("{1}"), array("{1}", bigIntArray)), "raised none"},
        {"trim", runBinary(101, array("{1,2,3}"), integer(2)), "{1}"},
        {"trim too much", runBinary(101, array("{1,2,3}"), integer(4)), "raised 22027"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.outcome), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(ArrayLogicTest, NaryFunctions)
// Each function on samples with NULL arrays, elements and arguments
{
    // Here a row keeps the operation and its arguments, and the function runs in the loop under
    // the trace of its row. The arguments are a vector because their number varies within one
    // operation: a slice takes three for one dimension and five for two.
    struct Case {
        const char* name;
        uint32_t operation;
        vector<Value> arguments;
        const char* expected;
    };
    // The NULLs carry a type because it decides their role: appending 5 to nullArray gives {5}, as
    // if the array were empty, while appending nullInteger to {1} adds an element and gives
    // {1,NULL}.
    Value nullArray = Value::makeNull(intArray), nullInteger = Value::makeNull(nullableInteger), nullText = Value::makeNull(nullableText);
    // Slice takes its bounds in pairs: 1, 2, 2, 2 on {{1,2},{3,4}} keeps rows 1 to 2 and column 2,
    // which is {{2},{4}}. A start moves where a position search begins but not the numbering, so 5
    // in {5,6,5} from 2 is found at 3. Position, remove and replace do match a NULL argument with
    // NULL elements. Concat takes a NULL array as empty, whereas prepend of a NULL array to {1}
    // gives NULL. Fill with length 2 and lower bound 0 spans [0:1].
    vector<Case> cases = {
        {"access", 91, {array("{1,2,3}"), integer(2)}, "2"},
        {"access beyond the end", 91, {array("{1,2,3}"), integer(5)}, "NULL"},
        {"access of a NULL element", 91, {array("{1,NULL}"), integer(2)}, "NULL"},
        {"access with two subscripts of one dimension", 91, {array("{1,2}"), integer(1), integer(1)}, "NULL"},
        {"access with two subscripts", 91, {array("{{1,2},{3,4}}"), integer(2), integer(1)}, "3"},
        {"access with a NULL subscript", 91, {array("{1,2}"), nullInteger}, "NULL"},
        {"access of a text", 91, {array("{\"a,b\",\"long text beyond twelve bytes\"}", textArray), integer(2)}, "long text beyond twelve bytes"},
        {"slice", 99, {array("{1,2,3,4}"), integer(2), integer(3)}, "{2,3}"},
        {"slice of two dimensions", 99, {array("{{1,2},{3,4}}"), integer(1), integer(2), integer(2), integer(2)}, "{{2},{4}}"},
        {"slice with odd bounds", 99, {array("{1,2}"), integer(1), integer(2), integer(1)}, "raised none"},
        {"append of arrays", 92, {array("{{1,2}}"), array("{3,4}")}, "{{1,2},{3,4}}"},
        {"append of an element", 92, {array("{1,2}"), integer(3)}, "{1,2,3}"},
        {"append to NULL", 92, {nullArray, integer(5)}, "{5}"},
        {"append of NULL", 92, {array("{1}"), nullInteger}, "{1,NULL}"},
        {"append of a smallint to a bigint array", 92, {array("{1}", bigIntArray), Value::makeInt16(smallIntType, 7)}, "{1,7}"},
        {"prepend of an element", 96, {integer(0), array("{1,2}")}, "{0,1,2}"},
        {"prepend to NULL", 96, {integer(0), nullArray}, "{0}"},
        {"prepend of arrays", 96, {array("{0,1}"), array("{{2,3}}")}, "{{0,1},{2,3}}"},
        {"prepend of arrays with NULL", 96, {nullArray, array("{1}")}, "NULL"},
        {"concat of arrays", 110, {array("{1}"), array("{2,3}")}, "{1,2,3}"},
        {"concat of nested arrays", 110, {array("{{1}}"), array("{2}")}, "{{1},{2}}"},
        {"concat of an element", 110, {array("{1}"), integer(2)}, "{1,2}"},
        {"concat to an element", 110, {integer(0), array("{1}")}, "{0,1}"},
        {"concat of a NULL array", 110, {nullArray, array("{1}")}, "{1}"},
        {"concat with a NULL array", 110, {array("{1}"), nullArray}, "{1}"},
        {"concat of NULL arrays", 110, {nullArray, nullArray}, "NULL"},
        {"fill", 93, {integer(7), array("{2}")}, "{7,7}"},
        {"fill with bounds", 93, {integer(7), array("{2}"), array("{0}")}, "[0:1]={7,7}"},
        {"fill with NULL", 93, {nullInteger, array("{2}")}, "{NULL,NULL}"},
        {"fill with NULL dimensions", 93, {integer(7), nullArray}, "raised 22004"},
        {"fill of text", 93, {text("long text beyond twelve"), array("{1,1}")}, "{{\"long text beyond twelve\"}}"},
        {"position", 94, {array("{5,6,5}"), integer(5)}, "1"},
        {"position from start", 94, {array("{5,6,5}"), integer(5), integer(2)}, "3"},
        {"position from a NULL start", 94, {array("{5,6,5}"), integer(5), nullInteger}, "raised 22004"},
        {"position absent", 94, {array("{5,6}"), integer(7)}, "NULL"},
        {"position of NULL", 94, {array("{5,NULL}"), nullInteger}, "2"},
        {"position in NULL", 94, {nullArray, integer(5)}, "NULL"},
        {"position in two dimensions", 94, {array("{{1}}"), integer(1)}, "raised 0A000"},
        {"positions", 95, {array("{5,6,5}"), integer(5)}, "{1,3}"},
        {"positions in NULL", 95, {nullArray, integer(5)}, "NULL"},
        {"remove from NULL of a non-nullable element", 97, {nullArray, Value::makeInt32(integerType, 5)}, "NULL"},
        {"positions of NULL", 95, {array("{NULL,6,NULL}"), nullInteger}, "{1,3}"},
        {"remove", 97, {array("{5,6,5}"), integer(5)}, "{6}"},
        {"remove NULL", 97, {array("{5,NULL}"), nullInteger}, "{5}"},
        {"remove in NULL", 97, {nullArray, integer(5)}, "NULL"},
        {"replace", 98, {array("{5,6,5}"), integer(5), integer(1)}, "{1,6,1}"},
        {"replace NULL", 98, {array("{NULL,6}"), nullInteger, integer(1)}, "{1,6}"},
        {"replace by NULL", 98, {array("{5,6}"), integer(6), nullInteger}, "{5,NULL}"},
        {"to string", 100, {array("{1,2,3}"), text(",")}, "1,2,3"},
        {"to string with null text", 100, {array("{1,NULL,3}"), text("-"), text("*")}, "1-*-3"},
        // Without a null text, or with a NULL one, NULL elements are left out
        {"to string skipping NULLs", 100, {array("{1,NULL,3}"), text(",")}, "1,3"},
        {"to string with NULL null text", 100, {array("{1,NULL,3}"), text("-"), nullText}, "1-3"},
        {"to string with NULL delimiter", 100, {array("{1}"), nullText}, "NULL"},
        {"to string of NULL", 100, {nullArray, text(",")}, "NULL"},
        {"to string of text", 100, {array("{\"a,b\",c}", textArray), text("|")}, "a,b|c"},
        {"string to array", 160, {text("a,b,,c"), text(",")}, "{a,b,\"\",c}"},
        {"string to array with null text", 160, {text("a,x,b"), text(","), text("x")}, "{a,NULL,b}"},
        {"string to array without delimiter", 160, {text("abc"), nullText}, "{a,b,c}"},
        {"string to array of NULL", 160, {nullText, text(",")}, "NULL"},
        {"contains", 115, {array("{1,2,3}"), array("{3,1}")}, "t"},
        {"does not contain", 115, {array("{1,2}"), array("{1,NULL}")}, "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(runNary(c.operation, c.arguments)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(ArrayLogicTest, NaryResultTypes)
// The result types the entries give and the candidates that must not match
{
    // The lookup and resultType communicate through this vector: findNaryFunction gets it along
    // with the argument types, and resultType then reads it. The lookup must therefore run first,
    // and the lambda captures the vector by reference so that it can be reused.
    vector<TypeWord> parameters;
    auto result = [&](uint32_t operation, vector<TypeWord> arguments) -> TypeWord {
        const NaryFunction* function = findNaryFunction(operation, arguments.data(), static_cast<uint32_t>(arguments.size()), parameters);
        // A type word of 0 stands for no match, so a failed lookup can be compared like a type.
        return function ? function->resultType(parameters.data(), static_cast<uint32_t>(parameters.size())) : 0;
    };
    TypeWord notNullArray = typeword::withNullable(intArray, false);
    // Access is nullable even when its operands are not, because a subscript may miss: {1,2,3} at
    // 5 gives NULL.
    EXPECT_EQ(result(91, {notNullArray, integerType}), typeword::make(SqlTypeId::Integer, 0, 0, true));
    EXPECT_EQ(result(92, {notNullArray, integerType}), typeword::arrayOf(integerType));
    EXPECT_EQ(result(92, {notNullArray, notNullArray}), intArray);
    EXPECT_EQ(result(160, {textType, textType}), typeword::arrayOf(textType));
    // The nullable flag of the string carries over, in line with the NULL that splitting a NULL
    // string gives.
    EXPECT_EQ(result(160, {nullableText, textType}), typeword::arrayOf(nullableText));
    EXPECT_EQ(result(95, {notNullArray, integerType}), typeword::arrayOf(integerType));
    EXPECT_EQ(result(97, {intArray, integerType}), typeword::arrayOf(nullableInteger));
    EXPECT_EQ(result(100, {notNullArray, textType}), nullableText);
    // Arrays of different elements do not match, although a single element may be widened: above,
    // a smallint is appended to a bigint array.
    EXPECT_EQ(result(92, {intArray, bigIntArray}), 0u);
    EXPECT_EQ(result(92, {integerType, integerType}), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
