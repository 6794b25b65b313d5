#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/PipelineOrdering.hpp"
#include "cts/ir/CodeGen.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ParallelTranslator::ParallelTranslator(CompilationContext& context, Operator* op, Pipeline& pipeline)
    : OperatorTranslator(context, op, &pipeline)
// The subclass has joined the pipeline already
{
}
//---------------------------------------------------------------------------
void ParallelTranslator::consume(ConsumerContext& /*consumer*/)
// Scans have no input
{
}
//---------------------------------------------------------------------------
void ParallelTranslator::destroyJob(IRPtr /*jobArea*/)
// Nothing to release
{
}
//---------------------------------------------------------------------------
bool ParallelTranslator::createdProducerTranslator() const
// Only temp scans create the translator of what they read
{
    return false;
}
//---------------------------------------------------------------------------
void ParallelTranslator::generateMorselLoop(Pipeline& target)
// Job set-up, the loop "morsels" with produceMorsel, job tear-down
{
    setupJob(context->stateHeaderField80());
    context->storeJobActive(1);
    emitSerialMorselLoop(*context, target, this, [this](ConsumerContext& consumer, IRPtr localState) { produceMorsel(consumer, localState); });
    destroyJob(context->stateHeaderField80());
    context->storeJobActive(0);
}
//---------------------------------------------------------------------------
void ParallelTranslator::produceWithoutMorsels(Pipeline& target, const std::function<void(ConsumerContext&)>& body)
// A scope ending in "stepDone", where the code continues
{
    CodeGen& codegen = *context->codegen;
    uint32_t stepDone = codegen.createBlock("stepDone");
    {
        IUScope scope(*context, &target, stepDone);
        ConsumerContext consumer(scope, this);
        body(consumer);
        codegen.branch(stepDone);
        codegen.setInsertBlock(stepDone);
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// readsStream below op; the producers in visited are known to read none
bool parallelReadsStream(Operator* op, std::vector<const Operator*>& visited)
// Depth first; each producer that temp scans share is entered once
{
    if (op->getKind() == OperatorKind::StreamScan) return true;
    if (op->getKind() == OperatorKind::TempScan) {
        Operator* producer = static_cast<TempScan*>(op)->getScannedOperator();
        if (producer && std::find(visited.begin(), visited.end(), producer) == visited.end()) {
            if (parallelReadsStream(producer, visited)) return true;
            visited.push_back(producer);
        }
    }
    for (unsigned index = 0; Operator* input = op->getInput(index); ++index)
        if (parallelReadsStream(input, visited)) return true;
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool ParallelTranslator::readsStream(Operator* op)
// Depth first, entering a shared producer once: nested WITH queries read
// twice would otherwise reach the innermost along exponentially many paths
{
    std::vector<const Operator*> visited;
    return parallelReadsStream(op, visited);
}
//---------------------------------------------------------------------------
void ParallelTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// A pipeline that depends on the stream of new tuples is deferred; stream
// scans only set up their local state in a step of their own
{
    auto* tempScan = (op->getKind() == OperatorKind::TempScan) ? static_cast<TempScan*>(op) : nullptr;
    Operator* producer = tempScan ? tempScan->getScannedOperator() : nullptr;
    if (tempScan && producer && producer->getKind() == OperatorKind::Temp && !createdProducerTranslator()) {
        OperatorTranslator* producerTranslator = context->findTranslator(producer);
        Pipeline* producerPipeline = producerTranslator ? producerTranslator->pipeline : nullptr;
        if (std::find(deferred.begin(), deferred.end(), producerPipeline) != deferred.end()) {
            *dependsOnStream = true;
            deferred.push_back(pipeline);
        } else {
            *dependsOnStream = false;
            generatePipelines(*context, *pipeline);
        }
        return;
    }
    // A pipeline over tables alone is generated once with all its inputs;
    // generating the inputs first would run them twice
    if (!readsStream(op)) {
        *dependsOnStream = false;
        generatePipelines(*context, *pipeline);
        return;
    }
    // The pipeline depends on the stream when any input does
    bool inputDepends = false;
    auto produceInput = [&](Operator* input) {
        bool depends = false;
        context->produce(input, deferred, streamPipelines, streamInitSteps, &depends);
        inputDepends |= depends;
    };
    if (tempScan) {
        if (producer) produceInput(producer);
    } else {
        for (unsigned index = 0; Operator* input = op->getInput(index); ++index) produceInput(input);
    }
    if (op->getKind() == OperatorKind::StreamScan) {
        *dependsOnStream = true;
        uint32_t step = context->addPlanStep();
        context->beginPlanStep(step, "streamInitStep");
        pipeline->generateLocalStateSteps(*context);
        streamInitSteps.push_back(step);
        streamPipelines.push_back(pipeline);
        context->beginPlanStep(context->addPlanStep(), "afterStreamInitStep");
        return;
    }
    *dependsOnStream = inputDepends;
    if (inputDepends)
        deferred.push_back(pipeline);
    else
        generatePipelines(*context, *pipeline);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
