#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/operator/MemoryChunk.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Chunked tuple storage in the memory of the current transaction. Tuples
/// lie back to back in chunks that never move; a chunk holds at least 1 KiB
/// of data and grows by an eighth of all bytes so far. Thread-local storages
/// are merged into a shared one by linking their chunk lists; a scan job
/// hands out one chunk per morsel (from a position inside the first chunk
/// for a scan of the tuples added since). The in-place layout keeps everything in
/// one contiguous chunk that is reallocated (and moved) when full; a storage
/// uses one layout only. A plain record that generated code places in its
/// state: appends come from one thread, merges into a shared target from
/// many (the target's tail word is their spin lock).
class TupleMaterializationChunked {
    public:
    /// A chunk of tuples
    using Chunk = MemoryChunk;
    /// A scan morsel: the tuples of one chunk
    struct Morsel {
        /// The chunk's data start
        char* begin;
        /// The chunk's write position
        char* end;
    };
    /// The job that hands out one chunk per morsel
    class ScanJob;
    /// The end of the tuples stored at some time: the last chunk then and its
    /// write position then; both null for an empty storage
    struct Position {
        /// The last chunk
        Chunk* chunk;
        /// Its write position
        char* end;

        /// Same chunk and end?
        bool operator==(const Position& other) const = default;
    };

    /// The tail word's value while a merge into the storage holds it
    static inline Chunk* const lockedTail = reinterpret_cast<Chunk*>(uintptr_t(1));
    /// The smallest data size of a chunk
    static constexpr uint64_t minChunkData = 1024;
    /// The first chunk of the in-place layout
    static constexpr uint64_t minContiguousSize = 65536;
    /// The in-place layout doubles up to this chunk size and then grows by half
    static constexpr uint64_t contiguousDoublingLimit = 4194304;

    /// The first chunk, null when empty
    Chunk* head = nullptr;
    /// The last chunk, null when empty, lockedTail during a merge into the
    /// storage. Appends use it relaxed (one thread); merges exchange it.
    std::atomic<Chunk*> tail{nullptr};
    /// The single chunk of the in-place layout, else null
    Chunk* contiguousChunk = nullptr;
    /// The sizes of the chunks taken and merged in (in-place layout: the
    /// current chunk's size). Written by merges only under the tail lock.
    uint64_t total = 0;

    /// Constructor; an empty storage
    TupleMaterializationChunked() = default;
    TupleMaterializationChunked(const TupleMaterializationChunked&) = delete;
    TupleMaterializationChunked& operator=(const TupleMaterializationChunked&) = delete;

    /// Room for n bytes of tuples: in the tail chunk when they fit, else at
    /// the start of a new chunk
    char* append(uint64_t n) {
        Chunk* last = tail.load(std::memory_order_relaxed);
        if (last && n <= last->freeBytes()) {
            char* result = last->writePosition;
            last->writePosition += n;
            return result;
        }
        return allocate(n);
    }
    /// n bytes at the start of a new tail chunk
    char* allocate(uint64_t n);
    /// n bytes at the end of the in-place layout's chunk; pointers into the
    /// storage stay valid only until the next call that grows it
    char* allocateContiguous(uint64_t n);
    /// Moves all chunks of source to the end of target; source keeps its
    /// total but no chunk. Safe against concurrent merges into the same target.
    static void mergeInto(TupleMaterializationChunked& source, TupleMaterializationChunked& target);
    /// Moves all tuples of source behind those of target without leaving
    /// chunks of mostly free room behind: a chunk whose tuples fit into the
    /// free room of target's last chunk is copied there, one that is at most
    /// half full is copied into a new chunk of target (growing as the storage
    /// grows), others are linked; copied chunks go back to the pool. Source
    /// keeps its total but no chunk. Tuples must not cross chunk boundaries
    /// (chunked layout); no other merge into target may run at the same time.
    static void mergePacked(TupleMaterializationChunked& source, TupleMaterializationChunked& target);
    /// The end of the tuples stored so far; not while a merge into the storage runs
    Position endPosition() const { return {tail.load(std::memory_order_relaxed), head ? tail.load(std::memory_order_relaxed)->writePosition : nullptr}; }
    /// Returns every chunk to the pool and empties the storage
    void clear();
    /// Returns every chunk to the pool, leaving the fields as they are
    void destroy();
    /// Constructs a scan job in job storage over all tuples of the storage
    /// (from null), or over those stored behind the position at from; its
    /// total work is the size of the chunks it hands out
    static void initScanJob(void* job, TupleMaterializationChunked& storage, const Position* from);
};
static_assert(sizeof(TupleMaterializationChunked) == 32);
static_assert(sizeof(TupleMaterializationChunked::Morsel) == 16);
static_assert(sizeof(TupleMaterializationChunked::Position) == 16);
//---------------------------------------------------------------------------
/// Hands out the chunks of a storage one per morsel, lock-free; must not
/// run while chunks are still added to the storage
class TupleMaterializationChunked::ScanJob : public JobBase {
    /// The next chunk to hand out, null when done; advanced by compare-and-swap
    std::atomic<Chunk*> next;
    /// The sizes of the chunks handed out; atomic adds
    std::atomic<uint64_t> consumed{0};
    /// The storage's tail at construction: the last chunk to hand out
    Chunk* last;
    /// The total work
    uint64_t total;
    /// The first chunk to hand out
    Chunk* first;
    /// Where the first chunk's morsel begins: its data start, or behind the tuples it held before
    char* firstBegin;

    public:
    /// Constructor over the chunks from first to last; the first one's morsel begins at firstBegin
    ScanJob(Chunk* first, char* firstBegin, Chunk* last, uint64_t total) : next(first), last(last), total(total), first(first), firstBegin(firstBegin) {}

    /// Whether at most one chunk is left
    bool isSingleMorsel() override;
    /// The next chunk as a Morsel
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// The job's bytes and the fraction handed out
    JobProgress progress() override;
};
static_assert(sizeof(TupleMaterializationChunked::ScanJob) == 56);
static_assert(fitsJobArea<TupleMaterializationChunked::ScanJob>);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
