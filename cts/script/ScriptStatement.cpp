/*
 * Builds and destroys the nodes of a script's statement tree and renders such a tree as one line
 * of text. Constructors move their parts in, so each node is the sole owner of its expressions and
 * blocks, and destroying the root destroys the whole tree. The destructors are defined here
 * because the header only forward-declares Statement, and a unique_ptr can delete its object only
 * where the type is complete. For rendering, one string is passed by reference through two
 * recursive helpers: the statement helper walks blocks and branches and calls the expression
 * helper for conditions and values, which never calls back.
 */
#include "cts/script/ScriptStatement.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/runtime/Value.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ScriptStatement::~ScriptStatement()
// Nothing to release here
{
}
//---------------------------------------------------------------------------
ScriptBlock::~ScriptBlock()
// The statements go with the vector
{
}
//---------------------------------------------------------------------------
ScriptExpressionStatement::ScriptExpressionStatement(ExpressionPtr expression)
    : expression(std::move(expression))
// Takes the expression
{
}
//---------------------------------------------------------------------------
ScriptExpressionStatement::~ScriptExpressionStatement()
// The expression goes with its link
{
}
//---------------------------------------------------------------------------
ScriptJump::ScriptJump(ScriptJumpKind jumpKind, ExpressionPtr value)
    : jumpKind(jumpKind), value(std::move(value))
// Takes the value
{
}
//---------------------------------------------------------------------------
ScriptJump::~ScriptJump()
// The value goes with its link
{
}
//---------------------------------------------------------------------------
ScriptLet::ScriptLet(uint32_t variable, ExpressionPtr initializer)
    : variable(variable), initializer(std::move(initializer))
// Takes the initializer
{
}
//---------------------------------------------------------------------------
ScriptLet::~ScriptLet()
// The initializer goes with its link
{
}
//---------------------------------------------------------------------------
ScriptAssignment::ScriptAssignment(uint32_t variable, ExpressionPtr value)
    : variable(variable), value(std::move(value))
// Takes the value
{
}
//---------------------------------------------------------------------------
ScriptAssignment::~ScriptAssignment()
// The value goes with its link
{
}
//---------------------------------------------------------------------------
ScriptIf::ScriptIf(ExpressionPtr condition, std::unique_ptr<ScriptBlock> thenBlock, std::unique_ptr<ScriptBlock> elseBlock)
    : condition(std::move(condition)), thenBlock(std::move(thenBlock)), elseBlock(std::move(elseBlock))
// Takes the parts
{
}
//---------------------------------------------------------------------------
ScriptIf::~ScriptIf()
// The parts go with their links
{
}
//---------------------------------------------------------------------------
ScriptSqlStatement::ScriptSqlStatement(std::unique_ptr<Statement> statement, std::unique_ptr<ScriptBlock> body, std::unique_ptr<ScriptBlock> elseBlock)
    : statement(std::move(statement)), body(std::move(body)), elseBlock(std::move(elseBlock))
// Takes the parts
{
}
//---------------------------------------------------------------------------
ScriptSqlStatement::~ScriptSqlStatement()
// The parts go with their links
{
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Appends an expression: variables, constants and casts by name, anything else by its type
void describeScriptExpression(std::string& out, const Expression* expression)
// Recurses into casts
{
    // An absent expression still fills its place, so a let without an initializer reads (let $v0
    // -).
    if (!expression) {
        out += "-";
        return;
    }
    // The kind alone decides the static_cast in each case, so an expression has to report the kind
    // that matches its class.
    switch (expression->getKind()) {
        case ExpressionKind::Param: out += "$v" + std::to_string(static_cast<const ParamExpression*>(expression)->getIndex()); return;
        case ExpressionKind::Cast:
            out += "cast(";
            // The const_cast is needed to call getInput on a const node; the input is only read,
            // since the recursion takes it as a pointer to const.
            describeScriptExpression(out, const_cast<CastExpression*>(static_cast<const CastExpression*>(expression))->getInput().get());
            // The target type follows the input, so nested casts read from the inside out, as in
            // cast(cast($v0 as A) as B).
            out += " as " + sqlTypeSpelling(expression->getType()) + ")";
            return;
        case ExpressionKind::Const: {
            auto& value = static_cast<const ConstExpression*>(expression)->getValue();
            // Null is tested first, so the value of a null constant is never read and its type is
            // not shown. The type tests compare just the id part of the type word. Integer and
            // Bool constants print their value; a constant of another type prints only the type.
            if (value.isNull) out += "null";
            else if (typeword::id(value.type) == static_cast<uint8_t>(SqlTypeId::Integer)) out += std::to_string(value.getInt32());
            else if (typeword::id(value.type) == static_cast<uint8_t>(SqlTypeId::Bool)) out += value.getBool() ? "true" : "false";
            else out += "const " + sqlTypeSpelling(expression->getType());
            return;
        }
        // Operands are not visited here, so a compound expression appears only as its result type.
        default: out += "expression " + sqlTypeSpelling(expression->getType()); return;
    }
}
//---------------------------------------------------------------------------
/// Appends a statement
void describeScriptNode(std::string& out, const ScriptStatement* statement)
// By kind, children in order
{
    // A dash marks an absent block, which keeps it distinct from an empty one, written as {}.
    if (!statement) {
        out += "-";
        return;
    }
    // There is no default case: a kind added to the enum needs its own case here, or its nodes
    // would add nothing to the text.
    switch (statement->kind()) {
        case ScriptStatementKind::Block: {
            out += "{";
            // The separator goes before every child but the first, so no blank follows the opening
            // brace or precedes the closing one.
            bool first = true;
            for (auto& child : static_cast<const ScriptBlock*>(statement)->statements) {
                if (!first) out += " ";
                first = false;
                describeScriptNode(out, child.get());
            }
            out += "}";
            return;
        }
        case ScriptStatementKind::ExpressionStatement:
            out += "(expr ";
            describeScriptExpression(out, static_cast<const ScriptExpressionStatement*>(statement)->expression.get());
            out += ")";
            return;
        case ScriptStatementKind::Jump: {
            auto* jump = static_cast<const ScriptJump*>(statement);
            // Indexed by the numeric value of ScriptJumpKind, so the order must stay Return 0,
            // Break 1, Continue 2.
            static constexpr const char* names[] = {"return", "break", "continue"};
            out += "(";
            out += names[static_cast<uint32_t>(jump->jumpKind)];
            // Unlike other optional parts, a missing value is left out instead of being shown as a
            // dash, giving (return) or (break).
            if (jump->value) {
                out += " ";
                describeScriptExpression(out, jump->value.get());
            }
            out += ")";
            return;
        }
        case ScriptStatementKind::Let: {
            auto* let = static_cast<const ScriptLet*>(statement);
            // The node holds only the variable's index, so the text shows that number and not the
            // declared name.
            out += "(let $v" + std::to_string(let->variable) + " ";
            describeScriptExpression(out, let->initializer.get());
            out += ")";
            return;
        }
        case ScriptStatementKind::Assignment: {
            auto* assignment = static_cast<const ScriptAssignment*>(statement);
            out += "(set $v" + std::to_string(assignment->variable) + " ";
            describeScriptExpression(out, assignment->value.get());
            out += ")";
            return;
        }
        case ScriptStatementKind::If: {
            auto* branch = static_cast<const ScriptIf*>(statement);
            out += "(if ";
            describeScriptExpression(out, branch->condition.get());
            out += " ";
            describeScriptNode(out, branch->thenBlock.get());
            out += " ";
            // The else position is always written; an if without else ends in a dash, as in (if
            // $v0 {} -).
            describeScriptNode(out, branch->elseBlock.get());
            out += ")";
            return;
        }
        case ScriptStatementKind::Sql: {
            auto* sql = static_cast<const ScriptSqlStatement*>(statement);
            // Only the two blocks are described, not the query itself; a query with neither reads
            // (sql - -).
            out += "(sql ";
            describeScriptNode(out, sql->body.get());
            out += " ";
            describeScriptNode(out, sql->elseBlock.get());
            out += ")";
            return;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string describeScriptStatement(const ScriptStatement& statement)
// Writes the tree depth first
{
    std::string out;
    // Starting from a reference means the root is never null. A block that declares variable 0
    // with the Integer constant 5 and then returns parameter expression 0 gives {(let $v0 5)
    // (return $v0)}.
    describeScriptNode(out, &statement);
    return out;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
