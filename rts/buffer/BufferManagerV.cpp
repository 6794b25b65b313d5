#include "rts/buffer/BufferManagerV.hpp"
#include "infra/osdep/SystemMemory.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/buffer/DurabilityWaiter.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <tsl/hopscotch_map.h>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the buffer manager's messages
constexpr const char* bufferManagerVSource = "rts/buffer/BufferManagerV";
/// Physical memory at most this large gets the fixed default pool size
constexpr uint64_t smallMachineMemory = 33554431;
/// The default pool size of a small machine
constexpr uint64_t smallMachineBufferSize = 16777216;
/// The smallest pool size that parses
constexpr uint64_t minimumBufferSize = 1024;
/// The frame count of class 0 of every pool below 16 units
constexpr uint64_t minimumFrameCount = 16;
/// The lookup behind BufferManagerV::current(); set by the database layer
std::atomic<BufferManagerV::CurrentLookup> currentLookup{nullptr};
//---------------------------------------------------------------------------
/// The eviction hint of a thread: a frame and the generation of its pool
struct EvictionHint {
    /// The frame, or null
    BufferFrame* frame = nullptr;
    /// The generation of the pool the frame belongs to
    uint32_t generation = 0;
};
/// The calling thread's eviction hint
thread_local EvictionHint evictionHint;
/// The pages the calling thread found no frame for
thread_local uint64_t frameShortages = 0;
/// Incremented by every pool constructor, so a hint into an earlier pool is never used
std::atomic<uint32_t> poolGeneration{0};
//---------------------------------------------------------------------------
/// Maps memory for the pool; raises when the mapping fails
std::byte* mapPoolMemory(uint64_t length)
// Anonymous and private; nothing is reserved, the free budget bounds the use
{
    void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) throw RuntimeException(sqlstate::ExternalSystemError, sourceMessage(bufferManagerVSource, "unable to allocate buffer pool"));
    return static_cast<std::byte*>(memory);
}
//---------------------------------------------------------------------------
/// The error of a failed write-back
[[noreturn]] void failWrite()
// Raises 58030
{
    throw RuntimeException(sqlstate::SystemError, sourceMessage(bufferManagerVSource, "unable to write page"));
}
//---------------------------------------------------------------------------
/// The write request of a whole page
FileWrite pageWrite(const BufferFrame& frame)
// The page memory at the page's file offset
{
    PageId pageId = frame.pageId.load();
    return {frame.page, pageid::fileOffset(pageId), pageid::pageLength(pageId)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t defaultBufferSize()
// Half the physical memory as sysconf reports it
{
    uint64_t memory = physicalMemorySize();
    return memory <= smallMachineMemory ? smallMachineBufferSize : memory / 2;
}
//---------------------------------------------------------------------------
bool parseBufferSize(uint64_t& target, std::string_view text)
// A trailing unit letter is removed; the rest must be decimal digits. A
// value whose byte count does not fit in 64 bits is rejected.
{
    if (text.empty() || text == "auto") {
        target = defaultBufferSize();
        return true;
    }
    uint64_t unit;
    switch (text.back()) {
        case 'B':
        case 'b': unit = 1; break;
        case 'K':
        case 'k': unit = uint64_t(1) << 10; break;
        case 'M':
        case 'm': unit = uint64_t(1) << 20; break;
        case 'G':
        case 'g': unit = uint64_t(1) << 30; break;
        default: unit = 0; break;
    }
    // Without a unit letter the number counts MiB
    if (unit)
        text.remove_suffix(1);
    else
        unit = uint64_t(1) << 20;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)) return false;
    }
    uint64_t bytes;
    if (__builtin_mul_overflow(value, unit, &bytes)) return false;
    target = std::max(bytes, minimumBufferSize);
    return true;
}
//---------------------------------------------------------------------------
TypedSetting<uint64_t> bufferSizeSetting("buffersize", "Default size of the buffer", defaultBufferSize(), std::make_unique<CallbackSettingType<uint64_t>>(parseBufferSize));
TypedSetting<bool> evictionHintsSetting("evictionhints", "Use eviction hints?", true);
TypedSetting<uint32_t> bufferShardsSetting("buffershards", "the number of buffer pool shards for continuous checkpointing", 16);
//---------------------------------------------------------------------------
uint64_t bufferShardCount()
// A count of 0 would leave no shard to write
{
    return std::max<uint64_t>(bufferShardsSetting.get(), 1);
}
//---------------------------------------------------------------------------
/// The side tables, keyed by page id
struct BufferManagerV::SideTables {
    /// The references through which recovery fixed pages by page id
    tsl::hopscotch_map<PageId, std::unique_ptr<PageReference>, PageIdHash> recoveryReferences;
    /// The tuple versions of evicted pages
    tsl::hopscotch_map<PageId, std::unique_ptr<FrameVersions>, PageIdHash> evictedVersions;
    /// The references that hold the roots of trees whose owners went, by page id
    tsl::hopscotch_map<PageId, std::unique_ptr<PageReference>, PageIdHash> detachedReferences;
};
//---------------------------------------------------------------------------
BufferManagerV::BufferManagerV(Database* database, State state, uint64_t size)
    : database(database), pageFile(true), state(state), tables(std::make_unique<SideTables>()), generation(poolGeneration.fetch_add(1) + 1)
// Maps every class's page memory and the descriptors, then links each
// class's frames into its free list in address order
{
    frameCount = frameCountFor(size ? size : bufferSizeSetting.get());
    sizeClassCount = sizeClassCountFor(frameCount);
    try {
        for (unsigned c = 0; c < sizeClassCount; ++c) {
            pools[c].frameCount = frameCount >> c;
            pools[c].pageMemory = mapPoolMemory(pools[c].frameCount * (pageid::unitLength << c));
        }
        descriptorBytes = 2 * frameCount * sizeof(BufferFrame);
        descriptors = reinterpret_cast<BufferFrame*>(mapPoolMemory(descriptorBytes));
    } catch (...) {
        for (unsigned c = 0; c < sizeClassCount; ++c)
            if (pools[c].pageMemory) munmap(pools[c].pageMemory, pools[c].frameCount * (pageid::unitLength << c));
        throw;
    }
    freeBudget = frameCount;
    BufferFrame* next = descriptors;
    for (unsigned c = 0; c < sizeClassCount; ++c) {
        SizeClassPool& pool = pools[c];
        pool.frames = pool.freeListHead = pool.clockHand = next;
        for (uint64_t k = 0; k < pool.frameCount; ++k) {
            BufferFrame* frame = new (next + k) BufferFrame();
            frame->page = pool.pageMemory + (k << c) * pageid::unitLength;
            frame->freeNext = (k + 1 < pool.frameCount) ? next + k + 1 : nullptr;
        }
        next += pool.frameCount;
    }
}
//---------------------------------------------------------------------------
BufferManagerV::~BufferManagerV()
// Destroys the frames (and their versions), unmaps, closes the file; dirty
// pages are not written
{
    for (unsigned c = 0; c < sizeClassCount; ++c) {
        SizeClassPool& pool = pools[c];
        for (uint64_t k = 0; k < pool.frameCount; ++k) pool.frames[k].~BufferFrame();
        munmap(pool.pageMemory, pool.frameCount * (pageid::unitLength << c));
    }
    munmap(descriptors, descriptorBytes);
    pageFile.close();
}
//---------------------------------------------------------------------------
uint64_t BufferManagerV::frameCountFor(uint64_t poolSize)
// 16 below 16 units, otherwise whole units
{
    return poolSize < minimumFrameCount * bytesPerUnit ? minimumFrameCount : poolSize / bytesPerUnit;
}
//---------------------------------------------------------------------------
unsigned BufferManagerV::sizeClassCountFor(uint64_t frameCount)
// Class c exists while it has more than one frame
{
    unsigned count = 0;
    while (count < maxSizeClasses && (frameCount >> count) > 1) ++count;
    return count;
}
//---------------------------------------------------------------------------
BufferManagerV& BufferManagerV::current()
// Through the lookup of the database layer
{
    CurrentLookup lookup = currentLookup.load(std::memory_order_relaxed);
    BufferManagerV* manager = lookup ? lookup() : nullptr;
    if (!manager) throw RuntimeException(sqlstate::InternalError, sourceMessage(bufferManagerVSource, "no buffer manager for the current transaction"));
    return *manager;
}
//---------------------------------------------------------------------------
uint64_t BufferManagerV::getFrameShortages()
// Of the calling thread
{
    return frameShortages;
}
//---------------------------------------------------------------------------
void BufferManagerV::setCurrentLookup(CurrentLookup lookup)
// Every database installs the same lookup
{
    currentLookup.store(lookup);
}
//---------------------------------------------------------------------------
bool BufferManagerV::createFile(std::string path, uint64_t size)
// Through the page file
{
    return pageFile.create(path, size);
}
//---------------------------------------------------------------------------
bool BufferManagerV::openFile(std::string path)
// Through the page file
{
    return pageFile.open(path);
}
//---------------------------------------------------------------------------
void BufferManagerV::waitDurable(const BufferFrame& frame)
// Nothing without a waiter
{
    if (DurabilityWaiter* waiter = durabilityWaiter.load()) waiter->waitDurable(frame.ticket);
}
//---------------------------------------------------------------------------
BufferFrame* BufferManagerV::allocatePage(unsigned sizeClass)
// Evicts from the requested class upwards, then from the smaller classes,
// until the budget suffices; the hint is tried first in its own class
{
    if (sizeClass >= sizeClassCount) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(bufferManagerVSource, "unable to allocate page"));
    uint64_t need = uint64_t(1) << sizeClass;
    if (freeBudget < need) {
        BufferFrame* hint = nullptr;
        unsigned hintClass = maxSizeClasses;
        if (evictionHintsSetting.get() && evictionHint.frame) {
            if (evictionHint.generation != generation) {
                evictionHint = {};
            } else if (evictionHint.frame->owner.load()) {
                hint = evictionHint.frame;
                hintClass = pageid::sizeClass(hint->pageId.load());
            }
        }
        auto sweep = [&](unsigned from, unsigned to) {
            for (unsigned i = from; i < to && freeBudget < need;)
                if (!evictOne(i, sizeClass, i == hintClass ? hint : nullptr)) ++i;
        };
        sweep(sizeClass, sizeClassCount);
        sweep(0, sizeClass);
        if (freeBudget < need) {
            ++frameShortages;
            throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(bufferManagerVSource, "unable to allocate page"));
        }
    }
    // The budget plus the memory of the frames in use is the pool size, so
    // the class has a free frame
    SizeClassPool& pool = pools[sizeClass];
    freeBudget -= need;
    pool.framesInUse.fetch_add(1);
    BufferFrame* frame = pool.freeListHead;
    frame->latch.lockExclusive();
    pool.freeListHead = frame->freeNext;
    frame->freeNext = nullptr;
    return frame;
}
//---------------------------------------------------------------------------
BufferFrame* BufferManagerV::advanceClock(SizeClassPool& pool)
// The first frame with an owner from the hand to the end, then from the
// start up to the hand; the hand moves past the candidate, or by one frame
// when there is none
{
    BufferFrame* end = pool.frames + pool.frameCount;
    BufferFrame* start = pool.clockHand;
    BufferFrame* candidate = nullptr;
    for (BufferFrame* frame = start; frame < end && !candidate; ++frame)
        if (frame->owner.load()) candidate = frame;
    for (BufferFrame* frame = pool.frames; frame < start && !candidate; ++frame)
        if (frame->owner.load()) candidate = frame;
    BufferFrame* after = (candidate ? candidate : start) + 1;
    pool.clockHand = after < end ? after : pool.frames;
    return candidate;
}
//---------------------------------------------------------------------------
bool BufferManagerV::evictOne(unsigned i, unsigned c, BufferFrame* hint)
// Picks candidates by hint and clock, descends to resident children first,
// then frees the frame under its locked parent reference
{
    SizeClassPool& pool = pools[i];
    uint64_t attempts = pool.framesInUse.load();
    for (uint64_t attempt = 0; attempt < attempts; ++attempt) {
        BufferFrame* candidate = (attempt == 0 && hint && hint->owner.load()) ? hint : advanceClock(pool);
        if (!candidate) return false;
        if (!candidate->latch.tryLockExclusive()) continue;
        // Children are evicted before their parents, without using up an attempt
        bool latched = true;
        while (true) {
            PageOwner* owner = candidate->owner.load();
            PageReference* child = owner ? owner->visitChildren(candidate->page, true) : nullptr;
            if (!child) break;
            uint64_t childValue = child->load();
            candidate->latch.unlockExclusive();
            candidate = reinterpret_cast<BufferFrame*>(childValue);
            if (!PageReference::holdsFrame(childValue) || !candidate->latch.tryLockExclusive()) {
                latched = false;
                break;
            }
        }
        if (!latched) continue;
        PageReference* parent = candidate->parent.load();
        if (!parent || !candidate->owner.load()) {
            candidate->latch.unlockExclusive();
            continue;
        }
        PageReference::LockRecord record;
        parent->lock(record);
        if (candidate->parent.load() != parent || record.saved != reinterpret_cast<uint64_t>(candidate) || candidate->writing.load()) {
            candidate->latch.unlockExclusive();
            continue;
        }
        PageId pageId = candidate->pageId.load();
        try {
            evictFrame(*candidate, pageid::sizeClass(pageId) == c);
        } catch (...) {
            // The page stays resident and its reference keeps the frame
            candidate->latch.unlockExclusive();
            throw;
        }
        // Optimistic guards taken on the old page no longer validate
        candidate->latch.unlockExclusiveModified();
        record.saved = PageReference::unswizzled(pageId);
        record.unlock();
        if (state.load() != State::Normal) dropRecoveryReference(pageId);
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
void BufferManagerV::evictFrame(BufferFrame& frame, bool sameClass)
// Writes a dirty page back first, so that a failed write leaves the frame
// untouched; then frees it
{
    PageId pageId = frame.pageId.load();
    if (frame.dirty.load()) {
        waitDurable(frame);
        FileWrite write = pageWrite(frame);
        if (!pageFile.writeBatch(&write, 1)) failWrite();
        frame.dirty.store(0);
    }
    // A frame of another class gives its memory back; one of the same class
    // is reused at once
    if (!sameClass) madvise(frame.page, pageid::pageLength(pageId), MADV_DONTNEED);
    releaseFrame(frame);
}
//---------------------------------------------------------------------------
void BufferManagerV::releaseFrame(BufferFrame& frame)
// Keeps the versions aside, clears the frame and pushes it on its free list
{
    PageId pageId = frame.pageId.load();
    unsigned sizeClass = pageid::sizeClass(pageId);
    if (frame.versions) tables->evictedVersions.insert_or_assign(pageId, std::move(frame.versions));
    SizeClassPool& pool = pools[sizeClass];
    frame.pageId.store(0);
    frame.owner.store(nullptr);
    frame.parent.exchange(nullptr);
    pool.framesInUse.fetch_sub(1);
    frame.freeNext = pool.freeListHead;
    pool.freeListHead = &frame;
    freeBudget += uint64_t(1) << sizeClass;
}
//---------------------------------------------------------------------------
void BufferManagerV::returnFrame(BufferFrame& frame)
// Releases the frame under the mutex, then its latch
{
    {
        std::lock_guard lock(poolMutex);
        releaseFrame(frame);
    }
    frame.latch.unlockExclusive();
}
//---------------------------------------------------------------------------
void BufferManagerV::dropRecoveryReference(PageId pageId)
// Erases the entry; an adopting pool becomes normal with the last one
{
    tables->recoveryReferences.erase(pageId);
    if (state.load() == State::Adopting && tables->recoveryReferences.empty()) state.store(State::Normal);
}
//---------------------------------------------------------------------------
BufferFrame* BufferManagerV::adoptDetached(PageId pageId, PageReference* parent, PageOwner* owner)
// The entry goes either way: a page id in it means the page was evicted and
// is read from the file. Eviction locks a detached reference only under the
// pool mutex, so nobody else holds it here.
{
    if (tables->detachedReferences.empty()) return nullptr;
    auto entry = tables->detachedReferences.find(pageId);
    if (entry == tables->detachedReferences.end()) return nullptr;
    uint64_t value = entry->second->load();
    if (PageReference::isLocked(value)) return nullptr;
    tables->detachedReferences.erase(entry);
    if (!PageReference::holdsFrame(value)) return nullptr;
    auto* frame = reinterpret_cast<BufferFrame*>(value);
    frame->latch.lockExclusive();
    frame->parent.exchange(parent);
    frame->owner.store(owner);
    return frame;
}
//---------------------------------------------------------------------------
void BufferManagerV::detachReference(PageReference& reference)
// The pool's reference is allocated on its own, so it stays where it is
// while the table grows; moveFrom locks both references, so a concurrent
// eviction either unswizzled the old one first or finds the new one
{
    uint64_t value = reference.load();
    if (!PageReference::holdsFrame(value)) {
        reference.store(0);
        return;
    }
    PageId pageId = reinterpret_cast<BufferFrame*>(value)->pageId.load();
    PageReference* holder;
    {
        std::lock_guard lock(poolMutex);
        auto& entry = tables->detachedReferences[pageId];
        if (!entry) entry = std::make_unique<PageReference>();
        holder = entry.get();
    }
    holder->moveFrom(reference);
}
//---------------------------------------------------------------------------
void BufferManagerV::releaseClearedPageMemory(BufferFrame& frame)
// The page memory is anonymous and private: dropped pages come back as zeros
{
    static const uint64_t systemPage = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    uint64_t length = pageid::pageLength(frame.pageId.load());
    if (length > systemPage) madvise(frame.page + systemPage, length - systemPage, MADV_DONTNEED);
}
//---------------------------------------------------------------------------
BufferFrame* BufferManagerV::readPage(PageId pageId, PageReference* parent, PageOwner* owner)
// Adopts a page that recovery left resident, or takes a frame and reads the
// page into it outside the pool mutex
{
    std::unique_lock lock(poolMutex);
    if (state.load() == State::Adopting) {
        auto entry = tables->recoveryReferences.find(pageId);
        if (entry != tables->recoveryReferences.end()) {
            uint64_t value = entry->second->load();
            dropRecoveryReference(pageId);
            if (PageReference::holdsFrame(value)) {
                auto* frame = reinterpret_cast<BufferFrame*>(value);
                frame->latch.lockExclusive();
                frame->parent.exchange(parent);
                frame->owner.store(owner);
                return frame;
            }
        }
    }
    if (BufferFrame* adopted = adoptDetached(pageId, parent, owner)) return adopted;
    BufferFrame* frame = allocatePage(pageid::sizeClass(pageId));
    frame->pageId.store(pageId);
    frame->parent.exchange(parent);
    frame->owner.store(owner);
    auto versions = tables->evictedVersions.find(pageId);
    if (versions != tables->evictedVersions.end()) {
        frame->versions = std::move(versions.value());
        tables->evictedVersions.erase(versions);
    }
    lock.unlock();
    if (!pageFile.read(frame->page, pageid::fileOffset(pageId), pageid::pageLength(pageId))) {
        // A page logged but never written before a crash reads as zeros
        if (state.load() == State::Recovering) {
            std::memset(frame->page, 0, pageid::pageLength(pageId));
        } else {
            returnFrame(*frame);
            throw RuntimeException(sqlstate::SystemError, sourceMessage(bufferManagerVSource, "unable to read page"));
        }
    }
    return frame;
}
//---------------------------------------------------------------------------
BufferFrame* BufferManagerV::allocateNewPage(PageId pageId, PageReference* parent, PageOwner* owner)
// Takes a frame under the mutex and zeroes the page outside it
{
    BufferFrame* frame;
    {
        std::lock_guard lock(poolMutex);
        frame = allocatePage(pageid::sizeClass(pageId));
        frame->pageId.store(pageId);
        frame->parent.exchange(parent);
        frame->owner.store(owner);
    }
    std::memset(frame->page, 0, pageid::pageLength(pageId));
    return frame;
}
//---------------------------------------------------------------------------
void BufferManagerV::flushAll()
// Every class in order, every frame in address order; batches of 256 pages,
// each written once the log is durable up to every ticket in it
{
    std::vector<BufferFrame*> batch;
    std::vector<FileWrite> writes;
    auto writeBatch = [&] {
        for (BufferFrame* frame : batch) waitDurable(*frame);
        if (!pageFile.writeBatch(writes.data(), writes.size())) failWrite();
        for (BufferFrame* frame : batch) frame->dirty.store(0);
        batch.clear();
        writes.clear();
    };
    for (unsigned c = 0; c < sizeClassCount; ++c) {
        SizeClassPool& pool = pools[c];
        for (uint64_t k = 0; k < pool.frameCount; ++k) {
            BufferFrame& frame = pool.frames[k];
            if (!frame.dirty.load()) continue;
            if (PageOwner* owner = frame.owner.load()) owner->visitChildren(frame.page, false);
            batch.push_back(&frame);
            writes.push_back(pageWrite(frame));
            if (batch.size() == flushBatchPages) writeBatch();
        }
    }
    if (!batch.empty()) writeBatch();
}
//---------------------------------------------------------------------------
void BufferManagerV::setEvictionHint(BufferFrame* frame)
// Thread-local; tagged with this pool's generation
{
    evictionHint = {frame, generation};
}
//---------------------------------------------------------------------------
PageReference& BufferManagerV::recoveryReference(PageId pageId)
// Finds or inserts under the pool mutex; the reference is allocated on its
// own, so it stays where it is while the table grows
{
    std::lock_guard lock(poolMutex);
    auto& entry = tables->recoveryReferences[pageId];
    if (!entry) entry = std::make_unique<PageReference>(PageReference::unswizzled(pageId));
    return *entry;
}
//---------------------------------------------------------------------------
void BufferManagerV::setState(State newState)
// An adopting pool without references to hand over is normal at once
{
    std::lock_guard lock(poolMutex);
    state.store((newState == State::Adopting && tables->recoveryReferences.empty()) ? State::Normal : newState);
}
//---------------------------------------------------------------------------
uint64_t BufferManagerV::getFreeBudget()
// Under the pool mutex
{
    std::lock_guard lock(poolMutex);
    return freeBudget;
}
//---------------------------------------------------------------------------
uint64_t BufferManagerV::getEvictedVersionsCount()
// Under the pool mutex
{
    std::lock_guard lock(poolMutex);
    return tables->evictedVersions.size();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
