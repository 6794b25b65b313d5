#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/Checkpointer.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionHost.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <tsl/hopscotch_map.h>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>
//---------------------------------------------------------------------------
// Recovery of a database from its log: redo everything the database and
// page files lack, then undo the transactions that neither committed nor
// aborted, writing compensation records, so that a recovery interrupted by
// a crash is recovered in turn
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* logRecoverySource = "rts/transaction/LogRecovery";
//---------------------------------------------------------------------------
/// A record read from the log, used in place in its file's mapping
struct RecordRef {
    /// The record's first byte
    const char* record;
    /// The record's LSN
    uint64_t lsn;

    /// The record's header
    LogRecordHeader header() const { return LogRecordHeader::load(record); }
};
/// Orders records by LSN
bool lsnBefore(const RecordRef& a, const RecordRef& b) { return a.lsn < b.lsn; }
/// Sorts records by LSN; lists in LSN order already (one thread's records) stay as they are
void sortByLsn(std::vector<RecordRef>& records)
// Stable, so records of equal LSN keep their reading order
{
    if (!std::is_sorted(records.begin(), records.end(), lsnBefore)) std::stable_sort(records.begin(), records.end(), lsnBefore);
}
//---------------------------------------------------------------------------
/// A transaction of the log
struct TransactionEntry {
    /// Neither a commit nor an abort record was read
    bool active = true;
    /// The records in reading order
    std::vector<RecordRef> records;
};
/// The hash of the transaction table
struct TransactionIdHash {
    size_t operator()(uint64_t id) const { return TransactionManager::hashTransactionId(id); }
};
//---------------------------------------------------------------------------
/// The page kind of the pages recovery fixes: their real kind is not known
/// here, and replayed pages hold no resident children
class RecoveryPageOwner final : public PageOwner {
    public:
    PageReference* visitChildren(std::byte* /*page*/, bool /*stopAtResident*/, std::byte* /*live*/) override { return nullptr; }
};
/// The one recovery page owner
RecoveryPageOwner recoveryPageOwner;
//---------------------------------------------------------------------------
/// Runs a function inside a fresh recovery transaction of a logged transaction id
template <typename F>
void inRecoveryTransaction(Database& database, uint64_t transactionId, F&& function)
// The transaction is never registered; it only carries the id
{
    Transaction transaction(&database, nullptr, RecoveredTransactionId{transactionId});
    TransactionContextScope scope(&transaction);
    function(transaction);
}
//---------------------------------------------------------------------------
/// The working state of one recovery; all of it is freed at the end
class LogRecovery {
    /// The log
    WriteAheadLog& log;
    /// The database
    Database& database;
    /// The database layer's services
    TransactionHost& host;
    /// The reader, which keeps the log files mapped until the end
    std::unique_ptr<LogReader> reader;
    /// The transactions of the log by id
    tsl::hopscotch_map<uint64_t, TransactionEntry, TransactionIdHash> transactions;
    /// The catalog and statement records
    std::vector<RecordRef> logicalRecords;
    /// The page records by the page they change
    tsl::hopscotch_map<PageId, std::vector<RecordRef>, PageIdHash> pages;
    /// The highest flush ticket of the abort records written
    uint64_t highestTicket = 0;
    /// The highest transaction id read
    uint64_t highestTransactionId = 0;
    /// What the recovery did, reported when it ends
    struct Counts {
        /// The records and their bytes read
        uint64_t records = 0, bytes = 0;
        /// The first file read and the end position
        uint64_t firstFile = 0, end = 0;
        /// The catalog and statement records replayed and skipped
        uint64_t logicalReplayed = 0, logicalSkipped = 0;
        /// The page records replayed and found on their pages already
        uint64_t pagesReplayed = 0, pagesSkipped = 0;
        /// The transactions undone and their records
        uint64_t undone = 0, undoneRecords = 0;
    } counts;

    /// Reports the counts on standard error
    void report() const;

    /// Files the record under its transaction and its replay list
    void analyse(const LogRecordView& view);
    /// Replays the catalog and statement records the database file lacks
    void replayLogical();
    /// Replays the page records the page file lacks
    void replayPages();
    /// Undoes an unfinished transaction and writes its abort record
    void undoTransaction(uint64_t transactionId, std::vector<RecordRef>& records);

    public:
    /// Constructor
    LogRecovery(WriteAheadLog& log, Database& database) : log(log), database(database), host(TransactionHost::installed()) {
        transactions.max_load_factor(0.9f);
        pages.max_load_factor(0.9f);
    }

    /// Runs the recovery
    bool run();
};
//---------------------------------------------------------------------------
void LogRecovery::analyse(const LogRecordView& view)
// A record belongs to its transaction whatever its kind; kinds without any
// meaning cannot be replayed and are refused before anything is replayed
{
    RecordRef ref{view.record, view.header.lsn};
    uint16_t kind = view.header.kind;
    ++counts.records;
    counts.bytes += view.header.length;
    auto& entry = transactions[view.header.transactionId];
    entry.records.push_back(ref);
    highestTransactionId = std::max(highestTransactionId, view.header.transactionId);
    switch (logRecordRole(kind)) {
        case LogRecordRole::TransactionEnd: entry.active = false; return;
        case LogRecordRole::Logical: logicalRecords.push_back(ref); return;
        case LogRecordRole::Page:
            // The compensation record of a paged-relation change carries no
            // page id: it changes no page
            if (view.payloadLength() < sizeof(PageId)) {
                if (view.header.recordKind() == LogRecordKind::PagedRelationPage && view.header.isCompensation()) return;
                throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(logRecoverySource, "log record of kind {0} without page id in {1} at offset {2}"), kind, log.fileName(view.fileNumber), view.offset));
            }
            pages[LogRecordHeader::loadPageId(view.record)].push_back(ref);
            return;
        case LogRecordRole::Ignored:
            if (kind == static_cast<uint16_t>(LogRecordKind::None) || kind == static_cast<uint16_t>(LogRecordKind::NoneReserved)) return;
            throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(logRecoverySource, "log record of unknown kind {0} in {1} at offset {2}"), kind, log.fileName(view.fileNumber), view.offset));
    }
}
//---------------------------------------------------------------------------
void LogRecovery::replayLogical()
// In LSN order; the catalog LSN rises with every replayed catalog record
{
    sortByLsn(logicalRecords);
    for (auto& record : logicalRecords) {
        if (record.lsn <= host.catalogLsn(database)) {
            ++counts.logicalSkipped;
            continue;
        }
        ++counts.logicalReplayed;
        auto header = record.header();
        inRecoveryTransaction(database, header.transactionId, [&](Transaction&) { WriteAheadLog::redoLogical(record.record + header.payloadOffset(), header.payloadLength(), header); });
    }
}
//---------------------------------------------------------------------------
void LogRecovery::replayPages()
// Page by page, each record on the page fixed exclusively through the buffer
// manager's recovery reference; applied only above the page LSN
{
    BufferManagerV& bufferManager = host.bufferManager(database);
    for (auto page = pages.begin(); page != pages.end(); ++page) {
        PageId pageId = page->first;
        auto& records = page.value();
        sortByLsn(records);
        for (auto& record : records) {
            auto header = record.header();
            inRecoveryTransaction(database, header.transactionId, [&](Transaction&) {
                ExclusiveGuard guard;
                fixExclusive(bufferManager.recoveryReference(pageId), guard, &recoveryPageOwner);
                if (guard.getPageLsn() >= record.lsn) {
                    guard.release();
                    ++counts.pagesSkipped;
                    return;
                }
                ++counts.pagesReplayed;
                WriteAheadLog::redo(record.record + header.payloadOffset(), header.payloadLength(), guard, header);
                guard.releaseWithPageLsn(record.lsn);
            });
        }
    }
}
//---------------------------------------------------------------------------
void LogRecovery::undoTransaction(uint64_t transactionId, std::vector<RecordRef>& records)
// Per thread part in LSN order; a part whose last record compensates one of
// its records was rolled back down to that record already. Then newest
// first across the parts, which is the order of a rollback.
{
    tsl::hopscotch_map<uint32_t, std::vector<RecordRef>> groups;
    for (auto& record : records) groups[record.header().threadPartId].push_back(record);
    uint64_t highest = noLsn;
    std::vector<std::vector<RecordRef>*> remaining;
    for (auto entry = groups.begin(); entry != groups.end(); ++entry) {
        auto& group = entry.value();
        sortByLsn(group);
        highest = std::max(highest, group.back().lsn);
        if (group.back().header().isCompensation()) {
            uint64_t compensated = LogRecordHeader::loadCompensatedLsn(group.back().record);
            auto undone = std::find_if(group.begin(), group.end(), [&](const RecordRef& record) { return record.lsn == compensated; });
            group.erase(undone, group.end());
        }
        if (!group.empty()) remaining.push_back(&group);
    }
    ++counts.undone;
    for (auto* group : remaining) counts.undoneRecords += group->size();
    inRecoveryTransaction(database, transactionId, [&](Transaction& transaction) {
        transaction.setLastLsn(highest);
        while (!remaining.empty()) {
            auto newest = std::max_element(remaining.begin(), remaining.end(), [](auto* a, auto* b) { return a->back().lsn < b->back().lsn; });
            auto& group = **newest;
            auto header = group.back().header();
            WriteAheadLog::undo(group.back().record + header.payloadOffset(), header.payloadLength(), header);
            group.pop_back();
            if (group.empty()) remaining.erase(newest);
        }
        // The compensation records raised the transaction's lastLsn
        LogBufferHandle handle = log.threadBuffer();
        LogRecordWriter writer(handle, LogRecordKind::Abort, transactionId, 0, nullptr, 0);
        writer.assignLsnAtLeast(transaction.getLastLsn() + 1);
        highestTicket = std::max(highestTicket, writer.finish());
    });
}
//---------------------------------------------------------------------------
bool LogRecovery::run()
// Read everything first: a file that cannot be read stops the recovery
// before anything is replayed
{
    if (!log.open()) return false;
    uint64_t end = log.endPosition();
    counts.firstFile = log.getFirstFileNumber();
    counts.end = end;
    reader = std::make_unique<LogReader>(log.getPath(), logPosition(log.getFirstFileNumber(), 0), end);
    try {
        LogRecordView view;
        while (reader->next(view)) analyse(view);
    } catch (const RuntimeException& error) {
        if (error.getCode() != sqlstate::SystemError) throw;
        // The caller reports that the log cannot be recovered; this is why
        std::cerr << error.what() << std::endl;
        return false;
    }
    // Records of earlier runs stay in the kept files: new transactions must
    // not take their ids
    host.transactionManager(database).continueTransactionIdsAfter(highestTransactionId);
    for (auto entry = transactions.begin(); entry != transactions.end();) entry = entry->second.active ? std::next(entry) : transactions.erase(entry);

    replayLogical();
    host.createStorageLogic(database);
    replayPages();
    pages = {};
    host.bufferManager(database).setState(BufferManagerV::State::Adopting);

    if (!log.continueInNewFile()) return false;
    host.openStorage(database);
    for (auto entry = transactions.begin(); entry != transactions.end(); ++entry) undoTransaction(entry->first, entry.value().records);
    if (highestTicket) log.waitDurable(highestTicket);
    reader.reset();

    log.setReplaying(false);
    host.compileFunctions(database);
    host.settleDroppedStorage(database);
    // What was replayed lies in the pool only: a cycle of checkpoint passes
    // writes it, and trims the log to the new file. The next crash then
    // replays only what comes from now on, not every earlier run's log.
    Checkpointer& checkpointer = host.checkpointer(database);
    checkpointer.runCycle();
    checkpointer.start();
    report();
    return true;
}
//---------------------------------------------------------------------------
void LogRecovery::report() const
// One line, for whoever watches how much a restart after a crash had to do;
// none when the log held nothing
{
    if (!counts.records) return;
    std::fprintf(stderr,
                 "recovery: read %llu log records (%llu bytes) from log file %llu up to file %llu offset %llu; replayed %llu catalog and statement records (%llu already applied) and %llu page records (%llu already on their pages); undid %llu transactions (%llu records)\n",
                 static_cast<unsigned long long>(counts.records), static_cast<unsigned long long>(counts.bytes), static_cast<unsigned long long>(counts.firstFile), static_cast<unsigned long long>(logFileNumber(counts.end)),
                 static_cast<unsigned long long>(logFileOffset(counts.end)), static_cast<unsigned long long>(counts.logicalReplayed), static_cast<unsigned long long>(counts.logicalSkipped), static_cast<unsigned long long>(counts.pagesReplayed),
                 static_cast<unsigned long long>(counts.pagesSkipped), static_cast<unsigned long long>(counts.undone), static_cast<unsigned long long>(counts.undoneRecords));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool WriteAheadLog::recover(Database& database)
// The working state lives for the recovery only
{
    LogRecovery recovery(*this, database);
    return recovery.run();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
