/*
 * Gives a result-writing translator an operator of its own and passes production on to the plan
 * below it. All constructors end in the one that takes the map: the base part gets the raw pointer
 * first, then the member takes ownership, and the move leaves the map's address unchanged. Whoever
 * places the translator must set inputOperator between construction and produce.
 */
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
OutputTranslator::OutputTranslator(CompilationContext& context, Pipeline* pipeline, std::unique_ptr<Map> pseudoOperator)
    : OperatorTranslator(context, pseudoOperator.get(), pipeline), pseudoOperator(std::move(pseudoOperator))
// The base part translates the pseudo-operator
{
}
//---------------------------------------------------------------------------
OutputTranslator::OutputTranslator(CompilationContext& context, Pipeline* pipeline)
    : OutputTranslator(context, pipeline, std::make_unique<Map>())
// An empty map as the own operator
{
}
//---------------------------------------------------------------------------
OutputTranslator::OutputTranslator(CompilationContext& context, Pipeline* pipeline, const std::vector<Expression*>& outputColumns)
    : OutputTranslator(context, pipeline)
// The column translators in column order
{
    // The delegated constructor has finished here, so an exception from this loop still runs the
    // destructor.
    for (Expression* expression : outputColumns) context.createExpressionTranslator(expression, pipeline);
}
//---------------------------------------------------------------------------
OutputTranslator::~OutputTranslator()
// The pseudo-operator goes before the base part
{
    // Only the base destructor follows, and the raw pointer it was given no longer refers to a
    // live map.
    pseudoOperator.reset();
}
//---------------------------------------------------------------------------
void OutputTranslator::produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream)
// The input produces with the same arguments
{
    // The input's answer in dependsOnStream becomes this translator's own; nothing is added to the
    // lists here.
    context->produce(inputOperator, deferred, streamPipelines, streamInitSteps, dependsOnStream);
}
//---------------------------------------------------------------------------
bool OutputTranslator::registersRootPipeline()
// No output translator registers it
{
    // Default for subclasses that do not override it.
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
