#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/transaction/LogExtension.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
class Database;
}
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The pages of the recovery tests: u64 words, no child references
class WordPageOwner final : public PageOwner {
    public:
    PageReference* visitChildren(std::byte* /*page*/, bool /*stopAtResident*/, std::byte* /*live*/) override { return nullptr; }
};
//---------------------------------------------------------------------------
/// A log extension that gives the tests records with a visible effect.
/// Logical records (kind 0x7ffe) carry a u64 value, optionally padded, or
/// nothing (value 0).
/// Page records (kind 0x7fff) set one u64 word of a page: payload page id,
/// word index, new value, old value. Undo of a page record restores the old
/// value with a compensation record that sets it (replayed like any page
/// record); undo of a logical record writes a compensation record with the
/// value. Every redo and undo is noted in order.
class TestLogExtension : public LogExtension {
    public:
    /// What the extension did with one record
    struct Event {
        /// 'r' replayed, 'u' undone
        char action;
        /// The record's kind
        uint16_t kind;
        /// The record's LSN
        uint64_t lsn;
        /// The logical record's value, the page record's new value
        uint64_t value;
        /// Was the record a compensation record?
        bool compensation;
        /// The record's thread part id
        uint32_t threadPartId;

        bool operator==(const Event&) const = default;
    };
    /// The payload length of a page record
    static constexpr uint64_t pageRecordLength = 32;

    private:
    /// Guards events and references
    std::mutex mutex;
    /// The events in order
    std::vector<Event> events;
    /// The references through which pages are fixed, by page id
    std::map<PageId, std::unique_ptr<PageReference>> references;
    /// The page kind
    WordPageOwner owner;

    /// Notes an event with the value at an offset of the payload
    void note(char action, const LogRecordHeader& header, const char* payload, uint64_t length, uint64_t valueOffset);
    /// Sets a word of the exclusively latched page with a logged release
    /// of the record begun by begin (normal or compensation)
    template <typename Begin>
    static uint64_t logWord(ExclusiveGuard& guard, uint64_t word, uint64_t value, Begin begin);

    public:
    void redoLogical(const char* payload, uint64_t length, const LogRecordHeader& header) override;
    void redoPage(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header) override;
    void undo(const char* payload, uint64_t length, const LogRecordHeader& header) override;

    /// Writes and finishes a logical record in the current transaction with
    /// an LSN of at least minimum and a payload of payloadLength bytes (the
    /// value only with 8 or more); returns its LSN
    static uint64_t writeLogical(uint64_t value, uint64_t minimum = noLsn, uint64_t payloadLength = 8);
    /// The reference of a page (unswizzled when first asked for)
    PageReference& reference(PageId pageId);
    /// Sets a word of a page in the current transaction through a logged
    /// release; a new page is created zero-filled first. Returns the LSN.
    uint64_t setWord(PageId pageId, uint64_t word, uint64_t value, bool newPage = false);
    /// A word of a page, fixed shared
    uint64_t readWord(PageId pageId, uint64_t word);
    /// Latches a page exclusively into the guard
    void latchPage(PageId pageId, ExclusiveGuard& guard);
    /// Forgets every reference (their pool is gone)
    void forgetPages();
    /// The events so far
    std::vector<Event> takeEvents();
};
//---------------------------------------------------------------------------
/// Installs a fresh TestLogExtension for the scope
class TestExtensionScope {
    /// The extension installed before
    std::unique_ptr<LogExtension> previous;

    public:
    /// The installed extension
    TestLogExtension* extension;

    /// Constructor; installs
    TestExtensionScope();
    /// Destructor; reinstalls the previous extension
    ~TestExtensionScope();
    TestExtensionScope(const TestExtensionScope&) = delete;
    TestExtensionScope& operator=(const TestExtensionScope&) = delete;
};
//---------------------------------------------------------------------------
/// A durable log record as the tests compare them
struct LoggedRecord {
    /// The kind
    uint16_t kind;
    /// The transaction id
    uint64_t transactionId;
    /// The thread part id
    uint32_t threadPartId;
    /// The LSN
    uint64_t lsn;
    /// The compensated LSN of a compensation record, else noLsn
    uint64_t compensatedLsn;

    bool operator==(const LoggedRecord&) const = default;
};
/// The records of the log files of a database path between two positions
std::vector<LoggedRecord> loggedRecords(const std::string& databasePath, uint64_t from, uint64_t end);
//---------------------------------------------------------------------------
// The work of the crash tests: item k (1 to 8191) allocates a page id (an
// undoable allocation record), creates that page with k in its value word
// and stores the page id in word k of a shared page, all in one
// transaction. An item is whole when the shared word names a page holding
// k, and absent when the word is 0.

/// The word of an item's page that holds the item's number
inline constexpr uint64_t itemValueWord = 100;
/// Creates the shared page in a committed transaction of its own; returns its page id
PageId createSharedPage(Database& database, TestLogExtension& extension);
/// Writes item k in the current transaction; returns the item's page id
PageId writeItem(Database& database, TestLogExtension& extension, PageId shared, uint64_t k);
/// Expects, in a transaction of its own, every committed item (k and its
/// page id) whole and every item up to last whole or absent; returns the
/// items found whole
std::map<uint64_t, PageId> expectItems(Database& database, TestLogExtension& extension, PageId shared, uint64_t last, const std::map<uint64_t, PageId>& committed);
/// The allocator's page counter, in a transaction of its own
uint64_t allocatorCounter(Database& database);
/// The pages in the free list of size class 0 in ascending order (a page
/// put in twice appears twice), in a transaction of its own
std::vector<PageId> freePages(Database& database);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
