/*
 * Builds expression trees from the parse nodes of functions written with keywords inside their
 * parentheses. analyzeSqlFunction branches on the node's variant and either builds the result
 * itself or passes the node or its argument list to another method. The usual path is to check the
 * node's shape, analyse the operands against the shared scope and input, pick a bytea or a text
 * treatment, coerce, and move the operands into an operation node stored in out. The pick has to
 * precede the coercions, which change the types it looks at, and the move comes last because it
 * empties the local slots.
 */
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <initializer_list>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// The functions with a syntax of their own: SUBSTRING, OVERLAY, POSITION,
// TRIM and EXTRACT, each one operation of the type system.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisSqlFunctionsSource = "cts/semana/SemanticAnalysisSqlFunctions";
//---------------------------------------------------------------------------
[[noreturn]] void sqlFunctionSyntaxError(const char* message)
// Raises 42601 with the message
{
    // Being noreturn, this lets callers dereference a pointer right after the null check that
    // leads here.
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisSqlFunctionsSource, message));
}
//---------------------------------------------------------------------------
bool isScalarByteArray(const ExpressionPtr& expression)
// A ByteArray that is not an array
{
    // A false answer, which bytea arrays get too, leaves the argument to the text treatment unless
    // another operand is bytea; the coercion then decides whether it is accepted.
    TypeWord type = expression->getType();
    return typeword::id(type) == static_cast<uint8_t>(SqlTypeId::ByteArray) && !typeword::isArray(type);
}
//---------------------------------------------------------------------------
ExpressionPtr sqlFunctionsInteger(int32_t value)
// An integer constant in an unparented slot
{
    return ExpressionPtr(nullptr, makeIntegerConstant(value));
}
//---------------------------------------------------------------------------
std::vector<ExpressionPtr> sqlFunctionsOperands(std::initializer_list<ExpressionPtr*> expressions)
// Moves the expressions out in order
{
    std::vector<ExpressionPtr> operands;
    // The list holds pointers because the elements of an initializer_list are const and could not
    // be moved from. The callers' slots must not be used as operands afterwards.
    for (auto* expression : expressions) operands.push_back(std::move(*expression));
    return operands;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeSqlFunction(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// Dispatches on the variant; OVERLAY and POSITION are analysed here
{
    TypeWord text = typeword::make(SqlTypeId::Text), bytes = typeword::make(SqlTypeId::ByteArray), integer = typeword::make(SqlTypeId::Integer);
    switch (node.variant()) {
        case 0:
        case 2:
        case 3: analyzeCoalesceGreatestLeast(out, node, scope, input); return;
        case 1: analyzeExtract(out, node.child(0), scope, input); return;
        case 6: analyzeSubstring(out, node.child(0), scope, input); return;
        case 7:
        case 8:
        // TRIM gets the whole node, not just its argument list, because the variant still has to
        // tell which end is trimmed.
        case 9: analyzeTrim(out, node, scope, input); return;
        // This call has to throw: no break follows, and the next label is the OVERLAY branch.
        case 10: notImplemented("XML support not implemented yet");
        case 4: {
            const ParseNode* list = node.child(0);
            // The fourth child is the FOR length. Its slot must exist but may be null, so it is
            // the one child left out of the null checks and tested again at each use.
            if (!list || list->childCount() < 4 || !list->child(0) || !list->child(1) || !list->child(2)) invalidAstNode();
            AnalyzedExpression string, replacement, start, length;
            analyzeExpression(string, *list->child(0), scope, input, false);
            analyzeExpression(replacement, *list->child(1), scope, input, false);
            analyzeExpression(start, *list->child(2), scope, input, false);
            if (list->child(3)) analyzeExpression(length, *list->child(3), scope, input, false);
            // One bytea operand is enough to make both bytea, so a text replacement in a bytea
            // string is coerced to bytea. Computed once here, since the coercions below would
            // change the answer.
            bool binary = isScalarByteArray(string.expression) || isScalarByteArray(replacement.expression);
            coerceKeepNullability(string.expression, binary ? bytes : text, "OVERLAY requires text or bytea arguments");
            coerceKeepNullability(replacement.expression, binary ? bytes : text, "OVERLAY requires text or bytea arguments");
            coerceKeepNullability(start.expression, integer, "OVERLAY requires integer positions");
            if (list->child(3)) coerceKeepNullability(length.expression, integer, "OVERLAY requires integer positions");
            // Only the two character operands can contribute a collation. In the bytea form the
            // replacement's is not merged in.
            CollationInfo collation = string.collation;
            if (!binary) collation.merge(replacement.collation);
            // Without FOR the operation has three operands: the replacement takes the place of as
            // many characters (bytes) as the one evaluated replacement has
            auto operands = list->child(3) ? sqlFunctionsOperands({&string.expression, &replacement.expression, &start.expression, &length.expression}) : sqlFunctionsOperands({&string.expression, &replacement.expression, &start.expression});
            out = AnalyzedExpression(std::make_unique<NaryExpression>(binary ? operation::ByteaOverlay : operation::Overlay, std::move(operands)), collation);
            return;
        }
        case 5: {
            const ParseNode* list = node.child(0);
            // An absent list is reported to the user as a syntax error, while a list with absent
            // children counts as a malformed tree.
            if (!list) sqlFunctionSyntaxError("missing argument to POSITION");
            if (list->childCount() < 2 || !list->child(0) || !list->child(1)) invalidAstNode();
            AnalyzedExpression needle, haystack;
            // The first child is the text searched for and the second the text searched in; the
            // operation takes them in the same order.
            analyzeExpression(needle, *list->child(0), scope, input, false);
            analyzeExpression(haystack, *list->child(1), scope, input, false);
            // Bytea on either side selects the bytea operation, which is built without any
            // collation.
            if (isScalarByteArray(needle.expression) || isScalarByteArray(haystack.expression)) {
                coerceKeepNullability(needle.expression, bytes, "POSITION requires text or bytea arguments");
                coerceKeepNullability(haystack.expression, bytes, "POSITION requires text or bytea arguments");
                out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::ByteaPosition, sqlFunctionsOperands({&needle.expression, &haystack.expression})));
                return;
            }
            coerceKeepNullability(needle.expression, text, "POSITION requires text arguments");
            coerceKeepNullability(haystack.expression, text, "POSITION requires text arguments");
            CollationInfo collation = needle.collation;
            collation.merge(haystack.collation);
            // The merged collation is resolved into the node itself. The result is built without
            // collation info of its own.
            CollateSpec spec = collation.resolve();
            out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::Position, sqlFunctionsOperands({&needle.expression, &haystack.expression}), spec));
            return;
        }
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeSubstring(AnalyzedExpression& out, const ParseNode* list, Scope& scope, OperatorPtr& input)
// The FROM / FOR form or the list form, missing bounds filled in; a single
// list element is the result unchanged
{
    if (!list) sqlFunctionSyntaxError("missing argument to SUBSTRING");
    // The first child is either the string of the FROM / FOR form or the whole argument list of
    // the comma form. Which one it is shows only in the other two children: both are null in the
    // comma form.
    if (list->childCount() < 3 || !list->child(0)) invalidAstNode();
    AnalyzedExpression string, start, length;
    if (list->child(1) || list->child(2)) {
        analyzeExpression(string, *list->child(0), scope, input, false);
        if (list->child(1)) analyzeExpression(start, *list->child(1), scope, input, false);
        if (list->child(2)) analyzeExpression(length, *list->child(2), scope, input, false);
    } else {
        // List elements land in the slots by position: SUBSTRING(s, 2, 3) sets string to s, start
        // to 2 and length to 3.
        AnalyzedExpression* slots[3] = {&string, &start, &length};
        uint32_t count = 0;
        for (const ParseNode* cell = parseListBegin(list->child(0)); cell; parseListNext(cell)) {
            // Tested before the slot is written, so a fourth element raises the error instead of
            // indexing past the array.
            if (count == 3) sqlFunctionSyntaxError("too many argument to SUBSTRING");
            const ParseNode* element = parseListValue(cell);
            if (!element) invalidAstNode();
            analyzeExpression(*slots[count++], *element, scope, input, false);
        }
        if (count == 0) invalidAstNode();
        // Returns ahead of every coercion, so the lone argument keeps its own type and collation.
        if (count == 1) {
            out = std::move(string);
            return;
        }
    }
    // A character-string start without a length is a POSIX pattern: the
    // first parenthesised group of the first match, else the whole match
    if (start.expression && !length.expression && !isScalarByteArray(string.expression) && isTextType(start.expression->getType())) {
        // For the string 'foobar' and the pattern 'o(.)b' the match array holds the single group
        // 'o', and access to element 1 returns it. A text start that comes with a length, or with
        // a bytea string, does not get here and faces the integer coercion further down.
        TypeWord text = typeword::make(SqlTypeId::Text);
        coerceKeepNullability(string.expression, text, "SUBSTRING requires text or bytea arguments");
        coerceKeepNullability(start.expression, text, "SUBSTRING requires text or bytea arguments");
        ExpressionPtr match(nullptr, std::make_unique<NaryExpression>(operation::RegexpMatch, sqlFunctionsOperands({&string.expression, &start.expression})));
        ExpressionPtr first = sqlFunctionsInteger(1);
        // The result carries the collation of the string; the pattern's is not merged in.
        out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::ArrayAccess, sqlFunctionsOperands({&match, &first})), string.collation);
        return;
    }
    // Without a length the substring runs to the end, however early it starts
    if (!start.expression) start.expression = sqlFunctionsInteger(1);
    // Start is filled by now in every case: SUBSTRING('hello' FOR 2) runs from 1 and gives 'he'.
    // Only length can still be empty. For a bytea string this collation stays default-constructed.
    CollationInfo collation;
    if (!isScalarByteArray(string.expression)) {
        coerceKeepNullability(string.expression, typeword::make(SqlTypeId::Text), "SUBSTRING requires text or bytea arguments");
        collation = string.collation;
    }
    coerceKeepNullability(start.expression, typeword::make(SqlTypeId::Integer), "SUBSTRING requires integer arguments");
    if (!length.expression) {
        // The operand count alone tells the operation that no length was given. Unlike OVERLAY and
        // POSITION, text and bytea share one operation code here, so the string must keep its
        // bytea type up to this point.
        out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::Substring, sqlFunctionsOperands({&string.expression, &start.expression})), collation);
        return;
    }
    coerceKeepNullability(length.expression, typeword::make(SqlTypeId::Integer), "SUBSTRING requires integer arguments");
    out = AnalyzedExpression(std::make_unique<NaryExpression>(operation::Substring, sqlFunctionsOperands({&string.expression, &start.expression, &length.expression})), collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeTrim(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// The characters (one space by default) and the single source; a bytea
// source or bytea characters take the bytea version, which trims both ends only
{
    const ParseNode* trim = node.child(0);
    if (!trim || trim->childCount() < 2) invalidAstNode();
    // Remembered separately because characters is filled either way, and the bytea branch must
    // still tell a written argument from the default space.
    bool written = trim->child(0);
    ExpressionPtr characters;
    if (written) {
        AnalyzedExpression analyzed;
        analyzeExpression(analyzed, *trim->child(0), scope, input, false);
        // Only the expression is kept; the collation of the characters plays no part in the
        // result.
        characters = std::move(analyzed.expression);
    } else {
        characters = ExpressionPtr(nullptr, makeTextConstant(" ", 1));
    }
    const ParseNode* first = parseListBegin(trim->child(1));
    if (!first) invalidAstNode();
    // parseListNext advances the pointer it is given, so a copy looks ahead while first stays on
    // the source.
    const ParseNode* second = first;
    parseListNext(second);
    if (second) sqlFunctionSyntaxError("TRIM needs a single FROM entry");
    const ParseNode* sourceNode = parseListValue(first);
    if (!sourceNode) invalidAstNode();
    AnalyzedExpression source;
    analyzeExpression(source, *sourceNode, scope, input, false);

    TypeWord bytes = typeword::make(SqlTypeId::ByteArray), text = typeword::make(SqlTypeId::Text);
    bool sourceBinary = isScalarByteArray(source.expression);
    if (sourceBinary || isScalarByteArray(characters)) {
        // Only the side that is not yet bytea is coerced. The check for written characters is
        // needed in this branch alone: in the other one the characters are bytea, so they cannot
        // be the default, which is text.
        if (sourceBinary) {
            if (!written) sqlFunctionSyntaxError("TRIM for bytea needs at least 2 arguments");
            coerceKeepNullability(characters, bytes, "TRIM needs string or bytea arguments");
        } else {
            coerceKeepNullability(source.expression, bytes, "TRIM needs string or bytea arguments");
        }
        // Variants 8 and 9 trim one end. The test follows the coercions, so an argument that
        // cannot be coerced is reported first.
        if (node.variant() == 8 || node.variant() == 9) sqlFunctionSyntaxError("TRIM for bytea supports only BOTH");
        // The old expression is moved into the operand list before the slot receives the new node.
        // Reusing source this way keeps its collation info on the result.
        source.expression = ExpressionPtr(nullptr, std::make_unique<NaryExpression>(operation::TrimBoth, sqlFunctionsOperands({&source.expression, &characters})));
        out = std::move(source);
        return;
    }
    coerceKeepNullability(characters, text, "TRIM needs string or bytea arguments");
    coerceKeepNullability(source.expression, text, "TRIM needs string or bytea arguments");
    // Anything but 8 and 9 trims both ends, which from the dispatcher means variant 7.
    uint32_t operation = node.variant() == 8 ? operation::TrimLeading : node.variant() == 9 ? operation::TrimTrailing : operation::TrimBoth;
    // The source's collation is used twice: resolved into the node here, and still attached to
    // source when that becomes the result.
    CollateSpec spec = source.collation.resolve();
    source.expression = ExpressionPtr(nullptr, std::make_unique<NaryExpression>(operation, sqlFunctionsOperands({&source.expression, &characters}), spec));
    out = std::move(source);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeExtract(AnalyzedExpression& out, const ParseNode* list, Scope& scope, OperatorPtr& input)
// The unit's operation, looked up for the source's type with promotion
{
    if (!list) sqlFunctionSyntaxError("EXTRACT requires an extraction argument");
    if (list->childCount() < 2 || !list->child(0) || !list->child(1)) invalidAstNode();
    const ParseNode& unit = *list->child(0);
    std::string unitText;
    uint32_t operation = 0;
    // Stays true for the units with a variant of their own; only a unit given as an identifier can
    // fail its lookup. The failure is held back until the source is analysed, because the message
    // names the source's type.
    bool known = true;
    switch (unit.variant()) {
        case 0: unitText = "day", operation = operation::ExtractDay; break;
        case 2: unitText = "hour", operation = operation::ExtractHour; break;
        case 3: unitText = "minute", operation = operation::ExtractMinute; break;
        case 4: unitText = "month", operation = operation::ExtractMonth; break;
        case 5: unitText = "second", operation = operation::ExtractSecond; break;
        case 6: unitText = "year", operation = operation::ExtractYear; break;
        case 1:
            if (!unit.child(0)) invalidAstNode();
            unitText = identifierText(*unit.child(0));
            known = lookupExtractUnit(unitText, operation);
            break;
        default: invalidAstNode();
    }
    AnalyzedExpression source;
    analyzeExpression(source, *list->child(1), scope, input, false);
    TypeWord parameter = 0;
    // The order matters: for an unknown unit the search is skipped, since operation holds no
    // usable code then. A known unit that has no function for the source's type ends in the same
    // error.
    if (!known || !findFunctionWithPromotion(operation, source.expression->getType(), parameter))
        throw RuntimeException(sqlstate::InvalidParameterValue, formatText(sourceMessage(semanticAnalysisSqlFunctionsSource, "\"{0}\" units \"{1}\" not recognized"), sqlTypeSpelling(source.expression->getType()), unitText));
    // The operand is released from the slot before the new node is assigned to it, so the old
    // expression gets the new node as its sole owner.
    source.expression = ExpressionPtr(nullptr, std::make_unique<UnaryExpression>(operation, source.expression.release()));
    out = std::move(source);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
