#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include "rts/database/UDFLanguages.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class IU;
class Scope;
struct TableCallColumn;
//---------------------------------------------------------------------------
/// The language "sql". A scalar function's body is one expression over its
/// parameters, compiled inline at every call site; a table function's body
/// is one query, expanded in FROM into the body's plan joined to a one-row
/// relation computing the arguments. Every validation, call site and
/// expansion parses and analyses the body anew.
///
/// A body is analysed under its definition's recorded database and search
/// path. Its privileges are those of the caller (the calling query's
/// roles; at validation, the creator recorded in the definition), unless
/// the function is SECURITY DEFINER, whose body runs with the recorded
/// user's.
class SQLUDFLogic : public UDFLogic {
    public:
    /// The language's name
    std::string_view getLanguage() const override { return "sql"; }
    /// The language's restrictions (0A000), then the body compiled once and discarded
    void validate(const FunctionProperties& definition) const override;
    /// Compiles the body; refuses until calls are generated
    std::unique_ptr<UDFCallLogic> createCallLogic(uint32_t functionIndex, const CatalogFunction& function, CompilationContext& context, Pipeline* pipeline) const override;
    /// The expansion of a table call for the caller
    std::unique_ptr<UDFTableFunction> createTableFunction(uint32_t functionIndex, const CatalogFunction& function, SemanticAnalysis& caller) const override;

    /// A new IU per parameter (its type, no name), in parameter order; with
    /// a scope, also its table "args" of the named parameters
    static std::vector<std::unique_ptr<IU>> buildParameterIUs(const FunctionProperties& definition, Scope* scope);
    /// The analysed body of a scalar function; parameterIUs receives the
    /// IUs the body reads its parameters from. caller is the calling
    /// query's analysis, or null at validation.
    static std::unique_ptr<Expression> compileScalarBody(const FunctionProperties& definition, std::vector<std::unique_ptr<IU>>& parameterIUs, SemanticAnalysis* caller);
    /// The operator tree of a table function's body over the parameter IUs
    /// (one per parameter); columns receives its result columns, computed
    /// into IUs of their own. caller as for compileScalarBody.
    static OperatorPtr compileTableBody(const FunctionProperties& definition, const std::vector<IU*>& parameterIUs, std::vector<TableCallColumn>& columns, SemanticAnalysis* caller);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
