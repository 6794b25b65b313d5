/*
 * Compiles a type conversion in two steps: the consumer context evaluates the operand, then the
 * cast code is emitted around its value. The constructor registers the operand's translator, which
 * has to exist before evaluate asks for the operand.
 */
#include "cts/codegen/algebra/expressions/CastTranslator.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CastTranslator::CastTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// The operand's translator
{
    context.createExpressionTranslator(static_cast<CastExpression*>(expression)->getInput().get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue CastTranslator::evaluate(ConsumerContext& consumer)
// castValue emits nothing for the same type or a change of nullability
{
    auto* cast = static_cast<CastExpression*>(expression);
    // The operand is requested from the consumer context rather than from its translator, so a
    // value the context already caches can be reused. Only the flag depends on OR NULL; the target
    // type is the expression's own in both cases.
    return castValue(consumer.evaluate(cast->getInput().get()), expression->getType(), cast->isOrNull() ? 1 : 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
