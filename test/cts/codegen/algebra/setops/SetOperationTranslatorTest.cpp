/*
 * Runs the six set operations over inline integer tables and checks how often each row comes out.
 * runSetOperation turns rows into constant tables, puts a SetOperation over them and collects its
 * output. One test compares this with hand-written results, the other with expectedRows, which
 * computes the result independently by counting rows. Both repeat each input with one and with
 * eight workers and compare sorted rows, since the order of a parallel result is not part of the
 * check.
 */
#include "cts/codegen/algebra/setops/SetOperationTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace setoperationtranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using Operation = SetOperation::Operation;
using std::nullopt;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The rows of one input
using Input = std::vector<Row>;
//---------------------------------------------------------------------------
/// Runs the set operation over inline tables of columns integer columns
RunOutcome runSetOperation(Operation operation, const std::vector<Input>& inputs, uint32_t columns, uint32_t workers) {
    std::vector<SetOperation::Argument> arguments;
    for (const Input& input : inputs) {
        std::vector<std::vector<std::unique_ptr<Expression>>> rows;
        for (const Row& row : input) {
            rows.emplace_back();
            for (Cell cell : row) rows.back().push_back(integerConstant(cell));
        }
        // makeInlineTable fills this with the table's IUs. They are needed to reference the
        // columns after the table itself has moved into the argument.
        std::vector<IU*> ius;
        auto table = makeInlineTable(columns, std::move(rows), ius);
        SetOperation::Argument argument;
        argument.input = OperatorPtr(table.release());
        // Each input column is passed as an expression over its IU, in table order, so column i of
        // every input meets column i of the others.
        for (IU* iu : ius) argument.columns.emplace_back(ExpressionParent(), reference(iu));
        arguments.push_back(std::move(argument));
    }
    std::vector<OutputColumn> outputs;
    std::vector<IU*> outputIUs;
    for (uint32_t column = 0; column < columns; ++column) {
        // The outputs are nullable because any input cell may be NULL.
        auto iu = std::make_unique<IU>(nullableIntegerType, "o");
        // The raw pointer is kept because the next line moves the IU into the operator, which is
        // to be collected through it.
        outputIUs.push_back(iu.get());
        outputs.emplace_back(nullptr, std::move(iu), Collation{});
    }
    auto op = std::make_unique<SetOperation>(std::move(arguments), std::move(outputs), operation);
    return runCollected(OperatorPtr(op.release()), outputIUs, workers);
}
//---------------------------------------------------------------------------
/// The result as the standard defines it, sorted: counts per input, then per row
std::vector<Row> expectedRows(Operation operation, const std::vector<Input>& inputs) {
    std::vector<std::map<Row, int64_t>> counts(inputs.size());
    // This map supplies the rows to visit, including those found only in a later input, for which
    // INTERSECT and EXCEPT then arrive at zero or fewer copies.
    std::map<Row, int64_t> all;
    for (size_t index = 0; index < inputs.size(); ++index)
        for (const Row& row : inputs[index]) {
            ++counts[index][row];
            ++all[row];
        }
    std::vector<Row> result;
    for (auto& [row, total] : all) {
        int64_t times = 0;
        // A row missing from an input counts as 0, and the lookup adds no entry to the map.
        auto countIn = [&](size_t index) { return counts[index].contains(row) ? counts[index].at(row) : 0; };
        switch (operation) {
            case Operation::UnionAll: times = total; break;
            // Every row visited occurs in at least one input, so one copy is right without a
            // further test.
            case Operation::Union: times = 1; break;
            case Operation::IntersectAll:
            case Operation::Intersect: {
                times = countIn(0);
                // The smallest count wins: 3, 2 and 3 copies give 2, and one input without the row
                // gives 0. With a single input the loop is skipped and its own count stands.
                for (size_t index = 1; index < inputs.size(); ++index) times = std::min(times, countIn(index));
                // INTERSECT differs from INTERSECT ALL only in this cap, which turns 2 into 1 and
                // leaves 0 alone.
                if (operation == Operation::Intersect) times = std::min<int64_t>(times, 1);
                break;
            }
            case Operation::ExceptAll:
                times = countIn(0);
                // The result may go below zero, as 3 minus 5 gives -2. The counts are signed, so
                // the copy loop below then simply adds nothing.
                for (size_t index = 1; index < inputs.size(); ++index) times -= countIn(index);
                break;
            case Operation::Except:
                times = std::min<int64_t>(countIn(0), 1);
                // A single occurrence in any later input removes the row, however often the first
                // input holds it.
                for (size_t index = 1; index < inputs.size(); ++index)
                    if (countIn(index)) times = 0;
                break;
        }
        for (int64_t copy = 0; copy < times; ++copy) result.push_back(row);
    }
    std::sort(result.begin(), result.end());
    return result;
}
//---------------------------------------------------------------------------
/// One column of cells
Input column(const std::vector<Cell>& cells) {
    Input rows;
    // Every cell becomes a row of its own, and an empty list gives an input without rows.
    for (Cell cell : cells) rows.push_back({cell});
    return rows;
}
//---------------------------------------------------------------------------
/// count random rows of columns cells from 0 to domain - 1, one in eight NULL
Input randomInput(std::mt19937& random, uint32_t count, uint32_t columns, int32_t domain) {
    Input rows;
    // Both bounds are inclusive, so domain must be at least 1.
    std::uniform_int_distribution<int32_t> values(0, domain - 1), nulls(0, 7);
    for (uint32_t index = 0; index < count; ++index) {
        Row row;
        // Only a draw of 0 out of 0 to 7 makes the cell NULL. A value is drawn just for the other
        // cells, so the sequence of draws depends on the NULLs before it.
        for (uint32_t cell = 0; cell < columns; ++cell) row.push_back(nulls(random) ? Cell(values(random)) : Cell());
        rows.push_back(std::move(row));
    }
    return rows;
}
//---------------------------------------------------------------------------
constexpr Operation allOperations[] = {Operation::UnionAll, Operation::Union, Operation::IntersectAll, Operation::Intersect, Operation::ExceptAll, Operation::Except};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SetOperationTranslator, MultiplicitiesFollowTheOperation) {
    struct Case {
        const char* name;
        Operation operation;
        std::vector<Input> inputs;
        std::vector<Cell> expected;
    };
    // With three or more inputs, the decisive one is placed last or in the middle, so that
    // comparing just the first two would not be enough. In the case of four, 1 is missing from the
    // second input but returns in the third and fourth; its minimum must stay 0. The value 2
    // occurs at least once everywhere and comes out once.
    const Case cases[] = {
        {"INTERSECT emits a row once", Operation::Intersect, {column({1, 1, 2, 3}), column({1, 1, 1, 3, 4})}, {1, 3}},
        {"INTERSECT drops a row missing from the last input", Operation::Intersect, {column({1, 2}), column({1, 2}), column({1})}, {1}},
        {"EXCEPT ALL 3 minus 5", Operation::ExceptAll, {column({7, 7, 7}), column({7, 7, 7, 7, 7})}, {}},
        {"EXCEPT ALL 5 minus 3", Operation::ExceptAll, {column({7, 7, 7, 7, 7}), column({7, 7, 7})}, {7, 7}},
        {"INTERSECT ALL 3 and 2", Operation::IntersectAll, {column({5, 5, 5}), column({5, 5})}, {5, 5}},
        {"INTERSECT ALL 3 and 0", Operation::IntersectAll, {column({5, 5, 5}), column({6})}, {}},
        {"INTERSECT ALL of three: minimum over all", Operation::IntersectAll, {column({1, 1, 1, 2, 2}), column({1, 1, 2, 2, 2}), column({1, 1, 1, 2})}, {1, 1, 2}},
        {"INTERSECT ALL of three: missing from the last input", Operation::IntersectAll, {column({1, 1, 2}), column({1, 1, 2}), column({2})}, {2}},
        {"INTERSECT ALL of four: missing from a middle input", Operation::IntersectAll, {column({1, 1, 2}), column({2}), column({1, 2}), column({1, 2})}, {2}},
        {"NULL equals NULL", Operation::Intersect, {column({nullopt, 1}), column({nullopt, 2})}, {nullopt}},
        {"EXCEPT of a NULL", Operation::Except, {column({nullopt, nullopt, 1}), column({nullopt})}, {1}},
        {"a row only in a later input", Operation::Except, {column({1}), column({2, 3})}, {1}},
        {"UNION removes duplicates", Operation::Union, {column({1, 1, nullopt}), column({nullopt, 2, 1})}, {nullopt, 1, 2}},
        {"UNION ALL keeps them", Operation::UnionAll, {column({1, 1}), column({1}), column({nullopt})}, {nullopt, 1, 1, 1}},
        {"empty first input", Operation::IntersectAll, {column({}), column({1})}, {}},
    };
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            RunOutcome outcome = runSetOperation(c.operation, c.inputs, 1, workers);
            EXPECT_EQ(outcome.sqlState, "") << outcome.message;
            std::vector<Row> expected;
            for (Cell cell : c.expected) expected.push_back({cell});
            // Cells may be listed in any order above; after sorting, NULL comes before all values.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(outcome.rows, expected);
        }
}
//---------------------------------------------------------------------------
TEST(SetOperationTranslator, RandomInputsMatchTheReference) {
    // Enough rows that every worker fills a preaggregation of its own
    std::mt19937 random(33);
    // A single input is covered too: the ALL forms then return it unchanged, while the others only
    // remove duplicates.
    for (Operation operation : allOperations)
        for (uint32_t inputCount : {1u, 2u, 3u, 4u}) {
            std::vector<Input> inputs;
            // The inputs differ in size, from 1500 rows for the first to 2400 for the fourth. Each
            // cell has six values or NULL, so just 49 different rows exist, and high counts and
            // matches between inputs are certain.
            for (uint32_t index = 0; index < inputCount; ++index) inputs.push_back(randomInput(random, 1500 + 300 * index, 2, 6));
            // Inputs and reference are computed once per combination, so both worker counts are
            // checked against the same data.
            std::vector<Row> expected = expectedRows(operation, inputs);
            for (uint32_t workers : {1u, 8u}) {
                SCOPED_TRACE(std::string(SetOperation::operationName(static_cast<uint32_t>(operation))) + ", inputs " + std::to_string(inputCount) + ", workers " + std::to_string(workers));
                RunOutcome outcome = runSetOperation(operation, inputs, 2, workers);
                EXPECT_EQ(outcome.sqlState, "") << outcome.message;
                EXPECT_EQ(outcome.rows, expected);
            }
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
