#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/sort/SortSpec.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/OuterVariableResolver.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisAggregatesSource = "cts/semana/SemanticAnalysis";
/// The IndirectionElement variant of a field name
constexpr uint32_t columnRefFieldVariant = 1;
//---------------------------------------------------------------------------
/// The block of an aggregate call: the innermost scope, from the call's own
/// outwards, whose columns the call's expressions read
class AggregateLevel {
    /// The analysis
    const SemanticAnalysis& analysis;
    /// The scope the call stands in
    Scope& scope;
    /// The number of scopes between the call and the innermost one read so far
    uint32_t distance = ~0u;
    /// That scope, or null while no column was read
    Scope* level = nullptr;

    /// Notes the scope that a column reference reads
    void readColumn(const ParseNode& columnRef)
    // As the column analysis resolves the name, without raising
    {
        std::vector<std::string> names{SemanticAnalysis::identifierText(*columnRef.child(0))};
        for (const ParseNode* cell = parseListBegin(columnRef.childCount() > 1 ? columnRef.child(1) : nullptr); cell; parseListNext(cell)) {
            const ParseNode* element = parseListValue(cell);
            if (element && element->variant() == columnRefFieldVariant && element->child(0)) names.push_back(SemanticAnalysis::identifierText(*element->child(0)));
        }
        if (names.size() > 2) return;
        if (names.size() == 1 && analysis.outer && !(scope.columnIndex && scope.columnIndex->count(names[0])) && analysis.outer->resolve(names[0].size(), names[0].data())) return;
        Scope* found = Scope::findColumnScope(&scope, names.back(), names.size() == 2 ? &names[0] : nullptr);
        uint32_t steps = 0;
        for (Scope* current = &scope; current && current != found && steps < distance; current = current->parent) ++steps;
        if (found && steps < distance) {
            distance = steps;
            level = found;
        }
    }
    /// Visits the column references below a node; those of nested
    /// subqueries count too, as the enclosing scopes resolve them
    void visit(const ParseNode* node)
    // Lists cell by cell, other nodes by their children
    {
        analysis.checkRecursionDepth();
        for (; node && node->isList(); node = node->listNext()) visit(node->listElement());
        if (!node || node->isToken()) return;
        if (node->kind() == ParseNodeKind::ColumnRef && node->child(0)) readColumn(*node);
        for (uint32_t i = 0; i < node->childCount(); ++i) visit(node->child(i));
    }

    public:
    /// Constructor
    AggregateLevel(const SemanticAnalysis& analysis, Scope& scope) : analysis(analysis), scope(scope) {}
    /// The innermost scope whose columns the nodes read, or null
    Scope* find(std::initializer_list<const ParseNode*> nodes, const std::vector<SemanticAnalysis::FunctionArgument>& arguments)
    // Every argument, then the other parts of the call
    {
        for (auto& argument : arguments)
            if (!argument.isTable) visit(argument.node);
        for (const ParseNode* node : nodes) visit(node);
        return level;
    }
};
//---------------------------------------------------------------------------
/// Marks the blocks between an aggregate and the outer block it belongs to
/// as inside an aggregate for its lifetime: an aggregate of theirs there
/// would be nested, and their grouping does not apply to its arguments
class EnclosedBlocks {
    /// The contexts with their former flags
    std::vector<std::pair<GroupingContext*, bool>> saved;

    public:
    /// Constructor
    EnclosedBlocks(Scope* from, const Scope* to)
    // Every grouping context on the way
    {
        for (Scope* current = from; current && current != to; current = current->parent)
            if (current->grouping && current->grouping != to->grouping) {
                saved.emplace_back(current->grouping, current->grouping->inAggregate);
                current->grouping->inAggregate = true;
            }
    }
    /// Destructor
    ~EnclosedBlocks()
    // The former flags
    {
        for (auto& [context, flag] : saved) context->inAggregate = flag;
    }
    EnclosedBlocks(const EnclosedBlocks&) = delete;
    EnclosedBlocks& operator=(const EnclosedBlocks&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeAggregate(AnalyzedExpression& out, const ParseNode& call, const ParseNode* filterNode, uint32_t builtinCode, std::string_view name, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input)
// Placement, call form, FILTER and arity; then a window operation for a call
// with OVER, an aggregate of the block's GroupBy otherwise
{
    GroupingContext* context = scope.grouping;
    const ParseNode* over = filterNode ? filterNode->child(3) : nullptr;
    const ParseNode* filter = filterNode ? filterNode->child(2) : nullptr;
    OperatorPtr* slot = &input;
    bool* flag;
    std::optional<EnclosedBlocks> enclosed;
    if (over) {
        if (!context) functionCallError(sqlstate::GroupingError, "aggregate functions are not allowed here", name);
        if (context->inAggregate) functionCallError(sqlstate::GroupingError, "aggregate function calls cannot be nested", name);
        if (context->inWindowFunction) functionCallError(sqlstate::GroupingError, "window function calls cannot be nested", name);
        flag = &context->inWindowFunction;
    } else {
        // The aggregate of the innermost block whose columns it reads, or of its own block when it reads none
        Scope* level = AggregateLevel(*this, scope).find({filter, call.childCount() > 3 ? call.child(3) : nullptr}, arguments);
        if (!level) level = &scope;
        context = level->grouping;
        if (!context && level->clause) throw RuntimeException(sqlstate::GroupingError, formatText(sourceMessage(semanticAnalysisAggregatesSource, "aggregate functions are not allowed in {0}"), level->clause));
        // Without a GroupBy or a place to put one (no query block) there is nothing to aggregate over
        if (!context || context->ungroupedColumnSeen || (!context->groupBy && !context->groupParent)) functionCallError(sqlstate::GroupingError, "aggregate functions are not allowed here", name);
        if (context->inAggregate) functionCallError(sqlstate::GroupingError, "aggregate function calls cannot be nested", name);
        if (!context->groupBy) context->createStaticGroupBy();
        flag = &context->inAggregate;
        slot = &context->groupInput;
        if (level != &scope) enclosed.emplace(&scope, level);
    }
    GroupingContext::FlagScope guard(*flag);
    // A table function in the arguments or FILTER would repeat the rows the
    // aggregate reads, for the other aggregates too
    std::optional<SetReturningRefusal> refusal(std::in_place, *this, *slot, over ? sourceMessage(semanticAnalysisAggregatesSource, "window function calls cannot contain set-returning function calls") : sourceMessage(semanticAnalysisAggregatesSource, "aggregate function calls cannot contain set-returning function calls"));

    // Call forms
    auto code = static_cast<AggregateFunction>(builtinCode >> 8);
    bool distinct = call.variant() == 1 && aggregateFunctionTrait(code, AggregateTrait::DuplicateSensitive);
    if (call.variant() == 3) {
        if (code != AggregateFunction::Count) functionCallError(sqlstate::GroupingError, "aggregate function {0}(*) not found", name);
        code = AggregateFunction::CountStar;
    }
    refuseTableArguments(arguments, "aggregate", name);
    // The arguments keep their collations, which min and max compare under
    std::vector<AnalyzedExpression> values;
    values.reserve(arguments.size());
    for (auto& argument : arguments) {
        analyzeArgument(argument, scope, *slot);
        values.push_back(std::move(*argument.value));
    }
    // string_agg takes only text, so an untyped literal (above all a NULL
    // delimiter, meaning no separator) is read as text
    if (code == AggregateFunction::StringAgg)
        for (auto& value : values)
            if (typeword::id(value.expression->getType()) == static_cast<unsigned>(SqlTypeId::Unknown) && !typeword::isArray(value.expression->getType())) coerceKeepNullability(value.expression, typeword::make(SqlTypeId::Text), nullptr);

    // FILTER: count(*) counts the rows where the condition holds, the other
    // aggregates see NULL for their first argument elsewhere
    if (filter) {
        AnalyzedExpression condition;
        analyzeExpression(condition, *filter, scope, *slot, false);
        coerceKeepNullability(condition.expression, typeword::make(SqlTypeId::Bool), sourceMessage(semanticAnalysisAggregatesSource, "argument of FILTER must be type boolean"));
        if (code == AggregateFunction::CountStar) {
            code = AggregateFunction::Count;
            values.clear();
            values.emplace_back(std::make_unique<NullIfExpression>(condition.expression.release(), makeBoolConstant(false)));
        } else if (!values.empty()) {
            // The case takes its type from its branch, which must admit the NULL
            TypeWord type = typeword::withNullable(values[0].expression->getType(), true);
            coerce(values[0].expression, type, nullptr);
            std::vector<ExpressionPair> branches;
            branches.push_back({ExpressionPtr(nullptr, condition.expression.release()), ExpressionPtr(nullptr, values[0].expression.release())});
            values[0].expression = ExpressionPtr(nullptr, std::make_unique<SearchedCaseExpression>(std::move(branches), makeNullConstant(type)));
        }
    }
    refusal.reset();
    // count of an operand that is never NULL counts rows, unless the operand may fail
    if (code == AggregateFunction::Count && !distinct && values.size() == 1 && !typeword::isNullable(values[0].expression->getType()) && !skippingMayHideError(*values[0].expression, true)) {
        code = AggregateFunction::CountStar;
        values.clear();
    }
    uint32_t arity = aggregateFunctionArity(code);
    if (values.size() < arity) functionCallError(sqlstate::GroupingError, "too few arguments in call to aggregate function {0}", name);
    if (values.size() > arity) functionCallError(sqlstate::GroupingError, "too many arguments in call to aggregate function {0}", name);

    bool compares = distinct || aggregateFunctionTrait(code, AggregateTrait::ComparesValues);
    std::vector<TypeWord> types;
    std::vector<Collation> collations;
    // A text result (min, max, string_agg) carries its arguments' collation
    CollationInfo merged;
    for (auto& value : values) {
        types.push_back(value.expression->getType());
        collations.push_back(compares ? value.collation.resolve() : Collation{});
        merged.merge(value.collation);
    }
    // Without GROUP BY, and in the grand total of an empty grouping set, the
    // one group may see no rows; a window function has no grouping to look at
    bool mayseeNoRows = false;
    if (!over) {
        const std::vector<uint64_t>& sets = context->groupBy->groupingSets;
        mayseeNoRows = context->groupBy->groupingMode == GroupingMode::Static || std::find(sets.begin(), sets.end(), 0) != sets.end();
    }
    TypeWord resultType = aggregateResultType(code, types.data(), types.size(), mayseeNoRows);
    if (!typeword::isArray(resultType) && typeword::id(resultType) == static_cast<unsigned>(SqlTypeId::Void)) functionCallError(sqlstate::GroupingError, "unsupported argument types in call to aggregate function {0}", name);
    bool orderSensitive = aggregateFunctionTrait(code, AggregateTrait::OrderSensitive);

    if (over) {
        if (orderSensitive) functionCallError(sqlstate::WindowingError, "aggregate function {0} not supported as window function", name);
        if (distinct) functionCallError(sqlstate::WindowingError, "distinct aggregate function {0} not supported as window function", name);
        std::vector<uint32_t> numbers;
        for (auto& value : values) numbers.push_back(context->addWindowValue(value.expression));
        ExpressionPtr none1, none2, none3;
        // A count over an empty frame is 0, never NULL
        bool counts = code == AggregateFunction::Count || code == AggregateFunction::CountStar;
        IU* iu = registerWindowOperation(*over, false, static_cast<uint32_t>(code), numbers, collations, none1, none2, none3, resultType, scope, &input, !counts);
        out = AnalyzedExpression(std::make_unique<IURefExpression>(iu), isCollatable(resultType) ? merged : CollationInfo{});
        return;
    }

    GroupBy& groupBy = *context->groupBy;
    uint32_t order = 0;
    if (orderSensitive && call.child(3)) {
        std::vector<SortSpec> spec;
        for (const ParseNode* cell = parseListBegin(call.child(3)); cell; parseListNext(cell)) {
            const ParseNode& sortBy = *parseListValue(cell);
            if (sortBy.child(1)) notImplemented("ORDER BY ... USING not implemented yet");
            const ParseNode* nullOrder = sortBy.child(3);
            SortSpec& key = spec.emplace_back();
            key.descending = sortBy.child(2);
            // NULLs first in the ascending comparison, before DESC reverses it
            key.nullsFirst = nullOrder && nullOrder->variant() == (key.descending ? 1u : 0u);
            AnalyzedExpression element;
            analyzeExpression(element, *sortBy.child(0), scope, *slot, false);
            key.collation = element.collation.resolve();
            key.value = ExpressionPtr(nullptr, element.expression.release());
        }
        order = groupBy.findOrAddOrder(std::move(spec), context->groupValueIndex.get());
    }
    std::vector<std::unique_ptr<Expression>> expressions;
    for (auto& value : values) expressions.push_back(value.expression.release());
    IU* iu = groupBy.addAggregate(code, expressions.data(), collations.data(), resultType, order, distinct, context->groupValueIndex.get());
    if (explaining) iu->name = aggregateFunctionName(static_cast<uint32_t>(code));
    out = AnalyzedExpression(std::make_unique<IURefExpression>(iu), isCollatable(resultType) ? merged : CollationInfo{});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
