#include "rts/statement/QueryRunner.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Session.hpp"
#include "rts/statement/Statement.hpp"
#include "rts/transaction/Transaction.hpp"
#include <string>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the runner's messages
constexpr const char* queryRunnerSource = "rts/statement/QueryRunner";
/// The SQLSTATE of a text without exactly one statement
constexpr int32_t runnerSyntaxErrorState = packSqlState("42601");
//---------------------------------------------------------------------------
/// Gives the setting `parallel` a value for a scope and restores it after
class RunnerParallelismScope {
    /// The setting; null when left alone
    Setting* setting = nullptr;
    /// The text before
    std::string previous;
    /// Was it at its default before?
    bool wasDefault = false;

    public:
    /// Constructor; 0 leaves the setting alone
    explicit RunnerParallelismScope(uint32_t workers) {
        if (!workers) return;
        setting = findSetting("parallel");
        previous = setting->valueText();
        wasDefault = setting->getState() == Setting::State::Default;
        if (!setting->set(std::to_string(workers))) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(queryRunnerSource, "invalid parallelism"));
    }
    /// Destructor
    ~RunnerParallelismScope() {
        if (!setting) return;
        if (wasDefault)
            setting->reset();
        else
            setting->set(previous);
    }
    RunnerParallelismScope(const RunnerParallelismScope&) = delete;
    RunnerParallelismScope& operator=(const RunnerParallelismScope&) = delete;
};
//---------------------------------------------------------------------------
/// The one statement of a parsed list; 42601 for none or several
const ParseNode& runnerSingleStatement(ParseNode* list)
// Empty statements do not count
{
    const ParseNode* found = nullptr;
    for (ParseNode* cell = list; cell; cell = cell->listNext()) {
        if (!cell->listElement()) continue;
        if (found) throw RuntimeException(runnerSyntaxErrorState, sourceMessage(queryRunnerSource, "cannot run several statements at once"));
        found = cell->listElement();
    }
    if (!found) throw RuntimeException(runnerSyntaxErrorState, sourceMessage(queryRunnerSource, "empty statement"));
    return *found;
}
//---------------------------------------------------------------------------
/// The command tag as a client sees it
std::string runnerCompletionTag(const Statement& statement, uint64_t count)
// INSERT with the zero object id, query statements with their count
{
    std::string tag(commandTag(statement.getKind()));
    if (statement.getKind() == statementkind::Insert) return tag + " 0 " + std::to_string(count);
    if (statement.getCategory() == 1) return tag + " " + std::to_string(count);
    return tag;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RunnableStatement::RunnableStatement() = default;
RunnableStatement::RunnableStatement(RunnableStatement&&) noexcept = default;
RunnableStatement& RunnableStatement::operator=(RunnableStatement&&) noexcept = default;
//---------------------------------------------------------------------------
RunnableStatement::~RunnableStatement()
// The statement before the analysis and the parse trees
{
    statement.reset();
    analysis.reset();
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
RunnableStatement QueryRunner::analyze(std::string_view text)
// The analysis gives up its shared catalog access at the end, as the server
// does: a bulk load or a catalog change of the statement takes the catalog
// exclusively on this thread
{
    TransactionContextScope context(transaction);
    RunnableStatement result;
    result.arena = std::make_unique<ParseArena>();
    const ParseNode& node = runnerSingleStatement(parseStatements(*result.arena, text));
    result.analysis = std::make_unique<SemanticAnalysis>(&session->settings, &optimizerOptions, nullptr);
    result.statement = result.analysis->dispatchStatement(node);
    result.analysis->schema = SchemaAccess::Shared();
    return result;
}
//---------------------------------------------------------------------------
uint64_t QueryRunner::execute(Statement& statement, ResultAcceptor& acceptor)
// Always the scheduler's road, which commits an implicit transaction
{
    TransactionContextScope context(transaction);
    RunnerParallelismScope parallel(parallelism);
    return statement.Statement::executeAndWait(acceptor, false);
}
//---------------------------------------------------------------------------
uint64_t QueryRunner::runText(std::string_view text, ResultAcceptor& acceptor, QueryResult* result)
// Describes the statement before it runs
{
    RunnableStatement runnable = analyze(text);
    Statement& statement = *runnable.statement;
    if (result) {
        result->kind = statement.getKind();
        if (auto* query = dynamic_cast<QueryStatement*>(&statement); query && query->returnsRows())
            for (auto& column : query->output) {
                result->columnNames.push_back(column.name);
                result->columnTypes.push_back(column.expression->getType());
            }
    }
    uint64_t count = execute(statement, acceptor);
    if (result) {
        result->count = count;
        result->commandTag = runnerCompletionTag(statement, count);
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
