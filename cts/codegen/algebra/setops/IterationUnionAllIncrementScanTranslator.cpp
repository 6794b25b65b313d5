/*
 * Emits the scan that feeds a UNION ALL iteration's latest tuples back into its recursive step.
 * Construction links the scan to the iteration and its reset list; at emission, the job and the
 * tuple loop use the result store, increment position and serialiser of that iteration's
 * translator.
 */
#include "cts/codegen/algebra/setops/IterationUnionAllIncrementScanTranslator.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/setops/IterationUnionAllTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "rts/operator/TempOperator.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IterationUnionAllIncrementScanTranslator::IterationUnionAllIncrementScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
    : ParallelTranslator(context, op, *pipeline)
// The factory builds this variant only below a union-all iteration
{
    pipeline->addSource(this, 1);
    if (requiredIUs) this->requiredIUs = std::move(*requiredIUs);
    // This has to happen during construction, because the stack that addResetPipelines reads holds
    // this scan's pipeline path only while the scan is being built.
    iteration = &attachIncrementScan(context, static_cast<IterationIncrementScan&>(*op));
}
//---------------------------------------------------------------------------
IterationUnionAllIncrementScanTranslator::~IterationUnionAllIncrementScanTranslator()
// The required IUs go
{
}
//---------------------------------------------------------------------------
IterationUnionAllTranslator& IterationUnionAllIncrementScanTranslator::owner() const
// The downcast waits until the iteration's constructor has finished
{
    return static_cast<IterationUnionAllTranslator&>(*iteration);
}
//---------------------------------------------------------------------------
std::string IterationUnionAllIncrementScanTranslator::displayName()
// The operator's name
{
    return "iterationincrementscan";
}
//---------------------------------------------------------------------------
void IterationUnionAllIncrementScanTranslator::setupJob(IRPtr jobArea)
// The tuples of the increment that the last loop test advanced
{
    // The store can be read while the recursive step produces tuples, as those go to the threads'
    // own stores and are merged after the pipeline. A pass therefore does not see its own output.
    emitRuntimeCall(*context->codegen, TempOperator::ScanJob::Descriptors::initIncrementScan, {jobArea.id, context->statePointer(owner().globalOffset).id, context->statePointer(owner().incrementOffset).id});
}
//---------------------------------------------------------------------------
void IterationUnionAllIncrementScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Through the iteration's serialiser, each scan IU bound to the column it stands for
{
    // The positions are resolved once, outside the emitted loop. The lambda refers to this local
    // object, so the loop body must be emitted before emitTupleLoop returns.
    IncrementScanBindings bindings(static_cast<IterationIncrementScan&>(*op), owner(), requiredIUs);
    owner().emitTupleLoop(consumer, localState, [&bindings](ConsumerContext& tuple, const std::vector<SQLValue>& values) { bindings.bindAndConsume(tuple, values); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
