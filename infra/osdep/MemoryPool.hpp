#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryBudget;
//---------------------------------------------------------------------------
/// The allocator for memory that lives as long as its owner (a transaction, a
/// connection, an operator state). Many threads may allocate and deallocate at
/// once: small blocks come lock-free from a per-thread bump region, from the
/// per-size-class free lists or from the shared region; only refilling the
/// shared region and large blocks take the mutex. Everything is released at
/// once by reset or destruction. The owner embeds the pool together with an
/// initial region of initialRegionSize bytes and hands that region over.
/// A pool may charge the memory it takes from the system (chunks and large
/// blocks, never single small blocks) to a MemoryBudget, which raises 53200
/// before the pool passes its limit.
class MemoryPool {
    public:
    /// Flags of allocate
    enum AllocationFlag : unsigned {
        /// Zero the requested bytes
        ZeroFill = 1,
        /// A block of hugeLength bytes or more may be mapped with huge pages
        Huge = 2
    };
    /// The number of free-list heads; index 0 belongs to no class
    static constexpr unsigned classCount = 272;
    /// Requests of this length and above are large blocks
    static constexpr uint64_t largeLength = 32768;
    /// Large blocks of this length and above are mapped when a flag is set
    static constexpr uint64_t hugeLength = 10485760;
    /// The size of the initial region an owner reserves inside itself
    static constexpr uint64_t initialRegionSize = 32768;
    /// The bytes in front of a large block: previous, next, size word
    static constexpr uint64_t largeHeaderSize = 24;
    /// Bit of a large block's size word that marks a mapped block
    static constexpr uint64_t mappedBit = uint64_t(1) << 63;

    /// The size class of a request of 1 to largeLength - 1 bytes
    static constexpr unsigned sizeClass(uint64_t length) { return length < 128 ? static_cast<unsigned>((length + 7) / 8) : static_cast<unsigned>((length + 127) / 128 + 15); }
    /// The block size of a class
    static constexpr uint64_t classSize(unsigned sizeClass) { return sizeClass <= 16 ? uint64_t(sizeClass) * 8 : uint64_t(sizeClass - 15) * 128; }

    private:
    /// The header of a large block
    struct LargeBlock;
    /// Per-thread state of this pool
    struct PoolThreadCache;

    /// Increased by every reset; per-thread state of an older epoch is stale.
    /// Changed only while no other thread uses the pool.
    uint64_t epoch;
    /// Small number unique among living pools; indexes the per-thread tables
    uint32_t poolId;
    /// Never reused; tells thread entries of a dead pool from a new one with the same id
    int32_t serial;
    /// Free-list heads per class: 0 empty, 1 locked, else the first block (its
    /// first 8 bytes link to the next). Lock-free, the value 1 is the lock.
    std::atomic<uintptr_t> freeLists[classCount];
    /// Start of the shared region; bumped by compare-and-swap
    std::atomic<uintptr_t> regionBegin;
    /// End of the shared region; 0 while a refill publishes a new region.
    /// Changed only under mutex (or while the pool is used by one thread).
    std::atomic<uintptr_t> regionEnd;
    /// Singly linked list of malloc'ed chunks (link in the first 8 bytes); guarded by mutex
    void* chunks;
    /// First block of the doubly linked large-block list; guarded by mutex
    LargeBlock* firstLarge;
    /// Last block of the large-block list; guarded by mutex
    LargeBlock* lastLarge;
    /// Bytes of regions handed to the pool so far; written under mutex, read
    /// without it to choose the allocation strategy
    std::atomic<uint64_t> total;
    /// The account that chunks and large blocks are charged to; null for none
    MemoryBudget* budget;
    /// Bytes of chunks and large blocks held from the system (the initial
    /// region excluded), as charged to the budget; written under mutex
    std::atomic<uint64_t> held{0};
    /// Guards the large-block list, the chunk list and the refill of the shared region
    std::mutex mutex;

    /// This thread's entry for the pool
    PoolThreadCache& threadEntry();
    /// Bump a class block of size bytes from the shared region; null when it does not hold it
    void* bumpShared(PoolThreadCache& entry, uint64_t size);
    /// Refill the shared region and take a class block from it
    void* refill(PoolThreadCache& entry, uint64_t length, uint64_t size);
    /// Push a block on a class's free list
    void pushFree(unsigned sizeClass, void* block);
    /// Pop a block from a class's free list; null when empty
    void* popFree(unsigned sizeClass);
    /// Put a leftover range on the free list of the largest class that fits into it
    void pushRemainder(uintptr_t begin, uintptr_t end);
    /// Allocate a large block
    void* allocateLarge(uint64_t length, unsigned flags, uint64_t* usableLength);
    /// Charge bytes to the budget before they are taken from the system; raises 53200 past its limit
    void charge(uint64_t bytes);
    /// Settle the charge of a block taken from the system: the usable size
    /// instead of the request, added to the bytes held; under mutex
    void settleCharge(uint64_t charged, uint64_t usable);
    /// Take back the charge of a request the system refused and raise 53200
    [[noreturn]] void refuse(uint64_t charged);
    /// Free every chunk and large block
    void releaseMemory();
    /// Start over on a region with empty free lists
    void startRegion(void* begin, void* end);

    public:
    /// Constructor; takes over the owner's initial region. The budget, when
    /// given, must outlive the pool.
    MemoryPool(void* regionBegin, void* regionEnd, MemoryBudget* budget = nullptr);
    /// Destructor; frees all memory and releases the pool id
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    /// Allocate length bytes (8-byte aligned); flags from AllocationFlag. The
    /// usable length is written when requested. Length 0 gives null.
    void* allocate(uint64_t length, unsigned flags = 0, uint64_t* usableLength = nullptr);
    /// Give a block back; length must be the length passed to allocate
    void deallocate(void* pointer, uint64_t length);
    /// Free everything and start over on the given region. No other thread may use the pool.
    void reset(void* regionBegin, void* regionEnd);
    /// Exchange the complete state with another pool, the budgets that their
    /// memory is charged to included. No other thread may use either pool.
    void swap(MemoryPool& other);

    /// The pool id
    uint32_t getId() const { return poolId; }
    /// Bytes of regions handed to the pool so far
    uint64_t getTotal() const { return total.load(std::memory_order_relaxed); }
    /// Bytes of chunks and large blocks the pool holds from the system now
    uint64_t getHeld() const { return held.load(std::memory_order_relaxed); }
    /// The account the pool charges, or null
    MemoryBudget* getBudget() const { return budget; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
