/*
 * Runs inline tables and checks their rows, their errors and the shape of the generated program.
 * Rows made of constants are read as data, while computed rows are evaluated by code that switches
 * on the current row. The tests look for fragments of the program text to see which way was taken,
 * and compare the collected rows to see that both give the same kind of result. Strings, failing
 * expressions and filters attached to the table are tried on top of these shapes, with several
 * sizes and worker counts.
 */
#include "cts/codegen/algebra/scans/InlineTableTranslator.hpp"
#include "test/cts/codegen/algebra/PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace inlinetabletranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::planruntestsupport;
using std::nullopt;
//---------------------------------------------------------------------------
TEST(InlineTableTranslator, ProducesEveryRowOnceSerialAndParallel) {
    std::vector<Cell> many;
    // Multiples of 7 become NULL, starting with 0, so 36 of the 250 cells are NULL.
    for (int32_t value = 0; value < 250; ++value) many.push_back(value % 7 == 0 ? Cell() : Cell(value));
    struct Case {
        const char* name;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one row", {5}},
        {"one NULL", {nullopt}},
        {"two rows", {2, 1}},
        {"with NULL", {1, nullopt, 3}},
        {"parallel rows", many},
    };
    for (auto& c : cases) {
        std::vector<Row> expected;
        for (Cell cell : c.cells) expected.push_back({cell});
        // The cells 2 and 1 show why this is needed: they are expected as 1 and 2, independent of
        // the order in which workers deliver them.
        std::sort(expected.begin(), expected.end());
        for (uint32_t workers : {1u, 4u}) {
            std::vector<IU*> ius;
            auto table = makeConstantColumn(c.cells, ius);
            std::string program;
            RunOutcome outcome = runCollected(OperatorPtr(table.release()), ius, workers, &program);
            // Holds for every size, down to the empty table: no code per row is generated when all
            // cells are constants.
            EXPECT_EQ(program.find("switch %current"), std::string::npos) << c.name << " constants are data";
            EXPECT_EQ(outcome.sqlState, "") << c.name << " " << workers;
            EXPECT_EQ(outcome.rows, expected) << c.name << " " << workers;
        }
    }
}
//---------------------------------------------------------------------------
TEST(InlineTableTranslator, ComputedRowsMeetInOneTupleWithTheirNulls) {
    std::vector<std::vector<std::unique_ptr<Expression>>> rows;
    for (Cell first : std::vector<Cell>{1, nullopt, 3}) {
        rows.emplace_back();
        // The negation is what makes the rows computed. Negating NULL gives NULL, so the second
        // row keeps its NULL.
        rows.back().push_back(std::make_unique<UnaryExpression>(operation::Neg, integerConstant(first)));
        // NULL exactly where the first column is not, which gives (-1, NULL), (NULL, 7) and (-3,
        // NULL). A NULL flag left over from another row or column would show up at once.
        rows.back().push_back(integerConstant(first ? Cell() : Cell(7)));
    }
    std::vector<IU*> ius;
    auto table = makeInlineTable(2, std::move(rows), ius);
    std::string program;
    RunOutcome outcome = runCollected(OperatorPtr(table.release()), ius, 2, &program);
    EXPECT_EQ(outcome.sqlState, "");
    EXPECT_EQ(outcome.rows, (std::vector<Row>{{nullopt, 7}, {-3, nullopt}, {-1, nullopt}}));
    // One branch per row computes the values, and all branches meet in the same tuple.
    EXPECT_NE(program.find("switch %current"), std::string::npos);
    EXPECT_NE(program.find("call void init ("), std::string::npos);
}
//---------------------------------------------------------------------------
TEST(InlineTableTranslator, ConstantStringsAreReadFromTheRows) {
    TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, true);
    const std::string longText(40, 'b');
    std::vector<std::vector<std::unique_ptr<Expression>>> rows;
    // Rows 4 and 5 are near misses for the filter: b is a prefix of the long text, and the text
    // with a trailing c extends it. A comparison that ignored the length or stopped early would
    // let one of them pass.
    for (auto [number, string] : std::vector<std::pair<int32_t, std::optional<std::string>>>{{1, "a"}, {2, std::nullopt}, {3, longText}, {4, "b"}, {5, longText + "c"}}) {
        rows.emplace_back();
        rows.back().push_back(integerConstant(number));
        rows.back().push_back(std::make_unique<ConstExpression>(string ? Value::makeText(text, *string) : Value::makeNull(text)));
    }
    for (uint32_t workers : {1u, 4u}) {
        std::vector<std::vector<std::unique_ptr<Expression>>> copies;
        for (auto& row : rows) {
            copies.emplace_back();
            // The table takes over its expressions, so each worker count gets clones and the
            // originals stay usable for the next round.
            for (auto& value : row) copies.back().push_back(value->clone(nullptr));
        }
        std::vector<IU*> ius;
        auto table = makeInlineTable(2, std::move(copies), ius);
        // Set before the condition is built, because the comparison refers to this column as text.
        ius[1]->type = text;
        auto condition = std::make_unique<ComparisonExpression>(reference(ius[1]), std::make_unique<ConstExpression>(Value::makeText(text, longText)), ComparisonMode::Equal);
        RunOutcome outcome = runCollected(OperatorPtr(new Select(OperatorPtr(table.release()), std::move(condition))), {ius[0]}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        // Row 2 is NULL, so its comparison is not true and it is dropped like the other strings
        // that differ.
        EXPECT_EQ(outcome.rows, (std::vector<Row>{{3}})) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(InlineTableTranslator, ComputedAndConstantStringsMeetInOneTuple) {
    TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, true);
    const std::string longText(40, 'b');
    auto textConstant = [&](std::optional<std::string> value) { return std::make_unique<ConstExpression>(value ? Value::makeText(text, *value) : Value::makeNull(text)); };
    for (uint32_t workers : {1u, 4u}) {
        std::vector<std::vector<std::unique_ptr<Expression>>> rows;
        int32_t number = 0;
        // In order: the long text itself, its upper case form, NULL, and a text that equals the
        // long one after lowering. Constants and computed strings thus alternate within one table.
        std::vector<std::unique_ptr<Expression>> strings;
        strings.push_back(textConstant(longText));
        strings.push_back(std::make_unique<UnaryExpression>(operation::Upper, textConstant(longText)));
        strings.push_back(textConstant(std::nullopt));
        // Replacing the first of the 40 letters by B keeps the length, and Lower turns the result
        // back into 40 times b.
        strings.push_back(std::make_unique<UnaryExpression>(operation::Lower, textConstant("B" + longText.substr(1))));
        for (auto& string : strings) {
            rows.emplace_back();
            rows.back().push_back(integerConstant(++number));
            rows.back().push_back(std::move(string));
        }
        std::vector<IU*> ius;
        auto table = makeInlineTable(2, std::move(rows), ius);
        ius[1]->type = text;
        auto condition = std::make_unique<ComparisonExpression>(reference(ius[1]), textConstant(longText), ComparisonMode::Equal);
        // Row 2 holds capital letters and row 3 is NULL, so just the constant in row 1 and the
        // computed string in row 4 match.
        RunOutcome outcome = runCollected(OperatorPtr(new Select(OperatorPtr(table.release()), std::move(condition))), {ius[0]}, workers);
        EXPECT_EQ(outcome.sqlState, "") << workers;
        EXPECT_EQ(outcome.rows, (std::vector<Row>{{1}, {4}})) << workers;
    }
}
//---------------------------------------------------------------------------
TEST(InlineTableTranslator, OneRowNeedsNoJob) {
    std::vector<IU*> ius;
    auto table = makeConstantColumn({4}, ius);
    std::string program;
    RunOutcome outcome = runCollected(OperatorPtr(table.release()), ius, 1, &program);
    EXPECT_EQ(outcome.rows, (std::vector<Row>{{4}}));
    // The counterpart of the check on computed rows, where this call must be present. A single
    // constant row also gets by without picking morsels, as the next check shows.
    EXPECT_EQ(program.find("call void init ("), std::string::npos);
    EXPECT_EQ(program.find("dispatchPickStaticMorsel"), std::string::npos);
}
//---------------------------------------------------------------------------
TEST(InlineTableTranslator, ErrorsOfRowsReachTheCaller) {
    struct Case {
        const char* name;
        uint32_t rowCount;
        bool overflow;
        const char* sqlState;
    };
    // The failing row is the last one, so the rows before it are processed without error and the
    // error still has to arrive. With 150 rows the failure lies deep in a larger input.
    const Case cases[] = {
        {"overflow in the only row", 1, true, "22003"},
        {"overflow in the last row", 3, true, "22003"},
        {"division by zero in the only row", 1, false, "22012"},
        {"division by zero in the last row", 150, false, "22012"},
    };
    for (auto& c : cases) {
        for (uint32_t workers : {1u, 4u}) {
            std::vector<std::vector<std::unique_ptr<Expression>>> rows;
            // Adds one row less than rowCount, and none for a count of 1. Writing row + 1 avoids
            // subtracting from the unsigned count.
            for (uint32_t row = 0; row + 1 < c.rowCount; ++row) {
                rows.emplace_back();
                rows.back().push_back(integerConstant(static_cast<int32_t>(row)));
            }
            rows.emplace_back();
            // The smallest integer is -2147483648, and its negation 2147483648 is one above the
            // largest, hence 22003. The other branch raises its error as soon as the row is
            // evaluated.
            if (c.overflow)
                rows.back().push_back(std::make_unique<UnaryExpression>(operation::Neg, integerConstant(std::numeric_limits<int32_t>::min())));
            else
                rows.back().push_back(std::make_unique<ErrorExpression>(nullableIntegerType, static_cast<uint32_t>(sqlstate::DivisionByZero), "division by zero"));
            std::vector<IU*> ius;
            auto table = makeInlineTable(1, std::move(rows), ius);
            EXPECT_EQ(runCollected(OperatorPtr(table.release()), ius, workers).sqlState, c.sqlState) << c.name << " " << workers;
        }
    }
}
//---------------------------------------------------------------------------
TEST(InlineTableTranslator, RestrictionsAndComputationsInEveryShape) {
    // c0 < 5 and c0 IS NOT NULL as restrictions, d = -c0 computed, and the
    // residual d <> -2 reading the computation
    struct Case {
        const char* name;
        uint32_t rowCount;
        bool computedRows;
    };
    const Case cases[] = {{"one row", 1, false}, {"constant rows", 9, false}, {"computed rows", 9, true}, {"parallel rows", 240, false}};
    for (auto& c : cases) {
        // Rows 0 to 7 hold 0, 1, 2, NULL, 4, 5, 6 and NULL, and the pattern then repeats.
        auto cellOf = [](uint32_t row) { return (row % 4 == 3) ? Cell() : Cell(static_cast<int32_t>(row % 8)); };
        std::vector<Row> expected;
        // Applies the same conditions by hand. Of each eight cells 0, 1 and 4 remain, as 2 falls
        // to the residual and 5 and 6 to the bound. Nine rows therefore give (0, 0) twice, (1, -1)
        // and (4, -4).
        for (uint32_t row = 0; row < c.rowCount; ++row)
            if (Cell cell = cellOf(row); cell && *cell < 5 && *cell != 2) expected.push_back({cell, -*cell});
        std::sort(expected.begin(), expected.end());
        for (uint32_t workers : {1u, 4u}) {
            std::vector<std::vector<std::unique_ptr<Expression>>> rows;
            for (uint32_t row = 0; row < c.rowCount; ++row) {
                rows.emplace_back();
                // Negating twice leaves the value unchanged but turns the constant into an
                // expression, so the same expected rows serve for both kinds of table.
                if (c.computedRows)
                    rows.back().push_back(std::make_unique<UnaryExpression>(operation::Neg, std::make_unique<UnaryExpression>(operation::Neg, integerConstant(cellOf(row)))));
                else
                    rows.back().push_back(integerConstant(cellOf(row)));
            }
            std::vector<IU*> ius;
            auto table = makeInlineTable(1, std::move(rows), ius);
            // The first argument is the column's position in the table. Several restrictions on
            // one column must all hold.
            table->appendRestriction(0, RestrictionMode::Less, integerConstant(5), nullptr);
            table->appendRestriction(0, RestrictionMode::IsNotNull, nullptr, nullptr);
            // The returned IU stands for d and is needed by the residual below, so the computation
            // has to be added first.
            IU* computed = table->addComputation(std::make_unique<IU>(nullableIntegerType, "d"), std::make_unique<UnaryExpression>(operation::Neg, reference(ius[0])));
            // Drops the rows where c0 is 2. The test is on d, so it can run only after the
            // computation.
            table->addResidual(std::make_unique<ComparisonExpression>(reference(computed), integerConstant(-2), ComparisonMode::NotEqual));
            // Makes d the second output column, matching the pairs in expected.
            ius.push_back(computed);
            RunOutcome outcome = runCollected(OperatorPtr(table.release()), ius, workers);
            EXPECT_EQ(outcome.sqlState, "") << c.name << " " << workers;
            EXPECT_EQ(outcome.rows, expected) << c.name << " " << workers;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
