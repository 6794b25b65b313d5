/*
 * Splits a query row into the key values and the tuple id of one index entry. The constructor
 * keeps the statement's output expressions in column order, and derived translators call
 * evaluateEntry from their consume to get the entry they then store or insert.
 */
#include "cts/codegen/algebra/writes/IndexOutputTranslator.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/semana/QueryStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The expressions of a statement's output columns, in order
std::vector<Expression*> indexOutputExpressions(QueryStatement& statement) {
    std::vector<Expression*> outputs;
    // The pointers are borrowed from the statement's columns, so the statement has to outlive the
    // translator that keeps them.
    for (auto& column : statement.output) outputs.push_back(column.expression.get());
    return outputs;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
IndexOutputTranslator::IndexOutputTranslator(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, PartitionedIndex* index)
    : OutputTranslator(context, pipeline, indexOutputExpressions(statement)), outputs(indexOutputExpressions(statement)), index(index), logic(&PartitionedIndexLogic::logicOf(*index))
// The base creates the translators of the output expressions
{
}
//---------------------------------------------------------------------------
IndexOutputTranslator::~IndexOutputTranslator()
// Destructor
{
}
//---------------------------------------------------------------------------
IndexOutputTranslator::IndexEntryValues IndexOutputTranslator::evaluateEntry(ConsumerContext& consumer) const
// Every output in order; the last is the tuple id
{
    IndexEntryValues entry;
    entry.keys.reserve(outputs.size());
    // The tuple id goes through the key vector as well, so the outputs a, b, tid first give three
    // elements.
    for (Expression* output : outputs) entry.keys.push_back(consumer.evaluate(output));
    // Needs at least one output, as back() on an empty vector is undefined. Only the value is
    // taken, without a null indicator.
    entry.tid = IRUInt64(context->codegen, entry.keys.back().value);
    // Removed only after it was read; a and b remain as the keys.
    entry.keys.pop_back();
    return entry;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
