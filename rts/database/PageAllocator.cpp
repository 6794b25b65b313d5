#include "rts/database/PageAllocator.hpp"
#include "infra/util/XorShiftRandom.hpp"
#include "rts/database/AllocationRecord.hpp"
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
PageReference* visitReferences(PageReference* references, uint64_t count, bool stopAtResident)
// In slot order
{
    for (uint64_t index = 0; index < count; ++index) {
        PageReference& reference = references[index];
        if (!PageReference::holdsFrame(reference.load())) continue;
        if (stopAtResident) return &reference;
        reference.unswizzle();
    }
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
    page.releaseLogged(writer);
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
PageReference* DatabaseRootPageOwner::visitChildren(std::byte* /*page*/, bool /*stopAtResident*/)
// No references
{
    return nullptr;
}
//---------------------------------------------------------------------------
PageReference* AllocatorRootPageOwner::visitChildren(std::byte* page, bool stopAtResident)
// The free-list roots
{
    return visitReferences(&freeListRoot(page, 0), sizeClassCount, stopAtResident);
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
PageReference* FreeListPageOwner::visitChildren(std::byte* page, bool stopAtResident)
// The children; a damaged count never reaches beyond the first 64 KiB
{
    return visitReferences(&child(page, 0), std::min(childCount(page), maxChildren), stopAtResident);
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
ExclusiveGuardPair PageAllocator::allocatePage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass)
// A leaf of the class's free-list tree, or a new page from the counter.
// Every failed validation or upgrade restarts before anything changed.
{
    while (true) {
        OptimisticGuard rootGuard;
        fixOptimistic(root, rootGuard, &AllocatorRootPageOwner::instance);
        PageReference& slot = AllocatorRootPageOwner::freeListRoot(rootGuard.getPage(), sizeClass);
        uint64_t top = slot.load();
        if (!rootGuard.isValid()) {
            rootGuard.waitWhileExclusive();
            continue;
        }

        if (top < 2) {
            // No free page: a new one from the counter
            ExclusiveGuard rootLatch;
            if (!rootGuard.tryUpgradeToExclusive(rootLatch)) {
                rootGuard.waitWhileExclusive();
                continue;
            }
            AllocationRecord record;
            record.type = AllocationRecord::Type::AllocateFromCounter;
            record.target = pageid::make(AllocatorRootPageOwner::counter(rootLatch.getPage()), sizeClass);
            // A failure leaves the counter unchanged; the root latch goes with rootLatch
            allocatePageInto(parent, guard, owner, record.target);
            logAllocation(rootLatch, record);
            return ExclusiveGuardPair(std::move(rootLatch), ExclusiveGuard());
        }

        OptimisticGuard topGuard;
        if (!fixChild(rootGuard, slot, topGuard, &FreeListPageOwner::instance)) continue;
        uint32_t count = FreeListPageOwner::childCount(topGuard.getPage());
        if (!topGuard.isValid()) continue;

        if (!count) {
            // The top page alone: it leaves the tree
            ExclusiveGuard rootLatch, topLatch;
            if (!rootGuard.tryUpgradeToExclusive(rootLatch) || !topGuard.tryUpgradeToExclusive(topLatch)) continue;
            AllocationRecord record;
            record.type = AllocationRecord::Type::DetachFreeListRoot;
            record.target = topLatch.getFrame()->pageId.load();
            parent.moveFrom(slot);
            logAllocation(rootLatch, record);
            reuseFreePage(topLatch, guard, owner);
            return ExclusiveGuardPair(std::move(rootLatch), ExclusiveGuard());
        }

        // Descend through random children to a leaf
        OptimisticGuard parentGuard = std::move(topGuard);
        while (true) {
            uint32_t index = randomBelow(0, count - 1);
            PageReference& childSlot = FreeListPageOwner::child(parentGuard.getPage(), index);
            OptimisticGuard childGuard;
            if (!fixChild(parentGuard, childSlot, childGuard, &FreeListPageOwner::instance)) break;
            uint32_t childCount = FreeListPageOwner::childCount(childGuard.getPage());
            if (!childGuard.isValid()) break;
            if (childCount) {
                parentGuard = std::move(childGuard);
                count = childCount;
                continue;
            }
            ExclusiveGuard parentLatch, childLatch;
            if (!parentGuard.tryUpgradeToExclusive(parentLatch) || !childGuard.tryUpgradeToExclusive(childLatch)) break;
            AllocationRecord record;
            record.type = AllocationRecord::Type::RemoveFreeListChild;
            record.target = childLatch.getFrame()->pageId.load();
            record.childIndex = index;
            parent.moveFrom(childSlot);
            logAllocation(parentLatch, record);
            reuseFreePage(childLatch, guard, owner);
            return ExclusiveGuardPair(std::move(parentLatch), ExclusiveGuard());
        }
    }
}
//---------------------------------------------------------------------------
template <typename Log>
ExclusiveGuard PageAllocator::insertFreePage(PageReference& local, PageId pageId, Log logChange)
// Under a node with room, or as the root of an empty class; latch failures retry
{
    unsigned sizeClass = pageid::sizeClass(pageId);
    while (true) {
        OptimisticGuard rootGuard;
        fixOptimistic(root, rootGuard, &AllocatorRootPageOwner::instance);
        uint64_t top = AllocatorRootPageOwner::freeListRoot(rootGuard.getPage(), sizeClass).load();
        if (!rootGuard.isValid()) continue;
        AllocationRecord record;
        record.target = pageId;
        record.reference = &local;
        ExclusiveGuard changed;
        if (top >= 2) {
            if (!findFreeListNode(sizeClass, changed)) continue;
            record.type = AllocationRecord::Type::AddFreeListChild;
        } else {
            if (!rootGuard.tryUpgradeToExclusive(changed)) continue;
            record.type = AllocationRecord::Type::SetFreeListRoot;
        }
        logChange(changed, record);
        return changed;
    }
}
//---------------------------------------------------------------------------
ExclusiveGuardPair PageAllocator::freePage(PageReference& parent, ExclusiveGuard& guard)
// Clear the page, then hang it into the tree of its class
{
    PageId pageId = parent.pageId();
    PageReference local;
    local.moveFrom(parent);
    guard.setOwner(&FreeListPageOwner::instance);
    AllocationRecord clear;
    clear.type = AllocationRecord::Type::ClearFreedPage;
    logAllocation(guard, clear);
    ExclusiveGuard changed = insertFreePage(local, pageId, logAllocation);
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
void PageAllocator::returnPageId(PageId pageId, uint32_t threadPartId, uint64_t undoneLsn)
// A zero-filled frame goes into the free list. Its clearing is logged too,
// so that the page reads as an empty free-list node after a crash even
// when a stale image of it lies in the page file. Both records compensate
// the undone one.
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
    allocatePageInto(local, page, &FreeListPageOwner::instance, pageId);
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
