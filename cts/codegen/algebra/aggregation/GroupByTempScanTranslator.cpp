/*
 * Lets a temp scan read the groups of a group by without storing them a second time. The
 * constructor settles when the scan may run, and setupJob and produceMorsel then forward to the
 * group by's translator, which emits the scan under this scan's IUs.
 */
#include "cts/codegen/algebra/aggregation/GroupByTempScanTranslator.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/aggregation/GroupByTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/setops/IterationTranslatorBase.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
GroupByTempScanTranslator::GroupByTempScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
    : TempScanTranslator(context, static_cast<TempScan*>(op), *pipeline)
// The join creates the translator of its magic group by
{
    // Either pointer may be null, in which case the scan takes the ordinary path through
    // prepareProducer.
    Operator* producer = producerOperator();
    Operator* parent = producer ? producer->getParent() : nullptr;
    if (parent && parent->getKind() == OperatorKind::Join && static_cast<Join*>(parent)->getMagic() == producer) {
        createdProducer = 0;
        // No ordering is added when the first input has no translator yet. Otherwise this scan's
        // pipeline runs after that input's pipeline.
        if (OperatorTranslator* first = context.findTranslator(parent->getInput(0))) {
            this->pipeline->addRunAfter(first->pipeline);
            attachPassDependentScan(context, *parent, *first->pipeline);
        }
        // Leaving here skips prepareProducer, as the join provides the producer's translator.
        return;
    }
    prepareProducer();
}
//---------------------------------------------------------------------------
GroupByTranslator& GroupByTempScanTranslator::producer() const
// The translator of a group by
{
    // The cast is unchecked, so the producer has to be a group by whose translator exists by the
    // time the scan's code is emitted.
    return static_cast<GroupByTranslator&>(*producerTranslator());
}
//---------------------------------------------------------------------------
std::string GroupByTempScanTranslator::displayName()
// The operator's name
{
    return "tempscan";
}
//---------------------------------------------------------------------------
void GroupByTempScanTranslator::setupJob(IRPtr jobArea)
// The group by's scan job
{
    producer().setupJob(jobArea);
}
//---------------------------------------------------------------------------
void GroupByTempScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Each output IU of the group by bound as the scan's IU
{
    // The map lives on this stack frame, so produceGroups may use it only during the call.
    IURenames renames = outputRenames();
    producer().produceGroups(consumer, localState, &renames);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
