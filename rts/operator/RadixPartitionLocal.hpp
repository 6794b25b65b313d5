#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeTypes.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// One thread's side of the radix partitioning: hashed entries (the 8-byte
/// hash, then the tuple) appended to one list of chunks per partition,
/// chosen by the low partitionBits bits of the hash, and on request a
/// histogram of sub-partitions by the next bits. Chunks grow geometrically
/// and are carved from large blocks of the current transaction's pool. A
/// local belongs to its thread until RadixPartition registers it; then it is
/// only read.
struct RadixPartitionLocal {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;
    /// The header of an entry: the hash
    struct EntryHeader {
        /// The hash
        uint64_t hash;
    };
    /// The 64-byte head of a chunk of entry slots of one partition; the slots follow it
    struct EntryChunk {
        /// The previous chunk of the same partition; null for the first
        EntryChunk* next;
        /// Behind the chunk's last entry slot
        uint8_t* limit;
        /// Keeps the slots 64 bytes behind the head
        uint8_t reserved[48];

        /// The first entry slot
        uint8_t* slots() { return reinterpret_cast<uint8_t*>(this + 1); }
    };
    /// The head of a block that chunks are carved from
    struct Block {
        /// The block allocated before; null for the first
        Block* next;
        /// Usable bytes behind the head
        uint64_t size;
    };
    /// The entries of one partition
    struct Output {
        /// Entries added
        uint64_t count;
        /// The next free entry slot
        uint8_t* write;
        /// The end of the current chunk
        uint8_t* limit;
        /// The newest chunk; older ones follow its link
        EntryChunk* chunk;
        /// The 2^subBits sub-partition counters, set by sampleHistogram
        uint32_t* histogram;
    };
    /// How the hash splits into partitions
    struct SplitInfo {
        /// The bits that select the partition
        uint32_t bits;
        /// The number of partitions, 2^bits
        uint32_t fanOut;
        /// fanOut - 1
        uint32_t mask;
    };

    /// Tuple size + 8
    uint64_t entrySize;
    /// Expected tuples of this thread; at least 2 per partition
    uint64_t expectedTuples;
    /// The newest block
    Block* blocks;
    /// One Output per partition
    Output* outputs;
    /// The next free byte of the newest block
    uint8_t* bump;
    /// The partition split
    SplitInfo split;
    /// The index given by RadixPartition::registerSource
    uint32_t sourceIndex;
    /// Bytes of the histogram block; 0 before sampleHistogram
    uint32_t histogramBytes;

    /// The first byte behind the newest block
    uint8_t* blockEnd() const;
    /// Calls f(entry) for every entry of the output: the current chunk up
    /// to write, then every older chunk to its end
    template <class F>
    static void forEachEntry(const Output& output, uint64_t entrySize, F&& f) {
        for (EntryChunk* chunk = output.chunk; chunk; chunk = chunk->next) {
            uint8_t* end = (chunk == output.chunk) ? output.write : chunk->limit;
            for (uint8_t* entry = chunk->slots(); entry < end; entry += entrySize) f(entry);
        }
    }

    /// Constructs the local in place: expected tuples are expectedTotal /
    /// divisor (at least 2 per partition), with a first block for them
    static void init(RadixPartitionLocal* local, uint64_t tupleSize, uint64_t expectedTotal, uint32_t divisor, uint32_t partitionBits);
    /// Appends an entry to the hash's partition, writes its header and
    /// returns where the tuple goes
    static uint8_t* addEntry(RadixPartitionLocal* local, uint64_t hash);
    /// Gives the output a new chunk
    static void allocForAdd(RadixPartitionLocal* local, Output* output);
    /// Counts every entry into its sub-partition counter (the next subBits
    /// bits of the hash); "radix partition too large" (54000) when a
    /// partition holds more entries than its 32-bit counters count
    static void sampleHistogram(RadixPartitionLocal* local, uint32_t subBits);
    /// Returns the histogram and all blocks to the pool
    static void clear(RadixPartitionLocal* local);
    /// As clear, then returns the Output array
    static void destroy(RadixPartitionLocal* local);
};
static_assert(sizeof(RadixPartitionLocal) == 64 && sizeof(RadixPartitionLocal::Output) == 40 && sizeof(RadixPartitionLocal::EntryChunk) == 64);
//---------------------------------------------------------------------------
struct RadixPartitionLocal::Descriptors {
    static const RuntimeFunctionDescriptor addEntry;
    static const RuntimeFunctionDescriptor allocForAdd;
    static const RuntimeFunctionDescriptor sampleHistogram;
    static const RuntimeFunctionDescriptor init;
    static const RuntimeFunctionDescriptor destroy;
    static const RuntimeFunctionDescriptor clear;
};
//---------------------------------------------------------------------------
TALVO_RUNTIME_OBJECT_TYPE(RadixPartitionLocal::EntryChunk, irTypeOfRadixPartitionLocalEntryChunk);
TALVO_RUNTIME_OBJECT_TYPE(RadixPartitionLocal::EntryHeader, irTypeOfRadixPartitionLocalEntryHeader);
TALVO_RUNTIME_OBJECT_TYPE(RadixPartitionLocal::Output, irTypeOfRadixPartitionLocalOutput);
TALVO_RUNTIME_OBJECT_TYPE(RadixPartitionLocal::SplitInfo, irTypeOfRadixPartitionLocalSplitInfo);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
