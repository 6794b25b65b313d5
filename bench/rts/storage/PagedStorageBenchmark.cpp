#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/Session.hpp"
#include "rts/statement/QueryRunner.hpp"
#include "rts/transaction/Transaction.hpp"
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
// Rows per second of INSERT ... SELECT, full scans, UPDATE (in place and
// moving the tuple) and DELETE on paged and mapped tables of an in-memory
// database, through the statements' whole road (analysis, compilation,
// execution). Mapped tables have no updates and deletes.
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The storage options of the compared formats, by benchmark argument
const char* const benchStorages[] = {"mapped", "paged"};
//---------------------------------------------------------------------------
/// An in-memory database with a session, its transaction and a runner, and
/// a mapped source table "src" (k bigint, v bigint, s text) of rows rows
class PagedBenchDatabase {
    public:
    /// The database
    Database database{nullptr};
    /// The session
    Session session;
    /// The session's transaction
    std::unique_ptr<Transaction> transaction;
    /// The runner
    std::unique_ptr<QueryRunner> runner;

    /// Constructor; fills the source table by doubling a VALUES list
    explicit PagedBenchDatabase(int64_t rows) {
        database.createInMemory();
        transaction = std::make_unique<Transaction>(&database, &session);
        runner = std::make_unique<QueryRunner>(*transaction);
        runner->query("CREATE TABLE src (k bigint NOT NULL, v bigint, s text)");
        std::string values = "INSERT INTO src VALUES ";
        int64_t seed = std::min<int64_t>(rows, 1000);
        for (int64_t k = 0; k < seed; ++k) values += (k ? ", (" : "(") + std::to_string(k) + ", " + std::to_string(k % 1000) + ", 'text of row " + std::to_string(k) + "')";
        runner->query(values);
        for (int64_t count = seed; count < rows; count *= 2) runner->query("INSERT INTO src SELECT k + " + std::to_string(count) + ", v, s FROM src WHERE k < " + std::to_string(rows - count));
    }
    /// Destructor
    ~PagedBenchDatabase() {
        runner.reset();
        transaction.reset();
        shutdownScheduler();
    }
    /// Creates the table t of a storage and fills it from the source
    void createFilled(const char* storage) {
        runner->query(std::string("CREATE TABLE t (k bigint NOT NULL, v bigint, s text) WITH (storage = ") + storage + ")");
        runner->query("INSERT INTO t SELECT k, v, s FROM src");
    }
    /// Drops t
    void drop() { runner->query("DROP TABLE t"); }
};
//---------------------------------------------------------------------------
/// Runs a statement per iteration over a fresh filled table (or an empty
/// one for the insert), timing only the statement; rows per second
void runPagedBench(benchmark::State& state, const char* statement, bool fillFirst)
// The table is made and dropped outside the timing
{
    const char* storage = benchStorages[state.range(0)];
    int64_t rows = state.range(1);
    PagedBenchDatabase bench(rows);
    for (auto _ : state) {
        state.PauseTiming();
        if (fillFirst)
            bench.createFilled(storage);
        else
            bench.runner->query(std::string("CREATE TABLE t (k bigint NOT NULL, v bigint, s text) WITH (storage = ") + storage + ")");
        state.ResumeTiming();
        bench.runner->query(statement);
        state.PauseTiming();
        bench.drop();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetLabel(storage);
}
//---------------------------------------------------------------------------
/// INSERT ... SELECT of every source row
void BM_Insert(benchmark::State& state) { runPagedBench(state, "INSERT INTO t SELECT k, v, s FROM src", false); }
/// A scan of every row whose filter keeps none
void BM_Scan(benchmark::State& state) { runPagedBench(state, "SELECT k FROM t WHERE v < 0", true); }
/// An update of a fixed-width column of every row (in place)
void BM_UpdateInPlace(benchmark::State& state) { runPagedBench(state, "UPDATE t SET v = v + 1", true); }
/// An update of a string column of every row (the tuple moves)
void BM_UpdateMoving(benchmark::State& state) { runPagedBench(state, "UPDATE t SET s = s || '!'", true); }
/// A delete of every row
void BM_Delete(benchmark::State& state) { runPagedBench(state, "DELETE FROM t", true); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BENCHMARK(BM_Insert)->ArgsProduct({{0, 1}, {1 << 20}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan)->ArgsProduct({{0, 1}, {1 << 20}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateInPlace)->ArgsProduct({{1}, {1 << 20}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UpdateMoving)->ArgsProduct({{1}, {1 << 20}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Delete)->ArgsProduct({{1}, {1 << 20}})->Unit(benchmark::kMillisecond)->UseRealTime();
//---------------------------------------------------------------------------
