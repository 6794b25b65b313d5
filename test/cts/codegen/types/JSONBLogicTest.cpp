#include "cts/codegen/types/JSONBLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/JSONRuntime.hpp"
#include "test/cts/codegen/types/GeneratedOperationSupport.hpp"
#include "test/cts/optimizer/StatisticsTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonblogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::generatedtest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord jsonType = typeword::make(SqlTypeId::JSON, 0, 0, true);
constexpr TypeWord jsonbType = typeword::make(SqlTypeId::JSONB, 0, 0, true);
//---------------------------------------------------------------------------
/// A literal of the type from its text
Value json(const string& text, TypeWord type = jsonbType) { return Value::fromText(text.data(), text.size(), type); }
/// A nullable text
Value text(string_view bytes) { return nullableTextValue(bytes); }
/// A nullable integer
Value integer(int32_t value) { return Value::makeInt32(nullableInteger, value); }
//---------------------------------------------------------------------------
/// The same access twice in one function, both through one state: the
/// second starts at the hint the first left
struct TwiceState {
    /// The function
    const NaryFunction* function;
    /// The result type
    TypeWord resultType;
};
//---------------------------------------------------------------------------
/// Emits the state, its initialisation and two accesses; the output is the second
void emitTwice(void* state, SQLValue* arguments, SQLValue& output) {
    auto* twice = static_cast<const TwiceState*>(state);
    CodeGen& codegen = *output.codegen;
    IRVariable hint(codegen, IRType::makeArray(IRType(IRTypeKind::Int8), twice->function->stateSize(nullptr, 0)), "state");
    IRPtr hintPointer = hint.pointer();
    twice->function->initState(codegen, hintPointer, nullptr, 0);
    SQLValue first, second;
    SQLValue firstArguments[2] = {arguments[0], arguments[2]}, secondArguments[2] = {arguments[1], arguments[2]};
    twice->function->generate(first, codegen, firstArguments, 2, twice->resultType, nullptr, 0, &hintPointer, 0, emitmode::Strict, nullptr);
    twice->function->generate(second, codegen, secondArguments, 2, twice->resultType, nullptr, 0, &hintPointer, 0, emitmode::Strict, nullptr);
    output = second;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(JSONBLogicTest, CastsThroughTheTextFunctions)
// JSON and text parse into JSONB; JSONB formats into text; the checked cast from JSON reports what does not parse
{
    for (const char* input : {"{\"b\": 1, \"a\": [1, 2]}", "[]", "\"s\"", "12.5", "null"}) {
        SCOPED_TRACE(input);
        Value expected = json(input);
        Outcome fromJSON = runCast(json(input, jsonType), jsonbType, emitmode::Strict);
        ASSERT_EQ(fromJSON.state, "");
        expectSameValue(*fromJSON.value, expected);
        Value checked;
        ASSERT_FALSE(runCheckedCast(json(input, jsonType), jsonbType, checked));
        EXPECT_EQ(checked.text, expected.text);
        Outcome fromText = runCast(text(input), jsonbType, emitmode::Lenient);
        ASSERT_EQ(fromText.state, "");
        expectSameValue(*fromText.value, expected);
        Outcome toText = runCast(expected, nullableText, emitmode::Strict);
        ASSERT_TRUE(toText.value);
        EXPECT_EQ(toText.value->text, expected.toText());
    }
    EXPECT_EQ(runCast(text("{"), jsonbType, emitmode::Strict).state, "22P02");
    Outcome lenient = runCast(text("{"), jsonbType, emitmode::Lenient);
    ASSERT_TRUE(lenient.value);
    EXPECT_TRUE(lenient.value->isNull);
}
//---------------------------------------------------------------------------
TEST(JSONBLogicTest, ComparisonsOrderShorterEncodingsFirst)
// All pairs of a grid against JSONRuntime::compare on the encodings and the constant comparison
{
    vector<Value> values = {json("[1]"), json("[2]"), json("[10]"), json("{\"a\": 1}"), json("{\"a\": \"" + string(40, 'y') + "\"}"), json("null"), json("\"\""), Value::makeNull(jsonbType)};
    const TypeLogic& logic = logicForType(jsonbType);
    auto borrowed = [](const Value& v) { return RuntimeString::create(v.text.data(), static_cast<uint32_t>(v.text.size()), RuntimeString::Borrowed); };
    expectComparisonGrid(values, [&](const Value& l, const Value& r) { return JSONRuntime::compare(borrowed(l), borrowed(r)); });
    EXPECT_EQ(logic.compareConstants(json("[1]"), json("[1]", jsonType), nullptr), -2);
    Value literal = json("[1]", typeword::make(SqlTypeId::JSONB));
    EXPECT_EQ(logic.coerceConstant(literal, jsonbType, 0), 1);
    expectSameValue(literal, json("[1]"));
    Value other = json("[1]", jsonType);
    EXPECT_EQ(logic.coerceConstant(other, jsonbType, 0), 0);
}
//---------------------------------------------------------------------------
TEST(JSONBLogicTest, AccessesAnswerEveryType)
// Every access code by key and index; missing members, JSON nulls and NULL arguments give NULL; bad conversions raise
{
    Value object = json("{\"i\": 42, \"d\": 2.5, \"n\": 12.75, \"s\": \"\\u00e4\", \"t\": \"2024-02-29 12:34:56\", \"z\": null, \"o\": {\"x\": [1]}, \"w\": \"word\"}");
    Value list = json("[7, \"x\", null]");
    Value nullKey = Value::makeNull(nullableText);
    struct Case {
        const char* name;
        uint32_t operation;
        vector<Value> arguments;
        const char* expected;
    };
    vector<Case> cases = {
        {"access", 83, {object, text("o")}, "{\"x\": [1]}"},
        {"access missing", 83, {object, text("q")}, "NULL"},
        {"access element", 83, {list, integer(1)}, "\"x\""},
        {"access element beyond", 83, {list, integer(3)}, "NULL"},
        {"access NULL key", 83, {object, nullKey}, "NULL"},
        {"access NULL value", 83, {Value::makeNull(jsonbType), text("i")}, "NULL"},
        {"text", 89, {object, text("w")}, "word"},
        {"text of a number", 89, {object, text("i")}, "42"},
        {"text missing", 89, {object, text("q")}, "NULL"},
        {"text of an element", 89, {list, integer(1)}, "x"},
        {"int", 85, {object, text("i")}, "42"},
        {"int of an element", 85, {list, integer(0)}, "7"},
        {"int of a JSON null", 85, {object, text("z")}, "NULL"},
        {"int of a null element", 85, {list, integer(2)}, "NULL"},
        {"int missing", 85, {object, text("q")}, "NULL"},
        {"int of a word", 85, {object, text("w")}, "raised 22P02"},
        {"int NULL key", 85, {object, nullKey}, "NULL"},
        {"double", 86, {object, text("d")}, "2.5"},
        {"double missing", 86, {list, integer(9)}, "NULL"},
        {"numeric", 87, {object, text("i")}, "42"},
        {"numeric of a null", 87, {object, text("z")}, "NULL"},
        {"char1", 84, {object, text("s")}, "\xc3\xa4"},
        {"char1 of a null", 84, {list, integer(2)}, "NULL"},
        {"timestamp", 88, {object, text("t")}, "2024-02-29 12:34:56"},
        {"timestamp missing", 88, {object, text("q")}, "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(runNary(c.operation, c.arguments)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JSONBLogicTest, KeyLookupsShareTheirHint)
// The key form keeps a 4-byte hint in its state; rows of other layouts still find their members
{
    vector<TypeWord> parameters;
    TypeWord byKey[] = {jsonbType, nullableText}, byIndex[] = {jsonbType, nullableInteger};
    const NaryFunction* keyAccess = findNaryFunction(85, byKey, 2, parameters);
    ASSERT_TRUE(keyAccess);
    EXPECT_EQ(keyAccess->stateSize(nullptr, 0), 4u);
    EXPECT_EQ(findNaryFunction(85, byIndex, 2, parameters)->stateSize(nullptr, 0), 0u);
    struct Case {
        const char* first;
        const char* second;
        const char* expected;
    };
    Case cases[] = {
        {"{\"a\": 1, \"b\": 2, \"c\": 3}", "{\"a\": 4, \"b\": 5, \"c\": 6}", "6"},
        {"{\"a\": 1, \"b\": 2, \"c\": 3}", "{\"c\": 7}", "7"},
        {"{\"c\": 1}", "{\"a\": 1, \"b\": 2, \"c\": 8}", "8"},
        {"{\"a\": 1, \"b\": 2, \"c\": 3}", "{\"a\": 1}", "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        TwiceState state{keyAccess, keyAccess->resultType(byKey, 2)};
        Outcome outcome = runEmitter(state.resultType, {json(c.first), json(c.second), text("c")}, &emitTwice, &state);
        EXPECT_EQ(textOf(outcome), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JSONBLogicTest, SampledDistinctCount)
// The extrapolation and the bisection over table rows, the smaller winning
{
    struct Case {
        uint64_t tableRows, sampleRows, distinct, singletons, expected;
    };
    Case cases[] = {
        {10000, 100, 1, 0, 1},
        {10000, 100, 50, 10, 62},
        {10000, 100, 100, 100, 9967},
        {100, 100, 40, 5, 40},
        {1000, 100, 90, 80, 443},
        // A recorded row count below the sample's (statistics older than the
        // sample's rows) counts as the sample's; the bisection ends
        {50, 100, 60, 30, 60},
        {99, 100, 100, 100, 100},
        {0, 5, 1, 1, 1},
        {1, 2, 2, 2, 2},
        // Row counts beyond 32 bits bound the candidates, not the extrapolation
        {uint64_t(1) << 33, 1000, 999, 998, 333000},
        {(uint64_t(1) << 32) + 5, 100, 99, 98, 3300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distinct);
        EXPECT_EQ(jsonbSampledDistinctCount(c.tableRows, c.sampleRows, c.distinct, c.singletons), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(JSONBLogicTest, EstimatesWithoutSampleTakeTheDefault)
// Without a table behind the JSONB argument, or without a literal key, the default distinct count
{
    vector<TypeWord> parameters;
    TypeWord byKey[] = {jsonbType, nullableText};
    const NaryFunction* access = findNaryFunction(83, byKey, 2, parameters);
    ASSERT_TRUE(access);
    shared_ptr<ColumnEstimate> estimates[] = {makeDistinctEstimate(20), makeDistinctEstimate(1)};
    Value values[] = {Value(), text("k")};
    values[0].type = jsonbType;
    auto estimate = access->buildEstimate(estimates, 2, values, 2);
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->distinctCount(), 20);
}
//---------------------------------------------------------------------------
/// A continuous view of an integer and a JSONB column whose sample holds given JSONB values
class JSONBSampleTest : public test::StatisticsTest {
    protected:
    /// Publishes a sample of the values (long ones stored behind the rows) for a table of tableRows rows
    void publishValues(const vector<string>& texts, uint64_t tableRows) {
        first.columns.assign(2, TableColumn{});
        first.columns[0].type = integerType;
        first.columns[1].type = jsonbType;
        TypeWord types[] = {integerType, jsonbType};
        RowLayout layout;
        layout.setTypes(types, 2);
        TableSample& sample = publish(first, tableRows);
        auto rows = static_cast<uint32_t>(texts.size());
        sample.resetBuffer(rows, layout.getTotalSize());
        vector<RuntimeString> strings;
        for (const string& input : texts) {
            Value value = json(input);
            RuntimeString stored = RuntimeString::create(value.text.data(), static_cast<uint32_t>(value.text.size()), RuntimeString::Borrowed);
            if (!stored.isInline()) {
                // A long value holds the offset of its bytes from the buffer's start
                stored.word1 = sample.buffer.size();
                sample.buffer.insert(sample.buffer.end(), value.text.begin(), value.text.end());
            }
            strings.push_back(stored);
        }
        uint64_t offset = TableSample::headerSize + TableSample::roundedRows(rows) * layout.getEntries()[1].offset;
        memcpy(sample.buffer.data() + offset, strings.data(), strings.size() * sizeof(RuntimeString));
    }
    /// The distinct count the access by key (or index) estimates over the view's JSONB column
    double estimate(uint32_t operation, const Value& literal) {
        vector<TypeWord> parameters;
        TypeWord arguments[] = {jsonbType, literal.type};
        const NaryFunction* access = findNaryFunction(operation, arguments, 2, parameters);
        EXPECT_TRUE(access);
        shared_ptr<ColumnEstimate> estimates[] = {column(sourceOf(first, 1000), 1, 500, 1000), makeDistinctEstimate(1)};
        Value values[] = {Value(), literal};
        values[0].type = jsonbType;
        auto result = access->buildEstimate(estimates, 2, values, 2);
        return result->kind() == ColumnEstimate::Kind::Unknown ? -1 : result->distinctCount();
    }
};
//---------------------------------------------------------------------------
TEST_F(JSONBSampleTest, EstimatesFromTheSampledLookups)
// Every row's result counts; all missing is unknown; a missing member counts as one result
{
    vector<string> same(100, "{\"k\": 1, \"other\": \"a long member value\"}");
    publishValues(same, 10000);
    EXPECT_EQ(estimate(83, text("k")), 1);
    EXPECT_EQ(estimate(83, text("absent")), -1);
    vector<string> distinct;
    for (int i = 0; i < 100; ++i) distinct.push_back("{\"k\": " + to_string(i) + ", \"x\": [" + to_string(i % 3) + "]}");
    publishValues(distinct, 10000);
    EXPECT_EQ(estimate(85, text("k")), 9967);
    EXPECT_EQ(estimate(83, text("x")), 3);
    vector<string> lists;
    for (int i = 0; i < 100; ++i) lists.push_back(i < 50 ? "[1, " + to_string(i % 2) + "]" : "[1]");
    publishValues(lists, 10000);
    // Element 1: two values and the missing one
    EXPECT_EQ(estimate(83, integer(1)), 3);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
