/*
 * Turns a literal into a constant of the generated code. The consumer context plays no part, so
 * the result is the same wherever the expression is evaluated.
 */
#include "cts/codegen/algebra/expressions/ConstTranslator.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ConstTranslator::ConstTranslator(CompilationContext& context, Expression* expression, Pipeline* /*pipeline*/)
    : ExpressionTranslator(context, expression)
// Nothing to create
{
}
//---------------------------------------------------------------------------
SQLValue ConstTranslator::evaluate(ConsumerContext& /*consumer*/)
// The literal as an IR constant
{
    // The value is read from the expression while the code is generated; the constant goes to the
    // code generator of the compilation context.
    return sqlConstant(*context->codegen, static_cast<ConstExpression*>(expression)->getValue());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
