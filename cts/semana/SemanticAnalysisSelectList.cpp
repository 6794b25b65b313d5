#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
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
/// The IndirectionElement variants read here
enum SelectListIndirection : uint32_t { selectListField = 1, selectListStar = 2 };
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
/// The name a select-list value gives its column when no AS name is written
std::string implicitColumnName(const ParseNode* value)
// Through indirections to a column reference or a function call
{
    while (value && value->kind() == ParseNodeKind::Indirection) value = value->child(0);
    if (value && value->kind() == ParseNodeKind::FunctionCallFilter) value = value->child(0);
    if (!value) return "?column?";
    if (value->kind() == ParseNodeKind::ColumnRef) return lastNamePart(*value);
    if (value->kind() == ParseNodeKind::FunctionCall && value->child(0)) return lastNamePart(*value->child(0));
    // The functions with their own syntax are named after the function they call
    if (value->kind() == ParseNodeKind::SQLFunction && value->variant() < std::size(sqlFunctionColumnNames)) return sqlFunctionColumnNames[value->variant()];
    if (value->kind() == ParseNodeKind::BinaryExpression && value->variant() == nullIfVariant) return "nullif";
    return "?column?";
}
//---------------------------------------------------------------------------
/// The visible columns of a table binding as entries; t.* also its copies
/// of the columns a USING or NATURAL join merged
void expandTable(std::vector<SelectListEntry>& entries, const TableBinding& table, Scope& block, bool qualified)
// Each column passes the grouped-column check, t.* as a qualified reference
{
    for (auto& column : table.columns) {
        if (column.hidden && !(qualified && column.mergedCopy)) continue;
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
            entry.name = target.child(0) ? identifierText(*target.child(0)) : implicitColumnName(value);
            entries.push_back(std::move(entry));
        }
    }
    placeWindowFunctions(block.grouping, input);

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
