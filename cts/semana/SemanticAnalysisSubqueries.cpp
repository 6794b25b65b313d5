#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/expressions/AssertSingle.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/sort/Sort.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Subqueries used as expressions: EXISTS, UNIQUE and scalar subqueries are
// joined into the operator tree the expression is evaluated over
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisSubqueriesSource = "cts/semana/SemanticAnalysisSubqueries";
//---------------------------------------------------------------------------
/// The variants of a SubqueryExpression node
enum SubqueryVariant : uint32_t { arraySubquery = 0, existsSubquery = 1, scalarSubquery = 2, uniqueSubquery = 3 };
//---------------------------------------------------------------------------
/// What the plan of a subquery reads from outside itself
struct SubqueryReferences {
    /// Does it read an IU produced outside its own tree?
    bool correlated = false;
    /// Does it read an IU of the tree it is joined to?
    bool readsInput = false;
};
//---------------------------------------------------------------------------
/// The outside reads of every IU reference in the expressions of the plan's operators
SubqueryReferences findSubqueryReferences(Operator* plan, Operator* inputRoot)
// An IU belongs to the tree of its producer's root
{
    SubqueryReferences result;
    Operator* planRoot = plan->findRoot();
    findIUReference(plan, [&](Operator* /*op*/, IU* iu) {
        Operator* producerRoot = iu->producer ? iu->producer->findRoot() : nullptr;
        if (producerRoot == planRoot) return false;
        result.correlated = true;
        result.readsInput |= producerRoot == inputRoot;
        return false;
    });
    return result;
}
//---------------------------------------------------------------------------
/// Is the first operator below the plan's maps and selects a static grouping?
bool endsInStaticGrouping(Operator* plan)
// Down the first inputs
{
    Operator* op = plan;
    while (op->getKind() == OperatorKind::Map || op->getKind() == OperatorKind::Select) op = op->getInput(0);
    return op->getKind() == OperatorKind::GroupBy && static_cast<GroupBy*>(op)->groupingMode == GroupingMode::Static;
}
//---------------------------------------------------------------------------
/// The rows of the plan without a NULL in any of the columns: rows with a
/// NULL are never equal to another row
OperatorPtr withoutNullRows(OperatorPtr plan, const Scope& columns)
// One IS NOT NULL test per nullable column, as a conjunction
{
    std::vector<ExpressionPtr> tests;
    for (auto& table : columns.tables)
        for (auto& column : table.columns)
            if (typeword::isNullable(column.iu->type)) tests.emplace_back(nullptr, std::make_unique<UnaryExpression>(operation::IsNotNull, std::make_unique<IURefExpression>(column.iu)));
    if (tests.empty()) return plan;
    if (tests.size() == 1) return OperatorPtr(new Select(std::move(plan), tests[0].release()));
    return OperatorPtr(new Select(std::move(plan), std::make_unique<NaryExpression>(operation::And, std::move(tests))));
}
//---------------------------------------------------------------------------
/// Does the operator yield a row exactly when its input yields one? A map,
/// a sort that skips no rows (a limit keeps at least one, LIMIT 0 is no
/// sort), DISTINCT ON, and a grouping by keys without aggregates, grouping
/// sets or HAVING (DISTINCT)
bool keepsRowExistence(Operator& op)
// HAVING is a select above the grouping, which ends the caller's descent
{
    switch (op.getKind()) {
        case OperatorKind::Map: return true;
        case OperatorKind::Sort: {
            auto& sort = static_cast<Sort&>(op);
            return !sort.offset && !sort.forceExecution;
        }
        case OperatorKind::GroupBy: {
            auto& groupBy = static_cast<GroupBy&>(op);
            return groupBy.groupingMode == GroupingMode::Regular && groupBy.aggregates.empty() && groupBy.groupingSets.empty() && !groupBy.isStreamBoundary;
        }
        default: return false;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Join* SemanticAnalysis::joinIntoInput(OperatorPtr& input, OperatorPtr right, std::unique_ptr<Expression> condition, JoinType type)
// The tree leaves the slot and comes back as the join's left input. A
// condition may compare a deferred table function's value: those of the
// slot join first then
{
    if (&input == tableFunctionsAfterWindows && !deferredTableFunctions->empty() && condition->getKind() != ExpressionKind::Const) joinDeferredTableFunctions(input);
    Operator* parent = input->getParent();
    OperatorPtr left(input.release());
    auto* join = new Join(std::move(left), std::move(right), ExpressionPtr(nullptr, std::move(condition)), type, false);
    input.link(parent, join);
    return join;
}
//---------------------------------------------------------------------------
void SemanticAnalysis::joinDeferredTableFunctions(OperatorPtr& input)
// In the order of their calls
{
    std::vector<OperatorPtr> functions = std::move(*deferredTableFunctions);
    deferredTableFunctions->clear();
    for (auto& function : functions) joinIntoInput(input, std::move(function), makeBoolConstant(true), JoinType::Inner);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeSubqueryExpression(AnalyzedExpression& out, const ParseNode& node, Scope& scope, OperatorPtr& input)
// The subquery is analysed in a scope below the current one before its form
// is examined; the plan is dropped when it is not joined
{
    requireCurrentOperator(input);
    if (!node.child(0) || node.variant() > uniqueSubquery) invalidAstNode();
    if (node.childCount() > 1 && node.child(1)) notImplemented("indirections not implemented yet");
    // The subquery's own columns are never NULL-extended by the enclosing block
    Scope subquery(&scope, false);
    OperatorPtr plan;
    {
        ExpressionSubqueryLevel level(*this);
        plan = analyzeQueryExpression(*node.child(0), subquery);
    }

    switch (node.variant()) {
        case arraySubquery: notImplemented("ARRAY subqueries not implemented yet");
        case existsSubquery: {
            if (plan->producesSingleTupleGuarded(true)) {
                out = AnalyzedExpression(makeBoolConstant(true));
                return;
            }
            // Computed columns, their order and their duplicates play no part
            // in whether a row exists: the select list is never evaluated
            while (keepsRowExistence(*plan)) {
                OperatorPtr below(plan->getInputSlot(0)->release());
                plan = std::move(below);
            }
            Join* join = joinIntoInput(input, std::move(plan), makeBoolConstant(true), JoinType::LeftMark);
            out = AnalyzedExpression(std::make_unique<IURefExpression>(join->getMarker()));
            return;
        }
        case uniqueSubquery: {
            // A key of the rows makes them unique unless a collated column ties values whose bytes differ
            std::vector<Collation> collations;
            IUSet columns;
            for (auto& table : subquery.tables)
                for (auto& column : table.columns) {
                    collations.push_back(column.collation.resolve());
                    if (!isCollated(&collations.back())) columns.insert(column.iu);
                }
            if (plan->producesSingleTupleGuarded(false) || plan->getFunctionalDependenciesGuarded()->isKey(columns)) {
                out = AnalyzedExpression(makeBoolConstant(true));
                return;
            }
            // A mark join finds the groups of equal rows with more than one member
            auto* groupBy = new GroupBy(withoutNullRows(std::move(plan), subquery), GroupingMode::Regular);
            OperatorPtr grouped(groupBy);
            size_t position = 0;
            for (auto& table : subquery.tables)
                for (auto& column : table.columns) groupBy->findOrAddKey(std::make_unique<IURefExpression>(column.iu), collations[position++], nullptr, nullptr);
            TypeWord bigint = typeword::make(SqlTypeId::BigInt);
            IU* count = groupBy->addAggregate(AggregateFunction::CountStar, nullptr, nullptr, bigint, 0, false, nullptr);
            auto condition = std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(count), std::make_unique<ConstExpression>(Value::makeInt64(bigint, 1)), ComparisonMode::Greater);
            Join* join = joinIntoInput(input, std::move(grouped), std::move(condition), JoinType::LeftMark);
            out = AnalyzedExpression(std::make_unique<IURefExpression>(join->getMarker()));
            out.expression = makeNot(out.expression);
            return;
        }
        default: break;
    }

    // A scalar subquery
    if (subquery.tables.size() != 1 || subquery.tables[0].columns.size() != 1) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisSubqueriesSource, "scalar subqueries must return a single column"));
    joinRowSubquery(std::move(plan), subquery, input);
    const ColumnBinding& column = subquery.tables[0].columns[0];
    out = AnalyzedExpression(std::make_unique<IURefExpression>(column.iu), column.collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::joinRowSubquery(OperatorPtr plan, const Scope& columns, OperatorPtr& input)
// The weakest join that keeps every input row once: inner when the plan
// always yields one row, else outer, checking at run time that it yields at most one
{
    bool exactlyOne = plan->producesSingleTupleGuarded(true);
    if (!exactlyOne)
        for (auto& table : columns.tables)
            for (auto& column : table.columns)
                if (!typeword::isNullable(column.iu->type)) column.iu->forceNullable();

    SubqueryReferences references = findSubqueryReferences(plan.get(), input->findRoot());
    JoinType type;
    if (exactlyOne && (!endsInStaticGrouping(plan.get()) || !references.readsInput)) {
        type = JoinType::Inner;
    } else if (exactlyOne || plan->producesSingleTupleGuarded(false)) {
        type = JoinType::LeftOuter;
    } else if (!references.correlated) {
        // The run-time check that the subquery yields at most one row
        plan = OperatorPtr(new AssertSingle(std::move(plan)));
        type = JoinType::LeftOuter;
    } else {
        type = JoinType::LeftSingle;
    }
    joinIntoInput(input, std::move(plan), makeBoolConstant(true), type);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
