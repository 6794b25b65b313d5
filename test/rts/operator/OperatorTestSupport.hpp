#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/JobBase.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <latch>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::operatortest {
//---------------------------------------------------------------------------
/// Operator tests run inside a transaction, whose pool the operators use
struct OperatorTest : ::testing::Test {
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// Was the block of length bytes given back to the transaction's pool?
    /// The pool hands a freed block out again at the next request of its size.
    bool isReleased(const void* block, uint64_t length) {
        void* again = transaction.memoryPool.allocate(length);
        transaction.memoryPool.deallocate(again, length);
        return again == block;
    }
};
//---------------------------------------------------------------------------
/// Runs a cycle that takes blocks below the pool's large size and gives
/// them back, many times: when every cycle returns all it took, the pool
/// serves the later cycles from the freed blocks and takes no new memory
/// once its bump regions are used up by the first few
template <class Cycle>
void expectSteadyPool(MemoryPool& pool, Cycle&& cycle) {
    for (unsigned round = 0; round < 10; ++round) cycle();
    uint64_t total = pool.getTotal();
    for (unsigned round = 0; round < 100; ++round) cycle();
    EXPECT_EQ(pool.getTotal(), total);
}
//---------------------------------------------------------------------------
/// Job storage as generated code reserves it, with the job constructed by
/// its init function and destroyed at the end
template <class Job>
struct JobArea {
    alignas(8) uint8_t area[JobBase::jobAreaSize];

    template <typename... Arguments>
    explicit JobArea(Arguments... arguments) { Job::init(area, arguments...); }
    ~JobArea() { job().~Job(); }
    JobArea(const JobArea&) = delete;
    JobArea& operator=(const JobArea&) = delete;
    /// The job
    Job& job() { return *reinterpret_cast<Job*>(area); }
};
//---------------------------------------------------------------------------
/// Every morsel of a job, picked statically on one thread until nothing is left
template <class Morsel>
std::vector<Morsel> pickAll(JobBase& job) {
    std::vector<Morsel> morsels;
    Morsel morsel;
    while (job.pickStaticMorsel(0, &morsel) == PickResult::Picked) morsels.push_back(morsel);
    return morsels;
}
//---------------------------------------------------------------------------
/// Every morsel of a job, picked statically by threadCount threads that
/// start together; each thread picks until nothing is left for it
template <class Morsel>
std::vector<Morsel> pickAllConcurrently(JobBase& job, unsigned threadCount) {
    std::vector<std::vector<Morsel>> picked(threadCount);
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&, index] {
            start.arrive_and_wait();
            Morsel morsel;
            while (job.pickStaticMorsel(index, &morsel) == PickResult::Picked) picked[index].push_back(morsel);
        });
    for (auto& thread : threads) thread.join();
    std::vector<Morsel> morsels;
    for (auto& list : picked) morsels.insert(morsels.end(), list.begin(), list.end());
    return morsels;
}
//---------------------------------------------------------------------------
/// Runs body(index) for every index below threadCount, each on a thread of
/// its own in the calling thread's transaction; the threads start together
template <class Body>
void runConcurrently(unsigned threadCount, Body&& body) {
    Transaction* transaction = currentTransaction();
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&, index] {
            TransactionContextScope scope(transaction);
            start.arrive_and_wait();
            body(index);
        });
    for (auto& thread : threads) thread.join();
}
//---------------------------------------------------------------------------
/// The number of threads of the concurrency tests
inline unsigned testThreadCount() { return std::max(4u, std::min(16u, std::thread::hardware_concurrency())); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
