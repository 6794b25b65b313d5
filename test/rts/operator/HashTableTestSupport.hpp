#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <latch>
#include <random>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo::operatortest {
//---------------------------------------------------------------------------
/// A run's global-state header with one local-state area whose slots hold
/// thread-local operator state at offset 0, as the run-time builds them
struct LocalStateArea {
    /// Bytes per slot, a multiple of 64
    uint64_t slotSize;
    /// The header
    GlobalStateHeader header{};
    /// The area: header and slots
    std::vector<RunStorageLine> lines;

    /// An area of threadCount slots of at least stateSize bytes each; none initialised
    LocalStateArea(uint32_t threadCount, uint64_t stateSize) : slotSize((stateSize + 1 + 63) / 64 * 64), lines(1 + threadCount * slotSize / 64) {
        auto* area = reinterpret_cast<LocalStateHeader*>(lines.data());
        area->slotSize = slotSize;
        header.currentArea = reinterpret_cast<uint8_t*>(area);
        header.firstArea = header.currentArea;
        header.threadCount = threadCount;
    }
    /// The state at slot index
    uint8_t* slot(uint32_t index) { return reinterpret_cast<LocalStateHeader*>(lines.data())->slot(index); }
    /// Marks slot index as initialised and returns it
    uint8_t* initialise(uint32_t index) {
        uint8_t* state = slot(index);
        LocalStateHeader::stateFlag(state) = LocalStateHeader::Initialized;
        return state;
    }
    /// The header as generated code passes it
    uint8_t* headerBytes() { return reinterpret_cast<uint8_t*>(&header); }
};
//---------------------------------------------------------------------------
/// count keys, uniform over a large range or skewed (a few keys take most rows)
inline std::vector<uint64_t> randomKeys(uint64_t count, bool skewed, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint64_t> keys(count);
    if (skewed) {
        std::geometric_distribution<uint64_t> geometric(0.001);
        for (auto& key : keys) key = random() % 4 == 0 ? random() : geometric(random);
    } else {
        for (auto& key : keys) key = random() % (count * 2 + 1);
    }
    return keys;
}
//---------------------------------------------------------------------------
/// A 64-bit hash of a key, as generated code computes one
inline uint64_t hashKey(uint64_t key) {
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ull;
    return key ^ (key >> 33);
}
//---------------------------------------------------------------------------
/// Runs body on threadCount threads in the transaction's context, started together
template <class Body>
void runThreads(Transaction& transaction, unsigned threadCount, Body&& body) {
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&, index] {
            TransactionContextScope scope(&transaction);
            start.arrive_and_wait();
            body(index);
        });
    for (auto& thread : threads) thread.join();
}
//---------------------------------------------------------------------------
/// Runs body in a forked child whose address space is limited to limitBytes
/// more than it uses now; returns the child's exit status (the body's result)
template <class Body>
int runWithAddressLimit(uint64_t limitBytes, Body&& body) {
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // The current mapping size from /proc, so that the limit leaves room for what exists
        uint64_t pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
            fclose(statm);
        }
        limit.rlim_cur = pages * sysconf(_SC_PAGESIZE) + limitBytes;
        setrlimit(RLIMIT_AS, &limit);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
