#pragma once
//---------------------------------------------------------------------------
#include "rts/transaction/VersionChain.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The version records of one thread part of a transaction: bump
/// allocation in malloc'ed chunks whose sizes double from 4096 bytes.
/// Used by one thread part only; iterated at commit and by garbage
/// collection after that part stopped writing. Destruction frees all chunks.
class VersionAllocator {
    /// The header of a chunk; records follow it
    struct Chunk {
        /// The next chunk
        Chunk* next;
        /// The chunk's whole size in bytes, header included
        uint64_t capacity;
        /// The first free byte
        char* fill;

        /// The first record's address
        char* start() { return reinterpret_cast<char*>(this + 1); }
    };
    static_assert(sizeof(Chunk) == 24);

    /// The size of the next chunk
    uint64_t nextChunkSize = 4096;
    /// The first chunk, or null
    Chunk* firstChunk = nullptr;
    /// The current (last) chunk, or null
    Chunk* currentChunk = nullptr;

    public:
    /// Steps through the records of all chunks in allocation order
    class Iterator {
        /// The current chunk; null at the end
        Chunk* chunk;
        /// The current record; null at the end
        VersionRecord* record;

        public:
        /// Constructor
        Iterator(Chunk* chunk, VersionRecord* record) : chunk(chunk), record(record) {}
        /// The record
        VersionRecord& operator*() const { return *record; }
        /// The record
        VersionRecord* operator->() const { return record; }
        /// The next record, in this chunk or the next one
        Iterator& operator++() {
            char* following = record->end;
            if (following == chunk->fill) {
                chunk = chunk->next;
                record = chunk ? reinterpret_cast<VersionRecord*>(chunk->start()) : nullptr;
            } else {
                record = reinterpret_cast<VersionRecord*>(following);
            }
            return *this;
        }
        /// Comparison
        bool operator==(const Iterator& other) const = default;
    };

    /// Constructor; empty
    VersionAllocator() = default;
    /// Destructor; frees all chunks
    ~VersionAllocator();
    VersionAllocator(const VersionAllocator&) = delete;
    VersionAllocator& operator=(const VersionAllocator&) = delete;

    /// A new unlinked record stamped with the writer's id, with room for a
    /// payload of payloadSize bytes (rounded up to 8)
    VersionRecord* allocate(uint64_t transactionId, uint64_t payloadSize);
    /// Does the allocator hold no record?
    bool isEmpty() const { return !firstChunk; }
    /// Stamps every record with a commit timestamp
    void stamp(uint64_t timestamp);
    /// The bytes of all chunks, headers included
    uint64_t reservedBytes() const;
    /// The first record
    Iterator begin() const { return firstChunk ? Iterator(firstChunk, reinterpret_cast<VersionRecord*>(firstChunk->start())) : end(); }
    /// Past the last record
    Iterator end() const { return Iterator(nullptr, nullptr); }
};
//---------------------------------------------------------------------------
/// The allocators a transaction hands over at its end
using VersionAllocators = std::vector<std::unique_ptr<VersionAllocator>>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
