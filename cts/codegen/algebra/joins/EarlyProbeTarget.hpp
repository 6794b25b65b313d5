#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConsumerContext;
class EarlyProbe;
//---------------------------------------------------------------------------
/// The service of a hash join's translator (translator kind 1) to the early
/// probes of its probe side: testing its hash table for a key
class EarlyProbeTarget {
    public:
    /// Destructor
    virtual ~EarlyProbeTarget() = default;

    /// Emits the evaluation of the probe's key expressions in order, the test
    /// of the join's hash table for a possible match of that key, and the
    /// hand-over of the tuple only on the path where a match may exist
    virtual void emitEarlyProbe(ConsumerContext& consumer, EarlyProbe& probe) = 0;
    /// The test of emitEarlyProbe alone, false where no match exists; ahead:
    /// the cheapest such test, without branches, for a batch
    virtual IRBool earlyProbeCondition(ConsumerContext& consumer, EarlyProbe& probe, bool ahead) = 0;
    /// Is the test expected to load only cached words?
    virtual bool cheapProbeTest() const = 0;
    /// Is the table estimated beyond the caches, so that a batch of tuples
    /// should prefetch what their tests load?
    virtual bool prefetchesEarlyProbes() const = 0;
    /// The hash of the probe's keys bound in the context, as the test
    /// computes it; raises nothing
    virtual IRUInt64 earlyProbeHash(ConsumerContext& consumer, EarlyProbe& probe) = 0;
    /// Emits the prefetch for the tests of count hashes at hashes
    virtual void emitEarlyProbePrefetch(IRPtr hashes, IRUInt64 count) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
