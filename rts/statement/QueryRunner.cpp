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
constexpr int32_t syntaxErrorState = packSqlState("42601");
//---------------------------------------------------------------------------
/// Gives the setting `parallel` a value for a scope and restores it after
class ParallelismScope {
    /// The setting; null when left alone
    Setting* setting = nullptr;
    /// The text before
    std::string previous;
    /// Was it at its default before?
    bool wasDefault = false;

    public:
    /// Constructor; 0 leaves the setting alone
    explicit ParallelismScope(uint32_t workers) {
        if (!workers) return;
        setting = findSetting("parallel");
        previous = setting->valueText();
        wasDefault = setting->getState() == Setting::State::Default;
        if (!setting->set(std::to_string(workers))) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(queryRunnerSource, "invalid parallelism"));
    }
    /// Destructor
    ~ParallelismScope() {
        if (!setting) return;
        if (wasDefault)
            setting->reset();
        else
            setting->set(previous);
    }
    ParallelismScope(const ParallelismScope&) = delete;
    ParallelismScope& operator=(const ParallelismScope&) = delete;
};
//---------------------------------------------------------------------------
/// The one statement of a parsed list; 42601 for none or several
const ParseNode& singleStatement(ParseNode* list)
// Empty statements do not count
{
    const ParseNode* found = nullptr;
    for (ParseNode* cell = list; cell; cell = cell->listNext()) {
        if (!cell->listElement()) continue;
        if (found) throw RuntimeException(syntaxErrorState, sourceMessage(queryRunnerSource, "cannot run several statements at once"));
        found = cell->listElement();
    }
    if (!found) throw RuntimeException(syntaxErrorState, sourceMessage(queryRunnerSource, "empty statement"));
    return *found;
}
//---------------------------------------------------------------------------
/// The command tag as a client sees it
std::string completionTag(const Statement& statement, uint64_t count)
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
uint64_t QueryRunner::runText(std::string_view text, ResultAcceptor& acceptor, QueryResult* result)
// The analysis keeps its shared catalog access while a query runs, as the
// plan points into the catalog; other statements run without it, so that
// catalog changes can take the catalog exclusively
{
    TransactionContextScope context(transaction);
    ParseArena arena;
    const ParseNode& node = singleStatement(parseStatements(arena, text));
    SemanticAnalysis analysis(&session->settings, &optimizerOptions, nullptr);
    std::unique_ptr<Statement> statement = analysis.dispatchStatement(node);
    if (statement->getCategory() != 1) analysis.schema = SchemaAccess::Shared();
    if (result) {
        result->kind = statement->getKind();
        if (auto* query = dynamic_cast<QueryStatement*>(statement.get()); query && query->returnsRows())
            for (auto& column : query->output) {
                result->columnNames.push_back(column.name);
                result->columnTypes.push_back(column.expression->getType());
            }
    }
    ParallelismScope parallel(parallelism);
    uint64_t count = statement->Statement::executeAndWait(acceptor, false);
    if (result) {
        result->count = count;
        result->commandTag = completionTag(*statement, count);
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
