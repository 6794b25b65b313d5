/*
 * Supplies what the operator benchmarks share: their sizes, their key inputs, the timed loop and
 * the per-worker state memory. A benchmark draws its keys through makeKeys and hands measureRuns a
 * callback that times itself, so setup and teardown inside the callback stay out of the reported
 * seconds. BenchStateArea lays out one slot per worker behind a header, in the form in which the
 * tables' prepare step takes collectors. The two sizes are globals that main overwrites from the
 * options before it registers and runs benchmarks.
 */
#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include "rts/transaction/Transaction.hpp"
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
vector<uint64_t> makeKeys(uint64_t count, uint64_t distinct, KeyDistribution distribution, uint64_t seed)
// A xorshift stream; the skewed value number is the fourth power of a uniform fraction
{
    vector<uint64_t> keys(count);
    // The low bit is forced on because a xorshift generator started at zero would yield only
    // zeros.
    uint64_t state = scatterBits(seed) | 1;
    for (auto& key : keys) {
        uint64_t random = nextXorShiftRandom(state);
        uint64_t number;
        if (distribution == KeyDistribution::Uniform) {
            number = random % distinct;
        } else {
            // Keeps the top 53 bits, as many as a double holds exactly, which gives a fraction in
            // [0, 1).
            double fraction = static_cast<double>(random >> 11) * 0x1.0p-53;
            fraction *= fraction;
            // With 10000000 distinct values, a fraction of 0.5 is squared to 0.25 and gives number
            // 625000, so about half of the keys fall on the lowest sixteenth of the values.
            number = static_cast<uint64_t>(static_cast<double>(distinct) * fraction * fraction);
            // Rounding in the floating-point product may reach distinct itself, which is outside
            // the domain.
            if (number >= distinct) number = distinct - 1;
        }
        // Same mapping as in makeUniqueKeys, so a probe key drawn with distinct equal to the build
        // count has its match in the table.
        key = scatterBits(number + 1);
    }
    return keys;
}
//---------------------------------------------------------------------------
void reportThroughput(benchmark::State& state, uint64_t tuplesPerIteration, uint64_t bytesPerIteration)
// Items are tuples
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * tuplesPerIteration));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
}
//---------------------------------------------------------------------------
void measureRuns(benchmark::State& state, uint64_t tuplesPerRun, uint64_t bytesPerRun, const std::function<TimedRun(Transaction&)>& run)
// Manual time; the transaction ends outside the timed part
{
    try {
        for (auto _ : state) {
            Transaction transaction(nullptr);
            TransactionContextScope scope(&transaction);
            TimedRun result = run(transaction);
            state.SetIterationTime(result.seconds);
            // A fault ends the benchmark at once, before any throughput is reported.
            if (!result.fault.empty()) {
                state.SkipWithError(result.fault.c_str());
                return;
            }
        }
        reportThroughput(state, tuplesPerRun, bytesPerRun);
    } catch (...) {
        reportFailure(state, current_exception());
    }
}
//---------------------------------------------------------------------------
BenchStateArea::BenchStateArea(uint32_t threads, uint64_t slotSize)
// The area's lines: one header line, then each slot's lines
{
    // Rounds up to whole 64-byte lines, so that workers' slots share none: 100 becomes 128.
    slotSize = (slotSize + 63) & ~uint64_t(63);
    storage.resize(1 + threads * slotSize / 64);
    auto* area = reinterpret_cast<LocalStateHeader*>(storage.data());
    area->slotSize = slotSize;
    for (uint32_t w = 0; w < threads; ++w) LocalStateHeader::stateFlag(area->slot(w)) = LocalStateHeader::Initialized;
    // Both pointers refer into storage, which must not be resized from here on.
    header.firstArea = header.currentArea = storage.front().bytes;
    header.threadCount = threads;
    header.randomState = 1;
}
//---------------------------------------------------------------------------
uint8_t* BenchStateArea::slot(uint32_t worker)
// Behind the area's header
{
    return reinterpret_cast<LocalStateHeader*>(storage.data())->slot(worker);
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
