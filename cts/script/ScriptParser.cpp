/*
 * Parses the body of a script function into a statement tree and checks scopes, initialization,
 * types and the final value on the way. The block parser reads one token, picks a statement parser
 * by it and repeats until the block ends; embedded expressions and SQL are delimited by scanning
 * tokens, then analysed as text. Variables keep their position in one growing list, while the
 * visible and pending lists are cut back when a block closes. Text has to be parsed strictly left
 * to right, because the rules rely on the variable state that the preceding text left. Errors
 * leave as exceptions.
 */
#include "cts/script/ScriptParser.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include "cts/script/ScriptStatement.hpp"
#include "cts/script/ScriptToken.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <algorithm>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* scriptParserSource = "cts/script/ScriptParser";
/// The value type of statements without value
constexpr TypeWord scriptVoidType = typeword::make(SqlTypeId::Void);
//---------------------------------------------------------------------------
/// Does a value type carry a value? The nullable bit does not matter
bool scriptTypeHasValue(TypeWord type)
// An array, or any type but Void
{
    return typeword::isArray(type) || typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Void);
}
//---------------------------------------------------------------------------
/// Raises message with the text around the lexer's position
[[noreturn]] void throwScriptError(const SqlLexer& lexer, const std::string& message)
// Up to 25 bytes on either side, else at most 22 of them and "..."
{
    // The full stop is added at the end, so callers pass their message without one.
    std::string text = "script error near '";
    lexer.appendErrorContext(text, static_cast<uint64_t>(lexer.cursor - lexer.start));
    text += "': ";
    text += message;
    text += '.';
    throw RuntimeException(sqlstate::SyntaxError, std::move(text));
}
//---------------------------------------------------------------------------
/// Raises a message naming one variable, with context
[[noreturn]] void throwScriptVariableError(const SqlLexer& lexer, const char* message, const std::string& name)
// Formats the name into the message first
{
    std::string text;
    throwScriptError(lexer, formatMessage(text, scriptParserSource, message, name));
}
//---------------------------------------------------------------------------
/// The error of a function with result whose body does not end in a value or returns
[[noreturn]] void throwMissingReturnValue()
// Without context
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(scriptParserSource, "missing return value in non-void function"));
}
//---------------------------------------------------------------------------
/// The block held by a parsed block statement
std::unique_ptr<ScriptBlock> takeScriptBlock(ParsedStatement&& parsed)
// Blocks are the only statements parseBlock makes
{
    return std::unique_ptr<ScriptBlock>(static_cast<ScriptBlock*>(parsed.statement.release()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void coerceToType(ExpressionPtr& slot, TypeWord target)
// Wraps the expression into a cast unless the types are the same in all bits
{
    TypeWord type = slot->getType();
    if (type == target) return;
    // The cast is looked up before the expression leaves the slot, so a failed coercion keeps the
    // slot as it was. Types that differ only in the nullable bit also come this way and need a
    // cast.
    if (!findCast(type, target)) {
        std::string from = sqlTypeSpelling(type), to = sqlTypeSpelling(target);
        throw RuntimeException(sqlstate::DatatypeMismatch, formatText(sourceMessage(scriptParserSource, "unable to cast from {0} to {1}"), from, to));
    }
    auto input = slot.release();
    slot = ExpressionPtr(nullptr, std::make_unique<CastExpression>(std::move(input), target));
}
//---------------------------------------------------------------------------
ScriptParser::ScriptParser(SessionSettings* settings, TypeWord resultType, const ScriptParameter* parameters, uint64_t parameterCount)
    : analysis(settings, &options, this), parameters(parameters), parameterCount(parameterCount), resultType(resultType)
// Indexes the parameter names; a repeated name keeps its last position
{
    parameterIndex.max_load_factor(0.9f);
    variableIndex.max_load_factor(0.9f);
    for (uint64_t index = 0; index < parameterCount; ++index)
        parameterIndex[std::string(parameters[index].name, parameters[index].nameLength)] = static_cast<uint32_t>(index);
}
//---------------------------------------------------------------------------
ScriptParser::~ScriptParser()
// The members release themselves
{
}
//---------------------------------------------------------------------------
bool ScriptParser::parse(uint64_t length, const char* text)
// Parses the body and drops the tree
{
    // Failure shows only as an exception; the result is never false.
    parseBody(length, text);
    return true;
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseBody(uint64_t length, const char* text)
// The outermost block, then the rules on the function's result
{
    SqlLexer lexer(length, text);
    ParsedStatement body = parseBlock(lexer, true);
    // The block reports a value only when its last statement is an expression without a semicolon
    // behind it. For a function with result, the body "42" becomes a return of 42, while "42;"
    // raises the missing return value error. A void function is checked the other way round: a
    // value at its end has to be dropped by a semicolon.
    if (scriptTypeHasValue(resultType)) {
        checkFinalValue(body.statement, resultType, scriptTypeHasValue(body.valueType));
    } else if (scriptTypeHasValue(body.valueType)) {
        throwScriptError(lexer, sourceMessage(scriptParserSource, "cannot return value from void function"));
    }
    return body;
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseBlock(SqlLexer& lexer, bool outermost)
// Dispatches on each statement's first token until the block ends
{
    // Both marks are taken before the first statement, so closeScope can tell what this block
    // declared and initialized from what enclosing blocks did.
    size_t visibleMark = visibleVariables.size(), pendingMark = pendingInitializations.size();
    auto block = std::make_unique<ScriptBlock>();
    TypeWord valueType = scriptVoidType;
    while (true) {
        const char* start = lexer.cursor;
        SqlToken token;
        ScriptToken code = nextScriptToken(lexer, token);
        ParsedStatement parsed;
        switch (code) {
            case ScriptToken::End:
                if (!outermost) throwScriptError(lexer, sourceMessage(scriptParserSource, "unexpected end of file"));
                break;
            case ScriptToken::RightBrace:
                if (outermost) throwScriptError(lexer, sourceMessage(scriptParserSource, "unexpected '}'"));
                break;
            // A semicolon drops the value of the statement before it: "{ 1 }" keeps the type of 1,
            // "{ 1; }" falls back to void. Empty statements are accepted this way too.
            case ScriptToken::Semicolon: valueType = scriptVoidType; continue;
            case ScriptToken::LeftBrace: parsed = parseBlock(lexer, false); break;
            case ScriptToken::Identifier: {
                const char* afterName = lexer.cursor;
                SqlToken next;
                // One more token decides: "x = 1" is an assignment, "x + 1" an expression. For an
                // expression the lexer goes back behind the name, as the token just read may be
                // the terminator; the scan of "x;" would otherwise miss its semicolon.
                if (nextScriptToken(lexer, next) == ScriptToken::Equals) {
                    parsed = parseAssignment(lexer, decodeLiteral(token));
                } else {
                    lexer.cursor = afterName;
                    parsed = parseExpressionStatement(lexer, start);
                }
                break;
            }
            case ScriptToken::If: parsed = parseIf(lexer); break;
            case ScriptToken::Let: parsed = parseLet(lexer); break;
            case ScriptToken::Return:
            case ScriptToken::Break:
            case ScriptToken::Continue: parsed = parseJump(lexer, start); break;
            case ScriptToken::Select:
            case ScriptToken::Insert:
            case ScriptToken::Update:
            case ScriptToken::Delete: parsed = parseSqlStatement(lexer, start); break;
            default: parsed = parseExpressionStatement(lexer, start); break;
        }
        if (!parsed.statement) break;
        block->statements.push_back(std::move(parsed.statement));
        valueType = parsed.valueType;
    }
    closeScope(visibleMark, pendingMark);
    return {std::move(block), valueType};
}
//---------------------------------------------------------------------------
std::unique_ptr<ScriptBlock> ScriptParser::parseNestedBlock(SqlLexer& lexer)
// The opening brace must come next
{
    expectToken(lexer, ScriptToken::LeftBrace, "'{' expected");
    return takeScriptBlock(parseBlock(lexer, false));
}
//---------------------------------------------------------------------------
void ScriptParser::expectToken(SqlLexer& lexer, ScriptToken expected, const char* message)
// Reads one token
{
    SqlToken token;
    if (nextScriptToken(lexer, token) != expected) throwScriptError(lexer, sourceMessage(scriptParserSource, message));
}
//---------------------------------------------------------------------------
ExpressionPtr ScriptParser::parseEmbeddedExpression(SqlLexer& lexer, const char* start, bool conditionMode)
// Scans tokens to the terminator, which stays unread, and analyses the text before it
{
    const char* end;
    while (true) {
        // The position is saved before each token so that the terminator can be handed back:
        // parseBlock needs the semicolon to drop the value and the closing brace to end the block.
        // The text may begin before the cursor, when the caller has already consumed its first
        // token.
        end = lexer.cursor;
        SqlToken token;
        ScriptToken code = nextScriptToken(lexer, token);
        if (code == ScriptToken::End || code == ScriptToken::Semicolon || code == ScriptToken::RightBrace) break;
        if (code == ScriptToken::LeftBrace) {
            // Only a condition may end at an opening brace, as in "if a > 0 { ... }"; the brace is
            // left for parseNestedBlock.
            if (conditionMode) break;
            throwScriptError(lexer, sourceMessage(scriptParserSource, "unexpected '{'"));
        }
    }
    lexer.cursor = end;
    AnalyzedExpression analyzed;
    analysis.analyzeExpressionText(analyzed, std::string_view(start, static_cast<size_t>(end - start)));
    return std::move(analyzed.expression);
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseExpressionStatement(SqlLexer& lexer, const char* start)
// The expression's type is the statement's value type
{
    ExpressionPtr expression = parseEmbeddedExpression(lexer, start, false);
    TypeWord type = expression->getType();
    return {std::make_unique<ScriptExpressionStatement>(std::move(expression)), type};
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseLet(SqlLexer& lexer)
// [mut] name [: type] [= value] with the type and initialization rules
{
    SqlToken token;
    ScriptToken code = nextScriptToken(lexer, token);
    bool isMutable = code == ScriptToken::Mut;
    if (isMutable) code = nextScriptToken(lexer, token);
    if (code != ScriptToken::Identifier) throwScriptError(lexer, sourceMessage(scriptParserSource, "identifier expected"));
    std::string name = decodeLiteral(token);
    if (parameterIndex.count(name)) throwScriptVariableError(lexer, "variable {0} shadows a function argument", name);
    // The index also holds the names of enclosing blocks, so an inner block cannot redeclare them.
    // Two sibling blocks may use the same name, because closeScope removes it in between.
    if (variableIndex.count(name)) throwScriptVariableError(lexer, "variable {0} shadows another variable", name);

    code = nextScriptToken(lexer, token);
    bool hasTypeText = false, hasInitializer = false;
    TypeWord type = 0;
    if (code == ScriptToken::Colon) {
        const char* typeStart = lexer.cursor;
        const char* typeEnd = typeStart;
        while (true) {
            code = nextScriptToken(lexer, token);
            if (code == ScriptToken::Equals || code == ScriptToken::Semicolon) break;
            if (code == ScriptToken::End || code == ScriptToken::RightBrace) throwScriptError(lexer, sourceMessage(scriptParserSource, "unterminated type specification"));
            // Ends the type text behind its last token, so blanks before the equals sign or
            // semicolon stay out of it.
            typeEnd = token.text + token.length;
        }
        hasTypeText = true;
        hasInitializer = code == ScriptToken::Equals;
        type = analysis.typeFromText(std::string_view(typeStart, static_cast<size_t>(typeEnd - typeStart)));
    } else if (code == ScriptToken::Equals) {
        hasInitializer = true;
    } else if (code != ScriptToken::Semicolon) {
        // A declaration ends with its type, its value or a semicolon
        throwScriptError(lexer, sourceMessage(scriptParserSource, "';' expected"));
    }

    ExpressionPtr initializer;
    // The initializer is analysed before the variable is declared, so the second x in "let x = x +
    // 1" does not resolve to the new variable. The semicolon behind an initializer is left to
    // parseBlock; without an initializer it has already been read.
    if (hasInitializer) initializer = parseEmbeddedExpression(lexer, lexer.cursor, false);
    bool initialized = hasInitializer;
    if (hasTypeText && hasInitializer) {
        coerceToType(initializer, type);
    } else if (hasTypeText) {
        if (!scriptTypeHasValue(type)) throwScriptError(lexer, sourceMessage(scriptParserSource, "missing type declaration"));
    } else if (hasInitializer) {
        type = initializer->getType();
        if (!scriptTypeHasValue(type)) throwScriptError(lexer, sourceMessage(scriptParserSource, "a variable must not have a void type"));
    }
    uint32_t variable = declareVariable(std::move(name), type, isMutable, initialized);
    return {std::make_unique<ScriptLet>(variable, std::move(initializer)), scriptVoidType};
}
//---------------------------------------------------------------------------
uint32_t ScriptParser::declareVariable(std::string name, TypeWord type, bool isMutable, bool initialized)
// Appends the record and makes it visible
{
    // The index is the position in variables, whose records stay when a scope closes, so
    // statements and parameter references can keep it. Indices grow with each declaration, which
    // keeps visibleVariables ascending for closeScope. The name must enter the map before it is
    // moved into the record.
    uint32_t index = static_cast<uint32_t>(variables.size());
    visibleVariables.push_back(index);
    variableIndex[name] = index;
    variables.push_back({std::move(name), type, static_cast<uint8_t>(isMutable), static_cast<uint8_t>(initialized)});
    return index;
}
//---------------------------------------------------------------------------
void ScriptParser::closeScope(size_t visibleMark, size_t pendingMark)
// Drops the block's variables from view and from the pending initializations
{
    // A block without declarations has nothing to remove; the pending entries it added belong to
    // outer variables and must stay for an enclosing parseIf.
    if (visibleVariables.size() <= visibleMark) return;
    auto declaredBegin = visibleVariables.begin() + static_cast<ptrdiff_t>(visibleMark);
    // Only initializations of outer variables matter after the block. With x (index 0) declared
    // outside and y (index 1) inside, pending [0, 1] becomes [0]. The binary search needs the
    // ascending indices and must run before the loop below shortens visibleVariables.
    auto kept = std::remove_if(pendingInitializations.begin() + static_cast<ptrdiff_t>(pendingMark), pendingInitializations.end(),
                               [&](uint32_t variable) { return std::binary_search(declaredBegin, visibleVariables.end(), variable); });
    pendingInitializations.erase(kept, pendingInitializations.end());
    while (visibleVariables.size() > visibleMark) {
        variableIndex.erase(variables[visibleVariables.back()].name);
        visibleVariables.pop_back();
    }
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseAssignment(SqlLexer& lexer, const std::string& name)
// The target's rules first, so the value may read the variable it initializes
{
    auto found = variableIndex.find(name);
    if (found == variableIndex.end()) throwScriptVariableError(lexer, "unknown variable {0}", name);
    uint32_t variable = found->second;
    // A variable declared without a value may be assigned once even if it is not mutable: in "let
    // x: T; x = 1; x = 2;" the second assignment is refused unless x has mut. Only the change from
    // uninitialized to initialized is recorded as pending, so no variable is listed twice, which
    // the comparison in parseIf relies on.
    if (!variables[variable].initialized) {
        variables[variable].initialized = 1;
        pendingInitializations.push_back(variable);
    } else if (!variables[variable].isMutable) {
        throwScriptVariableError(lexer, "variable {0} was not declared mutable", name);
    }
    ExpressionPtr value = parseEmbeddedExpression(lexer, lexer.cursor, false);
    coerceToType(value, variables[variable].type);
    return {std::make_unique<ScriptAssignment>(variable, std::move(value)), scriptVoidType};
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseIf(SqlLexer& lexer)
// Condition, blocks, and the rule that both branches initialize the same outer variables
{
    ExpressionPtr condition = parseEmbeddedExpression(lexer, lexer.cursor, true);
    TypeWord type = condition->getType();
    if (typeword::id(type) != static_cast<uint8_t>(SqlTypeId::Bool) || typeword::isArray(type)) throwScriptError(lexer, sourceMessage(scriptParserSource, "'if' requires boolean condition"));
    // After a branch, the entries behind this mark are the outer variables it initialized, since
    // closeScope has already removed the branch's own.
    size_t mark = pendingInitializations.size();
    auto thenBlock = parseNestedBlock(lexer);

    const char* afterThen = lexer.cursor;
    SqlToken token;
    std::unique_ptr<ScriptBlock> elseBlock;
    static constexpr const char* notInitializedMessage = "variable '{}' is not initialized on all code path";
    if (nextScriptToken(lexer, token) == ScriptToken::Else) {
        // Only a brace may follow else, so a chained test has to be written as "else { if ... }".
        expectToken(lexer, ScriptToken::LeftBrace, "'{' expected");
        std::vector<uint32_t> thenInitialized(pendingInitializations.begin() + static_cast<ptrdiff_t>(mark), pendingInitializations.end());
        // The else branch has to start from the state before the then branch. With the flags
        // cleared, reading such a variable there is an error, and its first assignment counts as
        // an initialization again.
        pendingInitializations.resize(mark);
        for (uint32_t variable : thenInitialized) variables[variable].initialized = 0;
        elseBlock = takeScriptBlock(parseBlock(lexer, false));
        std::vector<uint32_t> elseInitialized(pendingInitializations.begin() + static_cast<ptrdiff_t>(mark), pendingInitializations.end());
        // The sizes choose the side to test. A longer else list must hold a variable that the then
        // list lacks. Otherwise testing the then list is enough: then {x, y} with else {x} fails
        // on y, and then {x} with else {y} fails on x, whose flag is still 0. If both sets agree,
        // the else entries stay pending, so an enclosing if counts them for its own branch.
        if (thenInitialized.size() < elseInitialized.size()) {
            std::sort(thenInitialized.begin(), thenInitialized.end());
            for (uint32_t variable : elseInitialized)
                if (!std::binary_search(thenInitialized.begin(), thenInitialized.end(), variable)) throwScriptVariableError(lexer, notInitializedMessage, variables[variable].name);
        } else {
            for (uint32_t variable : thenInitialized)
                if (!variables[variable].initialized) throwScriptVariableError(lexer, notInitializedMessage, variables[variable].name);
        }
    } else {
        // The token just read starts the next statement and is given back. Without an else the
        // block may be skipped, so it must not be the one to initialize an outer variable.
        lexer.cursor = afterThen;
        if (pendingInitializations.size() > mark) throwScriptVariableError(lexer, notInitializedMessage, variables[pendingInitializations[mark]].name);
    }
    return {std::make_unique<ScriptIf>(std::move(condition), std::move(thenBlock), std::move(elseBlock)), scriptVoidType};
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseJump(SqlLexer& lexer, const char* start)
// Rereads the keyword; a return of a function with result carries a value; a semicolon must follow
{
    lexer.cursor = start;
    SqlToken token;
    ScriptToken code = nextScriptToken(lexer, token);
    ScriptJumpKind jumpKind = code == ScriptToken::Return ? ScriptJumpKind::Return : code == ScriptToken::Break ? ScriptJumpKind::Break : ScriptJumpKind::Continue;
    ExpressionPtr value;
    if (jumpKind != ScriptJumpKind::Return) {
        // loopDepth counts the bodies of SQL statements around this point, so a break or continue
        // outside of them is refused.
        if (!loopDepth) throwScriptError(lexer, sourceMessage(scriptParserSource, "cannot end loop"));
    } else if (scriptTypeHasValue(resultType)) {
        value = parseEmbeddedExpression(lexer, lexer.cursor, false);
        coerceToType(value, resultType);
    }
    // The jump consumes its own semicolon, which is therefore required even before a closing
    // brace. A void function parses no value, so its "return 1;" fails here.
    expectToken(lexer, ScriptToken::Semicolon, "';' expected");
    return {std::make_unique<ScriptJump>(jumpKind, std::move(value)), scriptVoidType};
}
//---------------------------------------------------------------------------
ParsedStatement ScriptParser::parseSqlStatement(SqlLexer& lexer, const char* start)
// Finds the statement's end by tokens, analyses it, then reads its loop body and else block
{
    enum class SqlEnd { Semicolon, Body, ElseBlock } ending;
    lexer.cursor = start;
    SqlToken token;
    nextScriptToken(lexer, token);
    const char* end = lexer.cursor;
    while (true) {
        ScriptToken code = nextScriptToken(lexer, token);
        if (code == ScriptToken::Semicolon) {
            ending = SqlEnd::Semicolon;
            break;
        }
        if (code == ScriptToken::LeftBrace) {
            ending = SqlEnd::Body;
            break;
        }
        if (code == ScriptToken::End) throwScriptError(lexer, sourceMessage(scriptParserSource, "';' expected"));
        // Trails the last token of the statement, so the semicolon or brace that stops the scan
        // stays out of the analysed text.
        end = lexer.cursor;
        if (code == ScriptToken::Else) {
            // else { opens the else block; any other else belongs to the statement
            SqlToken next;
            // The lookahead has its own token, so token still holds the else whose start cuts off
            // the text below. In "case when a then 1 else 0 end" no brace follows and the scan
            // goes on. The cursor returns behind else either way, which lets parseNestedBlock read
            // the brace.
            bool opensBlock = nextScriptToken(lexer, next) == ScriptToken::LeftBrace;
            lexer.cursor = end;
            if (opensBlock) {
                ending = SqlEnd::ElseBlock;
                break;
            }
        }
    }
    if (ending == SqlEnd::ElseBlock) end = token.text;

    AnalyzedStatement analyzed;
    {
        ParseArena arena;
        ParseNode* list = parseStatements(arena, std::string_view(start, static_cast<size_t>(end - start)));
        ParseNode* node = list ? list->listElement() : nullptr;
        // Without a statement node analyzed stays empty, and the dynamic_cast of its null pointer
        // below leads to the unsupported statement error.
        if (node) analyzed = analysis.analyzeStatement(*node);
    }
    if (!analyzed.parameterTypes.empty()) throwScriptError(lexer, sourceMessage(scriptParserSource, "query parameters not allowed here"));
    if (!dynamic_cast<QueryStatement*>(analyzed.statement.get())) throwScriptError(lexer, sourceMessage(scriptParserSource, "unsupported SQL statement in script"));

    std::unique_ptr<ScriptBlock> body, elseBlock;
    if (ending == SqlEnd::ElseBlock) {
        elseBlock = parseNestedBlock(lexer);
    } else if (ending == SqlEnd::Body) {
        // The opening brace is already consumed, so parseBlock is called directly. The depth is
        // raised for the body alone: a break in the else block concerns an enclosing loop, or is
        // refused if there is none.
        ++loopDepth;
        body = takeScriptBlock(parseBlock(lexer, false));
        --loopDepth;
        const char* afterBody = lexer.cursor;
        if (nextScriptToken(lexer, token) == ScriptToken::Else) elseBlock = parseNestedBlock(lexer);
        else lexer.cursor = afterBody;
    }
    return {std::make_unique<ScriptSqlStatement>(std::move(analyzed.statement), std::move(body), std::move(elseBlock)), scriptVoidType};
}
//---------------------------------------------------------------------------
void ScriptParser::checkFinalValue(std::unique_ptr<ScriptStatement>& statement, TypeWord result, bool hasValue)
// The last statement must give the value, or every path must end in return
{
    // hasValue describes the end of the whole body and is passed down unchanged. An if has the
    // value type void, so hasValue is false inside its branches: a branch ending in an expression
    // fails, and both must end in a return.
    switch (statement->kind()) {
        case ScriptStatementKind::Block: {
            auto& statements = static_cast<ScriptBlock&>(*statement).statements;
            if (statements.empty()) throwMissingReturnValue();
            // Passing the list element by reference lets the expression case replace it in place
            // with a return.
            checkFinalValue(statements.back(), result, hasValue);
            return;
        }
        case ScriptStatementKind::ExpressionStatement: {
            if (!hasValue) throwMissingReturnValue();
            ExpressionPtr expression = std::move(static_cast<ScriptExpressionStatement&>(*statement).expression);
            coerceToType(expression, result);
            statement = std::make_unique<ScriptJump>(ScriptJumpKind::Return, std::move(expression));
            return;
        }
        case ScriptStatementKind::Jump:
            if (hasValue || static_cast<ScriptJump&>(*statement).jumpKind != ScriptJumpKind::Return) throwMissingReturnValue();
            return;
        case ScriptStatementKind::If: {
            auto& branch = static_cast<ScriptIf&>(*statement);
            if (!branch.elseBlock) throwMissingReturnValue();
            // The branches move into base class pointers because the parameter is a reference to
            // such a pointer. For a block only its last statement can be replaced, not the block
            // itself, so the casts back are valid.
            std::unique_ptr<ScriptStatement> thenBlock = std::move(branch.thenBlock), elseBlock = std::move(branch.elseBlock);
            checkFinalValue(thenBlock, result, hasValue);
            checkFinalValue(elseBlock, result, hasValue);
            branch.thenBlock.reset(static_cast<ScriptBlock*>(thenBlock.release()));
            branch.elseBlock.reset(static_cast<ScriptBlock*>(elseBlock.release()));
            return;
        }
        default: throwMissingReturnValue();
    }
}
//---------------------------------------------------------------------------
std::unique_ptr<Expression> ScriptParser::resolveVariable(uint64_t length, const char* name)
// A visible, initialized variable becomes a parameter reference with its index and type
{
    auto found = variableIndex.find(std::string(name, length));
    // Null means that no script variable of this name is visible and is no error here.
    if (found == variableIndex.end()) return nullptr;
    const ScriptVariable& variable = variables[found->second];
    if (!variable.initialized) {
        std::string text;
        throw RuntimeException(sqlstate::SyntaxError, formatMessage(text, scriptParserSource, "variable '{0}' might be used uninitialized", variable.name));
    }
    // The parameter number is the position in variables, the same number that the let and
    // assignment statements carry.
    return std::make_unique<ParamExpression>(found->second, variable.type);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
