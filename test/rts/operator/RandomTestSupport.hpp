#pragma once
//---------------------------------------------------------------------------
#include "infra/util/XorShiftRandom.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <cstdint>
#include <exception>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// The random inputs of the operators' acceptance tests: keys, the cases of
// sizes, distributions and workers, worker threads and an emulated
// local-state area of a plan run.
//---------------------------------------------------------------------------
namespace talvo::operatortest {
//---------------------------------------------------------------------------
/// The key distribution of a random input
enum class KeyDistribution { Uniform, Skewed };
//---------------------------------------------------------------------------
/// One input of a random test
struct RandomCase {
    /// Names the case in failure messages
    const char* name;
    /// Rows of the input
    uint64_t rows;
    /// How the keys are drawn
    KeyDistribution distribution;
    /// Worker threads
    uint32_t workers;
};
//---------------------------------------------------------------------------
/// The cases every random test runs: no row, one row, thousands and
/// millions of rows, uniform and skewed, on 1 and 8 workers
inline constexpr RandomCase randomCases[] = {
    {"empty/1 worker", 0, KeyDistribution::Uniform, 1},
    {"empty/8 workers", 0, KeyDistribution::Skewed, 8},
    {"one row/1 worker", 1, KeyDistribution::Uniform, 1},
    {"one row/8 workers", 1, KeyDistribution::Skewed, 8},
    {"100k skewed/1 worker", 100000, KeyDistribution::Skewed, 1},
    {"100k uniform/8 workers", 100000, KeyDistribution::Uniform, 8},
    {"2M uniform/8 workers", 2000000, KeyDistribution::Uniform, 8},
    {"2M skewed/8 workers", 2000000, KeyDistribution::Skewed, 8},
    {"2M uniform/1 worker", 2000000, KeyDistribution::Uniform, 1},
};
//---------------------------------------------------------------------------
/// The bits of a 64-bit value scattered over the whole word (a bijection)
inline uint64_t scatterBits(uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
//---------------------------------------------------------------------------
/// count keys out of distinct values (scattered): uniform draws every value
/// equally often, skewed draws value number distinct * u^4 for a uniform u,
/// so that a few values hold a large share of the rows. Fixed by the seed.
inline std::vector<uint64_t> randomKeys(uint64_t count, uint64_t distinct, KeyDistribution distribution, uint64_t seed) {
    std::vector<uint64_t> keys(count);
    uint64_t state = scatterBits(seed) | 1;
    for (auto& key : keys) {
        uint64_t random = nextXorShiftRandom(state), number;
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
/// Runs function(worker, first, last) on threads that start together, over
/// an even split of [0, count); rethrows the first failure
template <class Function>
void runOnWorkers(uint32_t workers, uint64_t count, Function&& function) {
    std::latch start(workers);
    std::vector<std::thread> threads;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (uint32_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            start.arrive_and_wait();
            try {
                function(w, count * w / workers, count * (w + 1) / workers);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        });
    for (auto& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}
//---------------------------------------------------------------------------
/// A run's global-state header whose current local-state area has one
/// initialised, zero-filled slot of slotSize bytes per worker
class LocalStateArea {
    /// The area: its header, then the slots
    RunStorage storage;

    public:
    /// The run's header
    GlobalStateHeader header{};

    /// Constructor
    LocalStateArea(uint32_t workers, uint64_t slotSize) {
        slotSize = (slotSize + 63) & ~uint64_t(63);
        storage.resize(1 + workers * slotSize / 64);
        auto* area = reinterpret_cast<LocalStateHeader*>(storage.data());
        area->slotSize = slotSize;
        for (uint32_t w = 0; w < workers; ++w) LocalStateHeader::stateFlag(area->slot(w)) = LocalStateHeader::Initialized;
        header.firstArea = header.currentArea = storage.front().bytes;
        header.threadCount = workers;
        header.randomState = 1;
    }
    /// The header as generated code passes it
    uint8_t* headerBytes() { return reinterpret_cast<uint8_t*>(&header); }
    /// The local state of a worker
    uint8_t* slot(uint32_t worker) { return reinterpret_cast<LocalStateHeader*>(storage.data())->slot(worker); }
    /// The local state of a worker as an operator record at its start
    template <class T>
    T* state(uint32_t worker) { return reinterpret_cast<T*>(slot(worker)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
