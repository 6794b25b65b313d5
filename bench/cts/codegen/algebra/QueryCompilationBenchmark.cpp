#include "bench/BenchmarkSupport.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/backend/CompilationMode.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/CompilePlan.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/ModuleCompilation.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/optimizer/OptimizePlan.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include "rts/statement/StatementRuntime.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/transaction/Transaction.hpp"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
// Compile latency of queries per phase (parse, semantic analysis,
// optimisation, IR generation, backend compilation) and the scan-and-filter
// throughput of a compiled plan over a mapped table, per compilation mode.
// The phases are driven one by one, as the server's statement compilation
// runs them. Every benchmark first runs its query once and checks that it
// outputs the rows its table's data implies, and the scan checks each of
// its runs; a failed check ends the benchmark with an error and the program
// with status 1.
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The namespace "public" of the default catalog
constexpr uint32_t publicNamespace = 2;
/// The columns of the benchmark tables: a bigint not null, b, c, d bigint
constexpr uint32_t benchColumnCount = 4;
/// The rows of the table t, which the compile-phase queries read
constexpr uint64_t compileTableRows = 1000;
/// The rows of the scanned table; --rows=<n>
uint64_t scanTableRows = 10000000;
/// Set by every benchmark that failed: the program then exits with status 1
std::atomic<bool> anyBenchmarkFailed{false};
//---------------------------------------------------------------------------
/// A compilation mode that the mode-dependent benchmarks measure, and the
/// name it has in their names
struct BenchMode {
    /// The name
    const char* name;
    /// The mode
    CompilationMode mode;
};
/// The measured modes; a new backend's mode is one more line
constexpr BenchMode benchModes[] = {
    {"Interpreted", CompilationMode::Interpreted},
    {"DestinationDriven", CompilationMode::DestinationDriven},
    {"Cheap", CompilationMode::Cheap},
    {"Optimized", CompilationMode::Optimized},
    {"Adaptive", CompilationMode::Adaptive},
};
/// The mode that checks the queries of the phases that have no mode: the
/// bytecode VM, the reference of the other backends
constexpr CompilationMode referenceMode = CompilationMode::Interpreted;
//---------------------------------------------------------------------------
/// The data of a benchmark table of n rows: row i holds a = i, b = a
/// permutation of 0 .. n - 1 scattered over the rows, c = i % 100 and d = i,
/// NULL in every 10th row. Both the table's fill and the expected results
/// of the queries come from here.
class BenchRows {
    /// The rows
    uint64_t count;
    /// Coprime to count, so that i -> i * multiplier mod count permutes the rows
    uint64_t multiplier;

    public:
    /// The values of one row
    struct Row {
        /// The columns
        int64_t a, b, c, d;
        /// Is d NULL?
        bool dIsNull;
    };

    /// Constructor; count is at least 1
    explicit BenchRows(uint64_t count);
    /// The rows
    uint64_t size() const { return count; }
    /// The values of a row
    Row operator[](uint64_t row) const;
    /// The rows that satisfy a predicate
    template <typename Predicate>
    uint64_t countWhere(Predicate predicate) const {
        uint64_t selected = 0;
        for (uint64_t row = 0; row < count; ++row) selected += predicate((*this)[row]) ? 1 : 0;
        return selected;
    }
};
//---------------------------------------------------------------------------
BenchRows::BenchRows(uint64_t count)
    : count(count), multiplier(static_cast<uint64_t>(static_cast<double>(count) * 0.6180339887498949))
// Near the golden section, neighbouring rows get b values far apart
{
    while (std::gcd(multiplier, count) != 1) ++multiplier;
}
//---------------------------------------------------------------------------
BenchRows::Row BenchRows::operator[](uint64_t row) const
// The product is taken in 128 bits, so that the permutation holds for every count
{
    auto b = static_cast<uint64_t>((static_cast<unsigned __int128>(row) * multiplier) % count);
    auto i = static_cast<int64_t>(row);
    return Row{i, static_cast<int64_t>(b), i % 100, i, row % 10 == 0};
}
//---------------------------------------------------------------------------
/// A measured query and the rows it outputs over its table's data
struct BenchQuery {
    /// The name in the benchmark names
    std::string name;
    /// The text
    std::string text;
    /// The rows its runs must output
    uint64_t expectedRows;
};
//---------------------------------------------------------------------------
/// The text of a file of the TPC-H material in the source tree
std::string readTpchFile(const std::string& name)
// Raises when it cannot be read
{
    std::ifstream in(std::string(TALVO_TPCH_DIR) + "/" + name);
    if (!in) throw RuntimeException(sqlstate::InternalError, "cannot read " + std::string(TALVO_TPCH_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
//---------------------------------------------------------------------------
/// The short statements of a client's transaction over the table accounts
/// (a paged table with a primary key, rows 1 to shortTableRows) and the
/// table history: a lookup by key, an update by key and a one-row insert
constexpr const char* shortStatementSchema[] = {
    "create table accounts (aid integer not null primary key, bid integer, abalance integer, filler char(84)) with (storage = paged)",
    "create table history (tid integer, bid integer, aid integer, delta integer, mtime timestamp, filler char(22)) with (storage = paged)",
    "insert into accounts select g, 1, 0, '' from generate_series(1, 1000) g",
};
//---------------------------------------------------------------------------
/// The queries of the compile phases: over t a one-table filter and a
/// projection of 20 expressions over the table's columns; TPC-H queries 1,
/// 5 and 18 over the empty TPC-H tables (compilation does not depend on
/// the rows, and their runs output none); the short statements of a
/// client's transaction (each run outputs one row: the lookup its row, the
/// update and the insert their count)
const std::vector<BenchQuery>& compileQueries()
// Built once
{
    static const std::vector<BenchQuery> queries = [] {
        BenchRows rows(compileTableRows);
        std::vector<BenchQuery> tpch;
        for (int number : {1, 5, 18}) tpch.push_back({"tpch" + std::to_string(number), readTpchFile("queries/" + std::to_string(number) + ".sql"), 0});
        return std::vector<BenchQuery>{
            {"filter", "select a, b from t where b < 1000 and c <> 7", rows.countWhere([](const BenchRows::Row& row) { return row.b < 1000 && row.c != 7; })},
            {"projection20", R"(
select a + 1, a - b, a * 2, b + c, c - d, d * 3, a + b + c, (a - 1) * (b + 1), abs(b - c), a % 7,
       b / 3, c + 100, d - a, a * b, b * c - d, (c + d) * 2, a = b, b < c, c <> d, coalesce(b, c, 0)
from t)",
             rows.size()},
            tpch[0], tpch[1], tpch[2],
            {"keyLookup", "select abalance from accounts where aid = 17", 1},
            {"keyUpdate", "update accounts set abalance = abalance + 5 where aid = 17", 1},
            {"rowInsert", "insert into history (tid, bid, aid, delta, mtime) values (3, 1, 17, 5, current_timestamp)", 1}};
    }();
    return queries;
}
//---------------------------------------------------------------------------
/// Raises unless a run output the rows that the query's data implies
void expectRows(uint64_t output, const BenchQuery& query)
// The query named by its benchmark name
{
    if (output != query.expectedRows)
        throw RuntimeException(sqlstate::InternalError, "query " + query.name + " output " + std::to_string(output) + " rows where its data implies " + std::to_string(query.expectedRows));
}
//---------------------------------------------------------------------------
/// Ends a benchmark with the error being handled and marks the program failed
void failBenchmark(benchmark::State& state)
// Inside a catch block
{
    anyBenchmarkFailed.store(true);
    bench::reportFailure(state, std::current_exception());
}
//---------------------------------------------------------------------------
/// The text sink of the output: adds up the bytes and rows, from any worker
class BenchTextSink final : public OutputTarget {
    public:
    /// The bytes written
    std::atomic<uint64_t> bytes{0};
    /// The rows ended
    std::atomic<uint64_t> rows{0};

    /// No effect
    void prepare(uint64_t /*length*/) override {}
    /// Adds the length
    void write(const char* /*data*/, uint64_t length) override { bytes.fetch_add(length, std::memory_order_relaxed); }
};
//---------------------------------------------------------------------------
/// Counts an output row
void benchCountRow(BenchTextSink* sink) { sink->rows.fetch_add(1, std::memory_order_relaxed); }
/// The descriptor of benchCountRow
const RuntimeFunctionDescriptor benchCountRowDescriptor = RuntimeFunctionDescriptor::describe("benchCountRow", &benchCountRow, 0);
//---------------------------------------------------------------------------
/// The output: writes the text of every output column, as a client protocol
/// does, and counts the row
class BenchOutput final : public OutputTranslator {
    /// The sink
    BenchTextSink* sink;
    /// The output columns
    std::vector<Expression*> columns;

    public:
    /// Constructor
    BenchOutput(CompilationContext& context, Pipeline* pipeline, BenchTextSink* sink, std::vector<Expression*> columns) : OutputTranslator(context, pipeline, columns), sink(sink), columns(std::move(columns)) {}

    /// Writes the columns' texts and counts the row
    void consume(ConsumerContext& consumer) override {
        CodeGen& codegen = *context->codegen;
        IRPtr target(codegen, static_cast<OutputTarget*>(sink));
        for (Expression* column : columns) emitOutputValue(consumer.evaluate(column), target);
        const uint32_t arguments[] = {IRPtr(codegen, sink).id};
        codegen.callRuntime(benchCountRowDescriptor, arguments, 1);
    }
};
//---------------------------------------------------------------------------
/// The result target of the benchmarked statements
class BenchAcceptor final : public ResultAcceptor {
    public:
    /// The sink of the output
    BenchTextSink sink;

    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext& context, Pipeline* rootPipeline, QueryStatement& statement) override {
        std::vector<Expression*> columns;
        for (auto& column : statement.output) columns.push_back(column.expression.get());
        return std::make_unique<BenchOutput>(context, rootPipeline, &sink, std::move(columns));
    }
};
//---------------------------------------------------------------------------
/// A task group whose end the benchmark waits for
class BenchGroup final : public TaskGroup {
    /// Guards ended
    std::mutex mutex;
    /// Signals ended
    std::condition_variable endedSignal;
    /// Has the group ended?
    bool ended = false;

    /// Marks the end
    void end() {
        std::lock_guard guard(mutex);
        ended = true;
        endedSignal.notify_all();
    }

    public:
    /// The error, when the run failed
    std::optional<RuntimeException> error;

    void done() override { end(); }
    void onError(const RuntimeException& failure) override {
        error.emplace(failure);
        end();
    }
    /// Returns once the group ended
    void wait() {
        std::unique_lock guard(mutex);
        endedSignal.wait(guard, [this] { return ended; });
    }
};
//---------------------------------------------------------------------------
/// An in-memory database with bigint tables in "public", created once per
/// process. Its tables are created and filled by committed transactions, as
/// a client's CREATE TABLE and INSERT would be: the plans run in
/// transactions of their own, which see committed rows only.
class BenchDatabase {
    /// The tables created so far by row count
    std::map<uint64_t, std::string> filledTables;

    /// Creates a table; returns its slot
    uint32_t createTable(const std::string& name);
    /// Appends the rows
    void fill(uint32_t slot, const BenchRows& rows);
    /// Creates and fills a table, commits, and continues the analyses in a
    /// new transaction whose snapshot holds the table
    void createFilledTable(const std::string& name, uint64_t rows);
    /// Creates the empty TPC-H tables as CREATE TABLE statements do, and
    /// commits them
    void createTpchTables();
    /// Runs the statements of a text one after another, each committed
    void runStatements(const std::string& text);
    /// Starts the next statement of the analyses' transaction after a commit
    void continueAfterCommit();

    public:
    /// The database
    Database database{nullptr};
    /// The transaction of the analyses and compilations, which creates and
    /// fills the tables too; current on the benchmark's thread
    std::unique_ptr<Transaction> transaction;
    /// Makes it current
    std::unique_ptr<TransactionContextScope> scope;
    /// The transaction the plans run in: an implicit transaction per run,
    /// as a connection runs its statements
    std::unique_ptr<Transaction> runTransaction;
    /// The session settings of the analyses
    SessionSettings settings;

    /// Constructor; creates the table t for the compilations
    BenchDatabase();
    /// Destructor; commits, then the database stops its threads
    ~BenchDatabase();
    /// The one instance, created at first use
    static BenchDatabase& get();
    /// Destroys the instance, if any, while the process's statics still live
    static void release();
    /// The name of a filled table of a row count, created at first use
    const std::string& tableOfRows(uint64_t rows);
};
//---------------------------------------------------------------------------
BenchDatabase::BenchDatabase()
// The analyses' transaction stays open between the tables' commits
{
    database.createInMemory();
    transaction = std::make_unique<Transaction>(&database);
    scope = std::make_unique<TransactionContextScope>(transaction.get());
    runTransaction = std::make_unique<Transaction>(&database);
    transaction->startStatement();
    transaction->ensureSchemaLock();
    createFilledTable("t", compileTableRows);
    createTpchTables();
    for (const char* statement : shortStatementSchema) runStatements(statement);
}
//---------------------------------------------------------------------------
BenchDatabase::~BenchDatabase()
// The catalog's versions outlive the transaction's allocator
{
    transaction->commitIfActive();
    scope.reset();
    transaction.reset();
    runTransaction.reset();
}
//---------------------------------------------------------------------------
/// The instance of BenchDatabase
std::unique_ptr<BenchDatabase> benchDatabaseInstance;
//---------------------------------------------------------------------------
BenchDatabase& BenchDatabase::get()
// Created at first use
{
    if (!benchDatabaseInstance) benchDatabaseInstance = std::make_unique<BenchDatabase>();
    return *benchDatabaseInstance;
}
//---------------------------------------------------------------------------
void BenchDatabase::release()
// Before exit: the database stops its threads and releases its storage
{
    shutdownScheduler();
    benchDatabaseInstance.reset();
}
//---------------------------------------------------------------------------
uint32_t BenchDatabase::createTable(const std::string& name)
// In the catalog of "public", with its mapped storage
{
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    Catalog& catalog = *guard.getCatalog();
    CatalogTable table(publicNamespace, 1, name);
    table.columns.push_back(TableColumn{"a", typeword::make(SqlTypeId::BigInt), {}, ""});
    for (const char* column : {"b", "c", "d"}) table.columns.push_back(TableColumn{column, typeword::make(SqlTypeId::BigInt, 0, 0, true), {}, ""});
    uint32_t slot = catalog.tables.allocate();
    catalog.tables.placeAt(slot, std::move(table)).markCreated(catalog, false);
    catalog.namespaces.at(publicNamespace).tableObjects.insert(name, TableObjectId(TableObjectKind::Table, slot));
    database.createTableStorage(slot, catalog.tables.at(slot));
    guard.commit(0);
    return slot;
}
//---------------------------------------------------------------------------
void BenchDatabase::fill(uint32_t slot, const BenchRows& rows)
// Tuples in the relation layout straight through the mapped writer, in the
// current transaction
{
    auto* relation = static_cast<RelationMapped*>(database.lookupStorage(TableObjectId(TableObjectKind::Table, slot).value));
    const RelationLayout& layout = RelationLogic::of(*database.getCatalog()->tables.at(slot).logic).getLayout();
    alignas(16) uint8_t writer[sizeof(RelationMapped::Writer)];
    alignas(16) uint8_t local[RelationMapped::insertLocalStateSize()];
    auto* w = reinterpret_cast<RelationMapped::Writer*>(writer);
    auto* state = reinterpret_cast<StatisticsLocalState*>(local);
    RelationMapped::setupInsert(w, relation);
    RelationMapped::initializeInsertLocalState(w, state);
    std::vector<uint8_t> tuple(layout.tupleSize);
    uint32_t offsets[benchColumnCount];
    for (uint32_t column = 0; column < benchColumnCount; ++column) offsets[column] = layout.columns[column].blockOffset >> 16;
    const RelationLayout::Column& nullable = layout.columns[benchColumnCount - 1];
    for (uint64_t row = 0; row < rows.size(); ++row) {
        BenchRows::Row values = rows[row];
        std::fill(tuple.begin(), tuple.end(), 0);
        const int64_t columns[benchColumnCount] = {values.a, values.b, values.c, values.d};
        for (uint32_t column = 0; column < benchColumnCount; ++column) std::memcpy(tuple.data() + offsets[column], &columns[column], 8);
        if (values.dIsNull) tuple[layout.nullOffset + (nullable.nullBit >> 3)] |= static_cast<uint8_t>(1u << (nullable.nullBit & 7));
        RelationMapped::insert(w, tuple.data(), state);
    }
    RelationMapped::destroyInsertLocalState(w, state);
    RelationMapped::Writer::destroy(w);
}
//---------------------------------------------------------------------------
void BenchDatabase::createFilledTable(const std::string& name, uint64_t rows)
// Until the commit the rows are seen by the writing transaction alone
{
    fill(createTable(name), BenchRows(rows));
    continueAfterCommit();
}
//---------------------------------------------------------------------------
void BenchDatabase::continueAfterCommit()
// The analyses read the schema under the transaction's lock
{
    transaction->commitIfActive();
    transaction->startStatement();
    transaction->ensureSchemaLock();
}
//---------------------------------------------------------------------------
void BenchDatabase::createTpchTables()
// The schema file of the TPC-H test
{
    runStatements(readTpchFile("schema.sql"));
}
//---------------------------------------------------------------------------
void BenchDatabase::runStatements(const std::string& text)
// Catalog statements execute here, queries through the scheduler
{
    ParseArena arena;
    // The parse tree points into the text
    ParseNode* list = parseStatements(arena, text);
    if (!list) throw RuntimeException(sqlstate::InternalError, "no statements in " + text);
    BenchAcceptor acceptor;
    registerStatementAnalyses();
    for (ParseNode* node = list; node && node->listElement(); node = node->listNext()) {
        OptimizerOptions options;
        SemanticAnalysis analysis(&settings, &options, nullptr);
        analysis.schema = database.readSchema();
        std::unique_ptr<Statement> statement = analysis.dispatchStatement(*node->listElement());
        analysis.schema = SchemaAccess::Shared();
        if (dynamic_cast<QueryStatement*>(statement.get())) {
            statement->executeAndWait(acceptor, false);
        } else {
            statement->prepareExecution(acceptor);
            statement->execute(acceptor);
        }
        continueAfterCommit();
    }
}
//---------------------------------------------------------------------------
const std::string& BenchDatabase::tableOfRows(uint64_t rows)
// One table per row count, kept for the process
{
    auto found = filledTables.find(rows);
    if (found != filledTables.end()) return found->second;
    std::string name = "rows" + std::to_string(rows);
    createFilledTable(name, rows);
    return filledTables.emplace(rows, name).first->second;
}
//---------------------------------------------------------------------------
/// Parses one statement into the arena
const ParseNode& parseOne(ParseArena& arena, const std::string& text)
// The first element of the statement list
{
    ParseNode* list = parseStatements(arena, text);
    if (!list || !list->listElement()) throw RuntimeException(sqlstate::InternalError, "no statement");
    return *list->listElement();
}
//---------------------------------------------------------------------------
/// Analyses a parsed query without optimising it
std::unique_ptr<QueryStatement> analyzeQuery(BenchDatabase& db, const ParseNode& node)
// The dispatch of the server, with the optimizer switched off
{
    OptimizerOptions options;
    options.enabled = false;
    SemanticAnalysis analysis(&db.settings, &options, nullptr);
    analysis.schema = db.database.readSchema();
    std::unique_ptr<Statement> statement = analysis.dispatchStatement(node);
    auto* query = dynamic_cast<QueryStatement*>(statement.get());
    if (!query) throw RuntimeException(sqlstate::InternalError, "no query statement");
    statement.release();
    return std::unique_ptr<QueryStatement>(query);
}
//---------------------------------------------------------------------------
/// Optimises a statement's plan
void optimizeQuery(QueryStatement& statement)
// With fresh default options, as each statement gets them
{
    OptimizerOptions options;
    optimizePlan(options, statement.planRoot);
}
//---------------------------------------------------------------------------
/// A query compiled through all phases into a runnable plan of a mode, with
/// the statement and the acceptor the plan uses. Stays in place: the
/// generated code holds the sink's address.
class CompiledQuery {
    /// The parse tree's arena
    ParseArena arena;
    /// The analysed and optimised statement
    std::unique_ptr<QueryStatement> statement;
    /// The target of the output
    BenchAcceptor acceptor;
    /// The plan; destroyed first
    std::unique_ptr<ExecutionPlan> plan;
    /// The number of the last run
    uint64_t runNumber = 0;

    public:
    /// Constructor; compiles the text
    CompiledQuery(BenchDatabase& db, const std::string& text, CompilationMode mode);
    CompiledQuery(const CompiledQuery&) = delete;
    CompiledQuery& operator=(const CompiledQuery&) = delete;

    /// The runnable plan
    const ExecutionPlan* getPlan() const { return plan.get(); }
    /// Runs the plan once on the process-wide scheduler, in a statement of
    /// the database's run transaction; returns the rows it output. Raises
    /// the run's error.
    uint64_t run(BenchDatabase& db);
};
//---------------------------------------------------------------------------
CompiledQuery::CompiledQuery(BenchDatabase& db, const std::string& text, CompilationMode mode)
// Phase after phase, as the server compiles a statement
{
    statement = analyzeQuery(db, parseOne(arena, text));
    optimizeQuery(*statement);
    PlanProgram compilation = generatePlanProgram(acceptor, *statement, false, mode);
    plan = compilePlanProgram(*compilation, acceptor, false, nullptr, mode, 0.0);
}
//---------------------------------------------------------------------------
uint64_t CompiledQuery::run(BenchDatabase& db)
// The statement bracket of the server: an implicit transaction commits
// after a success and rolls back after a failure
{
    Transaction& transaction = *db.runTransaction;
    transaction.startStatement();
    uint64_t before = acceptor.sink.rows.load();
    BenchGroup group;
    try {
        PlanExecution execution(*plan, ++runNumber);
        execution.start(group, &transaction, 1);
        scheduleTaskGroup(group);
        group.wait();
    } catch (...) {
        transaction.abortStatement();
        throw;
    }
    if (group.error) {
        transaction.abortStatement();
        throw RuntimeException(*group.error);
    }
    transaction.commitIfActive();
    return acceptor.sink.rows.load() - before;
}
//---------------------------------------------------------------------------
/// Compiles a query for a mode and raises unless a run outputs the rows
/// its data implies
void checkQuery(BenchDatabase& db, const BenchQuery& query, CompilationMode mode)
// Outside the timing
{
    CompiledQuery compiled(db, query.text, mode);
    expectRows(compiled.run(db), query);
}
//---------------------------------------------------------------------------
/// Phase 1: parsing the text
void parsePhase(benchmark::State& state, const BenchQuery& query)
// A fresh arena each time
{
    try {
        checkQuery(BenchDatabase::get(), query, referenceMode);
        for (auto _ : state) {
            ParseArena arena;
            benchmark::DoNotOptimize(parseStatements(arena, query.text));
        }
    } catch (...) {
        failBenchmark(state);
    }
}
//---------------------------------------------------------------------------
/// Checks the query with a mode, then runs body(database, parse tree) over
/// the query parsed once; a raised error fails the benchmark
template <typename Body>
void overParsedQuery(benchmark::State& state, const BenchQuery& query, CompilationMode mode, Body body)
// The arena lives as long as the runs
{
    ParseArena arena;
    try {
        BenchDatabase& db = BenchDatabase::get();
        checkQuery(db, query, mode);
        body(db, parseOne(arena, query.text));
    } catch (...) {
        failBenchmark(state);
    }
}
//---------------------------------------------------------------------------
/// Phase 2: semantic analysis of a parsed query into an algebra plan
void analysisPhase(benchmark::State& state, const BenchQuery& query)
// The parse tree is made once
{
    overParsedQuery(state, query, referenceMode, [&state](BenchDatabase& db, const ParseNode& node) {
        for (auto _ : state) benchmark::DoNotOptimize(analyzeQuery(db, node));
    });
}
//---------------------------------------------------------------------------
/// Phase 3: logical optimisation of an analysed plan
void optimizationPhase(benchmark::State& state, const BenchQuery& query)
// A fresh analysis for each run, outside the timing
{
    overParsedQuery(state, query, referenceMode, [&state](BenchDatabase& db, const ParseNode& node) {
        for (auto _ : state) {
            state.PauseTiming();
            std::unique_ptr<QueryStatement> statement = analyzeQuery(db, node);
            state.ResumeTiming();
            optimizeQuery(*statement);
            benchmark::DoNotOptimize(statement->planRoot.get());
        }
    });
}
//---------------------------------------------------------------------------
/// Phase 4 (IR generation) or 5 (backend compilation of the IR program into
/// a runnable plan) of an optimised plan for a mode
void laterPhase(benchmark::State& state, const BenchQuery& query, CompilationMode mode, bool backend)
// A fresh optimised plan (and program for phase 5) for each run, outside the timing
{
    overParsedQuery(state, query, mode, [&state, mode, backend](BenchDatabase& db, const ParseNode& node) {
        for (auto _ : state) {
            state.PauseTiming();
            std::unique_ptr<QueryStatement> statement = analyzeQuery(db, node);
            optimizeQuery(*statement);
            BenchAcceptor acceptor;
            PlanProgram compilation;
            std::unique_ptr<ExecutionPlan> plan;
            if (backend) compilation = generatePlanProgram(acceptor, *statement, false, mode);
            state.ResumeTiming();
            if (backend)
                plan = compilePlanProgram(*compilation, acceptor, false, nullptr, mode, 0.0);
            else
                compilation = generatePlanProgram(acceptor, *statement, false, mode);
            state.PauseTiming();
            plan.reset();
            compilation.reset();
            state.ResumeTiming();
        }
    });
}
//---------------------------------------------------------------------------
/// Phase 4: code generation of an optimised plan into an IR program
void codeGenerationPhase(benchmark::State& state, const BenchQuery& query, CompilationMode mode)
// The IR generation timed
{
    laterPhase(state, query, mode, false);
}
//---------------------------------------------------------------------------
/// Phase 5: backend compilation of an IR program into a runnable plan
void backendPhase(benchmark::State& state, const BenchQuery& query, CompilationMode mode)
// The backend timed
{
    laterPhase(state, query, mode, true);
}
//---------------------------------------------------------------------------
/// All phases back to back, from the text to the runnable plan of a mode
void wholeCompilation(benchmark::State& state, const BenchQuery& query, CompilationMode mode)
// What a client waits for before the first row
{
    try {
        BenchDatabase& db = BenchDatabase::get();
        checkQuery(db, query, mode);
        for (auto _ : state) {
            CompiledQuery compiled(db, query.text, mode);
            benchmark::DoNotOptimize(compiled.getPlan());
        }
    } catch (...) {
        failBenchmark(state);
    }
}
//---------------------------------------------------------------------------
/// Scan and filter throughput in rows per second for a mode: range(0) rows,
/// range(1) workers. The filter keeps 1% of the rows, and every run must
/// output exactly those.
void scanFilterThroughput(benchmark::State& state, CompilationMode mode)
// Compiled once, run once per iteration on the process-wide scheduler
{
    auto rows = static_cast<uint64_t>(state.range(0));
    shutdownScheduler();
    parallelSetting.set(std::to_string(state.range(1)));
    try {
        BenchDatabase& db = BenchDatabase::get();
        int64_t limit = std::max<int64_t>(static_cast<int64_t>(rows / 100), 1);
        BenchQuery query{"scanFilter", "select a, c from " + db.tableOfRows(rows) + " where b < " + std::to_string(limit),
                         BenchRows(rows).countWhere([limit](const BenchRows::Row& row) { return row.b < limit; })};
        CompiledQuery compiled(db, query.text, mode);
        for (auto _ : state) expectRows(compiled.run(db), query);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
        state.counters["selected"] = benchmark::Counter(static_cast<double>(query.expectedRows));
    } catch (...) {
        failBenchmark(state);
    }
    shutdownScheduler();
    parallelSetting.reset();
}
//---------------------------------------------------------------------------
/// Registers the benchmarks: the phases per query (the later ones per mode
/// too), then the scan per mode
void registerBenchmarks()
// Names as phase/query[/mode]
{
    using Phase = void (*)(benchmark::State&, const BenchQuery&);
    using ModePhase = void (*)(benchmark::State&, const BenchQuery&, CompilationMode);
    for (auto [name, phase] : {std::pair<const char*, Phase>{"parsePhase", parsePhase}, {"analysisPhase", analysisPhase}, {"optimizationPhase", optimizationPhase}})
        for (const BenchQuery& query : compileQueries())
            benchmark::RegisterBenchmark((std::string(name) + "/" + query.name).c_str(), [phase, &query](benchmark::State& state) { phase(state, query); });
    for (auto [name, phase] : {std::pair<const char*, ModePhase>{"codeGenerationPhase", codeGenerationPhase}, {"backendPhase", backendPhase}, {"wholeCompilation", wholeCompilation}})
        for (const BenchQuery& query : compileQueries())
            for (const BenchMode& mode : benchModes)
                benchmark::RegisterBenchmark((std::string(name) + "/" + query.name + "/" + mode.name).c_str(), [phase, &query, mode](benchmark::State& state) { phase(state, query, mode.mode); });
    auto rows = static_cast<int64_t>(scanTableRows);
    for (const BenchMode& mode : benchModes)
        benchmark::RegisterBenchmark((std::string("scanFilterThroughput/") + mode.name).c_str(), [mode](benchmark::State& state) { scanFilterThroughput(state, mode.mode); })
            ->ArgNames({"rows", "workers"})
            ->Args({rows, 1})
            ->Args({rows, 2})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// The own option first, then the library's; the database is closed before the statics go
{
    if (!bench::parseCountOptions(argc, argv, {{"--rows=", &scanTableRows}})) {
        std::fprintf(stderr, "usage: querycompile_bench [--rows=<n>] [benchmark options]\n");
        return 1;
    }
    talvo::installDatabaseServices();
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    BenchDatabase::release();
    benchmark::Shutdown();
    if (anyBenchmarkFailed.load()) {
        std::fprintf(stderr, "querycompile_bench: a benchmark failed (see its error above)\n");
        return 1;
    }
    return 0;
}
//---------------------------------------------------------------------------
