#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
using namespace std;
//---------------------------------------------------------------------------
namespace talvo::operatorbench {
//---------------------------------------------------------------------------
uint64_t benchTupleCount = 10000000;
uint64_t benchBandwidthBytes = uint64_t(1) << 30;
//---------------------------------------------------------------------------
const char* distributionName(KeyDistribution distribution)
// As in the benchmark names
{
    return distribution == KeyDistribution::Uniform ? "uniform" : "skewed";
}
//---------------------------------------------------------------------------
double secondsSince(chrono::steady_clock::time_point start)
// The steady clock
{
    return chrono::duration<double>(chrono::steady_clock::now() - start).count();
}
//---------------------------------------------------------------------------
void reportFailure(benchmark::State& state, exception_ptr failure)
// Run-time exceptions with their SQLSTATE
{
    try {
        rethrow_exception(failure);
    } catch (const RuntimeException& e) {
        state.SkipWithError((string(e.sqlState()) + ": " + e.what()).c_str());
    } catch (const exception& e) {
        state.SkipWithError(e.what());
    }
}
//---------------------------------------------------------------------------
void reportThroughput(benchmark::State& state, uint64_t tuplesPerIteration, uint64_t bytesPerIteration)
// Items are tuples
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tuplesPerIteration));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
}
//---------------------------------------------------------------------------
void registerBench(const string& name, std::function<void(benchmark::State&)> function)
// Manual time in milliseconds
{
    benchmark::RegisterBenchmark(name.c_str(), [function](benchmark::State& state) { function(state); })->UseManualTime()->Unit(benchmark::kMillisecond);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
