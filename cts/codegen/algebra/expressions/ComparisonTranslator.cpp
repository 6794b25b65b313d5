/*
 * Compiles a comparison by evaluating both operands through the consumer context and then choosing
 * the emitter for the comparison mode. The eight modes need six emitters, because the two
 * "greater" modes reuse the "less" ones with the operands exchanged. The collation of the
 * expression goes along in each case.
 */
#include "cts/codegen/algebra/expressions/ComparisonTranslator.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source path of the messages
constexpr const char* comparisonTranslatorSource = "cts/codegen/algebra/expressions/ComparisonTranslator";
}
//---------------------------------------------------------------------------
ComparisonTranslator::ComparisonTranslator(CompilationContext& context, Expression* expression, Pipeline* pipeline)
    : ExpressionTranslator(context, expression)
// Left, then right
{
    auto* comparison = static_cast<ComparisonExpression*>(expression);
    context.createExpressionTranslator(comparison->getLeft().get(), pipeline);
    context.createExpressionTranslator(comparison->getRight().get(), pipeline);
}
//---------------------------------------------------------------------------
SQLValue ComparisonTranslator::evaluate(ConsumerContext& consumer)
// The left operand's code first; > and >= as < and <= with the operands swapped
{
    auto* comparison = static_cast<ComparisonExpression*>(expression);
    // Both operands are evaluated before the mode is looked at, so the exchange further down
    // changes the comparison but not the order in which operand code runs.
    SQLValue left = consumer.evaluate(comparison->getLeft().get());
    SQLValue right = consumer.evaluate(comparison->getRight().get());
    const Collation* collation = &comparison->getCollation();
    switch (comparison->getMode()) {
        case ComparisonMode::Equal: return emitEqual(left, right, collation);
        case ComparisonMode::NotEqual: return emitNotEqual(left, right, collation);
        // Is and IsNot treat NULL as an ordinary value: NULL IS NULL gives true, where Equal would
        // give NULL.
        case ComparisonMode::Is: return emitIsNotDistinctFrom(left, right, collation);
        case ComparisonMode::IsNot: return emitIsDistinctFrom(left, right, collation);
        case ComparisonMode::Less: return emitLess(left, right, collation);
        case ComparisonMode::LessOrEqual: return emitLessOrEqual(left, right, collation);
        // For 5 > 3 this emits 3 < 5. Exchanging the operands keeps a NULL on either side a NULL
        // result, which negating <= would also do, but without a further operation.
        case ComparisonMode::Greater: return emitLess(right, left, collation);
        case ComparisonMode::GreaterOrEqual: return emitLessOrEqual(right, left, collation);
    }
    // Reached only when the mode is none of the eight above. It is thrown while the query is
    // compiled, not by the generated code. A new mode needs its own case, as there is no default.
    throw RuntimeException(sqlstate::InternalError, sourceMessage(comparisonTranslatorSource, "should be unreachable"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
