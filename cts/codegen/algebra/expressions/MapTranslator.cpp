/*
 * Generates the code that extends each input tuple with computed values. The constructor works out
 * which IUs the input must deliver, produce passes the request down to the input, and consume
 * evaluates the values and calls the consumers with the new IUs bound. The order of op->values
 * matters in both directions: later values may read earlier ones.
 */
#include "cts/codegen/algebra/expressions/MapTranslator.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
MapTranslator::MapTranslator(CompilationContext& context, Map* op, Pipeline* pipeline, IUSet* requiredIUs)
    : OperatorTranslator(context, op, &pipeline->addTranslator(this, 0))
// Walking the values backwards, a value reading an earlier value's IU does
// not ask the input for it
{
    IUSet required = requiredIUs ? std::move(*requiredIUs) : IUSet();
    // Example: with a = x + 1, b = a * 2 and b required, the set goes from {b} to {a} and then to
    // {x}. Inputs of a value that nobody requires are collected too, since consume evaluates every
    // value.
    for (auto iter = op->values.rbegin(); iter != op->values.rend(); ++iter) {
        iter->expression->collectIUs(required);
        required.erase(iter->iu.get());
    }
    context.createTranslator(op->getInputOperator(), pipeline, std::move(required));
    for (ComputedIU& value : op->values) context.createExpressionTranslator(value.expression.get(), pipeline);
}
//---------------------------------------------------------------------------
void MapTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces
{
    context->produce(static_cast<Map*>(op)->getInputOperator(), deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
void MapTranslator::consume(ConsumerContext& consumer)
// The values live until the consumers' code is emitted, then free their
// strings in order
{
    auto& values = static_cast<Map*>(op)->values;
    std::vector<TransientValue> computed;
    // With the full capacity reserved, push_back never moves the entries that are already bound.
    computed.reserve(values.size());
    for (ComputedIU& value : values) {
        computed.push_back(consumer.evaluateOwned(value.expression.get()));
        // Bound before the next value is evaluated, so that its expression can read this IU.
        consumer.bindIU(value.iu.get(), computed.back().value);
    }
    consumer.consume();
    // Must stay behind consume(), whose code still reads the bound strings. The explicit loop
    // fixes the order, which the vector's destructor does not promise.
    for (TransientValue& value : computed) value = TransientValue();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
