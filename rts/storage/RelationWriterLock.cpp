#include "rts/storage/RelationWriterLock.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/Relation.hpp"
#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char relationWriterLockSource[] = "rts/storage/RelationWriterLock";
//---------------------------------------------------------------------------
/// The payload of a publication record: the relation and its counts before
/// and after the publication
struct PublishRecord {
    /// The relation's TableObjectId value
    uint64_t tableObjectId;
    /// The published counts before
    uint64_t fromTuples, fromStringBytes;
    /// The published counts after
    uint64_t toTuples, toStringBytes;
};
static_assert(sizeof(PublishRecord) == 40);
//---------------------------------------------------------------------------
/// For tests: a commit that published rows into files waits this long, before its commit record
TypedSetting<uint32_t> commitPublishPauseSetting("commitpublishpause", "for tests: milliseconds that the commit of a transaction that appended to a mapped or tiles table with files waits once the new counts are durable, before its commit record is written", 0);
//---------------------------------------------------------------------------
/// Logs a publication in the current transaction; returns the flush ticket
/// that makes the record durable
uint64_t logPublication(Transaction& transaction, const PublishRecord& record) {
    auto writer = transaction.beginLogRecord(LogRecordKind::RelationPublish, sizeof(record));
    std::memcpy(writer.payload(), &record, sizeof(record));
    writer.assignLsn(noLsn);
    return writer.finish();
}
//---------------------------------------------------------------------------
/// Undoes a publication of the current transaction: the relation gets its
/// counts of before back, if it still exists
void undoPublication(const char* payload, uint64_t length, const LogRecordHeader& header) {
    if (length < sizeof(PublishRecord)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(relationWriterLockSource, "log record of kind {0} without its counts"), header.kind));
    PublishRecord record;
    std::memcpy(&record, payload, sizeof(record));
    Transaction& transaction = *currentTransaction();
    Database& database = *transaction.getDatabase();
    // A continuous view restarts empty: its storage is not found again
    uint64_t slot = record.tableObjectId >> 32;
    SegmentedVector& storage = static_cast<uint32_t>(record.tableObjectId) == static_cast<uint32_t>(TableObjectKind::ContinuousView) ? database.getContinuousViewStorage() : database.getTableStorage();
    if (slot < storage.size() && storage.at(slot)) {
        if (auto* relation = database.lookupStorage(record.tableObjectId); relation && relation->logic)
            if (auto* lock = dynamic_cast<RelationWriterLock*>(relation->logic->writerGate(relation))) lock->restorePublished(record.fromTuples, record.fromStringBytes);
    }
    auto writer = transaction.beginLogRecordWide(LogRecordKind::RelationPublish, header.threadPartId, header.lsn, 0);
    writer.assignLsn(noLsn);
    writer.finish();
}
//---------------------------------------------------------------------------
/// The handlers of the publication records: replay has nothing to do, since
/// the headers were synced before the commit record was written
const LogRecordHandlers publicationHandlers{
    .redoLogical = [](const char*, uint64_t, const LogRecordHeader&) {},
    .undo = &undoPublication,
};
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationWriterLock::~RelationWriterLock()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationWriterLock::afterCommit(uint64_t /*fromTuples*/, uint64_t /*toTuples*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void RelationWriterLock::syncRange(const FileViewMapping& mapping, uint64_t begin, uint64_t end, const std::string& path)
// From the page that holds begin; a range beyond the mapping is cut
{
    end = std::min(end, mapping.getLength());
    if (begin >= end) return;
    static const uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    uint64_t start = begin & ~(pageSize - 1);
    if (msync(mapping.getAddress() + start, end - start, MS_SYNC)) throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(relationWriterLockSource, "unable to flush data file {0}"), path));
}
//---------------------------------------------------------------------------
void RelationWriterLock::resetCounts()
// What the files hold when they are opened needs no flush
{
    std::lock_guard flushLock(flushMutex);
    std::lock_guard lock(appendMutex);
    durableTuples = appendedTuples = publishedTuples();
    durableStringBytes = appendedStringBytes = publishedStringBytes();
}
//---------------------------------------------------------------------------
void RelationWriterLock::flush()
// The counts are read before the format takes its snapshots, so that they
// hold every tuple counted and every string of those tuples
{
    if (!hasFiles) return;
    std::lock_guard lock(flushMutex);
    syncThrough(publishedTuples(), publishedStringBytes(), true);
}
//---------------------------------------------------------------------------
uint64_t RelationWriterLock::durableTupleCount()
// Under the flush mutex
{
    std::lock_guard lock(flushMutex);
    return durableTuples;
}
//---------------------------------------------------------------------------
void RelationWriterLock::syncThrough(uint64_t tuples, uint64_t stringBytes, bool headers)
// The strings and tuples written since the last flush, then both headers
{
    if (tuples > durableTuples || stringBytes > durableStringBytes) syncAppended(durableTuples, std::max(tuples, durableTuples), durableStringBytes, std::max(stringBytes, durableStringBytes));
    if (!headers) return;
    if (tuples <= durableTuples && stringBytes <= durableStringBytes) return;
    syncHeaders();
    durableTuples = std::max(durableTuples, tuples);
    durableStringBytes = std::max(durableStringBytes, stringBytes);
}
//---------------------------------------------------------------------------
void RelationWriterLock::publishForCommit(void* context)
// The bytes first, so that a crash before the headers reach the disk
// leaves the old counts; the record of the publication is written before
// the bytes are synced and is durable before the counts are stored
{
    auto& lock = *static_cast<RelationWriterLock*>(context);
    std::lock_guard flushLock(lock.flushMutex);
    uint64_t tuples, stringBytes;
    {
        std::lock_guard guard(lock.appendMutex);
        tuples = lock.appendedTuples;
        stringBytes = lock.appendedStringBytes;
    }
    uint64_t publishedTuples = lock.publishedTuples(), publishedStringBytes = lock.publishedStringBytes();
    if (tuples == publishedTuples && stringBytes == publishedStringBytes) return;
    WriteAheadLog* log = nullptr;
    uint64_t ticket = 0;
    Transaction* transaction = currentTransaction();
    bool writing = transaction && lock.isWriting(transaction);
    if (lock.hasFiles) {
        if (writing && (log = transaction->getLog())) ticket = logPublication(*transaction, PublishRecord{lock.tableObjectId, publishedTuples, publishedStringBytes, tuples, stringBytes});
        lock.syncThrough(tuples, stringBytes, false);
        if (log) log->waitDurable(ticket);
    }
    auto publish = [&](uint64_t publishTuples, uint64_t publishBytes) {
        std::lock_guard guard(lock.appendMutex);
        lock.storePublished(publishTuples, publishBytes);
    };
    // The other transactions see the tuples once the commit record is
    // durable (what they saw must survive a restart), and only through
    // snapshots that see the commit: its timestamp goes with the publication
    if (writing) {
        uint64_t horizon = transaction->manager().oldestActiveSnapshot();
        std::lock_guard guard(lock.pendingMutex);
        lock.snapshotManager = &transaction->manager();
        std::erase_if(lock.publications, [horizon, transaction](const Publication& publication) { return publication.epoch ? transaction->everyoneSeesEpoch(publication.epoch) : publication.commitTimestamp < horizon; });
        lock.publications.reserve(lock.publications.size() + 1);
        // A bulk load writes no versions and gets no commit timestamp: the
        // snapshots of before, which read without the schema lock, see its
        // tuples only through its epoch
        if (transaction->getSchemaLock().mode() == SchemaLock::Exclusive && transaction->getEpoch()) lock.publications.push_back({0, publishedTuples, *transaction->getEpoch()});
        lock.pendingLimit = publishedTuples;
        lock.pendingTicket = 0;
        lock.pendingLog = log;
        lock.pending = true;
        transaction->requireCommitTimestamp();
        transaction->addCommitRecordAction({&RelationWriterLock::recordCommitTicket, &lock});
    }
    publish(tuples, stringBytes);
    try {
        if (lock.hasFiles) lock.syncThrough(tuples, stringBytes, true);
    } catch (...) {
        // The commit fails: the tuples go back behind the counts
        publish(publishedTuples, publishedStringBytes);
        std::lock_guard guard(lock.pendingMutex);
        lock.clearPending();
        throw;
    }
    if (tuples > publishedTuples) {
        if (lock.committedTo == lock.committedFrom) lock.committedFrom = publishedTuples;
        lock.committedTo = tuples;
    }
    if (uint32_t pause = lock.hasFiles ? commitPublishPauseSetting.get() : 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
}
//---------------------------------------------------------------------------
void RelationWriterLock::restorePublished(uint64_t tuples, uint64_t stringBytes)
// Bytes behind the restored counts are written anew by later appends: they
// are not durable any more
{
    std::lock_guard flushLock(flushMutex);
    {
        std::lock_guard guard(appendMutex);
        if (publishedTuples() != tuples || publishedStringBytes() != stringBytes) storePublished(tuples, stringBytes);
        appendedTuples = publishedTuples();
        appendedStringBytes = publishedStringBytes();
    }
    {
        std::lock_guard guard(pendingMutex);
        clearPending();
    }
    if (hasFiles) syncHeaders();
    durableTuples = std::min(durableTuples, appendedTuples);
    durableStringBytes = std::min(durableStringBytes, appendedStringBytes);
}
//---------------------------------------------------------------------------
void RelationWriterLock::discardAll()
// The next flush syncs from the start
{
    std::lock_guard flushLock(flushMutex);
    std::lock_guard guard(appendMutex);
    storePublished(0, 0);
    appendedTuples = appendedStringBytes = 0;
    durableTuples = durableStringBytes = 0;
}
//---------------------------------------------------------------------------
void RelationWriterLock::registerLogRecords()
// Once at start-up, before a database is opened
{
    LogRecordHandlers::registerKind(LogRecordKind::RelationPublish, publicationHandlers);
}
//---------------------------------------------------------------------------
void RelationWriterLock::endWriting(void* context, bool committed)
// A commit has published everything already; the other transactions see it
// once its commit record is durable. The end actions of a commit run when it
// is, or when the log failed: then the tuples stay hidden until a restart
// undoes their publication, as after a rollback whose undo left them
// (restorePublished lifts the limit). A commit without a record has no ticket.
{
    auto& lock = *static_cast<RelationWriterLock*>(context);
    uint64_t from, to;
    {
        std::lock_guard guard(lock.appendMutex);
        lock.statementWriters = 0;
        if (!committed) {
            lock.appendedTuples = lock.publishedTuples();
            lock.appendedStringBytes = lock.publishedStringBytes();
        }
        std::lock_guard pendingGuard(lock.pendingMutex);
        if (committed && (!lock.pendingTicket || lock.pendingLog->getFlushedCycle() >= lock.pendingTicket)) lock.clearPending();
        // Without a log no undo restores the counts of a publication whose
        // commit failed later: its tuples stay published, as they were stored
        if (!committed && !lock.pendingLog) lock.clearPending();
        from = lock.committedFrom;
        to = lock.committedTo;
        lock.committedFrom = lock.committedTo = 0;
    }
    // The waiters all try again: one of them becomes the writer
    lock.release();
    if (committed && to > from) lock.afterCommit(from, to);
}
//---------------------------------------------------------------------------
void RelationWriterLock::recordCommitTicket(void* context)
// Runs in the committing thread once the commit record is written
{
    auto& lock = *static_cast<RelationWriterLock*>(context);
    Transaction& transaction = *currentTransaction();
    std::lock_guard guard(lock.pendingMutex);
    if (!lock.pending) return;
    // Room was reserved: this must not raise
    if (uint64_t timestamp = transaction.getCommitTimestamp(); timestamp && lock.publications.size() < lock.publications.capacity()) lock.publications.push_back({timestamp, lock.pendingLimit});
    if (lock.pendingLog)
        lock.pendingTicket = transaction.getCommitTicket();
    else if (transaction.getCommitTimestamp())
        lock.clearPending();
}
//---------------------------------------------------------------------------
void RelationWriterLock::clearPending()
// No commit pending
{
    pendingLimit = ~uint64_t(0);
    pendingTicket = 0;
    pendingLog = nullptr;
    pending = false;
}
//---------------------------------------------------------------------------
uint64_t RelationWriterLock::readableUnderPending(uint64_t published) const
// A commit is readable once its record is durable: from then on a restart
// keeps it. Without a log, once its commit record actions ran
{
    if (!pending || (pendingLog && pendingTicket && pendingLog->getFlushedCycle() >= pendingTicket)) return published;
    return std::min(published, pendingLimit);
}
//---------------------------------------------------------------------------
uint64_t RelationWriterLock::readableTuples(uint64_t published) const
// Under the mutex
{
    std::lock_guard guard(pendingMutex);
    return readableUnderPending(published);
}
//---------------------------------------------------------------------------
uint64_t RelationWriterLock::scanTuples(uint64_t published) const
// The first publication the snapshot does not see limits it: the later
// ones come after it. Without a snapshot every scan sees what is readable
{
    Transaction* transaction = currentTransaction();
    const std::optional<uint64_t>* snapshot = transaction && transaction->isRegistered() ? &transaction->getSnapshot() : nullptr;
    std::lock_guard guard(pendingMutex);
    uint64_t readable = readableUnderPending(published);
    if (snapshot && snapshot->has_value())
        for (const Publication& publication : publications)
            if (publication.epoch ? !transaction->seesEpoch(publication.epoch) : publication.commitTimestamp > **snapshot) return std::min(readable, publication.tuplesBefore);
    return readable;
}
//---------------------------------------------------------------------------
bool RelationWriterLock::everySnapshotSees(uint64_t tuples) const
// A publication below the oldest active snapshot is seen by every snapshot:
// the new ones see at least the visible commits
{
    uint64_t newest = 0;
    TransactionManager* manager;
    {
        Transaction* transaction = currentTransaction();
        std::lock_guard guard(pendingMutex);
        for (const Publication& publication : publications)
            if (publication.tuplesBefore < tuples) {
                if (publication.epoch && (!transaction || !transaction->everyoneSeesEpoch(publication.epoch))) return false;
                newest = std::max(newest, publication.commitTimestamp);
            }
        manager = snapshotManager;
    }
    return !newest || newest < manager->oldestActiveSnapshot();
}
//---------------------------------------------------------------------------
void RelationWriterLock::taken(Transaction& transaction)
// The end action first: a failure from there on still releases the relation
{
    transaction.addEndAction({&RelationWriterLock::endWriting, this});
    transaction.addPreCommitAction({&RelationWriterLock::publishForCommit, this});
}
//---------------------------------------------------------------------------
bool RelationWriterLock::joinWriter()
// Through the gate: a statement that may wait without its worker has passed
// it before its plan ran, so that this finds the transaction writing already
{
    Transaction* transaction = currentTransaction();
    if (!transaction || !transaction->isRegistered()) return false;
    transaction->passGate(*this);
    // The statement's readers see what was there before its first writer
    std::lock_guard lock(appendMutex);
    if (!statementWriters++) statementStartTuples = appendedTuples;
    return true;
}
//---------------------------------------------------------------------------
void RelationWriterLock::leaveWriter()
// The count was cleared already when the transaction ended before
{
    std::lock_guard lock(appendMutex);
    if (statementWriters) --statementWriters;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
