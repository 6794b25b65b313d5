#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A chunk of an instruction list: a header followed by capacity u32 value ids
struct IRInstructionChunk {
    /// The next chunk of the list
    IRInstructionChunk* next;
    /// The ids in use
    uint32_t count;
    /// The room for ids
    uint32_t capacity;

    /// The ids
    uint32_t* entries() { return reinterpret_cast<uint32_t*>(this + 1); }
    /// The ids
    const uint32_t* entries() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
//---------------------------------------------------------------------------
/// The chunks of a program's instruction lists: slabs kept until the program
/// ends and one free list each of small (8 ids) and large (64 ids) chunks
class IRInstructionPool {
    /// The slabs
    std::vector<std::unique_ptr<char[]>> slabs;
    /// The free small chunks
    IRInstructionChunk* freeSmall = nullptr;
    /// The free large chunks
    IRInstructionChunk* freeLarge = nullptr;

    public:
    /// The ids of a small chunk
    static constexpr uint32_t smallCapacity = 8;
    /// The ids of a large chunk
    static constexpr uint32_t largeCapacity = 64;
    /// Small chunks per slab
    static constexpr uint32_t smallPerSlab = 32;
    /// Large chunks per slab
    static constexpr uint32_t largePerSlab = 4;

    /// An empty chunk
    IRInstructionChunk* take(bool large);
    /// Gives a chunk back
    void give(IRInstructionChunk* chunk);
    /// The number of slabs allocated
    uint64_t slabCount() const { return slabs.size(); }
};
//---------------------------------------------------------------------------
/// The value ids of a block's instructions in a chain of chunks: an inline
/// first chunk of 4 ids, then pooled chunks of 8 ids while the list holds
/// fewer than 128 ids, of 64 afterwards. Every chunk before the last is full.
class IRInstructionList {
    /// The inline first chunk
    struct InlineChunk {
        /// The header
        IRInstructionChunk header;
        /// The ids
        uint32_t entries[4];
    };

    /// The first chunk
    InlineChunk first;
    /// The last chunk
    IRInstructionChunk* lastChunk;
    /// The pool of further chunks
    IRInstructionPool* pool;
    /// The number of ids
    uint32_t total = 0;

    /// Gives the chunks behind chunk back to the pool and makes chunk the last
    void releaseAfter(IRInstructionChunk* chunk);

    public:
    /// Positions in a list
    class Iterator {
        /// The chunk
        const IRInstructionChunk* chunk;
        /// The position in the chunk
        uint32_t index;

        /// Skips exhausted chunks
        void settle() {
            while (chunk && index >= chunk->count) {
                chunk = chunk->next;
                index = 0;
            }
        }

        public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = uint32_t;

        /// Constructor
        Iterator(const IRInstructionChunk* chunk, uint32_t index) : chunk(chunk), index(index) { settle(); }
        /// The id
        uint32_t operator*() const { return chunk->entries()[index]; }
        /// The next id
        Iterator& operator++() {
            ++index;
            settle();
            return *this;
        }
        /// The next id
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        /// Same position?
        bool operator==(const Iterator& other) const { return chunk == other.chunk && index == other.index; }
    };

    /// Constructor
    explicit IRInstructionList(IRInstructionPool* pool);
    /// Destructor; gives the chunks back
    ~IRInstructionList();
    /// Move constructor; the source is left empty
    IRInstructionList(IRInstructionList&& other) noexcept;
    /// Move assignment; the source is left empty
    IRInstructionList& operator=(IRInstructionList&& other) noexcept;
    IRInstructionList(const IRInstructionList&) = delete;
    IRInstructionList& operator=(const IRInstructionList&) = delete;

    /// The number of ids
    uint32_t size() const { return total; }
    /// Is it empty?
    bool empty() const { return !total; }
    /// The first chunk
    const IRInstructionChunk* firstChunk() const { return &first.header; }
    /// The start
    Iterator begin() const { return Iterator(&first.header, 0); }
    /// The end
    Iterator end() const { return Iterator(nullptr, 0); }
    /// The first id; the list must not be empty
    uint32_t front() const { return *begin(); }
    /// The last id; the list must not be empty
    uint32_t back() const { return lastChunk->entries()[lastChunk->count - 1]; }
    /// The id at a position (walks the chunks)
    uint32_t at(uint32_t index) const;

    /// Appends an id
    void append(uint32_t id);
    /// Keeps the first count ids
    void truncate(uint32_t count);
    /// Removes all ids
    void clear() { truncate(0); }
    /// Removes the last id
    void removeLast() { truncate(total - 1); }
    /// Removes this list's last id, then moves all ids of other behind the rest, leaving other empty
    void splice(IRInstructionList& other);
    /// Keeps only the ids for which keep returns true, in their order
    template <typename Keep>
    void retain(Keep&& keep);
};
//---------------------------------------------------------------------------
template <typename Keep>
void IRInstructionList::retain(Keep&& keep)
// Keeps only the ids for which keep returns true
{
    IRInstructionChunk* writeChunk = &first.header;
    uint32_t writeIndex = 0, kept = 0;
    for (IRInstructionChunk* chunk = &first.header; chunk; chunk = chunk->next) {
        for (uint32_t index = 0; index < chunk->count; ++index) {
            uint32_t id = chunk->entries()[index];
            if (!keep(id)) continue;
            if (writeIndex == writeChunk->capacity) {
                writeChunk = writeChunk->next;
                writeIndex = 0;
            }
            writeChunk->entries()[writeIndex++] = id;
            ++kept;
        }
    }
    truncate(kept);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
