#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include <cstdio>
//---------------------------------------------------------------------------
// Tuples and bytes per second of the run-time operators that generated
// code drives, called as generated code calls them, next to the machine's
// memory bandwidth. Worker threads stand in for the scheduler's workers;
// the operators allocate from a transaction's memory pool.
//
// Sizes: --tuples=<n> tuples per run (10 million by default),
// --bandwidthBytes=<n> bytes per buffer of the bandwidth kernels (1 GiB).
//---------------------------------------------------------------------------
using namespace talvo::operatorbench;
//---------------------------------------------------------------------------
int main(int argc, char** argv)
// The own options first, then the library's
{
    if (!talvo::bench::parseCountOptions(argc, argv, {{"--tuples=", &benchTupleCount}, {"--bandwidthBytes=", &benchBandwidthBytes}})) {
        std::fprintf(stderr, "usage: operator_bench [--tuples=<n>] [--bandwidthBytes=<n>] [benchmark options]\n");
        return 1;
    }
    registerMemoryBandwidthBenchmarks();
    registerHashTableBenchmarks();
    registerAggregationBenchmarks();
    registerSortBenchmarks();
    registerRadixPartitionBenchmarks();
    registerRadixSortBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
//---------------------------------------------------------------------------
