#include "rts/statement/StatementAnalysis.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/TypeOperations.hpp"
#include "rts/statement/DeallocateStatement.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/PrepareStatement.hpp"
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* preparedStatementAnalysisSource = "rts/statement/PreparedStatementAnalysis";
//---------------------------------------------------------------------------
/// The session's prepared statement of a name; raises 26000 when there is none
PreparedStatement& requirePreparedStatement(const std::string& name)
// Through the current transaction's session
{
    Session* session = currentSession();
    PreparedStatement* prepared = session ? session->findPreparedStatement(name) : nullptr;
    if (!prepared) throw RuntimeException(sqlstate::InvalidSqlStatementName, formatText(sourceMessage(preparedStatementAnalysisSource, "prepared statement \"{0}\" does not exist"), name));
    return *prepared;
}
//---------------------------------------------------------------------------
/// The first part of a folded expression whose evaluation failed, or null
const ErrorExpression* findFailedPart(Expression& expression)
// Depth first on an explicit stack, the first operand first
{
    std::vector<Expression*> pending{&expression};
    while (!pending.empty()) {
        Expression* current = pending.back();
        pending.pop_back();
        if (current->getKind() == ExpressionKind::Error) return static_cast<const ErrorExpression*>(current);
        uint32_t count = 0;
        while (ExpressionPtr* slot = current->getChildSlot(count)) {
            if (!*slot) break;
            ++count;
        }
        for (uint32_t index = count; index-- > 0;) pending.push_back(current->getChildSlot(index)->get());
    }
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::unique_ptr<PrepareStatement> analyzePrepare(SemanticAnalysis& analysis, const ParseNode& node)
// Declared types first, then the inner statement, which may infer more.
// The parameters are the EXECUTEs': the values a Parse of the PREPARE
// binds are none of them.
{
    if (!node.child(0) || !node.child(2)) analysis.invalidAstNode();
    analysis.parameterTypes.clear();
    for (const ParseNode* cell = parseListBegin(node.child(1)); cell; parseListNext(cell)) {
        const ParseNode& type = *parseListValue(cell);
        if (std::string_view(type.text, type.length) == "unknown")
            analysis.parameterTypes.push_back(typeword::nullableBit);
        else
            analysis.parameterTypes.push_back(analysis.resolveTypeName(type, -1) | typeword::nullableBit);
    }
    std::unique_ptr<Statement> statement = analysis.dispatchStatement(*node.child(2));
    // The decoded name, which EXECUTE and DEALLOCATE look up
    std::string name = analysis.identifierText(*node.child(0));
    // The text lets a portal's later runs analyse the statement anew
    std::string text(node.child(2)->wholeText());
    return std::make_unique<PrepareStatement>(std::move(name), boost::container::small_vector<TypeWord, 8>(analysis.parameterTypes.begin(), analysis.parameterTypes.end()), std::move(statement), std::move(text));
}
//---------------------------------------------------------------------------
std::unique_ptr<ExecuteStatement> analyzeExecute(SemanticAnalysis& analysis, const ParseNode& node)
// One constant per parameter of the prepared statement, converted to its type
{
    if (!node.child(0)) analysis.invalidAstNode();
    std::string name = analysis.identifierText(*node.child(0));
    PreparedStatement& prepared = requirePreparedStatement(name);
    auto wrongCount = [&]() {
        throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(preparedStatementAnalysisSource, "wrong number of parameters for prepared statement \"{0}\", which requires {1}"), name, static_cast<uint64_t>(prepared.parameterTypes.size())));
    };
    boost::container::small_vector<Value, 8> values;
    const ParseNode* cell = parseListBegin(node.child(1));
    for (TypeWord type : prepared.parameterTypes) {
        if (!cell) wrongCount();
        // The value is kept once, not copied with a plan: a long text folds
        UnlimitedFoldingScope unlimited;
        // No column can be referenced; the plan slot is discarded
        Scope scope(nullptr);
        OperatorPtr input;
        AnalyzedExpression argument;
        analysis.analyzeExpression(argument, *parseListValue(cell), scope, input, false);
        analysis.coerceForStore(argument.expression, type);
        ExpressionPtr& value = argument.expression;
        if (value->isConstant()) {
            if (analysis.options) value->simplifyGuarded(analysis.options, OptimizerPhase::Simplify, nullptr, value, 0);
            if (value->getKind() != ExpressionKind::Const && value->isConstant()) value->foldToConstant(value, 0, false);
        }
        // A constant whose computation or conversion fails reports its own error
        if (const ErrorExpression* error = findFailedPart(*value)) throw RuntimeException(static_cast<int32_t>(error->getCode()), error->getMessage());
        if (value->getKind() != ExpressionKind::Const)
            throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage(preparedStatementAnalysisSource, "parameters must be constants in prepared statement \"{0}\""), name));
        values.push_back(static_cast<const ConstExpression&>(*value).getValue());
        parseListNext(cell);
    }
    // Too many arguments are refused like too few
    if (cell) wrongCount();
    return std::make_unique<ExecuteStatement>(std::move(name), std::move(values), prepared.parameterTypes);
}
//---------------------------------------------------------------------------
std::unique_ptr<DeallocateStatement> analyzeDeallocate(SemanticAnalysis& analysis, const ParseNode& node)
// A name that must be prepared, or ALL
{
    if (!node.child(0)) return std::make_unique<DeallocateStatement>(std::string(), true);
    std::string name = analysis.identifierText(*node.child(0));
    requirePreparedStatement(name);
    return std::make_unique<DeallocateStatement>(std::move(name), false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
