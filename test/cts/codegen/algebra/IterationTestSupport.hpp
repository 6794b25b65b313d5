#pragma once
//---------------------------------------------------------------------------
#include "PlanRunTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Recursive plans over integer columns for the iteration translators: the
// seed is an inline table, the recursive step a selection over an increment
// scan, both with one expression per column
//---------------------------------------------------------------------------
namespace talvo::iterationtestsupport {
//---------------------------------------------------------------------------
using namespace talvo::planruntestsupport;
//---------------------------------------------------------------------------
/// An iteration under construction
struct IterationPlan {
    /// The iteration, owned until run
    std::unique_ptr<Iteration> iteration;
    /// The seed's IUs, one per column
    std::vector<IU*> seedIUs;
    /// The iteration's column IUs
    std::vector<IU*> columns;

    /// Constructor; a seed of rows of columns cells each, taken as the columns' values
    IterationPlan(uint32_t columnCount, const std::vector<Row>& seed, bool unionAll) {
        std::vector<std::vector<std::unique_ptr<Expression>>> rows;
        for (const Row& row : seed) {
            rows.emplace_back();
            for (Cell cell : row) rows.back().push_back(integerConstant(cell));
        }
        auto table = makeInlineTable(columnCount, std::move(rows), seedIUs);
        std::vector<OutputColumn> outputs;
        std::vector<ExpressionPtr> leftColumns;
        for (uint32_t column = 0; column < columnCount; ++column) {
            auto iu = std::make_unique<IU>(nullableIntegerType, "n");
            columns.push_back(iu.get());
            outputs.emplace_back(nullptr, std::move(iu), Collation{});
            leftColumns.emplace_back(ExpressionParent(), reference(seedIUs[column]));
        }
        iteration = std::make_unique<Iteration>(std::move(outputs), OperatorPtr(table.release()), std::move(leftColumns), OperatorPtr(), std::vector<ExpressionPtr>(), unionAll);
    }
    /// An increment scan reading the given iteration columns, in that order; its IUs go to ius
    std::unique_ptr<IterationIncrementScan> scan(const std::vector<uint32_t>& read, std::vector<IU*>& ius) const {
        std::vector<OutputMapping> output;
        for (uint32_t column : read) {
            auto iu = std::make_unique<IU>(nullableIntegerType, "s");
            ius.push_back(iu.get());
            output.emplace_back(columns[column], std::move(iu));
        }
        return std::make_unique<IterationIncrementScan>(iteration.get(), std::move(output));
    }
    /// Sets the recursive step: input filtered by condition, then the column expressions
    void step(std::unique_ptr<Operator> input, std::unique_ptr<Expression> condition, std::vector<std::unique_ptr<Expression>> values) {
        OperatorPtr right(input.release());
        if (condition) right = OperatorPtr(new Select(std::move(right), std::move(condition)));
        std::vector<ExpressionPtr> rightColumns;
        for (auto& value : values) rightColumns.emplace_back(ExpressionParent(), std::move(value));
        iteration->setRecursiveStep(std::move(right), std::move(rightColumns));
    }
    /// Runs the plan with the columns as output
    RunOutcome run(uint32_t workers, std::string* program = nullptr) { return runCollected(OperatorPtr(iteration.release()), columns, workers, program); }
};
//---------------------------------------------------------------------------
/// iu + addend
inline std::unique_ptr<Expression> plus(IU* iu, int32_t addend) { return std::make_unique<BinaryExpression>(operation::Add, reference(iu), integerConstant(addend)); }
/// iu < bound
inline std::unique_ptr<Expression> below(IU* iu, int32_t bound) { return std::make_unique<ComparisonExpression>(reference(iu), integerConstant(bound), ComparisonMode::Less); }
//---------------------------------------------------------------------------
/// Makes an expression over the scan's IU
using ScanExpression = std::function<std::unique_ptr<Expression>(IU*)>;
/// A one-column plan: the seed's values, then value(n) for every n of the increment that passes condition (all without one)
inline IterationPlan singleColumnPlan(const std::vector<Cell>& seed, const ScanExpression& value, const ScanExpression& condition, bool unionAll) {
    std::vector<Row> rows;
    for (Cell cell : seed) rows.push_back({cell});
    IterationPlan plan(1, rows, unionAll);
    std::vector<IU*> ius;
    auto input = plan.scan({0}, ius);
    std::vector<std::unique_ptr<Expression>> values;
    values.push_back(value(ius[0]));
    plan.step(std::move(input), condition ? condition(ius[0]) : nullptr, std::move(values));
    return plan;
}
/// The counter plan: the seed's values, then value + step while value < limit
inline IterationPlan counterPlan(const std::vector<Cell>& seed, int32_t step, int32_t limit, bool unionAll) {
    return singleColumnPlan(
        seed, [step](IU* iu) { return plus(iu, step); }, [limit](IU* iu) { return below(iu, limit); }, unionAll);
}
//---------------------------------------------------------------------------
/// A plan over columns (a, b) from (0, 100), twice unless unionAll, whose
/// step reads the columns given by read and computes (a + 1, the second
/// value read - 1) while a < 3
inline RunOutcome runColumnBinding(const std::vector<uint32_t>& read, bool unionAll, uint32_t workers) {
    std::vector<Row> seed{{0, 100}};
    if (!unionAll) seed.push_back({0, 100});
    IterationPlan plan(2, seed, unionAll);
    std::vector<IU*> ius;
    auto scan = plan.scan(read, ius);
    IU* a = ius[read[0] == 0 ? 0 : 1];
    IU* second = ius[read[0] == 0 ? 1 : 0];
    std::vector<std::unique_ptr<Expression>> values;
    values.push_back(plus(a, 1));
    values.push_back(plus(second, -1));
    plan.step(std::move(scan), below(a, 3), std::move(values));
    return plan.run(workers);
}
/// A case of runColumnBinding
struct ColumnBindingCase {
    /// The case
    const char* name;
    /// The columns the scan reads
    std::vector<uint32_t> read;
    /// The rows
    std::vector<Row> expected;
};
/// The cases of runColumnBinding: each scan IU receives the column it names
inline std::vector<ColumnBindingCase> columnBindingCases() {
    return {
        {"in column order", {0, 1}, {{0, 100}, {1, 99}, {2, 98}, {3, 97}}},
        {"in reverse order", {1, 0}, {{0, 100}, {1, 99}, {2, 98}, {3, 97}}},
        {"one column twice", {0, 0}, {{0, 100}, {1, -1}, {2, 0}, {3, 1}}},
    };
}
//---------------------------------------------------------------------------
/// Runs the counter plan for 2,000 and for 12,000 passes of one row each, on
/// one and on eight workers: the 10,000 more passes may raise the peak of the
/// statement's memory by at most bytesPerPass each, and no run leaves memory
/// charged
inline void expectPassesOfOneRowKeepTheirBytes(bool unionAll, uint64_t bytesPerPass) {
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RunOutcome few = counterPlan({0}, 1, 2000, unionAll).run(workers);
        RunOutcome many = counterPlan({0}, 1, 12000, unionAll).run(workers);
        EXPECT_EQ(many.sqlState, "");
        EXPECT_EQ(many.rows.size(), 12001u);
        EXPECT_LT(many.memory.peak, few.memory.peak + 10000 * bytesPerPass);
        EXPECT_EQ(few.memory.heldAfter, 0u);
        EXPECT_EQ(many.memory.heldAfter, 0u);
    }
}
//---------------------------------------------------------------------------
/// The names that the program text lacks
inline std::vector<std::string> missingNames(const std::string& program, const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    for (const std::string& name : names)
        if (program.find(name) == std::string::npos) missing.push_back(name);
    return missing;
}
//---------------------------------------------------------------------------
/// An iteration in the recursive step of another one: from each value s < 4
/// of the outer increment the inner one starts at s + 1 and adds m + 10
/// while m < 10; the outer one takes the inner result as its next pass:
/// 0, then 1 and 11, 2 and 12, 3 and 13, 4 and 14
inline IterationPlan nestedPlan(bool unionAll) {
    IterationPlan outer(1, {{0}}, unionAll);
    std::vector<IU*> outerIUs;
    auto outerScan = outer.scan({0}, outerIUs);
    auto column = std::make_unique<IU>(nullableIntegerType, "m");
    IU* inner = column.get();
    std::vector<OutputColumn> columns;
    columns.emplace_back(nullptr, std::move(column), Collation{});
    std::vector<ExpressionPtr> leftColumns;
    leftColumns.emplace_back(ExpressionParent(), plus(outerIUs[0], 1));
    OperatorPtr seed(new Select(OperatorPtr(outerScan.release()), below(outerIUs[0], 4)));
    auto iteration = std::make_unique<Iteration>(std::move(columns), std::move(seed), std::move(leftColumns), OperatorPtr(), std::vector<ExpressionPtr>(), unionAll);
    std::vector<OutputMapping> output;
    auto scanned = std::make_unique<IU>(nullableIntegerType, "s");
    IU* innerScanned = scanned.get();
    output.emplace_back(inner, std::move(scanned));
    OperatorPtr step(new Select(OperatorPtr(new IterationIncrementScan(iteration.get(), std::move(output))), below(innerScanned, 10)));
    std::vector<ExpressionPtr> rightColumns;
    rightColumns.emplace_back(ExpressionParent(), plus(innerScanned, 10));
    iteration->setRecursiveStep(std::move(step), std::move(rightColumns));
    std::vector<std::unique_ptr<Expression>> values;
    values.push_back(reference(inner));
    outer.step(std::move(iteration), nullptr, std::move(values));
    return outer;
}
//---------------------------------------------------------------------------
/// Sorted rows of one column
inline std::vector<Row> columnRows(const std::vector<Cell>& cells) {
    std::vector<Row> rows;
    for (Cell cell : cells) rows.push_back({cell});
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
