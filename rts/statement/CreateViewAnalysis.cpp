#include "rts/statement/StatementAnalysis.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CreateContinuousViewStatement.hpp"
#include "rts/statement/CreateViewStatement.hpp"
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* createViewAnalysisSource = "rts/statement/CreateViewAnalysis";
//---------------------------------------------------------------------------
void addViewColumnName(std::vector<std::string>& names, std::string name)
// Appends a column name that is not taken yet; 42701 otherwise
{
    if (std::find(names.begin(), names.end(), name) != names.end())
        throw RuntimeException(sqlstate::DuplicateColumn, formatText(sourceMessage(createViewAnalysisSource, "column \"{0}\" specified more than once"), name));
    names.push_back(std::move(name));
}
//---------------------------------------------------------------------------
/// The continuous view of a plan over streams: restrictions (0A000), stream
/// boundaries, the streams and tables read, then the plan optimised without hash joins
std::unique_ptr<Statement> analyzeCreateContinuousView(SemanticAnalysis& analysis, OperatorPtr plan, std::vector<QueryOutputColumn> output, const ObjectName& name)
// Flags, restriction walk, then the plan optimised without hash joins
{
    SemanticAnalysis::StreamFlagMap flags;
    analysis.computeStreamFlags(plan.get(), flags);
    std::vector<uint32_t> relations;
    analysis.checkContinuousViewPlan(plan.get(), false, relations, flags);

    std::string schemaName = analysis.creationNamespaceName(name);
    // The plan was checked before optimisation; no early probe and no group
    // join may appear in it afterwards
    if (analysis.options) {
        analysis.options->earlyProbes = false;
        analysis.options->groupJoins = false;
    }
    analysis.finishQuery(plan);

    std::vector<TableColumn> columns;
    std::vector<std::unique_ptr<Expression>> expressions;
    for (auto& column : output) {
        columns.push_back(TableColumn{column.name, column.expression->getType(), column.collation, ""});
        expressions.push_back(std::move(column.expression));
    }
    uint32_t namespaceId = analysis.creationNamespace(schemaName);
    return std::make_unique<CreateContinuousViewStatement>(analysis.resolved.roleId, namespaceId, name.name, std::move(relations), std::move(columns), std::move(plan), std::move(expressions));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<Statement> analyzeCreateView(SemanticAnalysis& analysis, const ParseNode& node)
// Refusals, the name, the query; a plan over a stream makes a continuous
// view, any other view stores the query text with schema-qualified names
{
    if (node.childCount() != 8 || !node.child(0) || !node.child(4)) analysis.invalidAstNode();
    if (node.child(7)) analysis.notImplemented("CREATE OR REPLACE VIEW not implemented yet");
    if (node.child(2)) analysis.notImplemented("CREATE RECURSIVE VIEW not implemented yet");
    if (node.child(1)) analysis.notImplemented("CREATE TEMP VIEW not implemented yet");
    if (node.child(6)) analysis.notImplemented("WITH CHECK not implemented yet");
    if (node.child(5)) analysis.notImplemented("view options not implemented yet");
    ObjectName name = analysis.objectNameFromColumnRef(*node.child(0));
    std::string schemaName = analysis.creationNamespaceName(name);

    std::unique_ptr<QueryStatement> query;
    {
        ParameterRefusal refusal(analysis);
        query = analysis.analyzeQueryStatement(*node.child(4), nullptr, false);
    }
    if (analysis.planReadsStream(query->planRoot.get())) return analyzeCreateContinuousView(analysis, std::move(query->planRoot), std::move(query->output), name);
    // The types as the analysis gave them, before the optimiser sees the plan:
    // the view's expansion compares them with those of its text analysed again
    std::vector<TypeWord> columnTypes;
    for (auto& column : query->output) columnTypes.push_back(column.expression->getType());
    analysis.finishQuery(query->planRoot);
    query->planRoot = OperatorPtr();

    std::vector<std::string> columnNames;
    size_t covered = 0;
    for (const ParseNode* cell = parseListBegin(node.child(3)); cell; parseListNext(cell), ++covered)
        addViewColumnName(columnNames, analysis.identifierText(*parseListValue(cell)));
    if (covered > query->output.size()) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(createViewAnalysisSource, "CREATE VIEW specifies more column names than columns"));
    for (size_t index = covered; index < query->output.size(); ++index) addViewColumnName(columnNames, query->output[index].name);

    uint32_t namespaceId = analysis.creationNamespace(schemaName);
    return std::make_unique<CreateViewStatement>(analysis.resolved.roleId, namespaceId, std::move(name.name), std::move(columnNames), std::move(columnTypes), analysis.qualifiedText(*node.child(4)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
