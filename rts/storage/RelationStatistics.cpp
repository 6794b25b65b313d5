#include "rts/storage/RelationStatistics.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/DistinctCount.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/TableSample.hpp"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The reservoir size as a double, the k of Algorithm L
constexpr double reservoirWeight = RelationStatistics::reservoirSize;
/// The result of addTuple for a tuple that was passed over
constexpr uint32_t passedOver = 0xFFFFFFFFu;
/// A tagged word of the skip pool: change counter in the high half, record index in the low half
constexpr uint64_t taggedWord(uint64_t previous, uint32_t index) { return (((previous >> 32) + 1) << 32) | index; }
/// The record index of a tagged word
constexpr uint32_t taggedIndex(uint64_t word) { return static_cast<uint32_t>(word); }
//---------------------------------------------------------------------------
uint64_t loadWord(const uint8_t* bytes)
// An unaligned 64-bit word
{
    uint64_t result;
    std::memcpy(&result, bytes, sizeof(result));
    return result;
}
//---------------------------------------------------------------------------
RuntimeString loadString(const uint8_t* bytes)
// An unaligned string value
{
    RuntimeString result;
    std::memcpy(&result, bytes, sizeof(result));
    return result;
}
//---------------------------------------------------------------------------
void storeString(uint8_t* bytes, const RuntimeString& value)
// Stores an unaligned string value
{
    std::memcpy(bytes, &value, sizeof(value));
}
//---------------------------------------------------------------------------
uint64_t loadFixedValue(const uint8_t* bytes, uint32_t width)
// A 1-, 2-, 4- or 8-byte value zero-extended
{
    uint64_t result = 0;
    std::memcpy(&result, bytes, width);
    return result;
}
//---------------------------------------------------------------------------
uint64_t hashEntryValue(const uint8_t* value, uint32_t kind, bool isNull, const uint8_t* longStringBase)
// The sketch hash of one value; long strings are at their pointer, or at base + offset when a base is given
{
    static constexpr uint8_t zeroBytes[16] = {};
    uint32_t width = RelationLayout::kindWidth(kind);
    if (RelationLayout::isStringKind(kind)) {
        if (isNull) return hashBytes(zeroBytes, 0, 0);
        RuntimeString string = loadString(value);
        uint32_t length = string.length();
        if (string.isInline()) return hashBytes(value + 4, length, 0);
        const void* bytes = longStringBase ? static_cast<const void*>(longStringBase + string.word1) : static_cast<const void*>(string.data());
        return hashBytes(bytes, length, 0);
    }
    if (width == 16) return hashBytes(isNull ? zeroBytes : value, 16, 0);
    return isNull ? 0 : hashFixedValue(loadFixedValue(value, width));
}
//---------------------------------------------------------------------------
double valueAsDouble(const uint8_t* value, uint32_t width, bool isDouble)
// Doubles by their bits, everything else as a signed integer of its width
{
    switch (width) {
        case 1: return static_cast<int8_t>(value[0]);
        case 2: return static_cast<int16_t>(loadFixedValue(value, 2));
        case 4: return static_cast<int32_t>(loadFixedValue(value, 4));
        case 8: {
            uint64_t bits = loadWord(value);
            return isDouble ? std::bit_cast<double>(bits) : static_cast<double>(static_cast<int64_t>(bits));
        }
        default: {
            __int128 wide;
            std::memcpy(&wide, value, sizeof(wide));
            return static_cast<double>(wide);
        }
    }
}
//---------------------------------------------------------------------------
/// The per-slot spin lock at byte 2 of a slot
class SlotLock {
    /// The lock byte
    std::atomic_ref<uint8_t> lockByte;

    public:
    /// Constructor; spins until the lock is taken
    explicit SlotLock(uint8_t* slot) : lockByte(slot[2]) {
        for (unsigned spins = 0; lockByte.exchange(1, std::memory_order_acquire);)
            while (lockByte.load(std::memory_order_relaxed)) {
                if (++spins < 64)
                    __builtin_ia32_pause();
                else
                    std::this_thread::yield();
            }
    }
    /// Destructor; releases the lock
    ~SlotLock() { lockByte.store(0, std::memory_order_release); }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;
};
//---------------------------------------------------------------------------
/// The moments of one column of a sample
struct ColumnMoments {
    /// Are moments computed for the column?
    bool active = false;
    /// Is the column a Double column?
    bool isDouble = false;
    /// The scale factor K
    double scale = 1.0;
    /// The number of non-NULL values
    uint64_t count = 0;
    /// The sums of x, x^2 and x^3
    double sum = 0, sumSquares = 0, sumCubes = 0;
};
//---------------------------------------------------------------------------
/// Private copies of the long strings of one tuple, made before a slot is
/// locked; the copies not handed over are freed on destruction
class StringCopies {
    /// The copies in the order of the statistics' string columns, then the nullable ones
    std::vector<void*> copies;

    public:
    /// Destructor
    ~StringCopies() {
        for (void* copy : copies) std::free(copy);
    }
    /// Copies the bytes of a string value, cut to the first 200 characters
    /// when truncate is set; the value receives the new length. Returns the
    /// copy's index, or -1 when the value needs none.
    int32_t add(RuntimeString& value, bool truncate) {
        uint32_t length = value.length();
        const char* bytes = value.data();
        if (value.isInline() || !bytes) return -1;
        if ((length > RelationStatistics::truncatedCharacters) && truncate) length = TextRuntime::utf8CharacterOffset(bytes, length, RelationStatistics::truncatedCharacters);
        void* copy = std::malloc(length);
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, bytes, length);
        copies.push_back(copy);
        value.word0 = (value.word0 & ~uint64_t(0xFFFFFFFFu)) | length;
        value.word1 = reinterpret_cast<uintptr_t>(copy);
        return static_cast<int32_t>(copies.size() - 1);
    }
    /// Hands all copies over
    void release() { copies.clear(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool RelationStatistics::truncatesValues(TypeWord type)
// Char or Text, not an array
{
    uint8_t id = typeword::id(type);
    return !typeword::isArray(type) && (id == static_cast<uint8_t>(SqlTypeId::Char) || id == static_cast<uint8_t>(SqlTypeId::Text));
}
//---------------------------------------------------------------------------
std::pair<uint64_t, uint64_t> Threefry2x64::generate(uint64_t c0, uint64_t c1, uint64_t k0, uint64_t k1)
// 13 rounds with key injections after rounds 4, 8 and 12
{
    static constexpr unsigned rotations[8] = {16, 42, 12, 31, 16, 32, 24, 21};
    const uint64_t keys[3] = {k0, k1, k0 ^ k1 ^ 0x1BD11BDAA9FC1A22ull};
    uint64_t x0 = c0 + k0, x1 = c1 + k1;
    for (unsigned round = 0; round < 13; ++round) {
        x0 += x1;
        x1 = std::rotl(x1, static_cast<int>(rotations[round % 8]));
        x1 ^= x0;
        if (round % 4 == 3) {
            unsigned injection = round / 4 + 1;
            x0 += keys[injection % 3];
            x1 += keys[(injection + 1) % 3] + injection;
        }
    }
    return {x0, x1};
}
//---------------------------------------------------------------------------
double Threefry2x64::toUnit(uint64_t value)
// 1.x with the 52 fraction bits from bits 11 to 62, minus 1
{
    return std::bit_cast<double>((value >> 11) | 0x3FF0000000000000ull) - 1.0;
}
//---------------------------------------------------------------------------
SkipRecordPool::SkipRecordPool(uint64_t cardinality, uint32_t recordCount)
    : baseCount(std::max<uint32_t>(recordCount ? recordCount : workerCount() + 2, 2))
// Builds chunk 0, its free list and the first record
{
    freeHead.store(freeEnd, std::memory_order_relaxed);
    grow();
    current.store(1, std::memory_order_relaxed);

    // Record 0 is dropped; record 1 becomes the first current record
    popFree();
    SkipRecord& first = record(popFree());
    auto [x0, x1] = Threefry2x64::generate(0, 0, 0, seed);
    double w = (cardinality <= RelationStatistics::reservoirSize) ? std::exp(std::log(Threefry2x64::toUnit(x0)) / reservoirWeight) : reservoirWeight / (static_cast<double>(cardinality) + 1.0);
    first.w.store(w, std::memory_order_relaxed);
    first.skip.store(skipLength(std::log(Threefry2x64::toUnit(x1)) / std::log(1 - w)), std::memory_order_relaxed);
    first.step.store(0, std::memory_order_relaxed);
    first.next.store(0, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
SkipRecordPool::~SkipRecordPool()
// The owners free the chunks
{
}
//---------------------------------------------------------------------------
std::pair<unsigned, uint32_t> SkipRecordPool::locate(uint32_t index) const
// Chunk k >= 1 starts at baseCount * 2^(k-1)
{
    if (index < baseCount) return {0, index};
    unsigned chunk = static_cast<unsigned>(std::bit_width(index / baseCount));
    return {chunk, index - (baseCount << (chunk - 1))};
}
//---------------------------------------------------------------------------
SkipRecord& SkipRecordPool::record(uint32_t index) const
// Through the published chunk
{
    auto [chunk, position] = locate(index);
    return recordChunks[chunk].load(std::memory_order_acquire)[position];
}
//---------------------------------------------------------------------------
std::atomic<uint32_t>& SkipRecordPool::link(uint32_t index) const
// Through the published link chunk
{
    auto [chunk, position] = locate(index);
    return linkChunks[chunk].load(std::memory_order_acquire)[position];
}
//---------------------------------------------------------------------------
bool SkipRecordPool::grow()
// The new records are linked among themselves, published, and then pushed
// onto the free list as one chain
{
    std::lock_guard lock(growMutex);
    if (taggedIndex(freeHead.load(std::memory_order_acquire)) != freeEnd) return true;
    if (chunkCount == maxChunks) return false;
    unsigned chunk = chunkCount;
    uint32_t size = chunk ? baseCount << (chunk - 1) : baseCount;
    uint32_t start = recordCount.load(std::memory_order_relaxed);
    if (uint64_t(start) + size >= freeEnd) return false;
    ownedRecords[chunk] = std::make_unique<SkipRecord[]>(size);
    ownedLinks[chunk] = std::make_unique<std::atomic<uint32_t>[]>(size);
    for (uint32_t position = 0; position + 1 < size; ++position) ownedLinks[chunk][position].store(start + position + 1, std::memory_order_relaxed);
    recordChunks[chunk].store(ownedRecords[chunk].get(), std::memory_order_release);
    linkChunks[chunk].store(ownedLinks[chunk].get(), std::memory_order_release);
    chunkCount = chunk + 1;
    recordCount.store(start + size, std::memory_order_release);
    std::atomic<uint32_t>& last = ownedLinks[chunk][size - 1];
    uint64_t head = freeHead.load(std::memory_order_relaxed);
    do {
        last.store(taggedIndex(head), std::memory_order_relaxed);
    } while (!freeHead.compare_exchange_weak(head, taggedWord(head, start), std::memory_order_release, std::memory_order_relaxed));
    return true;
}
//---------------------------------------------------------------------------
uint32_t SkipRecordPool::popFree()
// Compare-and-swap on the tagged head; an empty list makes the pool grow
{
    uint64_t head = freeHead.load(std::memory_order_acquire);
    while (true) {
        uint32_t index = taggedIndex(head);
        if (index == freeEnd) {
            if (!grow()) return 0;
            head = freeHead.load(std::memory_order_acquire);
            continue;
        }
        uint32_t next = link(index).load(std::memory_order_relaxed);
        if (freeHead.compare_exchange_weak(head, taggedWord(head, next), std::memory_order_acq_rel, std::memory_order_acquire)) return index;
    }
}
//---------------------------------------------------------------------------
void SkipRecordPool::pushFree(uint32_t index)
// Links the record before the head
{
    uint64_t head = freeHead.load(std::memory_order_relaxed);
    do {
        link(index).store(taggedIndex(head), std::memory_order_relaxed);
    } while (!freeHead.compare_exchange_weak(head, taggedWord(head, index), std::memory_order_release, std::memory_order_relaxed));
}
//---------------------------------------------------------------------------
void SkipRecordPool::successor(const SkipRecord& in, SkipRecord& out) const
// The next weight and skip from counter (step + 1, 0)
{
    uint64_t step = static_cast<uint64_t>(in.step.load(std::memory_order_relaxed)) + 1;
    auto [x0, x1] = Threefry2x64::generate(step, 0, 0, seed);
    double w = in.w.load(std::memory_order_relaxed) * std::exp(std::log(Threefry2x64::toUnit(x0)) / reservoirWeight);
    out.w.store(w, std::memory_order_relaxed);
    out.skip.store(skipLength(std::log(Threefry2x64::toUnit(x1)) / std::log(1 - w)), std::memory_order_relaxed);
    out.step.store(static_cast<uint16_t>(step), std::memory_order_relaxed);
    out.next.store(0, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
uint64_t SkipRecordPool::skipLength(double value)
// Values from 2^63 keep bit 63; infinities and NaN (a weight that no longer
// changes 1 - w, or a zero uniform draw) stand for a skip that never ends
{
    constexpr double twoTo63 = 9223372036854775808.0;
    if (std::isnan(value) || std::isinf(value) || value >= 2 * twoTo63) return ~uint64_t(0);
    if (value < 0) return 0;
    if (value >= twoTo63) return static_cast<uint64_t>(value - twoTo63) | (uint64_t(1) << 63);
    return static_cast<uint64_t>(value);
}
//---------------------------------------------------------------------------
void StatisticsLocalState::initialize(SkipRecordPool& pool)
// Fill phase first, with a skip held for afterwards
{
    filling = 1;
    spare = 0;
    claimSkip(pool);
}
//---------------------------------------------------------------------------
void StatisticsLocalState::claimSkip(SkipRecordPool& pool)
// Takes the current record: a fresh one is replaced by its successor, computed
// into the spare; a handed-back one by the record it continues with
{
    uint64_t observed = pool.current.load(std::memory_order_acquire);
    while (true) {
        uint32_t index = taggedIndex(observed);
        SkipRecord& record = pool.record(index);
        uint32_t next = record.next.load(std::memory_order_relaxed);
        uint32_t freed = 0;
        uint64_t desired;
        if (next == 0) {
            if (!spare) spare = pool.popFree();
            if (!spare) {
                // Every chunk is in use: pass over every tuple, still counting them
                step = 0;
                skipTotal = skipLeft = ~uint64_t(0);
                return;
            }
            pool.successor(record, pool.record(spare));
            desired = taggedWord(observed, spare);
        } else {
            // The spare goes back to the free list only once the claim succeeded, so a retry keeps it
            freed = spare;
            desired = taggedWord(observed, next);
        }
        if (pool.current.compare_exchange_weak(observed, desired, std::memory_order_acq_rel, std::memory_order_acquire)) {
            if (freed) pool.pushFree(freed);
            spare = index;
            step = record.step.load(std::memory_order_relaxed);
            skipTotal = skipLeft = record.skip.load(std::memory_order_relaxed);
            return;
        }
    }
}
//---------------------------------------------------------------------------
int64_t StatisticsLocalState::returnSkip(SkipRecordPool& pool, RelationStatistics& statistics)
// Puts the held record, with what is left of its skip, in front of the chain
{
    if (spare) {
        SkipRecord& record = pool.record(spare);
        record.step.store(step, std::memory_order_relaxed);
        record.skip.store(skipLeft, std::memory_order_relaxed);
        uint64_t observed = pool.current.load(std::memory_order_relaxed);
        do {
            record.next.store(taggedIndex(observed), std::memory_order_relaxed);
        } while (!pool.current.compare_exchange_weak(observed, taggedWord(observed, spare), std::memory_order_release, std::memory_order_relaxed));
        spare = 0;
    }
    uint64_t passed = skipTotal - skipLeft;
    statistics.tupleCount.fetch_add(passed, std::memory_order_relaxed);
    skipTotal = skipLeft = 0;
    return static_cast<int64_t>(passed);
}
//---------------------------------------------------------------------------
RelationStatistics::RelationStatistics(uint64_t tupleSize, uint64_t cardinality, const RelationLayout& layout, uint32_t skipRecordCount)
    : layout(nullptr), tupleSize(0), slotSize(0), tupleCount(0), nullOffset(0), filled(0), skipRecordCount(skipRecordCount)
// Constructor
{
    reset(tupleSize, cardinality, layout);
}
//---------------------------------------------------------------------------
RelationStatistics::~RelationStatistics()
// Destructor
{
    releaseStrings();
}
//---------------------------------------------------------------------------
void RelationStatistics::reset(uint64_t tupleSize, uint64_t cardinality, const RelationLayout& layout)
// Fresh counters, skip pool, reservoir and sketches
{
    this->layout = &layout;
    this->tupleSize = tupleSize;
    slotSize = (tupleSize + 6) & ~uint64_t(1);
    tupleCount.exchange(cardinality);
    nullOffset = layout.nullOffset;
    filled.store(0);
    skipPool = std::make_unique<SkipRecordPool>(cardinality, skipRecordCount);
    reservoir.reset();
    reservoir = std::make_unique<uint8_t[]>(reservoirSize * slotSize);
    stringColumns.clear();
    nullableStringColumns.clear();
    truncateStrings.clear();
    truncateNullableStrings.clear();
    sketches.assign(layout.columns.size(), Sketch{});
    prepareSlots(layout);
}
//---------------------------------------------------------------------------
void RelationStatistics::reinitialize(uint64_t tupleSize, uint64_t cardinality, const RelationLayout& layout)
// Frees the strings, then starts over
{
    releaseStrings();
    reset(tupleSize, cardinality, layout);
}
//---------------------------------------------------------------------------
void RelationStatistics::prepareSlots(const RelationLayout& layout)
// Version 0 and lock 0 everywhere; the string columns from the copy program
{
    std::memset(reservoir.get(), 0, reservoirSize * slotSize);
    layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        if (!RelationLayout::isStringKind(entry.kind)) return;
        bool truncate = (entry.column < layout.columns.size()) && RelationStatistics::truncatesValues(layout.columns[entry.column].type);
        if (entry.kind == RelationLayout::String) {
            stringColumns.push_back(entry.tupleOffset);
            truncateStrings.push_back(truncate);
        } else {
            nullableStringColumns.emplace_back(entry.nullBit, entry.tupleOffset);
            truncateNullableStrings.push_back(truncate);
        }
    });
}
//---------------------------------------------------------------------------
void RelationStatistics::releaseSlotStrings(uint8_t* tuple)
// Frees the copies of the long values and clears their pointers
{
    auto release = [&](uint32_t offset) {
        RuntimeString value = loadString(tuple + offset);
        if (value.isInline()) return;
        std::free(const_cast<char*>(value.data()));
        value.word1 = 0;
        storeString(tuple + offset, value);
    };
    for (uint32_t offset : stringColumns) release(offset);
    for (auto [nullBit, offset] : nullableStringColumns)
        if (!layout->isNull(tuple, nullBit)) release(offset);
}
//---------------------------------------------------------------------------
void RelationStatistics::releaseStrings()
// Every slot: a slot past the filled ones is all zero, unless it was stored into directly
{
    if (!reservoir || (stringColumns.empty() && nullableStringColumns.empty())) return;
    for (uint32_t index = 0; index < reservoirSize; ++index) releaseSlotStrings(slot(index) + slotHeaderSize);
}
//---------------------------------------------------------------------------
uint32_t RelationStatistics::getFilledSlots() const
// min(filled, 1024)
{
    return static_cast<uint32_t>(std::min<uint64_t>(filled.load(std::memory_order_relaxed), reservoirSize));
}
//---------------------------------------------------------------------------
uint16_t RelationStatistics::getSlotVersion(uint32_t slotIndex) const
// The u16 at the slot's start
{
    return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(slot(slotIndex))).load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
RelationStatistics::Sketch RelationStatistics::getSketch(uint32_t column) const
// Reads the registers atomically, one byte at a time
{
    Sketch result;
    auto& registers = const_cast<Sketch&>(sketches[column]);
    for (uint32_t index = 0; index < registerCount; ++index) result[index] = std::atomic_ref<uint8_t>(registers[index]).load(std::memory_order_relaxed);
    return result;
}
//---------------------------------------------------------------------------
void RelationStatistics::raiseRegister(uint32_t column, uint64_t hash)
// The register of the hash's top six bits rises to the rank of the first set bit below them
{
    uint8_t rank = static_cast<uint8_t>(std::countl_zero((hash << 6) | 0x20) + 1);
    std::atomic_ref<uint8_t> registerByte(sketches[column][hash >> 58]);
    uint8_t current = registerByte.load(std::memory_order_relaxed);
    while ((rank > current) && !registerByte.compare_exchange_weak(current, rank, std::memory_order_relaxed)) {
    }
}
//---------------------------------------------------------------------------
void RelationStatistics::updateSketches(const uint8_t* tuple)
// One hash per copy-program entry
{
    uint32_t columnCount = static_cast<uint32_t>(sketches.size());
    layout->forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        if (entry.column >= columnCount) return;
        raiseRegister(entry.column, hashEntryValue(tuple + entry.tupleOffset, entry.kind, layout->isNullEntry(tuple, entry), nullptr));
    });
}
//---------------------------------------------------------------------------
uint32_t RelationStatistics::addTuple(const void* tuple, StatisticsLocalState& state)
// Sketches, then the fill phase, the skip or a replacement
{
    auto bytes = static_cast<const uint8_t*>(tuple);
    updateSketches(bytes);

    if (state.filling) {
        if (filled.load(std::memory_order_relaxed) < reservoirSize) {
            uint64_t index = filled.fetch_add(1, std::memory_order_relaxed);
            if (index < reservoirSize) {
                storeInSlot(static_cast<uint32_t>(index), 0, bytes);
                tupleCount.fetch_add(1, std::memory_order_relaxed);
                return static_cast<uint32_t>(index);
            }
        }
        state.filling = 0;
    }

    if (state.skipLeft > 0) {
        --state.skipLeft;
        return passedOver;
    }

    uint16_t step = state.step;
    uint64_t skipped = state.skipTotal;
    state.claimSkip(*skipPool);
    auto [x0, x1] = Threefry2x64::generate(uint64_t(step) + 1, 1, 0, skipPool->getSeed());
    storeInSlot(static_cast<uint32_t>(x0 & (reservoirSize - 1)), static_cast<uint16_t>(step + 1), bytes);
    tupleCount.fetch_add(skipped + 1, std::memory_order_relaxed);
    return reservoirSize + step;
}
//---------------------------------------------------------------------------
void RelationStatistics::storeInSlot(uint32_t slotIndex, uint16_t version, const void* tuple)
// Copies the long strings first, then replaces the slot under its lock
// unless a later step wrote it meanwhile
{
    uint8_t* target = slot(slotIndex);
    std::atomic_ref<uint16_t> slotVersion(*reinterpret_cast<uint16_t*>(target));
    if (slotVersion.load(std::memory_order_acquire) > version) return;

    // The private copies are made outside the lock; an allocation failure leaves the slot untouched
    StringCopies copies;
    std::vector<std::pair<uint32_t, RuntimeString>> copiedValues;
    auto bytes = static_cast<const uint8_t*>(tuple);
    auto copy = [&](uint32_t offset, bool truncate) {
        RuntimeString value = loadString(bytes + offset);
        if (copies.add(value, truncate) >= 0) copiedValues.emplace_back(offset, value);
    };
    for (uint32_t index = 0; index < stringColumns.size(); ++index) copy(stringColumns[index], truncateStrings[index]);
    for (uint32_t index = 0; index < nullableStringColumns.size(); ++index)
        if (!layout->isNull(bytes, nullableStringColumns[index].first)) copy(nullableStringColumns[index].second, truncateNullableStrings[index]);

    SlotLock lock(target);
    if (slotVersion.load(std::memory_order_relaxed) > version) return;
    slotVersion.store(version, std::memory_order_release);
    uint8_t* slotTuple = target + slotHeaderSize;
    releaseSlotStrings(slotTuple);
    std::memcpy(slotTuple, bytes, tupleSize);
    // No slot value keeps the caller's pointer: every long value is cleared,
    // then the copies go in (a long value without bytes stays empty)
    for (uint32_t offset : stringColumns)
        if (!loadString(slotTuple + offset).isInline()) storeString(slotTuple + offset, RuntimeString{0, 0});
    for (auto [nullBit, offset] : nullableStringColumns)
        if (!layout->isNull(slotTuple, nullBit) && !loadString(slotTuple + offset).isInline()) storeString(slotTuple + offset, RuntimeString{0, 0});
    for (auto& [offset, value] : copiedValues) storeString(slotTuple + offset, value);
    copies.release();
}
//---------------------------------------------------------------------------
void RelationStatistics::computeSample(TableSample& sample)
// Copies the slots column-wise under their locks, then the estimates and the dictionary
{
    const RelationLayout& layout = *this->layout;
    uint32_t rows = getFilledSlots();
    uint64_t rounded = TableSample::roundedRows(rows);
    sample.resetBuffer(rows, tupleSize);

    uint32_t columnCount = static_cast<uint32_t>(layout.columns.size());
    std::vector<ColumnMoments> moments(columnCount);
    for (uint32_t column = 0; column < columnCount; ++column) {
        TypeWord type = layout.columns[column].type;
        ColumnMoments& m = moments[column];
        m.active = isPromotableToDouble(type);
        m.isDouble = typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Double);
        uint8_t id = typeword::id(type);
        if (!typeword::isArray(type) && (id == static_cast<uint8_t>(SqlTypeId::Numeric) || id == static_cast<uint8_t>(SqlTypeId::BigNumeric))) m.scale = 1.0 / std::pow(10.0, typeword::modifier2(type));
    }

    for (uint32_t row = 0; row < rows; ++row) {
        uint8_t* source = slot(row);
        SlotLock lock(source);
        const uint8_t* tuple = source + slotHeaderSize;
        std::memcpy(sample.buffer.data() + TableSample::headerSize + rounded * layout.nullOffset + uint64_t(row) * layout.nullBytes, tuple + layout.nullOffset, layout.nullBytes);
        layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
            if (layout.isNullEntry(tuple, entry)) return;
            uint32_t width = RelationLayout::kindWidth(entry.kind);
            uint64_t target = TableSample::headerSize + rounded * entry.tupleOffset + uint64_t(row) * width;
            const uint8_t* value = tuple + entry.tupleOffset;
            if (RelationLayout::isStringKind(entry.kind)) {
                RuntimeString string = loadString(value);
                if (!string.isInline()) {
                    uint64_t offset = sample.buffer.size();
                    auto bytes = reinterpret_cast<const uint8_t*>(string.data());
                    sample.buffer.insert(sample.buffer.end(), bytes, bytes + string.length());
                    string.word1 = offset;
                }
                storeString(sample.buffer.data() + target, string);
                return;
            }
            std::memcpy(sample.buffer.data() + target, value, width);
            if (entry.column < columnCount && moments[entry.column].active) {
                ColumnMoments& m = moments[entry.column];
                double x = valueAsDouble(value, width, m.isDouble) * m.scale;
                ++m.count;
                m.sum += x;
                m.sumSquares += x * x;
                m.sumCubes += x * x * x;
            }
        });
    }

    double count = static_cast<double>(tupleCount.load(std::memory_order_relaxed));
    sample.cardinality = static_cast<uint64_t>(count);
    double lowest = (count != 0) ? 1 : 0;
    sample.columnStatistics.clear();
    sample.sketches.clear();
    for (uint32_t column = 0; column < columnCount; ++column) {
        Sketch sketch = getSketch(column);
        sample.sketches.push_back(sketch);
        ColumnStatistics statistics;
        statistics.distinctCount = std::max(lowest, std::min(count, estimateDistinctCount(sketch.data())));
        const ColumnMoments& m = moments[column];
        if (m.active && m.count && m.sum != 0) {
            double n = static_cast<double>(m.count);
            double mean = m.sum / n;
            double variance = std::fabs(m.sumSquares / n - mean * mean);
            statistics.mean = mean;
            statistics.standardDeviation = std::sqrt(variance);
            if (statistics.standardDeviation > 0.01) statistics.skewness = (m.sumCubes / n - 3 * mean * m.sumSquares / n + 2 * mean * mean * mean) / std::pow(statistics.standardDeviation, 3);
        }
        sample.columnStatistics.push_back(statistics);
    }

    sample.dictionary.reset(static_cast<uint16_t>(rows), columnCount);
    std::vector<uint64_t> hashes(rows);
    const uint8_t* buffer = sample.buffer.data();
    layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        if (entry.column >= columnCount) return;
        uint32_t width = RelationLayout::kindWidth(entry.kind);
        const uint8_t* area = buffer + TableSample::headerSize + rounded * entry.tupleOffset;
        for (uint32_t row = 0; row < rows; ++row) hashes[row] = hashEntryValue(area + uint64_t(row) * width, entry.kind, false, buffer);
        sample.dictionary.encodeColumn(entry.column, hashes.data());
    });
}
//---------------------------------------------------------------------------
void RelationStatistics::addStoredRows(const uint8_t* base, uint64_t arrayRows, uint64_t rows, const uint8_t* strings)
// Column by column along the arrays
{
    const RelationLayout& layout = *this->layout;
    uint32_t columnCount = static_cast<uint32_t>(sketches.size());
    const uint8_t* nullArea = base + uint64_t(layout.nullOffset) * arrayRows;
    layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        if (entry.column >= columnCount) return;
        uint32_t width = RelationLayout::kindWidth(entry.kind);
        const uint8_t* area = base + uint64_t(entry.tupleOffset) * arrayRows;
        bool nullable = RelationLayout::isNullableKind(entry.kind);
        for (uint64_t row = 0; row < rows; ++row) {
            bool isNull = nullable && RelationLayout::testNullBit(nullArea + row * layout.nullBytes, entry.nullBit);
            raiseRegister(entry.column, hashEntryValue(area + row * width, entry.kind, isNull, strings));
        }
    });
}
//---------------------------------------------------------------------------
void RelationStatistics::loadSample(const TableSample& sample)
// Starts over with the sample's cardinality, then fills the first n slots with version 0
{
    const RelationLayout& layout = *this->layout;
    tupleCount.store(sample.cardinality);
    reinitialize(layout.tupleSize, sample.cardinality, layout);

    uint32_t rows = sample.rowCount();
    uint64_t rounded = TableSample::roundedRows(rows);
    const uint8_t* buffer = sample.buffer.data();
    filled.store(rows);
    for (uint32_t row = 0; row < rows; ++row) {
        uint8_t* tuple = slot(row) + slotHeaderSize;
        std::memcpy(tuple + layout.nullOffset, buffer + TableSample::headerSize + rounded * layout.nullOffset + uint64_t(row) * layout.nullBytes, layout.nullBytes);
        layout.forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
            if (layout.isNullEntry(tuple, entry)) return;
            uint32_t width = RelationLayout::kindWidth(entry.kind);
            const uint8_t* value = buffer + TableSample::headerSize + rounded * entry.tupleOffset + uint64_t(row) * width;
            if (!RelationLayout::isStringKind(entry.kind)) {
                std::memcpy(tuple + entry.tupleOffset, value, width);
                return;
            }
            RuntimeString string = loadString(value);
            if (string.isInline()) {
                storeString(tuple + entry.tupleOffset, string);
                return;
            }
            // The slot never holds the stored offset as a pointer, even when the copy fails
            uint64_t offset = string.word1;
            string.word1 = 0;
            storeString(tuple + entry.tupleOffset, string);
            void* copy = std::malloc(string.length());
            if (!copy) throw std::bad_alloc();
            std::memcpy(copy, buffer + offset, string.length());
            string.word1 = reinterpret_cast<uintptr_t>(copy);
            storeString(tuple + entry.tupleOffset, string);
        });
    }
    if (sample.sketches.size() == sketches.size()) std::copy(sample.sketches.begin(), sample.sketches.end(), sketches.begin());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
