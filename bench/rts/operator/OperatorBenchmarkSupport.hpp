#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/RandomTestSupport.hpp"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
//---------------------------------------------------------------------------
// What the run-time operator benchmarks share: the sizes, the timing and
// the reports; inputs, worker threads and the emulated local-state area of
// a plan run are those of the operators' random tests.
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
/// Tuples per run (--tuples; 10 million by default)
extern uint64_t benchTupleCount;
/// Bytes of each buffer of the memory bandwidth kernels (--bandwidthBytes; 1 GiB by default)
extern uint64_t benchBandwidthBytes;
//---------------------------------------------------------------------------
/// The key distributions, key generator, worker threads and local-state
/// area of the operators' random tests
using operatortest::KeyDistribution;
using operatortest::LocalStateArea;
using operatortest::randomKeys;
using operatortest::runOnWorkers;
using operatortest::scatterBits;
/// The name part of a distribution: "uniform" or "skewed"
const char* distributionName(KeyDistribution distribution);
/// The hash of a key, as generated code computes it for an integer key
inline uint64_t keyHash(uint64_t key) { return scatterBits(key ^ 0x5bd1e9955bd1e995ull); }
//---------------------------------------------------------------------------
/// Seconds since a start
double secondsSince(std::chrono::steady_clock::time_point start);
/// Ends a benchmark with a failure's message
void reportFailure(benchmark::State& state, std::exception_ptr failure);
/// Reports tuples and bytes per second of the iterations of a benchmark
void reportThroughput(benchmark::State& state, uint64_t tuplesPerIteration, uint64_t bytesPerIteration);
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
