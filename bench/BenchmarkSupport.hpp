#pragma once
//---------------------------------------------------------------------------
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <latch>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// What the benchmark programs that drive the run-time directly share:
// worker threads, timing, failure reports and their own count options.
//---------------------------------------------------------------------------
namespace talvo::bench {
//---------------------------------------------------------------------------
/// A program's own option "<prefix><positive decimal>"
struct CountOption {
    /// The option up to and including "="
    std::string_view prefix;
    /// Receives the value
    uint64_t* value;
};
//---------------------------------------------------------------------------
/// Takes the count options out of the arguments and leaves the others for
/// the benchmark library; false for a value that is not a positive number
bool parseCountOptions(int& argc, char** argv, std::initializer_list<CountOption> options);
/// Seconds since a start
double secondsSince(std::chrono::steady_clock::time_point start);
/// Ends a benchmark with a failure: SQLSTATE and message of a runtime exception, else the text if any
void reportFailure(benchmark::State& state, std::exception_ptr failure);
//---------------------------------------------------------------------------
/// Runs function(worker, first, last) on threads at once over an even
/// share [first, last) of count items each; rethrows the first failure
template <typename F>
void runWorkers(uint32_t threads, uint64_t count, F function)
// A latch starts them together
{
    std::latch start(threads);
    std::vector<std::thread> workers;
    std::exception_ptr failure;
    std::mutex failureMutex;
    for (uint32_t w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            start.arrive_and_wait();
            try {
                function(w, count * w / threads, count * (w + 1) / threads);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
            }
        });
    for (auto& t : workers) t.join();
    if (failure) std::rethrow_exception(failure);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
