#include "rts/operator/AggregationTarget.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/LocalStateSlots.hpp"
#include "rts/operator/PositionWord.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char aggregationTargetSource[] = "rts/operator/AggregationTarget";
//---------------------------------------------------------------------------
/// Prepends the list first..last to a shared list head by compare-and-swap
template <class Node>
void prependAggregationList(Node*& head, Node* first, Node* last)
// The list is private until the exchange succeeds
{
    std::atomic_ref<Node*> shared(head);
    Node* seen = shared.load(std::memory_order_relaxed);
    do {
        last->next = seen;
    } while (!shared.compare_exchange_weak(seen, first, std::memory_order_release, std::memory_order_relaxed));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void AggregationTarget::init(AggregationTarget* target, uint64_t entrySize)
// All fragments zero, no blocks
{
    // Entries follow each other in chunks; their headers must stay aligned
    if (entrySize % 8) throw RuntimeException(sqlstate::InternalError, sourceMessage(aggregationTargetSource, "entry size not a multiple of 8"));
    std::memset(target->fragments, 0, sizeof(target->fragments));
    target->blockList = nullptr;
    target->entrySize = entrySize;
}
//---------------------------------------------------------------------------
void AggregationTarget::clear(AggregationTarget* target)
// Directories and blocks go back to the pool; the inserted fields stay
{
    auto& pool = currentTransaction()->memoryPool;
    for (Fragment& fragment : target->fragments) {
        if (fragment.directory) pool.deallocate(fragment.directory, 8 * fragment.capacity());
        fragment.directory = nullptr;
        fragment.shift = 0;
        fragment.count = 0;
        fragment.chunks = nullptr;
    }
    for (Preaggregation::Block* block = target->blockList; block;) {
        Preaggregation::Block* next = block->next;
        pool.deallocate(block, block->size);
        block = next;
    }
    target->blockList = nullptr;
}
//---------------------------------------------------------------------------
void AggregationTarget::destroy(AggregationTarget* target)
// The same as clear
{
    clear(target);
}
//---------------------------------------------------------------------------
void AggregationTarget::Fragment::checkSize(Fragment* fragment, Preaggregation::EntryChunk* chunk, uint64_t stride)
// At first twice the entries from chunk on as a power of two, 16 to 512
// chains (512 without a chunk): a fragment of few groups gets a directory
// that its scan does not mostly find empty. Growing rehashes every chain
// into the new directory. The growth aims at the groups expected once every
// chunk is merged: of the entries from chunk on, the share that was new
// among those merged so far, so that mostly distinct entries rehash once
// and not at every doubling
{
    auto& pool = currentTransaction()->memoryPool;
    if (!fragment->directory) {
        uint64_t chains = maxInitialChains;
        if (chunk) {
            uint64_t pending = 0;
            for (Preaggregation::EntryChunk* walk = chunk; walk; walk = walk->next) pending += static_cast<uint64_t>(walk->end - walk->begin()) / stride;
            chains = std::clamp<uint64_t>(std::bit_ceil(2 * pending), minInitialChains, maxInitialChains);
        }
        fragment->directory = static_cast<Preaggregation::EntryHeader**>(pool.allocate(chains * sizeof(void*), MemoryPool::ZeroFill));
        fragment->shift = static_cast<uint64_t>(64 - std::countr_zero(chains));
        return;
    }
    uint64_t oldCapacity = fragment->capacity();
    if (fragment->count <= oldCapacity / 2) return;
    uint64_t expected = fragment->count;
    if (chunk) {
        uint64_t merged = 0, pending = 0;
        bool reached = false;
        for (Preaggregation::EntryChunk* walk = fragment->chunks; walk; walk = walk->next) {
            reached |= walk == chunk;
            (reached ? pending : merged) += static_cast<uint64_t>(walk->end - walk->begin()) / stride;
        }
        // count may hold groups of earlier hand-overs: at most every pending entry is new
        if (merged) expected += static_cast<uint64_t>(static_cast<double>(pending) * std::min(1.0, static_cast<double>(fragment->count) / static_cast<double>(merged)));
    }
    unsigned log2 = static_cast<unsigned>(64 - fragment->shift);
    while (expected > (uint64_t(1) << log2) / 2 && log2 < 63) ++log2;
    auto** directory = static_cast<Preaggregation::EntryHeader**>(pool.allocate((uint64_t(1) << log2) * sizeof(void*), MemoryPool::ZeroFill | MemoryPool::Huge));
    uint64_t shift = 64 - log2;
    for (uint64_t index = 0; index < oldCapacity; ++index) {
        for (Preaggregation::EntryHeader* entry = fragment->directory[index]; entry;) {
            Preaggregation::EntryHeader* next = entry->next;
            Preaggregation::EntryHeader*& head = directory[entry->hash >> shift];
            entry->next = head;
            head = entry;
            entry = next;
        }
    }
    pool.deallocate(fragment->directory, oldCapacity * sizeof(void*));
    fragment->directory = directory;
    fragment->shift = shift;
}
//---------------------------------------------------------------------------
uint8_t* AggregationTarget::createExplicitGroup(AggregationTarget* target, uint64_t hash)
// A block of its own on the target's list, pushed in front of its chain
{
    uint64_t blockBytes = target->entrySize + 48;
    auto* block = static_cast<Preaggregation::Block*>(currentTransaction()->memoryPool.allocate(blockBytes));
    block->size = blockBytes;
    block->next = target->blockList;
    target->blockList = block;
    auto* entry = reinterpret_cast<Preaggregation::EntryHeader*>(block + 1);
    entry->hash = hash;
    Fragment& fragment = target->fragments[hash & (fragmentCount - 1)];
    Fragment::checkSize(&fragment, nullptr, 0);
    Preaggregation::EntryHeader*& head = fragment.directory[hash >> fragment.shift];
    entry->next = head;
    head = entry;
    return entry->payload();
}
//---------------------------------------------------------------------------
void AggregationTarget::exchange(Preaggregation& preaggregation)
// Partition i's chunks go in front of fragment i's, then the blocks in front
// of the target's; the preaggregation is left without entries or blocks
{
    for (unsigned index = 0; index < fragmentCount; ++index) {
        Preaggregation::Partition& partition = preaggregation.partitions[index];
        if (!partition.firstChunk) continue;
        Preaggregation::EntryChunk* last = partition.lastChunk;
        if (partition.fill >= last->begin() && partition.fill <= last->end) last->end = partition.fill;
        prependAggregationList(fragments[index].chunks, partition.firstChunk, last);
    }
    if (preaggregation.blockList) prependAggregationList(blockList, preaggregation.blockList, preaggregation.lastBlock);
    preaggregation.blockList = nullptr;
    preaggregation.lastBlock = nullptr;
    preaggregation.blockFill = nullptr;
    // The cache and the partitions would point into memory the target owns now
    Preaggregation::reset(&preaggregation);
}
//---------------------------------------------------------------------------
void AggregationTarget::exchangeTables(AggregationTarget* target, uint8_t* header, uint64_t preaggregationOffset)
// Every initialised local state's preaggregation
{
    forEachInitializedLocalState(reinterpret_cast<GlobalStateHeader*>(header), preaggregationOffset, [&](uint8_t* state) { target->exchange(*reinterpret_cast<Preaggregation*>(state)); });
}
//---------------------------------------------------------------------------
void AggregationTarget::exchangeTablesPacked(AggregationTarget* target, uint8_t* header, uint64_t preaggregationOffset)
// Every initialised local state's preaggregation
{
    forEachInitializedLocalState(reinterpret_cast<GlobalStateHeader*>(header), preaggregationOffset, [&](uint8_t* state) { target->exchangePacked(*reinterpret_cast<Preaggregation*>(state)); });
}
//---------------------------------------------------------------------------
void AggregationTarget::exchangePacked(Preaggregation& preaggregation)
// The copy holds one chunk per partition with entries; its block and chunks
// are private until the prepends publish them
{
    // The entries of a partition lie in its chunks, the last one filled up to the partition's fill
    auto forEachRange = [](Preaggregation::Partition& partition, auto&& visit) {
        for (Preaggregation::EntryChunk* chunk = partition.firstChunk; chunk; chunk = chunk->next) {
            bool last = chunk == partition.lastChunk;
            visit(chunk->begin(), (last && partition.fill >= chunk->begin() && partition.fill <= chunk->end) ? partition.fill : chunk->end);
            if (last) return;
        }
    };
    uint64_t blockBytes = 0, used = 0, chunkCount = 0;
    for (Preaggregation::Block* block = preaggregation.blockList; block; block = block->next) blockBytes += block->size;
    for (Preaggregation::Partition& partition : preaggregation.partitions) {
        if (!partition.firstChunk) continue;
        forEachRange(partition, [&](uint8_t* begin, uint8_t* end) { used += static_cast<uint64_t>(end - begin); });
        ++chunkCount;
    }
    if (!blockBytes || used * 4 > blockBytes) return exchange(preaggregation);

    uint64_t copyBytes = sizeof(Preaggregation::Block) + chunkCount * sizeof(Preaggregation::EntryChunk) + used;
    auto* copy = static_cast<Preaggregation::Block*>(currentTransaction()->memoryPool.allocate(copyBytes));
    copy->next = nullptr;
    copy->size = copyBytes;
    auto* fill = reinterpret_cast<uint8_t*>(copy + 1);
    for (unsigned index = 0; index < fragmentCount; ++index) {
        Preaggregation::Partition& partition = preaggregation.partitions[index];
        if (!partition.firstChunk) continue;
        auto* chunk = reinterpret_cast<Preaggregation::EntryChunk*>(fill);
        fill = chunk->begin();
        forEachRange(partition, [&](uint8_t* begin, uint8_t* end) {
            std::memcpy(fill, begin, static_cast<size_t>(end - begin));
            fill += end - begin;
        });
        chunk->next = nullptr;
        chunk->end = fill;
        prependAggregationList(fragments[index].chunks, chunk, chunk);
    }
    prependAggregationList(blockList, copy, copy);
    // The cache and the partitions point into the blocks that go back now
    Preaggregation::destroy(&preaggregation);
    Preaggregation::reset(&preaggregation);
}
//---------------------------------------------------------------------------
bool AggregationTarget::nextScanMorsel(uint64_t& fragment, uint64_t& slot, uint64_t context, ScanMorsel& morsel)
// Skips fragments without a table or with all chains handed out
{
    for (; fragment < fragmentCount; ++fragment, slot = 0) {
        Fragment& current = fragments[fragment];
        uint64_t capacity = current.capacity();
        if (slot >= capacity) continue;
        uint64_t end = std::min(capacity, slot + scanMorselChains);
        morsel = {current.directory + slot, current.directory + end, context};
        slot = end;
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
void AggregationTarget::countTables(uint64_t& tables, uint64_t& largest)
// Fragments with a directory and their largest capacity
{
    for (Fragment& fragment : fragments) {
        if (!fragment.directory) continue;
        ++tables;
        largest = std::max(largest, fragment.capacity());
    }
}
//---------------------------------------------------------------------------
void AggregationTarget::setupAggregateJob(AggregationTarget* target, uint8_t* job)
// In job storage
{
    new (job) AggregateJob(target);
}
//---------------------------------------------------------------------------
void AggregationTarget::setupScanJob(AggregationTarget* target, uint8_t* job)
// Context 0
{
    new (job) ScanJob(target, 0);
}
//---------------------------------------------------------------------------
bool AggregationTarget::hasInserted(AggregationTarget* target)
// Any mark
{
    return std::any_of(std::begin(target->fragments), std::end(target->fragments), [](const Fragment& fragment) { return fragment.insertedMark != 0; });
}
//---------------------------------------------------------------------------
void AggregationTarget::clearInserted(AggregationTarget* target)
// Both fields of every fragment
{
    for (Fragment& fragment : target->fragments) fragment.insertedMark = fragment.insertedList = 0;
}
//---------------------------------------------------------------------------
void AggregationTarget::setupScanInsertedJob(AggregationTarget* target, uint8_t* job)
// In job storage
{
    new (job) ScanInsertedJob(target);
}
//---------------------------------------------------------------------------
AggregationTarget::AggregateJob::AggregateJob(AggregationTarget* target)
// Starts at the first fragment with chunks, 512 when none has
    : target(target), next(fragmentCount)
{
    for (unsigned index = 0; index < fragmentCount; ++index)
        if (target->fragments[index].chunks) {
            next.store(index, std::memory_order_relaxed);
            break;
        }
}
//---------------------------------------------------------------------------
bool AggregationTarget::AggregateJob::isSingleMorsel()
// No chunks behind next
{
    uint64_t from = next.load(std::memory_order_relaxed);
    for (uint64_t index = from + 1; index < fragmentCount; ++index)
        if (target->fragments[index].chunks) return false;
    return true;
}
//---------------------------------------------------------------------------
PickResult AggregationTarget::AggregateJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Fetch-and-add, so that every fragment goes to one worker
{
    while (true) {
        uint64_t index = next.fetch_add(1, std::memory_order_relaxed);
        if (index >= fragmentCount) return PickResult::NothingLeft;
        Fragment& fragment = target->fragments[index];
        if (!fragment.chunks) continue;
        *static_cast<Fragment**>(destination) = &fragment;
        return PickResult::Picked;
    }
}
//---------------------------------------------------------------------------
JobProgress AggregationTarget::AggregateJob::progress()
// Fragments looked at
{
    return {fragmentCount, std::min(1.0, static_cast<double>(next.load(std::memory_order_relaxed)) / fragmentCount)};
}
//---------------------------------------------------------------------------
bool AggregationTarget::ScanJob::isSingleMorsel()
// At most one small table
{
    uint64_t tables = 0, largest = 0;
    target->countTables(tables, largest);
    return tables <= 1 && largest <= scanMorselChains;
}
//---------------------------------------------------------------------------
PickResult AggregationTarget::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Holding the position word, from the fragment it names on
{
    uint64_t fragment = PositionWord<uint64_t>::acquire(position);
    bool found = target->nextScanMorsel(fragment, slot, context, *static_cast<ScanMorsel*>(destination));
    PositionWord<uint64_t>::release(position, found ? fragment : fragmentCount);
    return found ? PickResult::Picked : PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress AggregationTarget::ScanJob::progress()
// The fragment index, read under the word's protocol
{
    return {fragmentCount, static_cast<double>(PositionWord<uint64_t>::read(position)) / fragmentCount};
}
//---------------------------------------------------------------------------
bool AggregationTarget::ScanInsertedJob::isSingleMorsel()
// At most one inserted list from next on
{
    unsigned lists = 0;
    for (uint64_t index = next.load(std::memory_order_relaxed); index < fragmentCount; ++index) lists += target->fragments[index].insertedList != 0;
    return lists <= 1;
}
//---------------------------------------------------------------------------
PickResult AggregationTarget::ScanInsertedJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Fetch-and-add until a fragment with an inserted list
{
    while (true) {
        uint64_t index = next.fetch_add(1, std::memory_order_relaxed);
        if (index >= fragmentCount) return PickResult::NothingLeft;
        uint64_t list = target->fragments[index].insertedList;
        if (!list) continue;
        *static_cast<uint64_t*>(destination) = list;
        return PickResult::Picked;
    }
}
//---------------------------------------------------------------------------
JobProgress AggregationTarget::ScanInsertedJob::progress()
// Fragments looked at
{
    return {fragmentCount, std::min(1.0, static_cast<double>(next.load(std::memory_order_relaxed)) / fragmentCount)};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &AggregationTarget::init, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &AggregationTarget::destroy, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &AggregationTarget::clear, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::createExplicitGroup = RuntimeFunctionDescriptor::describe("createExplicitGroup", &AggregationTarget::createExplicitGroup, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::exchangeTables = RuntimeFunctionDescriptor::describe("exchangeTables", &AggregationTarget::exchangeTables, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::exchangeTablesPacked = RuntimeFunctionDescriptor::describe("exchangeTablesPacked", &AggregationTarget::exchangeTablesPacked, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::setupAggregateJob = RuntimeFunctionDescriptor::describe("setupAggregateJob", &AggregationTarget::setupAggregateJob, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::setupScanJob = RuntimeFunctionDescriptor::describe("setupScanJob", &AggregationTarget::setupScanJob, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::hasInserted = RuntimeFunctionDescriptor::describe("hasInserted", &AggregationTarget::hasInserted, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::clearInserted = RuntimeFunctionDescriptor::describe("clearInserted", &AggregationTarget::clearInserted, 0);
const RuntimeFunctionDescriptor AggregationTarget::Descriptors::setupScanInsertedJob = RuntimeFunctionDescriptor::describe("setupScanInsertedJob", &AggregationTarget::setupScanInsertedJob, 0);
const RuntimeFunctionDescriptor AggregationTarget::Fragment::Descriptors::checkSize = RuntimeFunctionDescriptor::describe("checkSize", &AggregationTarget::Fragment::checkSize, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
