#include "bench/rts/operator/OperatorBenchmarkSupport.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <latch>
#include <mutex>
#include <thread>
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
    uint64_t state = scatterBits(seed) | 1;
    for (auto& key : keys) {
        uint64_t random = nextXorShiftRandom(state);
        uint64_t number;
        if (distribution == KeyDistribution::Uniform) {
            number = random % distinct;
        } else {
            double fraction = static_cast<double>(random >> 11) * 0x1.0p-53;
            fraction *= fraction;
            number = static_cast<uint64_t>(static_cast<double>(distinct) * fraction * fraction);
            if (number >= distinct) number = distinct - 1;
        }
        key = scatterBits(number + 1);
    }
    return keys;
}
//---------------------------------------------------------------------------
void runWorkers(uint32_t threads, uint64_t count, const function<void(uint32_t, uint64_t, uint64_t)>& function)
// A latch starts them together
{
    latch start(threads);
    vector<thread> workers;
    exception_ptr failure;
    mutex failureMutex;
    for (uint32_t w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            start.arrive_and_wait();
            try {
                function(w, count * w / threads, count * (w + 1) / threads);
            } catch (...) {
                lock_guard lock(failureMutex);
                if (!failure) failure = current_exception();
            }
        });
    for (auto& t : workers) t.join();
    if (failure) rethrow_exception(failure);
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
BenchStateArea::BenchStateArea(uint32_t threads, uint64_t slotSize)
// The area's lines: one header line, then each slot's lines
{
    slotSize = (slotSize + 63) & ~uint64_t(63);
    storage.resize(1 + threads * slotSize / 64);
    auto* area = reinterpret_cast<LocalStateHeader*>(storage.data());
    area->slotSize = slotSize;
    for (uint32_t w = 0; w < threads; ++w) LocalStateHeader::stateFlag(area->slot(w)) = LocalStateHeader::Initialized;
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
