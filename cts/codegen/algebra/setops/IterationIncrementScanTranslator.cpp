/*
 * Emits the code that reads a set iteration's newest tuples straight from the iteration's
 * aggregation target and passes them up under the scan's own IUs. The constructor only joins the
 * pipeline and attaches the scan to its iteration. When code is emitted, setupJob and
 * produceMorsel go through owner() for the target, the entry size and the row layout, so the
 * iteration alone decides how a row is stored.
 */
#include "cts/codegen/algebra/setops/IterationIncrementScanTranslator.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/setops/IterationTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/aggregation/PreaggregationCode.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IterationIncrementScanTranslator::IterationIncrementScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
    : ParallelTranslator(context, op, *pipeline)
// The factory builds this variant only below a set iteration
{
    // The base constructor was given just the pipeline, so the scan has to register as its source
    // here.
    pipeline->addSource(this, 1);
    // Takes the contents out of the caller's set; with a null pointer the member stays empty.
    if (requiredIUs) this->requiredIUs = std::move(*requiredIUs);
    // The cast is unchecked, so op must be an increment scan. What comes back is kept as the base
    // type and only downcast in owner().
    iteration = &attachIncrementScan(context, static_cast<IterationIncrementScan&>(*op));
}
//---------------------------------------------------------------------------
IterationIncrementScanTranslator::~IterationIncrementScanTranslator()
// The required IUs go
{
}
//---------------------------------------------------------------------------
IterationTranslator& IterationIncrementScanTranslator::owner() const
// The downcast waits until the iteration's constructor has finished
{
    return static_cast<IterationTranslator&>(*iteration);
}
//---------------------------------------------------------------------------
std::string IterationIncrementScanTranslator::displayName()
// The operator's name
{
    return "iterationincrementscan";
}
//---------------------------------------------------------------------------
void IterationIncrementScanTranslator::setupJob(IRPtr jobArea)
// One inserted list per morsel
{
    emitRuntimeCall(*context->codegen, AggregationTarget::Descriptors::setupScanInsertedJob, {owner().target().id, jobArea.id});
}
//---------------------------------------------------------------------------
void IterationIncrementScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// The morsel is the list's first entry; each scan IU bound to the column it stands for
{
    // Built once per emitted loop and captured by reference below, so the callback has to run
    // before this method returns.
    IncrementScanBindings bindings(static_cast<IterationIncrementScan&>(*op), owner(), requiredIUs);
    iterateInsertedEntries(*context->codegen, localState, owner().entrySize(), [this, &consumer, &bindings](IRPtr payload) {
        // A copy per tuple keeps the row's bindings out of the caller's context.
        ConsumerContext tuple(consumer);
        bindings.bindAndConsume(tuple, owner().loadRow(payload));
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
