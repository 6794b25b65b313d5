#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include "cts/semana/AnalyzedExpression.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include <memory>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One written argument of a function call, analysed at most once when a
/// consumer needs it. Nested in the analysis because the catalog's request
/// already has a FunctionArgument of its own (the argument's type and name).
struct SemanticAnalysis::FunctionArgument {
    /// The argument's parse node (a TableArg node for a table argument)
    const ParseNode* node = nullptr;
    /// The parameter name of a named argument
    std::optional<std::string> name;
    /// The analysed value of a scalar argument
    std::optional<AnalyzedExpression> value;
    /// The operator tree of a table argument
    OperatorPtr table;
    /// The columns of table
    std::unique_ptr<Scope> tableScope;
    /// Is it a table argument?
    bool isTable = false;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
