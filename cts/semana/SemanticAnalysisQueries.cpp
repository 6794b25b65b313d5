#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/WithScope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Query expressions, SELECT blocks and their WHERE, HAVING, WINDOW and
// DISTINCT clauses
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisQueriesSource = "cts/semana/SemanticAnalysisQueries";
//---------------------------------------------------------------------------
/// Child i of a node, or null when the node has fewer children
const ParseNode* queryChild(const ParseNode& node, uint32_t i)
// Guards the child count
{
    return i < node.childCount() ? node.child(i) : nullptr;
}
//---------------------------------------------------------------------------
/// Moves the input of the placeholder Select at the top of the plan up and
/// drops the placeholder; a placeholder below the top stays
void removeTopPlaceholder(OperatorPtr& plan, Operator* placeholder)
// The placeholder's input replaces it in the plan slot
{
    if (plan.get() != placeholder) return;
    OperatorPtr input(placeholder->getInputSlot(0)->release());
    plan = std::move(input);
}
//---------------------------------------------------------------------------
/// Plain DISTINCT: a regular GroupBy keyed by every output column; the
/// output bindings are pointed at the keys
OperatorPtr distinctOverOutput(OperatorPtr plan, Scope& output)
// Columns with equal IU and collation share one key
{
    auto* groupBy = new GroupBy(std::move(plan), GroupingMode::Regular);
    OperatorPtr result(groupBy);
    for (auto& table : output.tables)
        for (auto& column : table.columns) {
            Collation collation = column.collation.resolve();
            column.iu = groupBy->findOrAddKey(std::make_unique<IURefExpression>(column.iu), collation, nullptr, nullptr);
        }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeQueryExpression(const ParseNode& node, Scope& output)
// Dispatches by the node kind after the recursion check
{
    checkRecursionDepth();
    switch (node.kind()) {
        case ParseNodeKind::Select: return analyzeSelect(node, output, nullptr);
        case ParseNodeKind::SelectOptions: return analyzeSelectOptions(node, output);
        case ParseNodeKind::SelectTable:
            if (!node.child(0)) invalidAstNode();
            return analyzeRelation(*node.child(0), output);
        case ParseNodeKind::SetOperation: return analyzeSetOperation(node, output);
        case ParseNodeKind::ValuesList:
        case ParseNodeKind::List: return OperatorPtr(analyzeValues(node, output).release());
        default: invalidAstNode();
    }
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeSelectOptions(const ParseNode& node, Scope& output)
// Locking first, then WITH, then the query with its ORDER BY and LIMIT
{
    if (queryChild(node, 3)) notImplemented("locking specifier not implemented yet");
    WithScope with(*this);
    if (const ParseNode* clause = queryChild(node, 0)) analyzeWith(*clause, with, &output);
    const ParseNode* query = queryChild(node, 1);
    if (!query) invalidAstNode();
    if (query->kind() == ParseNodeKind::Select) return analyzeSelect(*query, output, &node);
    OperatorPtr plan = analyzeQueryExpression(*query, output);
    if (queryChild(node, 2) || queryChild(node, 4)) plan = analyzeOrderByLimit(std::move(plan), output, output, nullptr, queryChild(node, 2), queryChild(node, 4), nullptr);
    return plan;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeSelect(const ParseNode& node, Scope& output, const ParseNode* options)
// The clauses in a fixed order, each stacking its operators over the plan
{
    if (queryChild(node, 2)) notImplemented("SELECT INTO not implemented yet");
    const ParseNode* groupList = queryChild(node, 5);
    Scope block(&output, output.nullable && !groupList);

    // FROM: the items joined left-deep, or one empty row
    OperatorPtr plan;
    const ParseNode* fromList = queryChild(node, 3);
    if (!fromList) plan = OperatorPtr(new InlineTable({}, 1, {}));
    for (const ParseNode* cell = parseListBegin(fromList); cell; parseListNext(cell)) {
        OperatorPtr item = analyzeFromItem(*parseListValue(cell), block);
        if (!plan)
            plan = std::move(item);
        else
            plan = OperatorPtr(new Join(std::move(plan), std::move(item), ExpressionPtr(nullptr, makeBoolConstant(true)), JoinType::Inner, false));
    }
    if (const ParseNode* where = queryChild(node, 4)) {
        block.clause = "WHERE";
        plan = analyzeCondition(*where, block, plan, false);
        block.clause = nullptr;
    }

    // The grouping context: the GroupBy of GROUP BY, or the placeholder
    // below which the GroupBy of aggregates goes
    GroupingContext context;
    if (groupList) {
        block.nullable = output.nullable;
        analyzeGroupByClause(*groupList, queryChild(node, 1), block, context, plan);
    } else {
        auto* placeholder = new Select(std::move(plan), makeBoolConstant(true));
        plan = OperatorPtr(placeholder);
        context.groupParent = placeholder;
    }
    block.grouping = &context;

    for (const ParseNode* cell = parseListBegin(queryChild(node, 7)); cell; parseListNext(cell)) {
        const ParseNode& definition = *parseListValue(cell);
        if (!definition.child(0)) invalidAstNode();
        std::string name = identifierText(*definition.child(0));
        if (context.namedWindows.count(name)) throw RuntimeException(sqlstate::WindowingError, formatText(sourceMessage(semanticAnalysisQueriesSource, "window \"{0}\" is already defined"), name));
        // The window it builds on must come before it, which keeps the chains finite
        if (const ParseNode* specification = definition.child(1); specification && specification->child(0)) {
            std::string base = identifierText(*specification->child(0));
            if (!context.namedWindows.count(base)) throw RuntimeException(sqlstate::WindowingError, formatText(sourceMessage(semanticAnalysisQueriesSource, "window \"{0}\" does not exist"), base));
        }
        context.namedWindows.emplace(std::move(name), definition.child(1));
    }
    if (const ParseNode* having = queryChild(node, 6)) {
        // HAVING groups the block: without GROUP BY into one group, also for an empty input
        if (!context.groupBy) context.createStaticGroupBy();
        plan = analyzeCondition(*having, block, plan, true);
    }
    plan = analyzeSelectList(queryChild(node, 1), block, std::move(plan), output);

    const ParseNode* distinct = queryChild(node, 0);
    bool orderOrLimit = options && (queryChild(*options, 2) || queryChild(*options, 4));
    if ((distinct && distinct->isList()) || orderOrLimit) plan = analyzeOrderByLimit(std::move(plan), block, output, queryChild(node, 1), options ? queryChild(*options, 2) : nullptr, options ? queryChild(*options, 4) : nullptr, distinct);

    if (context.groupBy) context.groupBy->getInputSlot(0)->assign(context.groupBy, context.groupInput.release());
    // LIMIT 0 dropped the placeholder with the plan
    if (context.groupParent) removeTopPlaceholder(plan, context.groupParent);
    if (distinct && !distinct->isList() && !orderOrLimit) plan = distinctOverOutput(std::move(plan), output);
    block.grouping = nullptr;
    return plan;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeCondition(const ParseNode& condition, Scope& block, OperatorPtr& input, bool having)
// Analysed as a predicate, made boolean; a WHERE folding to false or NULL empties the input
{
    AnalyzedExpression value;
    {
        // A table function would repeat the rows the condition filters
        SetReturningRefusal refusal(*this, input, having ? sourceMessage(semanticAnalysisQueriesSource, "set-returning functions are not allowed in HAVING") : sourceMessage(semanticAnalysisQueriesSource, "set-returning functions are not allowed in WHERE"));
        analyzeExpression(value, condition, block, input, true);
    }
    TypeWord type = value.expression->getType();
    if (typeword::isArray(type) || typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Bool))
        coerceKeepNullability(value.expression, typeword::make(SqlTypeId::Bool), having ? "argument of HAVING must be type boolean" : "argument of WHERE must be type boolean");
    placeWindowFunctions(block.grouping, input);
    if (!having && value.expression->isConstant()) {
        auto folded = value.expression->tryEvaluateConstant(false, false);
        if (folded && (folded->isNull || !folded->getBool())) {
            // The new columns take the types of the IUs the input still owns
            OperatorPtr empty = emptyInlineTableForScope(block, explaining);
            input.reset();
            return empty;
        }
    }
    return OperatorPtr(new Select(std::move(input), std::unique_ptr<Expression>(value.expression.release())));
}
//---------------------------------------------------------------------------
void placeWindowFunctions(GroupingContext* context, OperatorPtr& plan)
// The Window adopts the pending values and partitions; the registry starts afresh
{
    if (!context || context->windowPartitions.empty()) return;
    plan = OperatorPtr(new Window(std::move(plan), std::move(context->windowValues), std::move(context->windowPartitions)));
    context->windowValues.clear();
    context->windowPartitions.clear();
    context->registryIndex = ChainedHashIndex<uint32_t>();
}
//---------------------------------------------------------------------------
OperatorPtr emptyInlineTableForScope(Scope& scope, bool named)
// One new IU per column binding, hidden ones included
{
    std::vector<NamedIU> columns;
    for (auto& table : scope.tables)
        for (auto& column : table.columns) {
            auto iu = std::make_unique<IU>(column.iu->type, named ? column.name : std::string());
            column.iu = iu.get();
            columns.push_back(NamedIU{column.name, std::move(iu)});
        }
    return OperatorPtr(new InlineTable(std::move(columns), 0, {}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
