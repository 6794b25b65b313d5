#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// The entry of every table function: the form of the FROM item, resolution
// in table-function context, argument analysis and the dispatch to the
// handler that builds the operator tree; and the rules the builtin handlers
// share (call form, argument count, argument values, output binding).
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisTableFunctionsSource = "cts/semana/SemanticAnalysisTableFunctions";
//---------------------------------------------------------------------------
/// The numbers of the builtin table functions (bits 8 and up of their ids)
enum class TableFunctionNumber : uint32_t { CsvView = 0, KMeans = 1, GenerateSeries = 2, JsonArrayElements = 3, Regex = 4, Unnest = 5 };
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeTableFunction(const ParseNode& funcTable, Scope& scope, bool lateral)
// The item's form first, then resolution, the arguments against an empty
// plan slot, and the handler by number
{
    if (funcTable.kind() != ParseNodeKind::FuncTable) invalidAstNode();
    if (funcTable.child(1)) notImplemented("ORDINALITY not implemented yet");
    if (funcTable.variant() != 0) notImplemented("ROWS FROM not implemented yet");
    const ParseNode* call = funcTable.child(0);
    if (!call || call->kind() != ParseNodeKind::FunctionCall) notImplemented("unsupported table function");
    // The argument after VARIADIC is not in the argument list; no handler may lose it
    if (call->variant() == 4) notImplemented("VARIADIC function calls not implemented yet");
    if (!call->child(0)) invalidAstNode();
    if (!schema.getCatalog()) notImplemented("function calls not implemented yet");

    ObjectName name = objectNameFromColumnRef(*call->child(0));
    std::vector<FunctionArgument> arguments;
    collectFunctionArguments(arguments, call->child(1));
    // Subqueries in arguments have no plan to join into
    OperatorPtr noInput;
    ResolvedFunction function = resolveFunction(name, 1, arguments, &scope, &noInput);
    analyzeArguments(arguments, &scope, &noInput);

    if (function.catalogFunction) return analyzeUserTableFunction(function.id, arguments, scope, lateral);

    if (builtinFunctionKind(function.id) != BuiltinFunctionKind::Table) functionCallError(sqlstate::WrongObjectType, "non-table function {0} is not allowed here", name.name);
    switch (static_cast<TableFunctionNumber>(builtinFunctionNumber(function.id))) {
        case TableFunctionNumber::CsvView: return analyzeCsvView(funcTable, arguments, scope);
        case TableFunctionNumber::KMeans: return analyzeKMeans(funcTable, arguments, scope, lateral);
        case TableFunctionNumber::GenerateSeries: return analyzeGenerateSeries(funcTable, arguments, scope);
        case TableFunctionNumber::JsonArrayElements: return analyzeJsonArrayElements(funcTable, arguments, scope);
        case TableFunctionNumber::Regex: return analyzeRegexTableFunction(funcTable, arguments, scope, name);
        case TableFunctionNumber::Unnest: return analyzeUnnest(funcTable, scope);
    }
    invalidAstNode();
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeTableFunctionValue(AnalyzedExpression& out, const ParseNode& call, Scope& scope, OperatorPtr& input)
// Wraps the call into a FuncTable node of its own, analyses it in a child
// scope and joins it to the right of input
{
    // The rows of the function multiply the rows of input; without one there is nothing to join
    requireCurrentOperator(input);
    if (&input == setReturningRefusedInput) throw RuntimeException(sqlstate::FeatureNotSupported, setReturningMessage);
    ParseArena arena;
    ParseNode* funcTable = arena.makeNode(call.length, call.text, parseNodeHeader(ParseNodeKind::FuncTable, 0, 2), const_cast<ParseNode*>(&call), static_cast<ParseNode*>(nullptr));
    Scope child(&scope);
    OperatorPtr function = analyzeTableFunction(*funcTable, child, false);
    if (child.tables.size() != 1 || child.tables[0].columns.size() != 1) notImplemented("table functions with more than one output attribute not supported yet inside select statements");
    const ColumnBinding& column = child.tables[0].columns[0];

    if (&input == tableFunctionsAfterWindows && !tableFunctionWindows->inWindowFunction)
        deferredTableFunctions->push_back(std::move(function));
    else
        joinIntoInput(input, std::move(function), makeBoolConstant(true), JoinType::Inner);
    out = AnalyzedExpression(std::make_unique<IURefExpression>(column.iu), column.collation);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeTableArgument(FunctionArgument& argument)
// Into a parentless scope: TABLE (name) as a relation, TABLE (query) as a query
{
    const ParseNode* node = argument.node;
    if (!node || node->kind() != ParseNodeKind::TableArg || !node->child(0)) invalidAstNode();
    auto tableScope = std::make_unique<Scope>(nullptr);
    argument.table = (node->variant() == 1) ? analyzeRelation(*node->child(0), *tableScope) : analyzeQueryExpression(*node->child(0), *tableScope);
    argument.tableScope = std::move(tableScope);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::checkPlainTableFunctionCall(const ParseNode& funcTable, const char* message)
// Variant 2 is the plain argument list; child 3 the ORDER BY list
{
    const ParseNode& call = *funcTable.child(0);
    if (call.variant() != 2 || call.child(3)) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisTableFunctionsSource, message));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::tableFunctionArgumentCountError(const char* message, size_t count)
// The count in decimal
{
    throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(semanticAnalysisTableFunctionsSource, message), std::to_string(count)));
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> SemanticAnalysis::takeTableFunctionValue(FunctionArgument& argument, TypeWord target, const char* message)
// Refuses a table, converts the analysed value and moves it out
{
    if (argument.isTable || !argument.value) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisTableFunctionsSource, message));
    ExpressionPtr& value = argument.value->expression;
    coerceKeepNullability(value, target, message);
    return value.release();
}
//---------------------------------------------------------------------------
void SemanticAnalysis::bindTableFunctionColumn(Scope& child, Scope& scope, const std::string& name, IU* iu)
// Resets child to the one table, then merges its tables into scope
{
    child.reset(name, {ColumnBinding{name, iu, {}, false}});
    scope.addTables(std::move(child.tables));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
