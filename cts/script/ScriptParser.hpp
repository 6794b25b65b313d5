#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/OuterVariableResolver.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ScriptBlock;
class ScriptStatement;
enum class ScriptToken : uint32_t;
class SessionSettings;
class SqlLexer;
//---------------------------------------------------------------------------
/// The caller's description of one function parameter
struct ScriptParameter {
    /// Not read by the parser
    uint64_t reserved;
    /// Byte length of the name
    uint64_t nameLength;
    /// The name's bytes (not NUL-terminated)
    const char* name;
};
//---------------------------------------------------------------------------
/// A variable of a script body
struct ScriptVariable {
    /// The decoded name
    std::string name;
    /// The type; Unknown (0) when declared with neither type nor value
    TypeWord type;
    /// 1 when declared mut
    uint8_t isMutable;
    /// 1 while the variable certainly has a value at the parse position
    uint8_t initialized;
};
//---------------------------------------------------------------------------
/// A parsed statement with its value type (Void for statements without value)
struct ParsedStatement {
    /// The statement
    std::unique_ptr<ScriptStatement> statement;
    /// The type of its value
    TypeWord valueType;
};
//---------------------------------------------------------------------------
/// Checks the body of a script function: statements, variables with their
/// scopes, initialization and mutability, types and the function's result.
/// Expressions and SQL statements are found by their tokens and handed as
/// text to the semantic analysis, which reaches script variables through
/// this object as its outer resolver. One object checks one body.
class ScriptParser : public OuterVariableResolver {
    /// The optimizer options of the analysis
    OptimizerOptions options;
    /// The analysis of every expression and SQL statement of the body
    SemanticAnalysis analysis;
    /// The function's parameters (not owned)
    const ScriptParameter* parameters;
    /// The number of parameters
    uint64_t parameterCount;
    /// The function's result type
    TypeWord resultType;
    /// The number of SQL loop bodies around the parse position
    uint32_t loopDepth = 0;
    /// Parameter name to position; the last of repeated names wins
    tsl::hopscotch_map<std::string, uint32_t> parameterIndex;
    /// Name to index of exactly the visible variables
    tsl::hopscotch_map<std::string, uint32_t> variableIndex;
    /// Every variable declared so far, by index
    std::vector<ScriptVariable> variables;
    /// The indices of the visible variables, ascending; the innermost block's form the top
    std::vector<uint32_t> visibleVariables;
    /// Variables declared without a value that got one by assignment, in order of those assignments
    std::vector<uint32_t> pendingInitializations;

    /// Statements up to the closing brace (or the end of the text when outermost)
    ParsedStatement parseBlock(SqlLexer& lexer, bool outermost);
    /// A nested block after its opening brace
    std::unique_ptr<ScriptBlock> parseNestedBlock(SqlLexer& lexer);
    /// A declaration after let
    ParsedStatement parseLet(SqlLexer& lexer);
    /// An assignment after the name and the equals sign
    ParsedStatement parseAssignment(SqlLexer& lexer, const std::string& name);
    /// An if statement after if
    ParsedStatement parseIf(SqlLexer& lexer);
    /// return, break or continue starting at start
    ParsedStatement parseJump(SqlLexer& lexer, const char* start);
    /// A SQL statement starting at start
    ParsedStatement parseSqlStatement(SqlLexer& lexer, const char* start);
    /// An expression statement starting at start
    ParsedStatement parseExpressionStatement(SqlLexer& lexer, const char* start);
    /// The expression from start up to the next ;, } or end (or {, in condition mode); the terminator is not consumed
    ExpressionPtr parseEmbeddedExpression(SqlLexer& lexer, const char* start, bool conditionMode);
    /// Reads the next token; raises message with context unless it is the expected one
    void expectToken(SqlLexer& lexer, ScriptToken expected, const char* message);

    /// Registers a declared variable
    uint32_t declareVariable(std::string name, TypeWord type, bool isMutable, bool initialized);
    /// Removes the variables declared since the marks from view
    void closeScope(size_t visibleMark, size_t pendingMark);
    /// Checks (and rewrites) the final statement of a function with a result
    void checkFinalValue(std::unique_ptr<ScriptStatement>& statement, TypeWord result, bool hasValue);

    public:
    /// Constructor
    ScriptParser(SessionSettings* settings, TypeWord resultType, const ScriptParameter* parameters, uint64_t parameterCount);
    /// Destructor
    ~ScriptParser() override;

    /// Checks a body; true when valid, RuntimeException at the first violation
    bool parse(uint64_t length, const char* text);
    /// Parses and checks a body and hands out its statement tree
    ParsedStatement parseBody(uint64_t length, const char* text);
    /// The variables declared so far
    const std::vector<ScriptVariable>& getVariables() const { return variables; }

    /// A variable read from embedded SQL: its parameter reference, or null for an unknown name
    std::unique_ptr<Expression> resolveVariable(uint64_t length, const char* name);
    std::unique_ptr<Expression> resolve(uint64_t length, const char* name) override { return resolveVariable(length, name); }
};
//---------------------------------------------------------------------------
/// Casts the expression in place to target unless its type is target in all bits; 42804 when no cast exists
void coerceToType(ExpressionPtr& slot, TypeWord target);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
