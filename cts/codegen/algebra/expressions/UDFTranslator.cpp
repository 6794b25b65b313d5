/*
 * Generates calls of user-defined functions through a UDFCallLogic object that the function's
 * language handler creates for this one call site. The constructor either obtains that object or
 * refuses the expression, so the state hooks and evaluate use it without a null test. evaluate
 * computes the arguments and then surrounds the call with the NULL treatment that applies: a check
 * on the result, a branch around a strict call, both or neither.
 */
#include "cts/codegen/algebra/expressions/UDFTranslator.hpp"
#include "cts/algebra/expressions/UDFExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/TranslatorFactory.hpp"
#include "cts/codegen/algebra/expressions/UDFCallLogic.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/ValueChoice.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/database/UDFLanguages.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/UDFLogic.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* udfTranslatorSource = "cts/codegen/algebra/expressions/UDFTranslator";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
UDFTranslator::UDFTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression), pipeline(pipeline)
// A function whose language gives no call logic cannot be compiled
{
    auto& call = static_cast<UDFExpression&>(*expression);
    for (uint32_t index = 0; index < call.getArgumentCount(); ++index) context.createExpressionTranslator(call.getArgument(index), pipeline);
    const CatalogFunction* function = call.getFunction();
    if (!function) throw RuntimeException(sqlstate::InternalError, sourceMessage(udfTranslatorSource, "call without its function"));
    // A function without a language handler leaves callLogic null and falls through to the refusal
    // below.
    if (function->languageHandler) callLogic = function->languageHandler->createCallLogic(call.getFuncId(), *function, context, pipeline);
    if (!callLogic) refuseMissingTranslator("the expression", "udf");
}
//---------------------------------------------------------------------------
UDFTranslator::~UDFTranslator()
// The call logic goes with the translator
{
}
//---------------------------------------------------------------------------
void UDFTranslator::setupGlobalState()
// Forwarded
{
    callLogic->setupGlobalState();
}
//---------------------------------------------------------------------------
void UDFTranslator::cleanupGlobalState()
// Forwarded
{
    callLogic->cleanupGlobalState();
}
//---------------------------------------------------------------------------
void UDFTranslator::initializeLocalState(Pipeline& /*pipeline*/)
// Forwarded
{
    callLogic->initializeLocalState();
}
//---------------------------------------------------------------------------
void UDFTranslator::destroyLocalState(Pipeline& /*pipeline*/)
// Forwarded
{
    callLogic->destroyLocalState();
}
//---------------------------------------------------------------------------
SQLValue UDFTranslator::evaluate(ConsumerContext& consumer)
// The arguments in order, then the call; a STRICT call over nullable
// arguments is NULL without running the call when one of them is NULL,
// and then frees the computed strings the call would have received
{
    auto& call = static_cast<UDFExpression&>(*expression);
    std::vector<SQLValue> arguments;
    arguments.reserve(call.getArgumentCount());
    // All arguments are computed before the NULL test, so a later argument runs, and may raise an
    // error, even when an earlier one is NULL.
    for (uint32_t index = 0; index < call.getArgumentCount(); ++index) arguments.push_back(consumer.evaluate(call.getArgument(index)));
    TypeWord type = call.getType();
    // A result declared NOT NULL: a NULL from the body raises
    const auto& declared = call.getFunction()->properties.returnAttributes;
    // An empty attribute list counts as not declared, so front is read only when there is an
    // entry.
    bool declaredNotNull = !declared.empty() && !typeword::isNullable(declared.front().type);
    auto callFunction = [&] {
        SQLValue result = callLogic->call(pipeline, arguments.data(), static_cast<uint32_t>(arguments.size()));
        // A result without a NULL flag cannot be NULL, so no check is emitted for it.
        if (declaredNotNull && result.isNull != SQLValue::noValue) emitNotNullCheck(*result.codegen, result.isNull);
        return result;
    };
    // A function that is not strict has to see NULL arguments itself, and a result type that is
    // not nullable has no room for the NULL, so both cases call directly.
    if (!call.isStrictCall() || !typeword::isNullable(type)) return callFunction();
    CodeGen& codegen = *context->codegen;
    IRBool anyNull;
    // For f(a, b) where only a carries a NULL flag, anyNull is a's flag alone. With no flags at
    // all it stays absent and the call needs no branch.
    for (const SQLValue& argument : arguments)
        if (argument.isNull != SQLValue::noValue) anyNull = anyNull.orIfPresent(IRBool(&codegen, argument.isNull));
    if (!anyNull.isPresent()) return callFunction();
    auto nullResult = [&] {
        // The call does not run on this path and so cannot take over the arguments; without the
        // free, computed strings would leak.
        for (const SQLValue& argument : arguments) TransientValue::fromValue(argument).free();
        return nullValue(codegen, type);
    };
    auto called = [&] {
        SQLValue result = callFunction();
        // chooseValue joins this arm with nullResult, whose type is nullable, so a result typed as
        // not nullable is widened to agree.
        result.type = typeword::withNullable(result.type, true);
        return result;
    };
    return chooseValue(codegen, anyNull, nullResult, called);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
