#include "rts/statement/QueryRunner.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/ExecuteStatement.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include "rts/transaction/Transaction.hpp"
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the runner's messages
constexpr const char* queryRunnerSource = "rts/statement/QueryRunner";
//---------------------------------------------------------------------------
/// Gives the setting `parallel` a value for a scope and restores it after
class QueryRunnerParallelism {
    /// The setting; null when left alone
    Setting* setting = nullptr;
    /// The text before
    std::string previous;
    /// Was it at its default before?
    bool wasDefault = false;

    public:
    /// Constructor; 0 leaves the setting alone
    explicit QueryRunnerParallelism(uint32_t workers) {
        if (!workers) return;
        setting = findSetting("parallel");
        previous = setting->valueText();
        wasDefault = setting->getState() == Setting::State::Default;
        if (!setting->set(std::to_string(workers))) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(queryRunnerSource, "invalid parallelism"));
    }
    /// Destructor
    ~QueryRunnerParallelism() {
        if (!setting) return;
        if (wasDefault)
            setting->reset();
        else
            setting->set(previous);
    }
    QueryRunnerParallelism(const QueryRunnerParallelism&) = delete;
    QueryRunnerParallelism& operator=(const QueryRunnerParallelism&) = delete;
};
//---------------------------------------------------------------------------
/// The one statement of an SQL text; 0A000 for none or several
const ParseNode& runnerSingleStatement(ParseArena& arena, std::string_view text)
// The text enters here, so it is checked as UTF-8 first; empty statements do not count
{
    checkUtf8(text.data(), text.data() + text.size());
    std::vector<const ParseNode*> statements = parseListToVector(parseStatements(arena, text));
    if (statements.size() != 1) throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(queryRunnerSource, "single query required"));
    return *statements.front();
}
//---------------------------------------------------------------------------
/// Does the command tag of the statement carry its count?
bool runnerTagCounts(const Statement& statement)
// Query statements and INSERT
{
    return statement.getCategory() == 1 || statement.getKind() == statementkind::Insert;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
QueryRunner::QueryRunner(Transaction& transaction)
    : transaction(&transaction), session(transaction.getSession())
// The transaction's session, else an own one
{
    if (!session) {
        ownSession = std::make_unique<Session>();
        session = ownSession.get();
    }
}
//---------------------------------------------------------------------------
QueryRunner::~QueryRunner() = default;
//---------------------------------------------------------------------------
AnalyzedText::AnalyzedText() = default;
AnalyzedText::~AnalyzedText() = default;
AnalyzedText::AnalyzedText(AnalyzedText&&) noexcept = default;
AnalyzedText& AnalyzedText::operator=(AnalyzedText&&) noexcept = default;
//---------------------------------------------------------------------------
AnalyzedText QueryRunner::analyze(Session& session, OptimizerOptions& options, std::string_view text)
// The analysis gives up its shared catalog access on return: a bulk load or
// a catalog change of the statement takes the catalog exclusively on the
// thread that runs it
{
    ParseArena arena;
    const ParseNode& node = runnerSingleStatement(arena, text);
    registerStatementAnalyses();
    SemanticAnalysis analysis(&session.settings, &options, nullptr);
    AnalyzedText result;
    result.statement = analysis.dispatchStatement(node);
    return result;
}
//---------------------------------------------------------------------------
AnalyzedText QueryRunner::analyze(Session& session, OptimizerOptions& options, std::string_view text, std::span<const TypeWord> parameterTypes)
// The given types are the analysis's first parameter types; the whole
// statement analysis then requires every parameter's type to be known
{
    ParseArena arena;
    const ParseNode& node = runnerSingleStatement(arena, text);
    registerStatementAnalyses();
    SemanticAnalysis analysis(&session.settings, &options, nullptr);
    analysis.parameterTypes.assign(parameterTypes.begin(), parameterTypes.end());
    AnalyzedStatement analyzed = analysis.analyzeStatement(node);
    AnalyzedText result;
    result.statement = std::move(analyzed.statement);
    result.parameterTypes = std::move(analyzed.parameterTypes);
    return result;
}
//---------------------------------------------------------------------------
AnalyzedText QueryRunner::analyze(std::string_view text)
// In the runner's transaction
{
    TransactionContextScope context(transaction);
    return analyze(*session, optimizerOptions, text);
}
//---------------------------------------------------------------------------
uint64_t QueryRunner::execute(Statement& statement, ResultAcceptor& acceptor)
// The base's road even for serial query plans, so that the bracket commits.
// A failure before the bracket (the compilation, EXECUTE's lookup) aborts
// the statement here; one inside it has aborted it already.
{
    TransactionContextScope context(transaction);
    try {
        QueryRunnerParallelism parallel(parallelism);
        return statement.Statement::executeAndWait(acceptor, false);
    } catch (...) {
        StatementExecution::abortOutsideBracket(*transaction);
        throw;
    }
}
//---------------------------------------------------------------------------
uint64_t QueryRunner::runText(std::string_view text, ResultAcceptor& acceptor, QueryResult* result)
// Described before it runs, an EXECUTE as the statement it runs (as clients
// see it); a failure of the parse, the analysis or the description aborts
// the statement, as execute does for its own
{
    TransactionContextScope context(transaction);
    AnalyzedText analyzed;
    std::unique_ptr<Statement>& statement = analyzed.statement;
    Statement* described = nullptr;
    bool tagCounts = false;
    try {
        analyzed = analyze(*session, optimizerOptions, text);
        described = statement.get();
        if (described->getKind() == statementkind::Execute) described = static_cast<ExecuteStatement*>(described)->resolve().statement.get();
        // Kept now: an EXECUTE of a DEALLOCATE removes what it ran
        tagCounts = runnerTagCounts(*described);
        if (result) {
            result->kind = described->getKind();
            if (auto* query = dynamic_cast<QueryStatement*>(described); query && query->returnsRows())
                for (auto& column : query->output) {
                    result->columnNames.push_back(column.name);
                    result->columnTypes.push_back(column.expression->getType());
                }
        }
    } catch (...) {
        StatementExecution::abortOutsideBracket(*transaction);
        throw;
    }
    uint64_t count = execute(*statement, acceptor);
    if (result) {
        if (described == statement.get()) result->kind = described->completionKind();
        result->count = count;
        result->commandTag = commandCompletion(result->kind, tagCounts ? static_cast<int64_t>(count) : -1);
    }
    return count;
}
//---------------------------------------------------------------------------
uint64_t QueryRunner::run(std::string_view text, ResultAcceptor& acceptor)
// Nothing described
{
    return runText(text, acceptor, nullptr);
}
//---------------------------------------------------------------------------
QueryResult QueryRunner::query(std::string_view text)
// The rows of statements that return none are dropped
{
    TextResultAcceptor acceptor(compilationMode);
    QueryResult result;
    runText(text, acceptor, &result);
    std::vector<TextRow> rows = acceptor.takeRows();
    if (!result.columnNames.empty()) result.rows = std::move(rows);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
