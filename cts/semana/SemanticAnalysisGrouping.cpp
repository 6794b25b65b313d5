#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// GROUP BY: keys and grouping sets of a block's GroupBy, and the mapping of
// later references onto the keys
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisGroupingSource = "cts/semana/SemanticAnalysisGrouping";
/// The GroupingSet variants
enum GroupingSetForm : uint32_t { groupingSetCube = 0, groupingSetEmpty = 1, groupingSetRollup = 2, groupingSetList = 3 };
/// The RowExpression variant of a parenthesised list of expressions
constexpr uint32_t groupingImplicitRow = 1;
/// The most grouping sets a clause may produce
constexpr uint64_t groupingMaxSets = 1024;
/// The most elements of a CUBE (2^10 sets)
constexpr uint64_t groupingMaxCube = 10;
/// The most elements of a ROLLUP and the most keys under grouping sets
constexpr uint64_t groupingMaxKeys = 64;
//---------------------------------------------------------------------------
/// Raises "too many grouping sets"
[[noreturn]] void tooManyGroupingSets()
// 54000
{
    throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(semanticAnalysisGroupingSource, "too many grouping sets"));
}
//---------------------------------------------------------------------------
/// Raises 42P10 with a message naming a position or a name
template <typename T>
[[noreturn]] void groupingNotInSelectList(const char* message, const T& what)
// Formats the value into the message
{
    throw RuntimeException(sqlstate::InvalidColumnReference, formatText(sourceMessage(semanticAnalysisGroupingSource, message), what));
}
//---------------------------------------------------------------------------
/// The number of elements of a parse list
uint64_t groupingListLength(const ParseNode* list)
// Walks the cells
{
    uint64_t count = 0;
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) ++count;
    return count;
}
//---------------------------------------------------------------------------
/// The value expression of the position-th select-list item (1-based), or
/// null when there is no such item or it is a star
const ParseNode* groupingSelectListValue(const ParseNode* selectList, uint64_t position)
// Counts the targets
{
    uint64_t index = 0;
    for (const ParseNode* cell = parseListBegin(selectList); cell; parseListNext(cell))
        if (++index == position) {
            const ParseNode* target = parseListValue(cell);
            return target->childCount() > 2 ? target->child(2) : nullptr;
        }
    return nullptr;
}
//---------------------------------------------------------------------------
/// The value of the first select-list item whose output name is written as name, or null
const ParseNode* groupingSelectListValueNamed(const ParseNode* selectList, const std::string& name)
// Only AS names count
{
    for (const ParseNode* cell = parseListBegin(selectList); cell; parseListNext(cell)) {
        const ParseNode* target = parseListValue(cell);
        if (target->child(0) && target->childCount() > 2 && target->child(2) && SemanticAnalysis::identifierText(*target->child(0)) == name) return target->child(2);
    }
    return nullptr;
}
//---------------------------------------------------------------------------
/// Gives every column of a table that repeats an earlier column's IU (a
/// derived table, CTE or view whose select list names one column twice) a
/// copy of its own, computed by a Map over the plan: grouping sets tell
/// grouping expressions apart by their IUs, and each column is one of its own
void separateRepeatedColumns(Scope& block, OperatorPtr& plan)
// Within one table only: a join's merged column and a side's column are one value
{
    std::vector<ComputedIU> copies;
    for (auto& table : block.tables) {
        std::unordered_set<const IU*> seen;
        for (auto& column : table.columns) {
            if (!column.iu || column.hidden || seen.insert(column.iu).second) continue;
            auto copy = std::make_unique<IU>(column.iu->type, column.iu->name);
            IU* copied = copy.get();
            copies.emplace_back(nullptr, std::move(copy), std::make_unique<IURefExpression>(column.iu));
            column.iu = copied;
        }
    }
    if (!copies.empty()) plan = OperatorPtr(new Map(std::move(plan), std::move(copies)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeGroupByClause(const ParseNode& groupList, const ParseNode* selectList, Scope& block, GroupingContext& context, OperatorPtr& plan)
// The keys are analysed over the input before the GroupBy takes its place
{
    auto* groupBy = new GroupBy(OperatorPtr(), GroupingMode::Regular);
    OperatorPtr grouping(groupBy);
    context.groupBy = groupBy;
    context.selectList = selectList;
    // Keys and the expressions matched against them name columns alike however qualified
    context.writtenHashes.columns = [&block](const ParseNode& columnRef) -> const void* { return blockColumnOf(columnRef, block); };
    bool withSets = false;
    for (const ParseNode* cell = parseListBegin(&groupList); cell; parseListNext(cell)) withSets |= parseListValue(cell)->kind() == ParseNodeKind::GroupingSet;
    if (withSets) separateRepeatedColumns(block, plan);

    std::vector<uint64_t> masks = analyzeGroupBy(&groupList, nullptr, block, context, plan, false);
    if (withSets) {
        if (groupBy->keys.size() > groupingMaxKeys) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(semanticAnalysisGroupingSource, "too many grouping columns in grouping sets"));
        for (size_t position = 0; position < groupBy->keys.size(); ++position) {
            GroupByKey& key = groupBy->keys[position];
            key.grouping = uint64_t(1) << position;
            // The grouping itself yields the NULLs: a plain nullable type, which no
            // optimisation narrows (forced nullability stands for an outer join)
            key.iu->type = typeword::withNullable(key.iu->type, true);
        }
        groupBy->setGroupingSets(std::move(masks));
    }
    context.groupInput = std::move(plan);
    plan = std::move(grouping);
}
//---------------------------------------------------------------------------
std::vector<uint64_t> SemanticAnalysis::analyzeGroupBy(const ParseNode* list, const ParseNode* extra, Scope& block, GroupingContext& context, OperatorPtr& plan, bool concatenate)
// Each element adds to the common mask or appends a list of sets; the
// lists are then combined or joined
{
    checkRecursionDepth();
    uint64_t common = 0;
    std::vector<std::vector<uint64_t>> setLists;
    auto element = [&](const ParseNode* node) {
        if (node->kind() == ParseNodeKind::RowExpression && node->variant() == groupingImplicitRow) {
            uint64_t mask = 0;
            for (uint64_t set : analyzeGroupBy(node->child(0), node->child(1), block, context, plan, false)) mask |= set;
            setLists.push_back({mask});
            return;
        }
        if (node->kind() == ParseNodeKind::GroupingSet) {
            const ParseNode* elements = node->child(0);
            std::vector<uint64_t> sets;
            switch (node->variant()) {
                case groupingSetCube: {
                    if (groupingListLength(elements) > groupingMaxCube) tooManyGroupingSets();
                    std::vector<uint64_t> bits;
                    for (const ParseNode* cell = parseListBegin(elements); cell; parseListNext(cell)) bits.push_back(analyzeGroupingExpression(*parseListValue(cell), block, context, plan));
                    for (uint64_t subset = 0; subset < (uint64_t(1) << bits.size()); ++subset) {
                        uint64_t mask = 0;
                        for (size_t index = 0; index < bits.size(); ++index)
                            if (subset & (uint64_t(1) << index)) mask |= bits[index];
                        sets.push_back(mask);
                    }
                    break;
                }
                case groupingSetEmpty: sets.push_back(0); break;
                case groupingSetRollup: {
                    if (groupingListLength(elements) > groupingMaxKeys) tooManyGroupingSets();
                    uint64_t mask = 0;
                    sets.push_back(0);
                    for (const ParseNode* cell = parseListBegin(elements); cell; parseListNext(cell)) sets.push_back(mask |= analyzeGroupingExpression(*parseListValue(cell), block, context, plan));
                    break;
                }
                case groupingSetList: sets = analyzeGroupBy(elements, nullptr, block, context, plan, true); break;
                default: invalidAstNode();
            }
            setLists.push_back(std::move(sets));
            return;
        }
        uint64_t mask = analyzeGroupingExpression(*node, block, context, plan);
        if (concatenate)
            setLists.push_back({mask});
        else
            common |= mask;
    };
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell)) element(parseListValue(cell));
    if (extra) element(extra);

    if (setLists.empty()) return {common};
    std::vector<uint64_t> result;
    if (concatenate) {
        for (auto& sets : setLists) {
            if (result.size() + sets.size() > groupingMaxSets) tooManyGroupingSets();
            result.insert(result.end(), sets.begin(), sets.end());
        }
        return result;
    }
    uint64_t product = 1;
    for (auto& sets : setLists) {
        product *= sets.size();
        if (product > groupingMaxSets) tooManyGroupingSets();
    }
    // Every combination, the last list varying fastest
    std::vector<size_t> chosen(setLists.size(), 0);
    for (uint64_t combination = 0; combination < product; ++combination) {
        uint64_t mask = common;
        for (size_t list = 0; list < setLists.size(); ++list) mask |= setLists[list][chosen[list]];
        result.push_back(mask);
        for (size_t list = setLists.size(); list-- > 0;) {
            if (++chosen[list] < setLists[list].size()) break;
            chosen[list] = 0;
        }
    }
    // Each listed set yields its groups, a set listed twice twice
    std::sort(result.begin(), result.end());
    return result;
}
//---------------------------------------------------------------------------
uint64_t SemanticAnalysis::analyzeGroupingExpression(const ParseNode& element, Scope& block, GroupingContext& context, OperatorPtr& plan)
// Position or output name first, then the expression index, then a new or
// shared key. Parentheses are dropped, around an element (also one of CUBE
// or ROLLUP) and around the select item it names.
{
    const ParseNode& node = GroupingContext::withoutParentheses(element);
    const ParseNode* expression = &node;
    uint64_t position;
    if (node.integerLiteralValue(position)) {
        expression = groupingSelectListValue(context.selectList, position);
        if (!expression) groupingNotInSelectList("GROUP BY position {0} is not in select list", position);
    } else if (node.kind() == ParseNodeKind::ColumnRef && node.child(0) && (node.childCount() < 2 || !node.child(1))) {
        std::string name = identifierText(*node.child(0));
        if (!block.columnIndex || !block.columnIndex->count(name)) {
            expression = groupingSelectListValueNamed(context.selectList, name);
            if (!expression) groupingNotInSelectList("GROUP BY column {0} is not in select list", name);
        }
    }
    expression = &GroupingContext::withoutParentheses(*expression);
    int64_t known = context.findGroupingExpression(*expression);
    if (known >= 0) return known < static_cast<int64_t>(groupingMaxKeys) ? uint64_t(1) << known : 0;

    AnalyzedExpression value;
    analyzeExpression(value, *expression, block, plan, false);
    Collation collation = value.collation.resolve();
    IU* column = value.expression->getKind() == ExpressionKind::IURef ? static_cast<IURefExpression*>(value.expression.get())->getIU() : nullptr;
    uint32_t key = 0;
    context.groupBy->findOrAddKey(std::unique_ptr<Expression>(value.expression.release()), collation, context.groupValueIndex.get(), &key);
    if (key == context.keyCollations.size()) context.keyCollations.push_back(value.collation);
    context.addGroupingExpression(*expression, key);
    if (column && expression->kind() == ParseNodeKind::ColumnRef) context.columnKeys[column] = key;
    return key < groupingMaxKeys ? uint64_t(1) << key : 0;
}
//---------------------------------------------------------------------------
bool SemanticAnalysis::findGroupedExpression(AnalyzedExpression& out, const ParseNode& node, Scope& scope)
// Looks the node up in the expression index of the scope's grouping
{
    GroupingContext* context = scope.grouping;
    if (!context || context->inAggregate || !context->groupBy || context->groupingExpressions.empty()) return false;
    int64_t key = context->findGroupingExpression(node);
    if (key < 0 || static_cast<uint64_t>(key) >= context->groupBy->keys.size()) return false;
    CollationInfo collation = static_cast<uint64_t>(key) < context->keyCollations.size() ? context->keyCollations[key] : CollationInfo{};
    out = AnalyzedExpression(std::make_unique<IURefExpression>(context->groupBy->keys[key].iu.get()), collation);
    return true;
}
//---------------------------------------------------------------------------
IU* SemanticAnalysis::groupByPrimaryKeyDependent(IU* iu, GroupingContext& context)
// Only without grouping sets, where every group has one row of the table per
// primary key value; the column joins the keys and the optimizer reduces it
{
    if (!context.groupBy->groupingSets.empty()) return nullptr;
    if (!iu->producer || iu->producer->getKind() != OperatorKind::TableScan) return nullptr;
    auto* scan = static_cast<TableScan*>(iu->producer);
    const auto& primaryKey = scan->getTable()->primaryKey;
    const auto& attributes = scan->getAttributes();
    if (primaryKey.empty()) return nullptr;
    for (uint32_t column : primaryKey)
        if (column >= attributes.size() || !context.columnKeys.count(attributes[column].iu.get())) return nullptr;
    uint32_t key = 0;
    context.groupBy->findOrAddKey(std::make_unique<IURefExpression>(iu), Collation{}, context.groupValueIndex.get(), &key);
    if (key == context.keyCollations.size()) context.keyCollations.emplace_back();
    context.columnKeys[iu] = key;
    return context.groupBy->keys[key].iu.get();
}
//---------------------------------------------------------------------------
IU* SemanticAnalysis::checkGroupedColumn(IU* iu, Scope& scope, const std::string* table, const std::string& column)
// Unchecked without grouping and inside aggregates; grouped columns read their key
{
    GroupingContext* context = scope.grouping;
    if (!context || context->inAggregate) return iu;
    if (!context->groupBy) {
        context->ungroupedColumnSeen = true;
        return iu;
    }
    auto key = context->columnKeys.find(iu);
    if (key != context->columnKeys.end()) return context->groupBy->keys[key->second].iu.get();
    if (IU* dependent = groupByPrimaryKeyDependent(iu, *context)) return dependent;
    if (table) throw RuntimeException(sqlstate::GroupingError, formatText(sourceMessage(semanticAnalysisGroupingSource, "column \"{0}.{1}\" must appear in the GROUP BY clause or be used in an aggregate function"), *table, column));
    throw RuntimeException(sqlstate::GroupingError, formatText(sourceMessage(semanticAnalysisGroupingSource, "column \"{0}\" must appear in the GROUP BY clause or be used in an aggregate function"), column));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
