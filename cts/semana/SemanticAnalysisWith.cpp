#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/setops/SetOperation.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/semana/ExpandedView.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/TypeGeneralizer.hpp"
#include "cts/semana/WithScope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// WITH clauses: common table expressions, plain and recursive
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* withClauseSource = "cts/semana/SemanticAnalysisWith";
/// The With node code of WITH RECURSIVE
constexpr uint32_t withRecursiveCode = 1;
/// The SetOperation node code of UNION
constexpr uint32_t withUnionCode = 2;
/// The message of recursive terms whose columns cannot be brought to a common type
constexpr const char* recursiveTypeMessage = "set operations require identical data types on both sides";
//---------------------------------------------------------------------------
/// Renames the leading columns by the column-name list (a List or null);
/// raises 42P10 when it names more columns than there are
void applyCteColumnNames(const std::string& cteName, std::vector<ColumnBinding>& columns, const ParseNode* names)
// Columns beyond the list keep their own names
{
    size_t count = 0;
    for (const ParseNode* cell = parseListBegin(names); cell; parseListNext(cell)) ++count;
    if (count > columns.size())
        throw RuntimeException(sqlstate::InvalidColumnReference, formatText(sourceMessage(withClauseSource, "WITH query \"{0}\" has {1} columns available but {2} columns specified"), cteName, static_cast<uint64_t>(columns.size()), static_cast<uint64_t>(count)));
    size_t i = 0;
    for (const ParseNode* cell = parseListBegin(names); cell; parseListNext(cell), ++i) columns[i].name = SemanticAnalysis::identifierText(*parseListValue(cell));
}
//---------------------------------------------------------------------------
/// Do two collations with derivation agree?
bool sameCteCollation(const CollationInfo& a, const CollationInfo& b)
// The derivation and the significant bytes of the collation
{
    return a.derivation == b.derivation && sameColumnCollation(a.spec, b.spec);
}
//---------------------------------------------------------------------------
/// Raises 42P19 for a recursive query whose recursion is not well formed
[[noreturn]] void invalidRecursion(const char* message, const std::string& name)
// {0} is the query's name
{
    throw RuntimeException(sqlstate::InvalidRecursion, formatText(sourceMessage(withClauseSource, message), name));
}
//---------------------------------------------------------------------------
/// Refuses aggregates and window functions over the working table: over an
/// empty working table an aggregate still yields a row, and the iteration
/// would not end
void checkRecursiveTermOperators(const Operator* scan, const std::string& name)
// The operators above the working table's scan in the recursive term
{
    for (const Operator* above = scan->getParent(); above; above = above->getParent()) {
        if (above->getKind() == OperatorKind::GroupBy && !static_cast<const GroupBy*>(above)->aggregates.empty())
            invalidRecursion("aggregate functions are not allowed in a recursive query's recursive term", name);
        if (above->getKind() == OperatorKind::Window) invalidRecursion("window functions are not allowed in a recursive query's recursive term", name);
    }
}
//---------------------------------------------------------------------------
/// For a recursive UNION under ORDER BY, OFFSET or LIMIT (a SelectOptions
/// node), the refusal of a reference to the query's own name; else null
const char* recursiveUnionOptionRefusal(const ParseNode& query)
// Children: WITH, the query, ORDER BY, locking, LIMIT (the count, then OFFSET)
{
    if (query.kind() != ParseNodeKind::SelectOptions || query.childCount() < 5 || query.child(0)) return nullptr;
    const ParseNode* inner = query.child(1);
    if (!inner || inner->kind() != ParseNodeKind::SetOperation || inner->variant() != withUnionCode) return nullptr;
    if (query.child(2)) return "ORDER BY in a recursive query is not implemented";
    const ParseNode* limit = query.child(4);
    if (limit && limit->childCount() > 1 && limit->child(1)) return "OFFSET in a recursive query is not implemented";
    if (limit && limit->child(0)) return "LIMIT in a recursive query is not implemented";
    return nullptr;
}
//---------------------------------------------------------------------------
/// Erases a WITH name when the analysis of a recursive term ends, also on failure
class CteNameGuard {
    /// The scope holding the name
    WithScope& scope;
    /// The name
    const std::string& name;

    public:
    /// Constructor
    CteNameGuard(WithScope& scope, const std::string& name) : scope(scope), name(name) {}
    /// Destructor; forgets the name
    ~CteNameGuard() { scope.remove(name); }
    CteNameGuard(const CteNameGuard&) = delete;
    CteNameGuard& operator=(const CteNameGuard&) = delete;
};
//---------------------------------------------------------------------------
/// The result of one analysis of a recursive query
struct RecursiveCteAttempt {
    /// The CTE's plan: the Iteration, or the set operation of a query that does not recurse
    OperatorPtr plan;
    /// The CTE's columns
    std::vector<ColumnBinding> columns;
    /// The common types found, one per column, when they differ from the output types; else empty
    std::vector<TypeWord> widenedTypes;
    /// The common collations along with widenedTypes
    std::vector<CollationInfo> widenedCollations;
};
//---------------------------------------------------------------------------
/// One pass over a recursive query (left UNION [ALL] right); outputTypes
/// empty in the first pass, the common types of the first in the second
RecursiveCteAttempt analyzeRecursiveCteTerms(SemanticAnalysis& analysis, WithScope& target, const std::string& name, const ParseNode& cte, Scope* parent, const std::vector<TypeWord>& outputTypes, const std::vector<CollationInfo>& outputCollations)
// The working table is visible only while the right term is analysed
{
    const ParseNode& query = *cte.child(2);
    bool unionAll = query.child(0);
    bool secondPass = !outputTypes.empty();
    RecursiveCteAttempt result;

    Scope leftScope(parent, false);
    OperatorPtr leftPlan;
    {
        target.define(name, TableBinding{name, {}}, CteState::NonRecursiveTerm, nullptr);
        CteNameGuard guard(target, name);
        leftPlan = analysis.analyzeQueryExpression(*query.child(1), leftScope);
    }
    std::vector<ColumnBinding> left = visibleOutputColumns(leftScope);
    std::vector<TypeWord> types = outputTypes;
    std::vector<CollationInfo> collations = outputCollations;
    if (!secondPass)
        for (auto& column : left) {
            types.push_back(column.iu->type);
            collations.push_back(column.collation);
        }

    std::vector<OutputColumn> outputs;
    std::vector<ExpressionPtr> leftValues;
    for (size_t i = 0; i < left.size(); ++i) {
        auto iu = std::make_unique<IU>(types[i], analysis.explaining ? left[i].name : std::string());
        ExpressionPtr value(nullptr, std::make_unique<IURefExpression>(left[i].iu));
        analysis.coerce(value, types[i], nullptr);
        leftValues.push_back(std::move(value));
        result.columns.push_back(ColumnBinding{left[i].name, iu.get(), collations[i], false});
        outputs.emplace_back(nullptr, std::move(iu), collations[i].resolve());
    }
    applyCteColumnNames(name, result.columns, cte.child(1));
    auto* iteration = new Iteration(std::move(outputs), std::move(leftPlan), std::move(leftValues), OperatorPtr(), {}, unionAll);
    result.plan = OperatorPtr(iteration);

    OperatorPtr rightPlan;
    CteState state;
    const Operator* recursiveScan;
    Scope rightScope(parent, false);
    {
        target.define(name, TableBinding{name, result.columns}, CteState::Recursive, [iteration](std::vector<OutputMapping> mappings) { return OperatorPtr(new IterationIncrementScan(iteration, std::move(mappings))); });
        CteNameGuard guard(target, name);
        CteDefinition& definition = *target.find(name);
        definition.subqueryDepth = analysis.expressionSubqueryDepth;
        // The set operations around the WITH clause are not the recursive term's
        const char* enclosingRefusal = std::exchange(analysis.recursionRefusingSetOperation, nullptr);
        try {
            rightPlan = analysis.analyzeQueryExpression(*query.child(2), rightScope);
        } catch (...) {
            analysis.recursionRefusingSetOperation = enclosingRefusal;
            throw;
        }
        analysis.recursionRefusingSetOperation = enclosingRefusal;
        state = definition.state;
        recursiveScan = definition.recursiveScan;
    }
    if (recursiveScan) checkRecursiveTermOperators(recursiveScan, name);
    std::vector<ColumnBinding> right = visibleOutputColumns(rightScope);
    if (right.size() != result.columns.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(withClauseSource, "each union query must have the same number of columns"));

    std::vector<ExpressionPtr> rightValues;
    for (size_t i = 0; i < right.size(); ++i) {
        ExpressionPtr value(nullptr, std::make_unique<IURefExpression>(right[i].iu));
        if (secondPass) {
            analysis.coerceKeepNullability(value, types[i], nullptr);
        } else {
            TypeGeneralizer generalizer(analysis, sourceMessage(withClauseSource, recursiveTypeMessage));
            analysis.addSetOperationColumns(generalizer, result.columns[i], right[i]);
            CollationInfo collation;
            generalizer.coerceKeepNullability(value, collation);
            if (generalizer.getType() != types[i] || !sameCteCollation(collation, collations[i])) {
                // Every column is widened in the second pass, changed or not
                if (result.widenedTypes.empty()) {
                    result.widenedTypes = types;
                    result.widenedCollations = collations;
                }
                result.widenedTypes[i] = generalizer.getType();
                result.widenedCollations[i] = collation;
            }
        }
        rightValues.push_back(std::move(value));
    }
    if (!result.widenedTypes.empty()) return result;

    if (state == CteState::RecursiveReferenced) {
        iteration->setRecursiveStep(std::move(rightPlan), std::move(rightValues));
        return result;
    }
    // Without a reference to itself the query is a plain union of both terms
    std::vector<SetOperation::Argument> arguments(2);
    arguments[0].input = OperatorPtr(iteration->getInputSlot(0)->release());
    arguments[1].input = std::move(rightPlan);
    arguments[1].columns = std::move(rightValues);
    std::vector<OutputColumn> columns;
    for (size_t i = 0; i < left.size(); ++i) {
        ExpressionPtr value(nullptr, std::make_unique<IURefExpression>(left[i].iu));
        analysis.coerce(value, types[i], nullptr);
        arguments[0].columns.push_back(std::move(value));
        auto iu = std::make_unique<IU>(types[i], analysis.explaining ? left[i].name : std::string());
        result.columns[i].iu = iu.get();
        columns.emplace_back(nullptr, std::move(iu), collations[i].resolve());
    }
    result.plan = OperatorPtr(new SetOperation(std::move(arguments), std::move(columns), unionAll ? SetOperation::Operation::UnionAll : SetOperation::Operation::Union));
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeWith(const ParseNode& with, WithScope& target, Scope* parent)
// Each definition is visible to the ones after it, never to those before
{
    withScope = &target;
    bool recursive = with.variant() == withRecursiveCode;
    for (const ParseNode* cell = parseListBegin(with.childCount() ? with.child(0) : nullptr); cell; parseListNext(cell)) {
        const ParseNode& cte = *parseListValue(cell);
        if (cte.kind() != ParseNodeKind::CommonTableExpression || cte.childCount() < 3 || !cte.child(0) || !cte.child(2)) invalidAstNode();
        std::string name = identifierText(*cte.child(0));
        if (target.find(name)) throw RuntimeException(sqlstate::DuplicateAlias, formatText(sourceMessage(withClauseSource, "WITH query name \"{0}\" specified more than once"), name));
        const ParseNode& query = *cte.child(2);
        if (query.kind() == ParseNodeKind::Insert || query.kind() == ParseNodeKind::Update || query.kind() == ParseNodeKind::Delete)
            notImplemented(sourceMessage(withClauseSource, "data-modifying statements in WITH not implemented yet"));

        OperatorPtr plan;
        std::vector<ColumnBinding> columns;
        if (recursive && query.kind() == ParseNodeKind::SetOperation && query.variant() == withUnionCode) {
            if (query.childCount() < 3 || !query.child(1) || !query.child(2)) invalidAstNode();
            // A second pass with the common types when the recursive term widens a column
            size_t referenceCount = nameReferences.size();
            std::vector<uint32_t> cachedViews;
            for (auto& entry : viewCache) cachedViews.push_back(entry.first);
            RecursiveCteAttempt attempt = analyzeRecursiveCteTerms(*this, target, name, cte, parent, {}, {});
            if (!attempt.widenedTypes.empty()) {
                std::vector<TypeWord> types = std::move(attempt.widenedTypes);
                std::vector<CollationInfo> collations = std::move(attempt.widenedCollations);
                attempt.plan.reset();
                // The first pass's plans are gone: views first expanded there are expanded afresh
                nameReferences.resize(referenceCount);
                std::vector<uint32_t> expandedThere;
                for (auto& entry : viewCache)
                    if (std::find(cachedViews.begin(), cachedViews.end(), entry.first) == cachedViews.end()) expandedThere.push_back(entry.first);
                for (uint32_t view : expandedThere) viewCache.erase(view);
                attempt = analyzeRecursiveCteTerms(*this, target, name, cte, parent, types, collations);
            }
            plan = std::move(attempt.plan);
            columns = std::move(attempt.columns);
        } else {
            // The CTE queries see neither the mark of an outer join around the query nor their own name
            Scope cteScope(parent, false);
            if (recursive) {
                target.define(name, TableBinding{name, {}}, CteState::Placeholder, nullptr);
                CteNameGuard guard(target, name);
                target.find(name)->placeholderRefusal = recursiveUnionOptionRefusal(query);
                plan = analyzeQueryExpression(query, cteScope);
            } else {
                plan = analyzeQueryExpression(query, cteScope);
            }
            columns = visibleOutputColumns(cteScope);
            applyCteColumnNames(name, columns, cte.child(1));
        }
        TableBinding binding{name, std::move(columns)};
        target.addMaterialized(std::move(name), std::move(binding), CteState::Defined, OperatorPtr(new Temp(std::move(plan))));
    }
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::referenceCommonTable(CteDefinition& definition, const std::string& name, Scope& target)
// Fresh IUs per reference, each mapped to the definition's column
{
    if (definition.state == CteState::Placeholder) {
        if (definition.placeholderRefusal) notImplemented(definition.placeholderRefusal);
        throw RuntimeException(sqlstate::SyntaxError, sourceMessage(withClauseSource, "recursive ctes must begin with a union operator"));
    }
    // The recursive term reads the working table once, at its own query
    // level and never on the NULL-extended side of an outer join
    if (definition.state == CteState::NonRecursiveTerm) invalidRecursion("recursive reference to query \"{0}\" must not appear within its non-recursive term", name);
    if (definition.state == CteState::Recursive || definition.state == CteState::RecursiveReferenced) {
        if (expressionSubqueryDepth != definition.subqueryDepth) invalidRecursion("recursive reference to query \"{0}\" must not appear within a subquery", name);
        if (target.nullable) invalidRecursion("recursive reference to query \"{0}\" must not appear within an outer join", name);
        if (recursionRefusingSetOperation)
            throw RuntimeException(sqlstate::InvalidRecursion, formatText(sourceMessage(withClauseSource, "recursive reference to query \"{0}\" must not appear within {1}"), name, std::string_view(recursionRefusingSetOperation)));
        if (definition.state == CteState::RecursiveReferenced) invalidRecursion("recursive reference to query \"{0}\" must not appear more than once", name);
        definition.state = CteState::RecursiveReferenced;
    }
    uint32_t table = target.addTable(name);
    std::vector<OutputMapping> mappings;
    for (auto& column : definition.binding.columns) {
        auto iu = std::make_unique<IU>(column.iu->type, explaining ? column.name : std::string());
        target.addColumn(table, column.name, iu.get(), column.collation, column.hidden);
        mappings.emplace_back(column.iu, std::move(iu));
    }
    OperatorPtr scan = definition.referenceBuilder(std::move(mappings));
    if (definition.state == CteState::RecursiveReferenced) definition.recursiveScan = scan.get();
    return scan;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
