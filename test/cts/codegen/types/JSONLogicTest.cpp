/*
 * Runs JSON casts, comparisons, constant coercion and accesses, and checks the outcomes against
 * literals, JSONRuntime::compare or the text of a JSONB value. Expected values are mostly built by
 * the local json and text helpers, so most tests reduce to comparing an Outcome with such a value.
 * An Outcome carries an error state and an optional value; a test looks at the state or asserts
 * the value before dereferencing it. JSON here keeps its exact text, spaces included, and that
 * text decides both equality and order.
 */
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "test/cts/codegen/types/GeneratedOperationSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::generatedtest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord jsonType = typeword::make(SqlTypeId::JSON, 0, 0, true);
// JSONB serves as the foreign type here: as a cast source, and as an operand that must not compare
// with JSON.
constexpr TypeWord jsonbType = typeword::make(SqlTypeId::JSONB, 0, 0, true);
//---------------------------------------------------------------------------
/// A literal of the type from its text
Value json(const string& text, TypeWord type = jsonType) { return Value::fromText(text.data(), text.size(), type); }
/// A nullable text
Value text(string_view bytes) { return nullableTextValue(bytes); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JSONLogicTest, CastsFromTextAndJSONB)
// Text is validated in every mode; Lenient and the checked cast report invalid text; JSONB casts through its text
{
    // The input is a string, not a character pointer, because one case is assembled at run time:
    // 100 digits between brackets, 102 bytes in all.
    struct Case {
        string input;
        bool valid;
    };
    // The run-time function's grammar decides; the empty text is left to it
    vector<Case> cases = {{"{\"a\":1}", true}, {"[1, 2, [3]]", true}, {"\"\\u00e4 \\\" x\"", true}, {" null ", true}, {"[" + string(100, '1') + "]", true}, {"not json", false}, {"{", false}, {"[1,]", false}, {"[1] x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Each input passes through all three modes. Valid text must give the same value in each;
        // invalid text separates Lenient from the other two.
        for (uint32_t mode : {emitmode::Unchecked, emitmode::Lenient, emitmode::Strict}) {
            Outcome outcome = runCast(text(c.input), jsonType, mode);
            // Unchecked raises 22P02 just as Strict does, so that mode does not skip validation of
            // the text. The continue is needed because the checks below dereference outcome.value,
            // which a raised error need not provide.
            if (!c.valid && mode != emitmode::Lenient) {
                EXPECT_EQ(outcome.state, "22P02");
                continue;
            }
            ASSERT_EQ(outcome.state, "");
            // Invalid text arrives here in Lenient mode alone: "[1,]" must end with an empty state
            // and a NULL value, while "[1, 2, [3]]" must give a value that is not NULL.
            EXPECT_EQ(outcome.value->isNull, !c.valid);
            if (c.valid) expectSameValue(*outcome.value, json(c.input));
        }
        Value checked;
        // The checked cast returns true on failure, hence the negation: "{" must return true and
        // "[1, 2, [3]]" false.
        EXPECT_EQ(runCheckedCast(text(c.input), jsonType, checked), !c.valid);
    }
    for (const char* input : {"{\"b\": 1, \"a\": [1, 2]}", "[]", "\"s\"", "12.5"}) {
        SCOPED_TRACE(input);
        Value binary = json(input, jsonbType);
        Outcome outcome = runCast(binary, jsonType, emitmode::Strict);
        ASSERT_TRUE(outcome.value);
        // The expectation is the text of the JSONB value, not the input, so the test does not
        // depend on whether JSONB keeps the input's member order and spacing, as in the object
        // that lists b before a.
        EXPECT_EQ(outcome.value->text, binary.toText());
        Value checked;
        EXPECT_FALSE(runCheckedCast(binary, jsonType, checked));
    }
    // A NULL JSONB must become a NULL JSON value, which is different from the JSON document null
    // that the cast cases above accept as valid.
    Outcome null = runCast(Value::makeNull(jsonbType), jsonType, emitmode::Strict);
    ASSERT_TRUE(null.value);
    EXPECT_TRUE(null.value->isNull);
}
//---------------------------------------------------------------------------
TEST(JSONLogicTest, ComparisonsOrderShorterFirst)
// All pairs of a grid against JSONRuntime::compare and the constant comparison
{
    // The lengths are chosen to matter: 2 bytes for the empty string literal, 3 for "[1]", 4 for
    // "[10]" and "[ 1]", and 38 for the object with 30 letters. The last entry brings NULL into
    // the grid.
    vector<Value> values = {json("[1]"), json("[2]"), json("[9]"), json("[10]"), json("[ 1]"), json("{\"a\":\"" + string(30, 'x') + "\"}"), json("\"\""), Value::makeNull(jsonType)};
    const TypeLogic& logic = logicForType(jsonType);
    // Wraps the bytes of v without owning them. Each string is used within a single compare call,
    // while l and r still hold their text.
    auto borrowed = [](const Value& v) { return RuntimeString::create(v.text.data(), static_cast<uint32_t>(v.text.size()), RuntimeString::Borrowed); };
    expectComparisonGrid(values, [&](const Value& l, const Value& r) { return JSONRuntime::compare(borrowed(l), borrowed(r)); });
    EXPECT_EQ(logic.compareConstants(json("[2]"), json("[1]"), nullptr), 1);
    // Length goes before content: byte by byte '9' is above '1', yet "[10]" is greater because it
    // has 4 bytes against 3.
    EXPECT_EQ(logic.compareConstants(json("[10]"), json("[9]"), nullptr), 1);
    // Both arrays hold the same number, but the texts are compared, not the parsed documents. The
    // 3 bytes of "[1]" sort before the 4 of "[ 1]", although a space is below '1'.
    EXPECT_EQ(logic.compareConstants(json("[1]"), json("[ 1]"), nullptr), -1);
    // -2 lies outside the ordering results -1, 0 and 1 and marks constants of different types as
    // not comparable, even when their source text is the same.
    EXPECT_EQ(logic.compareConstants(json("[1]"), text("[1]"), nullptr), -2);
    EXPECT_EQ(logic.compareConstants(json("[1]"), json("[1]", jsonbType), nullptr), -2);
}
//---------------------------------------------------------------------------
TEST(JSONLogicTest, CoercionKeepsTheText)
// JSON literals keep their text; text literals are not coerced
{
    const TypeLogic& logic = logicForType(jsonType);
    // This literal has the type without the nullable flag, so the coercion has to accept a
    // difference in nullability. The space after the colon must survive it.
    Value literal = json("{\"a\": 1}", typeword::make(SqlTypeId::JSON));
    EXPECT_EQ(logic.coerceConstant(literal, jsonType, 0), 1);
    expectSameValue(literal, json("{\"a\": 1}"));
    Value other = text("[1]");
    // The type decides, not the content: "[1]" is well-formed JSON and is still refused with 0.
    EXPECT_EQ(logic.coerceConstant(other, jsonType, 0), 0);
}
//---------------------------------------------------------------------------
TEST(JSONLogicTest, AccessByKeyAndIndex)
// Present members and elements as JSON or text; missing ones and NULL arguments give NULL
{
    Value object = json("{\"a\": 1, \"b\": \"x y\", \"c\": null, \"d\": [1, {\"e\": 2}]}"), list = json("[10, \"t\", null]");
    // The two NULLs differ in type because the second argument's type selects between access by
    // key and access by index, and each form needs its own NULL case.
    Value nullKey = Value::makeNull(nullableText), nullIndex = Value::makeNull(nullableInteger);
    auto index = [](int32_t i) { return Value::makeInt32(nullableInteger, i); };
    struct Case {
        const char* name;
        uint32_t operation;
        vector<Value> arguments;
        const char* expected;
    };
    // Operation 83 answers in JSON and 89 in plain text: element 1 of the list is "t" with its
    // quotes under 83 and a bare t under 89. A key applied to an array, an index past the end and
    // index -1 all give NULL instead of an error. Index 3 is the first one beyond the three
    // elements.
    vector<Case> cases = {
        {"member", 83, {object, text("a")}, "1"},
        {"member holding an array", 83, {object, text("d")}, "[1, {\"e\": 2}]"},
        {"missing member", 83, {object, text("z")}, "NULL"},
        {"member of an array", 83, {list, text("a")}, "NULL"},
        {"element", 83, {list, index(1)}, "\"t\""},
        {"element beyond the end", 83, {list, index(5)}, "NULL"},
        {"negative element", 83, {list, index(-1)}, "NULL"},
        {"NULL key", 83, {object, nullKey}, "NULL"},
        {"NULL index", 83, {list, nullIndex}, "NULL"},
        {"NULL value", 83, {Value::makeNull(jsonType), text("a")}, "NULL"},
        {"member as text", 89, {object, text("b")}, "x y"},
        {"number as text", 89, {object, text("a")}, "1"},
        {"missing member as text", 89, {object, text("z")}, "NULL"},
        {"element as text", 89, {list, index(1)}, "t"},
        {"missing element as text", 89, {list, index(3)}, "NULL"},
        {"NULL key as text", 89, {object, nullKey}, "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = runNary(c.operation, c.arguments);
        EXPECT_EQ(textOf(outcome), c.expected);
        if (outcome.value) {
            // The result type is checked for NULL results too, and it is nullable for both
            // operations because a lookup can miss.
            EXPECT_EQ(outcome.value->type, typeword::make(c.operation == 83 ? SqlTypeId::JSON : SqlTypeId::Text, 0, 0, true));
        }
    }
    // A JSON null as text is whatever extractText answers for it
    Outcome jsonNull = runNary(89, {object, text("c")});
    // This asserts that the access yields a value instead of raising; the content is left open.
    ASSERT_TRUE(jsonNull.value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
