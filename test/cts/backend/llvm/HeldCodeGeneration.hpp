#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/llvm/LLVMBackend.hpp"
#include <condition_variable>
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
    /// Has a generation reached the hold?
    bool entered = false;
    /// May the generations go on?
    bool released = false;

    public:
    /// Constructor; installs the hold
    HeldCodeGeneration() {
        LLVMBackend::beforeCodeGeneration = [this] {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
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

    /// Waits until a generation reached the hold
    void waitForEntry() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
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
