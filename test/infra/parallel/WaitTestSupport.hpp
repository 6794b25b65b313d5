#pragma once
//---------------------------------------------------------------------------
#include <chrono>
#include <functional>
#include <thread>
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
}
//---------------------------------------------------------------------------
