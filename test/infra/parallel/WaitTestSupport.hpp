#pragma once
//---------------------------------------------------------------------------
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// How long a test waits for another thread before it reports a hang
inline constexpr auto waitWatchdog = std::chrono::seconds(60);
//---------------------------------------------------------------------------
/// Polls until the condition holds, yielding between the looks; false once
/// the watchdog passed, so that a test reports a hang instead of hanging
inline bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + waitWatchdog;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}
//---------------------------------------------------------------------------
/// Runs body(index) on count threads and joins them; false when not all of
/// them ended before the watchdog passed, so that a test reports a hang
/// instead of hanging. The threads still running are then left to the
/// process: everything they use must be owned by the body (a shared_ptr
/// captured by value).
template <typename Body>
bool runThreadsWithinWatchdog(uint32_t count, const Body& body) {
    struct Ends {
        std::mutex mutex;
        std::condition_variable changed;
        uint32_t ended = 0;
    };
    auto ends = std::make_shared<Ends>();
    std::vector<std::thread> threads;
    for (uint32_t index = 0; index < count; ++index)
        threads.emplace_back([ends, body, index] {
            body(index);
            std::lock_guard lock(ends->mutex);
            ++ends->ended;
            ends->changed.notify_all();
        });
    bool ended;
    {
        std::unique_lock lock(ends->mutex);
        ended = ends->changed.wait_for(lock, waitWatchdog, [&] { return ends->ended == count; });
    }
    for (auto& thread : threads) {
        if (ended) thread.join();
        else thread.detach();
    }
    return ended;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
