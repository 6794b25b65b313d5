/*
 * Applies a unary operation by evaluating its operand and handing the value to emitFunction.
 */
#include "cts/codegen/algebra/expressions/UnaryTranslator.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
UnaryTranslator::UnaryTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The operand's translator
{
    // evaluate asks the consumer for the operand's value, so the operand's translator has to exist
    // by then.
    context.createExpressionTranslator(static_cast<UnaryExpression*>(expression)->getInput().get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue UnaryTranslator::evaluate(ConsumerContext& consumer)
// emitFunction promotes the operand where only a wider type has the function
{
    auto* unary = static_cast<UnaryExpression*>(expression);
    // The operand is passed on as it is, with its NULL flag, so the treatment of NULL and of
    // run-time errors lies in emitFunction and not here.
    return emitFunction(consumer.evaluate(unary->getInput().get()), unary->getOperation());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
