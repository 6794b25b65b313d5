#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>
//---------------------------------------------------------------------------
namespace talvo::operatortest {
//---------------------------------------------------------------------------
/// How a function ended in a child process under an address-space limit
enum class LimitedOutcome {
    /// It raised "out of memory" (53200)
    OutOfMemory,
    /// It raised another error
    OtherError,
    /// It returned
    Returned,
    /// The child died (a crash)
    Crashed
};
//---------------------------------------------------------------------------
/// Lets the calling process's address space grow by at most extraBytes
/// beyond its current size; false when the limit cannot be set
inline bool limitAddressSpace(uint64_t extraBytes) {
    // The current address-space size, from the process's status
    uint64_t pages = 0;
    if (FILE* file = fopen("/proc/self/statm", "r")) {
        if (fscanf(file, "%lu", &pages) != 1) pages = 0;
        fclose(file);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + extraBytes;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}
//---------------------------------------------------------------------------
/// Runs the function in a forked child whose address space may grow by at
/// most extraBytes beyond its size at the fork, and reports how it ended
template <typename F>
LimitedOutcome runUnderMemoryLimit(uint64_t extraBytes, F function) {
    pid_t child = fork();
    if (child == 0) {
        if (!limitAddressSpace(extraBytes)) _exit(4);
        int code = 2;
        try {
            function();
        } catch (const RuntimeException& error) {
            code = error.sqlState() == "53200" ? 0 : 1;
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return LimitedOutcome::Crashed;
    switch (WEXITSTATUS(status)) {
        case 0: return LimitedOutcome::OutOfMemory;
        case 1: return LimitedOutcome::OtherError;
        case 2: return LimitedOutcome::Returned;
        default: return LimitedOutcome::Crashed;
    }
}
//---------------------------------------------------------------------------
/// Are the memory-limit tests meaningful in this build? Sanitizers reserve
/// address space of their own.
constexpr bool memoryLimitTestable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
