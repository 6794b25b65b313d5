/*
 * Stores growing lists of value ids in chained chunks, so that short lists need no allocation and
 * longer ones draw on a shared pool. A list starts in its inline chunk; append takes further
 * chunks from the pool, while truncation, move assignment and destruction give chunks back to the
 * free lists. The pool must therefore outlive its lists. Because chunks before the last stay full,
 * append has to look at lastChunk alone.
 */
#include "cts/ir/IRInstructionList.hpp"
#include <new>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IRInstructionChunk* IRInstructionPool::take(bool large)
// An empty chunk
{
    IRInstructionChunk*& freeList = large ? freeLarge : freeSmall;
    if (!freeList) {
        uint32_t capacity = large ? largeCapacity : smallCapacity;
        uint32_t perSlab = large ? largePerSlab : smallPerSlab;
        uint64_t chunkBytes = sizeof(IRInstructionChunk) + capacity * sizeof(uint32_t);
        slabs.emplace_back(new char[chunkBytes * perSlab]);
        char* slab = slabs.back().get();
        // The slab is threaded from its last chunk to its first, so chunks are handed out in
        // ascending address order. With 8-byte pointers a small chunk takes 16 + 8 * 4 = 48 bytes.
        for (uint32_t index = perSlab; index > 0; --index) freeList = new (slab + (index - 1) * chunkBytes) IRInstructionChunk{freeList, 0, capacity};
    }
    IRInstructionChunk* chunk = freeList;
    freeList = chunk->next;
    chunk->next = nullptr;
    chunk->count = 0;
    return chunk;
}
//---------------------------------------------------------------------------
void IRInstructionPool::give(IRInstructionChunk* chunk)
// Gives a chunk back
{
    IRInstructionChunk*& freeList = (chunk->capacity == largeCapacity) ? freeLarge : freeSmall;
    chunk->next = freeList;
    freeList = chunk;
}
//---------------------------------------------------------------------------
IRInstructionList::IRInstructionList(IRInstructionPool* pool) : first{{nullptr, 0, 4}, {}}, lastChunk(&first.header), pool(pool)
// Constructor
{
}
//---------------------------------------------------------------------------
IRInstructionList::~IRInstructionList()
// Destructor
{
    releaseAfter(&first.header);
}
//---------------------------------------------------------------------------
IRInstructionList::IRInstructionList(IRInstructionList&& other) noexcept : first(other.first), lastChunk(&first.header), pool(other.pool), total(other.total)
// Move constructor
{
    // Pooled chunks change owner by pointer, but the inline chunk was copied. If the source used
    // nothing else, lastChunk must stay on this object's own copy.
    if (other.lastChunk != &other.first.header) lastChunk = other.lastChunk;
    other.first.header.next = nullptr;
    other.first.header.count = 0;
    other.lastChunk = &other.first.header;
    other.total = 0;
}
//---------------------------------------------------------------------------
IRInstructionList& IRInstructionList::operator=(IRInstructionList&& other) noexcept
// Move assignment
{
    if (this != &other) {
        // The old chunks go back before pool is overwritten, since they belong to the old pool.
        releaseAfter(&first.header);
        first = other.first;
        lastChunk = (other.lastChunk != &other.first.header) ? other.lastChunk : &first.header;
        pool = other.pool;
        total = other.total;
        other.first.header.next = nullptr;
        other.first.header.count = 0;
        other.lastChunk = &other.first.header;
        other.total = 0;
    }
    return *this;
}
//---------------------------------------------------------------------------
void IRInstructionList::releaseAfter(IRInstructionChunk* chunk)
// Gives the chunks behind chunk back
{
    for (IRInstructionChunk* next = chunk->next; next;) {
        // give overwrites next, so it is read first.
        IRInstructionChunk* following = next->next;
        pool->give(next);
        next = following;
    }
    chunk->next = nullptr;
    lastChunk = chunk;
}
//---------------------------------------------------------------------------
uint32_t IRInstructionList::at(uint32_t index) const
// The id at a position
{
    const IRInstructionChunk* chunk = &first.header;
    while (index >= chunk->count) {
        index -= chunk->count;
        chunk = chunk->next;
    }
    return chunk->entries()[index];
}
//---------------------------------------------------------------------------
void IRInstructionList::append(uint32_t id)
// Appends an id
{
    if (lastChunk->count == lastChunk->capacity) {
        // A list that just grows fills its chain at 4, 12, and so on up to 124 and 132 ids, so its
        // first large chunk is taken at 132.
        IRInstructionChunk* chunk = pool->take(total >= 128);
        lastChunk->next = chunk;
        lastChunk = chunk;
    }
    lastChunk->entries()[lastChunk->count++] = id;
    ++total;
}
//---------------------------------------------------------------------------
void IRInstructionList::truncate(uint32_t count)
// Keeps the first count ids
{
    IRInstructionChunk* chunk = &first.header;
    uint32_t remaining = count;
    // The strict comparison stops at an exactly filled chunk, so keeping 4 ids releases whatever
    // follows the inline one. count must not exceed size().
    while (remaining > chunk->count) {
        remaining -= chunk->count;
        chunk = chunk->next;
    }
    chunk->count = remaining;
    releaseAfter(chunk);
    total = count;
}
//---------------------------------------------------------------------------
void IRInstructionList::splice(IRInstructionList& other)
// Removes the last id, then moves all ids of other behind the rest
{
    removeLast();
    // Ids are copied rather than chunks relinked: other's inline chunk is part of other, and
    // linking behind a partly filled chunk would break the rule that earlier chunks are full. This
    // list must hold at least one id.
    for (uint32_t id : other) append(id);
    other.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
