#pragma once
//---------------------------------------------------------------------------
#include "PlanRunTestSupport.hpp"
#include "cts/algebra/BinaryExpression.hpp"
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/Iteration.hpp"
#include "cts/algebra/IterationIncrementScan.hpp"
#include "cts/algebra/Select.hpp"
#include "cts/codegen/types/Operations.hpp"
#include <memory>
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
/// The counter plan: the seed's values, then value + step while value < limit
inline IterationPlan counterPlan(const std::vector<Cell>& seed, int32_t step, int32_t limit, bool unionAll) {
    std::vector<Row> rows;
    for (Cell cell : seed) rows.push_back({cell});
    IterationPlan plan(1, rows, unionAll);
    std::vector<IU*> ius;
    auto input = plan.scan({0}, ius);
    std::vector<std::unique_ptr<Expression>> values;
    values.push_back(plus(ius[0], step));
    plan.step(std::move(input), below(ius[0], limit), std::move(values));
    return plan;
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
