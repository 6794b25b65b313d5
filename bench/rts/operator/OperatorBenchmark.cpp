#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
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
namespace {
//---------------------------------------------------------------------------
/// Takes the benchmark's own options out of the arguments; false for a bad value
bool parseOwnOptions(int& argc, char** argv)
// Positive decimal numbers; other arguments stay for the library
{
    static constexpr std::pair<std::string_view, uint64_t*> options[] = {{"--tuples=", &benchTupleCount}, {"--bandwidthBytes=", &benchBandwidthBytes}};
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument(argv[i]);
        uint64_t* target = nullptr;
        for (auto& [prefix, value] : options)
            if (argument.starts_with(prefix)) {
                target = value;
                argument.remove_prefix(prefix.size());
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
// The own options first, then the library's
{
    if (!parseOwnOptions(argc, argv)) {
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
