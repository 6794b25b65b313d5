/*
 * Filters tuples within the pipeline of its input and stores nothing. Construction and produce go
 * down to the input operator. In the other direction, consume emits the test for a tuple from
 * below and places the code of the operators above inside its branch.
 */
#include "cts/codegen/algebra/expressions/SelectTranslator.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SelectTranslator::SelectTranslator(CompilationContext& context, Select* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0))
// The select joins before its input, so the pipeline lists consumers first
{
    // The caller's set is moved from, so it must not be read afterwards; a null pointer stands for
    // no required IUs.
    IUSet required = requiredIUs ? std::move(*requiredIUs) : IUSet();
    // If the consumer needs a and the condition reads b, the input is asked for both; without this
    // step b could be missing when consume evaluates the condition.
    op->condition->collectIUs(required);
    context.createTranslator(op->getInputOperator(), pipeline, std::move(required));
    context.createExpressionTranslator(op->condition.get(), pipeline);
}
//---------------------------------------------------------------------------
void SelectTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(static_cast<Select*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void SelectTranslator::consume(ConsumerContext& consumer)
// NULL counts as false; the consumer's code runs in a context of its own
// whose bindings end with the branch
{
    IRBool condition = consumer.evaluateCondition(static_cast<Select*>(op)->condition.get());
    context->codegen->ifThen(condition, [&]() {
        ConsumerContext passed(consumer);
        passed.consume();
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
