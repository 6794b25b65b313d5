#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/AnalyzedExpression.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <memory>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OuterVariableResolver;
class SessionSettings;
class Statement;
struct OptimizerOptions;
struct ParseNode;
//---------------------------------------------------------------------------
/// The result of a statement analysis: the statement and the types of its parameters ($1 first)
struct AnalyzedStatement {
    /// The statement
    std::unique_ptr<Statement> statement;
    /// The parameter types
    std::vector<TypeWord> parameterTypes;
};
//---------------------------------------------------------------------------
/// The context of the analysis of one statement.
///
/// A stand-in until the semantic analysis exists: it analyses integer,
/// boolean and NULL literals, one-part names (answered by the outer
/// resolver only, since no scope holds columns yet) and the keyword and
/// text type names without arrays; every other expression, type and every
/// statement raises 0A000 "... not implemented yet", so nothing is
/// analysed into a wrong result.
class SemanticAnalysis {
    /// The optimizer options of the statement (not owned)
    OptimizerOptions* options;
    /// The session's settings (not owned)
    SessionSettings* settings;
    /// The resolver of names outside the statement (not owned), or null
    OuterVariableResolver* outer;
    /// The types of the parameters $1, $2, ...
    std::vector<TypeWord> parameterTypes;

    /// The analysis of one expression node
    AnalyzedExpression analyzeExpressionNode(const ParseNode& node);

    public:
    /// Constructor
    SemanticAnalysis(SessionSettings* settings, OptimizerOptions* options, OuterVariableResolver* outer);
    /// Destructor
    ~SemanticAnalysis();

    /// Raises 0A000 with the text
    [[noreturn]] static void notImplemented(const char* text);
    /// The decoded, UTF-8 checked text of an identifier token
    static std::string identifierText(const ParseNode& token);

    /// Parses and analyses an expression text
    AnalyzedExpression analyzeExpressionText(std::string_view text);
    /// Parses and resolves a type text; the result is nullable
    TypeWord typeFromText(std::string_view text);
    /// The type word of a TypeName or Type node; the result is nullable
    TypeWord resolveTypeName(const ParseNode& node, int32_t implicitLength);
    /// Analyses a statement node into result
    static void analyzeStatement(AnalyzedStatement& result, SemanticAnalysis& analysis, const ParseNode& statement);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
