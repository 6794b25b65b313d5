#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Binary operator expressions: comparisons, connectives, arithmetic,
// named operator calls, concatenation, OVERLAPS and IS [NOT] OF.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* operatorExpressionsSource = "cts/semana/SemanticAnalysis";
/// The variant of general operators
constexpr uint32_t generalOperatorVariant = 22;
/// The operator code of ||
constexpr uint32_t concatenationCode = 8;
/// The operator code of &&
constexpr uint32_t andOperatorCode = 3;
//---------------------------------------------------------------------------
/// Is the type a non-array one of this id?
bool isScalarOf(TypeWord type, SqlTypeId id)
// Id compared, array bit clear
{
    return !typeword::isArray(type) && typeword::id(type) == static_cast<uint8_t>(id);
}
//---------------------------------------------------------------------------
/// The fractional digits a number type keeps: none for the integers, the
/// scale of a decimal, any for double; empty for the other types
std::optional<uint32_t> fractionDigits(TypeWord type)
// By id; arrays are no numbers
{
    if (typeword::isArray(type)) return {};
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::SmallInt:
        case SqlTypeId::Integer:
        case SqlTypeId::BigInt: return 0;
        case SqlTypeId::Numeric:
        case SqlTypeId::BigNumeric: return typeword::modifier2(type);
        case SqlTypeId::Double: return std::numeric_limits<uint32_t>::max();
        default: return {};
    }
}
//---------------------------------------------------------------------------
/// Would converting a value into an array's element type change it without
/// an error? Fractional digits are rounded away, the time of day is dropped;
/// a value out of range fails loudly and is no loss here
bool conversionDropsDigits(TypeWord from, TypeWord element)
// Numbers by their fractional digits, times of day into dates
{
    auto fromDigits = fractionDigits(from), elementDigits = fractionDigits(element);
    if (fromDigits && elementDigits) return *fromDigits > *elementDigits;
    bool intoDate = isScalarOf(element, SqlTypeId::Date);
    return intoDate && (isScalarOf(from, SqlTypeId::Timestamp) || isScalarOf(from, SqlTypeId::TimestampTZ));
}
//---------------------------------------------------------------------------
/// How one row of the variant table is handled
enum class BinaryForm : uint8_t { Refused, Operation, Comparison, Connective, AndOperator, Pattern, NullIf, IsOf, Overlaps, Named, Concatenation };
//---------------------------------------------------------------------------
/// One row of the variant or operator-code table
struct BinaryRow {
    /// The handling
    BinaryForm form;
    /// The operation or comparison code
    uint32_t code;
    /// The message, or the display name of a named call
    const char* message;
    /// Negated test, or swapped operands of a named call
    bool flag = false;
};
//---------------------------------------------------------------------------
/// The handling of the keyword variants, by variant
const BinaryRow binaryVariants[] = {
    {BinaryForm::Connective, operation::And, "AND requires boolean arguments"},
    {BinaryForm::Operation, operation::AtTimeZone, "invalid arguments for 'at time zone'"},
    {BinaryForm::Operation, operation::Div, "'/' requires numeric arguments"},
    {BinaryForm::Comparison, 0, nullptr},
    {BinaryForm::Comparison, 6, nullptr},
    {BinaryForm::Comparison, 7, nullptr},
    {BinaryForm::Pattern, operation::ILike, nullptr},
    {BinaryForm::Comparison, 3, nullptr},
    {BinaryForm::Comparison, 2, nullptr},
    {BinaryForm::IsOf, 0, nullptr, true},
    {BinaryForm::IsOf, 0, nullptr},
    {BinaryForm::Comparison, 4, nullptr},
    {BinaryForm::Comparison, 5, nullptr},
    {BinaryForm::Pattern, operation::Like, nullptr},
    {BinaryForm::Operation, operation::Sub, "'-' requires numeric arguments"},
    {BinaryForm::Operation, operation::Rem, "'%' requires numeric arguments"},
    {BinaryForm::Operation, operation::Mul, "'*' requires numeric arguments"},
    {BinaryForm::Comparison, 1, nullptr},
    {BinaryForm::Pattern, operation::ILike, nullptr, true},
    {BinaryForm::Pattern, operation::Like, nullptr, true},
    {BinaryForm::Pattern, operation::Similar, nullptr, true},
    {BinaryForm::NullIf, 0, nullptr},
    {BinaryForm::Refused, 0, nullptr},
    {BinaryForm::Connective, operation::Or, "OR requires boolean arguments"},
    {BinaryForm::Overlaps, 0, nullptr},
    {BinaryForm::Operation, operation::Add, "'+' requires numeric arguments"},
    {BinaryForm::Operation, operation::Pow, "'^' requires numeric arguments"},
    {BinaryForm::Pattern, operation::Similar, nullptr},
};
//---------------------------------------------------------------------------
/// The handling of general operators, by operator code
const BinaryRow binaryOperatorCodes[] = {
    {BinaryForm::Refused, 0, nullptr},
    {BinaryForm::Named, operation::Access, "'->'"},
    {BinaryForm::Named, operation::AccessText, "'->>'"},
    {BinaryForm::AndOperator, operation::And, "AND requires boolean arguments"},
    {BinaryForm::Operation, operation::BitAnd, "'&' requires integer arguments"},
    {BinaryForm::Operation, operation::BitOr, "'|' requires integer arguments"},
    {BinaryForm::Operation, operation::BitXor, "'#' requires integer arguments"},
    {BinaryForm::Refused, 0, nullptr},
    {BinaryForm::Concatenation, 0, nullptr},
    {BinaryForm::Named, operation::Contains, "'@>' requires array arguments"},
    {BinaryForm::Operation, operation::Div, "'/' requires numerical arguments"},
    {BinaryForm::Comparison, 0, nullptr},
    {BinaryForm::Refused, 0, nullptr},
    {BinaryForm::Refused, 0, nullptr},
    {BinaryForm::Comparison, 6, nullptr},
    {BinaryForm::Comparison, 7, nullptr},
    {BinaryForm::Pattern, operation::ILike, nullptr},
    {BinaryForm::Named, operation::Contains, "'<@' requires array arguments", true},
    {BinaryForm::Comparison, 4, nullptr},
    {BinaryForm::Comparison, 5, nullptr},
    {BinaryForm::Pattern, operation::Like, nullptr},
    {BinaryForm::Operation, operation::Sub, "'-' requires numerical arguments"},
    {BinaryForm::Operation, operation::Rem, "'%' requires numerical arguments"},
    {BinaryForm::Operation, operation::Mul, "'*' requires numerical arguments"},
    {BinaryForm::Comparison, 1, nullptr},
    {BinaryForm::Pattern, operation::ILike, nullptr, true},
    {BinaryForm::Pattern, operation::Like, nullptr, true},
    {BinaryForm::Refused, 0, nullptr},
    {BinaryForm::Operation, operation::Add, "'+' requires numerical arguments"},
    {BinaryForm::Operation, operation::Pow, "'^' requires numerical arguments"},
    {BinaryForm::Pattern, operation::Regex, nullptr},
    {BinaryForm::Pattern, operation::RegexCaseInsensitive, nullptr},
    {BinaryForm::Pattern, operation::RegexCaseInsensitive, nullptr, true},
    {BinaryForm::Pattern, operation::Regex, nullptr, true},
    {BinaryForm::Operation, operation::ShiftLeft, "'<<' requires integer arguments"},
    {BinaryForm::Operation, operation::ShiftRight, "'>>' requires integer arguments"},
    {BinaryForm::Refused, 0, nullptr},
};
//---------------------------------------------------------------------------
/// The operands of a || b || c, and the parse node of each
struct ConcatenationOperands {
    /// The analysed operands
    std::vector<AnalyzedExpression> values;
    /// Their parse nodes
    std::vector<const ParseNode*> nodes;

    /// Is the operand a bytea?
    bool isBytes(size_t index) const { return isScalarOf(values[index].expression->getType(), SqlTypeId::ByteArray); }
    /// Does the operand join a byte string as bytes: untyped, or a string
    /// literal as written (not one cast to text)?
    bool joinsBytes(size_t index) const { return isUntyped(values[index].expression->getType()) || isStringLiteral(*nodes[index]); }
    /// The number of leading operands that concatenate as bytes, 0 when
    /// fewer than two do. The chain nests from the left: bytea with bytea, or
    /// with an untyped operand or a string literal on either side, is bytea;
    /// anything else makes it text for good.
    size_t leadingBytes() const;
};
//---------------------------------------------------------------------------
size_t ConcatenationOperands::leadingBytes() const
// A first operand that joins bytes needs a bytea second one; arrays never join
{
    for (const auto& value : values)
        if (typeword::isArray(value.expression->getType())) return 0;
    size_t count;
    if (isBytes(0)) {
        count = 1;
    } else if (joinsBytes(0) && isBytes(1)) {
        count = 2;
    } else {
        return 0;
    }
    while (count < values.size() && (isBytes(count) || joinsBytes(count))) ++count;
    return count > 1 ? count : 0;
}
//---------------------------------------------------------------------------
/// Is the node a general operator node of the operator code?
bool isGeneralOperator(const ParseNode& node, uint32_t code)
// Both operands present
{
    return node.kind() == ParseNodeKind::BinaryExpression && node.variant() == generalOperatorVariant && node.child(0) && node.child(1) && node.child(2) &&
           SemanticAnalysis::operatorCode(*node.child(2)) == code;
}
//---------------------------------------------------------------------------
/// Does && take the operands as arrays to overlap? Two arrays, or an array
/// and an untyped operand or string constant, which takes the array's type
bool isArrayOverlap(const Expression& left, const Expression& right)
// Two operands without an array are booleans
{
    auto arrayOrUntyped = [](const Expression& operand) { return typeword::isArray(operand.getType()) || isUntyped(operand.getType()) || isStringConstant(operand); };
    return (typeword::isArray(left.getType()) || typeword::isArray(right.getType())) && arrayOrUntyped(left) && arrayOrUntyped(right);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool isArrayLiteral(const Expression& expression)
// Array input skips the same blanks
{
    if (expression.getKind() != ExpressionKind::Const) return false;
    const Value& value = static_cast<const ConstExpression&>(expression).getValue();
    if (value.isNull) return true;
    size_t start = value.text.find_first_not_of(" \t\n\r\v\f");
    return start != std::string::npos && (value.text[start] == '{' || value.text[start] == '[');
}
//---------------------------------------------------------------------------
bool isStringLiteral(const ParseNode& node)
// Literal variant 10: a string constant without a type name before it
{
    return node.kind() == ParseNodeKind::Literal && node.variant() == 10;
}
//---------------------------------------------------------------------------
std::string_view operatorText(const ParseNode& op)
// Unwraps AnyOperator nodes down to the token
{
    const ParseNode* node = &op;
    while (node->kind() == ParseNodeKind::AnyOperator && node->child(0)) node = node->child(0);
    return std::string_view(node->text, node->length);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeComparison(AnalyzedExpression& out, uint32_t comparisonCode, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input)
// Both operands analysed and made comparable; two untyped operands with a
// NULL literal fold to constants or null tests
{
    AnalyzedExpression leftValue, rightValue;
    analyzeExpression(leftValue, left, scope, input, false);
    analyzeExpression(rightValue, right, scope, input, false);
    CollationInfo collation = leftValue.collation;
    collation.merge(rightValue.collation);
    Collation used = collation.resolve();
    bool bothNull = false;
    makeComparable(leftValue.expression, rightValue.expression, &bothNull);
    if (bothNull) {
        auto mode = static_cast<ComparisonMode>(comparisonCode);
        if (mode != ComparisonMode::Is && mode != ComparisonMode::IsNot) {
            out = AnalyzedExpression(makeNullConstant(typeword::make(SqlTypeId::Bool, 0, 0, true)));
            return;
        }
        bool same = mode == ComparisonMode::Is;
        uint32_t test = same ? operation::IsNull : operation::IsNotNull;
        if (!isNullConstant(leftValue.expression.get())) {
            out = AnalyzedExpression(std::make_unique<UnaryExpression>(test, leftValue.expression.release()));
        } else if (isNullConstant(rightValue.expression.get())) {
            out = AnalyzedExpression(makeBoolConstant(same));
        } else {
            out = AnalyzedExpression(std::make_unique<UnaryExpression>(test, rightValue.expression.release()));
        }
        return;
    }
    out = AnalyzedExpression(std::make_unique<ComparisonExpression>(leftValue.expression.release(), rightValue.expression.release(), static_cast<ComparisonMode>(comparisonCode), used));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::flattenOperatorChain(std::vector<AnalyzedExpression>& out, uint32_t variant, uint32_t code, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input, bool nullAsFalse, std::vector<const ParseNode*>* nodes)
// An explicit stack: the right node below the left, expanded chain nodes
// pushing their right child first
{
    std::vector<const ParseNode*> pending{&right, &left};
    while (!pending.empty()) {
        const ParseNode* node = pending.back();
        pending.pop_back();
        // && is AND or array overlap by its operands' types
        if (code == andOperatorCode && isGeneralOperator(*node, andOperatorCode)) {
            collectAndOperands(out, *node, scope, input, nullAsFalse);
            continue;
        }
        bool chained = false;
        if (node->kind() == ParseNodeKind::BinaryExpression && node->child(0) && node->child(1)) {
            if (node->variant() == generalOperatorVariant)
                chained = node->child(2) && operatorCode(*node->child(2)) == code;
            else
                chained = node->variant() == variant;
        }
        if (chained) {
            pending.push_back(node->child(1));
            pending.push_back(node->child(0));
            continue;
        }
        AnalyzedExpression operand;
        analyzeExpression(operand, *node, scope, input, nullAsFalse);
        out.push_back(std::move(operand));
        if (nodes) nodes->push_back(node);
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeConnective(AnalyzedExpression& out, uint32_t operation, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input, const char* message, bool nullAsFalse)
// AND chains over variant 0 and &&, OR over variant 23 only; every operand made boolean
{
    std::vector<AnalyzedExpression> operands;
    bool isAnd = operation == operation::And;
    flattenOperatorChain(operands, isAnd ? 0 : 23, isAnd ? andOperatorCode : 27, left, right, scope, input, nullAsFalse);
    makeConnective(out, operation, operands, message);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::makeConnective(AnalyzedExpression& out, uint32_t operation, std::vector<AnalyzedExpression>& operands, const char* message)
// One n-ary operation over the operands in order, without collation
{
    std::vector<ExpressionPtr> arguments;
    for (auto& operand : operands) {
        coerceKeepNullability(operand.expression, typeword::make(SqlTypeId::Bool), message);
        arguments.push_back(std::move(operand.expression));
    }
    out = AnalyzedExpression(std::make_unique<NaryExpression>(operation, std::move(arguments)));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::collectAndOperands(std::vector<AnalyzedExpression>& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse)
// && associates to the left: the right operands down the left spine, then
// the leftmost operand combined with each right operand in turn. Once one
// && was AND, the left of every later one is that conjunction, a boolean
{
    std::vector<const ParseNode*> rights;
    const ParseNode* leftmost = &node;
    while (isGeneralOperator(*leftmost, andOperatorCode)) {
        rights.push_back(leftmost->child(1));
        leftmost = leftmost->child(0);
    }
    AnalyzedExpression current;
    analyzeExpression(current, *leftmost, scope, input, nullAsFalse);
    bool conjunction = false;
    for (auto right = rights.rbegin(); right != rights.rend(); ++right) {
        AnalyzedExpression next;
        analyzeExpression(next, **right, scope, input, nullAsFalse);
        if (!conjunction && isArrayOverlap(*current.expression, *next.expression)) {
            // The operands of an overlap are those of an array comparison
            makeComparable(current.expression, next.expression, nullptr);
            AnalyzedExpression overlap;
            makeBinaryOperation(overlap, operation::And, current, next, sourceMessage(operatorExpressionsSource, "'&&' requires boolean or array arguments"));
            current = std::move(overlap);
            continue;
        }
        out.push_back(std::move(current));
        current = std::move(next);
        conjunction = true;
    }
    out.push_back(std::move(current));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeAndOperator(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, const char* message, bool nullAsFalse)
// A chain that is one overlap stands alone
{
    std::vector<AnalyzedExpression> operands;
    collectAndOperands(operands, node, scope, input, nullAsFalse);
    if (operands.size() == 1) {
        out = std::move(operands[0]);
        return;
    }
    makeConnective(out, operation::And, operands, message);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeIsOf(AnalyzedExpression& out, const ParseNode& left, const ParseNode& typeList, Scope& scope, OperatorPtr& input, bool negated)
// The operand's nullable type against each listed type, modifiers included
{
    AnalyzedExpression operand;
    analyzeExpression(operand, left, scope, input, false);
    TypeWord type = typeword::withNullable(operand.expression->getType(), true);
    bool matched = false;
    for (const ParseNode* cell = parseListBegin(&typeList); cell && !matched; parseListNext(cell))
        matched = resolveTypeName(*parseListValue(cell), -1) == type;
    out = AnalyzedExpression(makeBoolConstant(matched != negated));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeBinary(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input, bool nullAsFalse)
// The variant's row, or for general operators the row of the operator code
{
    if (node.childCount() < 2 || !node.child(0) || !node.child(1)) invalidAstNode();
    const ParseNode& left = *node.child(0);
    const ParseNode& right = *node.child(1);
    uint32_t variant = node.variant();
    if (variant >= std::size(binaryVariants)) invalidAstNode();
    const BinaryRow* row = &binaryVariants[variant];
    if (variant == generalOperatorVariant) {
        if (node.childCount() < 3 || !node.child(2)) invalidAstNode();
        uint32_t code = operatorCode(*node.child(2));
        if (code < std::size(binaryOperatorCodes)) row = &binaryOperatorCodes[code];
        if (code >= std::size(binaryOperatorCodes) || row->form == BinaryForm::Refused)
            throw RuntimeException(sqlstate::UndefinedObject, formatText(sourceMessage(operatorExpressionsSource, "unsupported binary operator \"{0}\""), operatorText(*node.child(2))));
    }
    switch (row->form) {
        case BinaryForm::Refused: invalidAstNode();
        case BinaryForm::Operation: analyzeBinaryOperation(out, row->code, left, right, scope, input, row->message); return;
        case BinaryForm::Comparison: analyzeComparison(out, row->code, left, right, scope, input); return;
        case BinaryForm::Connective: analyzeConnective(out, row->code, left, right, scope, input, row->message, nullAsFalse); return;
        case BinaryForm::AndOperator: analyzeAndOperator(out, node, scope, input, row->message, nullAsFalse); return;
        case BinaryForm::Pattern:
            // The keyword forms carry an optional escape; operator tokens have none
            if (row->code == operation::Regex || row->code == operation::RegexCaseInsensitive)
                analyzeRegexMatch(out, row->code, left, right, scope, input, row->flag);
            else
                analyzeLike(out, row->code, left, right, variant == generalOperatorVariant ? nullptr : node.child(2), scope, input, row->flag);
            return;
        case BinaryForm::NullIf: analyzeNullIf(out, node, scope, input); return;
        case BinaryForm::IsOf: analyzeIsOf(out, left, right, scope, input, row->flag); return;
        case BinaryForm::Overlaps: analyzeOverlaps(out, node, scope, input); return;
        case BinaryForm::Named: {
            const ParseNode* const operands[2] = {row->flag ? &right : &left, row->flag ? &left : &right};
            analyzeNamedBinaryCall(out, row->code, operands, scope, input, row->message);
            return;
        }
        case BinaryForm::Concatenation: analyzeConcatenation(out, node, scope, input); return;
    }
    invalidAstNode();
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeBinaryOperation(AnalyzedExpression& out, uint32_t operation, const ParseNode& left, const ParseNode& right, Scope& scope, OperatorPtr& input, const char* message)
// Left, then right, then the operation chosen by their types
{
    AnalyzedExpression leftValue, rightValue;
    analyzeExpression(leftValue, left, scope, input, false);
    analyzeExpression(rightValue, right, scope, input, false);
    makeBinaryOperation(out, operation, leftValue, rightValue, sourceMessage(operatorExpressionsSource, message));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeNamedBinaryCall(AnalyzedExpression& out, uint32_t operation, const ParseNode* const (&operands)[2], Scope& scope, OperatorPtr& input, std::string_view name)
// Both operands in the given order, then the operation call
{
    std::vector<AnalyzedExpression> arguments(2);
    analyzeExpression(arguments[0], *operands[0], scope, input, false);
    analyzeExpression(arguments[1], *operands[1], scope, input, false);
    makeOperationCall(out, operation, arguments, name);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeRowValues(std::vector<AnalyzedExpression>& out, const ParseNode& row, Scope& scope, OperatorPtr& input)
// The list child's elements, then the second child when present
{
    for (const ParseNode* cell = parseListBegin(row.child(0)); cell; parseListNext(cell)) {
        AnalyzedExpression value;
        analyzeExpression(value, *parseListValue(cell), scope, input, false);
        out.push_back(std::move(value));
    }
    if (row.childCount() > 1 && row.child(1)) {
        AnalyzedExpression value;
        analyzeExpression(value, *row.child(1), scope, input, false);
        out.push_back(std::move(value));
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeConcatenation(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// The flattened operands decide between bytea, text and array
// concatenation; each is converted to bytea, the element type or its array
{
    const char* message = sourceMessage(operatorExpressionsSource, "'||' requires text or array arguments");
    ConcatenationOperands flattened;
    flattenOperatorChain(flattened.values, generalOperatorVariant, concatenationCode, *node.child(0), *node.child(1), scope, input, false, &flattened.nodes);
    std::vector<AnalyzedExpression>& operands = flattened.values;
    if (size_t bytes = flattened.leadingBytes()) {
        // One bytea concatenation of the leading operands, without collation;
        // a text operand after them takes its result as text
        std::vector<ExpressionPtr> pieces;
        for (size_t index = 0; index < bytes; ++index) {
            coerceKeepNullability(operands[index].expression, typeword::make(SqlTypeId::ByteArray, 0, 0, true), message);
            pieces.push_back(std::move(operands[index].expression));
        }
        AnalyzedExpression joined(std::make_unique<NaryExpression>(operation::Concat, std::move(pieces)));
        if (bytes == operands.size()) {
            out = std::move(joined);
            return;
        }
        operands.erase(operands.begin() + 1, operands.begin() + static_cast<std::ptrdiff_t>(bytes));
        operands[0] = std::move(joined);
    }
    TypeWord element = typeword::make(SqlTypeId::Text, 0, 0, true);
    bool acceptable = false, elementOfArray = false;
    for (auto& operand : operands) {
        TypeWord type = operand.expression->getType();
        if (typeword::isArray(type)) {
            acceptable = elementOfArray = true;
            element = typeword::elementOf(type);
        } else if (isScalarOf(type, SqlTypeId::Char1) || isScalarOf(type, SqlTypeId::Char) || isScalarOf(type, SqlTypeId::Text) || isScalarOf(type, SqlTypeId::ByteArray)) {
            acceptable = true;
        }
    }
    if (!acceptable) throw RuntimeException(sqlstate::InvalidParameterValue, message);
    if (isUntyped(element)) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(operatorExpressionsSource, "cannot infer array type for '||'"));
    // A NULL or a string literal in an array's text form joined with an array
    // is read as an array: the chain nests from the left, so the first operand
    // is joined with the second and any other with all before it. Other
    // literals stay elements.
    std::vector<bool> readsAsArray(operands.size(), false);
    bool arrayBefore = false;
    for (size_t index = 0; index < operands.size(); ++index) {
        bool partnerArray = index ? arrayBefore : operands.size() > 1 && typeword::isArray(operands[1].expression->getType());
        // (with an array no bytes were joined, so the nodes still match the operands)
        const Expression& operand = *operands[index].expression;
        readsAsArray[index] = partnerArray && (isUntyped(operand.getType()) || isStringLiteral(*flattened.nodes[index])) && isArrayLiteral(operand);
        arrayBefore |= typeword::isArray(operands[index].expression->getType());
    }
    // Two or more operands before the first array join as text first, as
    // they would on their own, and that text is then the element
    size_t textPrefix = 0;
    while (textPrefix < operands.size() && !readsAsArray[textPrefix] && !typeword::isArray(operands[textPrefix].expression->getType())) ++textPrefix;
    if (textPrefix == operands.size() || textPrefix < 2) textPrefix = 0;
    if (textPrefix) {
        bool text = false;
        for (size_t index = 0; index < textPrefix; ++index) {
            TypeWord type = operands[index].expression->getType();
            text |= isScalarOf(type, SqlTypeId::Char1) || isScalarOf(type, SqlTypeId::Char) || isScalarOf(type, SqlTypeId::Text);
        }
        if (!text) throw RuntimeException(sqlstate::InvalidParameterValue, message);
    }
    CollationInfo collation;
    std::vector<ExpressionPtr> arguments;
    bool arrays = false;
    for (size_t index = 0; index < operands.size(); ++index) {
        auto& operand = operands[index];
        bool asArray = readsAsArray[index] || typeword::isArray(operand.expression->getType());
        arrays |= asArray;
        collation.merge(operand.collation);
        if (index < textPrefix) {
            coerceKeepNullability(operand.expression, typeword::make(SqlTypeId::Text, 0, 0, true), message);
            arguments.push_back(std::move(operand.expression));
            continue;
        }
        // An element that the array's type cannot hold is refused, never rounded
        if (elementOfArray && conversionDropsDigits(operand.expression->getType(), element)) throw RuntimeException(sqlstate::DatatypeMismatch, message);
        coerceKeepNullability(operand.expression, asArray ? typeword::arrayOf(element) : element, message);
        arguments.push_back(std::move(operand.expression));
    }
    if (!arrays) {
        out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::Concat, std::move(arguments)), collation);
        return;
    }
    // Array concatenation takes two operands: the chain nests from the left,
    // after the operands before the first array are concatenated as texts
    size_t leading = 0;
    while (!typeword::isArray(arguments[leading]->getType())) ++leading;
    std::unique_ptr<Expression> chain;
    size_t next = 1;
    if (leading > 1) {
        std::vector<ExpressionPtr> prefix;
        for (next = 0; next < leading; ++next) prefix.push_back(std::move(arguments[next]));
        ExpressionPtr joined(nullptr, std::make_unique<NaryExpression>(operation::Concat, std::move(prefix)));
        coerceKeepNullability(joined, element, message);
        chain = joined.release();
    } else {
        chain = arguments[0].release();
    }
    for (; next < arguments.size(); ++next) {
        std::vector<ExpressionPtr> pair;
        pair.emplace_back(nullptr, std::move(chain));
        pair.push_back(std::move(arguments[next]));
        chain = std::make_unique<NaryExpression>(operation::Concat, std::move(pair));
    }
    out = AnalyzedExpression(std::move(chain), collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeOverlaps(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// Two values a side generalized to one date or time type; interval lengths stay
{
    std::vector<AnalyzedExpression> values;
    analyzeRowValues(values, *node.child(0), scope, input);
    size_t leftCount = values.size();
    analyzeRowValues(values, *node.child(1), scope, input);
    if (leftCount != 2 || values.size() != 4) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(operatorExpressionsSource, "OVERLAPS requires two values on each side"));
    const char* message = sourceMessage(operatorExpressionsSource, "OVERLAPS requires date types");
    TypeGeneralizer generalizer(*this, message);
    auto converted = [&](size_t index) { return index % 2 == 0 || !isScalarOf(values[index].expression->getType(), SqlTypeId::Interval); };
    for (size_t index = 0; index < 4; ++index)
        if (converted(index)) generalizer.add(values[index].expression->getType(), values[index].collation);
    for (size_t index = 0; index < 4; ++index)
        if (converted(index)) generalizer.coerce(values[index].expression, values[index].collation);
    TypeWord start = values[0].expression->getType();
    if (!isScalarOf(start, SqlTypeId::Date) && !isScalarOf(start, SqlTypeId::Time) && !isScalarOf(start, SqlTypeId::Timestamp) && !isScalarOf(start, SqlTypeId::TimestampTZ))
        throw RuntimeException(sqlstate::UndefinedObject, message);
    std::vector<ExpressionPtr> arguments;
    for (auto& value : values) arguments.push_back(std::move(value.expression));
    out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::Overlaps, std::move(arguments)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
