#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/scans/Sample.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// FROM items: dispatch by kind, aliases with column lists, TABLESAMPLE
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisFromItemsSource = "cts/semana/SemanticAnalysisFromItems";
/// The TableRef codes
enum FromItemCode : uint32_t { functionItem = 0, joinItem = 1, lateralFunctionItem = 2, lateralSubqueryItem = 3, lateralXmlItem = 4, relationItem = 5, subqueryItem = 6, xmlItem = 7 };
//---------------------------------------------------------------------------
/// Raises a sampling error with 42601
[[noreturn]] void samplingError(const char* message)
// Through the source's messages
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisFromItemsSource, message));
}
//---------------------------------------------------------------------------
/// The tables of a scope as one table under an alias: hidden columns are
/// dropped under a column-alias list, which renames the first visible ones;
/// the visible columns beyond the list keep their names, and a list longer
/// than the visible columns raises 42P10. The alias's t.* leaves out the
/// side copies of columns a join merged, since the alias has the merged column.
TableBinding aliasedTable(const ParseNode& alias, Scope& local)
// The columns of every table in order
{
    TableBinding result{SemanticAnalysis::identifierText(*alias.child(0)), {}};
    const ParseNode* names = alias.childCount() > 1 ? alias.child(1) : nullptr;
    const ParseNode* cell = parseListBegin(names);
    uint64_t visible = 0;
    for (auto& table : local.tables)
        for (auto& column : table.columns) {
            if (!names) {
                result.columns.push_back(column);
                result.columns.back().mergedCopy = false;
                continue;
            }
            if (column.hidden) continue;
            ++visible;
            result.columns.push_back(column);
            if (!cell) continue;
            result.columns.back().name = SemanticAnalysis::identifierText(*parseListValue(cell));
            parseListNext(cell);
        }
    if (cell) {
        uint64_t count = visible;
        for (; cell; parseListNext(cell)) ++count;
        throw RuntimeException(sqlstate::InvalidColumnReference, formatText(sourceMessage(semanticAnalysisFromItemsSource, "table \"{0}\" has {1} columns available but {2} columns specified"), result.name, visible, count));
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeFromItem(const ParseNode& item, Scope& target)
// The item into a local scope below target, then its tables into target
{
    checkRecursionDepth();
    if (item.kind() != ParseNodeKind::TableRef || !item.child(0)) invalidAstNode();
    Scope local(&target);
    OperatorPtr plan;
    switch (item.variant()) {
        case functionItem:
        case lateralFunctionItem: plan = analyzeTableFunction(*item.child(0), local, item.variant() == lateralFunctionItem); break;
        case joinItem: plan = analyzeJoin(*item.child(0), local); break;
        case lateralSubqueryItem:
        case subqueryItem: plan = analyzeQueryExpression(*item.child(0), local); break;
        case relationItem: plan = analyzeRelation(*item.child(0), local); break;
        case lateralXmlItem:
        case xmlItem: notImplemented("XML support not implemented yet");
        default: invalidAstNode();
    }

    const ParseNode* alias = item.childCount() > 1 ? item.child(1) : nullptr;
    if (alias && alias->kind() == ParseNodeKind::FuncAlias) {
        if (alias->childCount() > 1 && alias->child(1)) notImplemented("table function aliases with column definitions not implemented yet");
        alias = alias->child(0);
    }
    if (!alias) {
        target.addTables(std::move(local.tables));
    } else {
        if (alias->kind() != ParseNodeKind::Alias || !alias->child(0)) invalidAstNode();
        // The name a function gives its one unnamed result column is its own
        std::string functionName = local.tables.size() == 1 ? local.tables.front().name : std::string();
        std::vector<TableBinding> aliased;
        aliased.push_back(aliasedTable(*alias, local));
        // A function of one unnamed result column without a column list names
        // that column by the alias; a column the function named keeps its name
        bool function = item.variant() == functionItem || item.variant() == lateralFunctionItem;
        if (function && (alias->childCount() < 2 || !alias->child(1))) {
            ColumnBinding* only = nullptr;
            unsigned visible = 0;
            for (auto& column : aliased.back().columns)
                if (!column.hidden) {
                    only = &column;
                    ++visible;
                }
            if (visible == 1 && only->name == functionName) only->name = aliased.back().name;
        }
        target.addTables(std::move(aliased));
    }
    if (item.childCount() > 2 && item.child(2)) plan = analyzeTableSample(*item.child(2), std::move(plan));
    return plan;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeTableSample(const ParseNode& sample, OperatorPtr input)
// The first argument as a constant with no column visible, then the method name
{
    const ParseNode* first = parseListBegin(sample.childCount() > 1 ? sample.child(1) : nullptr);
    if (!first || !sample.child(0)) invalidAstNode();
    Scope noColumns(nullptr);
    OperatorPtr noInput;
    AnalyzedExpression argument;
    analyzeExpression(argument, *parseListValue(first), noColumns, noInput, false);
    // An operation over constants, such as 2 + 3, is folded to its value
    if (argument.expression->getKind() != ExpressionKind::Const && argument.expression->isConstant())
        if (auto folded = argument.expression->tryEvaluateConstant(false, false)) argument.expression = ExpressionPtr(nullptr, std::make_unique<ConstExpression>(std::move(*folded)));
    Expression* value = argument.expression.get();
    if (value->getKind() != ExpressionKind::Const || value->getType() != typeword::make(SqlTypeId::Integer)) samplingError("First sampling argument has to be a constant int");
    const Value& limit = static_cast<ConstExpression*>(value)->getValue();
    if (limit.isNull) samplingError("First sampling argument has to be a constant int");
    if (limit.getInt32() < 0) samplingError("First sampling argument has to be at least 0");

    ObjectName method = objectNameFromColumnRef(*sample.child(0));
    if (!method.schema.empty()) samplingError("No indirect names allowed for sampling method");
    if (method.name != "reservoir") notImplemented(formatText(sourceMessage(semanticAnalysisFromItemsSource, "Sampling method {0} not implemented yet"), method.name));
    return OperatorPtr(new Sample(std::move(input), static_cast<uint64_t>(limit.getInt32())));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
