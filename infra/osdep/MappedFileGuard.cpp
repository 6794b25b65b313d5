#include "infra/osdep/MappedFileGuard.hpp"
#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One guarded range. A slot is claimed through claimed, then begin and end
/// are set; the handler looks at slots whose end is not 0
struct GuardSlot {
    /// Is the slot taken?
    std::atomic<bool> claimed{false};
    /// Were bytes replaced?
    std::atomic<bool> lost{false};
    /// The first guarded byte
    std::atomic<uintptr_t> begin{0};
    /// Behind the last guarded byte; 0 while the slot guards nothing
    std::atomic<uintptr_t> end{0};
};
//---------------------------------------------------------------------------
/// The slots of the process; one per scan that has a file open
constexpr unsigned guardSlotCount = 1024;
GuardSlot guardSlots[guardSlotCount];
/// The page size, set when the handler is installed
uintptr_t guardPageSize = 4096;
/// The disposition of SIGBUS before the handler was installed
struct sigaction previousBusAction;
std::once_flag busHandlerInstalled;
//---------------------------------------------------------------------------
void onBusError(int signal, siginfo_t* info, void* context)
// Only async-signal-safe work: atomics, mmap, sigaction and raise
{
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (auto& slot : guardSlots) {
        uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (!end || address < slot.begin.load(std::memory_order_relaxed) || address >= end) continue;
        // Every page from the fault on lies behind the file's end
        uintptr_t from = address & ~(guardPageSize - 1);
        uintptr_t to = (end + guardPageSize - 1) & ~(guardPageSize - 1);
        if (mmap(reinterpret_cast<void*>(from), to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        slot.lost.store(true, std::memory_order_release);
        return;
    }
    if ((previousBusAction.sa_flags & SA_SIGINFO) && previousBusAction.sa_sigaction) {
        previousBusAction.sa_sigaction(signal, info, context);
    } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
    } else {
        // The default action, once the handler returns
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGBUS, &fallback, nullptr);
        raise(SIGBUS);
    }
}
//---------------------------------------------------------------------------
void installHandler()
// Once per process, when the first range is guarded
{
    guardPageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousBusAction);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool MappedFileGuard::guard(const void* address, uint64_t length)
// Claims the first free slot
{
    release();
    if (!address || !length) return true;
    std::call_once(busHandlerInstalled, installHandler);
    for (unsigned index = 0; index < guardSlotCount; ++index) {
        bool expected = false;
        if (!guardSlots[index].claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
        auto begin = reinterpret_cast<uintptr_t>(address);
        guardSlots[index].lost.store(false, std::memory_order_relaxed);
        guardSlots[index].begin.store(begin, std::memory_order_relaxed);
        guardSlots[index].end.store(begin + length, std::memory_order_release);
        slot = static_cast<int>(index);
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
void MappedFileGuard::release()
// The handler no longer matches the range once end is 0
{
    if (slot < 0) return;
    auto& entry = guardSlots[slot];
    entry.end.store(0, std::memory_order_release);
    entry.begin.store(0, std::memory_order_relaxed);
    entry.claimed.store(false, std::memory_order_release);
    slot = -1;
}
//---------------------------------------------------------------------------
bool MappedFileGuard::lostBytes() const
// Pairs with the handler's release
{
    return slot >= 0 && guardSlots[slot].lost.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
