/*
 * Runs a plan that unnests one array per input tuple and compares its rows with pairs worked out
 * in plain C++. An inline table supplies a key and the array as text, a cast turns the text into
 * an integer array, and ArrayUnnest sits on top while the key is passed through. The plan is built
 * afresh for the run with one worker and the run with eight.
 */
#include "cts/codegen/algebra/scans/ArrayUnnestTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/scans/ArrayUnnest.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace arrayunnesttranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
TEST(ArrayUnnestTranslator, EveryElementOfEachTuplesArrayInOrder) {
    // Rows (key, array text); the array is the text cast per tuple, so the
    // loop runs over computed arrays; enough rows for parallel input
    const TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, true);
    const TypeWord integerArray = typeword::arrayOf(nullableIntegerType);
    struct Input {
        Cell key;
        std::optional<std::string> array;
        std::vector<Cell> elements;
    };
    // The NULL array and the empty array have no elements, so keys 2 and 3 vanish from the result,
    // while {NULL} still gives key 5 one row. The nested array of key 4 is flattened into six
    // rows.
    std::vector<Input> inputs = {
        {1, "{1,NULL,3}", {1, nullopt, 3}},
        {2, std::nullopt, {}},
        {3, "{}", {}},
        {4, "{{1,2},{3,4},{5,6}}", {1, 2, 3, 4, 5, 6}},
        {5, "{NULL}", {nullopt}},
    };
    // Row 7 becomes key 107 with the text {7,-7}; row 0 has two equal elements, so key 100 must
    // show up twice with the value 0.
    for (int32_t row = 0; row < 150; ++row) inputs.push_back({100 + row, "{" + std::to_string(row) + "," + std::to_string(-row) + "}", {row, -row}});
    std::vector<Row> expected;
    for (auto& input : inputs)
        for (Cell element : input.elements) expected.push_back({input.key, element});
    std::sort(expected.begin(), expected.end());
    for (uint32_t workers : {1u, 8u}) {
        std::vector<std::vector<std::unique_ptr<Expression>>> rows;
        for (auto& input : inputs) {
            rows.emplace_back();
            rows.back().push_back(integerConstant(input.key));
            rows.back().push_back(std::make_unique<ConstExpression>(input.array ? Value::makeText(text, *input.array) : Value::makeNull(text)));
        }
        std::vector<IU*> ius;
        auto table = makeInlineTable(2, std::move(rows), ius);
        // makeInlineTable is told no types, so the column gets its text type here, before the cast
        // refers to it.
        ius[1]->type = text;
        auto unnest = std::make_unique<ArrayUnnest>(OperatorPtr(table.release()), std::make_unique<CastExpression>(reference(ius[1]), integerArray), nullableIntegerType);
        // Fetched first, since release() leaves unnest empty.
        IU* element = unnest->getIU();
        RunOutcome outcome = runCollected(OperatorPtr(unnest.release()), {ius[0], element}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, expected) << workers;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
