#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <functional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The base of the translators that are the source of a pipeline: scans,
/// pipeline breakers producing their materialised result, temp scans. The
/// translator hands out its input as morsels through a job in the global
/// state's job area; the pipeline runs its per-morsel code as a parallel
/// step or asks it for a serial loop over the morsels. The pipeline passed
/// to the constructor is the one it produces into, which it has joined with
/// Pipeline::addSource.
class ParallelTranslator : public OperatorTranslator {
    public:
    /// Constructor
    ParallelTranslator(CompilationContext& context, Operator* op, Pipeline& pipeline);

    /// Produces for a continuous-view update: generates the pipeline now, or defers it when it depends on the stream
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Empty: scans consume nothing; breakers consume their input
    void consume(ConsumerContext& consumer) override;
    /// Emits the construction of the translator's job at the job-area pointer
    virtual void setupJob(IRPtr jobArea) = 0;
    /// Emits the processing of the morsel in the local state's morsel area, consuming every tuple
    virtual void produceMorsel(ConsumerContext& consumer, IRPtr localState) = 0;
    /// Emits the destruction of the job; empty for jobs without resources
    virtual void destroyJob(IRPtr jobArea);
    /// Emits a complete serial loop over the morsels into the current step
    virtual void generateMorselLoop(Pipeline& pipeline);
    /// Emits body once in the current step, without job or morsel loop, with
    /// a consumer context whose loop exit is the block after it
    void produceWithoutMorsels(Pipeline& target, const std::function<void(ConsumerContext&)>& body);
    /// Did this translator create the translator of the operator it reads? (temp scans)
    virtual bool createdProducerTranslator() const;

    protected:
    /// Does the operator's tree read a stream, also through the producer of a temp scan?
    static bool readsStream(Operator* op);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
