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
/// The service of a hash join's translator to the scan that hands it its
/// probe tuples directly: the hash of a tuple's probe keys and the prefetch
/// of what the probes of a batch of hashes will load
class ProbePrefetchTarget {
    public:
    /// Destructor
    virtual ~ProbePrefetchTarget() = default;

    /// The IUs of the probe keys, when the consumer is the probe side, each
    /// key is an IU itself and the table is estimated too large for the
    /// caches to hold; else none
    virtual std::vector<const IU*> prefetchedProbeKeys(const ConsumerContext& consumer) const = 0;
    /// The hash of the probe keys bound in the context, computed as the
    /// probe computes it; raises nothing
    virtual IRUInt64 probeHash(ConsumerContext& tuple) = 0;
    /// Emits the prefetch for the probes of count hashes at hashes
    virtual void emitProbePrefetch(IRPtr hashes, IRUInt64 count) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
