/*
 * Compiles an expression whose evaluation raises an error. The code and message are fixed while
 * the query is compiled, but the error occurs only if the generated code reaches the call, so an
 * untaken branch raises nothing.
 */
#include "cts/codegen/algebra/expressions/ErrorTranslator.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ErrorTranslator::ErrorTranslator(CompilationContext& context, Expression* expression, Pipeline* /*pipeline*/)
    : ExpressionTranslator(context, expression)
// Nothing to create
{
}
//---------------------------------------------------------------------------
SQLValue ErrorTranslator::evaluate(ConsumerContext& /*consumer*/)
// The run-time call does not return; the zero only keeps the following code typed
{
    auto* error = static_cast<ErrorExpression*>(expression);
    CodeGen& codegen = *context->codegen;
    const std::string& message = error->getMessage();
    // The length is passed along with the bytes, so the message does not depend on a terminating
    // zero.
    IRData128 text = codegen.stringValue(message.size(), message.data());
    emitRuntimeCall(codegen, RuntimeFunctions::Descriptors::throwException, {IRUInt32(codegen, error->getCode()).id, text.id});
    SQLValue result = zeroValueOf(codegen, expression->getType());
    // Without an indicator the placeholder counts as never NULL. A COALESCE, for instance, ends
    // its chain at such an argument.
    result.isNull = SQLValue::noValue;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
