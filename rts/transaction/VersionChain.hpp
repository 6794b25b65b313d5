#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class VersionChain;
//---------------------------------------------------------------------------
/// Is a change stamped with a value visible to a transaction? It is when it
/// committed before the transaction registered (at most its snapshot) or is
/// the transaction's own change (its id). Ids are at least 2^63, commit
/// timestamps far below, so one stamp holds either.
constexpr bool isVisibleStamp(uint64_t stamp, uint64_t snapshot, uint64_t transactionId) { return stamp <= snapshot || stamp == transactionId; }
//---------------------------------------------------------------------------
/// One version of a changed item: a 32-byte header and the payload, which
/// holds what a reader needs to undo the change in its view (defined by the
/// client). The record carries its writer's transaction id until the writer
/// ends, its commit timestamp afterwards. Records live in the chunks of a
/// VersionAllocator and are never persisted.
class VersionRecord {
    public:
    /// The chain head cell the record is linked into; null before it is
    /// linked and after pruning unlinked it
    std::atomic<VersionChain*> chain;
    /// The writer's id, then the commit timestamp; written by the writer
    /// (before its commit timestamp is published), read by any reader
    std::atomic<uint64_t> timestampWord;
    /// The next older record of the chain; cut by pruning with compare-and-swap
    std::atomic<VersionRecord*> next;
    /// The address just past the record inside its chunk
    char* end;

    /// Constructor; unlinked
    VersionRecord(uint64_t transactionId, char* end) : chain(nullptr), timestampWord(transactionId), next(nullptr), end(end) {}
    VersionRecord(const VersionRecord&) = delete;
    VersionRecord& operator=(const VersionRecord&) = delete;

    /// The writer's id or the commit timestamp
    uint64_t timestamp() const { return timestampWord.load(std::memory_order_acquire); }
    /// Stamps the record
    void setTimestamp(uint64_t value) { timestampWord.store(value, std::memory_order_release); }
    /// The payload's first byte
    char* payload() { return reinterpret_cast<char*>(this + 1); }
    /// The payload's length (rounded up to 8 bytes)
    uint64_t payloadLength() const { return static_cast<uint64_t>(end - reinterpret_cast<const char*>(this + 1)); }
};
static_assert(sizeof(VersionRecord) == 32);
//---------------------------------------------------------------------------
/// The head cell of the version chain of one item: the newest record,
/// followed through next by older ones. The cell is allocated on its own so
/// that it keeps its address while the table that refers to it is rehashed;
/// records point back to it. Pushing and pruning are lock-free; readers
/// follow the links without locks.
class VersionChain {
    /// The newest record, or null when the chain is empty
    std::atomic<VersionRecord*> head{nullptr};

    public:
    /// Walks a chain from the newest record to the oldest
    class Iterator {
        /// The current record; null at the end
        VersionRecord* record;

        public:
        /// Constructor
        explicit Iterator(VersionRecord* record) : record(record) {}
        /// The record
        VersionRecord& operator*() const { return *record; }
        /// The record
        VersionRecord* operator->() const { return record; }
        /// The next older record
        Iterator& operator++() {
            record = record->next.load(std::memory_order_acquire);
            return *this;
        }
        /// Comparison
        bool operator==(const Iterator& other) const = default;
    };
    /// Walks the records a reader applies: from the newest record up to (not
    /// including) the first one visible to the reader; each holds the state
    /// before a change the reader must not see, newest first
    class Cursor {
        /// The current record; null once a visible record or the end is reached
        VersionRecord* record;
        /// The reader's snapshot
        uint64_t snapshot;
        /// The reader's transaction id
        uint64_t transactionId;

        /// Stops at a visible record
        void settle() {
            if (record && isVisibleStamp(record->timestamp(), snapshot, transactionId)) record = nullptr;
        }

        public:
        /// Constructor
        Cursor(const VersionChain& chain, uint64_t snapshot, uint64_t transactionId) : record(chain.first()), snapshot(snapshot), transactionId(transactionId) { settle(); }
        /// The record to apply next, or null when the reader's state is reached
        VersionRecord* current() const { return record; }
        /// Moves to the next older record
        void advance() {
            record = record->next.load(std::memory_order_acquire);
            settle();
        }
    };

    /// Constructor; empty
    VersionChain() = default;
    VersionChain(const VersionChain&) = delete;
    VersionChain& operator=(const VersionChain&) = delete;

    /// Links a record as the newest one
    void push(VersionRecord* record);
    /// The newest record, or null
    VersionRecord* first() const { return head.load(std::memory_order_acquire); }
    /// Is the chain empty?
    bool isEmpty() const { return !first(); }
    /// The newest record
    Iterator begin() const { return Iterator(first()); }
    /// Past the oldest record
    Iterator end() const { return Iterator(nullptr); }
    /// Cuts the chain at its newest record whose timestamp is below the
    /// horizon (the oldest active snapshot): no active reader needs it or
    /// anything older. The cut records are marked unlinked.
    void prune(uint64_t horizon);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
