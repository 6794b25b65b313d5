#include "cts/codegen/algebra/setops/TempScanTranslator.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/driver/AnalyzePlanTranslator.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/setops/IterationTranslatorBase.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TempScanTranslator::TempScanTranslator(CompilationContext& context, TempScan* op, Pipeline& pipeline)
    : ParallelTranslator(context, op, pipeline.addSource(this, op->producesSingleTuple(false) ? 0 : 1))
// The source joins before the base records the pipeline
{
}
//---------------------------------------------------------------------------
TempScanTranslator::~TempScanTranslator()
// The owned pipeline goes with the translator
{
}
//---------------------------------------------------------------------------
Operator* TempScanTranslator::producerOperator() const
// The scanned operator
{
    return static_cast<TempScan*>(op)->getScannedOperator();
}
//---------------------------------------------------------------------------
OperatorTranslator* TempScanTranslator::producerTranslator() const
// Also while the producer's translator is being constructed
{
    return context->findTranslator(producerOperator());
}
//---------------------------------------------------------------------------
IURenames TempScanTranslator::outputRenames() const
// Only the columns read from the producer
{
    IURenames renames;
    for (auto& mapping : static_cast<TempScan*>(op)->getOutput())
        if (IU* original = mapping.getOriginal()) renames.emplace(original, mapping.iu.get());
    return renames;
}
//---------------------------------------------------------------------------
bool TempScanTranslator::createdProducerTranslator() const
// The flag
{
    return createdProducer;
}
//---------------------------------------------------------------------------
void TempScanTranslator::prepareProducer()
// The first scan creates the producer's translator with the source IUs of
// all columns of all scans of the producer
{
    Operator* producer = producerOperator();
    if (OperatorTranslator* existing = producerTranslator()) {
        pipeline->addSharedInputPipeline(existing->pipeline);
        // What an iteration produces anew in each pass is read anew by this
        // scan's pipeline path too
        attachProducerScan(*context, *op, *producer);
        createdProducer = 0;
        return;
    }
    IUSet required;
    for (TempScan* scan = TempScan::firstTempScanOf(producer); scan; scan = scan->nextTempScan())
        for (auto& mapping : scan->getOutput())
            if (IU* source = mapping.getOriginal()) required.insert(source);
    if (ownedInputPipeline) std::erase(context->pipelines, ownedInputPipeline.get());
    ownedInputPipeline = std::make_unique<Pipeline>(this, 0, nullptr);
    pipeline->addSharedInputPipeline(ownedInputPipeline.get());
    context->createTranslator(producer, ownedInputPipeline.get(), std::move(required));
    createdProducer = 1;
    if (AnalyzePlanTranslator* analyze = context->analyzePlan) {
        auto iter = analyze->counterIndexes.find(producer);
        if (iter != analyze->counterIndexes.end() && iter->second < analyze->globalCounterOffsets.size()) analyze->globalCounterOffsets[iter->second] = globalCounterOffset;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
