#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/ChainedHashIndex.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/WrittenExpression.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// ORDER BY, DISTINCT ON, plain DISTINCT under ORDER BY or LIMIT, LIMIT and
// OFFSET as one Sort over a query's plan
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisOrderBySource = "cts/semana/SemanticAnalysisOrderBy";
/// The NullOrder variant of NULLS FIRST
constexpr uint32_t orderByNullsFirst = 0;
//---------------------------------------------------------------------------
/// Raises 42P10 with a message
[[noreturn]] void orderByNotInSelectList(std::string&& message)
// 42P10
{
    throw RuntimeException(sqlstate::InvalidColumnReference, std::move(message));
}
//---------------------------------------------------------------------------
/// The select-list items with a value expression, found by their written
/// form (sameWrittenExpression), each with the number of its first output column
class SelectListIndex {
    /// One indexed item
    struct Item {
        /// The value expression
        const ParseNode* value;
        /// Its output column (0-based)
        uint32_t column;
    };
    /// The items in list order
    std::vector<Item> items;
    /// Positions in items by the hash of their written form
    ChainedHashIndex<uint32_t> index;
    /// The hashes of written forms, of the items and of what was looked up
    mutable WrittenExpressionHashes hashes;

    public:
    /// Indexes the select list of a block; a star counts once per visible column it expands to
    SelectListIndex(const ParseNode* selectList, Scope& block)
    // Counts the output columns item by item, indexing the value expressions
    {
        hashes.columns = [&block](const ParseNode& columnRef) -> const void* { return SemanticAnalysis::blockColumnOf(columnRef, block); };
        uint32_t column = 0;
        // As many as the select list's expansion of the star yields
        auto visibleColumns = [](const TableBinding& table, bool qualified) {
            uint32_t count = 0;
            for (auto& binding : table.columns) count += binding.expandedByStar(qualified);
            return count;
        };
        for (const ParseNode* cell = parseListBegin(selectList); cell; parseListNext(cell)) {
            const ParseNode& target = *parseListValue(cell);
            const ParseNode* value = target.childCount() > 2 ? target.child(2) : nullptr;
            if (!value) {
                for (auto& table : block.tables) column += visibleColumns(table, false);
            } else if (SemanticAnalysis::isQualifiedStar(*value)) {
                auto table = block.tableIndex.find(SemanticAnalysis::identifierText(*value->child(0)));
                if (table != block.tableIndex.end()) column += visibleColumns(block.tables[table->second], true);
            } else {
                // The first of equal items is found first
                index.insert(hashes.of(*value), static_cast<uint32_t>(items.size()));
                items.push_back({value, column++});
            }
        }
    }
    /// The output column of the first item written as node, or -1
    int64_t find(const ParseNode& node) const
    // Compares the items filed under the node's hash
    {
        int64_t found = -1;
        for (auto entry = index.find(hashes.of(node)); entry; entry.next()) {
            const Item& item = items[entry.value()];
            if (sameWrittenExpression(*item.value, node, &hashes.columns) && (found < 0 || item.column < found)) found = item.column;
        }
        return found;
    }
    /// Are the two written the same, column references by the columns they name?
    bool same(const ParseNode& a, const ParseNode& b) const { return sameWrittenExpression(a, b, &hashes.columns); }
};
//---------------------------------------------------------------------------
/// The output column an ORDER BY name stands for, or null when no output
/// column has the name; two of the name with different values are ambiguous
const ColumnBinding* orderByOutputName(const std::vector<const ColumnBinding*>& columns, const std::string& name)
// Columns sharing one IU and collation are one value
{
    const ColumnBinding* found = nullptr;
    for (const ColumnBinding* column : columns) {
        if (column->name != name) continue;
        if (found && (found->iu != column->iu || found->collation.spec != column->collation.spec)) throw RuntimeException(sqlstate::AmbiguousColumn, formatText(sourceMessage(semanticAnalysisOrderBySource, "column reference \"{0}\" is ambiguous"), name));
        if (!found) found = column;
    }
    return found;
}
//---------------------------------------------------------------------------
/// A sort key reading an output column
SortSpec orderByOutputKey(const ColumnBinding& column, bool descending, bool nullsFirst)
// A new reference to the column's IU with its collation
{
    SortSpec key;
    key.value = ExpressionPtr(nullptr, std::make_unique<IURefExpression>(column.iu));
    key.collation = column.collation.resolve();
    key.descending = descending;
    key.nullsFirst = nullsFirst;
    return key;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeOrderByLimit(OperatorPtr plan, Scope& block, Scope& output, const ParseNode* selectList, const ParseNode* orderBy, const ParseNode* limit, const ParseNode* distinct)
// ORDER BY items in order, then DISTINCT ON or plain DISTINCT, window
// functions, LIMIT (0 empties the query), OFFSET and the Sort
{
    // The output columns as the statement reports them: the visible ones in order
    std::vector<const ColumnBinding*> columns;
    for (auto& table : output.tables)
        for (auto& column : table.columns)
            if (!column.hidden) columns.push_back(&column);
    SelectListIndex selectItems(selectList, block);
    std::vector<SortSpec> order;

    // A key analysed over the plan in the query's scope
    auto analyzedKey = [&](const ParseNode& node, bool descending, bool nullsFirst) {
        AnalyzedExpression value;
        analyzeExpression(value, node, block, plan, false);
        SortSpec key;
        key.collation = value.collation.resolve();
        key.value = ExpressionPtr(nullptr, value.expression.release());
        key.descending = descending;
        key.nullsFirst = nullsFirst;
        return key;
    };
    // A key by output position, output name or select-list expression, else
    // analysed; clause names the keys in the position message
    auto resolvedKey = [&](const ParseNode& expression, bool descending, bool nullsFirst, const char* clause) {
        uint64_t position;
        if (expression.integerLiteralValue(position)) {
            if (!position || position > columns.size()) orderByNotInSelectList(formatText(sourceMessage(semanticAnalysisOrderBySource, "{0} position {1} is not in select list"), clause, position));
            return orderByOutputKey(*columns[position - 1], descending, nullsFirst);
        }
        if (expression.kind() == ParseNodeKind::ColumnRef && expression.child(0) && (expression.childCount() < 2 || !expression.child(1)))
            if (const ColumnBinding* column = orderByOutputName(columns, identifierText(*expression.child(0)))) return orderByOutputKey(*column, descending, nullsFirst);
        int64_t item = selectItems.find(expression);
        if (item >= 0 && static_cast<uint64_t>(item) < columns.size()) return orderByOutputKey(*columns[item], descending, nullsFirst);
        // DISTINCT ON orders by any expression: only its leading keys group
        if (distinct && !distinct->isList()) orderByNotInSelectList(sourceMessage(semanticAnalysisOrderBySource, "for SELECT DISTINCT, ORDER BY expressions must appear in select list"));
        return analyzedKey(expression, descending, nullsFirst);
    };
    for (const ParseNode* cell = parseListBegin(orderBy); cell; parseListNext(cell)) {
        const ParseNode& sortBy = *parseListValue(cell);
        if (sortBy.kind() != ParseNodeKind::SortBy || !sortBy.child(0)) invalidAstNode();
        if (sortBy.child(1)) notImplemented("ORDER BY ... USING not implemented yet");
        bool descending = sortBy.child(2);
        const ParseNode* nullOrder = sortBy.child(3);
        // The Sort reverses NULL placement with the order, so NULLS FIRST of a descending key is clear
        bool nullsFirst = nullOrder && ((nullOrder->variant() == orderByNullsFirst) != descending);
        order.push_back(resolvedKey(*sortBy.child(0), descending, nullsFirst, "ORDER BY"));
    }

    uint32_t distinctCount = 0;
    if (distinct && distinct->isList()) {
        // DISTINCT ON: a prefix of ORDER BY as written, then keys of its own
        const ParseNode* orderCell = parseListBegin(orderBy);
        for (const ParseNode* cell = parseListBegin(distinct); cell; parseListNext(cell), ++distinctCount) {
            const ParseNode& expression = *parseListValue(cell);
            if (orderCell) {
                if (!selectItems.same(*parseListValue(orderCell)->child(0), expression)) orderByNotInSelectList(sourceMessage(semanticAnalysisOrderBySource, "SELECT DISTINCT ON expressions must match initial ORDER BY expressions"));
                parseListNext(orderCell);
            } else {
                // Keys past ORDER BY resolve as ORDER BY items do, so a position names an output column
                order.push_back(resolvedKey(expression, false, false, "DISTINCT ON"));
            }
        }
    } else if (distinct) {
        // Plain DISTINCT: every output column not ordered by already joins the
        // keys; a key under another collation does not judge the column's bytes
        std::vector<std::pair<const IU*, Collation>> ordered;
        for (auto& key : order)
            if (key.value->getKind() == ExpressionKind::IURef) ordered.emplace_back(static_cast<IURefExpression*>(key.value.get())->getIU(), key.collation);
        for (const ColumnBinding* column : columns) {
            SortSpec key = orderByOutputKey(*column, false, false);
            bool seen = false;
            for (auto& [iu, collation] : ordered) seen |= iu == column->iu && collation == key.collation;
            if (seen) continue;
            ordered.emplace_back(column->iu, key.collation);
            order.push_back(std::move(key));
        }
        distinctCount = static_cast<uint32_t>(order.size());
    }
    placeWindowFunctions(block.grouping, plan);

    // LIMIT count, offset is a Limit of its own in the count's place
    if (limit && limit->childCount() > 1 && !limit->child(1) && limit->child(0) && limit->child(0)->kind() == ParseNodeKind::Limit) limit = limit->child(0);
    uint64_t limitValue = 0, offsetValue = 0;
    if (const ParseNode* value = limit ? limit->child(0) : nullptr) {
        if (!value->integerLiteralValue(limitValue)) throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(semanticAnalysisOrderBySource, "argument of LIMIT must be type bigint"));
        if (!limitValue) {
            // The query is never run: its grouping goes with the plan, after
            // the new columns took the types of the IUs the plan still owns
            OperatorPtr empty = emptyInlineTableForScope(output, explaining);
            order.clear();
            if (block.grouping) {
                block.grouping->groupBy = nullptr;
                block.grouping->groupParent = nullptr;
                block.grouping->groupInput.reset();
            }
            plan.reset();
            return empty;
        }
    }
    if (const ParseNode* value = (limit && limit->childCount() > 1) ? limit->child(1) : nullptr)
        if (!value->integerLiteralValue(offsetValue)) throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(semanticAnalysisOrderBySource, "argument of OFFSET must be type bigint"));
    return OperatorPtr(new Sort(std::move(plan), std::move(order), limitValue, offsetValue, distinctCount, false));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
