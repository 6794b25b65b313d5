#include "cts/semana/QueryStatement.hpp"
#include "cts/algebra/plan/AnalyzePlan.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanWriter.hpp"
#include "cts/optimizer/OptimizePlan.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/Collation.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/InputStream.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
/// The source of the statements' messages
constexpr const char* statementSource = "cts/semana/QueryStatement";
/// The compiler of query statements, once code generation registered it
std::atomic<QueryCompiler> queryCompiler{nullptr};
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
QueryCompiler registerQueryCompiler(QueryCompiler compiler)
// Released, so a worker that loads it sees the compiler's code ready
{
    return queryCompiler.exchange(compiler, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
std::string_view QueryStatement::writeCommandName() const
// The lock level tells a modifying plan
{
    return lockLevel ? commandTag(kind) : std::string_view();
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
std::string QueryStatement::toJsonText()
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
void QueryStatement::optimizePhase(OptimizerPhase phase)
// With default options
{
    OptimizerOptions options;
    optimizePhase(options, phase);
}
//---------------------------------------------------------------------------
void QueryStatement::optimizePhase(OptimizerOptions& options, OptimizerPhase phase)
// The pass may replace the root; joins are ordered by the optimizer's
// join ordering unless the options bring their own
{
    if (!options.joinOrderer) installJoinOrdering(options);
    planRoot->optimize(options, phase, planRoot);
}
//---------------------------------------------------------------------------
void QueryStatement::dropCompiledPlan()
// The next preparation compiles again
{
    plan.reset();
}
//---------------------------------------------------------------------------
void QueryStatement::wrapForAnalyze(bool verbose)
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
// Code generation decides whether the plan it has still serves
{
    QueryCompiler compiler = queryCompiler.load(std::memory_order_acquire);
    if (!compiler) throw RuntimeException(sqlstate::InternalError, sourceMessage(statementSource, "no compiler of query statements registered"));
    compiler(*this, acceptor, exclusive, canceled);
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
    transaction.clearViewVersions();
    for (TaskGate* gate : plan->runGates) transaction.passGate(*gate);
}
//---------------------------------------------------------------------------
void QueryStatement::compile(ResultAcceptor& acceptor)
// Ahead of execution, without a transaction's locks; a cancel of the
// current transaction stops it
{
    Transaction* transaction = currentTransaction();
    compileFor(acceptor, lockLevel == 2, transaction ? reinterpret_cast<const volatile uint8_t*>(&transaction->canceled) : nullptr);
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
