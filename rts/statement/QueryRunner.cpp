#include "rts/statement/QueryRunner.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/execution/StatementExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/statement/ExecuteStatement.hpp"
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
AnalyzedStatement QueryRunner::analyze(std::string_view text)
// In the runner's transaction
{
    TransactionContextScope context(transaction);
    return analyzeStatementText(*session, optimizerOptions, text);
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
        return runStatement(statement, acceptor);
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
    AnalyzedStatement analyzed;
    std::unique_ptr<Statement>& statement = analyzed.statement;
    Statement* described = nullptr;
    bool tagCounts = false;
    try {
        analyzed = analyzeStatementText(*session, optimizerOptions, text);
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
