#include "rts/statement/Statement.hpp"
#include "cts/algebra/AnalyzePlan.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/Operator.hpp"
#include "cts/algebra/PlanReader.hpp"
#include "cts/algebra/PlanWriter.hpp"
#include "cts/codegen/algebra/CompilePlan.hpp"
#include "cts/codegen/algebra/ResultAcceptor.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/database/Database.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <array>
#include <future>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source of the statements' messages
constexpr const char* statementSource = "rts/statement/Statement";
/// The command tags by statement kind
constexpr std::array<std::string_view, statementkind::count> commandTags = {
    "ALTER ROLE", "BEGIN", "COMMIT", "COPY", "CREATE VIEW", "CREATE FOREIGN TABLE", "CREATE FUNCTION", "CREATE INDEX", "CREATE ROLE", "SAVEPOINT",
    "CREATE SCHEMA", "CREATE TABLE", "CREATE VIEW", "DEALLOCATE", "DELETE", "DROP", "EXECUTE", "EXPLAIN", "INSERT", "PREPARE",
    "RELEASE", "ROLLBACK", "ROLLBACK TO", "SELECT", "SET", "SHOW", "UPDATE", "VACUUM", "VISUALIZE"};
//---------------------------------------------------------------------------
void writeQueryStatementJson(QueryStatement& statement, PlanWriter& writer)
// The plan, then one compact object per output column, the kind and the
// returns-rows flag
{
    JSONWriter::Object object(writer, true);
    object.key("plan");
    statement.planRoot->serialize(writer);
    object.key("output");
    {
        JSONWriter::Array columns(writer);
        for (auto& column : statement.output) {
            columns.next();
            JSONWriter::Object entry(writer);
            entry.writeString("name", column.name);
            entry.key("iu");
            column.expression->serialize(writer);
            entry.key("collate");
            writeJsonCollation(writer, &column.collation);
        }
    }
    object.writeUnsigned("type", statement.kind);
    object.writeBool("query", statement.rowsFlag);
}
//---------------------------------------------------------------------------
std::string queryStatementJsonText(QueryStatement& statement, PlanWriter::OperatorOffsets* offsets)
// Through a fresh writer; records the operators' text offsets when asked
{
    StringOutputStream out;
    {
        PlanWriter writer(out);
        writer.setOperatorOffsets(offsets);
        writeQueryStatementJson(statement, writer);
    }
    return out.take();
}
//---------------------------------------------------------------------------
/// The group of a synchronous execution: hands the outcome to the waiting thread
class SynchronousStatementGroup final : public TaskGroup {
    public:
    /// The outcome: empty on success, else the statement's error
    std::promise<std::optional<RuntimeException>> outcome;

    /// Fulfils the promise from a local, so the waiter may destroy the group at once
    void done() override {
        auto promise = std::move(outcome);
        promise.set_value(std::nullopt);
    }
    /// Hands the error over
    void onError(const RuntimeException& error) override {
        auto promise = std::move(outcome);
        promise.set_value(error);
    }
};
//---------------------------------------------------------------------------
uint64_t scannedTuplesOf(Operator* op)
// Scans add their estimate, the rest their inputs'
{
    uint64_t sum = 0;
    if (op->getShape() == OperatorShape::Scan) {
        double estimate = op->outputCardinality();
        if (estimate > 0) sum += static_cast<uint64_t>(estimate);
    }
    for (unsigned index = 0; Operator* input = op->getInput(index); ++index) sum += scannedTuplesOf(input);
    return sum;
}
}
//---------------------------------------------------------------------------
std::string_view commandTag(uint32_t kind)
// The tag of a kind
{
    return (kind < commandTags.size()) ? commandTags[kind] : std::string_view();
}
//---------------------------------------------------------------------------
std::string commandCompletion(uint32_t kind, int64_t count)
// The count in signed decimal. SET and SHOW answer their bare tag, which
// clients parse, whatever rows SHOW sent.
{
    std::string text(commandTag(kind));
    if (kind == statementkind::Insert) return text + " 0 " + std::to_string(count);
    if (count >= 0 && kind != statementkind::Set && kind != statementkind::Show) text += " " + std::to_string(count);
    return text;
}
//---------------------------------------------------------------------------
std::string_view QueryStatement::writeCommandName() const
// The lock level tells a modifying plan
{
    return lockLevel ? commandTag(kind) : std::string_view();
}
//---------------------------------------------------------------------------
uint64_t Statement::execute(ResultAcceptor& /*acceptor*/)
// The analysed statements run once statement execution exists
{
    throw RuntimeException(sqlstate::FeatureNotSupported, std::string(commandTag(getKind())) + " not implemented yet");
}
//---------------------------------------------------------------------------
uint64_t Statement::executeAndWait(ResultAcceptor& acceptor, bool /*runInline*/)
// The execution runs on the scheduler in a group whose end fulfils a promise
// this thread waits for; the statement's error is raised here as a copy
{
    std::unique_ptr<StatementExecution> execution = createExecution(acceptor);
    requireNonWorkerThread();
    SynchronousStatementGroup group;
    std::future<std::optional<RuntimeException>> outcome = group.outcome.get_future();
    execution->run(currentTransaction(), group);
    scheduleTaskGroup(group);
    if (std::optional<RuntimeException> error = outcome.get()) throw RuntimeException(*error);
    return execution->result();
}
//---------------------------------------------------------------------------
QueryOutputColumn::QueryOutputColumn(std::string name, std::unique_ptr<IURefExpression> expression, const Collation& collation)
    : name(std::move(name)), expression(std::move(expression)), collation(collation)
// Constructor
{
}
//---------------------------------------------------------------------------
QueryOutputColumn::~QueryOutputColumn() = default;
QueryOutputColumn::QueryOutputColumn(QueryOutputColumn&&) noexcept = default;
QueryOutputColumn& QueryOutputColumn::operator=(QueryOutputColumn&&) noexcept = default;
//---------------------------------------------------------------------------
QueryStatement::QueryStatement() = default;
//---------------------------------------------------------------------------
QueryStatement::QueryStatement(OperatorPtr planRoot, std::vector<QueryOutputColumn> output, uint32_t kind, bool returnsRows)
    : planRoot(std::move(planRoot)), output(std::move(output)), kind(kind), rowsFlag(returnsRows)
// The plan root knows how much it modifies
{
    if (this->planRoot) lockLevel = this->planRoot->modificationLevel();
}
//---------------------------------------------------------------------------
QueryStatement::~QueryStatement() = default;
//---------------------------------------------------------------------------
void QueryStatement::writeJson(PlanWriter& writer)
// The shared writer
{
    writeQueryStatementJson(*this, writer);
}
//---------------------------------------------------------------------------
std::string QueryStatement::planJsonText()
// The statement's JSON without operator offsets
{
    return queryStatementJsonText(*this, nullptr);
}
//---------------------------------------------------------------------------
std::unique_ptr<QueryStatement> QueryStatement::readJson(std::string_view text, Catalog* catalog)
// The plan through the operator factory, the columns' references through the
// reader's IU names; the lock level follows from the plan read
{
    PlanReader reader(catalog);
    MemoryInputStream in(text.size(), text.data());
    if (!reader.document.parse(in)) return nullptr;
    const JSONValue& root = reader.document.root();
    OperatorPtr plan(readOperator(reader, root.getObject("plan")).release());
    std::vector<QueryOutputColumn> columns;
    for (const JSONValue* entry = root.getArray("output").getFirstChild(); entry; entry = entry->getNext()) {
        std::unique_ptr<Expression> expression = readExpression(reader, *entry->findMember("iu", true));
        if (!dynamic_cast<IURefExpression*>(expression.get())) throw RuntimeException(sqlstate::InternalError, sourceMessage(statementSource, "output column is no IU reference"));
        std::unique_ptr<IURefExpression> reference(static_cast<IURefExpression*>(expression.release()));
        Collation collation{};
        readJsonCollation(nullptr, *entry->findMember("collate", true), &collation);
        columns.emplace_back(entry->getString("name"), std::move(reference), collation);
    }
    return std::make_unique<QueryStatement>(std::move(plan), std::move(columns), static_cast<uint32_t>(root.getUnsigned("type")), root.getBool("query"));
}
//---------------------------------------------------------------------------
OperatorPtr QueryStatement::releasePlan()
// The statement keeps no plan
{
    return std::move(planRoot);
}
//---------------------------------------------------------------------------
uint64_t QueryStatement::estimateScannedTuples()
// Over the whole tree
{
    return 1 + (planRoot ? scannedTuplesOf(planRoot.get()) : 0);
}
//---------------------------------------------------------------------------
void QueryStatement::optimizePhase(unsigned phase)
// With default options
{
    OptimizerOptions options;
    optimizePhase(options, phase);
}
//---------------------------------------------------------------------------
void QueryStatement::optimizePhase(OptimizerOptions& options, unsigned phase)
// The pass may replace the root
{
    planRoot->optimize(options, phase, planRoot);
}
//---------------------------------------------------------------------------
void QueryStatement::dropCompiledPlan()
// The next preparation compiles again
{
    plan.reset();
}
//---------------------------------------------------------------------------
void QueryStatement::prepareAnalyze(bool verbose)
// The JSON with the offset of every operator, by ascending offset, becomes
// the measuring root's plan; the former outputs are evaluated and dropped
{
    PlanWriter::OperatorOffsets offsets;
    std::string text = queryStatementJsonText(*this, &offsets);
    std::vector<std::pair<uint64_t, Operator*>> byOffset;
    for (auto& [op, offset] : offsets) byOffset.emplace_back(offset, const_cast<Operator*>(op));
    std::sort(byOffset.begin(), byOffset.end());
    std::vector<AnalyzePlan::PlanReference> references(byOffset.size());
    for (size_t index = 0; index < byOffset.size(); ++index) {
        references[index].op.set(byOffset[index].second);
        references[index].offset = static_cast<uint32_t>(byOffset[index].first);
    }
    std::vector<ExpressionPtr> expressions;
    for (auto& column : output) expressions.emplace_back(nullptr, std::move(column.expression));
    output.clear();
    auto iu = std::make_unique<IU>(typeword::make(SqlTypeId::Text), "");
    IU* planIU = iu.get();
    planRoot = OperatorPtr(new AnalyzePlan(std::move(planRoot), std::move(text), std::move(references), std::move(expressions), std::move(iu), verbose));
    output.emplace_back("plan", std::make_unique<IURefExpression>(planIU), Collation{});
    kind = statementkind::Explain;
    rowsFlag = true;
}
//---------------------------------------------------------------------------
uint64_t QueryStatement::execute(ResultAcceptor& /*acceptor*/)
// A query runs as executions of its compiled plan
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(statementSource, "Statement cannot be executed without spawning scheduler tasks"));
}
//---------------------------------------------------------------------------
void QueryStatement::compileFor(ResultAcceptor& acceptor, bool exclusive, const volatile uint8_t* canceled)
// A plan compiled under the other lock mode, for another acceptor (a
// prepared statement run by an EXECUTE with its own) or against an older
// catalog (it may miss an index to maintain) is replaced; the version is
// read first, so a change during the compilation recompiles the next time
{
    Transaction* transaction = currentTransaction();
    uint64_t catalogVersion = transaction && transaction->getDatabase() ? transaction->getDatabase()->getCatalogVersion() : 0;
    if (plan && static_cast<bool>(plan->compiledWithExclusiveLock) == exclusive && plan->acceptorIdentity == acceptor.identity && (!catalogVersion || catalogVersion == compiledCatalogVersion)) return;
    // An acceptor without parameter types (an EXECUTE's) is shown the
    // types of the last compilation that had some, for this compilation only
    bool publish = !acceptor.parameterCount && !parameterTypes.empty();
    if (!publish) parameterTypes.assign(acceptor.parameterTypes, acceptor.parameterTypes + acceptor.parameterCount);
    struct Published {
        ResultAcceptor& acceptor;
        bool active;
        ~Published() {
            if (!active) return;
            acceptor.parameterTypes = nullptr;
            acceptor.parameterCount = 0;
        }
    } published{acceptor, publish};
    if (publish) {
        acceptor.parameterTypes = parameterTypes.data();
        acceptor.parameterCount = static_cast<uint32_t>(parameterTypes.size());
    }
    // The translators look up tables, their storage and indexes in the
    // catalog, which concurrent DDL changes under the exclusive latch
    SchemaAccess::Shared catalogAccess;
    if (transaction && transaction->getDatabase()) catalogAccess = transaction->getDatabase()->readSchema();
    compilePlan(acceptor, *this, exclusive, canceled, static_cast<CompilationMode>(acceptor.compilationModeOverride()));
    compiledCatalogVersion = catalogVersion;
}
//---------------------------------------------------------------------------
void QueryStatement::prepareExecution(ResultAcceptor& acceptor)
// A modifying plan needs the shared schema lock, a large modification run as
// a single statement the exclusive one of a bulk load (when nobody else holds
// it), then the writer locks of its relations; outside a transaction
// nothing is locked
{
    Transaction* transaction = currentTransaction();
    if (!transaction) return compileFor(acceptor, false, nullptr);
    if (lockLevel && transaction->getSchemaLock().mode() == SchemaLock::None) {
        bool bulk = lockLevel == 2 && transaction->getState() == TransactionState::Implicit && transaction->startBulkLoad();
        if (!bulk) transaction->ensureSchemaLock();
    }
    bool exclusive = transaction->getSchemaLock().mode() == SchemaLock::Exclusive;
    compileFor(acceptor, exclusive, reinterpret_cast<const volatile uint8_t*>(&transaction->canceled));
    passRunGates(*transaction);
}
//---------------------------------------------------------------------------
void QueryStatement::passRunGates(Transaction& transaction)
// Unregistered writers publish at once and take no lock
{
    if (!plan || !transaction.isRegistered()) return;
    for (TaskGate* gate : plan->runGates) transaction.passGate(*gate);
}
//---------------------------------------------------------------------------
void QueryStatement::compile(ResultAcceptor& acceptor)
// Ahead of execution, without a transaction's locks
{
    compileFor(acceptor, lockLevel == 2, nullptr);
}
//---------------------------------------------------------------------------
std::unique_ptr<StatementExecution> QueryStatement::createExecution(ResultAcceptor& acceptor)
// Locked and compiled first
{
    prepareExecution(acceptor);
    return std::make_unique<QueryExecution>(*this, acceptor);
}
//---------------------------------------------------------------------------
uint64_t QueryStatement::executeAndWait(ResultAcceptor& acceptor, bool runInline)
// Inline, the run's tasks all run here in a group of its own, morsel after
// morsel; the group raises the run's error once the run cleaned up
{
    if (!runInline && (!plan || !plan->singleThreaded)) return Statement::executeAndWait(acceptor, runInline);
    Transaction* transaction = currentTransaction();
    transaction->startStatement();
    prepareExecution(acceptor);
    TaskGroup group;
    PlanExecution run(*plan, ++runCount);
    run.start(group, transaction, 0);
    runInlineTasks(group, true);
    group.finishGroup();
    return run.result().value_or(0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
