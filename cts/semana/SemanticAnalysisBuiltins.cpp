#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/BuiltinFunctionNames.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisBuiltinsSource = "cts/semana/SemanticAnalysis";
/// The number of the scalar builtin plot, which reads its arguments from the parse tree
constexpr uint32_t plotFunctionNumber = 62;
//---------------------------------------------------------------------------
/// Raises 42809 for a clause that only an aggregate may carry
[[noreturn]] void notAnAggregate(const char* message, std::string_view name)
// {0} is the function name
{
    throw RuntimeException(packSqlState("42809"), formatText(sourceMessage(semanticAnalysisBuiltinsSource, message), name));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeBuiltinCall(AnalyzedExpression& out, const ParseNode& call, const ParseNode* clauses, uint32_t id, std::string_view name, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input)
// By kind: aggregates and window functions first, then the clause checks,
// table functions, and the scalar builtins by number
{
    BuiltinFunctionKind kind = builtinFunctionKind(id);
    // The analyses of aggregates, window functions and FROM-clause table
    // functions are built with the query analysis; until then they refuse
    if (kind == BuiltinFunctionKind::Window) notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "window function {0} not implemented yet"), name));
    if (kind == BuiltinFunctionKind::Aggregate) notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "aggregate {0} not implemented yet"), name));
    if (clauses && clauses->child(2)) notAnAggregate("FILTER specified, but {0} is not an aggregate function", name);
    if (kind == BuiltinFunctionKind::Table) notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "table function {0} used as a value not implemented yet"), name));

    if (call.child(3)) notAnAggregate("ORDER BY specified, but {0} is not an aggregate function", name);
    if (clauses && clauses->child(3)) notAnAggregate("OVER specified, but {0} is not an aggregate function", name);
    switch (call.variant()) {
        case 3: notAnAggregate("(*) specified, but {0} is not an aggregate function", name);
        case 0: notAnAggregate("ALL specified, but {0} is not an aggregate function", name);
        case 1: notAnAggregate("DISTINCT specified, but {0} is not an aggregate function", name);
        default: break;
    }

    uint32_t number = builtinFunctionNumber(id);
    if (number == plotFunctionNumber) notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "function {0} not implemented yet"), name));
    std::vector<AnalyzedExpression> values = builtinArguments(arguments, name, scope, input);
    analyzeScalarBuiltin(out, number, name, values);
}
//---------------------------------------------------------------------------
std::vector<AnalyzedExpression> SemanticAnalysis::builtinArguments(std::vector<FunctionArgument>& arguments, std::string_view name, Scope& scope, OperatorPtr& input)
// Each argument analysed once; the values leave their records
{
    // A table argument has no value a scalar builtin could take
    for (auto& argument : arguments)
        if (argument.isTable) notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "calling scalar function {0} with table arguments not implemented yet"), name));
    analyzeArguments(arguments, &scope, &input);
    std::vector<AnalyzedExpression> result;
    result.reserve(arguments.size());
    for (auto& argument : arguments) result.emplace_back(argument.value->expression.release());
    return result;
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeScalarBuiltin(AnalyzedExpression& /*out*/, uint32_t /*number*/, std::string_view name, std::vector<AnalyzedExpression>& /*arguments*/)
// The builtin table is not there yet
{
    notImplemented(formatText(sourceMessage(semanticAnalysisBuiltinsSource, "function {0} not implemented yet"), name));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
