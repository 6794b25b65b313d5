#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Statement;
//---------------------------------------------------------------------------
/// The kinds of script statements
enum class ScriptStatementKind : uint32_t { Block = 0, ExpressionStatement = 1, Jump = 2, Let = 3, Assignment = 4, If = 5, Sql = 6 };
/// The kinds of jumps
enum class ScriptJumpKind : uint32_t { Return = 0, Break = 1, Continue = 2 };
//---------------------------------------------------------------------------
/// A node of a script's statement tree; every node owns its children
class ScriptStatement {
    public:
    /// Destructor
    virtual ~ScriptStatement();
    /// The kind
    virtual ScriptStatementKind kind() const = 0;
};
//---------------------------------------------------------------------------
/// Statements in braces (and a function body)
class ScriptBlock : public ScriptStatement {
    public:
    /// The statements in source order
    std::vector<std::unique_ptr<ScriptStatement>> statements;

    /// Destructor
    ~ScriptBlock() override;
    ScriptStatementKind kind() const override { return ScriptStatementKind::Block; }
};
//---------------------------------------------------------------------------
/// An expression evaluated for its value
class ScriptExpressionStatement : public ScriptStatement {
    public:
    /// The analysed expression
    ExpressionPtr expression;

    /// Constructor
    explicit ScriptExpressionStatement(ExpressionPtr expression);
    /// Destructor
    ~ScriptExpressionStatement() override;
    ScriptStatementKind kind() const override { return ScriptStatementKind::ExpressionStatement; }
};
//---------------------------------------------------------------------------
/// return, break or continue
class ScriptJump : public ScriptStatement {
    public:
    /// Which jump
    ScriptJumpKind jumpKind;
    /// The returned value, cast to the result type; empty for break, continue and a return without value
    ExpressionPtr value;

    /// Constructor
    ScriptJump(ScriptJumpKind jumpKind, ExpressionPtr value);
    /// Destructor
    ~ScriptJump() override;
    ScriptStatementKind kind() const override { return ScriptStatementKind::Jump; }
};
//---------------------------------------------------------------------------
/// A variable declaration
class ScriptLet : public ScriptStatement {
    public:
    /// The variable's index
    uint32_t variable;
    /// The initial value cast to the variable's type; empty when absent
    ExpressionPtr initializer;

    /// Constructor
    ScriptLet(uint32_t variable, ExpressionPtr initializer);
    /// Destructor
    ~ScriptLet() override;
    ScriptStatementKind kind() const override { return ScriptStatementKind::Let; }
};
//---------------------------------------------------------------------------
/// An assignment to a variable
class ScriptAssignment : public ScriptStatement {
    public:
    /// The variable's index
    uint32_t variable;
    /// The value cast to the variable's type
    ExpressionPtr value;

    /// Constructor
    ScriptAssignment(uint32_t variable, ExpressionPtr value);
    /// Destructor
    ~ScriptAssignment() override;
    ScriptStatementKind kind() const override { return ScriptStatementKind::Assignment; }
};
//---------------------------------------------------------------------------
/// if with an optional else
class ScriptIf : public ScriptStatement {
    public:
    /// The Bool condition
    ExpressionPtr condition;
    /// The block run when the condition holds
    std::unique_ptr<ScriptBlock> thenBlock;
    /// The block run otherwise, or null
    std::unique_ptr<ScriptBlock> elseBlock;

    /// Constructor
    ScriptIf(ExpressionPtr condition, std::unique_ptr<ScriptBlock> thenBlock, std::unique_ptr<ScriptBlock> elseBlock);
    /// Destructor
    ~ScriptIf() override;
    ScriptStatementKind kind() const override { return ScriptStatementKind::If; }
};
//---------------------------------------------------------------------------
/// An embedded SQL query with an optional loop body and else block
class ScriptSqlStatement : public ScriptStatement {
    public:
    /// The analysed statement
    std::unique_ptr<Statement> statement;
    /// The loop body, or null
    std::unique_ptr<ScriptBlock> body;
    /// The else block, or null
    std::unique_ptr<ScriptBlock> elseBlock;

    /// Constructor
    ScriptSqlStatement(std::unique_ptr<Statement> statement, std::unique_ptr<ScriptBlock> body, std::unique_ptr<ScriptBlock> elseBlock);
    /// Destructor
    ~ScriptSqlStatement() override;
    ScriptStatementKind kind() const override { return ScriptStatementKind::Sql; }
};
//---------------------------------------------------------------------------
/// A one-line description of a statement tree for diagnostics: blocks as
/// {...}, variables as $v<index>, expressions by kind and type
std::string describeScriptStatement(const ScriptStatement& statement);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
