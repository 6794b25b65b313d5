#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "rts/operator/SortOperator.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <mutex>
//---------------------------------------------------------------------------
// The parallel sort of ORDER BY as generated code drives it: every worker
// stores its tuples ({key, value}, 16 bytes, the bytes counted per tuple)
// in its local operator, sorts them and donates the run to the shared
// operator, which picks splitters and merges the runs, one key range per
// morsel of the global-sort job. The comparator (and, in the in-place
// layout, the partitioner) are C++ functions of the call signatures of the
// generated ones. std::sort of the same tuples on one thread is the
// reference. The timing covers all phases; the order is checked after.
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tuple of the sort benchmarks
struct SortBenchTuple {
    /// The sort key
    uint64_t key;
    /// A payload column
    uint64_t value;
};
//---------------------------------------------------------------------------
/// The comparator of the sort key, of the comparators' call signature
int32_t compareSortBenchTuples(FunctionHandle*, uint8_t* a, uint8_t* b)
// By the key
{
    uint64_t left = reinterpret_cast<SortBenchTuple*>(a)->key, right = reinterpret_cast<SortBenchTuple*>(b)->key;
    return (left > right) - (left < right);
}
//---------------------------------------------------------------------------
/// The partitioner of the in-place layout: records [lo, hi) at base split
/// three ways around the key of the middle record; out receives {d, e},
/// the bounds of the records equal to it
void partitionSortBenchTuples(FunctionHandle*, uint8_t* base, uint64_t* out, uint64_t lo, uint64_t hi)
// Dutch national flag partition
{
    auto* records = reinterpret_cast<SortBenchTuple*>(base);
    const uint64_t pivot = records[lo + (hi - lo - 1) / 2].key;
    uint64_t less = lo, i = lo, greater = hi;
    while (i < greater) {
        if (records[i].key < pivot)
            swap(records[less++], records[i++]);
        else if (records[i].key > pivot)
            swap(records[i], records[--greater]);
        else
            ++i;
    }
    out[0] = less;
    out[1] = greater;
}
//---------------------------------------------------------------------------
/// A sort operator record, initialised with the benchmark's functions and destroyed
struct BenchSortOperator {
    /// The record
    alignas(8) uint8_t record[sizeof(SortOperator)];

    /// Constructor; the in-place layout takes the partitioner and the record size
    explicit BenchSortOperator(bool inPlace) {
        SortOperator::SortDescriptor descriptor{1, inPlace ? 2u : 0u, 0, 0, 0, 0, inPlace ? static_cast<uint32_t>(sizeof(SortBenchTuple)) : 0u, 0};
        SortOperator::init(op(), nullptr, reinterpret_cast<uint8_t*>(&descriptor));
        op()->comparator.entry = reinterpret_cast<void*>(&compareSortBenchTuples);
        if (inPlace) op()->partitioner.entry = reinterpret_cast<void*>(&partitionSortBenchTuples);
    }
    /// Destructor
    ~BenchSortOperator() { SortOperator::destroy(op()); }
    BenchSortOperator(const BenchSortOperator&) = delete;
    BenchSortOperator& operator=(const BenchSortOperator&) = delete;
    /// The operator
    SortOperator* op() { return reinterpret_cast<SortOperator*>(record); }
};
//---------------------------------------------------------------------------
/// Sorts the keys on threads workers into the shared operator
void sortKeys(Transaction& transaction, SortOperator* shared, const vector<uint64_t>& keys, uint32_t threads, bool inPlace)
// Local operators per worker; donations one at a time, as the shared runs array requires
{
    mutex donation;
    runWorkers(threads, keys.size(), [&](uint32_t, uint64_t first, uint64_t last) {
        TransactionContextScope scope(&transaction);
        BenchSortOperator local(inPlace);
        for (uint64_t i = first; i < last; ++i) {
            SortBenchTuple tuple{keys[i], i};
            memcpy(SortOperator::storeTuple(local.op(), sizeof(tuple)), &tuple, sizeof(tuple));
        }
        SortOperator::sortLocal(local.op());
        lock_guard lock(donation);
        SortOperator::donateTupleMemory(local.op(), shared);
    });
    SortOperator::prepareSortGlobal(shared);
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    SortOperator::setupGlobalSortJob(job, shared);
    runWorkers(threads, 0, [&](uint32_t worker, uint64_t, uint64_t) {
        TransactionContextScope scope(&transaction);
        uint32_t partition;
        while (reinterpret_cast<JobBase*>(job)->pickStaticMorsel(worker, &partition) == PickResult::Picked) SortOperator::sortGlobal(shared, partition);
    });
    reinterpret_cast<JobBase*>(job)->~JobBase();
    SortOperator::finishSortGlobal(shared);
}
//---------------------------------------------------------------------------
/// Whether the shared operator holds all tuples in key order
bool sortedOutputCorrect(SortOperator* shared, uint64_t count)
// Adjacent keys
{
    if (SortOperator::getSize(shared) != count) return false;
    uint8_t** tuples = SortOperator::getData(shared);
    for (uint64_t i = 1; i < count; ++i)
        if (reinterpret_cast<SortBenchTuple*>(tuples[i - 1])->key > reinterpret_cast<SortBenchTuple*>(tuples[i])->key) return false;
    return true;
}
//---------------------------------------------------------------------------
/// Sorts benchTupleCount tuples per iteration
void sortThroughput(benchmark::State& state, KeyDistribution distribution, uint32_t threads, bool inPlace)
// A fresh shared operator per run, checked after the timing
{
    vector<uint64_t> keys = makeKeys(benchTupleCount, benchTupleCount, distribution, 4);
    measureRuns(state, keys.size(), keys.size() * sizeof(SortBenchTuple), [&](Transaction& transaction) {
        BenchSortOperator shared(false);
        auto start = chrono::steady_clock::now();
        sortKeys(transaction, shared.op(), keys, threads, inPlace);
        double seconds = secondsSince(start);
        return TimedRun{seconds, sortedOutputCorrect(shared.op(), keys.size()) ? "" : "the sorted output is wrong"};
    });
}
//---------------------------------------------------------------------------
/// The reference: std::sort of the tuples by key on one thread
void stdSortThroughput(benchmark::State& state, KeyDistribution distribution)
// The copy is not timed; the order is checked after
{
    vector<uint64_t> keys = makeKeys(benchTupleCount, benchTupleCount, distribution, 4);
    vector<SortBenchTuple> input(keys.size()), tuples;
    for (uint64_t i = 0; i < keys.size(); ++i) input[i] = {keys[i], i};
    auto byKey = [](const SortBenchTuple& a, const SortBenchTuple& b) { return a.key < b.key; };
    measureRuns(state, keys.size(), keys.size() * sizeof(SortBenchTuple), [&](Transaction&) {
        tuples = input;
        auto start = chrono::steady_clock::now();
        sort(tuples.begin(), tuples.end(), byKey);
        double seconds = secondsSince(start);
        return TimedRun{seconds, is_sorted(tuples.begin(), tuples.end(), byKey) ? "" : "the tuples are not sorted"};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerSortBenchmarks()
// Per layout, distribution and thread count
{
    for (auto distribution : {KeyDistribution::Uniform, KeyDistribution::Skewed}) {
        string name = distributionName(distribution);
        for (bool inPlace : {false, true})
            for (uint32_t threads : {1u, 8u}) registerBench(string("sortOperator/") + (inPlace ? "inPlace/" : "comparator/") + name + "/threads:" + to_string(threads), [=](benchmark::State& state) { sortThroughput(state, distribution, threads, inPlace); });
        registerBench("stdSortTuples/" + name + "/threads:1", [=](benchmark::State& state) { stdSortThroughput(state, distribution); });
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
