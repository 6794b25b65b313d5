/*
 * Holds the two steps that translators of set-returning functions share: one creates the
 * translators of the input and the arguments, the other passes a single function value up to the
 * consumers.
 */
#include "cts/codegen/algebra/scans/TableFunctionTranslation.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/scans/TableFunction.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void createTableFunctionTranslators(CompilationContext& context, TableFunction& op, Pipeline* pipeline, IUSet* requiredIUs, std::initializer_list<Expression*> arguments)
// The input cannot produce the function's IU, so it is not asked for it
{
    // A null set counts as empty; otherwise the caller's set is moved from, so its contents must
    // not be relied on afterwards.
    IUSet required = requiredIUs ? std::move(*requiredIUs) : IUSet();
    for (Expression* argument : arguments) argument->collectIUs(required);
    // Erased only after the arguments have added theirs: with consumers reading a and f, an
    // argument reading b and f the function's IU, the input is asked for a and b.
    required.erase(op.getIU());
    context.createTranslator(op.getInputOperator(), pipeline, std::move(required));
    for (Expression* argument : arguments) context.createExpressionTranslator(argument, pipeline);
}
//---------------------------------------------------------------------------
void consumeOwnedValue(ConsumerContext& consumer, IU* iu, const SQLValue& value)
// The binding ends with the nested context, before the string is freed
{
    TransientValue owned = TransientValue::fromValue(value);
    {
        // Nested so that the binding does not stay in the caller's context.
        ConsumerContext tuple(consumer);
        tuple.bindIU(iu, owned.value);
        tuple.consume();
    }
    owned.free();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
