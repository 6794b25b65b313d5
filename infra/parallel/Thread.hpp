#pragma once
//---------------------------------------------------------------------------
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The setting `threadnaming`: whether worker threads rename themselves after
/// the task they run
extern TypedSetting<bool> threadNamingSetting;
//---------------------------------------------------------------------------
/// Lowers the calling thread's priority for the rest of its life: its nice
/// value rises by step, to 19 at most. An unprivileged process cannot raise
/// it again, so only a thread of its own (Thread::own) may call this; the
/// threads it starts are OS threads of their own as well, as they inherit
/// the value.
void lowerThreadPriority(int step);
/// Starts an OS thread running the function. A thread the system does not
/// give (a process or thread limit, no memory for its stack) raises a
/// RuntimeException with SQLSTATE 53000; every thread of Thread starts here.
std::thread startOSThread(std::function<void()> function);
//---------------------------------------------------------------------------
/// An OS thread kept by the thread pool that runs one assigned function after
/// another. Its state and pending function are guarded by its mutex.
class PooledThread {
    public:
    /// The life states
    enum class State : int32_t {
        /// Waiting for a function
        Idle = 0,
        /// A function was assigned and not yet picked up
        Assigned = 1,
        /// The function runs
        Running = 2,
        /// The thread is to end
        StopRequested = 3,
        /// The body loop has ended
        Stopped = 4
    };

    private:
    /// Guards state and pending
    std::mutex mutex;
    /// Signalled on every change of the state
    std::condition_variable changed;
    /// The function to run next; present while the state is Assigned
    std::function<void()> pending;
    /// The state
    State state = State::Idle;
    /// The OS thread running the body loop
    std::thread thread;

    /// The body loop
    void body();

    public:
    /// Constructor; starts the OS thread (startOSThread)
    PooledThread();
    /// Destructor; the thread must have been stopped and joined
    ~PooledThread();
    PooledThread(const PooledThread&) = delete;
    PooledThread& operator=(const PooledThread&) = delete;

    /// Hands a function to the thread (replacing one not yet picked up)
    void assign(std::function<void()> function);
    /// Waits until no function is assigned or running
    void waitIdle();
    /// Asks the body loop to end once the function in hand has returned
    void requestStop();
    /// Requests the stop, waits for the loop to end and joins the OS thread
    void stopAndJoin();
    /// The current state
    State getState();
};
//---------------------------------------------------------------------------
/// The handle of every thread the server starts besides its I/O threads:
/// empty, a plain OS thread, or a pooled thread borrowed from the installed
/// ThreadPool. Movable, not copyable; an owner joins a handle before it
/// destroys or overwrites it.
class Thread {
    /// The held thread
    std::variant<std::monostate, std::thread, std::unique_ptr<PooledThread>> handle;

    public:
    /// Constructor; empty
    Thread() = default;
    /// Constructor; runs the function on a pooled thread when a pool is
    /// installed and the calling thread's priority was not lowered, else on
    /// a new OS thread. Raises 53000 when no thread can be started.
    explicit Thread(std::function<void()> function);
    /// Runs the function on a new OS thread that ends with it, never a pooled
    /// one: for a function that lowers its thread's priority
    static Thread own(std::function<void()> function);
    /// Move constructor; the source becomes empty
    Thread(Thread&& other) noexcept;
    /// Move assignment; the target must be empty or joined
    Thread& operator=(Thread&& other) noexcept;
    /// Destructor; the handle must be empty or joined
    ~Thread();

    /// Waits for the function to return; the handle becomes empty. Joining
    /// an empty handle does nothing.
    void join();
    /// Whether the handle holds no thread
    bool isEmpty() const { return handle.index() == 0; }
};
//---------------------------------------------------------------------------
/// The optional process-wide pool of idle OS threads. At most one pool is
/// installed at a time. Its idle list is guarded by one process-wide pool
/// mutex, which also guards the installation itself.
class ThreadPool {
    friend class Thread;

    /// The idle threads, used as a stack at the end
    std::vector<std::unique_ptr<PooledThread>> idle;

    /// Constructor
    ThreadPool() = default;

    public:
    /// Destructor
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// Creates a pool and installs it; the caller owns it
    static std::unique_ptr<ThreadPool> create();
    /// Shuts the scheduler down, uninstalls the pool, stops and joins its
    /// idle threads and frees them
    static void destroy(std::unique_ptr<ThreadPool> pool);
    /// The number of idle threads
    size_t idleCount();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
