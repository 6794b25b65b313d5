#include "cts/algebra/Expression.hpp"
#include "cts/algebra/IURefExpression.hpp"
#include "cts/algebra/IUSet.hpp"
#include "cts/algebra/OptimizePlan.hpp"
#include "cts/codegen/algebra/CompilationContext.hpp"
#include "cts/codegen/algebra/CompilePlan.hpp"
#include "cts/codegen/algebra/ConsumerContext.hpp"
#include "cts/codegen/algebra/ModuleCompilation.hpp"
#include "cts/codegen/algebra/OutputTranslator.hpp"
#include "cts/codegen/algebra/Pipeline.hpp"
#include "cts/codegen/algebra/ResultAcceptor.hpp"
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRValue.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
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
#include "rts/execution/OutputTarget.hpp"
#include "rts/execution/PlanExecution.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/statement/Statement.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationMapped.hpp"
#include "rts/transaction/Transaction.hpp"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Compile latency of queries per phase (parse, semantic analysis,
// optimisation, IR generation, backend compilation) and the scan-and-filter
// throughput of a compiled plan over a mapped table. The phases are driven
// one by one, as the server's statement compilation runs them.
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The namespace "public" of the default catalog
constexpr uint32_t publicNamespace = 2;
/// The columns of the benchmark tables: a bigint not null, b, c, d bigint
constexpr uint32_t benchColumnCount = 4;
//---------------------------------------------------------------------------
/// A one-table filter query
const char* const filterQuery = "select a, b from t where b < 1000 and c <> 7";
/// A projection of 20 expressions over the table's columns
const char* const projectionQuery = R"(
select a + 1, a - b, a * 2, b + c, c - d, d * 3, a + b + c, (a - 1) * (b + 1), abs(b - c), a % 7,
       b / 3, c + 100, d - a, a * b, b * c - d, (c + d) * 2, a = b, b < c, c <> d, coalesce(b, c, 0)
from t)";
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
/// An in-memory database with bigint tables in "public" and a transaction
/// current on the benchmark's thread; created once per process
class BenchDatabase {
    /// The tables created so far by row count
    std::map<int64_t, std::string> filledTables;

    public:
    /// The database
    Database database{nullptr};
    /// The transaction of the analyses and compilations
    std::unique_ptr<Transaction> transaction;
    /// Makes it current
    std::unique_ptr<TransactionContextScope> scope;
    /// The session settings of the analyses
    SessionSettings settings;

    /// Constructor; creates the table t of 1000 rows for the compilations
    BenchDatabase();
    /// Destructor; commits, then the database stops its threads
    ~BenchDatabase();
    /// The one instance, created at first use
    static BenchDatabase& get();
    /// Destroys the instance, if any, while the process's statics still live
    static void release();
    /// Creates a table; returns its slot
    uint32_t createTable(const std::string& name);
    /// Appends rows (a = i, b = a scattered permutation of 0 .. rows - 1, c = i % 100, d = NULL for every 10th)
    void fill(uint32_t slot, int64_t rows);
    /// The name of a filled table of a row count, created at first use
    const std::string& tableOfRows(int64_t rows);
};
//---------------------------------------------------------------------------
BenchDatabase::BenchDatabase()
// The transaction stays open for the process; the catalog outlives it
{
    database.createInMemory();
    transaction = std::make_unique<Transaction>(&database);
    scope = std::make_unique<TransactionContextScope>(transaction.get());
    transaction->startStatement();
    transaction->ensureSchemaLock();
    fill(createTable("t"), 1000);
}
//---------------------------------------------------------------------------
BenchDatabase::~BenchDatabase()
// The catalog's versions outlive the transaction's allocator
{
    transaction->commitIfActive();
    scope.reset();
    transaction.reset();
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
void BenchDatabase::fill(uint32_t slot, int64_t rows)
// Tuples in the relation layout straight through the mapped writer
{
    auto* relation = static_cast<RelationMapped*>(database.lookupStorage(TableObjectId(TableObjectKind::Table, slot).value));
    const RelationLayout& layout = database.getCatalog()->tables.at(slot).logic->getLayout();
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
    // An odd multiplier scatters 0 .. rows - 1 over itself when rows is a power of two; close enough otherwise
    const uint64_t scatter = 0x9E3779B97F4A7C15ull;
    for (int64_t row = 0; row < rows; ++row) {
        std::fill(tuple.begin(), tuple.end(), 0);
        int64_t values[benchColumnCount] = {row, static_cast<int64_t>((static_cast<uint64_t>(row) * scatter) % static_cast<uint64_t>(rows)), row % 100, row};
        for (uint32_t column = 0; column < benchColumnCount; ++column) std::memcpy(tuple.data() + offsets[column], &values[column], 8);
        if (row % 10 == 0) tuple[layout.nullOffset + (nullable.nullBit >> 3)] |= static_cast<uint8_t>(1u << (nullable.nullBit & 7));
        RelationMapped::insert(w, tuple.data(), state);
    }
    RelationMapped::destroyInsertLocalState(w, state);
    RelationMapped::Writer::destroy(w);
}
//---------------------------------------------------------------------------
const std::string& BenchDatabase::tableOfRows(int64_t rows)
// One table per row count, kept for the process
{
    auto found = filledTables.find(rows);
    if (found != filledTables.end()) return found->second;
    std::string name = "rows" + std::to_string(rows);
    fill(createTable(name), rows);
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
    options.optimizerEnabled = false;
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
/// The backend mode of a benchmark argument: 0 the setting's, else the number
CompilationMode modeOf(int64_t argument)
// As compilePlan resolves Auto
{
    return resolveCompilationMode(static_cast<CompilationMode>(argument));
}
//---------------------------------------------------------------------------
/// Reports a failure of a benchmark run
void reportFailure(benchmark::State& state, const RuntimeException& error)
// SQLSTATE and message
{
    state.SkipWithError((error.sqlState() + " " + error.what()).c_str());
}
//---------------------------------------------------------------------------
/// Phase 1: parsing the text
void parsePhase(benchmark::State& state, const char* text)
// A fresh arena each time
{
    std::string query(text);
    for (auto _ : state) {
        ParseArena arena;
        benchmark::DoNotOptimize(parseStatements(arena, query));
    }
}
//---------------------------------------------------------------------------
/// Runs body(database, parse tree) over the query parsed once; a raised
/// error ends the benchmark with its text
template <typename Body>
void overParsedQuery(benchmark::State& state, const char* text, Body body)
// The arena lives as long as the runs
{
    std::string query(text);
    ParseArena arena;
    try {
        body(BenchDatabase::get(), parseOne(arena, query));
    } catch (const RuntimeException& error) {
        reportFailure(state, error);
    }
}
//---------------------------------------------------------------------------
/// Phase 2: semantic analysis of a parsed query into an algebra plan
void analysisPhase(benchmark::State& state, const char* text)
// The parse tree is made once
{
    overParsedQuery(state, text, [&state](BenchDatabase& db, const ParseNode& node) {
        for (auto _ : state) benchmark::DoNotOptimize(analyzeQuery(db, node));
    });
}
//---------------------------------------------------------------------------
/// Phase 3: logical optimisation of an analysed plan
void optimizationPhase(benchmark::State& state, const char* text)
// A fresh analysis for each run, outside the timing
{
    overParsedQuery(state, text, [&state](BenchDatabase& db, const ParseNode& node) {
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
/// a runnable plan) of an optimised plan; range(0) is the backend mode
void laterPhase(benchmark::State& state, const char* text, bool backend)
// A fresh optimised plan (and program for phase 5) for each run, outside the timing
{
    CompilationMode mode = modeOf(state.range(0));
    overParsedQuery(state, text, [&state, mode, backend](BenchDatabase& db, const ParseNode& node) {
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
void codeGenerationPhase(benchmark::State& state, const char* text)
// The IR generation timed
{
    laterPhase(state, text, false);
}
//---------------------------------------------------------------------------
/// Phase 5: backend compilation of an IR program into a runnable plan
void backendPhase(benchmark::State& state, const char* text)
// The backend timed
{
    laterPhase(state, text, true);
}
//---------------------------------------------------------------------------
/// All phases back to back, from the text to the runnable plan; range(0) is the backend mode
void wholeCompilation(benchmark::State& state, const char* text)
// What a client waits for before the first row
{
    BenchDatabase& db = BenchDatabase::get();
    CompilationMode mode = modeOf(state.range(0));
    std::string query(text);
    try {
        for (auto _ : state) {
            ParseArena arena;
            std::unique_ptr<QueryStatement> statement = analyzeQuery(db, parseOne(arena, query));
            optimizeQuery(*statement);
            BenchAcceptor acceptor;
            PlanProgram compilation = generatePlanProgram(acceptor, *statement, false, mode);
            benchmark::DoNotOptimize(compilePlanProgram(*compilation, acceptor, false, nullptr, mode, 0.0));
        }
    } catch (const RuntimeException& error) {
        reportFailure(state, error);
    }
}
//---------------------------------------------------------------------------
/// Scan and filter throughput in rows per second: range(0) rows, range(1)
/// workers, range(2) the backend mode; the filter keeps about 1% of the rows
void scanFilterThroughput(benchmark::State& state)
// Compiled once, run once per iteration on the process-wide scheduler
{
    BenchDatabase& db = BenchDatabase::get();
    int64_t rows = state.range(0);
    CompilationMode mode = modeOf(state.range(2));
    std::string query = "select a, c from " + db.tableOfRows(rows) + " where b < " + std::to_string(std::max<int64_t>(rows / 100, 1));
    shutdownScheduler();
    parallelSetting.set(std::to_string(state.range(1)));
    try {
        ParseArena arena;
        std::unique_ptr<QueryStatement> statement = analyzeQuery(db, parseOne(arena, query));
        optimizeQuery(*statement);
        BenchAcceptor acceptor;
        std::unique_ptr<ExecutionPlan> plan;
        {
            PlanProgram compilation = generatePlanProgram(acceptor, *statement, false, mode);
            plan = compilePlanProgram(*compilation, acceptor, false, nullptr, mode, 0.0);
        }
        uint64_t runNumber = 0;
        for (auto _ : state) {
            Transaction transaction(nullptr);
            BenchGroup group;
            PlanExecution run(*plan, ++runNumber);
            run.start(group, &transaction, 1);
            scheduleTaskGroup(group);
            group.wait();
            if (group.error) {
                reportFailure(state, *group.error);
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * rows);
        state.counters["selected"] = benchmark::Counter(static_cast<double>(acceptor.sink.rows.load()) / std::max<double>(static_cast<double>(state.iterations()), 1.0));
    } catch (const RuntimeException& error) {
        reportFailure(state, error);
    }
    shutdownScheduler();
    parallelSetting.reset();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BENCHMARK_CAPTURE(parsePhase, filter, filterQuery);
BENCHMARK_CAPTURE(parsePhase, projection20, projectionQuery);
BENCHMARK_CAPTURE(analysisPhase, filter, filterQuery);
BENCHMARK_CAPTURE(analysisPhase, projection20, projectionQuery);
BENCHMARK_CAPTURE(optimizationPhase, filter, filterQuery);
BENCHMARK_CAPTURE(optimizationPhase, projection20, projectionQuery);
// Argument: the backend mode (0 the setting's, 2 the bytecode VM, 4 own machine code)
BENCHMARK_CAPTURE(codeGenerationPhase, filter, filterQuery)->Arg(0)->Arg(2);
BENCHMARK_CAPTURE(codeGenerationPhase, projection20, projectionQuery)->Arg(0)->Arg(2);
BENCHMARK_CAPTURE(backendPhase, filter, filterQuery)->Arg(0)->Arg(2);
BENCHMARK_CAPTURE(backendPhase, projection20, projectionQuery)->Arg(0)->Arg(2);
BENCHMARK_CAPTURE(wholeCompilation, filter, filterQuery)->Arg(0)->Arg(2);
BENCHMARK_CAPTURE(wholeCompilation, projection20, projectionQuery)->Arg(0)->Arg(2);
// Arguments: rows, workers, backend mode
BENCHMARK(scanFilterThroughput)->ArgNames({"rows", "workers", "mode"})->Args({10000000, 1, 0})->Args({10000000, 2, 0})->Args({10000000, 1, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// The benchmarks, then the database is closed before the statics go
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    BenchDatabase::release();
    benchmark::Shutdown();
    return 0;
}
//---------------------------------------------------------------------------
