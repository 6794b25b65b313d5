#include "rts/operator/RadixPartition.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/RadixPartitionLocal.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char radixPartitionSource[] = "rts/operator/RadixPartition";
//---------------------------------------------------------------------------
/// The pool of the running query
MemoryPool& radixPool() { return currentTransaction()->memoryPool; }
//---------------------------------------------------------------------------
/// "radix partition too large" (54000)
[[noreturn]] void radixTooLarge() { throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(radixPartitionSource, "radix partition too large")); }
//---------------------------------------------------------------------------
/// Sub-partitions whose positions the exchange keeps on the stack
constexpr uint32_t radixStackPositions = 256;
//---------------------------------------------------------------------------
/// The partition and the source index packed in an exchange slot's counter
constexpr uint64_t radixCounterWord(uint64_t partition, uint64_t index) { return (partition << 32) | index; }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t RadixPartition::sourceCounter(const RadixPartitionLocal* source, uint32_t p, uint32_t q) const
// Missing sources, outputs or histograms count nothing
{
    if (!source || !source->outputs || !source->outputs[p].histogram) return 0;
    return source->outputs[p].histogram[q];
}
//---------------------------------------------------------------------------
void RadixPartition::computeOffsets()
// Prefix sums in 64 bits over (partition, sub-partition) in partition-major order
{
    uint64_t running = 0;
    for (uint32_t p = 0; p < partitionCount; ++p)
        for (uint32_t q = 0; q < subCount; ++q) {
            offsets[uint64_t(p) * subCount + q] = running;
            for (const RadixPartitionLocal* source : sources) running += sourceCounter(source, p, q);
        }
    offsets[uint64_t(partitionCount) * subCount] = running;
}
//---------------------------------------------------------------------------
void RadixPartition::startPositions(const RadixPartitionLocal& source, uint32_t p, uint64_t* positions) const
// Behind the entries of the same sub-partition of the sources with lower indices
{
    for (uint32_t q = 0; q < subCount; ++q) {
        uint64_t tuple = offsets[uint64_t(p) * subCount + q];
        for (uint32_t k = 0; k < source.sourceIndex && k < sources.size(); ++k) tuple += sourceCounter(sources[k], p, q);
        positions[q] = bytePosition(tuple);
    }
}
//---------------------------------------------------------------------------
uint64_t RadixPartition::bytePosition(uint64_t tuple) const
// A product that does not fit 64 bits names no byte of any output
{
    uint64_t bytes;
    if (__builtin_mul_overflow(tuple, outputEntrySize, &bytes)) radixTooLarge();
    return bytes;
}
//---------------------------------------------------------------------------
void RadixPartition::init(RadixPartition* partition, uint64_t tupleSize, uint32_t partitionBits, uint32_t subBits, bool keepHeader)
// No output and no sources yet
{
    uint32_t partitionCount = uint32_t(1) << partitionBits, subCount = uint32_t(1) << subBits;
    new (partition) RadixPartition{tupleSize + sizeof(RadixPartitionLocal::EntryHeader), keepHeader ? tupleSize + sizeof(RadixPartitionLocal::EntryHeader) : tupleSize, {0}, nullptr, nullptr, 0, keepHeader, {}, partitionBits, partitionCount, partitionCount - 1,
                                   subBits, subCount, subCount - 1};
}
//---------------------------------------------------------------------------
void RadixPartition::prepareExchange(RadixPartition* partition, uint32_t count)
// New slots are null until their source registers
{
    partition->sourceCount = count;
    partition->sources.resize(count, nullptr);
}
//---------------------------------------------------------------------------
void RadixPartition::registerSource(RadixPartition* partition, RadixPartitionLocal* local, uint32_t index)
// Each index is written by one thread; the total is an atomic sum
{
    uint64_t count = 0;
    for (uint32_t p = 0; p < local->split.fanOut; ++p) count += local->outputs[p].count;
    partition->total.fetch_add(count, std::memory_order_relaxed);
    local->sourceIndex = index;
    partition->sources[index] = local;
}
//---------------------------------------------------------------------------
void RadixPartition::allocate(RadixPartition* partition)
// Sized in 64 bits; the pool raises 53200 when the memory is not there
{
    uint64_t bytes = partition->bytePosition(partition->total.load(std::memory_order_relaxed));
    uint64_t pairs = uint64_t(partition->partitionCount) * partition->subCount;
    partition->output = static_cast<uint8_t*>(radixPool().allocate(bytes));
    partition->offsets = static_cast<uint64_t*>(radixPool().allocate(sizeof(uint64_t) * (pairs + 1)));
    partition->computeOffsets();
}
//---------------------------------------------------------------------------
void RadixPartition::setupExchangeJob(RadixPartition* partition, uint8_t* job)
// Every slot starts with its counter past the sources, so that its worker first takes a partition
{
    uint32_t count = partition->sourceCount;
    auto* slots = static_cast<ExchangeJob::WorkerSlot*>(radixPool().allocate(sizeof(ExchangeJob::WorkerSlot) * count));
    for (uint32_t w = 0; w < count; ++w) new (slots + w) ExchangeJob::WorkerSlot{{0}, {radixCounterWord(0, count)}};
    new (job) ExchangeJob(partition, slots);
}
//---------------------------------------------------------------------------
void RadixPartition::exchange(RadixPartition* partition, RadixPartitionLocal* local, uint32_t partitionNumber)
// One memory copy per entry to the next position of its sub-partition
{
    uint32_t subCount = partition->subCount;
    uint64_t stackPositions[radixStackPositions];
    std::unique_ptr<uint64_t[]> heapPositions;
    uint64_t* positions = stackPositions;
    if (subCount > radixStackPositions) {
        heapPositions = std::make_unique<uint64_t[]>(subCount);
        positions = heapPositions.get();
    }
    partition->startPositions(*local, partitionNumber, positions);
    uint8_t* output = partition->output;
    uint64_t size = partition->outputEntrySize, skip = partition->keepHeader ? 0 : sizeof(RadixPartitionLocal::EntryHeader);
    uint32_t bits = partition->partitionBits, subMask = partition->subMask;
    RadixPartitionLocal::forEachEntry(local->outputs[partitionNumber], local->entrySize, [&](uint8_t* entry) {
        uint64_t& position = positions[(reinterpret_cast<RadixPartitionLocal::EntryHeader*>(entry)->hash >> bits) & subMask];
        std::memcpy(output + position, entry + skip, size);
        position += size;
    });
}
//---------------------------------------------------------------------------
void RadixPartition::destroyExchangeJob(RadixPartition* /*partition*/, uint8_t* job)
// The job's destructor frees the slots
{
    reinterpret_cast<ExchangeJob*>(job)->~ExchangeJob();
}
//---------------------------------------------------------------------------
void RadixPartition::finishExchange(RadixPartition* partition)
// The vector keeps its storage
{
    partition->sources.clear();
}
//---------------------------------------------------------------------------
void RadixPartition::setupScanJob(RadixPartition* partition, uint8_t* job)
// Over the grand total of the offsets
{
    new (job) ScanJob(partition, partition->offsets ? partition->offsets[uint64_t(partition->partitionCount) * partition->subCount] : 0);
}
//---------------------------------------------------------------------------
uint64_t RadixPartition::getTupleCount(RadixPartition* partition)
// Registered so far
{
    return partition->total.load(std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void RadixPartition::clear(RadixPartition* partition)
// The total stays for later readers
{
    MemoryPool& pool = radixPool();
    if (partition->output) pool.deallocate(partition->output, partition->bytePosition(partition->total.load(std::memory_order_relaxed)));
    if (partition->offsets) pool.deallocate(partition->offsets, sizeof(uint64_t) * (uint64_t(partition->partitionCount) * partition->subCount + 1));
    partition->output = nullptr;
    partition->offsets = nullptr;
}
//---------------------------------------------------------------------------
void RadixPartition::destroy(RadixPartition* partition)
// The source vector is the only resource besides the pool's memory
{
    clear(partition);
    partition->sources.~vector();
}
//---------------------------------------------------------------------------
RadixPartition::ExchangeJob::ExchangeJob(RadixPartition* partition, WorkerSlot* slots) : partition(partition), slots(slots), partitionCount(partition->partitionCount), nextPartition(0)
// The slots are set up by setupExchangeJob
{
}
//---------------------------------------------------------------------------
RadixPartition::ExchangeJob::~ExchangeJob()
// The slots came from the transaction's pool
{
    if (slots) radixPool().deallocate(slots, sizeof(WorkerSlot) * partition->sourceCount);
}
//---------------------------------------------------------------------------
bool RadixPartition::ExchangeJob::takeSource(WorkerSlot& slot, uint32_t worker, void* destination)
// The partition travels in the counter word, so that a helper never pairs
// an index with a partition the slot has already left
{
    uint32_t count = partition->sourceCount;
    while (true) {
        uint64_t word = slot.counter.fetch_add(1, std::memory_order_relaxed) + 1;
        uint64_t p = word >> 32, k = word & 0xFFFFFFFFu;
        if (p >= partitionCount || k >= count) return false;
        if (RadixPartitionLocal* source = partition->sources[k]) {
            *static_cast<ExchangeMorsel*>(destination) = {source, static_cast<uint32_t>(p), worker};
            return true;
        }
    }
}
//---------------------------------------------------------------------------
bool RadixPartition::ExchangeJob::takePartition(WorkerSlot& mine, uint32_t worker, void* destination, bool* picked)
// Source 0 of a new partition goes to its taker at once
{
    *picked = false;
    mine.state.store(looking, std::memory_order_relaxed);
    uint32_t n = nextPartition.fetch_add(1, std::memory_order_relaxed);
    if (n >= partitionCount) {
        mine.state.store(n, std::memory_order_relaxed);
        return false;
    }
    mine.counter.store(radixCounterWord(n, 0), std::memory_order_relaxed);
    mine.state.store(n, std::memory_order_relaxed);
    if (RadixPartitionLocal* source = partition->sources[0]) {
        *static_cast<ExchangeMorsel*>(destination) = {source, n, worker};
        *picked = true;
    }
    return true;
}
//---------------------------------------------------------------------------
bool RadixPartition::ExchangeJob::findSlotToHelp(uint32_t worker, bool* someLooking)
// The slot working on a partition with the most sources left; the lowest index among equals
{
    uint32_t count = partition->sourceCount;
    int64_t best = -1, bestLeft = 0;
    *someLooking = false;
    for (uint32_t i = 0; i < count; ++i) {
        int64_t state = slots[i].state.load(std::memory_order_relaxed);
        if (state == looking) *someLooking = true;
        if (state < 0 || state >= partitionCount) continue;
        uint64_t word = slots[i].counter.load(std::memory_order_relaxed);
        if ((word >> 32) >= partitionCount) continue;
        // A slot whose sources are all handed out has nothing to share
        int64_t left = int64_t(count) - int64_t(word & 0xFFFFFFFFu) - 1;
        if (left > bestLeft) {
            best = i;
            bestLeft = left;
        }
    }
    if (best < 0) return false;
    slots[worker].state.store(helpingFirst - best, std::memory_order_relaxed);
    return true;
}
//---------------------------------------------------------------------------
bool RadixPartition::ExchangeJob::isSingleMorsel()
// One partition of one source
{
    return uint64_t(partition->sourceCount) * partitionCount == 1;
}
//---------------------------------------------------------------------------
PickResult RadixPartition::ExchangeJob::pickStaticMorsel(uint32_t worker, void* destination)
// Own partition first, then a new partition, then help. Nothing left ends
// the job for every worker, so a worker without a slot is an error, never
// an empty pick
{
    if (worker >= partition->sourceCount) throw RuntimeException(sqlstate::InternalError, sourceMessage(radixPartitionSource, "radix exchange has no slot for the worker"));
    WorkerSlot& mine = slots[worker];
    while (true) {
        int64_t state = mine.state.load(std::memory_order_relaxed);
        bool picked = false;
        if (state >= 0 && state < partitionCount) {
            if (takeSource(mine, worker, destination)) return PickResult::Picked;
            if (takePartition(mine, worker, destination, &picked)) {
                if (picked) return PickResult::Picked;
                continue;
            }
        } else if (state <= helpingFirst) {
            if (takeSource(slots[helpingFirst - state], worker, destination)) return PickResult::Picked;
            if (takePartition(mine, worker, destination, &picked)) {
                if (picked) return PickResult::Picked;
                continue;
            }
        }
        bool someLooking = false;
        if (findSlotToHelp(worker, &someLooking) || someLooking) continue;
        return PickResult::NothingLeft;
    }
}
//---------------------------------------------------------------------------
JobProgress RadixPartition::ExchangeJob::progress()
// Partitions taken, at most all
{
    double taken = static_cast<double>(nextPartition.load(std::memory_order_relaxed));
    return {partitionCount, std::min(1.0, taken / partitionCount)};
}
//---------------------------------------------------------------------------
bool RadixPartition::ScanJob::isSingleMorsel()
// Fewer tuples than one morsel
{
    return total < morselSize;
}
//---------------------------------------------------------------------------
PickResult RadixPartition::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Fetch-and-add of the tuple position; byte positions in 64 bits
{
    uint64_t old = position.fetch_add(morselSize, std::memory_order_relaxed);
    if (old >= total) return PickResult::NothingLeft;
    uint8_t* output = partition->output;
    *static_cast<ScanMorsel*>(destination) = {output + partition->bytePosition(old), output + partition->bytePosition(std::min(old + morselSize, total))};
    return PickResult::Picked;
}
//---------------------------------------------------------------------------
JobProgress RadixPartition::ScanJob::progress()
// Tuples handed out, at most all
{
    if (!total) return {0, 1.0};
    return {total, std::min(1.0, static_cast<double>(position.load(std::memory_order_relaxed)) / static_cast<double>(total))};
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RadixPartition::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &RadixPartition::init, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RadixPartition::destroy, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &RadixPartition::clear, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::getTupleCount = RuntimeFunctionDescriptor::describe("getTupleCount", &RadixPartition::getTupleCount, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::prepareExchange = RuntimeFunctionDescriptor::describe("prepareExchange", &RadixPartition::prepareExchange, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::registerSource = RuntimeFunctionDescriptor::describe("registerSource", &RadixPartition::registerSource, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::allocate = RuntimeFunctionDescriptor::describe("allocate", &RadixPartition::allocate, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::exchange = RuntimeFunctionDescriptor::describe("exchange", &RadixPartition::exchange, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::finishExchange = RuntimeFunctionDescriptor::describe("finishExchange", &RadixPartition::finishExchange, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::setupScanJob = RuntimeFunctionDescriptor::describe("setupScanJob", &RadixPartition::setupScanJob, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::setupExchangeJob = RuntimeFunctionDescriptor::describe("setupExchangeJob", &RadixPartition::setupExchangeJob, 0);
const RuntimeFunctionDescriptor RadixPartition::Descriptors::destroyExchangeJob = RuntimeFunctionDescriptor::describe("destroyExchangeJob", &RadixPartition::destroyExchangeJob, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
