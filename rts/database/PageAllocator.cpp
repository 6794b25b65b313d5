#include "rts/database/PageAllocator.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include "rts/database/AllocationRecord.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DatabaseRootPageOwner DatabaseRootPageOwner::instance;
AllocatorRootPageOwner AllocatorRootPageOwner::instance;
FreeListPageOwner FreeListPageOwner::instance;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The calling thread's allocator random state; 0 until seeded
thread_local uint64_t randomState = 0;
//---------------------------------------------------------------------------
/// The thread's xorshift64* generator as a standard engine with outputs 1
/// to 2^64 - 1
struct ThreadRandomEngine {
    using result_type = uint64_t;
    static constexpr result_type min() { return 1; }
    static constexpr result_type max() { return ~uint64_t(0); }
    result_type operator()() { return nextXorShiftRandom(randomState); }
};
//---------------------------------------------------------------------------
/// Visits count references from the first one: the first resident one with
/// stopAtResident, otherwise every resident one is unswizzled
PageReference* visitReferences(PageReference* references, uint64_t count, std::byte* page, bool stopAtResident, std::byte* live)
// In slot order
{
    for (uint64_t index = 0; index < count; ++index)
        if (PageOwner::visitChild(references[index], page, stopAtResident, live)) return &references[index];
    return nullptr;
}
//---------------------------------------------------------------------------
/// Writes an allocation record in the current transaction, applies it to the
/// latched page and stamps the page; the record stays pending
void logAllocation(ExclusiveGuard& page, AllocationRecord& record)
// Write, apply, stamp
{
    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PageAllocation, AllocationRecord::payloadSize(record.type));
    record.write(page, writer);
    record.apply(page.getPage());
    logPageChange(page, writer);
}
//---------------------------------------------------------------------------
/// As logAllocation, finishing the record and releasing the page
void logAllocationAndRelease(ExclusiveGuard& page, AllocationRecord& record)
// Write, apply, stamp, publish, release
{
    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PageAllocation, AllocationRecord::payloadSize(record.type));
    record.write(page, writer);
    record.apply(page.getPage());
    releaseLogged(page, writer);
}
//---------------------------------------------------------------------------
/// Turns the exclusively latched free page into the out guard of a page
/// allocation: its first 64 KiB are cleared after the LSN (logged) and it
/// takes the owner
void reuseFreePage(ExclusiveGuard& freePage, ExclusiveGuard& guard, PageOwner* owner)
// The record stays pending like the others of the allocation
{
    AllocationRecord record;
    record.type = AllocationRecord::Type::ClearReusedPage;
    logAllocation(freePage, record);
    guard = std::move(freePage);
    guard.setOwner(owner);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PageReference* DatabaseRootPageOwner::visitChildren(std::byte* /*page*/, bool /*stopAtResident*/, std::byte* /*live*/)
// No references
{
    return nullptr;
}
//---------------------------------------------------------------------------
PageReference* AllocatorRootPageOwner::visitChildren(std::byte* page, bool stopAtResident, std::byte* live)
// The free-list roots
{
    return visitReferences(&freeListRoot(page, 0), sizeClassCount, page, stopAtResident, live);
}
//---------------------------------------------------------------------------
void FreeListPageOwner::clear(std::byte* page, uint64_t offset, uint64_t length)
// Optimistic readers of the node may still look at its first 64 KiB
{
    uint64_t atomicEnd = std::min(length, pageid::unitLength);
    for (; offset < atomicEnd; offset += 8) std::atomic_ref(*reinterpret_cast<uint64_t*>(page + offset)).store(0, std::memory_order_relaxed);
    if (offset < length) std::memset(page + offset, 0, length - offset);
}
//---------------------------------------------------------------------------
PageReference* FreeListPageOwner::visitChildren(std::byte* page, bool stopAtResident, std::byte* live)
// The children; a damaged count never reaches beyond the first 64 KiB
{
    return visitReferences(&child(page, 0), std::min(childCount(page), maxChildren), page, stopAtResident, live);
}
//---------------------------------------------------------------------------
void ExclusiveGuardPair::releaseModified(uint64_t ticket)
// Each non-empty guard
{
    if (!first.isEmpty()) first.releaseModified(ticket);
    if (!second.isEmpty()) second.releaseModified(ticket);
}
//---------------------------------------------------------------------------
void ExclusiveGuardPair::release()
// Unchanged
{
    first.release();
    second.release();
}
//---------------------------------------------------------------------------
void seedThreadRandom()
// From the hash of the thread's id; a zero state would stay zero
{
    randomState = (std::hash<std::thread::id>()(std::this_thread::get_id()) * 0x1000000000Full) ^ 0x1000000000000021ull;
    if (!randomState) randomState = 0x1000000000000021ull;
}
//---------------------------------------------------------------------------
uint32_t randomBelow(uint32_t low, uint32_t high)
// The standard uniform distribution over the thread's engine
{
    if (!randomState) seedThreadRandom();
    ThreadRandomEngine engine;
    return std::uniform_int_distribution<uint32_t>(low, high)(engine);
}
//---------------------------------------------------------------------------
bool PageAllocator::fixChild(OptimisticGuard& parent, PageReference& child, OptimisticGuard& childGuard, PageOwner* owner)
// A resident child without a latch; otherwise the child is loaded while the
// parent is latched shared, so that the parent cannot be evicted meanwhile
{
    if (parent.tryFixChild(child, childGuard)) return true;
    if (PageReference::holdsFrame(child.load())) return false;
    SharedGuard shared;
    if (!parent.tryUpgradeToShared(shared)) return false;
    bool present = child.load() >= 2;
    if (present) fixOptimistic(child, childGuard, owner);
    shared.downgradeToOptimistic(parent);
    return present;
}
//---------------------------------------------------------------------------
void PageAllocator::initialize(bool existing)
// Counter 2, no free pages
{
    if (existing) return;
    ExclusiveGuard guard;
    fixExclusive(root, guard, &AllocatorRootPageOwner::instance);
    AllocationRecord record;
    record.type = AllocationRecord::Type::InitAllocatorRoot;
    logAllocationAndRelease(guard, record);
}
//---------------------------------------------------------------------------
PageId PageAllocator::allocatePageId(unsigned sizeClass)
// The counter, under the exclusive root latch
{
    ExclusiveGuard guard;
    fixExclusive(root, guard, &AllocatorRootPageOwner::instance);
    AllocationRecord record;
    record.type = AllocationRecord::Type::AllocatePageId;
    record.target = pageid::make(AllocatorRootPageOwner::counter(guard.getPage()), sizeClass);
    logAllocationAndRelease(guard, record);
    return record.target;
}
//---------------------------------------------------------------------------
PageAllocator::Take PageAllocator::tryTakeFreePage(unsigned sizeClass, PageReference& parent, ExclusiveGuard& changed, ExclusiveGuard& taken, AllocationRecord& record)
// A leaf of the class's free-list tree: the top page when it has no
// children, else through random children. A failed validation or upgrade
// gives up before anything changed, releasing what it latched.
{
    OptimisticGuard rootGuard;
    fixOptimistic(root, rootGuard, &AllocatorRootPageOwner::instance);
    PageReference& slot = AllocatorRootPageOwner::freeListRoot(rootGuard.getPage(), sizeClass);
    uint64_t top = slot.load();
    if (!rootGuard.isValid()) {
        rootGuard.waitWhileExclusive();
        return Take::Retry;
    }
    if (top < 2) return Take::Empty;

    OptimisticGuard topGuard;
    if (!fixChild(rootGuard, slot, topGuard, &FreeListPageOwner::instance)) return Take::Retry;
    uint32_t count = FreeListPageOwner::childCount(topGuard.getPage());
    if (!topGuard.isValid()) return Take::Retry;
    // Takes the leaf of childSlot, its parent latched as changed
    auto takeLeaf = [&](OptimisticGuard& parentGuard, OptimisticGuard& leafGuard, PageReference& childSlot, AllocationRecord::Type type) {
        if (!parentGuard.tryUpgradeToExclusive(changed) || !leafGuard.tryUpgradeToExclusive(taken)) {
            changed.release();
            return Take::Retry;
        }
        record.type = type;
        record.target = taken.getFrame()->pageId.load();
        parent.moveFrom(childSlot);
        return Take::Taken;
    };

    // The top page alone leaves the tree
    if (!count) return takeLeaf(rootGuard, topGuard, slot, AllocationRecord::Type::DetachFreeListRoot);
    OptimisticGuard parentGuard = std::move(topGuard);
    while (true) {
        uint32_t index = randomBelow(0, count - 1);
        PageReference& childSlot = FreeListPageOwner::child(parentGuard.getPage(), index);
        OptimisticGuard childGuard;
        if (!fixChild(parentGuard, childSlot, childGuard, &FreeListPageOwner::instance)) return Take::Retry;
        uint32_t childCount = FreeListPageOwner::childCount(childGuard.getPage());
        if (!childGuard.isValid()) return Take::Retry;
        if (!childCount) {
            record.childIndex = index;
            return takeLeaf(parentGuard, childGuard, childSlot, AllocationRecord::Type::RemoveFreeListChild);
        }
        parentGuard = std::move(childGuard);
        count = childCount;
    }
}
//---------------------------------------------------------------------------
PageAllocator::Take PageAllocator::takeFreePageLatched(unsigned sizeClass, PageReference& parent, ExclusiveGuard& changed, ExclusiveGuard& taken, AllocationRecord& record)
// Exclusive latches from the allocator root down to a leaf, each child
// latched before its parent is let go: it waits for the latches that made
// the optimistic attempts give up, and loads what they could not
{
    ExclusiveGuard node;
    fixExclusive(root, node, &AllocatorRootPageOwner::instance);
    PageReference* slot = &AllocatorRootPageOwner::freeListRoot(node.getPage(), sizeClass);
    if (slot->load() < 2) return Take::Empty;
    ExclusiveGuard leaf;
    fixExclusive(*slot, leaf, &FreeListPageOwner::instance);
    AllocationRecord::Type type = AllocationRecord::Type::DetachFreeListRoot;
    while (uint32_t count = FreeListPageOwner::childCount(leaf.getPage())) {
        uint32_t index = randomBelow(0, std::min(count, FreeListPageOwner::maxChildren) - 1);
        PageReference& childSlot = FreeListPageOwner::child(leaf.getPage(), index);
        ExclusiveGuard child;
        fixExclusive(childSlot, child, &FreeListPageOwner::instance);
        node = std::move(leaf);
        leaf = std::move(child);
        slot = &childSlot;
        record.childIndex = index;
        type = AllocationRecord::Type::RemoveFreeListChild;
    }
    record.type = type;
    record.target = leaf.getFrame()->pageId.load();
    parent.moveFrom(*slot);
    changed = std::move(node);
    taken = std::move(leaf);
    return Take::Taken;
}
//---------------------------------------------------------------------------
bool PageAllocator::takeFreePage(unsigned sizeClass, PageReference& parent, ExclusiveGuard& changed, ExclusiveGuard& taken, AllocationRecord& record)
// Optimistic attempts until one does not need a retry, a bounded number of
// times: in a pool too small for its writers the free-list pages that one
// attempt loads are evicted by the others before it validates them, and the
// attempts of all of them would fail forever; a writer of a page (the
// checkpointer, another allocation) fails them too. Then the free page is
// taken under exclusive latches: a page from the counter while free pages
// wait in the class would never be given back.
{
    for (unsigned attempt = 0; attempt < maxTakeAttempts; ++attempt) {
        Take take = tryTakeFreePage(sizeClass, parent, changed, taken, record);
        if (take != Take::Retry) return take == Take::Taken;
    }
    return takeFreePageLatched(sizeClass, parent, changed, taken, record) == Take::Taken;
}
//---------------------------------------------------------------------------
ExclusiveGuardPair PageAllocator::allocatePage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass)
// A free page of the class, or a new page from the counter
{
    AllocationRecord record;
    ExclusiveGuard changed, taken;
    if (takeFreePage(sizeClass, parent, changed, taken, record)) {
        logAllocation(changed, record);
        reuseFreePage(taken, guard, owner);
        return ExclusiveGuardPair(std::move(changed), ExclusiveGuard());
    }
    ExclusiveGuard rootLatch;
    fixExclusive(root, rootLatch, &AllocatorRootPageOwner::instance);
    record.type = AllocationRecord::Type::AllocateFromCounter;
    record.target = pageid::make(AllocatorRootPageOwner::counter(rootLatch.getPage()), sizeClass);
    // A failure leaves the counter unchanged; the root latch goes with rootLatch
    allocatePageInto(parent, guard, owner, record.target);
    logAllocation(rootLatch, record);
    return ExclusiveGuardPair(std::move(rootLatch), ExclusiveGuard());
}
//---------------------------------------------------------------------------
PageId PageAllocator::allocatePublishedPage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass)
// A free page keeps its frame and so its LSN, which the page file may hold
// too: the records that format it must lie above it. A free page without
// children is zero after its LSN.
{
    AllocationRecord record;
    ExclusiveGuard changed, taken;
    if (!takeFreePage(sizeClass, parent, changed, taken, record)) {
        PageId pageId = allocatePageId(sizeClass);
        allocatePageInto(parent, guard, owner, pageId);
        return pageId;
    }
    record.type = AllocationRecord::Type::ReuseFreePage;
    logAllocationAndRelease(changed, record);
    guard = std::move(taken);
    guard.setOwner(owner);
    return record.target;
}
//---------------------------------------------------------------------------
void PageAllocator::latchFreeListTarget(unsigned sizeClass, ExclusiveGuard& changed, AllocationRecord& record)
// Under a node with room, or as the root of an empty class
{
    while (true) {
        OptimisticGuard rootGuard;
        fixOptimistic(root, rootGuard, &AllocatorRootPageOwner::instance);
        uint64_t top = AllocatorRootPageOwner::freeListRoot(rootGuard.getPage(), sizeClass).load();
        if (!rootGuard.isValid()) continue;
        if (top >= 2) {
            if (findFreeListNode(sizeClass, changed)) {
                record.type = AllocationRecord::Type::AddFreeListChild;
                return;
            }
        } else if (rootGuard.tryUpgradeToExclusive(changed)) {
            record.type = AllocationRecord::Type::SetFreeListRoot;
            return;
        }
    }
}
//---------------------------------------------------------------------------
template <typename Log>
ExclusiveGuard PageAllocator::insertFreePage(PageReference& local, PageId pageId, Log logChange)
// The target latched, then the record applied to it
{
    ExclusiveGuard changed;
    AllocationRecord record;
    latchFreeListTarget(pageid::sizeClass(pageId), changed, record);
    record.target = pageId;
    record.reference = &local;
    logChange(changed, record);
    return changed;
}
//---------------------------------------------------------------------------
ExclusiveGuardPair PageAllocator::freePage(PageReference& parent, ExclusiveGuard& guard)
// The page of the free list that takes the page is latched first, as
// loading it can fail for want of a frame; the page is then unchanged, but
// its caller has taken it out of its tree, so the pool keeps the reference
// that holds its frame and the page stays out of use. Then the page is
// cleared and hung into the tree of its class.
{
    PageId pageId = parent.pageId();
    ExclusiveGuard changed;
    AllocationRecord insert;
    try {
        latchFreeListTarget(pageid::sizeClass(pageId), changed, insert);
    } catch (...) {
        BufferManagerV::current().detachReference(parent);
        throw;
    }
    PageReference local;
    local.moveFrom(parent);
    // Chains kept by tuple id or key would be taken for those of the page's next owner
    if (PageVersions* versions = guard.getVersions()) versions->retireAll();
    guard.setOwner(&FreeListPageOwner::instance);
    AllocationRecord clear;
    clear.type = AllocationRecord::Type::ClearFreedPage;
    logAllocation(guard, clear);
    // A free page is zero until it is used again: its memory need not stay
    BufferManagerV::current().releaseClearedPageMemory(*guard.getFrame());
    insert.target = pageId;
    insert.reference = &local;
    logAllocation(changed, insert);
    return ExclusiveGuardPair(std::move(changed), std::move(guard));
}
//---------------------------------------------------------------------------
ExclusiveGuardPair PageAllocator::freePageAt(PageReference& parent)
// Latch the page through a local reference, then free it
{
    PageReference local;
    local.moveFrom(parent);
    ExclusiveGuard guard;
    fixExclusive(local, guard, &FreeListPageOwner::instance);
    return freePage(local, guard);
}
//---------------------------------------------------------------------------
void PageAllocator::freeDescendants(ExclusiveGuard& page, PageOwner* owner)
// Depth first, so that at most one page per level is latched
{
    std::byte* image = page.getPage();
    for (uint32_t index = 0; PageReference* slot = owner->childAt(image, index); ++index) {
        if (!slot->load()) continue;
        ExclusiveGuard child;
        fixExclusive(*slot, child, owner);
        freeDescendants(child, owner);
        SystemTransaction system;
        AllocationRecord record;
        record.type = AllocationRecord::Type::ClearReference;
        record.referenceOffset = static_cast<uint32_t>(reinterpret_cast<std::byte*>(slot) - image);
        auto freed = freePage(*slot, child);
        logAllocation(page, record);
        uint64_t ticket = system.commit();
        freed.releaseModified(ticket);
        page.markModified(ticket);
    }
}
//---------------------------------------------------------------------------
bool PageAllocator::findFreeListNode(unsigned sizeClass, ExclusiveGuard& node)
// Top-down: the first page with room, through random children of full pages
{
    OptimisticGuard rootGuard;
    fixOptimistic(root, rootGuard, &AllocatorRootPageOwner::instance);
    PageReference& slot = AllocatorRootPageOwner::freeListRoot(rootGuard.getPage(), sizeClass);
    uint64_t top = slot.load();
    if (!rootGuard.isValid() || top < 2) return false;
    OptimisticGuard current;
    if (!fixChild(rootGuard, slot, current, &FreeListPageOwner::instance)) return false;
    while (true) {
        uint32_t count = FreeListPageOwner::childCount(current.getPage());
        if (!current.isValid()) return false;
        if (count != FreeListPageOwner::maxChildren) return current.tryUpgradeToExclusive(node);
        OptimisticGuard childGuard;
        if (!fixChild(current, FreeListPageOwner::child(current.getPage(), randomBelow(0, FreeListPageOwner::maxChildren - 1)), childGuard, &FreeListPageOwner::instance)) return false;
        current = std::move(childGuard);
    }
}
//---------------------------------------------------------------------------
void PageAllocator::returnPageId(PageId pageId, uint32_t threadPartId, uint64_t undoneLsn, bool stored)
// The page goes into the free list: a page from the counter as a zero-filled
// frame, a page that was free before with its stored image and LSN. Its
// clearing is logged too, so that the page reads as an empty free-list node
// after a crash even when a stale image of it lies in the page file. Both
// records compensate the undone one.
{
    Transaction* transaction = currentTransaction();
    // Writes, applies and stamps a compensation record; returns the flush
    // ticket when asked to finish it, otherwise it stays pending
    auto logCompensation = [&](ExclusiveGuard& page, AllocationRecord& record, bool finish) -> uint64_t {
        auto writer = transaction->beginLogRecordWide(LogRecordKind::PageAllocation, threadPartId, undoneLsn, AllocationRecord::payloadSize(record.type));
        record.write(page, writer);
        record.apply(page.getPage());
        logPageChange(page, writer);
        return finish ? writer.finish() : 0;
    };
    PageReference local;
    ExclusiveGuard page;
    if (stored) {
        local.store(PageReference::unswizzled(pageId));
        fixExclusive(local, page, &FreeListPageOwner::instance);
    } else {
        allocatePageInto(local, page, &FreeListPageOwner::instance, pageId);
    }
    AllocationRecord clear;
    clear.type = AllocationRecord::Type::ClearFreedPage;
    logCompensation(page, clear, false);
    uint64_t ticket = 0;
    ExclusiveGuard changed = insertFreePage(local, pageId, [&](ExclusiveGuard& node, AllocationRecord& record) { ticket = logCompensation(node, record, true); });
    changed.releaseModified(ticket);
    page.releaseModified(ticket);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
