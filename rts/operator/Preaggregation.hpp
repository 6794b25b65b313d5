#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The per-thread first phase of parallel hash aggregation: a direct-mapped
/// cache of the latest entries absorbs repeated groups (generated code
/// checks it; 1024 positions inline, or more from the pool when the
/// expected groups fit them, or when the misses turn out to come from few
/// groups), and every group that misses is appended as a new entry to
/// one of 512 partitions chosen by the low 9 bits of its hash. Entries lie
/// in chunks carved from blocks of the transaction's pool; the chunks of
/// partition i later move without copying to fragment i of an
/// AggregationTarget. Lives in a thread's local state; one thread only.
class Preaggregation {
    public:
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The header of every entry; the payload of entrySize bytes follows
    struct EntryHeader {
        /// The group's hash
        uint64_t hash;
        /// The next entry of a fragment's chain, null at its end
        EntryHeader* next;

        /// The payload
        uint8_t* payload() { return reinterpret_cast<uint8_t*>(this + 1); }
    };
    /// The header of a chunk of entries inside a block
    struct EntryChunk {
        /// The partition's next chunk
        EntryChunk* next;
        /// Behind the chunk's last used or usable byte
        uint8_t* end;

        /// The first entry
        uint8_t* begin() { return reinterpret_cast<uint8_t*>(this + 1); }
    };
    /// The header of a block of pool memory
    struct Block {
        /// The next block of the list
        Block* next;
        /// The bytes of the block as allocated, header included
        uint64_t size;
    };
    /// The entries of one partition since the last reset
    struct Partition {
        /// Entries added
        uint64_t count;
        /// Where the next entry goes
        uint8_t* fill;
        /// The end of the current chunk's entry area
        uint8_t* limit;
        /// The first chunk
        EntryChunk* firstChunk;
        /// The last chunk
        EntryChunk* lastChunk;
    };
    /// Positions of the inline cache
    static constexpr unsigned cacheSize = 1024;
    /// Positions of the largest cache
    static constexpr uint64_t maxCacheSize = 16384;
    /// Number of partitions
    static constexpr unsigned partitionCount = 512;
    /// Entries lie back to back with 8-byte headers: sizes are multiples of 8
    static constexpr uint64_t paddedEntrySize(uint64_t size) { return (size + 7) & ~uint64_t(7); }
    /// The largest chunk in entries
    static constexpr uint64_t maxChunkEntries = 4096;
    /// The smallest block in entries
    static constexpr uint64_t minBlockEntries = 1600;
    /// A new block is as large as the blocks before it together, up to this size
    static constexpr uint64_t maxGrownBlock = uint64_t(32) << 20;
    /// Misses between two looks at the groups they hit
    static constexpr uint64_t missWindow = 65536;
    /// Positions of the largest cache the misses can ask for
    static constexpr uint64_t maxAdaptedCacheSize = 262144;
    /// Positions of the sketch of the missed hashes
    static constexpr unsigned sketchSize = 4096;

    /// The inline cache: the latest entry per hash & 1023; dummies that match no hash when empty
    EntryHeader* cache[cacheSize];
    /// The partitions by hash & 511
    Partition partitions[partitionCount];
    /// Payload bytes per entry
    uint64_t entrySize;
    /// The blocks allocated by this preaggregation
    Block* blockList;
    /// The last block of the list
    Block* lastBlock;
    /// The next free byte of the newest block
    uint8_t* blockFill;
    /// The cache in use: the inline one or a larger one from the pool
    EntryHeader** cacheSlots;
    /// Positions of the cache in use minus 1 (a power of two minus 1)
    uint64_t cacheMask;
    /// Misses since the last look at them
    uint64_t misses;
    /// Non-zero at the top 12 bits of every missed hash since then
    uint8_t missSketch[sketchSize];

    /// An empty preaggregation for payloads of entrySize bytes
    static void init(Preaggregation* preaggregation, uint64_t entrySize);
    /// As init, with a cache large enough for the expected groups when at
    /// most maxCacheSize of them are expected: with more, most groups miss
    /// any cache, and the small one stays in the first-level data cache
    static void initForGroups(Preaggregation* preaggregation, uint64_t entrySize, uint64_t expectedGroups);
    /// The cache positions initForGroups chooses
    static uint64_t cacheSizeFor(uint64_t expectedGroups);
    /// A new entry with hash in its partition, entered in the cache; returns its payload
    static uint8_t* addEntry(Preaggregation* preaggregation, uint64_t hash);
    /// Empties cache and partitions; the blocks stay
    static void reset(Preaggregation* preaggregation);
    /// Frees every block still owned and a cache from the pool
    static void destroy(Preaggregation* preaggregation);

    /// The cache entries of an empty position: hash 1 for position 0, else hash 0
    static EntryHeader* dummyFor(unsigned position);
    /// Points every cache position at its dummy
    void clearCache();

    private:
    /// Opens a new chunk for partition p
    void openChunk(Partition& partition);
    /// After a window of misses: a larger cache when few groups made them
    void adaptCache();
    /// The groups the sketch counts
    uint64_t missedGroups() const;
    /// The end of the newest block
    uint8_t* blockEnd() const { return reinterpret_cast<uint8_t*>(lastBlock) + lastBlock->size; }
};
static_assert(sizeof(Preaggregation) == 32824);
static_assert(sizeof(Preaggregation::EntryHeader) == 16 && sizeof(Preaggregation::EntryChunk) == 16);
//---------------------------------------------------------------------------
struct Preaggregation::Descriptors {
    static const RuntimeFunctionDescriptor reset;
    static const RuntimeFunctionDescriptor addEntry;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor initForGroups;
    static const RuntimeFunctionDescriptor destroy;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(Preaggregation, irTypeOfPreaggregation);
TALVO_RUNTIME_OBJECT_TYPE(Preaggregation::EntryChunk, irTypeOfPreaggregationEntryChunk);
TALVO_RUNTIME_OBJECT_TYPE(Preaggregation::EntryHeader, irTypeOfPreaggregationEntryHeader);
}
//---------------------------------------------------------------------------
