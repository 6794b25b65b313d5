#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/GreatestLeastExpression.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// CASE, COALESCE, GREATEST and LEAST: one common result type and collation
// over every result operand.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char* conditionalsSource = "cts/semana/SemanticAnalysisConditionals";
//---------------------------------------------------------------------------
/// What an operand holds beneath the cast that brought it to the common
/// unbounded text for its nullability alone: a character value flows into
/// such text without a cast where its nullability is the same
Expression& beneathTextCast(Expression& operand)
// The operand itself where it is no such cast
{
    if (operand.getKind() != ExpressionKind::Cast) return operand;
    Expression& held = *static_cast<CastExpression&>(operand).getInput();
    TypeWord type = operand.getType(), from = held.getType();
    bool toText = isTypeId(type, SqlTypeId::Text) && !typeword::modifier1(type) && typeword::isNullable(type);
    bool fromCharacter = (isTypeId(from, SqlTypeId::Char) || isTypeId(from, SqlTypeId::Text)) && !typeword::isNullable(from);
    return toText && fromCharacter ? held : operand;
}
//---------------------------------------------------------------------------
/// Is the type a bounded char, not an array?
bool isBoundedChar(TypeWord type)
// Char of a length
{
    return isTypeId(type, SqlTypeId::Char) && typeword::modifier1(type);
}
//---------------------------------------------------------------------------
/// Reads the string constants among the operands other than the one at
/// charIndex as that operand's bounded char type: true when each fits it or
/// is NULL and the other operands have that type already; nothing changes
/// otherwise. Operands of that type that were cast to text for their
/// nullability keep their type, made nullable
bool readConstantsAsChar(const std::vector<ExpressionPtr*>& operands, TypeWord type, size_t charIndex)
{
    auto same = [](TypeWord a, TypeWord b) { return typeword::withNullable(a, false) == typeword::withNullable(b, false); };
    std::vector<std::pair<ExpressionPtr*, Value>> read;
    std::vector<ExpressionPtr*> recast;
    for (size_t index = 0; index < operands.size(); ++index) {
        Expression& operand = **operands[index];
        Expression& written = beneathTextCast(operand);
        if (same(written.getType(), type)) {
            if (&written != &operand) recast.push_back(operands[index]);
            continue;
        }
        if (index == charIndex || isNullLiteral(operand)) continue;
        if (!isStringConstant(written)) return false;
        std::string text = static_cast<const ConstExpression&>(written).getValue().toText();
        try {
            read.emplace_back(operands[index], Value::fromText(text.data(), text.size(), typeword::withNullable(type, typeword::isNullable(operand.getType()))));
        } catch (const RuntimeException&) {
            return false;
        }
    }
    for (auto& [operand, value] : read) operand->replace(std::make_unique<ConstExpression>(std::move(value)));
    for (ExpressionPtr* operand : recast) {
        std::unique_ptr<Expression> held = static_cast<CastExpression&>(**operand).getInput().release();
        TypeWord target = typeword::withNullable(held->getType(), true);
        operand->replace(std::make_unique<CastExpression>(std::move(held), target));
    }
    return true;
}
//---------------------------------------------------------------------------
/// The position of the bounded char whose type the string constants among
/// the operands are read as: the first operand, or, where that is a string
/// constant, the first other operand that is neither a string constant nor
/// NULL; operands.size() when that one is no bounded char
size_t charOperand(const std::vector<ExpressionPtr*>& operands)
// Looks beneath the casts to text of the common type's nullability
{
    Expression& first = beneathTextCast(**operands.front());
    if (isBoundedChar(first.getType())) return 0;
    if (!isStringConstant(first)) return operands.size();
    for (size_t index = 1; index < operands.size(); ++index) {
        Expression& operand = **operands[index];
        Expression& written = beneathTextCast(operand);
        if (isStringConstant(written) || isNullLiteral(operand)) continue;
        return isBoundedChar(written.getType()) ? index : operands.size();
    }
    return operands.size();
}
//---------------------------------------------------------------------------
/// Casts the first operand, whose type the conditional takes, to the common
/// type where it is a bounded text. A bounded text flows into unbounded
/// text without a cast, so the operand may still carry its bound, which the
/// result would then claim for values of the other operands that exceed it.
/// A bounded char operand keeps its type and so its padding where the
/// other operands are string constants that fit it, read as that type,
/// whichever of them comes first; else it becomes text, as char meeting
/// text does
void castToCommonType(const std::vector<ExpressionPtr*>& operands, TypeWord common, bool keepNullability)
{
    ExpressionPtr& operand = *operands.front();
    TypeWord type = operand->getType();
    if (typeword::isArray(type)) return;
    size_t charIndex = charOperand(operands);
    if (charIndex < operands.size()) {
        TypeWord charType = beneathTextCast(**operands[charIndex]).getType();
        if (typeword::withNullable(charType, false) == typeword::withNullable(common, false)) return;
        if (readConstantsAsChar(operands, charType, charIndex)) return;
    }
    auto id = static_cast<SqlTypeId>(typeword::id(type));
    if (id == SqlTypeId::Char) {
        if (!typeword::modifier1(type) || typeword::withNullable(type, false) == typeword::withNullable(common, false)) return;
    } else if (id != SqlTypeId::Text) {
        return;
    }
    TypeWord target = keepNullability ? typeword::withNullable(common, typeword::isNullable(type)) : common;
    if (type == target) return;
    ExpressionParent parent = operand->getParent();
    auto cast = std::make_unique<CastExpression>(operand.release(), target);
    operand.assign(parent, std::move(cast));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::vector<bool> literalsReadAsOthers(const std::vector<const ParseNode*>& nodes, const std::vector<const AnalyzedExpression*>& results)
// A literal is read only when some other result is neither untyped nor a
// character type
{
    std::vector<bool> literals(results.size(), false);
    bool readsLiterals = false;
    for (size_t index = 0; index < results.size(); ++index) {
        const Expression& expression = *results[index]->expression;
        literals[index] = nodes[index] && isStringLiteral(*nodes[index]) && isStringConstant(expression);
        TypeWord type = expression.getType();
        if (!literals[index] && !isUntyped(type) && !isTextType(type)) readsLiterals = true;
    }
    if (!readsLiterals) literals.assign(results.size(), false);
    return literals;
}
//---------------------------------------------------------------------------
void addDecimalLiterals(TypeGeneralizer& generalizer, const std::vector<const AnalyzedExpression*>& results, const std::vector<bool>& literals)
// Only a Numeric, BigNumeric or bit string common type widens; parameters
// take part beside a fixed-point type only
{
    TypeWord common = generalizer.getType();
    bool numeric = isTypeId(common, SqlTypeId::Numeric) || isTypeId(common, SqlTypeId::BigNumeric);
    if (!numeric && !isTypeId(common, SqlTypeId::Bit) && !isTypeId(common, SqlTypeId::BitVar)) return;
    for (size_t index = 0; index < results.size(); ++index) {
        if (!literals[index]) {
            if (numeric) generalizer.addUntypedParameter(*results[index]->expression);
            continue;
        }
        const Value& value = static_cast<const ConstExpression&>(*results[index]->expression).getValue();
        if (TypeWord literal = value.isNull ? 0 : spelledLiteralType(common, value.toText())) generalizer.add(literal, CollationInfo{});
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeCase(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// The WHEN/THEN pairs and the ELSE first, then the results generalized, then
// the simple form's input and comparisons or the searched form's conditions
{
    if (!node.child(1)) invalidAstNode();
    // A table function would be joined into the rows whichever branch they
    // take; a refusal of the enclosing clause keeps its message
    std::optional<SetReturningRefusal> refusal;
    if (setReturningRefusedInput != &input) refusal.emplace(*this, input, sourceMessage(conditionalsSource, "set-returning functions are not allowed in CASE"));
    std::vector<AnalyzedExpression> whens, thens;
    std::vector<const ParseNode*> resultNodes;
    for (const ParseNode* cell = parseListBegin(node.child(1)); cell; parseListNext(cell)) {
        const ParseNode* branch = parseListValue(cell);
        if (!branch || branch->kind() != ParseNodeKind::CaseCase || !branch->child(0) || !branch->child(1)) invalidAstNode();
        analyzeExpression(whens.emplace_back(), *branch->child(0), scope, input, false);
        analyzeExpression(thens.emplace_back(), *branch->child(1), scope, input, false);
        resultNodes.push_back(branch->child(1));
    }
    if (thens.empty()) invalidAstNode();
    AnalyzedExpression elseResult;
    bool hasElse = node.child(2);
    if (hasElse) analyzeExpression(elseResult, *node.child(2), scope, input, false);

    std::vector<const AnalyzedExpression*> analyzed;
    for (auto& result : thens) analyzed.push_back(&result);
    if (hasElse) {
        analyzed.push_back(&elseResult);
        resultNodes.push_back(node.child(2));
    }
    std::vector<bool> literals = literalsReadAsOthers(resultNodes, analyzed);
    // A missing ELSE is a NULL of the results' type, so the result becomes nullable
    TypeGeneralizer generalizer(*this, "CASE types cannot be matched");
    for (size_t index = 0; index < thens.size(); ++index)
        if (!literals[index]) generalizer.add(thens[index].expression->getType(), thens[index].collation);
    if (hasElse && !literals.back()) generalizer.add(elseResult.expression->getType(), elseResult.collation);
    addDecimalLiterals(generalizer, analyzed, literals);
    if (!hasElse) {
        elseResult = AnalyzedExpression(makeNullConstant(typeword::withNullable(generalizer.getType(), true)));
        generalizer.add(elseResult.expression->getType(), elseResult.collation);
    }
    for (size_t index = 0; index < thens.size(); ++index) {
        if (literals[index]) castStringConstant(thens[index].expression, typeword::withNullable(generalizer.getType(), false));
        generalizer.coerce(thens[index].expression, thens[index].collation);
    }
    if (hasElse && literals.back()) castStringConstant(elseResult.expression, typeword::withNullable(generalizer.getType(), false));
    generalizer.coerce(elseResult.expression, elseResult.collation);
    std::vector<ExpressionPtr*> results;
    for (auto& result : thens) results.push_back(&result.expression);
    results.push_back(&elseResult.expression);
    castToCommonType(results, generalizer.getType(), false);

    if (node.child(0)) {
        AnalyzedExpression caseInput;
        analyzeExpression(caseInput, *node.child(0), scope, input, false);
        // A NULL input matches no WHEN value
        if (isNullLiteral(*caseInput.expression)) {
            out = std::move(elseResult);
            return;
        }
        // The second pass brings earlier values to a type the input took from a later one
        for (auto& value : whens) makeComparable(caseInput.expression, value.expression, nullptr);
        CollationInfo collation = caseInput.collation;
        std::vector<ExpressionPair> pairs;
        for (uint32_t index = 0; index < whens.size(); ++index) {
            makeComparable(caseInput.expression, whens[index].expression, nullptr);
            collation.merge(whens[index].collation);
            pairs.push_back(ExpressionPair{std::move(whens[index].expression), std::move(thens[index].expression)});
        }
        CollateSpec spec = collation.resolve();
        out = AnalyzedExpression(std::make_unique<SimpleCaseExpression>(caseInput.expression.release(), std::move(pairs), hasElse ? elseResult.expression.release() : std::unique_ptr<Expression>(), spec));
        return;
    }

    std::vector<ExpressionPair> pairs;
    for (uint32_t index = 0; index < whens.size(); ++index) {
        coerceKeepNullability(whens[index].expression, typeword::make(SqlTypeId::Bool), "argument of CASE/WHEN must be type boolean");
        pairs.push_back(ExpressionPair{std::move(whens[index].expression), std::move(thens[index].expression)});
    }
    CollationInfo collation = generalizer.getCollation();
    out = AnalyzedExpression(std::make_unique<SearchedCaseExpression>(std::move(pairs), hasElse ? elseResult.expression.release() : std::unique_ptr<Expression>()), collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeCoalesceGreatestLeast(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// Every element generalized; COALESCE keeps each element's nullability so
// that a non-nullable element ends the chain, GREATEST and LEAST do not
{
    bool coalesce = node.variant() == 0;
    if (!coalesce && node.variant() != 2 && node.variant() != 3) invalidAstNode();
    if (!node.child(0)) invalidAstNode();
    // A table function would be joined into the rows even where an earlier element ends the chain
    std::optional<SetReturningRefusal> refusal;
    if (coalesce && setReturningRefusedInput != &input) refusal.emplace(*this, input, sourceMessage(conditionalsSource, "set-returning functions are not allowed in COALESCE"));
    std::vector<AnalyzedExpression> elements;
    std::vector<const ParseNode*> nodes;
    for (const ParseNode* cell = parseListBegin(node.child(0)); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        if (!element) invalidAstNode();
        analyzeExpression(elements.emplace_back(), *element, scope, input, false);
        nodes.push_back(element);
    }
    if (elements.empty()) invalidAstNode();

    std::vector<const AnalyzedExpression*> analyzed;
    for (auto& element : elements) analyzed.push_back(&element);
    std::vector<bool> literals = literalsReadAsOthers(nodes, analyzed);
    TypeGeneralizer generalizer(*this, coalesce ? "COALESCE requires uniform types" : "GREATEST requires uniform types");
    for (size_t index = 0; index < elements.size(); ++index)
        if (!literals[index]) generalizer.add(elements[index].expression->getType(), elements[index].collation);
    addDecimalLiterals(generalizer, analyzed, literals);
    std::vector<ExpressionPtr> values;
    for (size_t index = 0; index < elements.size(); ++index) {
        auto& element = elements[index];
        if (literals[index]) castStringConstant(element.expression, typeword::withNullable(generalizer.getType(), false));
        if (coalesce)
            generalizer.coerceKeepNullability(element.expression, element.collation);
        else
            generalizer.coerce(element.expression, element.collation);
        values.push_back(std::move(element.expression));
    }
    std::vector<ExpressionPtr*> operands;
    for (auto& value : values) operands.push_back(&value);
    castToCommonType(operands, generalizer.getType(), coalesce);
    CollationInfo collation = generalizer.getCollation();
    if (coalesce) {
        out = AnalyzedExpression(std::make_unique<CoalesceExpression>(std::move(values)), collation);
        return;
    }
    GreatestLeastMode mode = node.variant() == 2 ? GreatestLeastMode::Greatest : GreatestLeastMode::Least;
    out = AnalyzedExpression(std::make_unique<GreatestLeastExpression>(std::move(values), collation.resolve(), mode), collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeNullIf(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// Both arguments made comparable; the result is the first one's type, nullable
{
    if (!node.child(0) || !node.child(1)) invalidAstNode();
    AnalyzedExpression value, compared;
    analyzeExpression(value, *node.child(0), scope, input, false);
    analyzeExpression(compared, *node.child(1), scope, input, false);
    makeComparable(value.expression, compared.expression, nullptr);
    CollationInfo collation = value.collation;
    collation.merge(compared.collation);
    CollateSpec spec = collation.resolve();
    out = AnalyzedExpression(std::make_unique<NullIfExpression>(value.expression.release(), compared.expression.release(), spec), collation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
