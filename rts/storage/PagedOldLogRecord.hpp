#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
#include <span>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
class LogRecordWriter;
struct LogRecordHeader;
//---------------------------------------------------------------------------
/// The log records of the older paged format (kind 13). Payload, all
/// integers little-endian and unaligned: u64 page id, u64 table object id,
/// u32 type, u32 flags (bit 0: zero the page behind its LSN first), u32
/// range count, u32 tuple-id count, then the ranges {u32 offset, u32 length,
/// the bytes} and the tuple ids (u64 each).
///
/// Redo copies the ranges into the page (the page's after-image where the
/// change touched it). Undo of a tuple record finds the tuples by id in the
/// relation's tree and marks (inserted) or unmarks (deleted) them, logged by
/// a compensation record with the new bytes. Decoding checks every length
/// against the payload and the page.
class PagedOldLogRecord {
    public:
    /// The record types
    enum class Type : uint32_t {
        /// A structural change or a compaction; not undone
        Image = 0,
        /// Tuples inserted: the tuple ids are [first, last + 1) as two ids
        InsertTuples = 1,
        /// Tuples marked deleted: the tuple ids are listed
        DeleteTuples = 2,
        /// The undo of a tuple record; not undone
        Compensation = 3
    };
    /// Zero the page behind its LSN before the ranges are copied
    static constexpr uint32_t clearFlag = 1;
    /// A byte range of the page
    struct Range {
        /// The first byte
        uint32_t offset;
        /// The length
        uint32_t length;
    };
    /// What becomes of the page and the record after logging
    enum class Then : uint32_t {
        /// The record is published and the page released
        Release,
        /// The record is published and the page stays latched, marked modified
        Keep,
        /// The record stays pending (a system transaction publishes it at its
        /// commit); the caller releases the page with the commit's ticket
        Pending
    };
    /// The bytes of the fixed payload header
    static constexpr uint64_t headerLength = 32;
    /// The payload length of the records that carried the page id alone;
    /// redo refuses them, undo only marks them undone
    static constexpr uint64_t legacyLength = 8;

    /// The payload length of a record
    static uint64_t payloadLength(std::span<const Range> ranges, uint64_t tidCount);
    /// Writes the payload of the guarded page's change into the open
    /// record, whose payload size the caller reserved with payloadLength
    static void write(LogRecordWriter& writer, ExclusiveGuard& page, uint64_t tableObjectId, Type type, uint32_t flags, std::span<const Range> ranges, std::span<const uint64_t> tids);
    /// Logs a change of the guarded page in a record of the current transaction
    static void logChange(ExclusiveGuard& page, uint64_t tableObjectId, Type type, uint32_t flags, std::span<const Range> ranges, std::span<const uint64_t> tids, Then then);
    /// Logs the whole used part of a page (header, fixed or entry area,
    /// heap) in an Image record that clears the page first
    static void logImage(ExclusiveGuard& page, uint64_t tableObjectId, uint64_t tupleSize, Then then);
    /// The ranges of the used part of a page behind its LSN: header and
    /// fixed area (entries of an inner page), then the heap; returns their number
    static uint32_t imageRanges(const std::byte* page, uint64_t pageSize, uint64_t tupleSize, Range (&ranges)[2]);

    /// Replays a record on the page held by the guard; raises XX000 for a
    /// payload whose lengths do not fit
    static void redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header);
    /// Undoes a tuple record of the rolling-back current transaction with a
    /// compensation record; the other types need no undo
    static void undo(const char* payload, uint64_t length, const LogRecordHeader& header);
    /// Registers redo and undo as the handlers of kind 13 (see LogRecordHandlers)
    static void registerHandlers();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
