#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The account of the memory that a statement holds at run time: memory
/// pools charge every chunk and large block they take from the system and
/// release it when they give it back. A charge that would pass the limit
/// raises 53200 and leaves the account as it was. Charges come from many
/// threads at once; they are rare (per chunk, never per tuple), so one
/// atomic counter serves them all. The check covers the bytes a pool
/// requests; the allocator's rounding of a block is added unchecked.
///
/// An account may share a wider one (the statements' accounts share the
/// process's): every charge, addition and release reaches both, and a
/// charge that would pass either limit raises that account's error and
/// leaves both as they were.
class MemoryBudget {
    public:
    /// The limit that never stops a charge
    static constexpr uint64_t unlimited = ~uint64_t(0);
    /// The error of a statement's account ({0}: the limit)
    static constexpr const char* statementExceeded = "out of memory: the statement needs more than its memory limit of {0} (statementmemorylimit)";

    private:
    /// The bytes charged and not yet released; atomic adds
    std::atomic<uint64_t> used{0};
    /// The largest value of used since the last startStatement; raised by compare-and-swap
    std::atomic<uint64_t> peak{0};
    /// The limit; changed between statements only, read relaxed
    std::atomic<uint64_t> limit{unlimited};
    /// Set when a charge failed or the system refused memory; taken by takeExhausted
    std::atomic<bool> exhausted{false};
    /// The error of a refused charge, with {0} for the limit
    const char* const exceededMessage;
    /// The wider account that this one's bytes count in as well; null for
    /// none. Set before the first charge.
    MemoryBudget* shared = nullptr;

    /// Raises the error of a charge past the limit
    [[noreturn]] void raiseExceeded(uint64_t bound) const;

    public:
    /// Constructor; an empty account without a limit, whose refused charges
    /// raise the message ({0}: the limit)
    explicit MemoryBudget(const char* exceededMessage = statementExceeded) : exceededMessage(exceededMessage) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    /// Starts a statement: the limit in bytes (0: none) holds from now on and
    /// the peak starts over at the bytes held
    void startStatement(uint64_t limitBytes);
    /// Charges bytes; raises 53200 when the total would pass the limit
    void charge(uint64_t bytes);
    /// Charges bytes without a check: the rounding of a block that was charged before
    void add(uint64_t bytes) {
        raisePeak(used.fetch_add(bytes, std::memory_order_relaxed) + bytes);
        if (shared) shared->add(bytes);
    }
    /// Releases bytes charged before
    void release(uint64_t bytes) {
        used.fetch_sub(bytes, std::memory_order_relaxed);
        if (shared) shared->release(bytes);
    }
    /// Counts every later charge in a wider account as well; before the first charge
    void shareWith(MemoryBudget* account) { shared = account; }
    /// Sets the limit in bytes (0: none) without starting a statement
    void setLimit(uint64_t limitBytes) { limit.store(limitBytes ? limitBytes : unlimited, std::memory_order_relaxed); }
    /// Records that the system refused memory (the allocator's caches are worth returning)
    void noteExhausted() { exhausted.store(true, std::memory_order_relaxed); }
    /// Whether a charge failed or the system refused memory since the last call; clears the flag
    bool takeExhausted() { return exhausted.exchange(false, std::memory_order_relaxed); }

    /// The bytes held now
    uint64_t getUsed() const { return used.load(std::memory_order_relaxed); }
    /// The most bytes held at once since the statement started
    uint64_t getPeak() const { return peak.load(std::memory_order_relaxed); }
    /// The limit in bytes; unlimited when there is none
    uint64_t getLimit() const { return limit.load(std::memory_order_relaxed); }

    private:
    /// Raises the peak to total when it is larger
    void raisePeak(uint64_t total) {
        uint64_t seen = peak.load(std::memory_order_relaxed);
        while (total > seen && !peak.compare_exchange_weak(seen, total, std::memory_order_relaxed)) {
        }
    }
};
//---------------------------------------------------------------------------
/// The charge of one piece of work whose memory grows while it runs: each
/// raise charges the growth beyond what was charged before (53200 past the
/// limit, the charge staying as it was), and the whole charge goes back
/// when the charge ends. Without an account it bounds nothing.
class MemoryCharge {
    /// The account; null for none
    MemoryBudget* budget;
    /// The bytes charged to it
    uint64_t charged = 0;

    public:
    /// Constructor; charges nothing yet
    explicit MemoryCharge(MemoryBudget* budget) : budget(budget) {}
    /// Destructor; releases the charge
    ~MemoryCharge() {
        if (charged) budget->release(charged);
    }
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;

    /// Brings the charge up to bytes; a smaller value keeps it
    void raiseTo(uint64_t bytes) {
        if (!budget || bytes <= charged) return;
        budget->charge(bytes - charged);
        charged = bytes;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
