/*
 * Appends hashed tuples to per-partition chunk lists by bump allocation at two levels: entries
 * fill a partition's chunk, and chunks are cut from blocks that all partitions of the local share.
 * init must come first; after that addEntry runs per tuple and turns to allocForAdd only when a
 * chunk is full. sampleHistogram walks the finished chunks, so entries added after it are missing
 * from its counters. clear allows refilling with the same split and estimate, while destroy ends
 * the local's use. Each call finds the pool through the current transaction, so memory has to be
 * released under the transaction that allocated it.
 */
#include "rts/operator/RadixPartitionLocal.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/HashTableInline.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char radixPartitionLocalSource[] = "rts/operator/RadixPartitionLocal";
//---------------------------------------------------------------------------
/// The pool of the running query
MemoryPool& radixLocalPool() { return currentTransaction()->memoryPool; }
//---------------------------------------------------------------------------
/// "radix partition too large" (54000)
[[noreturn]] void radixLocalTooLarge() { throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(radixPartitionLocalSource, "radix partition too large")); }
//---------------------------------------------------------------------------
/// Allocates a block of at least size usable bytes and makes it the newest
void addRadixBlock(RadixPartitionLocal* local, uint64_t size)
// The head records the usable size the pool reports
{
    uint64_t usable = 0;
    auto* block = static_cast<RadixPartitionLocal::Block*>(radixLocalPool().allocate(size + sizeof(RadixPartitionLocal::Block), 0, &usable));
    // The rest of the previous block is given up: bump only ever points into the newest one, and
    // older blocks stay linked just so that clear can return them.
    block->next = local->blocks;
    block->size = usable - sizeof(RadixPartitionLocal::Block);
    local->blocks = block;
    local->bump = reinterpret_cast<uint8_t*>(block + 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint8_t* RadixPartitionLocal::blockEnd() const
// The usable bytes follow the 16-byte head
{
    return blocks ? reinterpret_cast<uint8_t*>(blocks + 1) + blocks->size : nullptr;
}
//---------------------------------------------------------------------------
void RadixPartitionLocal::init(RadixPartitionLocal* local, uint64_t tupleSize, uint64_t expectedTotal, uint32_t divisor, uint32_t partitionBits)
// The first block holds the expected tuples with a fifth to spare and one chunk head per partition
{
    uint32_t partitionCount = uint32_t(1) << partitionBits;
    // With 16 partitions, 100 expected tuples and divisor 8 this gives 12, which is below 16 and
    // becomes 32. The estimate therefore never falls below one tuple per partition, and
    // allocForAdd never computes an empty chunk from it.
    uint64_t expected = expectedTotal / std::max<uint32_t>(divisor, 1);
    if (expected < partitionCount) expected = uint64_t(partitionCount) << 1;
    *local = {tupleSize + sizeof(EntryHeader), expected, nullptr, nullptr, nullptr, {partitionBits, partitionCount, partitionCount - 1}, 0, 0};
    // Zero-filled outputs have write equal to limit, both null, so the first addEntry of a
    // partition requests a chunk without a separate check.
    local->outputs = static_cast<Output*>(radixLocalPool().allocate(sizeof(Output) * partitionCount, MemoryPool::ZeroFill));
    // Computed in floating point because the product could wrap in 64 bits and yield a block that
    // is far too small.
    double first = static_cast<double>(expected) * static_cast<double>(local->entrySize) * 1.2 + 64.0 * partitionCount;
    // An estimate beyond any memory is refused by the pool like any other request
    addRadixBlock(local, first < 0x1p62 ? static_cast<uint64_t>(first) : uint64_t(1) << 62);
}
//---------------------------------------------------------------------------
uint8_t* RadixPartitionLocal::addEntry(RadixPartitionLocal* local, uint64_t hash)
// Bump allocation in the partition's chunk
{
    Output& output = local->outputs[hash & local->split.mask];
    // Testing for equality is enough because a chunk's slot area is a whole multiple of entrySize,
    // so write lands exactly on limit.
    if (output.write == output.limit) allocForAdd(local, &output);
    ++output.count;
    uint8_t* entry = output.write;
    output.write += local->entrySize;
    reinterpret_cast<EntryHeader*>(entry)->hash = hash;
    return entry + sizeof(EntryHeader);
}
//---------------------------------------------------------------------------
void RadixPartitionLocal::allocForAdd(RadixPartitionLocal* local, Output* output)
// Half of the partition's entries so far, at least its share of the estimate
{
    // With 1000 expected tuples and 16 partitions the share is 62 entries. Chunks hold 62 until
    // count reaches 186, where half of it, 93, takes over.
    uint64_t want = local->entrySize * std::max(local->expectedTuples >> local->split.bits, output->count >> 1);
    uint64_t left = local->blocks ? static_cast<uint64_t>(local->blockEnd() - local->bump) : 0;
    // The threshold is one chunk head plus 64 entries; a smaller remainder is abandoned. The new
    // block has room for eight chunks of the wanted size, so want needs no trimming here.
    if (left < 64 * (local->entrySize + 1)) {
        addRadixBlock(local, std::max(1024 * local->entrySize + 512, 8 * (want + sizeof(EntryChunk))));
    } else if (left < want + sizeof(EntryChunk)) {
        // Trims the chunk to the whole entries that still fit, at least 64. With 32-byte entries,
        // 3000 bytes left and 100 entries wanted, it gets 91.
        want = local->entrySize * ((left - sizeof(EntryChunk)) / local->entrySize);
    }
    auto* chunk = reinterpret_cast<EntryChunk*>(local->bump);
    // The replaced chunk must be full, as forEachEntry reads older chunks up to their limit.
    chunk->next = output->chunk;
    chunk->limit = chunk->slots() + want;
    local->bump = chunk->limit;
    output->write = chunk->slots();
    output->limit = chunk->limit;
    output->chunk = chunk;
}
//---------------------------------------------------------------------------
void RadixPartitionLocal::sampleHistogram(RadixPartitionLocal* local, uint32_t subBits)
// One zero-filled block with a region of counters per partition
{
    uint64_t subCount = uint64_t(1) << subBits;
    uint64_t subMask = subCount - 1;
    uint64_t bytes = sizeof(uint32_t) * subCount * local->split.fanOut;
    // histogramBytes is a 32-bit field, so the size must fit it. Both checks come before any
    // change, so a refusal leaves the local as it was.
    if (bytes > std::numeric_limits<uint32_t>::max()) radixLocalTooLarge();
    // The counters are 32 bits wide
    for (uint32_t p = 0; p < local->split.fanOut; ++p)
        if (local->outputs[p].count > std::numeric_limits<uint32_t>::max()) radixLocalTooLarge();
    if (local->histogramBytes) radixLocalPool().deallocate(local->outputs[0].histogram, local->histogramBytes);
    auto* counters = static_cast<uint32_t*>(radixLocalPool().allocate(bytes, MemoryPool::ZeroFill));
    local->histogramBytes = static_cast<uint32_t>(bytes);
    uint32_t bits = local->split.bits;
    for (uint32_t p = 0; p < local->split.fanOut; ++p) {
        Output& output = local->outputs[p];
        // Partition 0 gets the start of the block, which is why outputs[0].histogram stands for
        // the whole allocation when it is returned.
        output.histogram = counters + p * subCount;
        // The partition bits are shifted out first, since they are equal for all entries of a
        // partition. With 4 partition bits and 3 sub-bits, hash 0xB7 lies in partition 7,
        // sub-partition 3.
        forEachEntry(output, local->entrySize, [&](uint8_t* entry) { ++output.histogram[(reinterpret_cast<EntryHeader*>(entry)->hash >> bits) & subMask]; });
    }
}
//---------------------------------------------------------------------------
void RadixPartitionLocal::clear(RadixPartitionLocal* local)
// The partitions become empty, so the local can be filled again
{
    MemoryPool& pool = radixLocalPool();
    // Has to precede the memset below, which wipes the only pointer to the counters.
    if (local->histogramBytes) pool.deallocate(local->outputs[0].histogram, local->histogramBytes);
    local->histogramBytes = 0;
    while (Block* block = local->blocks) {
        // The link is read before the block that holds it is returned.
        local->blocks = block->next;
        // Adding the head back gives the usable size the pool reported, not the size once
        // requested.
        pool.deallocate(block, block->size + sizeof(Block));
    }
    local->bump = nullptr;
    // Zeroing makes write equal limit again, so the next addEntry starts with a new chunk and
    // block. outputs is null after destroy, hence the check.
    if (local->outputs) std::memset(local->outputs, 0, sizeof(Output) * local->split.fanOut);
}
//---------------------------------------------------------------------------
void RadixPartitionLocal::destroy(RadixPartitionLocal* local)
// Everything goes back to the pool
{
    // Runs while outputs still exists, because the histogram is reached through it.
    clear(local);
    radixLocalPool().deallocate(local->outputs, sizeof(Output) * local->split.fanOut);
    local->outputs = nullptr;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RadixPartitionLocal::Descriptors::addEntry = RuntimeFunctionDescriptor::describe("addEntry", &RadixPartitionLocal::addEntry, RuntimeFunctionDescriptor::InlineAll, &inlineRadixPartitionLocalAddEntry);
// From here on the flags are 0 and no inline function is passed, unlike for addEntry, which runs
// once per tuple.
const RuntimeFunctionDescriptor RadixPartitionLocal::Descriptors::allocForAdd = RuntimeFunctionDescriptor::describe("allocForAdd", &RadixPartitionLocal::allocForAdd, 0);
const RuntimeFunctionDescriptor RadixPartitionLocal::Descriptors::sampleHistogram = RuntimeFunctionDescriptor::describe("sampleHistogram", &RadixPartitionLocal::sampleHistogram, 0);
const RuntimeFunctionDescriptor RadixPartitionLocal::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RadixPartitionLocal::init, 0);
const RuntimeFunctionDescriptor RadixPartitionLocal::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RadixPartitionLocal::destroy, 0);
const RuntimeFunctionDescriptor RadixPartitionLocal::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &RadixPartitionLocal::clear, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
