#include "cts/algebra/expressions/UDFExpression.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisUserFunctionsSource = "cts/semana/SemanticAnalysisUserFunctions";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeUserFunctionCall(AnalyzedExpression& out, const ParseNode* filterNode, uint32_t functionNumber, std::vector<FunctionArgument>& arguments, Scope& scope, OperatorPtr& input)
// Arguments first, so their errors come before the checks of the call;
// then clauses, privilege, parameters and the coercion of argument i to
// parameter i
{
    analyzeArguments(arguments, &scope, &input);

    Catalog& catalog = *schema.getCatalog();
    const CatalogFunction* found = catalog.functions.find(functionNumber);
    if (!found || found->state == ObjectState::Deleted) throw RuntimeException(sqlstate::InternalError, sourceMessage(semanticAnalysisUserFunctionsSource, "function definition missing"));
    const CatalogFunction& function = *found;

    if (filterNode) {
        if (filterNode->child(3)) throw RuntimeException(sqlstate::WrongObjectType, formatText(sourceMessage(semanticAnalysisUserFunctionsSource, "OVER specified, but {0} is not an aggregate function"), function.name));
        if (filterNode->child(2)) throw RuntimeException(sqlstate::WrongObjectType, formatText(sourceMessage(semanticAnalysisUserFunctionsSource, "FILTER specified, but {0} is not an aggregate function"), function.name));
        // The forms of an aggregate's argument list would be dropped unseen:
        // name(*) would call the function without arguments
        const ParseNode* call = filterNode->child(0);
        const char* form = nullptr;
        if (call && call->variant() == 3) form = "(*) specified, but {0} is not an aggregate function";
        if (call && call->variant() == 1) form = "DISTINCT specified, but {0} is not an aggregate function";
        if (call && call->child(3)) form = "ORDER BY specified, but {0} is not an aggregate function";
        if (form) throw RuntimeException(sqlstate::WrongObjectType, formatText(sourceMessage(semanticAnalysisUserFunctionsSource, form), function.name));
    }
    if (!catalog.checkPrivileges(resolved, function, privilege::Execute, privilege::Execute, privilege::Execute, false))
        throw RuntimeException(sqlstate::InsufficientPrivilege, formatText(sourceMessage(semanticAnalysisUserFunctionsSource, "permission denied for call to \"{0}\""), function.name));

    auto& parameters = function.properties.parameters;
    for (auto& parameter : parameters) {
        if (!parameter.isInput()) notImplemented(sourceMessage(semanticAnalysisUserFunctionsSource, "calling functions with non-input arguments not implemented yet"));
        if (!parameter.type.isScalar()) notImplemented(sourceMessage(semanticAnalysisUserFunctionsSource, "calling scalar functions with table arguments not implemented yet"));
    }
    // Without a result column the call would be typed unknown, which the
    // analysis takes for a NULL literal, while the body's value is shown
    if (function.properties.returnAttributes.empty()) notImplemented(sourceMessage(semanticAnalysisUserFunctionsSource, "calling functions without result type not implemented yet"));

    std::vector<ExpressionPtr> values;
    values.reserve(arguments.size());
    for (size_t index = 0; index < arguments.size(); ++index) {
        // The lookup only returns functions that take every argument
        if (index >= parameters.size() || arguments[index].isTable) invalidAstNode();
        ExpressionPtr& value = arguments[index].value->expression;
        coerce(value, parameters[index].type.scalarType(), nullptr);
        values.push_back(std::move(value));
    }
    out = AnalyzedExpression(std::make_unique<UDFExpression>(functionNumber, &function, std::move(values)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
