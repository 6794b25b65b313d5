/*
 * Provides a log extension that logs, redoes and undoes changes of single page words, and helpers
 * that fill a database through it and check what is left. A change goes from setWord to logWord,
 * which logs the new and the old value; redoPage stores the new one again, while undo puts the old
 * one back through logWord as a further logged change. Redo and undo calls are noted as events
 * until takeEvents collects them. The events and the table of page references share one mutex.
 */
#include "RecoveryTestSupport.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A u64 of a payload
uint64_t loadWord(const char* payload, uint64_t offset) {
    uint64_t value;
    std::memcpy(&value, payload + offset, sizeof(value));
    return value;
}
/// Stores a u64 into a payload
void storeWord(char* payload, uint64_t offset, uint64_t value) { std::memcpy(payload + offset, &value, sizeof(value)); }
/// A word of a page
uint64_t& pageWord(std::byte* page, uint64_t word) { return reinterpret_cast<uint64_t*>(page)[word]; }
/// Adds the page of a free-list reference and the pages below it
void collectFreePages(PageReference& reference, std::vector<PageId>& pages)
// Lock coupling: the node stays latched while its children are visited
{
    // One shared latch is held per tree level during the recursion, since each call's guard lives
    // until its children are done. The child reference lies inside this page, so the latch must
    // outlast the visit. A node with a child count of 0 ends the descent.
    SharedGuard node;
    fixShared(reference, node, &FreeListPageOwner::instance);
    pages.push_back(node.getFrame()->pageId.load());
    for (uint32_t index = 0; index < FreeListPageOwner::childCount(node.getPage()); ++index) collectFreePages(FreeListPageOwner::child(node.getPage(), index), pages);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void TestLogExtension::note(char action, const LogRecordHeader& header, const char* payload, uint64_t length, uint64_t valueOffset)
// Under the mutex; a payload without the value counts as 0
{
    // With valueOffset 16 the payload needs at least 24 bytes; one of 20 bytes is noted with value
    // 0 instead of being read past its end.
    uint64_t value = length >= valueOffset + sizeof(uint64_t) ? loadWord(payload, valueOffset) : 0;
    std::lock_guard lock(mutex);
    events.push_back({action, header.kind, header.lsn, value, header.isCompensation(), header.threadPartId});
}
//---------------------------------------------------------------------------
template <typename Begin>
uint64_t TestLogExtension::logWord(ExclusiveGuard& guard, uint64_t word, uint64_t value, Begin begin)
// Payload: page id (written by the logged release), word, new, old
{
    // The callable decides which kind of record is opened, so normal changes and compensations
    // share one payload layout. Changing word 3 from 5 to 9 logs 3, 9, 5 after the page id;
    // undoing it calls this again with 5 and logs 3, 5, 9.
    LogRecordWriter writer = begin();
    storeWord(writer.payload(), 8, word);
    storeWord(writer.payload(), 16, value);
    // The old value must be taken before the next statement overwrites it, because undo has no
    // other source for it.
    storeWord(writer.payload(), 24, pageWord(guard.getPage(), word));
    pageWord(guard.getPage(), word) = value;
    // The page is changed while still latched, and this call gives up the latch together with the
    // record; the guard must not be used for the page afterwards.
    releaseLogged(guard, writer);
    return writer.getLsn();
}
//---------------------------------------------------------------------------
void TestLogExtension::redoLogical(const char* payload, uint64_t length, const LogRecordHeader& header)
// Only noted
{
    note('r', header, payload, length, 0);
}
//---------------------------------------------------------------------------
void TestLogExtension::redoPage(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header)
// The new value
{
    EXPECT_EQ(length, pageRecordLength);
    note('r', header, payload, length, 16);
    // Stores an absolute value, so applying the record twice gives the same page. Nothing is
    // logged, and the latch stays with the caller's guard.
    pageWord(guard.getPage(), loadWord(payload, 8)) = loadWord(payload, 16);
}
//---------------------------------------------------------------------------
void TestLogExtension::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// A compensation record of the same kind
{
    // Undo logs through the calling thread's transaction, so one must be set as current.
    auto* transaction = currentTransaction();
    if (header.recordKind() == LogRecordKind::ExtensionLogical) {
        note('u', header, payload, length, 0);
        // Passing on the part and LSN of the undone record ties the compensation to it. At most 8
        // payload bytes are copied: a payload of 100 bytes shrinks to 8, one of 3 stays 3.
        auto writer = transaction->beginLogRecordWide(LogRecordKind::ExtensionLogical, header.threadPartId, header.lsn, std::min<uint64_t>(length, sizeof(uint64_t)));
        std::memcpy(writer.payload(), payload, std::min<uint64_t>(length, sizeof(uint64_t)));
        writer.assignLsn(noLsn);
        writer.finish();
        return;
    }
    EXPECT_EQ(length, pageRecordLength);
    note('u', header, payload, length, 16);
    ExclusiveGuard guard;
    fixExclusive(reference(loadWord(payload, 0)), guard, &owner);
    // Offset 24 holds the old value, which becomes the new value of the compensation; the value
    // being undone is logged as its old one.
    logWord(guard, loadWord(payload, 8), loadWord(payload, 24), [&] { return transaction->beginLogRecordWide(LogRecordKind::ExtensionPage, header.threadPartId, header.lsn, pageRecordLength); });
}
//---------------------------------------------------------------------------
uint64_t TestLogExtension::writeLogical(uint64_t value, uint64_t minimum, uint64_t payloadLength)
// In the calling thread's part
{
    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::ExtensionLogical, payloadLength);
    // Clears the whole payload first, since the value fills only the first 8 bytes. A payload
    // shorter than that carries no value, and note reports it as 0.
    std::memset(writer.payload(), 0, payloadLength);
    if (payloadLength >= sizeof(value)) storeWord(writer.payload(), 0, value);
    uint64_t lsn = writer.assignLsn(minimum);
    writer.finish();
    return lsn;
}
//---------------------------------------------------------------------------
PageReference& TestLogExtension::reference(PageId pageId)
// Created unswizzled
{
    std::lock_guard lock(mutex);
    // A first request leaves a null entry here, filled on the next line. As each PageReference is
    // a separate heap object, the returned address holds after the lock is released and while the
    // table grows, until forgetPages.
    auto& entry = references[pageId];
    if (!entry) entry = std::make_unique<PageReference>(PageReference::unswizzled(pageId));
    return *entry;
}
//---------------------------------------------------------------------------
uint64_t TestLogExtension::setWord(PageId pageId, uint64_t word, uint64_t value, bool newPage)
// A normal record of the current transaction's part
{
    ExclusiveGuard guard;
    // A new page is allocated under the given id and comes back latched in the guard like an
    // existing one, so the change below is logged the same way for both.
    if (newPage)
        allocatePageInto(reference(pageId), guard, &owner, pageId);
    else
        fixExclusive(reference(pageId), guard, &owner);
    return logWord(guard, word, value, [] { return currentTransaction()->beginLogRecord(LogRecordKind::ExtensionPage, pageRecordLength); });
}
//---------------------------------------------------------------------------
uint64_t TestLogExtension::readWord(PageId pageId, uint64_t word)
// Shared latch
{
    SharedGuard guard;
    fixShared(reference(pageId), guard, &owner);
    return pageWord(guard.getPage(), word);
}
//---------------------------------------------------------------------------
void TestLogExtension::latchPage(PageId pageId, ExclusiveGuard& guard)
// Through the page's reference
{
    // The latch passes to the caller and lasts as long as its guard holds the page.
    fixExclusive(reference(pageId), guard, &owner);
}
//---------------------------------------------------------------------------
void TestLogExtension::forgetPages()
// The frames went with their pool
{
    std::lock_guard lock(mutex);
    // A kept reference could still point to a frame that is gone. After clearing, the next access
    // builds a fresh one from the page id. References handed out earlier become invalid here.
    references.clear();
}
//---------------------------------------------------------------------------
std::vector<TestLogExtension::Event> TestLogExtension::takeEvents()
// Moves them out
{
    std::lock_guard lock(mutex);
    // Leaves an empty list behind, so each call returns only what was noted since the one before.
    return std::exchange(events, {});
}
//---------------------------------------------------------------------------
TestExtensionScope::TestExtensionScope()
    : extension(new TestLogExtension)
// Constructor
{
    // Ownership goes to the installed slot; the raw pointer is kept only for access while this
    // scope lives. The extension that was replaced is held for the destructor.
    previous = LogExtension::install(std::unique_ptr<LogExtension>(extension));
}
//---------------------------------------------------------------------------
TestExtensionScope::~TestExtensionScope()
// Destructor
{
    // Putting the earlier extension back ends the life of this scope's own one, so pointers to it
    // must not be used after the scope.
    LogExtension::install(std::move(previous));
}
//---------------------------------------------------------------------------
std::vector<LoggedRecord> loggedRecords(const std::string& databasePath, uint64_t from, uint64_t end)
// Through the log reader
{
    std::vector<LoggedRecord> result;
    LogReader reader(databasePath, from, end);
    LogRecordView record;
    while (reader.next(record)) result.push_back({record.header.kind, record.header.transactionId, record.header.threadPartId, record.header.lsn, record.compensatedLsn()});
    return result;
}
//---------------------------------------------------------------------------
PageId createSharedPage(Database& database, TestLogExtension& extension)
// Word 1 is written to create the page
{
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    transaction.beginBlock();
    PageId shared = database.allocatePageId(0);
    // The value 0 says nothing about items: expectItems takes a word of 0 as an item that is
    // absent.
    extension.setWord(shared, 1, 0, true);
    transaction.commitBlock();
    return shared;
}
//---------------------------------------------------------------------------
PageId writeItem(Database& database, TestLogExtension& extension, PageId shared, uint64_t k)
// The item's page first, then the shared word that names it
{
    PageId page = database.allocatePageId(0);
    extension.setWord(page, itemValueWord, k, true);
    // With this order a shared word that is set refers to a page whose own record was logged
    // earlier. Both changes belong to the caller's running transaction. For k = 3 the new page
    // holds 3 and word 3 of the shared page holds the page id.
    extension.setWord(shared, k, page);
    return page;
}
//---------------------------------------------------------------------------
std::map<uint64_t, PageId> expectItems(Database& database, TestLogExtension& extension, PageId shared, uint64_t last, const std::map<uint64_t, PageId>& committed)
// Only pages of whole items are read: the others may never have been written
{
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    std::map<uint64_t, PageId> whole;
    for (uint64_t k = 1; k <= last; ++k) {
        // With last = 3 and shared words 40, 0, 41 the result is {1: 40, 3: 41}, provided pages 40
        // and 41 hold 1 and 3. Committed items above last are not checked.
        PageId page = extension.readWord(shared, k);
        if (auto entry = committed.find(k); entry != committed.end()) {
            EXPECT_EQ(page, entry->second) << "committed item " << k << " lost";
        }
        // Comes after the committed check, so a committed item whose word is 0 is reported before
        // it is passed over.
        if (!page) continue;
        EXPECT_EQ(extension.readWord(page, itemValueWord), k) << "item " << k << " is not whole";
        whole[k] = page;
    }
    return whole;
}
//---------------------------------------------------------------------------
uint64_t allocatorCounter(Database& database)
// From the allocator root page
{
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    SharedGuard root;
    fixShared(database.getPageAllocator().getRoot(), root, &AllocatorRootPageOwner::instance);
    return AllocatorRootPageOwner::counter(root.getPage());
}
//---------------------------------------------------------------------------
std::vector<PageId> freePages(Database& database)
// The tree below the class's free-list root
{
    Transaction transaction(&database);
    TransactionContextScope scope(&transaction);
    std::vector<PageId> pages;
    SharedGuard root;
    fixShared(database.getPageAllocator().getRoot(), root, &AllocatorRootPageOwner::instance);
    PageReference& top = AllocatorRootPageOwner::freeListRoot(root.getPage(), 0);
    // Reference values 0 and 1 are not followed, which gives an empty result. The root page stays
    // latched during the walk because top lies inside it.
    if (top.load() >= 2) collectFreePages(top, pages);
    // The walk lists parents before children; sorting makes the result independent of the tree's
    // shape.
    std::sort(pages.begin(), pages.end());
    return pages;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
