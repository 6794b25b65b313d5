#pragma once
//---------------------------------------------------------------------------
#include "PipelineTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Plans of operators compiled through compilePlan for a result acceptor
// that collects the integer rows of the output, run on the VM unless a
// test asks for another compilation mode
//---------------------------------------------------------------------------
namespace talvo::planruntestsupport {
//---------------------------------------------------------------------------
/// A collected integer column value; none for NULL
using Cell = std::optional<int32_t>;
/// A collected row
using Row = std::vector<Cell>;
//---------------------------------------------------------------------------
/// The rows the generated code hands over, from any worker
struct CollectedRows {
    /// Guards rows
    std::mutex mutex;
    /// The rows in arrival order
    std::vector<Row> rows;
};
/// The row being collected by the current worker
inline thread_local Row collectedCurrentRow;
/// Appends a column value to the worker's row
inline void collectCell(CollectedRows*, int32_t value, int32_t isNull) { collectedCurrentRow.push_back(isNull ? Cell() : Cell(value)); }
/// Ends the worker's row
inline void collectRowEnd(CollectedRows* rows) {
    std::lock_guard lock(rows->mutex);
    rows->rows.push_back(std::move(collectedCurrentRow));
    collectedCurrentRow.clear();
}
inline const RuntimeFunctionDescriptor collectCellDescriptor = RuntimeFunctionDescriptor::describe("collectCell", &collectCell, 0);
inline const RuntimeFunctionDescriptor collectRowEndDescriptor = RuntimeFunctionDescriptor::describe("collectRowEnd", &collectRowEnd, 0);
//---------------------------------------------------------------------------
/// The output: hands every integer output column of the tuple to the rows
class CollectingOutput : public OutputTranslator {
    public:
    /// The rows
    CollectedRows* rows;
    /// The output columns
    std::vector<Expression*> columns;

    /// Constructor
    CollectingOutput(CompilationContext& context, Pipeline* pipeline, CollectedRows* rows, std::vector<Expression*> columns) : OutputTranslator(context, pipeline, columns), rows(rows), columns(std::move(columns)) {}

    void consume(ConsumerContext& consumer) override {
        CodeGen& codegen = *context->codegen;
        for (Expression* column : columns) {
            SQLValue value = consumer.evaluate(column);
            IRUInt32 notNull(codegen, 0u);
            uint32_t isNull = (value.isNull == SQLValue::noValue) ? notNull.id : IRBool(&codegen, value.isNull).select(IRUInt32(codegen, 1u).id, notNull.id);
            const uint32_t arguments[] = {IRPtr(codegen, rows).id, value.value, isNull};
            codegen.callRuntime(collectCellDescriptor, arguments, 3);
        }
        const uint32_t arguments[] = {IRPtr(codegen, rows).id};
        codegen.callRuntime(collectRowEndDescriptor, arguments, 1);
    }
};
//---------------------------------------------------------------------------
/// A result acceptor that collects the statement's rows
class CollectingAcceptor : public ResultAcceptor {
    public:
    /// The rows
    CollectedRows rows;

    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override {
        std::vector<Expression*> columns;
        for (auto& column : statement.output) columns.push_back(column.expression.get());
        return std::make_unique<CollectingOutput>(context, rootPipeline, &rows, std::move(columns));
    }
};
//---------------------------------------------------------------------------
/// The outcome of a run: the rows sorted, or the SQLSTATE raised
struct RunOutcome {
    /// The rows, sorted
    std::vector<Row> rows;
    /// The SQLSTATE of the error; empty without error
    std::string sqlState;
    /// The message of the error; shown when a test fails
    std::string message;
    /// The rows in the order the output received them
    std::vector<Row> arrivalOrder;
    /// The statement memory of the run
    pipelinetestsupport::RunMemory memory;
};
//---------------------------------------------------------------------------
/// Compiles the statement's plan in the mode (the VM by default), runs it
/// with the given workers and collects its rows; the program text goes to
/// program when given
inline RunOutcome runStatement(QueryStatement& statement, pipelinetestsupport::RunWorkers workers, std::string* program = nullptr, CompilationMode mode = CompilationMode::Interpreted) {
    CollectingAcceptor acceptor;
    RunOutcome outcome;
    try {
        if (program) {
            StringOutputStream stream;
            dumpPlan(acceptor, statement, false, stream, false);
            *program = stream.str();
        }
        compilePlan(acceptor, statement, false, nullptr, mode);
    } catch (const RuntimeException& e) {
        outcome.sqlState = e.sqlState();
        outcome.message = e.what();
        return outcome;
    }
    if (auto error = pipelinetestsupport::runPlan(*statement.plan, workers, &outcome.memory)) {
        outcome.sqlState = error->sqlState();
        outcome.message = error->what();
    }
    outcome.arrivalOrder = acceptor.rows.rows;
    outcome.rows = std::move(acceptor.rows.rows);
    std::sort(outcome.rows.begin(), outcome.rows.end());
    return outcome;
}
/// runStatement for a plan whose output columns are the IUs
inline RunOutcome runCollected(OperatorPtr root, const std::vector<IU*>& outputIUs, pipelinetestsupport::RunWorkers workers, std::string* program = nullptr, CompilationMode mode = CompilationMode::Interpreted) {
    std::vector<QueryOutputColumn> output;
    for (IU* iu : outputIUs) output.emplace_back("c", std::make_unique<IURefExpression>(iu), Collation{});
    QueryStatement statement(std::move(root), std::move(output), 0, true);
    return runStatement(statement, workers, program, mode);
}
//---------------------------------------------------------------------------
/// A nullable integer type
inline const TypeWord nullableIntegerType = typeword::make(SqlTypeId::Integer, 0, 0, true);
/// An integer constant; none for NULL
inline std::unique_ptr<Expression> integerConstant(Cell value) {
    return std::make_unique<ConstExpression>(value ? Value::makeInt32(nullableIntegerType, *value) : Value::makeNull(nullableIntegerType));
}
/// An IU reference
inline std::unique_ptr<Expression> reference(IU* iu) { return std::make_unique<IURefExpression>(iu); }
//---------------------------------------------------------------------------
/// An inline table of nullable integer columns from rows of expressions;
/// the IUs of its columns go to ius
inline std::unique_ptr<InlineTable> makeInlineTable(uint32_t columns, std::vector<std::vector<std::unique_ptr<Expression>>> rows, std::vector<IU*>& ius) {
    std::vector<NamedIU> attributes;
    for (uint32_t column = 0; column < columns; ++column) attributes.push_back(NamedIU{"c" + std::to_string(column), std::make_unique<IU>(nullableIntegerType, "c" + std::to_string(column))});
    for (auto& attribute : attributes) ius.push_back(attribute.iu.get());
    std::vector<ExpressionPtr> values;
    uint64_t count = rows.size();
    for (auto& row : rows)
        for (auto& value : row) values.emplace_back(ExpressionParent(), std::move(value));
    return std::make_unique<InlineTable>(std::move(attributes), count, std::move(values));
}
/// An inline table of one nullable integer column with constant rows
inline std::unique_ptr<InlineTable> makeConstantColumn(const std::vector<Cell>& cells, std::vector<IU*>& ius) {
    std::vector<std::vector<std::unique_ptr<Expression>>> rows;
    for (Cell cell : cells) {
        rows.emplace_back();
        rows.back().push_back(integerConstant(cell));
    }
    return makeInlineTable(1, std::move(rows), ius);
}
//---------------------------------------------------------------------------
/// Runs the plan with one output column, the constant 7 computed above it,
/// so that the plan itself is asked for no IU
inline RunOutcome runConstantOutput(OperatorPtr plan, uint32_t workers) {
    auto map = std::make_unique<Map>(std::move(plan), std::vector<ComputedIU>());
    auto iu = std::make_unique<IU>(nullableIntegerType, "v");
    IU* seven = iu.get();
    map->values.emplace_back(map.get(), std::move(iu), integerConstant(7));
    return runCollected(OperatorPtr(map.release()), {seven}, workers);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
