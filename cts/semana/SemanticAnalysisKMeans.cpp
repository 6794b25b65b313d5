/*
 * Builds the operator for a kmeans call in FROM, whose first argument is a table and whose second
 * is the constant number of clusters. The form of the call is checked first. The ORDER BY
 * expressions are then analyzed against the table argument's own scope and become computed double
 * columns of the operator. At the end the cluster id joins that scope's single table, which moves
 * into the caller's scope, so the steps after the checks depend on their order.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/ComputedIU.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/scans/KMeans.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisKMeansSource = "cts/semana/SemanticAnalysisKMeans";
//---------------------------------------------------------------------------
/// Raises a syntax error of the kmeans call
[[noreturn]] void kmeansCallError(const char* message)
// With 42601
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisKMeansSource, message));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeKMeans(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope, bool lateral)
// The call's form, the table and k, then one double dimension per ORDER BY
// item over the table; the table's binding gains cluster_id
{
    if (lateral) notImplemented("LATERAL kmeans is not implemented yet");
    const ParseNode& call = *funcTable.child(0);
    if (call.variant() != 2) kmeansCallError("unexpected argument in call to kmeans");
    if (arguments.size() != 2) tableFunctionArgumentCountError("expected 2 arguments in call to kmeans, got {0}", arguments.size());
    FunctionArgument& table = arguments[0];
    if (!table.isTable) kmeansCallError("expected table as first argument in call to kmeans");
    // Exactly one table is required because cluster_id is added to table 0 of this scope further
    // down.
    if (!table.tableScope || table.tableScope->tables.size() != 1) kmeansCallError("unexpected subquery in call to kmeans");
    if (arguments[1].isTable) kmeansCallError("expected constant integer as second argument in call to kmeans");
    int32_t clusters = constantInteger(*arguments[1].node, "expected constant integer as second argument in call to kmeans");
    // Checked while the value is still signed: the later cast to uint32_t would turn -1 into
    // 4294967295.
    if (clusters < 1) kmeansCallError("number of clusters too small in call to kmeans");
    if (!call.child(3)) kmeansCallError("missing ORDER BY clause in call to kmeans");

    Scope& tableScope = *table.tableScope;
    TypeWord dimensionType = typeword::make(SqlTypeId::Double);
    std::vector<ComputedIU> dimensions;
    for (const ParseNode* cell = parseListBegin(call.child(3)); cell; parseListNext(cell)) {
        const ParseNode* item = parseListValue(cell);
        if (item->kind() != ParseNodeKind::SortBy || !item->child(0)) invalidAstNode();
        // The ORDER BY list only names the coordinates of a point, so an item that carries a sort
        // option is refused rather than ignored.
        if (item->child(1) || item->child(2) || item->child(3)) kmeansCallError("unexpected ASC, DESC, ALL, or NULL order in ORDER BY clause in call to kmeans");
        // Subqueries of a dimension join into the clustered rows
        AnalyzedExpression value;
        // Analysis works on table.table in place, so the plan may be moved into the operator only
        // after the last dimension.
        analyzeExpression(value, *item->child(0), tableScope, table.table, false);
        coerce(value.expression, dimensionType, "unable to cast dimension attributes to double in call to kmeans");
        dimensions.emplace_back(nullptr, std::make_unique<IU>(dimensionType, explaining ? "dim" : ""), value.expression.release());
    }

    auto* kmeans = new KMeans(std::move(table.table), std::move(dimensions), static_cast<uint32_t>(clusters));
    OperatorPtr result(kmeans);
    // Added after the loop, so a dimension cannot refer to the cluster_id it helps to compute, and
    // before the tables move, so the enclosing query sees the column.
    tableScope.addColumn(0, "cluster_id", kmeans->getClusterId(), {}, false);
    scope.addTables(std::move(tableScope.tables));
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
