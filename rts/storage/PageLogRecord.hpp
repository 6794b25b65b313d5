#pragma once
//---------------------------------------------------------------------------
#include <algorithm>
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
class LogRecordWriter;
//---------------------------------------------------------------------------
/// The word that names a partitioned object (a table or an index) and one
/// of its partitions in a page log record: partition number << 22 | the
/// object's number
struct PartitionObjectWord {
    /// The mask of the object's number
    static constexpr uint32_t numberMask = 0x3fffff;
    /// The word of an object's number and a partition number
    static constexpr uint32_t make(uint32_t number, uint32_t partition) { return partition << 22 | (number & numberMask); }
    /// The object's number of a word
    static constexpr uint32_t numberOf(uint32_t word) { return word & numberMask; }
    /// The partition number of a word
    static constexpr uint32_t partitionOf(uint32_t word) { return word >> 22; }
};
//---------------------------------------------------------------------------
/// The 16-byte payload header of a record that changes one page of a
/// partitioned object: {u64 page id, u32 object word, u32 record type},
/// little-endian and unaligned. The formats' own fields follow it.
struct PageLogHeader {
    /// The length of the header
    static constexpr uint64_t length = 16;
    /// The offset of the object word
    static constexpr uint64_t wordOffset = 8;
    /// The offset of the record type
    static constexpr uint64_t typeOffset = 12;

    /// Reserves the whole payload in the writer and writes the header; returns the payload
    static std::byte* begin(LogRecordWriter& writer, uint64_t payloadLength, uint64_t pageId, uint32_t word, uint32_t type);
    /// The page id of a payload of at least length bytes
    static uint64_t pageIdOf(const char* payload);
    /// The object word of a payload of at least length bytes
    static uint32_t wordOf(const char* payload);
    /// The record type of a payload of at least length bytes
    static uint32_t typeOf(const char* payload);
    /// The page id of the frame a guard holds
    static uint64_t pageIdOf(ExclusiveGuard& guard);
};
//---------------------------------------------------------------------------
/// What the log records of a partitioned object's pages share: the header
/// fields, the payload length and, while a record is being created, its
/// payload. RecordType is the format's enumeration of record types.
///
/// Each record type has a class of its own, derived from the format's
/// record class, with a constructor that creates the record (fills the
/// object, reserves the whole payload in the writer and writes it; what the
/// record carries points into the payload, so it can be applied at once) and
/// one that decodes a payload found in the log; apply is the record's effect
/// on the page held exclusively. A change is made by creating its record,
/// applying it and logging the page change (logPageChange or releaseLogged),
/// so that normal operation and recovery run the same code.
template <typename RecordType>
class PageLogRecord {
    public:
    /// The length of the payload header
    static constexpr uint64_t headerLength = PageLogHeader::length;
    /// The offset of the object word in a payload
    static constexpr uint64_t wordOffset = PageLogHeader::wordOffset;
    /// The offset of the record type in a payload
    static constexpr uint64_t typeOffset = PageLogHeader::typeOffset;

    /// The page the record changes
    uint64_t pageId = 0;
    /// Partition number << 22 | the object's number (PartitionObjectWord)
    uint32_t word = 0;
    /// The record type
    RecordType recordType{};
    /// The payload length
    uint64_t length = 0;

    protected:
    /// The payload being written by a creating constructor; null when decoded
    std::byte* written = nullptr;

    /// Constructor of a record being created, on the page the guard holds; no payload yet
    PageLogRecord(ExclusiveGuard& guard, uint32_t word, RecordType type) : pageId(PageLogHeader::pageIdOf(guard)), word(word), recordType(type) {}
    /// Constructor of a decoded record; calls raiseShort, which does not
    /// return, when the payload is shorter than minimumLength or than the header
    PageLogRecord(const char* payload, uint64_t length, uint64_t minimumLength, void (*raiseShort)()) : length(length) {
        if (length < std::max(minimumLength, headerLength)) raiseShort();
        pageId = PageLogHeader::pageIdOf(payload);
        word = PageLogHeader::wordOf(payload);
        recordType = static_cast<RecordType>(PageLogHeader::typeOf(payload));
    }
    /// Reserves the whole payload in the writer (at least the header) and writes its header
    void beginPayload(LogRecordWriter& writer, uint64_t payloadLength) {
        length = std::max(payloadLength, headerLength);
        written = PageLogHeader::begin(writer, length, pageId, word, static_cast<uint32_t>(recordType));
    }
    /// Destructor
    ~PageLogRecord() = default;

    public:
    PageLogRecord(const PageLogRecord&) = delete;
    PageLogRecord& operator=(const PageLogRecord&) = delete;

    /// The record type of a payload of at least headerLength bytes
    static uint32_t typeOf(const char* payload) { return PageLogHeader::typeOf(payload); }
    /// The object word of a payload of at least headerLength bytes
    static uint32_t wordOf(const char* payload) { return PageLogHeader::wordOf(payload); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
