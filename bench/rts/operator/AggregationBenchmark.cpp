#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/operator/AggregationTarget.hpp"
#include "rts/operator/Preaggregation.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <array>
#include <cstring>
//---------------------------------------------------------------------------
// Parallel hash aggregation of SELECT key, sum(value) ... GROUP BY key as
// generated code runs it: every worker preaggregates its tuples ({key,
// value}, 16 bytes, the bytes counted per tuple) through the cache of its
// Preaggregation and appends missing groups to its partitions; the
// partitions are exchanged into the AggregationTarget; the aggregate job
// hands out fragments whose entries are merged into each fragment's chained
// table. The timing covers the three phases (each reported as a counter);
// a scan of the result checks the groups and the sum afterwards.
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The payload of a group: the key and its running sum
struct AggregationBenchGroup {
    /// The group key
    uint64_t key;
    /// The sum of the values
    uint64_t sum;
};
//---------------------------------------------------------------------------
/// An aggregation target of a transaction's pool, destroyed with it
struct BenchAggregationTarget {
    /// The record
    unique_ptr<AggregationTarget> record = make_unique<AggregationTarget>();

    /// Constructor
    BenchAggregationTarget() { AggregationTarget::init(record.get(), sizeof(AggregationBenchGroup)); }
    /// Destructor
    ~BenchAggregationTarget() { AggregationTarget::destroy(record.get()); }
    BenchAggregationTarget(const BenchAggregationTarget&) = delete;
    BenchAggregationTarget& operator=(const BenchAggregationTarget&) = delete;
};
//---------------------------------------------------------------------------
/// Preaggregates tuples [first, last) into a worker's preaggregation
void preaggregate(Preaggregation* preaggregation, const vector<uint64_t>& keys, uint64_t first, uint64_t last)
// A cache hit compares hash and key and adds; a miss appends a group
{
    for (uint64_t i = first; i < last; ++i) {
        const uint64_t key = keys[i], hash = keyHash(key);
        Preaggregation::EntryHeader* cached = preaggregation->cache[hash & (Preaggregation::cacheSize - 1)];
        if (cached->hash == hash) {
            auto* group = reinterpret_cast<AggregationBenchGroup*>(cached->payload());
            if (group->key == key) {
                group->sum += i;
                continue;
            }
        }
        AggregationBenchGroup group{key, i};
        memcpy(Preaggregation::addEntry(preaggregation, hash), &group, sizeof(group));
    }
}
//---------------------------------------------------------------------------
/// Merges a fragment's entries into its chained table
void mergeFragment(AggregationTarget::Fragment* fragment)
// Entries of a new group are linked in front of their chain; duplicates are added to the group
{
    constexpr uint64_t entryBytes = sizeof(Preaggregation::EntryHeader) + sizeof(AggregationBenchGroup);
    for (Preaggregation::EntryChunk* chunk = fragment->chunks; chunk; chunk = chunk->next) {
        AggregationTarget::Fragment::checkSize(fragment, chunk, entryBytes);
        for (uint8_t* position = chunk->begin(); position + entryBytes <= chunk->end; position += entryBytes) {
            auto* entry = reinterpret_cast<Preaggregation::EntryHeader*>(position);
            auto* group = reinterpret_cast<AggregationBenchGroup*>(entry->payload());
            Preaggregation::EntryHeader* match = fragment->directory[entry->hash >> fragment->shift];
            while (match && (match->hash != entry->hash || reinterpret_cast<AggregationBenchGroup*>(match->payload())->key != group->key)) match = match->next;
            if (match) {
                reinterpret_cast<AggregationBenchGroup*>(match->payload())->sum += group->sum;
                continue;
            }
            ++fragment->count;
            AggregationTarget::Fragment::checkSize(fragment, chunk, entryBytes);
            Preaggregation::EntryHeader*& head = fragment->directory[entry->hash >> fragment->shift];
            entry->next = head;
            head = entry;
        }
    }
}
//---------------------------------------------------------------------------
/// The seconds of the phases: preaggregate, exchange, merge
using AggregationPhases = array<double, 3>;
//---------------------------------------------------------------------------
/// Aggregates the keys on threads workers into the target; adds the
/// phases' seconds to phases
void aggregateKeys(Transaction& transaction, AggregationTarget* target, const vector<uint64_t>& keys, uint32_t threads, AggregationPhases& phases)
// Preaggregations in the workers' local states; fragments from the aggregate job
{
    BenchStateArea area(threads, sizeof(Preaggregation));
    auto start = chrono::steady_clock::now();
    runWorkers(threads, keys.size(), [&](uint32_t worker, uint64_t first, uint64_t last) {
        TransactionContextScope scope(&transaction);
        auto* preaggregation = area.state<Preaggregation>(worker);
        Preaggregation::init(preaggregation, sizeof(AggregationBenchGroup));
        preaggregate(preaggregation, keys, first, last);
    });
    phases[0] += secondsSince(start);
    start = chrono::steady_clock::now();
    AggregationTarget::exchangeTables(target, area.headerBytes(), 0);
    phases[1] += secondsSince(start);
    start = chrono::steady_clock::now();
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    AggregationTarget::setupAggregateJob(target, job);
    runWorkers(threads, 0, [&](uint32_t worker, uint64_t, uint64_t) {
        TransactionContextScope scope(&transaction);
        AggregationTarget::Fragment* fragment;
        while (reinterpret_cast<JobBase*>(job)->pickStaticMorsel(worker, &fragment) == PickResult::Picked) mergeFragment(fragment);
    });
    reinterpret_cast<JobBase*>(job)->~JobBase();
    phases[2] += secondsSince(start);
    for (uint32_t w = 0; w < threads; ++w) Preaggregation::destroy(area.state<Preaggregation>(w));
}
//---------------------------------------------------------------------------
/// Whether the target holds the expected groups and the sum of all tuple numbers
bool aggregationCorrect(AggregationTarget* target, uint64_t groups, uint64_t count)
// A scan job over the fragments' tables on one thread
{
    alignas(8) uint8_t job[JobBase::jobAreaSize];
    AggregationTarget::setupScanJob(target, job);
    uint64_t seen = 0, sum = 0;
    AggregationTarget::ScanMorsel morsel;
    while (reinterpret_cast<JobBase*>(job)->pickStaticMorsel(0, &morsel) == PickResult::Picked)
        for (auto* head = morsel.begin; head != morsel.end; ++head)
            for (Preaggregation::EntryHeader* entry = *head; entry; entry = entry->next) {
                ++seen;
                sum += reinterpret_cast<AggregationBenchGroup*>(entry->payload())->sum;
            }
    reinterpret_cast<JobBase*>(job)->~JobBase();
    return seen == groups && sum == count * (count - 1) / 2;
}
//---------------------------------------------------------------------------
/// Aggregates benchTupleCount tuples of a number of distinct keys per iteration
void aggregationThroughput(benchmark::State& state, KeyDistribution distribution, uint64_t distinct, uint32_t threads)
// The expected groups are counted once, outside the timing
{
    vector<uint64_t> keys = makeKeys(benchTupleCount, distinct, distribution, 5);
    vector<uint64_t> sorted = keys;
    sort(sorted.begin(), sorted.end());
    const uint64_t groups = unique(sorted.begin(), sorted.end()) - sorted.begin();
    sorted = {};
    AggregationPhases phases{};
    measureRuns(state, keys.size(), keys.size() * 16, [&](Transaction& transaction) {
        BenchAggregationTarget target;
        auto start = chrono::steady_clock::now();
        aggregateKeys(transaction, target.record.get(), keys, threads, phases);
        double seconds = secondsSince(start);
        return TimedRun{seconds, aggregationCorrect(target.record.get(), groups, keys.size()) ? "" : "the aggregated groups are wrong"};
    });
    state.counters["groups"] = static_cast<double>(groups);
    static constexpr const char* phaseNames[] = {"preaggregate_ms", "exchange_ms", "merge_ms"};
    for (unsigned i = 0; i < 3; ++i) state.counters[phaseNames[i]] = 1000 * phases[i] / max<double>(1, static_cast<double>(state.iterations()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerAggregationBenchmarks()
// Per distribution, group count (1000, 1 million, as many as tuples) and thread count
{
    for (auto distribution : {KeyDistribution::Uniform, KeyDistribution::Skewed})
        for (uint64_t distinct : {uint64_t(1000), uint64_t(1000000), uint64_t(0)})
            for (uint32_t threads : {1u, 8u}) {
                string groups = distinct ? to_string(distinct) : "tuples";
                registerBench("aggregation/" + string(distributionName(distribution)) + "/groups:" + groups + "/threads:" + to_string(threads), [=](benchmark::State& state) { aggregationThroughput(state, distribution, distinct ? distinct : benchTupleCount, threads); });
            }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
