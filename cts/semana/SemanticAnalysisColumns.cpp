/*
 * Resolves column references, with an optional table qualifier and array subscripts or slices,
 * into expressions. analyzeColumnRef gathers the names and analyses the bounds, then looks for a
 * script variable or a column, and wraps the result in one array operation if there were bounds.
 * blockColumnOf asks a narrower question, whether a reference names a column of one given block,
 * and answers null where analyzeColumnRef would raise an error.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/semana/OuterVariableResolver.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Column references with their subscripts and slices
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisColumnsSource = "cts/semana/SemanticAnalysisColumns";
/// The IndirectionElement variants
enum IndirectionVariant : uint32_t { subscriptElement = 0, fieldElement = 1, starElement = 2, sliceElement = 3 };
//---------------------------------------------------------------------------
/// Raises 42601 with a message
[[noreturn]] void columnSyntaxError(std::string&& message) {
    throw RuntimeException(sqlstate::SyntaxError, std::move(message));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const IU* SemanticAnalysis::blockColumnOf(const ParseNode& columnRef, Scope& block)
// Only names, at most a qualifier and a column; resolution errors give null
{
    if (!columnRef.child(0)) return nullptr;
    std::vector<std::string> names{identifierText(*columnRef.child(0))};
    for (const ParseNode* cell = parseListBegin(columnRef.child(1)); cell; parseListNext(cell)) {
        const ParseNode& element = *parseListValue(cell);
        // A subscript, slice or star ends the attempt, as does a third name: a.b is accepted,
        // a.b.c gives null.
        if (element.variant() != fieldElement || !element.child(0) || names.size() == 2) return nullptr;
        names.push_back(identifierText(*element.child(0)));
    }
    // Taken after the loop because push_back may move the strings and leave an earlier pointer
    // dangling.
    const std::string* table = names.size() == 2 ? &names[0] : nullptr;
    // A lone name the block has no column of may be a script variable
    if (!table && !(block.columnIndex && block.columnIndex->count(names[0]))) return nullptr;
    try {
        Scope* foundIn = nullptr;
        ColumnBinding* column = Scope::resolveColumn(&block, names.back(), &foundIn, table);
        // The search may succeed in a scope other than the block; such a column does not belong to
        // the block and gives null as well.
        return foundIn == &block ? column->iu : nullptr;
    } catch (const RuntimeException&) {
        return nullptr;
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeColumnRef(AnalyzedExpression& out, const ParseNode& columnRef, Scope& scope, OperatorPtr& input)
// Collects names and subscripts, resolves the name, then applies the subscripts
{
    if (!columnRef.child(0)) invalidAstNode();
    std::vector<std::string> names{identifierText(*columnRef.child(0))};
    std::vector<ExpressionPtr> subscripts;
    bool hasSubscript = false, hasSlice = false;
    // A first pass over the elements, because a subscript is stored differently when a slice
    // occurs anywhere in the reference, even after it.
    for (const ParseNode* cell = parseListBegin(columnRef.child(1)); cell; parseListNext(cell)) {
        uint32_t variant = parseListValue(cell)->variant();
        hasSubscript |= variant == subscriptElement;
        hasSlice |= variant == sliceElement;
    }
    // A subscript or bound: analysed (or the default when absent) and coerced to integer
    auto addBound = [&](const ParseNode* node, int32_t absent, const char* message) {
        AnalyzedExpression bound;
        if (node)
            analyzeExpression(bound, *node, scope, input, false);
        else
            bound = AnalyzedExpression(makeIntegerConstant(absent));
        // Keeps the bound's own nullability, so a nullable subscript remains nullable as an
        // integer.
        coerceKeepNullability(bound.expression, typeword::make(SqlTypeId::Integer), message);
        subscripts.push_back(std::move(bound.expression));
    };
    // The ends of the integer range stand for omitted slice bounds: [:3] becomes lowest and 3,
    // [2:] becomes 2 and highest.
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
    for (const ParseNode* cell = parseListBegin(columnRef.child(1)); cell; parseListNext(cell)) {
        const ParseNode& element = *parseListValue(cell);
        switch (element.variant()) {
            case fieldElement:
                if (!element.child(0)) invalidAstNode();
                names.push_back(identifierText(*element.child(0)));
                break;
            case starElement: columnSyntaxError(sourceMessage(semanticAnalysisColumnsSource, "improper user of \"*\""));
            case sliceElement:
                addBound(element.child(0), lowest, "array slice needs integer arguments");
                addBound(element.child(1), highest, "array slice needs integer arguments");
                break;
            case subscriptElement:
                if (!element.child(0)) invalidAstNode();
                // Beside a slice, a plain subscript also takes two entries, so the operation can
                // read its bounds in pairs. For a[5][1:3] the list is lowest, 5, 1, 3.
                if (hasSlice) subscripts.emplace_back(nullptr, makeIntegerConstant(lowest));
                // The default of 0 is not used here, since a subscript without an expression was
                // refused above.
                addBound(element.child(0), 0, "array access needs integer arguments");
                break;
            default: invalidAstNode();
        }
    }
    // At most a table and a column are accepted. The check follows the loop so that the message
    // can show the full dotted name.
    if (names.size() > 2) {
        std::string joined = names[0];
        for (size_t i = 1; i < names.size(); ++i) joined += "." + names[i];
        columnSyntaxError(formatText(sourceMessage(semanticAnalysisColumnsSource, "improper qualified name (too many dotted names): {0}"), joined));
    }

    AnalyzedExpression value;
    // Script variables, unless the current scope itself has a column of the name
    if (names.size() == 1 && outer && !(scope.columnIndex && scope.columnIndex->count(names[0]))) {
        if (auto variable = outer->resolve(names[0].size(), names[0].data())) value = AnalyzedExpression(std::move(variable));
    }
    // Reached for a qualified name, without a resolver, when the scope has a column of that name,
    // or when the resolver returned nothing. A lone name is thus looked up in the current scope's
    // own columns, then among the script variables, then by the full scope search.
    if (!value.expression) {
        Scope* foundIn = nullptr;
        const std::string* table = names.size() == 2 ? &names[0] : nullptr;
        ColumnBinding* column = Scope::resolveColumn(&scope, names.back(), &foundIn, table);
        // A grouped block's columns read their keys; an aggregate's arguments read the input rows
        IU* iu = foundIn ? checkGroupedColumn(column->iu, *foundIn, table, names.back()) : column->iu;
        value = AnalyzedExpression(std::make_unique<IURefExpression>(iu), column->collation);
    }
    // A plain reference ends here with its collation, whatever its type; the array check below
    // concerns references with bounds.
    if (!hasSubscript && !hasSlice) {
        out = std::move(value);
        return;
    }
    // The value counts as an array if its type word is marked as one or its type id is Array
    // itself.
    TypeWord type = value.expression->getType();
    if (!typeword::isArray(type) && typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Array)) throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(semanticAnalysisColumnsSource, "not an array"));
    // The array comes first, then the bounds in the order written: a[5] gives a, 5 and a[2:3]
    // gives a, 2, 3. All dimensions go into a single operation rather than nested ones.
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(std::move(value.expression));
    for (auto& subscript : subscripts) arguments.push_back(std::move(subscript));
    // One slice makes the whole operation a slice. The collation is still valid here because only
    // the expression was moved out of value, and the result keeps the collation of the array.
    out = AnalyzedExpression(std::make_unique<NaryExpression>(hasSlice ? operation::ArraySlice : operation::ArrayAccess, std::move(arguments)), value.collation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
