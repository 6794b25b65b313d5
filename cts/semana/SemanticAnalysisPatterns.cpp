/*
 * Turns pattern-match parse nodes into a single n-ary expression whose operands are text and which
 * carries one resolved collation. Both methods take the same path: analyse the operands in the
 * caller's scope, merge their collations, coerce them to text, build the node and wrap it in a
 * negation if asked. The operand order is fixed as subject, pattern and, for the LIKE family only,
 * an optional escape.
 */
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <vector>
//---------------------------------------------------------------------------
// LIKE, ILIKE, SIMILAR TO and the regular-expression matches: one n-ary
// operation over text arguments under the operands' collation.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeLike(AnalyzedExpression& out, uint32_t operation, const ParseNode& subject, const ParseNode& pattern, const ParseNode* escape, Scope& scope, OperatorPtr& input, bool negated)
// The collations are merged and resolved before any conversion; ILIKE under
// a collation becomes LIKE under its case-insensitive variant
{
    std::vector<AnalyzedExpression> arguments;
    analyzeExpression(arguments.emplace_back(), subject, scope, input, false);
    analyzeExpression(arguments.emplace_back(), pattern, scope, input, false);
    // Without an ESCAPE clause the operation gets two operands, not three with a default, so the
    // operand count tells the cases apart.
    if (escape) analyzeExpression(arguments.emplace_back(), *escape, scope, input, false);
    CollationInfo collation = arguments[0].collation;
    // Starts at 1 because the first operand seeds the merge; an escape operand's collation counts
    // as well.
    for (uint32_t index = 1; index < arguments.size(); ++index) collation.merge(arguments[index].collation);
    CollateSpec spec = collation.resolve();

    std::vector<ExpressionPtr> operands;
    for (auto& argument : arguments) {
        coerceKeepNullability(argument.expression, typeword::make(SqlTypeId::Text), "LIKE requires text arguments");
        operands.push_back(std::move(argument.expression));
    }
    // With an empty spec ILIKE keeps its own operation code. Otherwise the flag is or-ed into the
    // first element, which leaves the collation's other bits as they were.
    if (operation == operation::ILike && spec != CollateSpec{}) {
        operation = operation::Like;
        spec[0] |= collation::caseInsensitive;
    }
    ExpressionPtr match(nullptr, std::make_unique<NaryExpression>(operation, std::move(operands), spec));
    // NOT LIKE has no operation code of its own: the negation is a node over the finished match.
    if (negated) match = makeNot(match);
    out = AnalyzedExpression(std::unique_ptr<Expression>(match.release()));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeRegexMatch(AnalyzedExpression& out, uint32_t operation, const ParseNode& subject, const ParseNode& pattern, Scope& scope, OperatorPtr& input, bool negated)
// Both operands under their resolved collation, converted to text
{
    AnalyzedExpression value, regex;
    analyzeExpression(value, subject, scope, input, false);
    analyzeExpression(regex, pattern, scope, input, false);
    CollationInfo collation = value.collation;
    collation.merge(regex.collation);
    // The spec is passed on unchanged with the caller's operation; unlike ILIKE above, no
    // case-insensitive variant is substituted here.
    CollateSpec spec = collation.resolve();
    coerceKeepNullability(value.expression, typeword::make(SqlTypeId::Text), "REGEX requires text arguments");
    coerceKeepNullability(regex.expression, typeword::make(SqlTypeId::Text), "REGEX requires text arguments");
    std::vector<ExpressionPtr> operands;
    // The subject must go in before the regex, since operands are told apart by position alone.
    operands.push_back(std::move(value.expression));
    operands.push_back(std::move(regex.expression));
    ExpressionPtr match(nullptr, std::make_unique<NaryExpression>(operation, std::move(operands), spec));
    if (negated) match = makeNot(match);
    out = AnalyzedExpression(std::unique_ptr<Expression>(match.release()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
