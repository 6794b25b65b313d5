#include "cts/codegen/algebra/expressions/BinaryExpressionTranslator.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
BinaryExpressionTranslator::BinaryExpressionTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// Left, then right
{
    auto* binary = static_cast<BinaryExpression*>(expression);
    context.createExpressionTranslator(binary->getLeft().get(), pipeline);
    context.createExpressionTranslator(binary->getRight().get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue BinaryExpressionTranslator::evaluate(ConsumerContext& consumer)
// Operands through the context's cache, left first
{
    auto* binary = static_cast<BinaryExpression*>(expression);
    SQLValue left = consumer.evaluate(binary->getLeft().get());
    SQLValue right = consumer.evaluate(binary->getRight().get());
    return emitBinaryFunction(left, binary->getOperation(), right);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
