/*
 * Compiles a searched CASE into a chain of tests. The constructor registers a translator for each
 * condition and result, and evaluate relies on them when it asks a ConsumerContext for values.
 * CaseResults gathers the value of each path, and its finish call joins them into one.
 */
#include "cts/codegen/algebra/expressions/SearchedCaseTranslator.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/codegen/algebra/expressions/CaseResults.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SearchedCaseTranslator::SearchedCaseTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// Condition, then result, for each branch; the else result last
{
    auto* searched = static_cast<SearchedCaseExpression*>(expression);
    for (const ExpressionPair& branch : searched->getBranches()) {
        context.createExpressionTranslator(branch.first.get(), pipeline);
        context.createExpressionTranslator(branch.second.get(), pipeline);
    }
    if (searched->getElse()) context.createExpressionTranslator(searched->getElse().get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue SearchedCaseTranslator::evaluate(ConsumerContext& consumer)
// Only the first condition runs on every path, so the later ones are evaluated in the nested copy
{
    auto* searched = static_cast<SearchedCaseExpression*>(expression);
    CaseResults results(*context->codegen);
    ConsumerContext nested(consumer);
    bool first = true;
    for (const ExpressionPair& branch : searched->getBranches()) {
        // With WHEN a THEN 1 WHEN b THEN 2, a is computed in consumer and b in nested, because
        // code after the CASE must not reuse a value that exists only on the path where a did not
        // hold.
        IRBool condition = (first ? consumer : nested).evaluateCondition(branch.first.get());
        first = false;
        results.addIf(condition, nested, branch.second.get());
    }
    // A missing ELSE arrives here as a null pointer, so the type is passed along for the NULL
    // result.
    results.add(nested, searched->getElse().get(), expression->getType());
    return results.finish(expression->getType());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
