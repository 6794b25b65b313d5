#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/PageLoggedFile.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class DurabilityWaiter;
class PageOwner;
class PageReference;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The size of the buffer pool in bytes ("buffersize")
extern TypedSetting<uint64_t> bufferSizeSetting;
/// Offer finished pages for eviction first? ("evictionhints")
extern TypedSetting<bool> evictionHintsSetting;
/// The number of pool shards the checkpointer cycles through ("buffershards")
extern TypedSetting<uint32_t> bufferShardsSetting;
/// The number of pool shards as the checkpointer and the log writer use it:
/// `buffershards`, at least 1
uint64_t bufferShardCount();
/// The default pool size: half the physical memory, 16 MiB on a machine with
/// less than 32 MiB
uint64_t defaultBufferSize();
/// Parses a pool size: a number with an optional unit letter (B, K, M, G,
/// either case; none means MiB), "auto" or the empty text for the default;
/// at least 1024 bytes. False, target unchanged, for anything else.
bool parseBufferSize(uint64_t& target, std::string_view text);
//---------------------------------------------------------------------------
/// The hash of the buffer manager's side tables (and of recovery's page tables)
struct PageIdHash {
    size_t operator()(PageId id) const { return (__builtin_bswap64(id) * 0x9e3779b97f4a7c55ull) ^ (id * 0x9e3779b97f4a7c15ull); }
};
//---------------------------------------------------------------------------
/// The buffer pool of one database: caches the pages of its page file in
/// size classes (a page of class c is 65536 << c bytes). Each class has its
/// own page memory, mapped once at construction large enough to hold the
/// whole pool, and its own frames; a free budget in 64 KiB units bounds the
/// memory in use. When the budget does not suffice, one clock per class
/// evicts pages, children before parents, writing dirty pages back only
/// after the log is durable up to their ticket. Tuple versions of evicted
/// pages are kept aside until the page is loaded again.
///
/// Lock order: a page reference being loaded, then the pool mutex, then a
/// frame latch. Eviction holds the pool mutex, only try-latches its victim
/// and then locks the victim's parent reference, which holds a frame.
class BufferManagerV {
    public:
    /// The state of the pool
    enum class State : int32_t {
        /// Recovery replays the log; pages beyond the end of the file load as zeros
        Recovering = 0,
        /// Recovery ended; pages fixed by recovery are handed to their first reader
        Adopting = 1,
        /// Normal operation
        Normal = 2
    };
    /// The most size classes
    static constexpr unsigned maxSizeClasses = 30;
    /// The bytes of memory per 64 KiB page, two frame descriptors included
    static constexpr uint64_t bytesPerUnit = pageid::unitLength + 2 * sizeof(BufferFrame);
    /// The pages of one batch written by flushAll
    static constexpr unsigned flushBatchPages = 256;

    /// The frames and the memory of one size class
    struct SizeClassPool {
        /// The base address of the page memory
        std::byte* pageMemory = nullptr;
        /// The first frame
        BufferFrame* frames = nullptr;
        /// The head of the free list; guarded by the pool mutex
        BufferFrame* freeListHead = nullptr;
        /// The number of frames
        uint64_t frameCount = 0;
        /// Where the next clock search starts; guarded by the pool mutex
        BufferFrame* clockHand = nullptr;
        /// The frames taken from the free list
        std::atomic<uint64_t> framesInUse{0};
    };

    private:
    struct SideTables;

    /// The owning database, or null
    Database* database;
    /// Serialises allocation, eviction, the free lists, the budget, the
    /// clock hands and both side tables
    std::mutex poolMutex;
    /// Memory not held by pages, in 64 KiB units; guarded by poolMutex
    uint64_t freeBudget = 0;
    /// The page file
    PageLoggedFile pageFile;
    /// The state; changed under poolMutex
    std::atomic<State> state;
    /// The number of size classes
    uint64_t sizeClassCount = 0;
    /// The size classes
    SizeClassPool pools[maxSizeClasses];
    /// The recovery reference table and the evicted versions table; guarded by poolMutex
    std::unique_ptr<SideTables> tables;
    /// The frame count of class 0
    uint64_t frameCount = 0;
    /// The mapping of the frame descriptors and its length
    BufferFrame* descriptors = nullptr;
    /// The length of the descriptor mapping
    uint64_t descriptorBytes = 0;
    /// The pool's generation, which validates eviction hints
    uint32_t generation;
    /// The wait for log durability, or null when every change counts as durable
    std::atomic<DurabilityWaiter*> durabilityWaiter{nullptr};

    /// Takes a free frame of the class, evicting when the budget does not
    /// suffice; the caller holds the pool mutex
    BufferFrame* allocatePage(unsigned sizeClass);
    /// Evicts one page of class i for a request of class c; false when no
    /// page could be evicted
    bool evictOne(unsigned i, unsigned c, BufferFrame* hint);
    /// Frees a latched frame whose parent reference is locked, writing the
    /// page back when dirty
    void evictFrame(BufferFrame& frame, bool sameClass);
    /// The next frame with an owner after the clock hand, or null
    BufferFrame* advanceClock(SizeClassPool& pool);
    /// Keeps the frame's versions aside and puts it back on its free list;
    /// the caller holds the pool mutex
    void releaseFrame(BufferFrame& frame);
    /// Returns a latched frame taken by allocatePage unused (after a failed
    /// read) and releases its latch
    void returnFrame(BufferFrame& frame);
    /// Waits until the log is durable up to the frame's ticket
    void waitDurable(const BufferFrame& frame);
    /// Removes a page from the recovery reference table, when there
    void dropRecoveryReference(PageId pageId);
    /// The frame a detached reference of the page id holds, exclusively
    /// latched and handed to its new parent; null when there is none. The
    /// caller holds the pool mutex.
    BufferFrame* adoptDetached(PageId pageId, PageReference* parent, PageOwner* owner);

    public:
    /// Finds the buffer manager of the current transaction's database; null
    /// when there is none
    using CurrentLookup = BufferManagerV* (*)();

    /// Constructor; size in bytes, 0 for the `buffersize` setting
    BufferManagerV(Database* database, State state, uint64_t size);
    /// Destructor; releases everything without writing
    ~BufferManagerV();
    BufferManagerV(const BufferManagerV&) = delete;
    BufferManagerV& operator=(const BufferManagerV&) = delete;

    /// The frame count of class 0 for a pool size in bytes
    static uint64_t frameCountFor(uint64_t poolSize);
    /// The number of size classes for a frame count of class 0
    static unsigned sizeClassCountFor(uint64_t frameCount);
    /// The buffer manager of the current transaction's database; raises an
    /// internal error when there is none or no lookup is installed
    static BufferManagerV& current();
    /// Installs the lookup behind current(); the database layer installs it
    /// whenever it makes a database
    static void setCurrentLookup(CurrentLookup lookup);
    /// How often the calling thread found every frame it could use taken,
    /// so that a page could not be made resident
    static uint64_t getFrameShortages();

    /// Creates the page file with size bytes reserved
    bool createFile(std::string path, uint64_t size);
    /// Opens the page file
    bool openFile(std::string path);
    /// Installs the wait for log durability; null means every change is durable
    void setDurabilityWaiter(DurabilityWaiter* waiter) { durabilityWaiter.store(waiter); }

    /// A frame for a new page, zero-filled, exclusively latched
    BufferFrame* allocateNewPage(PageId pageId, PageReference* parent, PageOwner* owner);
    /// A frame holding the page as stored, exclusively latched
    BufferFrame* readPage(PageId pageId, PageReference* parent, PageOwner* owner);
    /// Writes every dirty page; only while no other thread uses the pool,
    /// since resident children are unswizzled in the pages themselves
    void flushAll();
    /// Stores the frame as the calling thread's eviction hint
    void setEvictionHint(BufferFrame* frame);

    /// The reference of the recovery reference table for a page id, inserted
    /// (holding the page id unswizzled) when absent
    PageReference& recoveryReference(PageId pageId);
    /// Takes over the root reference of a tree whose owner goes while the
    /// pool stays: a resident page moves to a reference of the pool, which
    /// stays its parent until the next read of its page id adopts it (or
    /// eviction unswizzles it). The caller owns the reference; it ends
    /// without a page.
    void detachReference(PageReference& reference);
    /// Gives the memory of an exclusively latched frame whose page is zero
    /// after its first bytes (a freed page, once cleared) back to the
    /// system, all but the first memory page, which holds the LSN: the
    /// bytes read as zeros as before and take memory again when written
    void releaseClearedPageMemory(BufferFrame& frame);
    /// The state
    State getState() const { return state.load(); }
    /// Changes the state
    void setState(State newState);

    /// The database, or null
    Database* getDatabase() const { return database; }
    /// The page file
    PageLoggedFile& getPageFile() { return pageFile; }
    /// The frame count of class 0
    uint64_t getFrameCount() const { return frameCount; }
    /// The number of size classes
    unsigned getSizeClassCount() const { return static_cast<unsigned>(sizeClassCount); }
    /// A size class; its frames and counters
    const SizeClassPool& getSizeClassPool(unsigned sizeClass) const { return pools[sizeClass]; }
    /// The free budget in 64 KiB units
    uint64_t getFreeBudget();
    /// The number of pages whose versions are kept aside
    uint64_t getEvictedVersionsCount();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
