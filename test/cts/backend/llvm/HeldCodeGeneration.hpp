#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/llvm/LLVMBackend.hpp"
#include <condition_variable>
#include <cstdint>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo::llvmtest {
//---------------------------------------------------------------------------
/// Holds the code generation of LLVM compiles with a stop flag at its start
/// until release(), so that a test can act while it is in flight. The
/// destructor releases it and waits for every abandoned generation.
class HeldCodeGeneration {
    /// Guards entered and released
    std::mutex mutex;
    /// Signalled on every change
    std::condition_variable changed;
    /// How many generations reached the hold
    size_t entries = 0;
    /// Generations after this many pass the hold without waiting
    size_t heldCount = SIZE_MAX;
    /// May the generations go on?
    bool released = false;

    public:
    /// Constructor; installs the hold
    HeldCodeGeneration() {
        LLVMBackend::beforeCodeGeneration = [this] {
            std::unique_lock lock(mutex);
            ++entries;
            changed.notify_all();
            if (entries > heldCount) return;
            changed.wait(lock, [this] { return released; });
        };
    }
    /// Destructor
    ~HeldCodeGeneration() {
        release();
        LLVMBackend::finishAbandonedRuns();
        LLVMBackend::beforeCodeGeneration = nullptr;
    }
    HeldCodeGeneration(const HeldCodeGeneration&) = delete;
    HeldCodeGeneration& operator=(const HeldCodeGeneration&) = delete;

    /// Holds only the first count generations; later ones go on at once
    void holdOnly(size_t count) {
        std::lock_guard lock(mutex);
        heldCount = count;
    }
    /// Waits until count generations reached the hold
    void waitForEntries(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this, count] { return entries >= count; });
    }
    /// Waits until a generation reached the hold
    void waitForEntry() { waitForEntries(1); }
    /// Lets the generations go on
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
