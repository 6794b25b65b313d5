/*
 * Runs JsonArrayElements over an inline table of (key, json text) rows and checks how often each
 * key comes out. The text column goes through a cast to nullable JSON, and the plan outputs the
 * key alone, so the test sees the number of elements and not their values. The same inputs run
 * with one and with eight workers and must give the same rows.
 */
#include "cts/codegen/algebra/scans/JSONArrayElementsTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/scans/JsonArrayElements.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonarrayelementstranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
TEST(JSONArrayElementsTranslator, OneTuplePerElementOfEachTuplesArray) {
    // Rows (key, json text) yield their key once per element; texts that
    // are no array, empty arrays and NULL yield nothing
    const TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, true);
    struct Input {
        int32_t key;
        std::optional<std::string> json;
        uint32_t elements;
    };
    // Elements count at the top level: key 1 nests an array and an object and still gives 3, and
    // the comma inside the string of key 7 separates nothing. The JSON null of key 6 is an
    // element, unlike the SQL NULL of key 5.
    std::vector<Input> inputs = {
        {1, "[1, [2, 3], {\"a\": [4]}]", 3},
        {2, "[]", 0},
        {3, "{\"a\": [1, 2]}", 0},
        {4, "42", 0},
        {5, std::nullopt, 0},
        {6, " [null] ", 1},
        {7, "[[], [[]], \"x,y\"]", 3},
    };
    // Row 0 gives "[]" and no result, rows 1 and 2 give "[1, 2]" and two results each, and so on:
    // 200 expected rows from 150 tuples.
    for (int32_t row = 0; row < 150; ++row) inputs.push_back({100 + row, "[" + std::string(row % 3 ? "1, 2" : "") + "]", row % 3 ? 2u : 0u});
    std::vector<Row> expected;
    for (auto& input : inputs)
        for (uint32_t element = 0; element < input.elements; ++element) expected.push_back({input.key});
    std::sort(expected.begin(), expected.end());
    for (uint32_t workers : {1u, 8u}) {
        // Built anew for each worker count, because makeInlineTable takes the expressions by move.
        std::vector<std::vector<std::unique_ptr<Expression>>> rows;
        for (auto& input : inputs) {
            rows.emplace_back();
            rows.back().push_back(integerConstant(input.key));
            rows.back().push_back(std::make_unique<ConstExpression>(input.json ? Value::makeText(text, *input.json) : Value::makeNull(text)));
        }
        std::vector<IU*> ius;
        auto table = makeInlineTable(2, std::move(rows), ius);
        // Gives the column the nullable text type of its constants before the cast refers to it.
        ius[1]->type = text;
        auto elements = std::make_unique<JsonArrayElements>(OperatorPtr(table.release()), std::make_unique<CastExpression>(reference(ius[1]), typeword::make(SqlTypeId::JSON, 0, 0, true)));
        RunOutcome outcome = runCollected(OperatorPtr(elements.release()), {ius[0]}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, expected) << workers;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
