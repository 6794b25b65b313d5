#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/scans/ArrayUnnest.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/scans/InlineTable.hpp"
#include "cts/algebra/scans/JsonArrayElements.hpp"
#include "cts/algebra/scans/RegexSplit.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// The builtin table functions that turn values into rows: each runs once
// over a one-row input and binds one output column.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisSetFunctionsSource = "cts/semana/SemanticAnalysisSetFunctions";
//---------------------------------------------------------------------------
/// The input of a function that runs once: no columns, one row
OperatorPtr setFunctionOneRowInput()
// An inline table without values
{
    return OperatorPtr(new InlineTable({}, 1, {}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeGenerateSeries(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope)
// Two integer bounds, as bigint, over the one-row input
{
    const char* message = "generate_series requires integer arguments";
    checkPlainTableFunctionCall(funcTable, "unexpected argument in call to generate_series");
    if (arguments.size() != 2) tableFunctionArgumentCountError("expected 2 arguments in call to generate_series, got {0}", arguments.size());
    // The cast to bigint would round a fractional bound and shift the series:
    // a fractional start makes fractional values, which the series does not
    // hold; the series ends at the largest integer up to a fractional stop
    auto fractional = [](FunctionArgument& argument) { return !argument.isTable && argument.value && isFractionalType(argument.value->expression->getType()); };
    if (fractional(arguments[0])) throw RuntimeException(sqlstate::DatatypeMismatch, sourceMessage(semanticAnalysisSetFunctionsSource, message));
    if (fractional(arguments[1])) {
        ExpressionPtr& stop = arguments[1].value->expression;
        stop = ExpressionPtr(nullptr, std::make_unique<UnaryExpression>(operation::Floor, stop.release()));
    }
    TypeWord bigint = typeword::make(SqlTypeId::BigInt);
    auto from = takeTableFunctionValue(arguments[0], bigint, message);
    auto to = takeTableFunctionValue(arguments[1], bigint, message);
    auto* series = new GenerateSeries(setFunctionOneRowInput(), std::move(from), std::move(to));
    OperatorPtr result(series);
    Scope child(&scope);
    bindTableFunctionColumn(child, scope, "generate_series", series->getIU());
    return result;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeJsonArrayElements(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope)
// One json value over the one-row input
{
    checkPlainTableFunctionCall(funcTable, "unexpected argument in call to json_array_elements");
    if (arguments.size() != 1) tableFunctionArgumentCountError("expected 1 argument in call to json_array_elements, got {0}", arguments.size());
    auto from = takeTableFunctionValue(arguments[0], typeword::make(SqlTypeId::JSON), "json_array_elements requires a json argument");
    auto* elements = new JsonArrayElements(setFunctionOneRowInput(), std::move(from));
    OperatorPtr result(elements);
    Scope child(&scope);
    bindTableFunctionColumn(child, scope, "json_array_elements", elements->getIU());
    return result;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeRegexTableFunction(const ParseNode& funcTable, std::vector<FunctionArgument>& arguments, Scope& scope, const ObjectName& name)
// Text string, pattern and flags (empty when left out) over the one-row
// input; both functions bind the name regex
{
    const char* message = "regex requires text arguments";
    checkPlainTableFunctionCall(funcTable, "unexpected argument in call to regex");
    if (arguments.size() < 2 || arguments.size() > 3) tableFunctionArgumentCountError("expected 2 or 3 arguments in call to regex, got {0}", arguments.size());
    TypeWord text = typeword::make(SqlTypeId::Text);
    auto str = takeTableFunctionValue(arguments[0], text, message);
    auto pattern = takeTableFunctionValue(arguments[1], text, message);
    std::unique_ptr<Expression> flags = arguments.size() == 3 ? takeTableFunctionValue(arguments[2], text, message) : makeTextConstant("", 0);
    RegexFunction function = name.name == "regexp_split_to_table" ? RegexFunction::Split : RegexFunction::Matches;
    auto* regex = new RegexSplit(setFunctionOneRowInput(), function, std::move(str), std::move(pattern), std::move(flags));
    OperatorPtr result(regex);
    Scope child(&scope);
    bindTableFunctionColumn(child, scope, "regex", regex->getIU());
    return result;
}
//---------------------------------------------------------------------------
OperatorPtr SemanticAnalysis::analyzeUnnest(const ParseNode& funcTable, Scope& scope)
// Analyses the written arguments again with the one-row input as the plan
// slot; exactly one array, whose elements become nullable rows
{
    const char* message = "unnest needs one array argument";
    Scope child(&scope);
    OperatorPtr input = setFunctionOneRowInput();
    std::vector<AnalyzedExpression> values;
    for (const ParseNode* cell = parseListBegin(funcTable.child(0)->child(1)); cell; parseListNext(cell)) {
        const ParseNode* element = parseListValue(cell);
        // The expression analysis has no case for named or TABLE arguments
        if (element->kind() == ParseNodeKind::NamedArg || element->kind() == ParseNodeKind::TableArg) throw RuntimeException(sqlstate::UndefinedFunction, sourceMessage(semanticAnalysisSetFunctionsSource, message));
        analyzeExpression(values.emplace_back(), *element, child, input, false);
    }
    TypeWord type = values.size() == 1 ? values[0].expression->getType() : 0;
    if (values.size() != 1 || !(typeword::isArray(type) || typeword::id(type) == static_cast<unsigned>(SqlTypeId::Array))) throw RuntimeException(sqlstate::UndefinedFunction, sourceMessage(semanticAnalysisSetFunctionsSource, message));
    auto* unnest = new ArrayUnnest(std::move(input), values[0].expression.release(), typeword::elementOf(type));
    OperatorPtr result(unnest);
    bindTableFunctionColumn(child, scope, "unnest", unnest->getIU());
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
