#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "rts/operator/ChainingHashTable.hpp"
#include "rts/operator/RobinHoodHashTable.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <unordered_map>
//---------------------------------------------------------------------------
// Hash table builds and probes as generated code runs them for a hash join,
// on the chaining table and on the robin-hood table in both layouts.
// Tuples are {key, value} pairs of 16 bytes (the bytes counted per tuple).
// A parallel build collects per worker, sizes the shared table from all
// collectors and inserts every collector concurrently; the timing covers
// all three phases. Serial builds insert into a table sized in advance
// (chaining) or grown by checkSize (robin-hood). Probes look up the keys of
// a table built from unique keys (every probe finds exactly one match) and
// compare the keys along the candidates. Uniform inputs draw keys evenly
// from as many values as there are tuples, skewed ones by a power law (see
// makeKeys); the unchained robin-hood layout, which gives every duplicate a
// slot of its own, is built from uniform keys only.
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tuple of the hash table benchmarks
struct HashBenchTuple {
    /// The join key
    uint64_t key;
    /// A payload column
    uint64_t value;
};
//---------------------------------------------------------------------------
/// The build keys of a probe benchmark: every value of the probe domain once
vector<uint64_t> makeUniqueKeys(uint64_t count)
// The values makeKeys draws from, in scattered order
{
    vector<uint64_t> keys(count);
    for (uint64_t i = 0; i < count; ++i) keys[i] = scatterBits(i + 1);
    return keys;
}
//---------------------------------------------------------------------------
/// The chaining table as the benchmarks drive it
struct ChainingBench {
    /// The table
    using Table = ChainingHashTable;
    /// The collector
    using Collector = ChainingHashTable::Collector;
    /// The name part
    static constexpr const char* name = "chainingHashTable";

    /// Initialises an empty table
    static void init(uint8_t* table, bool) { Table::init(table, 0, 1); }
    /// Initialises a collector
    static void initCollector(uint8_t* collector, bool) { Collector::init(collector); }
    /// Collects a tuple; returns its payload
    static uint8_t* collect(Collector* collector, uint64_t hash) { return Collector::collect(collector, hash, sizeof(HashBenchTuple)); }
    /// Sizes the table from the collectors
    static void prepare(Table* table, GlobalStateHeader& header) { Table::prepareForInsertEntries(table, reinterpret_cast<uint8_t*>(&header), 0); }
    /// Inserts a collector's entries
    static void insertEntries(Table* table, Collector* collector) { Table::insertEntries(table, collector); }
    /// Sizes the table of a serial build
    static void prepareSerial(Table* table, uint64_t count) { Table::createTable(table, count); }
    /// Inserts one tuple serially; returns its payload
    static uint8_t* insertSerial(Table* table, uint64_t hash) { return Table::insertStoring(table, hash, sizeof(HashBenchTuple)); }
    /// The matches of a key
    static uint64_t probe(Table* table, uint64_t key, bool) {
        uint64_t matches = 0;
        for (uint8_t* entry = Table::lookup(table, keyHash(key)); entry; entry = Table::lookupNext(entry)) matches += reinterpret_cast<HashBenchTuple*>(reinterpret_cast<Table::Entry*>(entry)->payload())->key == key;
        return matches;
    }
};
//---------------------------------------------------------------------------
/// The robin-hood table as the benchmarks drive it; the layout is an argument
struct RobinHoodBench {
    /// The table
    using Table = RobinHoodHashTable;
    /// The collector
    using Collector = RobinHoodHashTable::Collector;
    /// The name part
    static constexpr const char* name = "robinHoodHashTable";

    /// Bytes of a slot: hash word, the link when chained, the tuple
    static uint64_t entrySize(bool chained) { return 8 + (chained ? 8 : 0) + sizeof(HashBenchTuple); }
    /// Initialises an empty table
    static void init(uint8_t* table, bool chained) {
        Table::Parameters parameters{entrySize(chained), 0, chained};
        Table::init(table, reinterpret_cast<uint8_t*>(&parameters));
    }
    /// Initialises a collector
    static void initCollector(uint8_t* collector, bool chained) {
        Table::CollectorParameters parameters{entrySize(chained), chained};
        Collector::init(collector, reinterpret_cast<uint8_t*>(&parameters));
    }
    /// Collects a tuple; returns its payload
    static uint8_t* collect(Collector* collector, uint64_t hash) { return Collector::collect(collector, hash); }
    /// Sizes the table from the collectors
    static void prepare(Table* table, GlobalStateHeader& header) { Table::prepareForInsertEntries(table, reinterpret_cast<uint8_t*>(&header), 0); }
    /// Inserts a collector's entries
    static void insertEntries(Table* table, Collector* collector) { Table::insertEntries(table, collector); }
    /// Sizes the table of a serial build: nothing, checkSize grows it
    static void prepareSerial(Table*, uint64_t) {}
    /// Inserts one tuple serially, growing the table first when needed; returns its payload
    static uint8_t* insertSerial(Table* table, uint64_t hash) {
        Table::checkSize(table);
        return Table::insertStoring(table, hash, sizeof(HashBenchTuple));
    }
    /// The matches of a key
    static uint64_t probe(Table* table, uint64_t key, bool chained) {
        uint64_t matches = 0, payloadOffset = chained ? 16 : 8;
        for (uint8_t* entry = Table::lookup(table, keyHash(key)); entry; entry = Table::lookupNext(table, entry)) matches += reinterpret_cast<HashBenchTuple*>(entry + payloadOffset)->key == key;
        return matches;
    }
};
//---------------------------------------------------------------------------
/// A table of a transaction's pool, destroyed before the transaction ends
template <class Bench>
struct BenchTable {
    /// The table's record
    alignas(8) uint8_t record[sizeof(typename Bench::Table)];

    /// Constructor
    explicit BenchTable(bool chained) { Bench::init(record, chained); }
    /// Destructor
    ~BenchTable() { Bench::Table::destroy(record); }
    BenchTable(const BenchTable&) = delete;
    BenchTable& operator=(const BenchTable&) = delete;
    /// The table
    typename Bench::Table* table() { return reinterpret_cast<typename Bench::Table*>(record); }
};
//---------------------------------------------------------------------------
/// The seconds of the phases of parallel builds: collect, size, insert
using BuildPhases = array<double, 3>;
//---------------------------------------------------------------------------
/// Builds the table from the keys on threads workers: collect, size,
/// insert; adds the phases' seconds to phases
template <class Bench>
void buildTable(Transaction& transaction, BenchTable<Bench>& target, const vector<uint64_t>& keys, uint32_t threads, bool chained, BuildPhases& phases)
// Each worker's collector lives in its local state
{
    using Collector = typename Bench::Collector;
    BenchStateArea area(threads, sizeof(Collector));
    auto start = chrono::steady_clock::now();
    runWorkers(threads, keys.size(), [&](uint32_t worker, uint64_t first, uint64_t last) {
        TransactionContextScope scope(&transaction);
        Bench::initCollector(area.slot(worker), chained);
        auto* collector = area.state<Collector>(worker);
        for (uint64_t i = first; i < last; ++i) {
            HashBenchTuple tuple{keys[i], i};
            memcpy(Bench::collect(collector, keyHash(keys[i])), &tuple, sizeof(tuple));
        }
    });
    phases[0] += secondsSince(start);
    start = chrono::steady_clock::now();
    Bench::prepare(target.table(), area.header);
    phases[1] += secondsSince(start);
    start = chrono::steady_clock::now();
    runWorkers(threads, 0, [&](uint32_t worker, uint64_t, uint64_t) {
        TransactionContextScope scope(&transaction);
        Bench::insertEntries(target.table(), area.state<Collector>(worker));
        Collector::destroy(area.slot(worker));
    });
    phases[2] += secondsSince(start);
}
//---------------------------------------------------------------------------
/// Reports the average seconds of the build phases as counters
void reportBuildPhases(benchmark::State& state, const BuildPhases& phases)
// "collect", "size" and "insert", in milliseconds per iteration
{
    static constexpr const char* names[] = {"collect_ms", "size_ms", "insert_ms"};
    for (unsigned i = 0; i < 3; ++i) state.counters[names[i]] = 1000 * phases[i] / max<double>(1, static_cast<double>(state.iterations()));
}
//---------------------------------------------------------------------------
/// Parallel builds of benchTupleCount tuples
template <class Bench>
void buildThroughput(benchmark::State& state, KeyDistribution distribution, uint32_t threads, bool chained)
// A fresh table per run; the phases are summed over the runs
{
    vector<uint64_t> keys = makeKeys(benchTupleCount, benchTupleCount, distribution, 1);
    BuildPhases phases{};
    measureRuns(state, keys.size(), keys.size() * sizeof(HashBenchTuple), [&](Transaction& transaction) {
        BenchTable<Bench> target(chained);
        auto start = chrono::steady_clock::now();
        buildTable(transaction, target, keys, threads, chained, phases);
        return TimedRun{secondsSince(start), ""};
    });
    reportBuildPhases(state, phases);
}
//---------------------------------------------------------------------------
/// Serial inserts of benchTupleCount uniform tuples
template <class Bench>
void insertSerialThroughput(benchmark::State& state, bool chained)
// A fresh table per run, sized or grown as the table does it
{
    vector<uint64_t> keys = makeKeys(benchTupleCount, benchTupleCount, KeyDistribution::Uniform, 1);
    measureRuns(state, keys.size(), keys.size() * sizeof(HashBenchTuple), [&](Transaction&) {
        BenchTable<Bench> target(chained);
        auto start = chrono::steady_clock::now();
        Bench::prepareSerial(target.table(), keys.size());
        for (uint64_t i = 0; i < keys.size(); ++i) {
            HashBenchTuple tuple{keys[i], i};
            memcpy(Bench::insertSerial(target.table(), keyHash(keys[i])), &tuple, sizeof(tuple));
        }
        return TimedRun{secondsSince(start), ""};
    });
}
//---------------------------------------------------------------------------
/// Probes of benchTupleCount keys into a table of as many unique keys,
/// built once outside the timing
template <class Bench>
void probeThroughput(benchmark::State& state, KeyDistribution distribution, uint32_t threads, bool chained)
// The probes are split evenly over the threads; every probe must find one match
{
    try {
        // The table lives in a transaction of its own, around the runs
        Transaction transaction(nullptr);
        TransactionContextScope scope(&transaction);
        BenchTable<Bench> target(chained);
        BuildPhases phases{};
        buildTable(transaction, target, makeUniqueKeys(benchTupleCount), 8, chained, phases);
        vector<uint64_t> probes = makeKeys(benchTupleCount, benchTupleCount, distribution, 2);
        measureRuns(state, probes.size(), probes.size() * sizeof(HashBenchTuple), [&](Transaction&) {
            atomic<uint64_t> found{0};
            auto start = chrono::steady_clock::now();
            runWorkers(threads, probes.size(), [&](uint32_t, uint64_t first, uint64_t last) {
                uint64_t matches = 0;
                for (uint64_t i = first; i < last; ++i) matches += Bench::probe(target.table(), probes[i], chained);
                found += matches;
            });
            double seconds = secondsSince(start);
            return TimedRun{seconds, found == probes.size() ? "" : "probes found " + to_string(found.load()) + " matches for " + to_string(probes.size()) + " keys"};
        });
    } catch (...) {
        reportFailure(state, current_exception());
    }
}
//---------------------------------------------------------------------------
/// The reference: std::unordered_multimap inserts of the same tuples on one thread
void unorderedMapInsertThroughput(benchmark::State& state)
// Reserved for all tuples, as the tables are sized
{
    vector<uint64_t> keys = makeKeys(benchTupleCount, benchTupleCount, KeyDistribution::Uniform, 1);
    measureRuns(state, keys.size(), keys.size() * sizeof(HashBenchTuple), [&](Transaction&) {
        auto start = chrono::steady_clock::now();
        unordered_multimap<uint64_t, uint64_t> map;
        map.reserve(keys.size());
        for (uint64_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], i);
        double seconds = secondsSince(start);
        return TimedRun{seconds, map.size() == keys.size() ? "" : "the map lost tuples"};
    });
}
//---------------------------------------------------------------------------
/// Registers the builds, serial inserts and probes of one table and layout
template <class Bench>
void registerTable(const string& prefix, bool chained, bool skewedBuild)
// Builds and probes per distribution and thread count, serial inserts on one thread
{
    for (uint32_t threads : {1u, 8u})
        for (auto distribution : {KeyDistribution::Uniform, KeyDistribution::Skewed}) {
            string suffix = string(distributionName(distribution)) + "/threads:" + to_string(threads);
            if (distribution == KeyDistribution::Uniform || skewedBuild) registerBench(prefix + "/build/" + suffix, [=](benchmark::State& state) { buildThroughput<Bench>(state, distribution, threads, chained); });
            registerBench(prefix + "/probe/" + suffix, [=](benchmark::State& state) { probeThroughput<Bench>(state, distribution, threads, chained); });
        }
    registerBench(prefix + "/insertStoring/uniform/threads:1", [=](benchmark::State& state) { insertSerialThroughput<Bench>(state, chained); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerHashTableBenchmarks()
// Per table and layout; the unchained robin-hood layout without skewed builds
{
    registerTable<ChainingBench>(ChainingBench::name, false, true);
    registerTable<RobinHoodBench>(string(RobinHoodBench::name) + "/chained", true, true);
    registerTable<RobinHoodBench>(string(RobinHoodBench::name) + "/unchained", false, false);
    registerBench("stdUnorderedMultimap/insert/uniform/threads:1", unorderedMapInsertThroughput);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
