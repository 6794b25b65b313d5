#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include <atomic>
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AllocationRecord;
//---------------------------------------------------------------------------
/// The database root page (page id 0): after the page LSN, the page id of
/// the root of the segment directory's tree (0 while it has none). It holds
/// no page references.
class DatabaseRootPageOwner final : public PageOwner {
    public:
    /// The page id of the database root page
    static constexpr PageId pageId = 0;
    /// The offset of the directory's root page id
    static constexpr uint64_t directoryRootOffset = 8;
    /// The one instance
    static DatabaseRootPageOwner instance;

    /// The directory's root page id in a page image
    static uint64_t directoryRoot(const std::byte* page) {
        uint64_t value;
        std::memcpy(&value, page + directoryRootOffset, sizeof(value));
        return value;
    }
    /// No children
    PageReference* visitChildren(std::byte* page, bool stopAtResident, std::byte* live) override;
};
//---------------------------------------------------------------------------
/// The allocator root page (page id 64): after the page LSN, the counter of
/// the next new page id, then per size class the reference of the top page
/// of its free-list tree (below 2: no free page)
class AllocatorRootPageOwner final : public PageOwner {
    public:
    /// The page id of the allocator root page
    static constexpr PageId pageId = 64;
    /// The size classes with a free-list tree
    static constexpr unsigned sizeClassCount = 30;
    /// The offset of the page counter
    static constexpr uint64_t counterOffset = 8;
    /// The offset of the free-list root of size class 0
    static constexpr uint64_t freeListRootsOffset = 16;
    /// The one instance
    static AllocatorRootPageOwner instance;

    /// The page counter of a page image
    static uint64_t& counter(std::byte* page) { return *reinterpret_cast<uint64_t*>(page + counterOffset); }
    /// The free-list root of a size class in a page image
    static PageReference& freeListRoot(std::byte* page, unsigned sizeClass) { return *reinterpret_cast<PageReference*>(page + freeListRootsOffset + 8 * sizeClass); }
    /// The first resident free-list root, or (without stopAtResident)
    /// unswizzles every resident one
    PageReference* visitChildren(std::byte* page, bool stopAtResident, std::byte* live) override;
};
//---------------------------------------------------------------------------
/// A free page as a node of its size class's free-list tree: after the page
/// LSN, the child count, four unused bytes and the references of the
/// children, free pages of the same class. Only the first 64 KiB are used;
/// the rest of a larger page is zero. Readers descend without a latch and
/// validate afterwards, so the count and the first 64 KiB of a free page
/// are read and written with atomic word accesses.
class FreeListPageOwner final : public PageOwner {
    public:
    /// The offset of the child count
    static constexpr uint64_t countOffset = 8;
    /// The offset of the first child reference
    static constexpr uint64_t childrenOffset = 16;
    /// The most children of a node: (65536 - 16) / 8
    static constexpr uint32_t maxChildren = 8190;
    /// The one instance
    static FreeListPageOwner instance;

    /// The child count of a page image
    static uint32_t childCount(std::byte* page) { return std::atomic_ref(*reinterpret_cast<uint32_t*>(page + countOffset)).load(std::memory_order_relaxed); }
    /// Sets the child count of a page image; under the exclusive latch
    static void setChildCount(std::byte* page, uint32_t count) { std::atomic_ref(*reinterpret_cast<uint32_t*>(page + countOffset)).store(count, std::memory_order_relaxed); }
    /// Zeroes bytes from offset to length of a page image; in the first 64
    /// KiB word by word with atomic stores. Offsets are multiples of 8.
    static void clear(std::byte* page, uint64_t offset, uint64_t length);
    /// A child reference of a page image
    static PageReference& child(std::byte* page, uint32_t index) { return *reinterpret_cast<PageReference*>(page + childrenOffset + 8 * uint64_t(index)); }
    /// The first resident child, or (without stopAtResident) unswizzles
    /// every resident one
    PageReference* visitChildren(std::byte* page, bool stopAtResident, std::byte* live) override;
};
//---------------------------------------------------------------------------
/// Two exclusive guards, either may be empty: the pages an allocation or a
/// release changed, kept latched until the caller has logged its own change
class ExclusiveGuardPair {
    /// The first guard
    ExclusiveGuard first;
    /// The second guard
    ExclusiveGuard second;

    public:
    /// Constructor; both empty
    ExclusiveGuardPair() = default;
    /// Constructor; takes both guards
    ExclusiveGuardPair(ExclusiveGuard&& first, ExclusiveGuard&& second) : first(std::move(first)), second(std::move(second)) {}
    /// Move constructor
    ExclusiveGuardPair(ExclusiveGuardPair&& other) = default;
    /// Move assignment; releases the own guards first
    ExclusiveGuardPair& operator=(ExclusiveGuardPair&& other) = default;

    /// Releases each non-empty guard as modified with the flush ticket of
    /// the record that published the changes
    void releaseModified(uint64_t ticket);
    /// Releases what is left without a modification
    void release();
    /// The first guard
    ExclusiveGuard& getFirst() { return first; }
    /// The second guard
    ExclusiveGuard& getSecond() { return second; }
};
//---------------------------------------------------------------------------
/// Hands out the page ids of the page file by size class and takes freed
/// pages back. Freed pages are kept per size class in a tree whose nodes are
/// the free pages themselves, and are reused only within their class; the
/// page file never grows smaller. Every change of the allocator's pages is
/// logged as an allocation record (record kind 17) in the current
/// transaction before it becomes visible.
///
/// Pages are latched parent before child (allocator root page, then the
/// free-list pages top-down); reads descend optimistically and a failed
/// validation or upgrade restarts the operation, before anything changed.
class PageAllocator {
    /// The outcome of an attempt to take a free page
    enum class Take { Taken, Empty, Retry };

    /// The allocator root page
    PageReference root{PageReference::unswizzled(AllocatorRootPageOwner::pageId)};

    /// Fixes the child of the optimistically held parent optimistically;
    /// a child that is not resident is loaded under a shared parent latch.
    /// False when the parent changed.
    static bool fixChild(OptimisticGuard& parent, PageReference& child, OptimisticGuard& childGuard, PageOwner* owner);
    /// Latches the page that takes a freed page of the size class into its
    /// free list exclusively: a free-list node with room, or the allocator
    /// root page when the class has no tree, and sets the type of the record
    /// to apply there; latch failures retry.
    void latchFreeListTarget(unsigned sizeClass, ExclusiveGuard& changed, AllocationRecord& record);
    /// The steps of freePage from the allocator root on: puts the page of
    /// local (latched by the caller) into the free list of its class; the
    /// record is written, applied and stamped by logChange (changed page,
    /// record). Returns the guard of the changed page.
    template <typename Log>
    ExclusiveGuard insertFreePage(PageReference& local, PageId pageId, Log logChange);
    /// One attempt to take a free page of a size class out of its tree:
    /// Taken with the changed page (allocator root or free-list node) and
    /// the taken page latched exclusively, parent holding the taken page's
    /// reference and record filled (type 3 or 4, target, child index), but
    /// nothing logged; Empty when the class has no free page; Retry after a
    /// failed validation or upgrade, nothing latched
    Take tryTakeFreePage(unsigned sizeClass, PageReference& parent, ExclusiveGuard& changed, ExclusiveGuard& taken, AllocationRecord& record);
    /// Takes a leaf of the class's free-list tree as tryTakeFreePage does,
    /// under exclusive latches from the root down; never a retry
    Take takeFreePageLatched(unsigned sizeClass, PageReference& parent, ExclusiveGuard& changed, ExclusiveGuard& taken, AllocationRecord& record);
    /// The most attempts of takeFreePage
    static constexpr unsigned maxTakeAttempts = 64;
    /// tryTakeFreePage until it needs no retry, at most maxTakeAttempts
    /// times, then takeFreePageLatched: true when a page was taken
    bool takeFreePage(unsigned sizeClass, PageReference& parent, ExclusiveGuard& changed, ExclusiveGuard& taken, AllocationRecord& record);

    public:
    /// The counter of the first page id of a new database
    static constexpr uint64_t firstCounter = 2;

    /// For a new database logs the initialisation of the allocator root
    /// page (counter 2, no free pages); nothing for an existing one
    void initialize(bool existing);
    /// A new page id of a size class from the counter; logs and finishes the
    /// record, which is undone when the transaction does not commit. No frame
    /// is created.
    PageId allocatePageId(unsigned sizeClass);
    /// A page of a size class whose allocation is logged and finished at
    /// once, and undone when the transaction does not commit: for a page
    /// whose id is needed before its first change is logged (a tree's root,
    /// registered first, or a node moving to a larger page before the old
    /// one is freed). A free page of the class (record type 10; its LSN
    /// stays, and it is zero after it) or else a new page id (type 2) with a
    /// zero-filled frame; exclusively latched in guard and installed in
    /// parent with owner. No allocator page stays latched.
    PageId allocatePublishedPage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass);
    /// A page of a size class in guard, installed in parent with owner: a
    /// reused free page (first 64 KiB zeroed after the LSN) or a new one.
    /// Returns the changed allocator pages, latched; the records stay pending.
    ExclusiveGuardPair allocatePage(ExclusiveGuard& guard, PageReference& parent, PageOwner* owner, unsigned sizeClass);
    /// Frees the page of parent, latched in guard: it is cleared, its tuple
    /// versions are retired and it is put into its class's free list;
    /// parent becomes empty. Returns the changed free-list or root page and
    /// the freed page, latched; the records stay pending.
    ExclusiveGuardPair freePage(PageReference& parent, ExclusiveGuard& guard);
    /// Latches the page of parent and frees it
    ExclusiveGuardPair freePageAt(PageReference& parent);
    /// Frees every page below the exclusively latched page of a tree that
    /// nothing else uses any more (a dropped table's or index's), whose
    /// owner names the children: children before their parent, each page
    /// in a committed system transaction of its own that also empties (and
    /// logs) the parent's reference to it. A crash in between leaves a
    /// smaller tree whose pages are all in use; references emptied before
    /// are passed over. The page itself stays; it is marked modified with
    /// each commit's ticket and stays latched.
    void freeDescendants(ExclusiveGuard& page, PageOwner* owner);
    /// Latches a node of the free list of a size class that has room for a
    /// child; false when the class has no tree or a latch failed
    bool findFreeListNode(unsigned sizeClass, ExclusiveGuard& node);
    /// The undo of an allocated page id: the page is put into the free list
    /// of its class with compensation records for the undone record (thread
    /// part and LSN); a page that was stored before (a reused free page) as
    /// stored, else as a new zero-filled frame
    void returnPageId(PageId pageId, uint32_t threadPartId, uint64_t undoneLsn, bool stored = false);

    /// The allocator root page
    PageReference& getRoot() { return root; }
    /// Forgets the resident allocator root page (a new buffer manager)
    void reset() { root.store(PageReference::unswizzled(AllocatorRootPageOwner::pageId)); }
};
//---------------------------------------------------------------------------
/// Seeds the calling thread's random generator of the allocator (done on
/// its first use): the hash of the thread's id times 0x1000000000F, xor
/// 0x1000000000000021
void seedThreadRandom();
/// A number drawn uniformly from [low, high] with the calling thread's
/// generator
uint32_t randomBelow(uint32_t low, uint32_t high);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
