#include "cts/codegen/index/PartitionedIndexLogic.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/execution/JobBase.hpp"
#include "rts/index/BTreeBulkLoadOperator.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/transaction/Transaction.hpp"
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// Items per second of the B-tree index through its run-time functions, as
// generated code calls them: inserts, unique inserts, point lookups with the
// lookup iterator and bulk loads, of int64 and text keys, on one thread and
// on several, into one partition or spread over the 1024 partitions of a
// partitioned table. Keys are compared and leaves searched by the functions
// that PartitionedIndexLogic::prepare compiles, as in the server. The
// database lives in memory.
//
// Sizes: --keys=<n> keys per run (10 million by default), --commit=<n>
// inserts per transaction (1000 by default).
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Keys per run (--keys)
uint64_t benchKeyCount = 10000000;
/// Inserts per transaction (--commit)
uint64_t benchCommitEvery = 1000;
/// The characters of a text key: "key:" and 16 hex digits, too long to be inlined
constexpr uint32_t textKeyLength = 20;
//---------------------------------------------------------------------------
/// The column type of the indexed column
enum class BenchKeyKind { Int64, Text };
/// How a benchmark's index was filled
enum class BenchFill { Inserts, BulkLoad };
//---------------------------------------------------------------------------
/// What a benchmark runs on
struct BenchConfig {
    /// The key type
    BenchKeyKind kind = BenchKeyKind::Int64;
    /// Worker threads
    uint32_t threads = 1;
    /// Partition slots: 1, or 1024 for a partitioned table
    uint32_t partitions = 1;
    /// Insert in ascending key order instead of a scattered one?
    bool ascending = false;
    /// Unique inserts?
    bool unique = false;
    /// How the lookups' index was filled
    BenchFill fill = BenchFill::Inserts;
};
//---------------------------------------------------------------------------
/// A bijection of the 64-bit values (the splitmix64 finaliser): distinct
/// keys in scattered order
uint64_t scatterValue(uint64_t x)
// Two multiply-xorshift rounds
{
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
//---------------------------------------------------------------------------
/// The partition of a key value; 0 for an unpartitioned index
uint32_t partitionOfValue(uint64_t value, uint32_t partitions)
// The top bits of a second scatter, uncorrelated with the key order
{
    return partitions == 1 ? 0 : static_cast<uint32_t>((scatterValue(value ^ 0x5bd1e995ull) >> 54) % partitions);
}
//---------------------------------------------------------------------------
/// The key value of key number i of a run
uint64_t valueOfKey(uint64_t i, bool ascending)
// Scattered unless ascending
{
    return ascending ? i : scatterValue(i);
}
//---------------------------------------------------------------------------
/// Writes the text of a key value: "key:" and 16 hex digits, whose byte
/// order is the value order
void formatTextKey(uint64_t value, char* target)
// Most significant digit first
{
    static constexpr char digits[] = "0123456789abcdef";
    std::memcpy(target, "key:", 4);
    for (int i = 15; i >= 0; --i, value >>= 4) target[4 + i] = digits[value & 15];
}
//---------------------------------------------------------------------------
/// A tuple-form key under construction: the indexed column, then the tid
/// word. Text keys point at characters the builder owns (or at a caller's).
class BenchKey {
    /// The key layout
    const KeyDescription& keys;
    /// The key type
    BenchKeyKind kind;
    /// The key bytes
    std::vector<uint64_t> words;
    /// The characters of a text key
    char text[textKeyLength];

    public:
    /// Constructor
    BenchKey(const KeyDescription& keys, BenchKeyKind kind) : keys(keys), kind(kind), words(keys.fullStride() / 8 + 1, 0) {}

    /// The key bytes
    const std::byte* data() const { return reinterpret_cast<const std::byte*>(words.data()); }
    /// Sets value and tuple id; a text key's characters go to characters, or into the builder when null
    const std::byte* set(uint64_t value, uint64_t tupleId, char* characters = nullptr)
    // The column at attribute 0's offset, the tid word at attribute 1's
    {
        auto* bytes = reinterpret_cast<uint8_t*>(words.data());
        if (kind == BenchKeyKind::Int64) {
            std::memcpy(bytes + keys.attributes[0].offset, &value, 8);
        } else {
            char* target = characters ? characters : text;
            formatTextKey(value, target);
            RuntimeString s = RuntimeString::create(target, textKeyLength, RuntimeString::Persistent);
            std::memcpy(bytes + keys.attributes[0].offset, &s, sizeof(s));
        }
        std::memcpy(bytes + keys.attributes[1].offset, &tupleId, 8);
        return data();
    }
};
//---------------------------------------------------------------------------
/// The in-memory database of the process, created at first use
class BenchDatabase {
    /// The next index number handed out
    uint32_t nextIndexNumber = 16;

    public:
    /// The database
    Database database{nullptr};

    /// Constructor; creates the database in memory
    BenchDatabase() { database.createInMemory(); }
    /// The one instance
    static BenchDatabase& get();
    /// Destroys the instance, if any, while the process's statics still live
    static void release();
    /// A fresh index number
    uint32_t allocateIndexNumber() { return nextIndexNumber++; }
};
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
/// An index over one column of a table, as the server makes it: its logic
/// prepared from catalog entries (the key functions compiled) and its
/// run-time index entered into the database's index table, where rollback
/// finds it. The trees stay in the database when the object goes.
class BenchIndex {
    /// The database
    Database& database;
    /// The index number
    uint32_t indexNumber;

    public:
    /// The key type
    BenchKeyKind kind;
    /// The logic
    std::unique_ptr<PartitionedIndexLogic> logic;
    /// The run-time index
    PartitionedIndex* index = nullptr;

    /// Constructor; a partitioned table (1024 partitions) is partitioned by the indexed column
    BenchIndex(BenchDatabase& db, BenchKeyKind kind, uint32_t partitions, bool unique);
    /// Destructor; leaves the index table, then destroys the run-time index
    ~BenchIndex();
    BenchIndex(const BenchIndex&) = delete;
    BenchIndex& operator=(const BenchIndex&) = delete;

    /// The key layout
    const KeyDescription& keys() const { return logic->keyDescription(); }
};
//---------------------------------------------------------------------------
BenchIndex::BenchIndex(BenchDatabase& db, BenchKeyKind kind, uint32_t partitions, bool unique)
    : database(db.database), indexNumber(db.allocateIndexNumber()), kind(kind)
// A not-null bigint or text column, ascending
{
    CatalogTable table;
    TypeWord type = typeword::make(kind == BenchKeyKind::Int64 ? SqlTypeId::BigInt : SqlTypeId::Text);
    table.columns.push_back(TableColumn{"k", type, {}, ""});
    if (partitions > 1) table.partitionKey = {0};
    CatalogIndex catalogIndex;
    catalogIndex.columns.push_back(IndexColumn{0, true, false, {}});
    catalogIndex.unique = unique;
    logic = makePartitionedIndexLogic(IndexMethod::BTree, indexNumber);
    logic->prepare(table, catalogIndex);
    index = logic->createIndex(database, false);
    if (index->getSlotCount() != partitions) throw RuntimeException(sqlstate::InternalError, "unexpected partition count");
    database.getIndexStorage().growTo(indexNumber);
    database.getIndexStorage().at(indexNumber) = index;
}
//---------------------------------------------------------------------------
BenchIndex::~BenchIndex()
// The logic goes after its run-time index
{
    database.getIndexStorage().at(indexNumber) = nullptr;
    logic->destroyIndex(index);
}
//---------------------------------------------------------------------------
/// The indexes of the lookups by configuration, filled once per process
std::map<std::string, std::unique_ptr<BenchIndex>> lookupIndexes;
//---------------------------------------------------------------------------
void BenchDatabase::release()
// The indexes first, then the database
{
    lookupIndexes.clear();
    benchDatabaseInstance.reset();
}
//---------------------------------------------------------------------------
/// Runs function(worker, first, last) on threads at once over an even
/// share [first, last) of count items each; rethrows the first failure
template <typename F>
void runWorkers(uint32_t threads, uint64_t count, F function)
// A latch starts them together
{
    std::latch start(threads);
    std::vector<std::thread> workers;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (uint32_t w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            start.arrive_and_wait();
            try {
                function(w, count * w / threads, count * (w + 1) / threads);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        });
    for (auto& t : workers) t.join();
    if (failure) std::rethrow_exception(failure);
}
//---------------------------------------------------------------------------
/// Seconds since a start
double secondsSince(std::chrono::steady_clock::time_point start)
// The steady clock
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
//---------------------------------------------------------------------------
/// Inserts keys [first, last) of a run into the index in transactions of
/// benchCommitEvery inserts, on the calling thread
void insertKeys(BenchIndex& target, const BenchConfig& config, uint64_t first, uint64_t last)
// The partition by the run-time function generated code calls, then the entry's insert
{
    auto transaction = std::make_unique<Transaction>(target.index->getDatabase());
    TransactionContextScope scope(transaction.get());
    transaction->startStatement();
    BenchKey key(target.keys(), config.kind);
    uint64_t inTransaction = 0;
    for (uint64_t i = first; i < last; ++i) {
        const uint64_t value = valueOfKey(i, config.ascending);
        BTreeIndexPartition* partition = PartitionedIndex::lookupOrCreatePartition(target.index, partitionOfValue(value, config.partitions));
        if (config.unique)
            BTreeIndexPartition::insertUniqueEntry(partition, key.set(value, i + 1));
        else
            BTreeIndexPartition::insertEntry(partition, key.set(value, i + 1));
        if (++inTransaction == benchCommitEvery) {
            transaction->commitIfActive();
            transaction->startStatement();
            inTransaction = 0;
        }
    }
    transaction->commitIfActive();
}
//---------------------------------------------------------------------------
/// Bulk-loads keys 0 .. count - 1 (scattered) into the empty index with
/// threads workers, as the generated load does: collect and sort per
/// worker, merge in parallel, plan the leaves, fill them in parallel; in
/// one transaction that commits at the end
void bulkLoadKeys(BenchIndex& target, const BenchConfig& config, uint64_t count)
// The workers share the loading transaction; text keys' characters live in
// per-worker buffers until the load ends, as the generated load's copies do
{
    Transaction transaction(target.index->getDatabase());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    transaction.startBulkLoad();
    const KeyDescription& keys = target.keys();
    const uint64_t stride = keys.fullStride();
    alignas(BTreeBulkLoadOperator) std::byte area[sizeof(BTreeBulkLoadOperator)];
    auto* global = reinterpret_cast<BTreeBulkLoadOperator*>(area);
    BTreeBulkLoadOperator::init(global, target.index);
    struct Destroy {
        BTreeBulkLoadOperator* state;
        ~Destroy() { BTreeBulkLoadOperator::destroy(state); }
    } destroyGlobal{global};
    std::vector<std::vector<char>> characters(config.threads);
    std::mutex donation;
    runWorkers(config.threads, count, [&](uint32_t worker, uint64_t first, uint64_t last) {
        TransactionContextScope workerScope(&transaction);
        alignas(BTreeBulkLoadOperator) std::byte localArea[sizeof(BTreeBulkLoadOperator)];
        auto* local = reinterpret_cast<BTreeBulkLoadOperator*>(localArea);
        BTreeBulkLoadOperator::init(local, target.index);
        BenchKey key(keys, config.kind);
        std::vector<char>& text = characters[worker];
        if (config.kind == BenchKeyKind::Text) text.resize((last - first) * textKeyLength);
        for (uint64_t i = first; i < last; ++i) {
            const uint64_t value = scatterValue(i);
            char* chars = config.kind == BenchKeyKind::Text ? text.data() + (i - first) * textKeyLength : nullptr;
            std::memcpy(BTreeBulkLoadOperator::storeEntry(local, partitionOfValue(value, config.partitions)), key.set(value, i + 1, chars), stride);
        }
        BTreeBulkLoadOperator::sortLocal(local);
        {
            std::lock_guard lock(donation);
            BTreeBulkLoadOperator::donateEntryMemory(global, local);
        }
        BTreeBulkLoadOperator::destroy(local);
    });
    BTreeBulkLoadOperator::prepareSortGlobal(global);
    alignas(8) uint8_t sortJob[JobBase::jobAreaSize];
    BTreeBulkLoadOperator::setupGlobalSortJob(global, sortJob);
    auto& sort = *reinterpret_cast<JobBase*>(sortJob);
    runWorkers(config.threads, 0, [&](uint32_t worker, uint64_t, uint64_t) {
        TransactionContextScope workerScope(&transaction);
        uint64_t step;
        while (sort.pickStaticMorsel(worker, &step) == PickResult::Picked) BTreeBulkLoadOperator::sortGlobal(global, step);
    });
    sort.~JobBase();
    BTreeBulkLoadOperator::finishSortGlobal(global);
    BTreeBulkLoadOperator::prepareBulkLoad(global);
    alignas(8) uint8_t fillJob[JobBase::jobAreaSize];
    BTreeBulkLoadOperator::setupBulkLoadJob(global, fillJob);
    auto& fill = *reinterpret_cast<JobBase*>(fillJob);
    runWorkers(config.threads, 0, [&](uint32_t worker, uint64_t, uint64_t) {
        TransactionContextScope workerScope(&transaction);
        BTreeBulkLoadOperator::EntryRange* range;
        while (fill.pickStaticMorsel(worker, &range) == PickResult::Picked) BTreeBulkLoadOperator::bulkLoad(global, range);
    });
    BTreeBulkLoadOperator::destroyBulkLoadJob(global, fillJob);
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
/// Reports a failure of a benchmark run
void reportFailure(benchmark::State& state, std::exception_ptr failure)
// SQLSTATE and message of a runtime exception, else the text
{
    try {
        std::rethrow_exception(failure);
    } catch (const RuntimeException& error) {
        state.SkipWithError((error.sqlState() + " " + error.what()).c_str());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
//---------------------------------------------------------------------------
/// Inserts (or unique inserts) of benchKeyCount keys into a fresh index per
/// iteration, spread evenly over the threads
void insertThroughput(benchmark::State& state, BenchConfig config)
// Only the inserts are timed; each iteration's tree stays in the database
{
    BenchDatabase& db = BenchDatabase::get();
    try {
        for (auto _ : state) {
            BenchIndex target(db, config.kind, config.partitions, config.unique);
            auto start = std::chrono::steady_clock::now();
            runWorkers(config.threads, benchKeyCount, [&](uint32_t, uint64_t first, uint64_t last) { insertKeys(target, config, first, last); });
            state.SetIterationTime(secondsSince(start));
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * benchKeyCount));
    } catch (...) {
        reportFailure(state, std::current_exception());
    }
}
//---------------------------------------------------------------------------
/// Bulk loads of benchKeyCount keys into a fresh index per iteration
void bulkLoadThroughput(benchmark::State& state, BenchConfig config)
// Collection, sorts, planning, fill and commit are timed
{
    BenchDatabase& db = BenchDatabase::get();
    try {
        for (auto _ : state) {
            BenchIndex target(db, config.kind, config.partitions, config.unique);
            auto start = std::chrono::steady_clock::now();
            bulkLoadKeys(target, config, benchKeyCount);
            state.SetIterationTime(secondsSince(start));
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * benchKeyCount));
    } catch (...) {
        reportFailure(state, std::current_exception());
    }
}
//---------------------------------------------------------------------------
/// The index of the lookups of a configuration: benchKeyCount scattered
/// keys inserted by 8 threads or bulk-loaded, made at first use
BenchIndex& lookupIndex(const BenchConfig& config)
// Cached by key type, partitions and fill
{
    std::string name = std::to_string(static_cast<int>(config.kind)) + "/" + std::to_string(config.partitions) + "/" + std::to_string(static_cast<int>(config.fill));
    auto found = lookupIndexes.find(name);
    if (found != lookupIndexes.end()) return *found->second;
    auto target = std::make_unique<BenchIndex>(BenchDatabase::get(), config.kind, config.partitions, false);
    BenchConfig filling = config;
    filling.threads = 8;
    filling.ascending = false;
    filling.unique = false;
    if (config.fill == BenchFill::BulkLoad)
        bulkLoadKeys(*target, filling, benchKeyCount);
    else
        runWorkers(filling.threads, benchKeyCount, [&](uint32_t, uint64_t first, uint64_t last) { insertKeys(*target, filling, first, last); });
    return *lookupIndexes.emplace(name, std::move(target)).first->second;
}
//---------------------------------------------------------------------------
/// Looks up keys [first, last) of a probe sequence (present keys drawn at
/// random) on the calling thread in one read transaction; returns the
/// entries found
uint64_t lookupKeys(BenchIndex& target, const BenchConfig& config, uint32_t worker, uint64_t first, uint64_t last)
// The lookup iterator as generated code drives it: set up once, then per
// probe the partition, the first match and the step that ends the matches
{
    Transaction transaction(target.index->getDatabase());
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    alignas(BTreeIndexPartition::LookupIterator) std::byte storage[sizeof(BTreeIndexPartition::LookupIterator)];
    auto* iterator = reinterpret_cast<BTreeIndexPartition::LookupIterator*>(storage);
    BTreeIndexPartition::setupLookup(target.index, iterator, 0, 0, 1, 1);
    BenchKey key(target.keys(), config.kind);
    uint64_t random = scatterValue(worker + 1) | 1, found = 0;
    for (uint64_t i = first; i < last; ++i) {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        const uint64_t value = scatterValue(random % benchKeyCount);
        BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(target.index, partitionOfValue(value, config.partitions));
        for (bool match = BTreeIndexPartition::lookup(partition, iterator, key.set(value, 0)); match; match = BTreeIndexPartition::lookupNext(iterator)) ++found;
    }
    BTreeIndexPartition::destroyLookup(iterator);
    transaction.commitIfActive();
    return found;
}
//---------------------------------------------------------------------------
/// Point lookups: benchKeyCount probes of present keys per iteration,
/// spread evenly over the threads
void lookupThroughput(benchmark::State& state, BenchConfig config)
// The index is filled outside the timing; every probe must find its one entry
{
    try {
        BenchIndex& target = lookupIndex(config);
        for (auto _ : state) {
            std::atomic<uint64_t> found{0};
            auto start = std::chrono::steady_clock::now();
            runWorkers(config.threads, benchKeyCount, [&](uint32_t worker, uint64_t first, uint64_t last) { found += lookupKeys(target, config, worker, first, last); });
            state.SetIterationTime(secondsSince(start));
            if (found != benchKeyCount) {
                state.SkipWithError(("lookups found " + std::to_string(found.load()) + " entries for " + std::to_string(benchKeyCount) + " probes").c_str());
                break;
            }
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * benchKeyCount));
    } catch (...) {
        reportFailure(state, std::current_exception());
    }
}
//---------------------------------------------------------------------------
/// The name part of a key type
const char* kindName(BenchKeyKind kind)
// As in the benchmark names
{
    return kind == BenchKeyKind::Int64 ? "int64" : "text";
}
//---------------------------------------------------------------------------
/// The name suffix of partitions and threads
std::string placement(const BenchConfig& config)
// "partitions:<n>/threads:<n>"
{
    return "partitions:" + std::to_string(config.partitions) + "/threads:" + std::to_string(config.threads);
}
//---------------------------------------------------------------------------
/// Registers a benchmark of a function over a configuration, timed by the function
void registerBench(const std::string& name, void (*function)(benchmark::State&, BenchConfig), BenchConfig config)
// Manual time in milliseconds
{
    benchmark::RegisterBenchmark(name.c_str(), [function, config](benchmark::State& state) { function(state, config); })->UseManualTime()->Unit(benchmark::kMillisecond);
}
//---------------------------------------------------------------------------
/// Registers every benchmark
void registerBenchmarks()
// Inserts, unique inserts, lookups and bulk loads per key type, thread count and partitioning
{
    for (BenchKeyKind kind : {BenchKeyKind::Int64, BenchKeyKind::Text})
        for (uint32_t threads : {1u, 8u}) {
            BenchConfig config{kind, threads};
            std::string suffix = std::string(kindName(kind)) + "/" + placement(config);
            registerBench("insert/random/" + suffix, insertThroughput, config);
            if (kind == BenchKeyKind::Int64) {
                BenchConfig ascending = config;
                ascending.ascending = true;
                registerBench("insert/ascending/" + suffix, insertThroughput, ascending);
                BenchConfig unique = config;
                unique.unique = true;
                registerBench("insertUnique/random/" + suffix, insertThroughput, unique);
            }
            registerBench("lookup/inserted/" + suffix, lookupThroughput, config);
            BenchConfig loaded = config;
            loaded.fill = BenchFill::BulkLoad;
            registerBench("lookup/bulkLoaded/" + suffix, lookupThroughput, loaded);
            registerBench("bulkLoad/" + suffix, bulkLoadThroughput, config);
        }
    // Spread over the partitions of a partitioned table
    BenchConfig spread{BenchKeyKind::Int64, 8, 1024};
    registerBench("insert/random/int64/" + placement(spread), insertThroughput, spread);
    registerBench("lookup/inserted/int64/" + placement(spread), lookupThroughput, spread);
    registerBench("bulkLoad/int64/" + placement(spread), bulkLoadThroughput, spread);
}
//---------------------------------------------------------------------------
/// Takes the benchmark's own options (--keys=, --commit=) out of the arguments; false for a bad value
bool parseOwnOptions(int& argc, char** argv)
// Positive decimal numbers; other arguments stay for the library
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument(argv[i]);
        uint64_t* target = nullptr;
        if (argument.starts_with("--keys=")) {
            target = &benchKeyCount;
            argument.remove_prefix(7);
        } else if (argument.starts_with("--commit=")) {
            target = &benchCommitEvery;
            argument.remove_prefix(9);
        }
        if (!target) {
            argv[kept++] = argv[i];
            continue;
        }
        char* end = nullptr;
        std::string text(argument);
        unsigned long long value = std::strtoull(text.c_str(), &end, 10);
        if (text.empty() || *end || !value) return false;
        *target = value;
    }
    argc = kept;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// The own options first, then the library's; the database is closed before the statics go
{
    if (!parseOwnOptions(argc, argv)) {
        std::fprintf(stderr, "usage: btreeindex_bench [--keys=<n>] [--commit=<n>] [benchmark options]\n");
        return 1;
    }
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    BenchDatabase::release();
    benchmark::Shutdown();
    return 0;
}
//---------------------------------------------------------------------------
