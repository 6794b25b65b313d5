#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/RadixPartition.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/transaction/Transaction.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include <cstring>
//---------------------------------------------------------------------------
// Radix partitioning of hashed tuples as the multi-way join prepares them:
// every worker appends its tuples ({key, value}, 16 bytes, the bytes
// counted per tuple) to its own local and counts the sub-partitions; the
// shared side sizes the output and the exchange job copies every
// (partition, source) pair into place with the hash kept in front of each
// tuple. The timing covers all of it; the output's order is checked after.
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tuple of the partitioning benchmarks
struct PartitionBenchTuple {
    /// The key
    uint64_t key;
    /// A payload column
    uint64_t value;
};
//---------------------------------------------------------------------------
/// The sub-partition bits of every run
constexpr uint32_t benchSubBits = 4;
//---------------------------------------------------------------------------
/// The shared side of a transaction's partitioning, destroyed with it
struct BenchRadixPartition {
    /// The record
    alignas(8) uint8_t record[sizeof(RadixPartition)];

    /// Constructor
    explicit BenchRadixPartition(uint32_t partitionBits) { RadixPartition::init(partition(), sizeof(PartitionBenchTuple), partitionBits, benchSubBits, true); }
    /// Destructor
    ~BenchRadixPartition() { RadixPartition::destroy(partition()); }
    BenchRadixPartition(const BenchRadixPartition&) = delete;
    BenchRadixPartition& operator=(const BenchRadixPartition&) = delete;
    /// The partition
    RadixPartition* partition() { return reinterpret_cast<RadixPartition*>(record); }
};
//---------------------------------------------------------------------------
/// Partitions the keys on threads workers into target
void partitionKeys(Transaction& transaction, RadixPartition* target, const vector<uint64_t>& keys, uint32_t threads, uint32_t partitionBits)
// Locals in the workers' local states; the exchange job's morsels go to a per-worker morsel
{
    BenchStateArea area(threads, sizeof(RadixPartitionLocal));
    runWorkers(threads, keys.size(), [&](uint32_t worker, uint64_t first, uint64_t last) {
        TransactionContextScope scope(&transaction);
        auto* local = area.state<RadixPartitionLocal>(worker);
        RadixPartitionLocal::init(local, sizeof(PartitionBenchTuple), keys.size(), threads, partitionBits);
        for (uint64_t i = first; i < last; ++i) {
            PartitionBenchTuple tuple{keys[i], i};
            memcpy(RadixPartitionLocal::addEntry(local, keyHash(keys[i])), &tuple, sizeof(tuple));
        }
        RadixPartitionLocal::sampleHistogram(local, benchSubBits);
    });
    RadixPartition::prepareExchange(target, threads);
    for (uint32_t w = 0; w < threads; ++w) RadixPartition::registerSource(target, area.state<RadixPartitionLocal>(w), w);
    RadixPartition::allocate(target);
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    RadixPartition::setupExchangeJob(target, job);
    runWorkers(threads, 0, [&](uint32_t worker, uint64_t, uint64_t) {
        TransactionContextScope scope(&transaction);
        RadixPartition::ExchangeMorsel morsel;
        while (reinterpret_cast<JobBase*>(job)->pickStaticMorsel(worker, &morsel) == PickResult::Picked) RadixPartition::exchange(target, morsel.source, morsel.partition);
    });
    RadixPartition::destroyExchangeJob(target, job);
    RadixPartition::finishExchange(target);
    for (uint32_t w = 0; w < threads; ++w) RadixPartitionLocal::destroy(area.state<RadixPartitionLocal>(w));
}
//---------------------------------------------------------------------------
/// Whether the output holds every tuple, ordered by partition and sub-partition
bool partitionedOutputCorrect(RadixPartition* target, uint64_t count)
// The hash in front of each tuple gives its place
{
    if (RadixPartition::getTupleCount(target) != count) return false;
    uint64_t previous = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t hash;
        memcpy(&hash, target->output + i * target->outputEntrySize, 8);
        uint64_t place = ((hash & target->partitionMask) << benchSubBits) | ((hash >> target->partitionBits) & target->subMask);
        if (place < previous) return false;
        previous = place;
    }
    return true;
}
//---------------------------------------------------------------------------
/// Partitions benchTupleCount tuples per iteration
void radixPartitionThroughput(benchmark::State& state, KeyDistribution distribution, uint32_t threads, uint32_t partitionBits)
// A fresh partitioning per run, checked after the timing
{
    vector<uint64_t> keys = makeKeys(benchTupleCount, benchTupleCount, distribution, 3);
    measureRuns(state, keys.size(), keys.size() * sizeof(PartitionBenchTuple), [&](Transaction& transaction) {
        BenchRadixPartition target(partitionBits);
        auto start = chrono::steady_clock::now();
        partitionKeys(transaction, target.partition(), keys, threads, partitionBits);
        double seconds = secondsSince(start);
        return TimedRun{seconds, partitionedOutputCorrect(target.partition(), keys.size()) ? "" : "the partitioned output is wrong"};
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerRadixPartitionBenchmarks()
// Per distribution, fan-out and thread count
{
    for (auto distribution : {KeyDistribution::Uniform, KeyDistribution::Skewed})
        for (uint32_t partitionBits : {6u, 10u})
            for (uint32_t threads : {1u, 8u})
                registerBench("radixPartition/" + string(distributionName(distribution)) + "/bits:" + to_string(partitionBits) + "/threads:" + to_string(threads), [=](benchmark::State& state) { radixPartitionThroughput(state, distribution, threads, partitionBits); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
