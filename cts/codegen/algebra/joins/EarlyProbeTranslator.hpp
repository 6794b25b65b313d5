#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include "cts/codegen/algebra/scans/BatchProbeTarget.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class EarlyProbe;
class EarlyProbeTarget;
class IUSet;
//---------------------------------------------------------------------------
/// Drops, below a hash join, the probe-side tuples whose key the join's hash
/// table cannot hold. The test is the join translator's (EarlyProbeTarget);
/// this translator orders its pipeline after the join's build side and
/// passes every tuple when the join was compiled by another method. A scan
/// below may check the test ahead over its batches (BatchProbeTarget).
class EarlyProbeTranslator : public OperatorTranslator, public BatchProbeTarget {
    public:
    /// Constructor; joins the pipeline, creates the input's translator with
    /// the required IUs plus those of the keys, the keys' translators, and
    /// runs the pipeline after the join's build-side pipeline
    EarlyProbeTranslator(CompilationContext& context, EarlyProbe* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the hash join's probe, or the plain hand-over
    void consume(ConsumerContext& consumer) override;
    /// The keys where the hash join's test is cheap and at most half the
    /// tuples are estimated to pass it
    std::vector<const IU*> filteredProbeKeys(const ConsumerContext& consumer, double& share) const override;
    /// The hash join's test
    IRBool probeFilter(ConsumerContext& tuple) override;
    /// The keys where the hash join's table is estimated beyond the caches
    std::vector<const IU*> prefetchedProbeKeys(const ConsumerContext& consumer) const override;
    /// The hash join's hash of the keys
    IRUInt64 probeHash(ConsumerContext& tuple) override;
    /// The hash join's prefetch
    void emitProbePrefetch(IRPtr hashes, IRUInt64 count) override;

    private:
    /// The hash join's test service, or null under another join method
    EarlyProbeTarget* target() const;
    /// The probe's keys when all are IUs; else none
    std::vector<const IU*> keyIUs() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
