#pragma once
//---------------------------------------------------------------------------
#include "bench/BenchmarkSupport.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// What the run-time operator benchmarks share: the sizes, the input
// columns, worker threads and the emulated local-state area of a plan run.
//---------------------------------------------------------------------------
namespace talvo {
class Transaction;
}
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
/// Tuples per run (--tuples; 10 million by default)
extern uint64_t benchTupleCount;
/// Bytes of each buffer of the memory bandwidth kernels (--bandwidthBytes; 1 GiB by default)
extern uint64_t benchBandwidthBytes;
//---------------------------------------------------------------------------
/// The key distribution of an input
enum class KeyDistribution { Uniform, Skewed };
/// The name part of a distribution: "uniform" or "skewed"
const char* distributionName(KeyDistribution distribution);
//---------------------------------------------------------------------------
/// The bits of a 64-bit value scattered over the whole word (a bijection)
inline uint64_t scatterBits(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
/// The hash of a key, as generated code computes it for an integer key
inline uint64_t keyHash(uint64_t key) { return scatterBits(key ^ 0x5bd1e9955bd1e995ull); }
//---------------------------------------------------------------------------
/// count keys out of distinct values: uniform draws every value equally
/// often; skewed draws value number distinct * u^4 for a uniform u in
/// [0, 1), so that a third of the rows hit the first hundredth of the
/// values. The values are scattered, so neither input is ordered. Fixed by
/// the seed.
std::vector<uint64_t> makeKeys(uint64_t count, uint64_t distinct, KeyDistribution distribution, uint64_t seed);
//---------------------------------------------------------------------------
/// Worker threads, timing and failure reports of the benchmark programs
using bench::reportFailure;
using bench::runWorkers;
using bench::secondsSince;
/// Reports tuples and bytes per second of the iterations of a benchmark
void reportThroughput(benchmark::State& state, uint64_t tuplesPerIteration, uint64_t bytesPerIteration);
//---------------------------------------------------------------------------
/// What one timed run of an operator measured
struct TimedRun {
    /// Seconds of the timed part
    double seconds;
    /// Empty when the run's result is right, else what is wrong with it
    std::string fault;
};
/// Runs the iterations of a benchmark, each in a fresh transaction whose
/// pool the operators use, and reports tuples and bytes per second; a
/// fault or a failure ends the benchmark with its message
void measureRuns(benchmark::State& state, uint64_t tuplesPerRun, uint64_t bytesPerRun, const std::function<TimedRun(Transaction&)>& run);
//---------------------------------------------------------------------------
/// The storage of a plan run as operators see it between pipelines: a
/// global-state header whose current local-state area has one initialised
/// slot per worker, each of slotSize bytes (rounded up to 64)
class BenchStateArea {
    /// The area: its header, then the slots
    RunStorage storage;

    public:
    /// The run's header; currentArea and threadCount describe the area
    GlobalStateHeader header{};

    /// Constructor; the slots are zero-filled and marked initialised
    BenchStateArea(uint32_t threads, uint64_t slotSize);
    /// The header as generated code passes it
    uint8_t* headerBytes() { return reinterpret_cast<uint8_t*>(&header); }
    /// The local state of a worker
    uint8_t* slot(uint32_t worker);
    /// The local state of a worker as an operator record at its start
    template <class T>
    T* state(uint32_t worker) { return reinterpret_cast<T*>(slot(worker)); }
};
//---------------------------------------------------------------------------
/// Registers a manually timed benchmark whose time unit is milliseconds
void registerBench(const std::string& name, std::function<void(benchmark::State&)> function);
//---------------------------------------------------------------------------
/// Registers the memory bandwidth kernels
void registerMemoryBandwidthBenchmarks();
/// Registers the hash table builds and probes
void registerHashTableBenchmarks();
/// Registers the hash aggregations
void registerAggregationBenchmarks();
/// Registers the sorts
void registerSortBenchmarks();
/// Registers the radix partitionings
void registerRadixPartitionBenchmarks();
/// Registers the radix sorts of the column kernels
void registerRadixSortBenchmarks();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
