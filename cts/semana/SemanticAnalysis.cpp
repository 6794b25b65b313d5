#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/optimizer/OptimizePlan.hpp"
#include "cts/semana/ExpandedView.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/OuterVariableResolver.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cstdint>
#include <string_view>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* semanticAnalysisSource = "cts/semana/SemanticAnalysis";
/// The stack an analysis may use before it is refused as too complex
constexpr uintptr_t semanticAnalysisStackLimit = 1u << 20;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SemanticAnalysis::SemanticAnalysis(SessionSettings* settings, OptimizerOptions* options, OuterVariableResolver* outer)
    : options(options), settings(settings), outer(outer)
// Remembers the address of a local of this frame as the stack base
{
    char base = 0;
    stackBase = reinterpret_cast<uintptr_t>(&base);
    viewCache.max_load_factor(0.9f);
}
//---------------------------------------------------------------------------
SemanticAnalysis::~SemanticAnalysis()
// The members release the views and the catalog latch
{
}
//---------------------------------------------------------------------------
void SemanticAnalysis::checkRecursionDepth() const
// Compares the distance of this frame to the constructor's
{
    char here = 0;
    uintptr_t current = reinterpret_cast<uintptr_t>(&here);
    uintptr_t distance = current > stackBase ? current - stackBase : stackBase - current;
    // A thread whose stack is smaller than the distance stops at its own limit
    if (distance > semanticAnalysisStackLimit || isStackLow()) throw RuntimeException(sqlstate::StatementTooComplex, sourceMessage(semanticAnalysisSource, "query too complex, recursion limited exceeded"));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::finishQuery(OperatorPtr& plan)
// Settles the expanded views before the plan is optimized
{
    viewCache.clear();
    if (!finishWithoutOptimizing) optimizeQuery(plan);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::optimizeQuery(OperatorPtr& plan)
// All phases, or only the removal of dependent joins when the setting
// switched the optimizer off
{
    if (!options) return;
    if (options->enabled) {
        optimizePlan(*options, plan);
    } else if (isOptimizerDisabledBySetting()) {
        resolveDependentJoins(*options, plan);
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::optimizeStatement(Statement& statement)
// Only a query statement's plan is ever left to this step. The schema lock
// a modification needs depends on the estimates of its input, so it is
// taken from the optimized plan, as the statement's constructor takes it
// from a plan optimized during the analysis.
{
    if (!std::exchange(planAwaitsOptimization, false)) return;
    auto& query = static_cast<QueryStatement&>(statement);
    try {
        optimizeQuery(query.planRoot);
        query.lockLevel = query.planRoot->modificationLevel();
    } catch (const RuntimeException&) {
        abortFailedStatement(currentTransaction());
        throw;
    }
}
//---------------------------------------------------------------------------
void SemanticAnalysis::abortFailedStatement(Transaction* transaction)
// The options of a caller that handles the failure itself keep it. The
// rollback undoes the transaction's catalog changes under the exclusive
// catalog latch, so the analysis gives up its shared hold first: it would
// wait for itself, and every other reader behind it
{
    if (!transaction || (options && options->keepTransactionOnFailure)) return;
    schema = SchemaAccess::Shared();
    transaction->abortStatement();
}
//---------------------------------------------------------------------------
void SemanticAnalysis::notImplemented(const char* text)
// Raises 0A000
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(semanticAnalysisSource, text));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::notImplemented(std::string&& text)
// Raises 0A000
{
    throw RuntimeException(sqlstate::FeatureNotSupported, std::move(text));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::invalidAstNode()
// Raises XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(semanticAnalysisSource, "invalid AST node encountered"));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::functionCallError(int32_t state, const char* message, std::string_view name)
// Formats the message with the name
{
    throw RuntimeException(state, formatText(sourceMessage(semanticAnalysisSource, message), name));
}
//---------------------------------------------------------------------------
const ParseNode* parseListValue(const ParseNode* cell)
// The cell's element
{
    return cell->listElement();
}
//---------------------------------------------------------------------------
void parseListNext(const ParseNode*& cell)
// The cell's successor
{
    cell = cell->listNext();
}
//---------------------------------------------------------------------------
std::vector<const ParseNode*> parseListToVector(const ParseNode* list)
// Empty elements (empty statements) are left out
{
    std::vector<const ParseNode*> elements;
    for (const ParseNode* cell = parseListBegin(list); cell; parseListNext(cell))
        if (const ParseNode* element = parseListValue(cell)) elements.push_back(element);
    return elements;
}
//---------------------------------------------------------------------------
std::string SemanticAnalysis::identifierText(const ParseNode& token)
// Decodes by the token's literal kind, then checks UTF-8
{
    std::string text = decodeStringLiteral(&token, static_cast<LiteralKind>(token.variant()));
    checkUtf8(text.data(), text.data() + text.size());
    return text;
}
//---------------------------------------------------------------------------
int32_t SemanticAnalysis::integerLiteralValue(const ParseNode& token)
// Decodes the token and reads it as an integer; range and syntax errors propagate
{
    std::string text = decodeStringLiteral(&token, static_cast<LiteralKind>(token.variant()));
    return IntegerRuntime::input(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Borrowed), typeword::make(SqlTypeId::Integer), nullptr);
}
//---------------------------------------------------------------------------
std::optional<bool> SemanticAnalysis::booleanOptionValue(const ParseNode* value)
// The grammar gives TRUE and ON as Literal 11, FALSE as Literal 4, every other argument as a token or node
{
    if (!value) return true;
    if (value->kind() == ParseNodeKind::Literal && (value->variant() == 4 || value->variant() == 11)) return value->variant() == 11;
    if (bool result; value->isToken() && parseBooleanSpelling(result, identifierText(*value))) return result;
    return std::nullopt;
}
//---------------------------------------------------------------------------
double SemanticAnalysis::numericConstantValue(const ParseNode& node)
// A token, or a unary minus over one whose sign is flipped
{
    const ParseNode* token = &node;
    bool negate = false;
    if (node.kind() == ParseNodeKind::UnaryExpression && node.variant() == 11 && node.child(0) && node.child(0)->isToken()) {
        token = node.child(0);
        negate = true;
    } else if (!node.isToken()) {
        invalidAstNode();
    }
    std::string text = decodeStringLiteral(token, static_cast<LiteralKind>(token->variant()));
    double value = DoubleRuntime::input(RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Borrowed), typeword::make(SqlTypeId::Double), nullptr);
    return negate ? -value : value;
}
//---------------------------------------------------------------------------
int32_t SemanticAnalysis::constantInteger(const ParseNode& node, const char* message)
// Analyses against an empty scope; the result must be a non-null integer constant
{
    Scope scope(nullptr);
    OperatorPtr input;
    AnalyzedExpression analyzed;
    analyzeExpression(analyzed, node, scope, input, false);
    auto* expression = analyzed.expression.get();
    if (expression && expression->getType() == typeword::make(SqlTypeId::Integer) && expression->getKind() == ExpressionKind::Const) {
        auto& value = static_cast<ConstExpression*>(expression)->getValue();
        if (!value.isNull) return value.getInt32();
    }
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisSource, message));
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeExpressionText(AnalyzedExpression& out, std::string_view text)
// Parses into a temporary arena and analyses the tree in a parentless scope; the locals go input first, arena last
{
    ParseArena arena;
    ParseNode* node = parseExpression(arena, text);
    if (!node) throw RuntimeException(sqlstate::SyntaxError, sourceMessage(semanticAnalysisSource, "syntax error: empty expression"));
    Scope scope(nullptr);
    OperatorPtr input;
    analyzeExpression(out, *node, scope, input, false);
}
//---------------------------------------------------------------------------
void SemanticAnalysis::analyzeArguments(std::vector<FunctionArgument>& arguments, Scope* scope, OperatorPtr* input)
// Each argument once, in order
{
    Scope empty(nullptr);
    OperatorPtr noInput;
    for (auto& argument : arguments) analyzeArgument(argument, scope ? *scope : empty, input ? *input : noInput);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
