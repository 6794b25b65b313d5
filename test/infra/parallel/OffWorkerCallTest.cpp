/*
 * Runs callables through OffWorkerCall and compares the nice value of the calling thread with the
 * one seen inside the call, in a child process and in a nested thread. The lambdas write their
 * readings into locals of the test by reference, so each test calls finish before it checks them.
 * The last test covers a callable that throws, whose exception surfaces from finish.
 */
#include "infra/parallel/OffWorkerCall.hpp"
#include "infra/parallel/Thread.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
int threadPriority()
{
    // A return of -1 is also a valid nice value, so only errno, cleared beforehand, tells a
    // failure apart.
    errno = 0;
    int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    EXPECT_EQ(errno, 0);
    return value;
}
//---------------------------------------------------------------------------
std::string output(const char* command)
{
    std::string text;
    // If the pipe cannot be opened, the text stays empty.
    if (FILE* pipe = ::popen(command, "r")) {
        char buffer[64];
        while (size_t count = std::fread(buffer, 1, sizeof(buffer), pipe)) text.append(buffer, count);
        ::pclose(pipe);
    }
    return text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(OffWorkerCallTest, TheCallAndTheProcessesItStartsYieldTheCoresToItsStarter) {
    // A compile off the workers and the compiler it runs get a smaller share
    // of busy cores than the workers' short statements
    int starter = threadPriority();
    // Nice values end at 19 on Linux, so a starter at 19 expects 19 again.
    int expected = std::min(starter + OffWorkerCall::priorityStep, 19);
    // Outside the nice range of -20 to 19, so a callable that never ran fails the comparison.
    int inCall = -100;
    std::string child;
    OffWorkerCall call(nullptr, [&] {
        inCall = threadPriority();
        // Without arguments, nice prints the value it inherited and a newline.
        child = output("nice");
    });
    call.finish();
    EXPECT_EQ(inCall, expected);
    EXPECT_EQ(child, std::to_string(expected) + "\n");
    EXPECT_EQ(threadPriority(), starter);
}
//---------------------------------------------------------------------------
TEST(OffWorkerCallTest, NoThreadWithTheLoweredPriorityJoinsThePool) {
    // An unprivileged process cannot raise a thread's priority again: a
    // pooled thread that took the lowered value would keep it for good
    auto pool = ThreadPool::create();
    int starter = threadPriority();
    int started = -100;
    OffWorkerCall call(nullptr, [&] {
        Thread inner([&] { started = threadPriority(); });
        inner.join();
    });
    call.finish();
    EXPECT_EQ(started, std::min(starter + OffWorkerCall::priorityStep, 19));
    // The inner thread is already joined, yet it must not count as idle; the thread below, started
    // at the starter's priority, must.
    EXPECT_EQ(pool->idleCount(), 0u);
    int pooled = -100;
    Thread thread([&] { pooled = threadPriority(); });
    thread.join();
    EXPECT_EQ(pooled, starter);
    EXPECT_EQ(pool->idleCount(), 1u);
    ThreadPool::destroy(std::move(pool));
}
//---------------------------------------------------------------------------
TEST(OffWorkerCallTest, FinishRaisesWhatTheCallRaised) {
    OffWorkerCall call(nullptr, [] { throw std::runtime_error("compile failed"); });
    EXPECT_THROW(call.finish(), std::runtime_error);
    // The error is kept after the first throw, so a repeated finish raises it again.
    EXPECT_THROW(call.finish(), std::runtime_error);
}
//---------------------------------------------------------------------------
