#include "cts/codegen/algebra/expressions/AssertSingleTranslator.hpp"
#include "cts/algebra/expressions/AssertSingle.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
AssertSingleTranslator::AssertSingleTranslator(CompilationContext& context, AssertSingle* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0))
// The input first, then one byte at alignment 1
{
    context.createTranslator(op->getInputOperator(), pipeline, requiredIUs ? std::move(*requiredIUs) : IUSet());
    flagOffset = context.allocateState(1, 1);
}
//---------------------------------------------------------------------------
void AssertSingleTranslator::clearFlag()
// A plain store: no worker runs the pipeline at this point
{
    CodeGen& codegen = *context->codegen;
    context->statePointer(flagOffset).store(IRType(IRTypeKind::Int8), IRUInt8(codegen, uint8_t(0)));
}
//---------------------------------------------------------------------------
void AssertSingleTranslator::setupGlobalState()
// No tuple seen yet
{
    clearFlag();
}
//---------------------------------------------------------------------------
void AssertSingleTranslator::afterPipeline(Pipeline& target)
// The pass of a recursive query runs its pipeline again without resetting
// it, so each run ends by clearing what it set
{
    if (&target == pipeline) clearFlag();
}
//---------------------------------------------------------------------------
void AssertSingleTranslator::finishPlan(Pipeline& /*pipeline*/)
// The reset of a pipeline that runs again, and of the plan's next run
{
    clearFlag();
}
//---------------------------------------------------------------------------
void AssertSingleTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(static_cast<AssertSingle*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void AssertSingleTranslator::consume(ConsumerContext& consumer)
// The exchange orders the tuples of all workers: exactly one sees 0
{
    CodeGen& codegen = *context->codegen;
    IRUInt8 old(&codegen, context->statePointer(flagOffset).atomicExchange(IRType(IRTypeKind::Int8), IRUInt8(codegen, uint8_t(1))));
    codegen.ifThen(old != uint8_t(0), [&codegen]() { emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwSingleJoinViolation, {}); });
    consumer.consume();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
