#include "cts/codegen/algebra/scans/GenerateSeriesTranslator.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/scans/TableFunctionTranslation.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/operator/GenerateSeriesOperator.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bounds of the series as 64-bit integers; a NULL bound gives the
/// empty range (1, 0)
std::pair<IRInt64, IRInt64> evaluateSeriesBounds(ConsumerContext& consumer, GenerateSeries& op)
// Constant NULL tests decide at compile time, others merge the bounds with
// (1, 0) behind a branch
{
    CodeGen& codegen = *consumer.getContext().codegen;
    SQLValue from = consumer.evaluate(op.getFrom().get());
    SQLValue to = consumer.evaluate(op.getTo().get());
    IRInt64 first(&codegen, from.value), last(&codegen, to.value);
    if (from.isNull == SQLValue::noValue && to.isNull == SQLValue::noValue) return {first, last};
    IRBool isNull = IRBool(&codegen, from.isNull).orIfPresent(IRBool(&codegen, to.isNull));
    IRInt64 zero(codegen, int64_t(0)), one(codegen, int64_t(1));
    switch (isNull.constantValue()) {
        case 1: return {one, zero};
        case 2: return {first, last};
        default: break;
    }
    uint32_t entry = codegen.currentBlock();
    uint32_t elseBlock = codegen.createBlock("else"), cont = codegen.createBlock("cont");
    codegen.conditionalBranch(isNull, cont, elseBlock);
    codegen.setInsertBlock(elseBlock);
    codegen.branch(cont);
    codegen.setInsertBlock(cont);
    return {IRInt64(&codegen, codegen.phi2(entry, one.id, elseBlock, first.id)), IRInt64(&codegen, codegen.phi2(entry, zero.id, elseBlock, last.id))};
}
//---------------------------------------------------------------------------
/// Emits the loop "Series" over first to last, both inclusive, binding
/// each value to the operator's IU and handing the tuple up
void emitSeriesLoop(ConsumerContext& consumer, GenerateSeries& op, IRInt64 first, IRInt64 last, bool checkCancellation)
// The loop compares the current value, not its successor, with last, so
// it never needs a value beyond last
{
    CodeGen& codegen = *consumer.getContext().codegen;
    struct SeriesState {
        ConsumerContext* consumer;
        IU* iu;
        IRInt64 last;
        bool checkCancellation;
        uint32_t values[1];
    } state{&consumer, op.getIU(), last, checkCancellation, {}};
    const CodeGen::CarriedValue current[] = {{first.id, "current"}};
    uint32_t phis[1];
    codegen.loopWithValues("Series", first <= last, 1, current, state.values, phis, [series = &state](LoopContext&) {
        CodeGen& codegen = *series->last.codegen;
        IRInt64 value(&codegen, series->values[0]);
        {
            ConsumerContext tuple(*series->consumer);
            tuple.bindIU(series->iu, SQLValue{&codegen, value.id, SQLValue::noValue, series->iu->type, 0});
            tuple.consume();
            if (series->checkCancellation) tuple.checkCancellation();
        }
        IRInt64 next = value + int64_t(1);
        series->values[0] = next.id;
        return CodeGen::LoopBodyResult{value < series->last, 0};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
GenerateSeriesTranslator::GenerateSeriesTranslator(CompilationContext& context, GenerateSeries* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 1))
// The input's translator, then the bounds'
{
    createTableFunctionTranslators(context, *op, pipeline, requiredIUs, {op->getFrom().get(), op->getTo().get()});
}
//---------------------------------------------------------------------------
void GenerateSeriesTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(static_cast<GenerateSeries*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void GenerateSeriesTranslator::consume(ConsumerContext& consumer)
// The bounds of the tuple, then its series
{
    auto& series = *static_cast<GenerateSeries*>(op);
    auto [first, last] = evaluateSeriesBounds(consumer, series);
    emitSeriesLoop(consumer, series, first, last, true);
}
//---------------------------------------------------------------------------
GenerateSeriesSourceTranslator::GenerateSeriesSourceTranslator(CompilationContext& context, GenerateSeries* op, Pipeline* pipeline)
    : ParallelTranslator(context, op, pipeline->addSource(this, 1))
// The one empty input row is never compiled
{
    context.createExpressionTranslator(op->getFrom().get(), pipeline);
    context.createExpressionTranslator(op->getTo().get(), pipeline);
}
//---------------------------------------------------------------------------
void GenerateSeriesSourceTranslator::setupJob(IRPtr jobArea)
// The bounds in a scope of their own, then Job::init(job, from, to)
{
    IUScope scope(*context, pipeline, 0);
    ConsumerContext consumer(scope, this);
    auto [first, last] = evaluateSeriesBounds(consumer, *static_cast<GenerateSeries*>(op));
    emitRuntimeCall(*context->codegen, GenerateSeriesOperator::Job::Descriptors::init, {jobArea.id, first.id, last.id});
}
//---------------------------------------------------------------------------
void GenerateSeriesSourceTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The morsel's first and last value; the morsels keep the loop short, so
// it checks for no cancellation
{
    CodeGen& codegen = *context->codegen;
    const IRType& morselType = irTypeOfGenerateSeriesOperatorMorsel();
    IRInt64 first(&codegen, localState.loadMember(0, morselType));
    IRInt64 last(&codegen, localState.loadMember(1, morselType));
    emitSeriesLoop(consumer, *static_cast<GenerateSeries*>(op), first, last, false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
