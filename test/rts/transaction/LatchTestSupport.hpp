#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// Counts the holders of a reader-writer latch inside their critical
/// sections and every breach of the exclusion
struct ExclusionProbe {
    /// Shared holders inside
    std::atomic<int> readers{0};
    /// Exclusive holders inside
    std::atomic<int> writers{0};
    /// Breaches seen
    std::atomic<unsigned> violations{0};

    /// A shared holder's critical section: no writer may be inside
    void shared() {
        readers.fetch_add(1);
        if (writers.load()) violations.fetch_add(1);
        readers.fetch_sub(1);
    }
    /// An exclusive holder's critical section: nobody else may be inside
    void exclusive() {
        writers.fetch_add(1);
        if (writers.load() != 1 || readers.load()) violations.fetch_add(1);
        writers.fetch_sub(1);
    }
};
//---------------------------------------------------------------------------
/// Runs a function on threads threads, passing the thread index, and joins them
template <typename F>
void runOnThreads(unsigned threads, F&& function) {
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back([&function, t] { function(t); });
    for (auto& worker : workers) worker.join();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
