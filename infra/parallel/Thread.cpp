#include "infra/parallel/Thread.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <sys/resource.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<bool> threadNamingSetting("threadnaming", "Change the name of threads?", false);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Guards installedPool and the idle list of the installed pool
std::mutex poolMutex;
/// The process-wide pool, or null; guarded by poolMutex
ThreadPool* installedPool = nullptr;
/// Was the calling thread's priority lowered?
thread_local bool priorityLowered = false;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::thread startOSThread(std::function<void()> function)
// The system refuses a thread with EAGAIN at a process or thread limit, and
// when the stack cannot be mapped
{
    try {
        return std::thread(std::move(function));
    } catch (const std::system_error& error) {
        throw RuntimeException(sqlstate::InsufficientResources, formatText(sourceMessage("infra/parallel/Thread", "could not start a thread: {0}"), error.code().message()));
    }
}
//---------------------------------------------------------------------------
PooledThread::PooledThread()
// Constructor
{
    thread = startOSThread([this] { body(); });
}
//---------------------------------------------------------------------------
PooledThread::~PooledThread()
// Destructor
{
}
//---------------------------------------------------------------------------
void PooledThread::body()
// Runs assigned functions until a stop is requested
{
    std::unique_lock lock(mutex);
    while (state != State::StopRequested) {
        if (state == State::Idle) {
            changed.wait(lock);
            continue;
        }
        state = State::Running;
        std::function<void()> function = std::move(pending);
        pending = nullptr;
        lock.unlock();
        function();
        function = nullptr;
        lock.lock();
        // A stop requested meanwhile stays in force
        if (state == State::Running) state = State::Idle;
        changed.notify_all();
    }
    state = State::Stopped;
    changed.notify_all();
}
//---------------------------------------------------------------------------
void PooledThread::assign(std::function<void()> function)
// Stores the function and wakes the body loop
{
    {
        std::lock_guard lock(mutex);
        state = State::Assigned;
        pending = std::move(function);
    }
    changed.notify_all();
}
//---------------------------------------------------------------------------
void PooledThread::waitIdle()
// Waits while a function is assigned or running
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return state != State::Assigned && state != State::Running; });
}
//---------------------------------------------------------------------------
void PooledThread::requestStop()
// Sets the state to StopRequested unless the loop has ended
{
    {
        std::lock_guard lock(mutex);
        if (state != State::Stopped) state = State::StopRequested;
    }
    changed.notify_all();
}
//---------------------------------------------------------------------------
void PooledThread::stopAndJoin()
// Requests the stop, waits for the loop to end and joins
{
    requestStop();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return state == State::Stopped; });
    }
    thread.join();
}
//---------------------------------------------------------------------------
PooledThread::State PooledThread::getState()
// Reads the state under the mutex
{
    std::lock_guard lock(mutex);
    return state;
}
//---------------------------------------------------------------------------
void lowerThreadPriority(int step)
// The threads of a process have nice values of their own on Linux
{
    auto self = static_cast<id_t>(::gettid());
    errno = 0;
    int current = ::getpriority(PRIO_PROCESS, self);
    if (errno) return;
    priorityLowered = true;
    ::setpriority(PRIO_PROCESS, self, std::min(current + step, 19));
}
//---------------------------------------------------------------------------
Thread::Thread(std::function<void()> function)
// Borrows a pooled thread when a pool is installed, else starts an OS thread.
// A new pooled thread would inherit a lowered priority for good.
{
    std::unique_ptr<PooledThread> pooled;
    if (!priorityLowered) {
        std::lock_guard lock(poolMutex);
        if (installedPool) {
            auto& idle = installedPool->idle;
            if (idle.empty()) {
                pooled = std::make_unique<PooledThread>();
            } else {
                pooled = std::move(idle.back());
                idle.pop_back();
            }
        }
    }
    if (pooled) {
        pooled->assign(std::move(function));
        handle = std::move(pooled);
    } else {
        handle = startOSThread(std::move(function));
    }
}
//---------------------------------------------------------------------------
Thread Thread::own(std::function<void()> function)
// Moved out
{
    Thread result;
    result.handle = startOSThread(std::move(function));
    return result;
}
//---------------------------------------------------------------------------
Thread::Thread(Thread&& other) noexcept
    : handle(std::move(other.handle))
// Move constructor
{
    other.handle = std::monostate();
}
//---------------------------------------------------------------------------
Thread& Thread::operator=(Thread&& other) noexcept
// Move assignment
{
    if (this != &other) {
        handle = std::move(other.handle);
        other.handle = std::monostate();
    }
    return *this;
}
//---------------------------------------------------------------------------
Thread::~Thread()
// Destructor
{
}
//---------------------------------------------------------------------------
void Thread::join()
// Joins a plain thread; waits for a pooled one and returns it to the pool
{
    if (auto* plain = std::get_if<std::thread>(&handle)) {
        plain->join();
    } else if (auto* pooled = std::get_if<std::unique_ptr<PooledThread>>(&handle)) {
        (*pooled)->waitIdle();
        std::unique_ptr<PooledThread> thread = std::move(*pooled);
        {
            std::lock_guard lock(poolMutex);
            if (installedPool) installedPool->idle.push_back(std::move(thread));
        }
        // The pool was destroyed while the thread was borrowed: end it here
        if (thread) thread->stopAndJoin();
    }
    handle = std::monostate();
}
//---------------------------------------------------------------------------
ThreadPool::~ThreadPool()
// Destructor
{
}
//---------------------------------------------------------------------------
std::unique_ptr<ThreadPool> ThreadPool::create()
// Creates the pool and installs it
{
    std::unique_ptr<ThreadPool> pool(new ThreadPool());
    std::lock_guard lock(poolMutex);
    installedPool = pool.get();
    return pool;
}
//---------------------------------------------------------------------------
void ThreadPool::destroy(std::unique_ptr<ThreadPool> pool)
// Shuts the scheduler down first, since its workers may be pooled threads
{
    shutdownScheduler();
    std::vector<std::unique_ptr<PooledThread>> threads;
    {
        std::lock_guard lock(poolMutex);
        if (installedPool == pool.get()) installedPool = nullptr;
        threads.swap(pool->idle);
    }
    for (auto& thread : threads) thread->requestStop();
    for (auto& thread : threads) thread->stopAndJoin();
}
//---------------------------------------------------------------------------
size_t ThreadPool::idleCount()
// Reads the idle list under the pool mutex
{
    std::lock_guard lock(poolMutex);
    return idle.size();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
