/*
 * Tests how a database hands out pages of different size classes and takes them back. New pages
 * come from a counter in the allocator root page, while freed pages wait in one tree of free pages
 * per class and are reused before the counter moves. Changes follow one pattern: a system
 * transaction covers the allocation or the free, its commit yields a ticket, and the latched pages
 * are then released with that ticket. The tests look at the counter, at the top and children of
 * the free trees, and at page contents and memory. Others add a latched root, a missing size class
 * and several threads.
 */
#include "rts/database/DatabaseTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pageallocatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::databasetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The allocator tests: a new database with a started transaction
using PageAllocatorTest = DatabaseTest;
//---------------------------------------------------------------------------
/// The page ids of the children of the top free page of a size class, in slot order
vector<PageId> freeListChildren(Database& database, unsigned sizeClass) {
    // The slot lies inside the root page, so the root stays latched while the slot is used. The
    // guards end in reverse order of declaration, the top page before the root.
    SharedGuard root, top;
    fixShared(database.getPageAllocator().getRoot(), root, &AllocatorRootPageOwner::instance);
    PageReference& slot = AllocatorRootPageOwner::freeListRoot(root.getPage(), sizeClass);
    // Values below 2 name no page, so the class has no free pages and there are no children to
    // list.
    if (slot.load() < 2) return {};
    fixShared(slot, top, &FreeListPageOwner::instance);
    vector<PageId> children;
    for (uint32_t index = 0; index < FreeListPageOwner::childCount(top.getPage()); ++index) children.push_back(FreeListPageOwner::child(top.getPage(), index).pageId());
    return children;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, NewDatabaseStartsAtCounterTwo) {
    struct Case {
        const char* name;
        unsigned sizeClass;
        bool logged;
        PageId expected;
        uint64_t counterAfter;
    };
    // A page id is the counter times 64 plus the size class: counter 2 gives 128 for class 0 and
    // 131 for class 3. The counter then advances by 2 to the power of the class, so class 3 moves
    // it from 2 to 10.
    const Case cases[] = {
        {"class 0 page id", 0, false, 128, 3},
        {"class 1 page id", 1, false, 129, 4},
        {"class 3 page id", 3, false, 131, 10},
        {"class 0 logged page", 0, true, 128, 3},
        {"class 1 logged page", 1, true, 129, 4},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the database, as is the reference, so that both outlive it: locals are
        // destroyed in reverse order.
        test::TemporaryDirectory files;
        PageReference reference;
        Database fresh;
        fresh.create(files.file("db"));
        Transaction inFresh(&fresh);
        TransactionContextScope freshScope(&inFresh);
        inFresh.startStatement();
        EXPECT_EQ(allocatorCounter(fresh), 2u);
        // Both ways of allocating must give the same id and move the counter alike. The logged one
        // also leaves the page in the reference.
        EXPECT_EQ(c.logged ? allocateLogged(fresh, reference, c.sizeClass) : fresh.allocatePageId(c.sizeClass), c.expected);
        EXPECT_EQ(allocatorCounter(fresh), c.counterAfter);
        inFresh.commitIfActive();
    }
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, FreedPageIsReusedOnlyWithinItsClass) {
    PageReference& first = newReference();
    // The nonzero payload makes the later check for zeros meaningful, as the page really had
    // contents before it was freed.
    PageId freed = allocateLogged(database, first, 0, 0xdead);
    PageReference& large = newReference();
    PageId freedLarge = allocateLogged(database, large, 2, 0xbeef);
    freeLogged(database, first);
    freeLogged(database, large);
    EXPECT_EQ(first.load(), 0u);
    EXPECT_EQ(freeListTop(database, 0), freed);
    EXPECT_EQ(freeListTop(database, 2), freedLarge);
    // Taken after both frees, so the ids expected below are computed from this value.
    uint64_t counter = allocatorCounter(database);

    // Another class comes from the counter
    PageReference& other = newReference();
    // Class 1 has no free page. The free page of class 2 is not split and the one of class 0 is
    // not used, so the id comes from the counter, which moves by 2.
    EXPECT_EQ(allocateLogged(database, other, 1), pageid::make(counter, 1));
    counter += 2;
    // The class's top page is detached and reused, zero after its LSN
    PageReference& reused = newReference();
    // Allocated with payload 0, so that nothing but the LSN may differ from zero when the page is
    // read below.
    EXPECT_EQ(allocateLogged(database, reused, 0, 0), freed);
    EXPECT_EQ(freeListTop(database, 0), 0u);
    EXPECT_EQ(allocatorCounter(database), counter);
    {
        SharedGuard guard;
        fixShared(reused, guard, &PayloadPageOwner::instance());
        EXPECT_GT(guard.getFrame()->pageLsn(), 0u);
        vector<std::byte> zeros(pageid::unitLength - 8);
        // The first 8 bytes hold the LSN and are left out; the rest of the 64 KiB is compared.
        EXPECT_EQ(memcmp(guard.getPage() + 8, zeros.data(), zeros.size()), 0);
    }
    // The empty class allocates from the counter again
    PageReference& fresh = newReference();
    EXPECT_EQ(allocateLogged(database, fresh, 0), pageid::make(counter, 0));
    // Still waiting: none of the allocations in the other classes touched the free page of class
    // 2.
    EXPECT_EQ(freeListTop(database, 2), freedLarge);
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, FreedPageGivesItsMemoryBackAndReadsZero) {
    // A dropped table's pages wait in the free lists, zero: they hold no
    // memory beyond the first memory page, which keeps the LSN
    const uint64_t systemPage = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        unsigned sizeClass;
    };
    const Case cases[] = {{"64 KiB page", 0}, {"256 KiB page", 2}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageReference& reference = newReference();
        allocateLogged(database, reference, c.sizeClass, 0xfeed);
        std::byte* memory;
        uint64_t length;
        {
            ExclusiveGuard guard;
            fixExclusive(reference, guard, &PayloadPageOwner::instance());
            // The address is kept beyond the guard, because the test looks at the same frame
            // memory again after the page has been freed.
            memory = guard.getPage();
            length = pageid::pageLength(guard.getFrame()->pageId.load());
            // One written byte is enough to make a whole memory page resident. The loop starts at
            // the second one, as the first stays resident anyway.
            for (uint64_t offset = systemPage; offset < length; offset += systemPage) memory[offset] = std::byte{1};
        }
        // The offsets of the page's resident memory pages after the first
        auto resident = [&] {
            vector<unsigned char> pages((length - systemPage) / systemPage);
            // mincore fills one byte per memory page, whose lowest bit tells whether the page is
            // resident. It needs an aligned start address and fails otherwise.
            EXPECT_EQ(mincore(memory + systemPage, length - systemPage, pages.data()), 0);
            vector<uint64_t> offsets;
            for (uint64_t k = 0; k < pages.size(); ++k)
                if (pages[k] & 1) offsets.push_back(systemPage * (k + 1));
            return offsets;
        };
        // Proves that the writes took effect; otherwise the empty result after the free would show
        // nothing. With 4 KiB memory pages these are 15 for the 64 KiB page and 63 for the 256 KiB
        // page.
        EXPECT_EQ(resident().size(), (length - systemPage) / systemPage);
        freeLogged(database, reference);
        // The frame keeps the free page; it reads zero after its LSN
        EXPECT_EQ(resident(), vector<uint64_t>{});
        // Comparing the contents reads the whole page and can make its memory resident again, so
        // this has to come after the residency check.
        vector<std::byte> zeros(length - 8);
        EXPECT_EQ(memcmp(memory + 8, zeros.data(), zeros.size()), 0);
    }
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, PublishedPageReusesAFreePage) {
    // A free page of the class with its LSN, zero after it; then, with the
    // class empty, a new page from the counter
    PageReference& first = newReference();
    PageId freed = allocateLogged(database, first, 0, 0xdead);
    freeLogged(database, first);
    uint64_t counter = allocatorCounter(database);
    struct Case {
        const char* name;
        PageId expected;
        bool stored;
    };
    // The order of the cases matters: the first one takes the only free page, which leaves the
    // class empty for the second.
    const Case cases[] = {{"a free page", freed, true}, {"a new page", pageid::make(counter, 0), false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemTransaction system;
        ExclusiveGuard guard;
        EXPECT_EQ(database.allocatePublishedPage(guard, newReference(), &PayloadPageOwner::instance(), 0), c.expected);
        // A reused page still carries the LSN from its earlier life, while a page from the counter
        // was never logged and starts at 0.
        EXPECT_EQ(guard.getFrame()->pageLsn() > 0, c.stored);
        vector<std::byte> zeros(pageid::unitLength - 8);
        EXPECT_EQ(memcmp(guard.getPage() + 8, zeros.data(), zeros.size()), 0);
        EXPECT_EQ(freeListTop(database, 0), 0u);
        // The commit comes first, since its result is what the page is released with.
        guard.releaseModified(system.commit());
    }
    // Two allocations but only one step of the counter, as the first was served by the free page.
    EXPECT_EQ(allocatorCounter(database), counter + 1);
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, FreePageIsTakenWhileAnotherThreadLatchesTheRoot) {
    // A shared latch on the allocator root (a page writer copying it) fails
    // every optimistic take: the free page still goes out, not a new one
    // from the counter, which would leave the free page unused for good
    struct Case {
        const char* name;
        bool published;
    };
    const Case cases[] = {{"published page", true}, {"logged page", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageReference& first = newReference();
        PageId freed = allocateLogged(database, first, 0, 0xdead);
        freeLogged(database, first);
        // Read before the other thread starts, so that any step taken during the contended
        // allocation shows up.
        uint64_t counter = allocatorCounter(database);
        atomic<bool> latched{false};
        thread holder([&] {
            SharedGuard guard;
            fixShared(database.getPageAllocator().getRoot(), guard, &AllocatorRootPageOwner::instance);
            // Set only once the latch is held. The main thread waits for it, so its allocation
            // starts while the root is latched; the sleep keeps the latch for a while and the
            // guard releases it when the thread ends.
            latched = true;
            this_thread::sleep_for(chrono::milliseconds(100));
        });
        while (!latched) this_thread::yield();
        SystemTransaction system;
        ExclusiveGuard guard;
        PageId taken;
        if (c.published) {
            taken = database.allocatePublishedPage(guard, newReference(), &PayloadPageOwner::instance(), 0);
            guard.releaseModified(system.commit());
        } else {
            // Returns the guard of the pages that the allocation changed, apart from the new page
            // itself. They stay latched until the transaction has committed.
            auto changed = database.allocateLoggedPage(guard, newReference(), &PayloadPageOwner::instance(), 0);
            taken = guard.getFrame()->pageId.load();
            uint64_t ticket = system.commit();
            // One commit covers both, so the changed allocator pages and the new page are released
            // with the same ticket.
            changed.releaseModified(ticket);
            guard.releaseModified(ticket);
        }
        // Joined before the counter is checked, so the root latch is free again and the thread
        // object can be destroyed.
        holder.join();
        EXPECT_EQ(taken, freed);
        EXPECT_EQ(allocatorCounter(database), counter);
    }
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, FreeListTreeGivesLeavesFirst) {
    PageId ids[3];
    PageReference* pages[3];
    // All three are allocated before the first is freed; otherwise a later allocation would get a
    // freed page back.
    for (unsigned index = 0; index < 3; ++index) ids[index] = allocateLogged(database, *(pages[index] = &newReference()), 0);
    for (auto* page : pages) freeLogged(database, *page);
    // The first freed page is the top, the others are its children
    EXPECT_EQ(freeListTop(database, 0), ids[0]);
    EXPECT_EQ(freeListChildren(database, 0), (vector<PageId>{ids[1], ids[2]}));
    // Which of the two leaves goes out first is left open, so the ids are compared as a set.
    set<PageId> taken;
    for (int round = 0; round < 2; ++round) taken.insert(allocateLogged(database, newReference(), 0));
    EXPECT_EQ(taken, (set<PageId>{ids[1], ids[2]}));
    EXPECT_EQ(freeListChildren(database, 0), vector<PageId>{});
    // The top page itself goes out only when it has no children left, because it holds the
    // references to them.
    EXPECT_EQ(allocateLogged(database, newReference(), 0), ids[0]);
    EXPECT_EQ(freeListTop(database, 0), 0u);
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, RemovingAChildMovesTheLastIntoItsSlot) {
    PageId ids[5];
    PageReference* pages[5];
    for (unsigned index = 0; index < 5; ++index) ids[index] = allocateLogged(database, *(pages[index] = &newReference()), 0);
    for (auto* page : pages) freeLogged(database, *page);
    PageId taken = allocateLogged(database, newReference(), 0);
    // Models the removal: the last child overwrites the taken one and the list shrinks by one. If
    // ids[2] is taken, the children 1, 2, 3, 4 become 1, 4, 3. If the last one is taken, it only
    // drops off.
    vector<PageId> expected = {ids[1], ids[2], ids[3], ids[4]};
    auto position = find(expected.begin(), expected.end(), taken);
    // Stops the test if the top page or an unknown page went out, since the write below needs a
    // valid position.
    ASSERT_NE(position, expected.end());
    *position = expected.back();
    expected.pop_back();
    EXPECT_EQ(freeListChildren(database, 0), expected);
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, FullNodeSendsFreedPagesToAChild) {
    // A top page with 8190 children, made directly; the children are pages
    // of a sparse page file, empty free-list leaves
    PageReference& topReference = newReference();
    allocateLogged(database, topReference, 0);
    PageReference& freedReference = newReference();
    PageId freed = allocateLogged(database, freedReference, 0);
    // The first page freed becomes the top of the class, which is then filled by hand.
    freeLogged(database, topReference);
    vector<PageId> children;
    for (uint32_t index = 0; index < FreeListPageOwner::maxChildren; ++index) children.push_back(database.allocatePageId(0));
    // The ids of neighbouring 64 KiB pages differ by 64, so this offset is the end of the last
    // child. The extended part of the file reads as zeros, which gives each child a child count of
    // 0.
    filesystem::resize_file(directory.file("db.pages"), pageid::fileOffset(children.back() + 64));
    {
        // These guards live in a block of their own, since the free after it has to latch the same
        // pages.
        SharedGuard root;
        fixShared(database.getPageAllocator().getRoot(), root, &AllocatorRootPageOwner::instance);
        ExclusiveGuard top;
        fixExclusive(AllocatorRootPageOwner::freeListRoot(root.getPage(), 0), top, &FreeListPageOwner::instance);
        // Stores each child by its page id and not as a frame in memory, so a child is loaded only
        // when someone fixes it. The count of resident children below relies on this.
        for (uint32_t index = 0; index < children.size(); ++index) FreeListPageOwner::child(top.getPage(), index).store(PageReference::unswizzled(children[index]));
        FreeListPageOwner::setChildCount(top.getPage(), FreeListPageOwner::maxChildren);
        // The change is made outside any transaction, so there is no commit ticket to pass.
        top.releaseModified(0);
    }
    freeLogged(database, freedReference);

    SharedGuard root, top;
    fixShared(database.getPageAllocator().getRoot(), root, &AllocatorRootPageOwner::instance);
    fixShared(AllocatorRootPageOwner::freeListRoot(root.getPage(), 0), top, &FreeListPageOwner::instance);
    EXPECT_EQ(FreeListPageOwner::childCount(top.getPage()), FreeListPageOwner::maxChildren);
    unsigned resident = 0;
    for (uint32_t index = 0; index < FreeListPageOwner::maxChildren; ++index) {
        PageReference& child = FreeListPageOwner::child(top.getPage(), index);
        // Tested before fixing, because fixing a child would load it and spoil the count.
        if (!PageReference::holdsFrame(child.load())) continue;
        ++resident;
        SharedGuard guard;
        fixShared(child, guard, &FreeListPageOwner::instance);
        // The chosen child was an empty leaf, so the freed page must be its first and only child.
        ASSERT_EQ(FreeListPageOwner::childCount(guard.getPage()), 1u);
        EXPECT_EQ(FreeListPageOwner::child(guard.getPage(), 0).pageId(), freed);
    }
    // Freeing descends into a single child; the other 8189 must not be read for it.
    EXPECT_EQ(resident, 1u);
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, FailedFrameLeavesTheCounter) {
    uint64_t counter = allocatorCounter(database);
    PageReference& reference = newReference();
    {
        SystemTransaction system;
        ExclusiveGuard guard;
        // The pool has no frames of this size class
        unsigned sizeClass = database.getBufferManager()->getSizeClassCount();
        // Size classes count from 0, so the number of classes is itself one past the last valid
        // class.
        expectRuntimeError([&] { database.allocateLoggedPage(guard, reference, &PayloadPageOwner::instance(), sizeClass); }, "53200", "unable to allocate page");
        EXPECT_TRUE(guard.isEmpty());
    }
    EXPECT_EQ(reference.load(), 0u);
    // An unchanged counter means that the failed attempt used up no page ids.
    EXPECT_EQ(allocatorCounter(database), counter);
    // The allocator root page was released
    EXPECT_EQ(database.allocatePageId(0), pageid::make(counter, 0));
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, FreePageAtLatchesThePage) {
    PageReference& reference = newReference();
    PageId pageId = allocateLogged(database, reference, 1);
    {
        SystemTransaction system;
        // The caller holds no guard on the page here. The returned guard covers the changed pages
        // until the commit below.
        auto changed = database.freePageAt(reference);
        changed.releaseModified(system.commit());
    }
    EXPECT_EQ(reference.load(), 0u);
    EXPECT_EQ(freeListTop(database, 1), pageId);
}
//---------------------------------------------------------------------------
TEST_F(PageAllocatorTest, ConcurrentAllocationsNeverShareAPage) {
    constexpr unsigned threads = 4, rounds = 150, kept = 6;
    mutex heldMutex;
    // The pages in use by any worker at the moment, shared between the threads and touched only
    // under the mutex.
    set<PageId> held;
    // Every allocation gets a reference of its own, made before the threads start
    for (unsigned index = 0; index < threads * rounds; ++index) newReference();
    vector<thread> workers;
    for (unsigned worker = 0; worker < threads; ++worker) {
        workers.emplace_back([&, worker] {
            // Each worker has its own transaction, set as the context of its own thread.
            Transaction own(&database);
            TransactionContextScope ownScope(&own);
            own.startStatement();
            vector<PageReference*> live;
            for (unsigned round = 0; round < rounds; ++round) {
                // Frees in every third round, and also whenever six pages are live, so no worker
                // ever holds more than six.
                if (live.size() == kept || (round % 3 == 2 && !live.empty())) {
                    PageReference* victim = live[round % live.size()];
                    PageId pageId = victim->pageId();
                    {
                        SharedGuard guard;
                        fixShared(*victim, guard, &PayloadPageOwner::instance());
                        // The payload combines page id and worker number, so a page handed to two
                        // workers would show the value of the other one.
                        EXPECT_EQ(PayloadPageOwner::payload(guard.getPage()), pageId ^ worker);
                    }
                    {
                        lock_guard lock(heldMutex);
                        // Must happen before the free. Once freed, the page may go to another
                        // worker at once, whose insert would then fail on the stale entry.
                        held.erase(pageId);
                    }
                    freeLogged(database, *victim);
                    live.erase(find(live.begin(), live.end(), victim));
                    continue;
                }
                // Gives each worker a range of 150 references: worker 2 in round 10 uses number
                // 310. No reference is shared between threads, and the slots of freeing rounds
                // stay unused.
                PageReference& reference = references[worker * rounds + round];
                SystemTransaction system;
                ExclusiveGuard guard;
                // Alternates between classes 0 and 1, so both free trees and the counter are under
                // contention.
                auto changed = database.allocateLoggedPage(guard, reference, &PayloadPageOwner::instance(), round % 2);
                PageId pageId = guard.getFrame()->pageId.load();
                PayloadPageOwner::setPayload(guard.getPage(), pageId ^ worker);
                {
                    lock_guard lock(heldMutex);
                    // The insert fails if some worker still holds a page with this id.
                    EXPECT_TRUE(held.insert(pageId).second) << pageId;
                }
                uint64_t ticket = system.commit();
                changed.releaseModified(ticket);
                guard.releaseModified(ticket);
                live.push_back(&reference);
            }
            own.commitIfActive();
        });
    }
    for (auto& worker : workers) worker.join();
    // Pages still live at the end stay in the set, at most 4 * 6 = 24.
    EXPECT_LE(held.size(), threads * kept);
}
//---------------------------------------------------------------------------
TEST(PageAllocatorRandom, DrawsEveryValueOfTheRange) {
    set<uint32_t> seen;
    for (int draw = 0; draw < 2000; ++draw) {
        // Both bounds belong to the range, so 3 to 7 has five values. With even draws, the chance
        // of missing one of them in 2000 tries is negligible.
        uint32_t value = randomBelow(3, 7);
        ASSERT_GE(value, 3u);
        ASSERT_LE(value, 7u);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 5u);
    // A range of a single value is valid and leaves no choice.
    EXPECT_EQ(randomBelow(9, 9), 9u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
