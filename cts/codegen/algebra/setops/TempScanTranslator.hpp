#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TempScan;
//---------------------------------------------------------------------------
/// The base of the translators of temp scans, which read the materialised
/// result of a pipeline breaker (the producer). The first temp scan of a
/// producer creates the producer's translator in a pipeline of its own;
/// later temp scans of the same producer only depend on that pipeline.
/// Subclasses, one per producer kind, generate the job and the morsels.
class TempScanTranslator : public ParallelTranslator {
    public:
    /// The pipeline in which this translator created the producer's translator; null otherwise
    std::unique_ptr<Pipeline> ownedInputPipeline;
    /// 1 when this translator created the producer's translator
    uint8_t createdProducer = 0;

    /// Constructor; joins the pipeline as its source, parallel unless the scan yields a single tuple
    TempScanTranslator(CompilationContext& context, TempScan* op, Pipeline& pipeline);
    /// Destructor; frees the owned input pipeline
    ~TempScanTranslator() override;

    /// The operator whose result the scan reads
    Operator* producerOperator() const;
    /// The producer's translator; null when none exists yet
    OperatorTranslator* producerTranslator() const;
    /// Creates the producer's translator, or depends on the pipeline of the one that exists
    void prepareProducer();
    /// The scan's IUs by the producer's IU each one reads
    IURenames outputRenames() const;
    /// Did this translator create the producer's translator?
    bool createdProducerTranslator() const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
