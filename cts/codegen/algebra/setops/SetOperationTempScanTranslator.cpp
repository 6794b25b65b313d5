#include "cts/codegen/algebra/setops/SetOperationTempScanTranslator.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/setops/SetOperationTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SetOperationTempScanTranslator::SetOperationTempScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* /*requiredIUs*/)
    : TempScanTranslator(context, static_cast<TempScan*>(op), *pipeline)
// The first scan of the set operation creates its translator
{
    prepareProducer();
}
//---------------------------------------------------------------------------
SetOperationTranslator& SetOperationTempScanTranslator::producer() const
// The translator of a set operation
{
    return static_cast<SetOperationTranslator&>(*producerTranslator());
}
//---------------------------------------------------------------------------
std::string SetOperationTempScanTranslator::displayName()
// The operator's name
{
    return "tempscan";
}
//---------------------------------------------------------------------------
void SetOperationTempScanTranslator::setupJob(IRPtr jobArea)
// The set operation's scan job over its target
{
    producer().setupJob(jobArea);
}
//---------------------------------------------------------------------------
void SetOperationTempScanTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Each output IU of the set operation bound as the scan's IU
{
    IURenames renames = outputRenames();
    producer().produceGroups(consumer, localState, &renames);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
