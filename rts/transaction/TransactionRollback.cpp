#include "rts/buffer/BufferManagerV.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/LogReader.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One record to undo
struct UndoEntry {
    /// The record's header
    LogRecordHeader header;
    /// The payload's first byte
    const char* payload;
    /// The payload's length
    uint64_t length;
};
//---------------------------------------------------------------------------
/// Ends the process: a failed undo left the transaction half undone
[[noreturn]] void failUndo(const char* reason)
// Its remaining changes can be undone only by recovery, which treats it as
// a transaction that never ended; nothing may commit or see them meanwhile
{
    std::fprintf(stderr, "fatal error: unable to undo transaction: %s\n", reason);
    std::fflush(stderr);
    std::_Exit(1);
}
//---------------------------------------------------------------------------
/// How long an undo step waits in all for frames that other threads hold
constexpr auto frameWaitLimit = std::chrono::seconds(5);
/// The longest pause between two attempts of an undo step
constexpr auto longestFramePause = std::chrono::milliseconds(100);
//---------------------------------------------------------------------------
/// Undoes one record. A step that found no frame for a page before it wrote
/// its compensation record changed nothing: the pages it latched on the way
/// are released, and it is tried again once other threads' latches may have
/// freed frames.
void undoEntry(Transaction& transaction, const UndoEntry& entry)
{
    auto deadline = std::chrono::steady_clock::now() + frameWaitLimit;
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, longestFramePause)) {
        uint64_t lastLsn = transaction.getLastLsn();
        uint64_t shortages = BufferManagerV::getFrameShortages();
        try {
            WriteAheadLog::undo(entry.payload, entry.length, entry.header);
            return;
        } catch (const RuntimeException& error) {
            bool unchanged = error.getCode() == sqlstate::OutOfMemory && BufferManagerV::getFrameShortages() != shortages && transaction.getLastLsn() == lastLsn;
            if (!unchanged || std::chrono::steady_clock::now() + pause > deadline) failUndo(error.what());
        } catch (const std::exception& error) {
            failUndo(error.what());
        }
        std::this_thread::sleep_for(pause);
    }
}
//---------------------------------------------------------------------------
/// Undoes the entries newest first, in the transaction's context
void undoEntries(Transaction& transaction, std::vector<UndoEntry>& entries)
// Records of one buffer are in LSN order already; the sort merges the parts
{
    std::stable_sort(entries.begin(), entries.end(), [](const UndoEntry& a, const UndoEntry& b) { return a.header.lsn < b.header.lsn; });
    std::optional<TransactionContextScope> scope;
    if (currentTransaction() != &transaction) scope.emplace(&transaction);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) undoEntry(transaction, *entry);
}
//---------------------------------------------------------------------------
/// The bytes of one part's records in its thread's ring
struct RingRange {
    /// The ring
    const CircularBuffer* ring;
    /// The ring position where the part's records begin
    uint64_t start;
    /// The ring head when the rollback began
    uint64_t end;
};
//---------------------------------------------------------------------------
/// Copies the transaction's records of one range: headers into entries,
/// payloads appended to the store, their offsets there into payloadOffsets.
/// False when the ring may no longer hold them.
bool copyRange(const RingRange& range, uint64_t transactionId, std::vector<UndoEntry>& entries, std::string& store, std::vector<uint64_t>& payloadOffsets)
// A record counts as intact when the head was less than a ring size beyond
// the record's start once it was copied: the bytes at a position are
// overwritten only when the producer writes a ring size further on
{
    uint64_t capacity = range.ring->getCapacity();
    for (uint64_t position = range.start; range.end - position >= LogRecordHeader::size;) {
        auto header = LogRecordHeader::load(range.ring->at(position));
        if (header.length < header.payloadOffset() || header.length > range.end - position) return false;
        if (header.transactionId == transactionId) {
            payloadOffsets.push_back(store.size());
            store.append(range.ring->at(position) + header.payloadOffset(), header.payloadLength());
            entries.push_back({header, nullptr, header.payloadLength()});
        }
        if (range.ring->writePosition() - position >= capacity) return false;
        position += header.length;
    }
    return true;
}
//---------------------------------------------------------------------------
/// Ends the process: the transaction cannot be undone
[[noreturn]] void failUnreadableLog()
// The database must go through recovery; nothing else may run on
{
    std::fputs("fatal error: unable to read log for transaction rollback\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void WriteAheadLog::rollback(Transaction& transaction)
// The rings first; the files when the rings no longer hold everything
{
    if (transaction.getLastLsn() == noLsn) return;
    if (!rollbackFromBuffers(transaction)) rollbackFromFiles(transaction);
}
//---------------------------------------------------------------------------
bool WriteAheadLog::rollbackFromBuffers(Transaction& transaction)
// The ranges are fixed first; the copies are made under the mutex of the
// log buffers' thread tables, which keeps every buffer whose thread still
// lives from being orphaned and freed meanwhile
{
    std::vector<UndoEntry> entries;
    std::string store;
    std::vector<uint64_t> payloadOffsets;
    {
        std::lock_guard lock(ThreadLocalSlots::of(ThreadLocalSlots::LogBuffers).mutex);
        std::vector<RingRange> ranges;
        bool usable = true;
        transaction.forEachThreadState([&](TransactionThreadState& part) {
            if (!part.logBufferTaken) return;
            // The buffer of an exited thread may have been freed already. An
            // exiting thread clears its parts' slots before its buffers'
            // (under this mutex), so a part with a slot has a live buffer.
            bool threadGone = !transaction.isSingleThreaded() && !part.slot.load(std::memory_order_acquire);
            if (part.logBuffer.privateUsed || threadGone) {
                usable = false;
                return;
            }
            auto& ring = part.logBuffer.buffer->ring;
            ranges.push_back({&ring, part.logBuffer.start, ring.writePosition()});
            if (ranges.back().end - part.logBuffer.start >= ring.getCapacity()) usable = false;
        });
        if (!usable) return false;
        for (auto& range : ranges)
            if (!copyRange(range, transaction.getTransactionId(), entries, store, payloadOffsets)) return false;
    }
    // The store no longer grows
    for (size_t index = 0; index < entries.size(); ++index) entries[index].payload = store.data() + payloadOffsets[index];
    undoEntries(transaction, entries);
    return true;
}
//---------------------------------------------------------------------------
void WriteAheadLog::rollbackFromFiles(Transaction& transaction)
// Everything published before is durable once the current cycle completes;
// the reader keeps the files mapped until the undo is over
{
    WriteAheadLog& log = *transaction.getLog();
    log.waitDurable(log.currentTicket());
    std::vector<UndoEntry> entries;
    LogReader reader(log.getPath(), transaction.getLogStartPosition(), log.endPosition());
    try {
        LogRecordView record;
        while (reader.next(record))
            if (record.header.transactionId == transaction.getTransactionId()) entries.push_back({record.header, record.payload(), record.payloadLength()});
    } catch (const RuntimeException&) {
        failUnreadableLog();
    }
    undoEntries(transaction, entries);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
