#include "rts/storage/RelationWriterLock.hpp"
#include "infra/osdep/FileView.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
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
// leaves the old counts
{
    auto& lock = *static_cast<RelationWriterLock*>(context);
    std::lock_guard flushLock(lock.flushMutex);
    uint64_t tuples, stringBytes;
    {
        std::lock_guard guard(lock.appendMutex);
        tuples = lock.appendedTuples;
        stringBytes = lock.appendedStringBytes;
    }
    if (lock.hasFiles) lock.syncThrough(tuples, stringBytes, false);
    auto publish = [&](uint64_t publishTuples, uint64_t publishBytes) {
        std::lock_guard guard(lock.appendMutex);
        lock.storePublished(publishTuples, publishBytes);
    };
    uint64_t publishedTuples = lock.publishedTuples(), publishedStringBytes = lock.publishedStringBytes();
    publish(tuples, stringBytes);
    try {
        if (lock.hasFiles) lock.syncThrough(tuples, stringBytes, true);
    } catch (...) {
        // The commit fails: the tuples go back behind the counts
        publish(publishedTuples, publishedStringBytes);
        throw;
    }
    if (tuples > publishedTuples) {
        if (lock.committedTo == lock.committedFrom) lock.committedFrom = publishedTuples;
        lock.committedTo = tuples;
    }
}
//---------------------------------------------------------------------------
void RelationWriterLock::endWriting(void* context, bool committed)
// A commit has published everything already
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
        from = lock.committedFrom;
        to = lock.committedTo;
        lock.committedFrom = lock.committedTo = 0;
    }
    // The waiters all try again: one of them becomes the writer
    lock.release();
    if (committed && to > from) lock.afterCommit(from, to);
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
