/*
 * Checks the log records with which a database allocates and frees pages, from the bytes of a
 * payload to the recovery after a crash. Hand-made payloads are first applied to single pages by
 * redo and then given to undo, which accepts types 2 and 10 here and puts the page back on the
 * free list of its size class. That undo logs records of its own, which are read back to check
 * their order and the record they compensate. The last tests crash a database and look at the free
 * lists that recovery leaves.
 */
#include "rts/database/AllocationRecord.hpp"
#include "rts/database/DatabaseTestSupport.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace allocationrecordtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::databasetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The records tests: a new database with a started transaction
using AllocationRecordTest = DatabaseTest;
//---------------------------------------------------------------------------
/// A payload: page id, type, then the fields
string payloadOf(PageId pageId, uint32_t type, vector<uint64_t> words = {}, vector<uint32_t> halves = {}) {
    // The fields lie without padding: the id at byte 0, the type at 8, then the 8-byte words from
    // 12 on and the 4-byte halves behind them. One word and one half give 8 + 4 + 8 + 4 = 24
    // bytes.
    string payload(reinterpret_cast<const char*>(&pageId), 8);
    payload.append(reinterpret_cast<const char*>(&type), 4);
    for (uint64_t word : words) payload.append(reinterpret_cast<const char*>(&word), 8);
    for (uint32_t half : halves) payload.append(reinterpret_cast<const char*>(&half), 4);
    return payload;
}
/// The u64 at an offset of a page image
uint64_t& wordOf(std::byte* page, uint64_t offset) { return *reinterpret_cast<uint64_t*>(page + offset); }
//---------------------------------------------------------------------------
/// A kind-17 record read back from the log
struct ReadRecord {
    uint16_t format;
    uint32_t threadPartId;
    uint64_t compensatedLsn;
    PageId pageId;
    uint32_t type;
};
/// The records of kind 17 in the log, in log order
vector<ReadRecord> allocationRecords(Database& database) {
    WriteAheadLog& log = *database.getLog();
    // The reader takes the records from the log's files, so everything logged up to now has to be
    // durable first. Without the wait the latest records could be missing.
    log.waitDurable(log.currentTicket());
    vector<ReadRecord> records;
    LogReader reader(log.getPath(), logPosition(log.getFirstFileNumber(), 0), log.endPosition());
    for (LogRecordView view; reader.next(view);) {
        // Other kinds share the log and are skipped, so neighbours in the result need not be
        // neighbours in the log.
        if (view.header.recordKind() != LogRecordKind::PageAllocation) continue;
        ReadRecord record{view.header.format, view.header.threadPartId, view.compensatedLsn(), 0, 0};
        // The payload starts with the id and the type, laid out as in payloadOf. memcpy makes no
        // demand on the alignment of the payload.
        memcpy(&record.pageId, view.payload(), 8);
        memcpy(&record.type, view.payload() + 8, 4);
        records.push_back(record);
    }
    return records;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(AllocationRecordTest, RedoChangesThePageByType) {
    using Page = std::byte*;
    // The class in a page id matters here: other has class 3, so it belongs to free list root 3,
    // and large has class 2, so it is longer than one unit.
    const PageId root = 64, freeList = pageid::make(100000, 0), large = pageid::make(100016, 2), other = pageid::make(700, 3);
    struct Case {
        const char* name;
        PageId page;
        string payload;
        // Puts the page into the state before the record; check then looks at the same page after
        // redo.
        function<void(Page)> prepare;
        function<void(Page)> check;
    };
    auto setChildren = [](Page page, vector<uint64_t> children) {
        // The slots get encoded page ids instead of frames, so the children need not exist.
        FreeListPageOwner::setChildCount(page, static_cast<uint32_t>(children.size()));
        for (uint32_t index = 0; index < children.size(); ++index) FreeListPageOwner::child(page, index).store(PageReference::unswizzled(children[index]));
    };
    auto children = [](Page page) {
        vector<uint64_t> result;
        for (uint32_t index = 0; index < FreeListPageOwner::childCount(page); ++index) result.push_back(FreeListPageOwner::child(page, index).pageId());
        return result;
    };
    // Fills the length of a class-2 page with a byte other than zero, so that a word left
    // uncleared shows. The page passed in must be at least that long.
    auto fill = [](Page page) { memset(page, 0xab, pageid::pageLength(large)); };
    // The counter cases for types 1 and 2 go from 5 to 13: the page has class 3 and adds 2^3 = 8.
    // Type 11 is unknown and leaves the counter at 5 instead of failing.
    const Case cases[] = {
        {"init sets the counter to 2", root, payloadOf(root, 0, {0, 0, 0, 0}), [](Page page) { AllocatorRootPageOwner::counter(page) = 77; }, [](Page page) { EXPECT_EQ(AllocatorRootPageOwner::counter(page), 2u); }},
        {"counter of a class-3 page", root, payloadOf(root, 1, {other}), [](Page page) { AllocatorRootPageOwner::counter(page) = 5; }, [](Page page) { EXPECT_EQ(AllocatorRootPageOwner::counter(page), 13u); }},
        {"page id of a class-3 page", root, payloadOf(root, 2, {other}), [](Page page) { AllocatorRootPageOwner::counter(page) = 5; }, [](Page page) { EXPECT_EQ(AllocatorRootPageOwner::counter(page), 13u); }},
        {"detach", root, payloadOf(root, 3, {other}), [](Page page) { AllocatorRootPageOwner::freeListRoot(page, 3).store(PageReference::unswizzled(other)); }, [](Page page) { EXPECT_EQ(AllocatorRootPageOwner::freeListRoot(page, 3).load(), 0u); }},
        {"remove the last child", freeList, payloadOf(freeList, 4, {12 << 6}, {2}), [&](Page page) { setChildren(page, {11 << 6, 12 << 6, 13 << 6}); }, [&](Page page) {
             // Index 2 is the last of three slots, so no child has to move. The count falls to 2
             // and the vacated slot is zeroed.
             EXPECT_EQ(children(page), (vector<uint64_t>{11 << 6, 12 << 6}));
             EXPECT_EQ(FreeListPageOwner::child(page, 2).load(), 0u);
         }},
        {"remove the first child", freeList, payloadOf(freeList, 4, {11 << 6}, {0}), [&](Page page) { setChildren(page, {11 << 6, 12 << 6, 13 << 6}); }, [&](Page page) {
             // The last child moves into the gap: 11, 12, 13 without index 0 becomes 13, 12. The
             // order of the children is therefore not kept.
             EXPECT_EQ(children(page), (vector<uint64_t>{13 << 6, 12 << 6}));
             EXPECT_EQ(FreeListPageOwner::child(page, 2).load(), 0u);
         }},
        {"set the root", root, payloadOf(root, 5, {other}), [](Page) {}, [](Page page) { EXPECT_EQ(AllocatorRootPageOwner::freeListRoot(page, 3).load(), PageReference::unswizzled(other)); }},
        {"add a child", freeList, payloadOf(freeList, 6, {14 << 6}), [&](Page page) { setChildren(page, {11 << 6}); }, [&](Page page) { EXPECT_EQ(children(page), (vector<uint64_t>{11 << 6, 14 << 6})); }},
        {"clear a freed page", large, payloadOf(large, 7), fill, [](Page page) {
             // Clearing starts at byte 8, so the first word of the page keeps its old content.
             EXPECT_EQ(wordOf(page, 0), 0xababababababababull);
             // ASSERT leaves the lambda at the first wrong word, where EXPECT would report each
             // one.
             for (uint64_t offset = 8; offset < pageid::pageLength(large); offset += 8) ASSERT_EQ(wordOf(page, offset), 0u) << offset;
         }},
        {"clear a reused page", large, payloadOf(large, 8), fill, [](Page page) {
             EXPECT_EQ(wordOf(page, 0), 0xababababababababull);
             // Type 8 clears the first unit only, unlike type 7, which goes to the end of the
             // page. The word at unitLength and the last word of the page still show the fill.
             for (uint64_t offset = 8; offset < pageid::unitLength; offset += 8) ASSERT_EQ(wordOf(page, offset), 0u) << offset;
             EXPECT_EQ(wordOf(page, pageid::unitLength), 0xababababababababull);
             EXPECT_EQ(wordOf(page, pageid::pageLength(large) - 8), 0xababababababababull);
         }},
        {"clear a reference", freeList, payloadOf(freeList, 9, {}, {24}), [&](Page page) { setChildren(page, {11 << 6, 12 << 6}); }, [&](Page page) {
             // Byte offset 24 is the slot of child 1. Type 9 zeroes that reference and leaves the
             // count at 2, while type 4 closes the gap and lowers the count.
             EXPECT_EQ(FreeListPageOwner::child(page, 0).load(), PageReference::unswizzled(11 << 6));
             EXPECT_EQ(FreeListPageOwner::child(page, 1).load(), 0u);
             EXPECT_EQ(FreeListPageOwner::childCount(page), 2u);
         }},
        {"reuse the top page", root, payloadOf(root, 10, {other}, {0}), [](Page page) { AllocatorRootPageOwner::freeListRoot(page, 3).store(PageReference::unswizzled(other)); }, [](Page page) { EXPECT_EQ(AllocatorRootPageOwner::freeListRoot(page, 3).load(), 0u); }},
        {"reuse a child", freeList, payloadOf(freeList, 10, {11 << 6}, {0}), [&](Page page) { setChildren(page, {11 << 6, 12 << 6, 13 << 6}); }, [&](Page page) { EXPECT_EQ(children(page), (vector<uint64_t>{13 << 6, 12 << 6})); }},
        {"unknown type", root, payloadOf(root, 11, {other}), [](Page page) { AllocatorRootPageOwner::counter(page) = 5; }, [](Page page) { EXPECT_EQ(AllocatorRootPageOwner::counter(page), 5u); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame of its own for every case, never written
        ExclusiveGuard guard;
        // Redo works on the page in the guard, not on the one named in the payload. The root cases
        // name page 64 but run on another id, which leaves the root page of the open database
        // alone.
        allocatePageInto(newReference(), guard, &FreeListPageOwner::instance, c.page == root ? pageid::make(200000, 0) : c.page);
        c.prepare(guard.getPage());
        AllocationRecord::redo(c.payload.data(), c.payload.size(), guard);
        c.check(guard.getPage());
    }
    // A known type without its fields, a reference outside its page
    ExclusiveGuard guard;
    allocatePageInto(newReference(), guard, &FreeListPageOwner::instance, pageid::make(200001, 0));
    // The first payload has 12 + 4 = 16 bytes, 4 short of the 8-byte id that type 1 carries. In
    // the second an 8-byte reference at offset 65532 would end at 65540.
    for (string bad : {payloadOf(root, 1).append(4, '\0'), payloadOf(root, 9, {}, {65532})}) expectRuntimeError([&] { AllocationRecord::redo(bad.data(), bad.size(), guard); }, "XX000", "database is in an inconsistent state");
}
//---------------------------------------------------------------------------
TEST_F(AllocationRecordTest, OnlyPublishedAllocationsAreUndone) {
    LogRecordHeader header{LogRecordHeader::normalFormat, uint16_t(LogRecordKind::PageAllocation), 0, 1, 5, 0};
    // Types 2 and 10 are left out, as their undo succeeds in the tests below.
    for (uint32_t type : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u}) {
        SCOPED_TRACE(type);
        // With 12 + 4 * 8 = 44 bytes the payload is no shorter than those given to redo above, so
        // the refusal comes from the type and not from missing fields.
        string payload = payloadOf(64, type, {128, 0, 0, 0});
        expectRuntimeError([&] { AllocationRecord::undo(payload.data(), payload.size(), header); }, "XX000", "cannot undo redo-only action");
    }
}
//---------------------------------------------------------------------------
TEST_F(AllocationRecordTest, UndoneAllocationBecomesAFreePage) {
    PageReference& kept = newReference();
    PageId topPage = allocateLogged(database, kept, 0);
    // These ids are handed out without a reference that holds the page, which is the state the two
    // undo calls start from.
    PageId first = database.allocatePageId(0), second = database.allocatePageId(0);
    // 7 and 4242 are marks that have to reappear in the records written by the undo, as thread
    // part and as compensated LSN.
    LogRecordHeader header{LogRecordHeader::normalFormat, uint16_t(LogRecordKind::PageAllocation), 7, transaction->getTransactionId(), 4242, 0};
    // An empty class: the page becomes its top page
    string payload = payloadOf(64, 2, {first});
    AllocationRecord::undo(payload.data(), payload.size(), header);
    EXPECT_EQ(freeListTop(database, 0), first);
    // A class with a tree: the page becomes a child
    payload = payloadOf(64, 2, {second});
    AllocationRecord::undo(payload.data(), payload.size(), header);
    EXPECT_EQ(freeListTop(database, 0), first);
    // Each undo cleared the page and linked it, compensating the undone record
    auto records = allocationRecords(database);
    // Guards the erase below, since end() - 4 needs at least four records.
    ASSERT_GE(records.size(), 4u);
    records.erase(records.begin(), records.end() - 4);
    // Undoing first gives type 7 on that page and type 5 on the root page. Undoing second gives
    // type 7 on that page and type 6 on first, which now holds the children. Clearing comes before
    // linking both times, so a log that ends between the two records does not link an uncleared
    // page.
    const PageId pages[] = {first, AllocatorRootPageOwner::pageId, second, first};
    const uint32_t types[] = {7, 5, 7, 6};
    for (unsigned index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(records[index].format, LogRecordHeader::compensationFormat);
        EXPECT_EQ(records[index].threadPartId, 7u);
        EXPECT_EQ(records[index].compensatedLsn, 4242u);
        EXPECT_EQ(records[index].pageId, pages[index]);
        EXPECT_EQ(records[index].type, types[index]);
    }
    // Both are reused, the top page last
    EXPECT_EQ(allocateLogged(database, newReference(), 0), second);
    EXPECT_EQ(allocateLogged(database, newReference(), 0), first);
    // The free list is empty again and a new page has to come. topPage is still held by kept, so
    // it must not be given out a second time.
    EXPECT_NE(allocateLogged(database, newReference(), 0), topPage);
}
//---------------------------------------------------------------------------
TEST_F(AllocationRecordTest, UndoneReuseReturnsTheStoredPage) {
    // A freed page taken by a published allocation and written: the undo
    // puts its stored frame, with its LSN, back as a cleared free page
    PageReference& freedReference = newReference();
    // 0x5eed and 0xfeed mark the two uses of the page. Neither may be left when it is allocated
    // for the third time.
    PageId freed = allocateLogged(database, freedReference, 0, 0x5eed);
    freeLogged(database, freedReference);
    PageReference& holder = newReference();
    uint64_t lsn;
    {
        SystemTransaction system;
        ExclusiveGuard guard;
        // The steps after this one need the reuse of exactly the freed page, so any other page
        // ends the test.
        ASSERT_EQ(database.allocatePublishedPage(guard, holder, &PayloadPageOwner::instance(), 0), freed);
        PayloadPageOwner::setPayload(guard.getPage(), 0xfeed);
        // Read while the guard still holds the frame, to be compared with the LSN after the undo.
        lsn = guard.getFrame()->pageLsn();
        // commit() runs first, as its result is the argument of the release, so the page stays
        // held by the guard until the system transaction has committed.
        guard.releaseModified(system.commit());
    }
    EXPECT_EQ(freeListTop(database, 0), 0u);
    // What recovery finds: the frame no longer held by its owner
    database.detachSegmentRoot(holder);
    LogRecordHeader header{LogRecordHeader::normalFormat, uint16_t(LogRecordKind::PageAllocation), 3, transaction->getTransactionId(), 777, 0};
    // On the root page, type 10 is the reuse of a top page. The undo gets the id from the payload
    // and no reference to the page, so it has to find the page by its id.
    string payload = payloadOf(AllocatorRootPageOwner::pageId, 10, {freed}, {0});
    AllocationRecord::undo(payload.data(), payload.size(), header);
    EXPECT_EQ(freeListTop(database, 0), freed);
    PageReference& reused = newReference();
    EXPECT_EQ(allocateLogged(database, reused, 0, 0), freed);
    SharedGuard guard;
    fixShared(reused, guard, &PayloadPageOwner::instance());
    // The LSN has to grow across undo and reuse. Recovery compares the LSN of a page with that of
    // a record to decide on redo, so a page whose LSN fell back could take old records again.
    EXPECT_GT(guard.getFrame()->pageLsn(), lsn);
    EXPECT_EQ(PayloadPageOwner::payload(guard.getPage()), 0u);
}
//---------------------------------------------------------------------------
TEST_F(AllocationRecordTest, RollbackReturnsAllocatedPageIds) {
    // The id is never put to use, so it is the abort of the statement that has to bring it back to
    // the free list of class 1.
    PageId allocated = database.allocatePageId(1);
    transaction->abortStatement();
    transaction->startStatement();
    EXPECT_EQ(freeListTop(database, 1), allocated);
    EXPECT_EQ(allocateLogged(database, newReference(), 1), allocated);
}
//---------------------------------------------------------------------------
TEST(AllocationRecordReplay, CrashKeepsTheCommittedFreeLists) {
    SmallPool pool;
    test::TemporaryDirectory directory;
    string path = directory.file("db");
    deque<PageReference> references(8);
    PageId pageIds[8];
    runAndCrash(path, [&](Database& database) {
        // Even indexes go to class 0 and odd ones to class 1. Pages 5 to 7 are not freed below, so
        // they must not turn up among the reused ones.
        for (unsigned index = 0; index < 8; ++index) pageIds[index] = allocateLogged(database, references[index], index % 2, index);
        for (unsigned index = 0; index < 5; ++index) freeLogged(database, references[index]);
        // One reused page: a detached or removed free page, cleared
        allocateLogged(database, references[0], 0);
    });
    // Class 0 freed 0, 2, 4 and reused one of them; class 1 freed 1 and 3
    PageReference again[4];
    // Declared after the references, so it is destroyed before them and they outlive its use of
    // them.
    Database database;
    ASSERT_TRUE(database.open(path));
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.startStatement();
    // Page 1 was freed before page 3, so it became the top page and 3 went below it.
    EXPECT_EQ(freeListTop(database, 1), pageIds[1]);
    set<PageId> reused;
    // The size is read before the insert: sizes 0 and 1 ask for class 0, sizes 2 and 3 for class
    // 1. A page given out twice would leave the set smaller than 4.
    for (auto& reference : again) reused.insert(allocateLogged(database, reference, reused.size() < 2 ? 0 : 1));
    EXPECT_EQ(reused.size(), 4u);
    for (PageId pageId : reused) EXPECT_TRUE(pageId == pageIds[0] || pageId == pageIds[1] || pageId == pageIds[2] || pageId == pageIds[3] || pageId == pageIds[4]) << pageId;
    // Two free pages were left in each class and two were taken from each, so a list that still
    // has a top page came back from recovery with too many entries.
    EXPECT_EQ(freeListTop(database, 0), 0u);
    EXPECT_EQ(freeListTop(database, 1), 0u);
    transaction.commitIfActive();
}
//---------------------------------------------------------------------------
TEST(AllocationRecordReplay, UnfinishedReuseReturnsTheFreePage) {
    // A free page taken by a published allocation whose system transaction
    // never commits goes back to the free list with the recovery
    SmallPool pool;
    test::TemporaryDirectory directory;
    string path = directory.file("db");
    deque<PageReference> references(2);
    PageId freed = 0;
    runAndCrash(path, [&](Database& database) {
        freed = allocateLogged(database, references[0], 0, 7);
        freeLogged(database, references[0]);
        // Left without commit(). The guard is declared later and so is destroyed first, while the
        // system transaction still exists.
        SystemTransaction system;
        ExclusiveGuard guard;
        EXPECT_EQ(database.allocatePublishedPage(guard, references[1], &PayloadPageOwner::instance(), 0), freed);
    });
    Database database;
    ASSERT_TRUE(database.open(path));
    inTransaction(database, [&] { EXPECT_EQ(freeListTop(database, 0), freed); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
