#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <vector>
//---------------------------------------------------------------------------
// IN, ANY / SOME / ALL and BETWEEN: one value compared with a list of
// values, the rows of a subquery or two bounds.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisQuantifiedSource = "cts/semana/SemanticAnalysisQuantified";
//---------------------------------------------------------------------------
/// The comparison of the tested value with a subquery row, by direction: an
/// ALL direction compares as the opposite SOME direction, whose result is negated
constexpr ComparisonMode subqueryComparisonModes[] = {
    ComparisonMode::NotEqual, ComparisonMode::Equal, ComparisonMode::GreaterOrEqual, ComparisonMode::Greater, ComparisonMode::LessOrEqual, ComparisonMode::Less, //
    ComparisonMode::Equal, ComparisonMode::NotEqual, ComparisonMode::Less, ComparisonMode::LessOrEqual, ComparisonMode::Greater, ComparisonMode::GreaterOrEqual};
//---------------------------------------------------------------------------
/// The ALL direction of a comparison operator code; the SOME direction is 6 further
bool quantifiedAllDirection(uint32_t code, uint32_t& direction)
// =, <>, <, <=, >, >= in the order of the directions
{
    switch (code) {
        case 11: direction = 0; return true;
        case 24: direction = 1; return true;
        case 18: direction = 2; return true;
        case 19: direction = 3; return true;
        case 14: direction = 4; return true;
        case 15: direction = 5; return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// Is a scaled number of the type cut short by a cast to the common type?
/// The common type of scaled numbers is capped in precision at the cost of
/// its scale; the comparison with the tested value reads any scale exactly.
bool castDropsFraction(TypeWord type, TypeWord common)
// Numeric and bignumeric only
{
    auto scaled = [](TypeWord t) { return isTypeId(t, SqlTypeId::Numeric) || isTypeId(t, SqlTypeId::BigNumeric); };
    return scaled(type) && scaled(common) && typeword::modifier2(type) > typeword::modifier2(common);
}
//---------------------------------------------------------------------------
/// Is an expression a parameter that nothing typed yet?
bool isUntypedParameter(const Expression& expression)
// Other untyped values are NULLs and string literals
{
    return expression.getKind() == ExpressionKind::Param && isUntyped(expression.getType());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeIn(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse)
// =some for IN, <>all for NOT IN; a list is generalized to one type first
{
    const ParseNode* inner = node.child(1);
    if (!node.child(0) || !inner || inner->kind() != ParseNodeKind::InExpression) invalidAstNode();
    QuantifiedMode direction = node.child(2) ? QuantifiedMode::AllNotEqual : QuantifiedMode::SomeEqual;
    if (inner->child(0)) {
        analyzeSubqueryComparison(out, *node.child(0), *inner->child(0), scope, input, direction, nullAsFalse);
        return;
    }
    if (!inner->child(1)) invalidAstNode();
    std::vector<AnalyzedExpression> elements;
    // Which values are string literals as written
    std::vector<bool> literals;
    for (const ParseNode* cell = parseListBegin(inner->child(1)); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        if (!element) invalidAstNode();
        analyzeExpression(elements.emplace_back(), *element, scope, input, false);
        literals.push_back(isStringLiteral(*element) && isStringConstant(*elements.back().expression));
    }
    // Beside values that are not character strings, string literals take
    // no part in the common type: the comparison reads them as the tested
    // value's type
    bool readsLiterals = false;
    for (size_t index = 0; index < elements.size(); ++index) {
        TypeWord type = elements[index].expression->getType();
        if (!literals[index] && !isUntyped(type) && !isTextType(type)) readsLiterals = true;
    }
    TypeGeneralizer generalizer(*this, "IN requires identical data types across values");
    for (size_t index = 0; index < elements.size(); ++index)
        if (!readsLiterals || !literals[index]) generalizer.add(elements[index].expression->getType(), elements[index].collation);
    std::vector<ExpressionPtr> values;
    for (size_t index = 0; index < elements.size(); ++index) {
        auto& element = elements[index];
        // A string constant stays a constant of its own nullability, so that
        // the comparison with the tested value can still read it as that
        // value's type when a NULL among the values made the common type
        // nullable; a number the common type would cut short keeps its type
        // Values of no type yet (parameters, NULLs) take the tested value's
        // type in the comparison; parameters also that of the other values
        bool coerced = (!readsLiterals || !literals[index]) && !castDropsFraction(element.expression->getType(), generalizer.getType()) && !isUntyped(generalizer.getType()) && !isUntypedParameter(*element.expression);
        if (coerced) generalizer.coerceKeepNullability(element.expression, element.collation);
        values.push_back(std::move(element.expression));
    }
    analyzeValueListComparison(out, *node.child(0), scope, input, values, generalizer.getType(), generalizer.getCollation(), direction);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeValueListComparison(AnalyzedExpression& out, const ParseNode& tested, Scope& scope, OperatorPtr& input, std::vector<ExpressionPtr>& values, TypeWord valuesType, const CollationInfo& valuesCollation, QuantifiedMode direction)
// The tested value made comparable with every value twice, so that earlier
// values follow a type the tested value took from a later one; a NULL
// tested against values of no type gives NULL
{
    AnalyzedExpression value;
    analyzeExpression(value, tested, scope, input, false);
    if (isNullLiteral(*value.expression) && std::all_of(values.begin(), values.end(), [](const ExpressionPtr& element) { return isUntyped(element->getType()); })) {
        out = AnalyzedExpression(makeNullConstant(typeword::make(SqlTypeId::Bool, 0, 0, true)));
        return;
    }
    // An untyped parameter takes the common type of the tested value and the
    // typed values, or the type of either where the other has none:
    // x IN ($1, 2) reads $1 as x's type or wider, never as the narrower type of 2
    TypeWord testedType = value.expression->getType();
    if (std::any_of(values.begin(), values.end(), [](const ExpressionPtr& element) { return isUntypedParameter(*element); })) {
        TypeWord common = isUntyped(testedType) ? valuesType : testedType;
        if (!isUntyped(testedType) && !isUntyped(valuesType)) {
            TypeGeneralizer both(*this, nullptr);
            try {
                both.add(testedType, CollationInfo{});
                both.add(valuesType, CollationInfo{});
                common = both.getType();
            } catch (const RuntimeException&) {
                // No common type: the comparisons decide as for other values
            }
        }
        if (!isUntyped(common))
            for (auto& element : values)
                if (isUntypedParameter(*element)) coerce(element, typeword::withNullable(untypedOperandType(*element, common), true), nullptr);
    }
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (auto& element : values) makeComparable(value.expression, element, nullptr);
    CollationInfo collation = value.collation;
    collation.merge(valuesCollation);
    CollateSpec spec = collation.resolve();
    out = AnalyzedExpression(std::make_unique<QuantifiedExpression>(value.expression.release(), std::move(values), direction, spec));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeQuantified(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse)
// The direction from the operator and ALL, then the subquery comparison
{
    if (!node.child(0) || !node.child(1) || !node.child(3)) invalidAstNode();
    uint32_t direction = 0;
    if (!quantifiedAllDirection(operatorCode(*node.child(1)), direction))
        throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisQuantifiedSource, "unsupported operator in quantified expression"));
    if (!node.child(2)) direction += 6;
    if (node.variant() == 1) notImplemented("quantified expressions over arrays not implemented yet");
    analyzeSubqueryComparison(out, *node.child(0), *node.child(3), scope, input, static_cast<QuantifiedMode>(direction), nullAsFalse);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeSubqueryComparison(AnalyzedExpression& out, const ParseNode& tested, const ParseNode& subquery, Scope& scope, OperatorPtr& input, QuantifiedMode direction, bool nullAsFalse)
// ALL is the negation of the opposite SOME comparison; the subquery's
// column takes part in the comparison's collation. input changes only after
// every check passed.
{
    // The subquery's own columns are never NULL-extended by the enclosing block
    Scope columns(&scope, false);
    OperatorPtr plan;
    {
        ExpressionSubqueryLevel level(*this);
        plan = analyzeQueryExpression(subquery, columns);
    }
    if (columns.tables.size() != 1 || columns.tables[0].columns.size() != 1) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisQuantifiedSource, "subquery has too many columns"));
    const ColumnBinding& column = columns.tables[0].columns[0];

    // A one-column VALUES list compares like a list of values
    if (plan->getKind() == OperatorKind::InlineTable) {
        auto* table = static_cast<InlineTable*>(plan.get());
        if (table->getAttributes().size() == 1 && table->getAttributes()[0].iu.get() == column.iu) {
            // The row values come last among the table's expressions
            std::vector<ExpressionPtr*> slots;
            table->collectExpressions(slots);
            std::vector<ExpressionPtr> values;
            for (size_t index = slots.size() - table->getValues().size(); index < slots.size(); ++index) values.emplace_back(nullptr, slots[index]->release());
            analyzeValueListComparison(out, tested, scope, input, values, column.iu->type, column.collation, direction);
            return;
        }
    }

    AnalyzedExpression value;
    analyzeExpression(value, tested, scope, input, false);
    CollationInfo collation = value.collation;
    collation.merge(column.collation);
    Collation spec = collation.resolve();
    auto code = static_cast<uint32_t>(direction);
    bool negated = code < 6;
    if (negated) nullAsFalse = false;
    requireCurrentOperator(input);
    ExpressionPtr columnValue(nullptr, std::make_unique<IURefExpression>(column.iu));
    // A NULL literal against a column of no type compares as NULL with every row
    bool bothNull = false;
    makeComparable(value.expression, columnValue, &bothNull);
    std::unique_ptr<Expression> comparison;
    if (bothNull)
        comparison = makeNullConstant(typeword::make(SqlTypeId::Bool, 0, 0, true));
    else
        comparison = std::make_unique<ComparisonExpression>(value.expression.release(), columnValue.release(), subqueryComparisonModes[code], spec);

    if (plan->producesSingleTupleGuarded(true)) {
        joinIntoInput(input, std::move(plan), makeBoolConstant(true), JoinType::Inner);
        out = AnalyzedExpression(std::move(comparison));
    } else {
        Join* join = joinIntoInput(input, std::move(plan), std::move(comparison), JoinType::LeftMark);
        IU* marker = join->getMarker();
        if (nullAsFalse) marker->type = typeword::withNullable(marker->type, false);
        out = AnalyzedExpression(std::make_unique<IURefExpression>(marker));
    }
    if (negated) out.expression = makeNot(out.expression);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeTernary(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// Variants 0 BETWEEN, 1 SYMMETRIC, 2 NOT, 3 NOT SYMMETRIC
{
    if (node.variant() > 3) invalidAstNode();
    analyzeBetween(out, node.variant() & 1, node.variant() & 2, node, scope, input);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeBetween(AnalyzedExpression& out, bool symmetric, bool negated, const ParseNode& node, Scope& scope, OperatorPtr& input)
// The three operands made pairwise comparable into one n-ary operation;
// a NULL tested value gives NULL whatever the bounds
{
    if (!node.child(0) || !node.child(1) || !node.child(2)) invalidAstNode();
    AnalyzedExpression value, lower, upper;
    analyzeExpression(value, *node.child(0), scope, input, false);
    analyzeExpression(lower, *node.child(1), scope, input, false);
    analyzeExpression(upper, *node.child(2), scope, input, false);
    if (isNullLiteral(*value.expression)) {
        out = AnalyzedExpression(makeNullConstant(typeword::make(SqlTypeId::Bool, 0, 0, true)));
        return;
    }
    makeComparable(value.expression, lower.expression, nullptr);
    makeComparable(value.expression, upper.expression, nullptr);
    if (symmetric) makeComparable(lower.expression, upper.expression, nullptr);
    CollationInfo collation = value.collation;
    collation.merge(lower.collation);
    collation.merge(upper.collation);
    CollateSpec spec = collation.resolve();
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(std::move(value.expression));
    arguments.push_back(std::move(lower.expression));
    arguments.push_back(std::move(upper.expression));
    out = AnalyzedExpression(std::make_unique<NaryExpression>(symmetric ? operation::BetweenSymmetric : operation::Between, std::move(arguments), spec));
    if (negated) out.expression = makeNot(out.expression);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
