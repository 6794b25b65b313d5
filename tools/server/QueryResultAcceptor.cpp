#include "tools/server/QueryResultAcceptor.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "tools/server/PgQueryResultCollector.hpp"
#include "tools/server/QueryTarget.hpp"
#include "tools/server/ResultQueue.hpp"
#include <cmath>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* queryResultAcceptorSource = "tools/server/QueryResultAcceptor";
/// Member index of includeRowDescription in "talvo::QueryTarget"
constexpr int32_t includeRowDescriptionMember = 1;
//---------------------------------------------------------------------------
/// The output expressions of the statement, in column order
std::vector<Expression*> queryResultColumns(QueryStatement& statement)
// The columns' IU references
{
    std::vector<Expression*> columns;
    for (auto& column : statement.output) columns.push_back(column.expression.get());
    return columns;
}
//---------------------------------------------------------------------------
/// The row hint of a plan: its root's cardinality estimate as an unsigned integer
uint64_t queryResultRowHint(const QueryStatement& statement)
// No estimate, a negative or an unbounded one gives no hint
{
    double estimate = statement.planRoot ? statement.planRoot->getCardinality() : -1.0;
    if (!(estimate > 0.0)) return 0;
    return estimate >= 9.2e18 ? uint64_t(9.2e18) : static_cast<uint64_t>(estimate);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
QueryResultAcceptor::QueryResultAcceptor(CompilationContext& context, Pipeline* pipeline, QueryStatement& statement, QueryTarget& target)
    : OutputTranslator(context, pipeline, queryResultColumns(statement)), statement(&statement), target(&target), flagOffset(context.allocateState(1, 1)),
      collectorOffset(pipeline->allocateLocalState(irTypeOfPgQueryResultCollector().aggregateSize(), 8)), rowHint(queryResultRowHint(statement))
// Flag and collector reserved before any code exists
{
}
//---------------------------------------------------------------------------
QueryResultAcceptor::~QueryResultAcceptor()
// Nothing owned beyond the base
{
}
//---------------------------------------------------------------------------
MorselObserver* QueryResultAcceptor::morselOutput()
// The embedded observer
{
    return &observer;
}
//---------------------------------------------------------------------------
IRPtr QueryResultAcceptor::collectorPointer()
// In the current local state
{
    return pipeline->localStatePointer(*context, collectorOffset);
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::emitRowDescription()
// The statement's column array and count as constants
{
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, PgQueryResultCollector::Descriptors::writeRowDescription, {collectorPointer().id, IRPtr(codegen, statement->output.data()).id, IRUInt64(codegen, statement->output.size()).id});
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::setupGlobalState()
// Read at every run, so one plan serves executions with and without a RowDescription
{
    CodeGen& codegen = *context->codegen;
    IRBool include(&codegen, IRPtr(codegen, target).loadMember(includeRowDescriptionMember, irTypeOfQueryTarget()));
    context->statePointer(flagOffset).store(IRType(IRTypeKind::Int8), IRUInt8(include));
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::initializeLocalState(Pipeline& initialized)
// Serial output: the thread that takes the flag first writes the RowDescription
{
    if (&initialized != pipeline) return;
    CodeGen& codegen = *context->codegen;
    emitRuntimeCall(codegen, PgQueryResultCollector::Descriptors::init, {collectorPointer().id, IRUInt64(codegen, statement->output.size()).id, IRPtr(codegen, target->queue).id, IRUInt64(codegen, rowHint).id});
    if (parallel) return;
    IRUInt8 previous(&codegen, context->statePointer(flagOffset).atomicExchange(IRType(IRTypeKind::Int8), IRUInt8(codegen, 0)));
    codegen.ifThen(previous == 1, [this] { emitRowDescription(); });
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::destroyLocalState(Pipeline& destroyed)
// The collector's buffer is released
{
    if (&destroyed != pipeline) return;
    emitRuntimeCall(*context->codegen, PgQueryResultCollector::Descriptors::destroy, {collectorPointer().id});
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::afterPipeline(Pipeline& finished)
// Every thread's collector in turn, on one thread
{
    if (&finished != pipeline) return;
    Pipeline::forEachThreadState(*context, [this] {
        CodeGen& codegen = *context->codegen;
        emitRuntimeCall(codegen, PgQueryResultCollector::Descriptors::finishQueryResult, {collectorPointer().id, IRPtr(codegen, target->response).id});
    });
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::consume(ConsumerContext& consumer)
// All values first, then the row: a NULL test only for values that can be NULL
{
    if (!statement->returnsRows()) throw RuntimeException(sqlstate::InternalError, sourceMessage(queryResultAcceptorSource, "can't consume non-query"));
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> values;
    for (auto& column : statement->output) values.push_back(consumer.evaluate(column.expression.get()));
    IRPtr collector = collectorPointer();
    emitRuntimeCall(codegen, PgQueryResultCollector::Descriptors::newRow, {collector.id});
    for (const SQLValue& value : values) {
        const RuntimeFunctionDescriptor* output = logicForType(value.type).ioFunction(true);
        if (!output) throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(queryResultAcceptorSource, "output of {0} not supported"), sqlTypeSpelling(value.type)));
        struct Write {
            const RuntimeFunctionDescriptor* output;
            const SQLValue* value;
            IRPtr collector;
        } write{output, &value, collector};
        auto emitValue = [w = &write] { emitRuntimeCall(*w->value->codegen, *w->output, {w->collector.id, IRUInt64(*w->value->codegen, w->value->type).id, w->value->value}); };
        if (value.isNull == SQLValue::noValue)
            emitValue();
        else
            codegen.ifThenElse(IRBool(&codegen, value.isNull), [w = &write] { emitRuntimeCall(*w->value->codegen, PgQueryResultCollector::Descriptors::writeNull, {w->collector.id}); }, emitValue);
    }
    emitRuntimeCall(codegen, PgQueryResultCollector::Descriptors::endRow, {collector.id});
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::prepareMorselOutput()
// The queue of this execution becomes ordered now, and that of every later
// execution of the compiled plan when its run reaches the output pipeline
{
    parallel = 1;
    if (target->queue) target->queue->setOrdered();
    emitRuntimeCall(*context->codegen, ResultQueue::Descriptors::setOrdered, {IRPtr(*context->codegen, target->queue).id});
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::startMorsel(IRUInt64 morsel)
// Morsel 0 leaves first, so its collector carries the RowDescription
{
    CodeGen& codegen = *context->codegen;
    IRUInt8 flag(&codegen, context->statePointer(flagOffset).load(IRType(IRTypeKind::Int8)));
    codegen.ifThen((morsel == 0).andIfPresent(flag == 1), [this] { emitRowDescription(); });
    emitRuntimeCall(codegen, PgQueryResultCollector::Descriptors::startMorsel, {collectorPointer().id, morsel.id});
}
//---------------------------------------------------------------------------
void QueryResultAcceptor::finishMorsel()
// The morsel's last chunk
{
    emitRuntimeCall(*context->codegen, PgQueryResultCollector::Descriptors::finishMorsel, {collectorPointer().id});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
