#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <iterator>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Select lists: star expansion, result names and the Map of computed columns
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisSelectListSource = "cts/semana/SemanticAnalysisSelectList";
/// The column names of the SQLFunction variants: COALESCE, EXTRACT, GREATEST,
/// LEAST, OVERLAY, POSITION, SUBSTRING and the TRIM forms
constexpr const char* sqlFunctionColumnNames[] = {"coalesce", "extract", "greatest", "least", "overlay", "position", "substring", "btrim", "ltrim", "rtrim"};
/// The BinaryExpression variant of NULLIF
constexpr uint32_t nullIfVariant = 21;
/// The SubqueryExpression variants that name their column
enum SelectListSubquery : uint32_t { selectListArray = 0, selectListExists = 1, selectListScalar = 2 };
/// The Literal variants of typed constants
enum SelectListLiteral : uint32_t { selectListInterval = 1, selectListTypedConstant = 2, selectListNamedTypeConstant = 6 };
/// The IndirectionElement variants read here
enum SelectListIndirection : uint32_t { selectListField = 1, selectListStar = 2 };
//---------------------------------------------------------------------------
/// Defers the table functions of one select list for its lifetime; the
/// enclosing select list's deferral comes back afterwards
class TableFunctionsAfterWindows {
    /// The analysis
    SemanticAnalysis& analysis;
    /// The enclosing deferral
    const OperatorPtr* previousInput;
    std::vector<OperatorPtr>* previousFunctions;
    GroupingContext* previousWindows;

    public:
    /// Constructor; without input nothing is deferred
    TableFunctionsAfterWindows(SemanticAnalysis& analysis, const OperatorPtr* input, std::vector<OperatorPtr>& functions, GroupingContext* windows) : analysis(analysis), previousInput(analysis.tableFunctionsAfterWindows), previousFunctions(analysis.deferredTableFunctions), previousWindows(analysis.tableFunctionWindows) {
        analysis.tableFunctionsAfterWindows = input;
        analysis.deferredTableFunctions = &functions;
        analysis.tableFunctionWindows = windows;
    }
    /// Destructor
    ~TableFunctionsAfterWindows() {
        analysis.tableFunctionsAfterWindows = previousInput;
        analysis.deferredTableFunctions = previousFunctions;
        analysis.tableFunctionWindows = previousWindows;
    }
    TableFunctionsAfterWindows(const TableFunctionsAfterWindows&) = delete;
    TableFunctionsAfterWindows& operator=(const TableFunctionsAfterWindows&) = delete;
};
//---------------------------------------------------------------------------
/// One result column before its IU is decided
struct SelectListEntry {
    /// The output name
    std::string name;
    /// The value
    AnalyzedExpression value;
};
//---------------------------------------------------------------------------
/// The last name part of a ColumnRef-shaped name: child 0, replaced by each field element of child 1
std::string lastNamePart(const ParseNode& name)
// Field elements replace the name read so far
{
    const ParseNode* last = name.child(0);
    for (const ParseNode* cell = parseListBegin(name.childCount() > 1 ? name.child(1) : nullptr); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        if (element->variant() == selectListField && element->child(0)) last = element->child(0);
    }
    if (!last) SemanticAnalysis::invalidAstNode();
    return SemanticAnalysis::identifierText(*last);
}
//---------------------------------------------------------------------------
/// The column name a cast to the written type gives: the type's own name,
/// not the keyword spelling (int4 for INT, bpchar for CHAR)
std::string castColumnName(const ParseNode& node)
// A TypeName's array bounds do not change the name
{
    const ParseNode* type = &node;
    if (type->kind() == ParseNodeKind::TypeName) type = type->child(0);
    if (!type || type->kind() != ParseNodeKind::Type) SemanticAnalysis::invalidAstNode();
    switch (type->variant()) {
        case 0: return "int8";
        case 1: return type->child(0) ? "varbit" : "bit";
        case 2: return "bool";
        case 3: return type->child(0) ? "varchar" : "bpchar";
        case 4:
            if (!type->child(0)) SemanticAnalysis::invalidAstNode();
            return castColumnName(*type->child(0));
        case 5:
        case 11: return "numeric";
        case 6: return "float8";
        case 7: return (type->child(0) && SemanticAnalysis::integerLiteralValue(*type->child(0)) <= 24) ? "float4" : "float8";
        case 8: {
            const ParseNode* last = type->child(0);
            for (const ParseNode* cell = parseListBegin(type->child(1)); cell; parseListNext(cell)) last = parseListValue(cell);
            if (!last) SemanticAnalysis::invalidAstNode();
            return SemanticAnalysis::identifierText(*last);
        }
        case 9: return "int4";
        case 10: return "interval";
        case 12: return "float4";
        case 13: return "int2";
        case 14: return type->child(1) ? "timetz" : "time";
        case 15: return type->child(1) ? "timestamptz" : "timestamp";
        default: SemanticAnalysis::invalidAstNode();
    }
}
//---------------------------------------------------------------------------
/// A derived column name and how firmly it holds: the name of a cast or a
/// CASE gives way to a firm name of its operand or ELSE value
struct ImplicitColumnName {
    std::string name;
    bool firm;
};
//---------------------------------------------------------------------------
ImplicitColumnName implicitColumnName(const ParseNode* value);
//---------------------------------------------------------------------------
/// The name a scalar subquery gives its column: that of the first column of
/// its query (of the leftmost query of a set operation), firm even when it
/// is "?column?"
ImplicitColumnName subqueryColumnName(const ParseNode* query)
// Through ORDER BY and LIMIT and the left operands of set operations to a plain SELECT
{
    auto childOf = [](const ParseNode* node, uint32_t i) { return i < node->childCount() ? node->child(i) : nullptr; };
    while (query && (query->kind() == ParseNodeKind::SelectOptions || query->kind() == ParseNodeKind::SetOperation)) query = childOf(query, 1);
    if (query && query->kind() == ParseNodeKind::Select) {
        if (const ParseNode* cell = parseListBegin(childOf(query, 1))) {
            const ParseNode& target = *parseListValue(cell);
            const ParseNode* value = childOf(&target, 2);
            if (target.kind() == ParseNodeKind::Target && target.child(0)) return {SemanticAnalysis::identifierText(*target.child(0)), true};
            if (target.kind() == ParseNodeKind::Target && value && !SemanticAnalysis::isQualifiedStar(*value)) return {implicitColumnName(value).name, true};
        }
    }
    return {"?column?", true};
}
//---------------------------------------------------------------------------
/// The name a select-list value gives its column when no AS name is written
ImplicitColumnName implicitColumnName(const ParseNode* value)
// Through indirections and COLLATE to the form that names the column
{
    while (value && (value->kind() == ParseNodeKind::Indirection || value->kind() == ParseNodeKind::Collate)) value = value->child(0);
    if (value && value->kind() == ParseNodeKind::FunctionCallFilter) value = value->child(0);
    if (!value) return {"?column?", false};
    switch (value->kind()) {
        case ParseNodeKind::ColumnRef: return {lastNamePart(*value), true};
        case ParseNodeKind::FunctionCall:
            if (value->child(0)) return {lastNamePart(*value->child(0)), true};
            break;
        // The functions with their own syntax are named after the function they call
        case ParseNodeKind::SQLFunction:
            if (value->variant() < std::size(sqlFunctionColumnNames)) return {sqlFunctionColumnNames[value->variant()], true};
            break;
        case ParseNodeKind::BinaryExpression:
            if (value->variant() == nullIfVariant) return {"nullif", true};
            break;
        case ParseNodeKind::SubqueryExpression:
            if (value->variant() == selectListArray) return {"array", true};
            if (value->variant() == selectListExists) return {"exists", true};
            if (value->variant() == selectListScalar) return subqueryColumnName(value->child(0));
            break;
        case ParseNodeKind::GroupingFunc: return {"grouping", true};
        case ParseNodeKind::ArrayExpression: return {"array", true};
        case ParseNodeKind::RowExpression: return {"row", true};
        case ParseNodeKind::TypeCast: {
            ImplicitColumnName operand = implicitColumnName(value->child(0));
            if (operand.firm) return operand;
            if (!value->child(1)) SemanticAnalysis::invalidAstNode();
            return {castColumnName(*value->child(1)), false};
        }
        case ParseNodeKind::Case: {
            ImplicitColumnName otherwise = implicitColumnName(value->child(2));
            if (otherwise.firm) return otherwise;
            return {"case", false};
        }
        // Typed constants are casts of their string
        case ParseNodeKind::Literal:
            if (value->variant() == selectListInterval) return {"interval", false};
            if (value->variant() == selectListTypedConstant && value->child(0)) return {castColumnName(*value->child(0)), false};
            if (value->variant() == selectListNamedTypeConstant && value->child(0)) return {lastNamePart(*value->child(0)), false};
            break;
        default: break;
    }
    return {"?column?", false};
}
//---------------------------------------------------------------------------
/// The visible columns of a table binding as entries; t.* also its copies
/// of the columns a USING or NATURAL join merged
void expandTable(std::vector<SelectListEntry>& entries, const TableBinding& table, Scope& block, bool qualified)
// Each column passes the grouped-column check, t.* as a qualified reference
{
    for (auto& column : table.columns) {
        if (!column.expandedByStar(qualified)) continue;
        IU* iu = SemanticAnalysis::checkGroupedColumn(column.iu, block, qualified ? &table.name : nullptr, column.name);
        entries.push_back(SelectListEntry{column.name, AnalyzedExpression(std::make_unique<IURefExpression>(iu), column.collation)});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeSelectList(const ParseNode* targets, Scope& block, OperatorPtr input, Scope& output)
// Entries in list order, window functions placed, then one IU per entry
{
    // Table functions used as values repeat the rows the window functions computed
    std::vector<OperatorPtr> afterWindows;
    TableFunctionsAfterWindows deferral(*this, block.grouping ? &input : nullptr, afterWindows, block.grouping);
    std::vector<SelectListEntry> entries;
    for (const ParseNode* cell = parseListBegin(targets); cell; parseListNext(cell)) {
        const ParseNode& target = *parseListValue(cell);
        if (target.kind() != ParseNodeKind::Target) invalidAstNode();
        const ParseNode* value = target.childCount() > 2 ? target.child(2) : nullptr;
        if (!value) {
            for (auto& table : block.tables) expandTable(entries, table, block, false);
        } else if (isQualifiedStar(*value)) {
            std::string name = identifierText(*value->child(0));
            auto table = block.tableIndex.find(name);
            if (table == block.tableIndex.end()) throw RuntimeException(sqlstate::UndefinedTable, formatText(sourceMessage(semanticAnalysisSelectListSource, "missing FROM-clause entry for table \"{0}\""), name));
            expandTable(entries, block.tables[table->second], block, true);
        } else {
            SelectListEntry entry;
            analyzeExpression(entry.value, *value, block, input, false);
            entry.name = target.child(0) ? identifierText(*target.child(0)) : implicitColumnName(value).name;
            entries.push_back(std::move(entry));
        }
    }
    placeWindowFunctions(block.grouping, input);
    if (!afterWindows.empty()) joinDeferredTableFunctions(input);

    std::vector<ComputedIU> computed;
    std::vector<ColumnBinding> columns;
    for (size_t position = 0; position < entries.size(); ++position) {
        auto& entry = entries[position];
        // An INSERT's target columns type the parameters nothing else typed
        typeParameterForTarget(entry.value.expression, targets, position);
        IU* iu = nullptr;
        Expression* expression = entry.value.expression.get();
        if (expression->getKind() == ExpressionKind::IURef) {
            IU* referenced = static_cast<IURefExpression*>(expression)->getIU();
            bool ownPlan = referenced->producer && referenced->producer->findRoot() == input.get();
            if (ownPlan && !(output.nullable && !typeword::isNullable(referenced->type))) iu = referenced;
        }
        if (!iu) {
            TypeWord type = expression->getType();
            auto created = std::make_unique<IU>(type, explaining ? entry.name : std::string());
            if (output.nullable && !typeword::isNullable(type)) created->forceNullable();
            iu = created.get();
            computed.emplace_back(nullptr, std::move(created), std::unique_ptr<Expression>(entry.value.expression.release()));
        }
        columns.push_back(ColumnBinding{std::move(entry.name), iu, entry.value.collation, false});
    }
    if (!computed.empty()) input = OperatorPtr(new Map(std::move(input), std::move(computed)));
    output.reset(std::string(), std::move(columns));
    return input;
}
//---------------------------------------------------------------------------
bool SemanticAnalysis::isQualifiedStar(const ParseNode& value)
// One list element of the star variant
{
    if (value.kind() != ParseNodeKind::ColumnRef || value.childCount() < 2) return false;
    const ParseNode* cell = parseListBegin(value.child(1));
    if (!cell || parseListValue(cell)->variant() != selectListStar) return false;
    parseListNext(cell);
    return !cell;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
