#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConsumerContext;
class IU;
//---------------------------------------------------------------------------
/// The service of a hash join's translator, or of an early probe's, to the
/// scan that hands it its tuples directly, for the scan's batches: a test
/// over a tuple's probe keys that is false only where the tuple finds no
/// partner, which a batch checks ahead without a branch; and the hash of the
/// keys, with the prefetch of what the probes of a batch of hashes will load
class BatchProbeTarget {
    public:
    /// Destructor
    virtual ~BatchProbeTarget() = default;

    /// The IUs of the probe keys where a batch should check probeFilter
    /// ahead (the keys are IUs, the test is cheap, many tuples fail it), and
    /// the estimated share of the tuples that pass it; else none
    virtual std::vector<const IU*> filteredProbeKeys(const ConsumerContext& consumer, double& share) const;
    /// The test over the probe keys bound in the context; raises nothing
    virtual IRBool probeFilter(ConsumerContext& tuple);
    /// The IUs of the probe keys where a batch should prefetch the probes
    /// (the keys are IUs, the table is estimated too large for the caches);
    /// else none
    virtual std::vector<const IU*> prefetchedProbeKeys(const ConsumerContext& consumer) const;
    /// The hash of the probe keys bound in the context, computed as the
    /// probe computes it; raises nothing
    virtual IRUInt64 probeHash(ConsumerContext& tuple);
    /// Emits the prefetch for the probes of count hashes at hashes
    virtual void emitProbePrefetch(IRPtr hashes, IRUInt64 count);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
