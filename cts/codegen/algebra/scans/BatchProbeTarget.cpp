/*
 * Supplies the defaults for a target that offers a batch neither a filter nor a prefetch. The two
 * key queries return empty lists, which tells the scan to leave out that step, and the functions
 * that depend on keys throw if they are called anyway.
 */
#include "cts/codegen/algebra/scans/BatchProbeTarget.hpp"
#include <stdexcept>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::vector<const IU*> BatchProbeTarget::filteredProbeKeys(const ConsumerContext& /*consumer*/, double& /*share*/) const
// No test
{
    // The share is left unwritten, so it has a meaning only alongside a non-empty key list.
    return {};
}
//---------------------------------------------------------------------------
IRBool BatchProbeTarget::probeFilter(ConsumerContext& /*tuple*/)
// Never asked without keys
{
    // A class that overrides filteredProbeKeys to return keys must override this too.
    throw std::logic_error("probeFilter without filtered keys");
}
//---------------------------------------------------------------------------
std::vector<const IU*> BatchProbeTarget::prefetchedProbeKeys(const ConsumerContext& /*consumer*/) const
// No prefetch
{
    // Independent of the filter keys: a target can offer either service alone.
    return {};
}
//---------------------------------------------------------------------------
IRUInt64 BatchProbeTarget::probeHash(ConsumerContext& /*tuple*/)
// Never asked without keys
{
    throw std::logic_error("probeHash without prefetched keys");
}
//---------------------------------------------------------------------------
void BatchProbeTarget::emitProbePrefetch(IRPtr /*hashes*/, IRUInt64 /*count*/)
// Never asked without keys
{
    throw std::logic_error("emitProbePrefetch without prefetched keys");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
