#include "rts/statement/StatementRoad.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/execution/Statement.hpp"
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the road's messages
constexpr const char* statementRoadSource = "rts/statement/StatementRoad";
//---------------------------------------------------------------------------
/// Step 1: the one statement of an SQL text; 0A000 for none or several
const ParseNode& parseOneStatement(ParseArena& arena, std::string_view text)
// The text enters here, so it is checked as UTF-8 first; empty statements do not count
{
    checkUtf8(text.data(), text.data() + text.size());
    std::vector<const ParseNode*> statements = parseListToVector(parseStatements(arena, text));
    if (statements.size() != 1) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(statementRoadSource, "single query required"));
    return *statements.front();
}
//---------------------------------------------------------------------------
/// Step 2: the statement of a parse tree, its plan not optimized yet; with
/// parameter types, the analysis that requires every parameter's type
AnalyzedStatement analyzeParsedStatement(SemanticAnalysis& analysis, const ParseNode& node, const std::span<const TypeWord>* parameterTypes)
// The optimisation is left to the caller's next step
{
    analysis.deferOptimization = true;
    if (!parameterTypes) {
        AnalyzedStatement result;
        result.statement = analysis.dispatchStatement(node);
        // A text without parameter values has no parameters, except those
        // that a PREPARE declares for its later EXECUTEs
        if (!analysis.parameterTypes.empty() && node.kind() != ParseNodeKind::Prepare)
            throw RuntimeException(sqlstate::UndefinedParameter, formatText(sourceMessage(statementRoadSource, "there is no parameter ${0}"), static_cast<uint64_t>(analysis.parameterTypes.size())));
        return result;
    }
    analysis.parameterTypes.assign(parameterTypes->begin(), parameterTypes->end());
    return analysis.analyzeStatement(node);
}
//---------------------------------------------------------------------------
/// Steps 1 to 3: parse, analyse, optimise
AnalyzedStatement analyzeText(Session& session, OptimizerOptions& options, std::string_view text, const std::span<const TypeWord>* parameterTypes)
// The analysis holds the catalog shared until it ends, after the
// optimisation: a bulk load or a catalog change of the statement takes the
// catalog exclusively on the thread that runs it
{
    ParseArena arena;
    const ParseNode& node = parseOneStatement(arena, text);
    SemanticAnalysis analysis(&session.settings, &options, nullptr);
    AnalyzedStatement analyzed = analyzeParsedStatement(analysis, node, parameterTypes);
    analysis.optimizeStatement(*analyzed.statement);
    return analyzed;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
AnalyzedStatement analyzeStatementText(Session& session, OptimizerOptions& options, std::string_view text)
// Without parameter types
{
    return analyzeText(session, options, text, nullptr);
}
//---------------------------------------------------------------------------
AnalyzedStatement analyzeStatementText(Session& session, OptimizerOptions& options, std::string_view text, std::span<const TypeWord> parameterTypes)
// The given types are the analysis's first parameter types
{
    return analyzeText(session, options, text, &parameterTypes);
}
//---------------------------------------------------------------------------
void compileStatement(Statement& statement, ResultAcceptor& acceptor)
// A query statement compiles through the compiler code generation
// registered at start-up (installQueryCompilation); other statements
// prepare what they need
{
    statement.prepareExecution(acceptor);
}
//---------------------------------------------------------------------------
std::unique_ptr<StatementExecution> createStatementRun(Statement& statement, ResultAcceptor& acceptor)
// The statement compiles itself when it was not compiled for the acceptor
{
    return statement.createExecution(acceptor);
}
//---------------------------------------------------------------------------
uint64_t runStatement(Statement& statement, ResultAcceptor& acceptor)
// The base's road even for serial query plans, so that the bracket commits
{
    return statement.Statement::executeAndWait(acceptor, false);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
